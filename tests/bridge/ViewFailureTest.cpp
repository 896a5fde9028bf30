// What a host hears when a view cannot be made: the reason's code and a
// message naming the address, for the ways a view-information document does
// not arrive (a status, no server, an untrusted certificate, a body that is
// no document, no address at all), and the engine's log lines in the host's
// own handler.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "support/ControllerHarness.h"
#include "support/LoopbackPeers.h"
#include "support/NginxServer.h"
#include "varmo/api/view/EngineLog.h"
#include "varmo/api/view/Failure.h"
#include "varmo/bridge/controller/QMController.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test {
namespace {

using sdk::FailureCode;

// A loopback port nothing listens on: bound, read and let go.
int closedPort() {
    int const fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

// Restores the process's network settings a case changes.
class NetworkSettings {
public:
    NetworkSettings()
        : service_(bridge::QMController::serviceAddress()), caFile_(bridge::QMController::trustedCaFile()) {}
    ~NetworkSettings() {
        bridge::QMController::setServiceAddress(service_);
        bridge::QMController::setTrustedCaFile(caFile_);
    }
    NetworkSettings(NetworkSettings const&) = delete;
    NetworkSettings& operator=(NetworkSettings const&) = delete;

private:
    std::string service_;
    std::string caFile_;
};

// The host's log handler, recording what reaches it.
struct HostLog {
    HostLog() {
        sdk::EngineLog::setHandler(
            [this](sdk::LogLevel level, std::string const& tag, std::string const& message) {
                std::lock_guard<std::mutex> lock(mutex);
                lines.push_back({level, tag, message});
            },
            sdk::LogLevel::Warning);
    }
    ~HostLog() { sdk::EngineLog::removeHandler(); }
    HostLog(HostLog const&) = delete;
    HostLog& operator=(HostLog const&) = delete;

    bool saw(sdk::LogLevel level, std::string const& tag, std::string const& part) {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto const& line : lines) {
            if (line.level == level && line.tag == tag && line.message.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    bool sawInfo() {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto const& line : lines) {
            if (line.level == sdk::LogLevel::Info) {
                return true;
            }
        }
        return false;
    }

    struct Line {
        sdk::LogLevel level;
        std::string tag;
        std::string message;
    };
    std::mutex mutex;
    std::vector<Line> lines;
};

TEST(ViewFailure, EachWayADocumentFailsHasItsOwnCodeAndAMessageNamingTheAddress) {
    // Set before the container exists, as a host sets it at start-up: the
    // engine's start must not take it away.
    HostLog hostLog;
    ControllerHarness harness;
    VARMO_START_CONTROLLER_HARNESS(harness, ControllerHarness::Options{});
    auto& controller = harness.controller();
    std::string const service = bridge::QMController::serviceAddress();
    ASSERT_FALSE(service.empty());
    // A body the server sends with status 200 that is no view document.
    {
        std::filesystem::path const file =
            std::filesystem::path(harness.service().folder()) / "v1/view/Z4Rv2/varmomap/garbled";
        std::ofstream(file) << "<html>this is no view document</html>";
    }
    int const port = closedPort();
    ASSERT_GT(port, 0);
    std::string const closed = "https://127.0.0.1:" + std::to_string(port) + "/v1/view/Z4Rv2/";
    // Accepts, reads the request and never answers.
    ScriptedHttpPeer stalled("", true);
    ASSERT_TRUE(stalled.ok());
    std::string const silent = stalled.url("/v1/view/Z4Rv2/");

    struct Case {
        char const* what;
        std::string serviceAddress;
        // A CA bundle that did not sign the server's certificate.
        bool foreignCa;
        std::string viewInfoName;
        FailureCode code;
        std::int64_t httpStatus;
        // The address the message and the failure name; empty: none.
        std::string address;
        // What the message says happened, after the address.
        std::string outcome;
    };
    std::vector<Case> const cases = {
        {"404", service, false, "no-such-document", FailureCode::HttpStatus, 404,
         service + "varmomap/no-such-document", "HTTP status 404"},
        {"closed port", closed, false, "map", FailureCode::Network, 0, closed + "varmomap/map",
         "no connection: "},
        // A name never fetched: the map's own document is on disk by now and
        // would stand in for a failed transfer.
        {"untrusted CA", service, true, "never-fetched", FailureCode::Tls, 0,
         service + "varmomap/never-fetched", "TLS handshake failed: "},
        {"time-out", silent, false, "map", FailureCode::Timeout, 0, silent + "varmomap/map",
         "no answer within "},
        {"unreadable document", service, false, "garbled", FailureCode::UnreadableDocument, 0,
         service + "varmomap/garbled", "not a usable view document"},
        {"no service address", "", false, "map", FailureCode::NoServiceAddress, 0, "",
         "no view-information service address is set"},
    };
    std::vector<std::string> outcomes;
    int index = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        NetworkSettings const restore;
        bridge::QMController::setServiceAddress(c.serviceAddress);
        if (c.foreignCa) {
            ASSERT_TRUE(bridge::QMController::setTrustedCaFile(harness.server().foreignCaFile()));
        }
        std::string const viewName = "failing" + std::to_string(index++);
        harness.delegate().failures.clear();
        harness.delegate().take();
        // The time-out the host gives the request is what the stalled
        // server runs into.
        controller.addView(harness.mapViewInfo(viewName, c.viewInfoName, 10), 300);
        ASSERT_TRUE(harness.pumpUntil([&] { return harness.delegate().toldOfView(); }));
        EXPECT_EQ(harness.delegate().take(), (std::vector<std::string>{"addViewFailed " + viewName + " " +
                                                                       c.viewInfoName}));
        ASSERT_EQ(harness.delegate().failures.size(), 1u);
        sdk::Failure const& failure = harness.delegate().failures.front();
        EXPECT_EQ(failure.code, c.code) << sdk::failureCodeName(failure.code) << ": " << failure.message;
        EXPECT_EQ(failure.httpStatus, c.httpStatus);
        EXPECT_EQ(failure.address, c.address);
        if (!c.address.empty()) {
            EXPECT_EQ(failure.message.rfind(c.address + ": ", 0), 0u) << failure.message;
        } else {
            EXPECT_NE(failure.message.find(viewName), std::string::npos) << failure.message;
        }
        EXPECT_NE(failure.message.find(c.outcome), std::string::npos) << failure.message;
        // No status where none was answered.
        std::string const said = failure.message.substr(c.address.size());
        EXPECT_EQ(said.find("404") != std::string::npos, c.httpStatus == 404) << failure.message;
        outcomes.push_back(said);
        // The engine's warning of it reached the host's handler.
        EXPECT_TRUE(hostLog.saw(sdk::LogLevel::Warning, "VAVEV",
                                "add viewInfo[" + c.viewInfoName + "] failed: " + sdk::failureCodeName(c.code)));
        controller.removeView(viewName);
    }
    std::sort(outcomes.begin(), outcomes.end());
    EXPECT_EQ(std::adjacent_find(outcomes.begin(), outcomes.end()), outcomes.end()) << "each its own text";
    EXPECT_FALSE(hostLog.sawInfo()) << "below the level the host chose";
}

// A change of a made view's document that fails reaches the host as a failed
// request does, naming the document asked for; the view's own delegate call
// stays as it was.
TEST(ViewFailure, AChangeToAMissingDocumentReachesTheHostNamingThatDocument) {
    HostLog hostLog;
    ControllerHarness harness;
    VARMO_START_CONTROLLER_HARNESS(harness, ControllerHarness::Options{});
    ASSERT_NE(harness.map(), nullptr);
    std::string const service = bridge::QMController::serviceAddress();
    harness.delegate().take();
    harness.map()->take();

    harness.map()->changeViewInfo("varmomap", "no-such-document");
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.delegate().saw("viewFailed"); }));
    EXPECT_EQ(harness.delegate().take(), (std::vector<std::string>{"viewFailed map no-such-document"}));
    EXPECT_EQ(harness.map()->take(), (std::vector<std::string>{"viewInfoChangeFailure"}));
    ASSERT_EQ(harness.delegate().laterFailures.size(), 1u);
    std::string const address = service + "varmomap/no-such-document";
    EXPECT_EQ(harness.delegate().laterFailures[0],
              (sdk::Failure{FailureCode::HttpStatus, address + ": HTTP status 404", address, 404}));
    EXPECT_TRUE(hostLog.saw(sdk::LogLevel::Warning, "VAVEV",
                            "change viewInfo[no-such-document] failed: http status"));
    EXPECT_FALSE(hostLog.saw(sdk::LogLevel::Warning, "VAVEV", "viewInfo[map] failed"));
}

TEST(ViewFailure, ATakenNameIsARefusedValueNamingTheName) {
    ControllerHarness harness;
    VARMO_START_CONTROLLER_HARNESS(harness, ControllerHarness::Options{});
    harness.delegate().failures.clear();
    harness.controller().addView(harness.mapViewInfo("map", "map", 10));
    ASSERT_EQ(harness.delegate().failures.size(), 1u);
    EXPECT_EQ(harness.delegate().failures[0].code, FailureCode::RefusedValue);
    EXPECT_NE(harness.delegate().failures[0].message.find("map"), std::string::npos);
}

// Layers the built document names that cannot draw, for each way a layer
// fails after the view is made (its style missing, unreadable, at a closed
// port, behind a failing TLS handshake or never answered, its description
// missing), reach the host after addViewSucceeded, each once, with its
// address, code and reason, before the view says it is drawn and idle; the
// log alone is not where a host looks. Such a layer stays hidden and asks
// for no tile, the map's own label layer too when another label style lands
// or the host shows the map's labels, while the sample's own layers are
// drawn.
TEST(ViewFailure, LayersThatFailAfterTheViewIsMadeReachTheHostOnce) {
    ControllerHarness harness;
    ControllerHarness::Options options;
    options.addMapView = false;
    VARMO_START_CONTROLLER_HARNESS(harness, options);
    std::filesystem::path const folder = harness.service().folder();
    std::string const base = harness.service().baseUrl();
    std::string const servedPath = base.substr(base.find('/', base.find("//") + 2));
    int const closed = closedPort();
    ASSERT_GT(closed, 0);
    // Accepts, reads the request and never answers.
    ScriptedHttpPeer stalled("", true);
    ASSERT_TRUE(stalled.ok());
    std::string const silent = "https://127.0.0.1:" + std::to_string(stalled.port()) + "/";
    struct Case {
        char const* what;
        std::string layerId;
        // "vector" or "label"; any other has no layer description.
        std::string type;
        // The style's address as the document gives it; the engine asks for
        // it with the label scale before the extension.
        std::string style;
        FailureCode code;
        std::int64_t httpStatus;
        // What the failure's address starts with.
        std::string address;
        std::string outcome;
    };
    std::vector<Case> const cases = {
        {"vector style missing", "failing_missing", "vector", base + "styles/missing/default.json",
         FailureCode::HttpStatus, 404, base + "styles/missing/default@2x", "HTTP status 404"},
        {"POI style unreadable", "failing_garbled", "label", base + "styles/garbled/default.json",
         FailureCode::UnreadableDocument, 0, base + "styles/garbled/default@2x", "no usable style document"},
        // The map's own label layer, which the host shows and hides and
        // which every label style that lands shows again.
        {"system label style missing", "landcover_label", "label", base + "styles/landcover/default.json",
         FailureCode::HttpStatus, 404, base + "styles/landcover/default@2x", "HTTP status 404"},
        {"vector style at a closed port", "failing_closed", "vector",
         "https://127.0.0.1:" + std::to_string(closed) + "/styles/default.json", FailureCode::Network, 0,
         "https://127.0.0.1:" + std::to_string(closed) + "/styles/default@2x", "no connection: "},
        {"POI style over a failing TLS handshake", "failing_tls", "label",
         "https://127.0.0.1:" + std::to_string(harness.server().httpPort()) + "/styles/default.json",
         FailureCode::Tls, 0,
         "https://127.0.0.1:" + std::to_string(harness.server().httpPort()) + "/styles/default@2x",
         "TLS handshake failed: "},
        {"POI style never answered", "failing_silent", "label", silent + "styles/default.json",
         FailureCode::Timeout, 0, silent + "styles/default@2x", "no answer within "},
        {"layer description missing", "failing_described", "nosuch", base + "styles/vector/default.json",
         FailureCode::UnreadableDocument, 0, "svc/config/layers/nosuch", "no usable layer description"},
    };
    for (char const* scale : {"-1.5x", "-2x", "-2.5x", "-3x"}) {
        std::filesystem::path const file = folder / (std::string("styles/garbled/default@2x") + scale + ".json");
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::trunc) << "<html>this is no style</html>";
    }
    {
        // The failing layers join the sample's own, each with tiles of its
        // own, so that what it asks for shows in the server's log.
        std::filesystem::path const document = folder / "v1/view/Z4Rv2/varmomap/map";
        std::ifstream in(document);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        std::string layers;
        for (auto const& c : cases) {
            layers += R"({"id": ")" + c.layerId + R"(", "type": ")" + c.type + R"(", "tile": ")" + base + "tiles/" +
                      c.layerId + R"(/[z]/[x]/[y].w8q", "styles": [{"key": "default", "url": ")" + c.style +
                      R"("}], "minLevel": 0, "maxLevel": 16},)";
        }
        std::string const list = "\"layers\": [";
        auto const at = text.find(list);
        ASSERT_NE(at, std::string::npos);
        text.insert(at + list.size(), layers);
        std::ofstream(document, std::ios::trunc) << text;
    }
    harness.controller().addView(harness.mapViewInfo("map", "map", 14));
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.delegate().toldOfView(); }));
    auto const map = harness.map();
    ASSERT_NE(map, nullptr);
    int idle = 0;
    auto const target = std::make_shared<int>(0);
    auto const handle = map->addDrawnAndIdleEventHandler<int>(
        target, [&](int&, std::shared_ptr<sdk::VarmoMap> const&) { ++idle; });
    std::size_t failuresWhenIdle = 0;
    ASSERT_TRUE(harness.pumpUntil([&] {
        failuresWhenIdle = harness.delegate().laterFailures.size();
        return idle > 0;
    }));
    // More frames bring nothing new, nor the host showing the map's labels
    // again.
    harness.pumpFrames(30);
    map->setPoiEnabled(false);
    map->setPoiEnabled(true);
    harness.drainCommands();
    harness.pumpFrames(30);

    EXPECT_EQ(failuresWhenIdle, cases.size()) << "told before drawn and idle";
    auto calls = harness.delegate().take();
    std::erase(calls, "addViews");
    std::vector<std::string> expected{"addViewSucceeded map map"};
    expected.insert(expected.end(), cases.size(), "viewFailed map map");
    EXPECT_EQ(calls, expected);
    auto const& failures = harness.delegate().laterFailures;
    ASSERT_EQ(failures.size(), cases.size());
    auto const view = harness.engine()->getRenderView("map");
    ASSERT_NE(view, nullptr);
    auto const& scene = view->getSceneManager();
    ASSERT_NE(scene, nullptr);
    auto const requests = harness.server().accessLog();
    auto const asked = [&](std::string const& prefix) {
        return std::count_if(requests.begin(), requests.end(),
                             [&](NginxServer::LogLine const& line) { return line.uri.rfind(prefix, 0) == 0; });
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const found = std::find_if(failures.begin(), failures.end(), [&](sdk::Failure const& failure) {
            return failure.address.rfind(c.address, 0) == 0;
        });
        ASSERT_NE(found, failures.end());
        EXPECT_EQ(found->code, c.code) << found->message;
        EXPECT_EQ(found->httpStatus, c.httpStatus);
        EXPECT_EQ(found->message.rfind(found->address + ": ", 0), 0u) << found->message;
        EXPECT_NE(found->message.find(c.outcome), std::string::npos) << found->message;
        // Nothing drawn and nothing asked for in the failed layer's name.
        // Without a description no layer is made at all.
        auto const& layer = scene->getLayer(c.layerId);
        if (c.type == "nosuch") {
            EXPECT_EQ(layer, nullptr);
        } else {
            ASSERT_NE(layer, nullptr);
            EXPECT_FALSE(layer->getEnable());
            EXPECT_TRUE(layer->getContentTiles().empty());
        }
        EXPECT_EQ(asked(servedPath + "tiles/" + c.layerId + "/"), 0);
    }
    EXPECT_GT(asked(servedPath + "tiles/vector/"), 0) << "the sample's own layer was not drawn";
    EXPECT_TRUE(handle != nullptr);
}

}  // namespace
}  // namespace varmo::test
