// What a host hears when a view cannot be made: the reason's code and a
// message naming the address, for the ways a view-information document does
// not arrive (a status, no server, an untrusted certificate, a body that is
// no document, no address at all), and the engine's log lines in the host's
// own handler.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/ControllerHarness.h"
#include "support/LogCapture.h"
#include "support/LoopbackPeers.h"
#include "support/NginxServer.h"
#include "varmo/api/view/EngineLog.h"
#include "varmo/api/view/Failure.h"
#include "varmo/base/time/Clock.h"
#include "varmo/bridge/controller/QMController.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test {
namespace {

using sdk::FailureCode;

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
    int const port = closedLoopbackPort();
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
         "no data for "},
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
        // The harness's own view may hear of its tiles that were in flight
        // while a foreign CA was trusted; that is its news, not this view's.
        auto calls = harness.delegate().take();
        std::erase_if(calls, [](std::string const& call) { return call.rfind("viewFailed map ", 0) == 0; });
        EXPECT_EQ(calls, (std::vector<std::string>{"addViewFailed " + viewName + " " + c.viewInfoName}));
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
// port, behind a failing TLS handshake, its description missing), reach the
// host after addViewSucceeded, each once, with its
// address, code and reason, before the view says it is drawn and idle; the
// log alone is not where a host looks. Such a layer stays hidden and asks
// for no tile, the map's own label layer too when another label style lands
// or the host shows the map's labels, while the sample's own layers are
// drawn.
// Puts `layers` (entries of the layer list, each ending in a comma) first
// in the served map document.
::testing::AssertionResult insertLayers(std::filesystem::path const& folder, std::string const& layers) {
    std::filesystem::path const document = folder / "v1/view/Z4Rv2/varmomap/map";
    std::ifstream in(document);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::string const list = "\"layers\": [";
    auto const at = text.find(list);
    if (at == std::string::npos) {
        return ::testing::AssertionFailure() << "no layer list in " << document;
    }
    text.insert(at + list.size(), layers);
    std::ofstream(document, std::ios::trunc) << text;
    return ::testing::AssertionSuccess();
}

// Adds the map view "map" and runs frames until it is drawn and idle;
// `whileWaiting` runs with every frame of the wait.
::testing::AssertionResult addMapUntilIdle(ControllerHarness& harness,
                                           std::function<void()> const& whileWaiting = [] {}) {
    harness.controller().addView(harness.mapViewInfo("map", "map", 14));
    if (!harness.pumpUntil([&] { return harness.delegate().toldOfView(); }) || harness.map() == nullptr) {
        return ::testing::AssertionFailure() << "the map view was not made";
    }
    int idle = 0;
    auto const target = std::make_shared<int>(0);
    auto const handle = harness.map()->addDrawnAndIdleEventHandler<int>(
        target, [&](int&, std::shared_ptr<sdk::VarmoMap> const&) { ++idle; });
    bool const settled = harness.pumpUntil([&] {
        whileWaiting();
        return idle > 0;
    });
    handle->dispose();
    return settled ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "never drawn and idle";
}

TEST(ViewFailure, LayersThatFailAfterTheViewIsMadeReachTheHostOnce) {
    ControllerHarness harness;
    ControllerHarness::Options options;
    options.addMapView = false;
    VARMO_START_CONTROLLER_HARNESS(harness, options);
    std::filesystem::path const folder = harness.service().folder();
    std::string const base = harness.service().baseUrl();
    std::string const servedPath = base.substr(base.find('/', base.find("//") + 2));
    int const closed = closedLoopbackPort();
    ASSERT_GT(closed, 0);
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
        std::string layers;
        for (auto const& c : cases) {
            layers += R"({"id": ")" + c.layerId + R"(", "type": ")" + c.type + R"(", "tile": ")" + base + "tiles/" +
                      c.layerId + R"(/[z]/[x]/[y].w8q", "styles": [{"key": "default", "url": ")" + c.style +
                      R"("}], "minLevel": 0, "maxLevel": 16},)";
        }
        ASSERT_TRUE(insertLayers(folder, layers));
    }
    std::size_t failuresWhenIdle = 0;
    ASSERT_TRUE(addMapUntilIdle(harness, [&] { failuresWhenIdle = harness.delegate().laterFailures.size(); }));
    auto const map = harness.map();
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
}

// A layer whose style's server takes the request and sends nothing: the
// host hears of the time-out, with what it means, and the style is asked
// again when the tile back-off ends, not hidden for good. The view is not
// drawn and idle while the style is owed; once the server answers, the
// layer is shown, its tiles are asked for and drawn, and only then is the
// view drawn and idle.
TEST(ViewFailure, AStyleThatTimedOutIsAskedAgainAndItsLayerDrawsBeforeDrawnAndIdle) {
    ControllerHarness harness;
    ControllerHarness::Options options;
    options.addMapView = false;
    VARMO_START_CONTROLLER_HARNESS(harness, options);
    std::filesystem::path const folder = harness.service().folder();
    std::string const base = harness.service().baseUrl();
    std::string const servedPath = base.substr(base.find('/', base.find("//") + 2));
    // The sample's own vector style, which the peer holds back until told.
    std::string style;
    for (auto const& entry : std::filesystem::directory_iterator(folder / "styles/vector")) {
        if (entry.is_regular_file() && entry.path().filename().string().find("-2x.") != std::string::npos) {
            std::ifstream in(entry.path(), std::ios::binary);
            style.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            break;
        }
    }
    ASSERT_FALSE(style.empty());
    ScriptedHttpPeer peer("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                              std::to_string(style.size()) + "\r\nConnection: close\r\n\r\n" + style,
                          false, true);
    ASSERT_TRUE(peer.ok());
    // Reached over TLS through the server, as every style is.
    std::string const held = base.substr(0, base.find('/', base.find("//") + 2)) + "/held/" +
                             std::to_string(peer.port()) + "/styles/";
    // The layer draws the sample's tiles under a path of its own.
    for (auto const& entry : std::filesystem::recursive_directory_iterator(folder / "tiles/vector")) {
        if (entry.is_regular_file()) {
            auto const copy = folder / "tiles/late_style" / entry.path().lexically_relative(folder / "tiles/vector");
            std::filesystem::create_directories(copy.parent_path());
            std::filesystem::copy_file(entry.path(), copy);
        }
    }
    ASSERT_TRUE(insertLayers(folder, R"({"id": "late_style", "type": "vector", "tile": ")" + base +
                                         R"(tiles/late_style/[z]/[x]/[y].w8q", "styles": [{"key": "default", "url": ")" +
                                         held + "default.json" +
                                         R"("}], "minLevel": 0, "maxLevel": 16},)"));
    auto const requests = [&] {
        auto const lines = harness.server().accessLog();
        return std::count_if(lines.begin(), lines.end(), [&](NginxServer::LogLine const& line) {
            return line.uri.rfind(servedPath + "tiles/late_style/", 0) == 0;
        });
    };

    LogCapture log;
    harness.controller().addView(harness.mapViewInfo("map", "map", 14));
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.delegate().toldOfView(); }));
    ASSERT_NE(harness.map(), nullptr);
    int idle = 0;
    auto const target = std::make_shared<int>(0);
    auto const handle = harness.map()->addDrawnAndIdleEventHandler<int>(
        target, [&](int&, std::shared_ptr<sdk::VarmoMap> const&) { ++idle; });
    auto const& failures = harness.delegate().laterFailures;
    ASSERT_TRUE(harness.pumpUntil([&] { return !failures.empty(); })) << "the time-out never reached the host";
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].code, FailureCode::Timeout) << failures[0].message;
    EXPECT_EQ(failures[0].address.rfind(held + "default@2x", 0), 0u) << failures[0].address;
    EXPECT_NE(failures[0].message.find(": no data for "), std::string::npos) << failures[0].message;
    EXPECT_EQ(log.count("layer late_style: its style timed out; hidden until it is asked again in 2000 ms"), 1u);
    EXPECT_EQ(log.count("hidden until the next enable"), 0u);

    // Well short of the back-off: the sample's layers draw, and the view is
    // not drawn and idle without the owed style.
    harness.pumpFrames(60);
    harness.drainCommands();
    EXPECT_EQ(idle, 0) << "drawn and idle while a style is owed";
    EXPECT_EQ(peer.requestsRead(), 1);
    auto const& scene = harness.engine()->getRenderView("map")->getSceneManager();
    ASSERT_NE(scene, nullptr);
    auto const layer = scene->getLayer("late_style");
    ASSERT_NE(layer, nullptr);
    EXPECT_FALSE(layer->getEnable());
    EXPECT_EQ(requests(), 0);

    // The server answers from now on; the back-off ends on the frames' clock.
    peer.release();
    ASSERT_TRUE(harness.pumpUntil([&] { return idle > 0; })) << "never drawn and idle";
    handle->dispose();
    EXPECT_EQ(peer.requestsRead(), 2) << "asked again exactly once";
    EXPECT_TRUE(layer->getEnable());
    EXPECT_FALSE(layer->getContentTiles().empty());
    EXPECT_GT(requests(), 0);
    EXPECT_EQ(failures.size(), 1u);
}

// A view's document whose server takes the request and sends nothing: the
// host hears addViewFailedWithReason once, with the time-out, and the
// request stays. The document is asked again when the back-off ends, on the
// frames' clock, and the view is then made as on a first success; a
// removeView while the retry is owed ends it, with nothing more asked and
// nothing more told; a retry the server refuses is told once more and is
// the last.
TEST(ViewFailure, AViewDocumentThatTimedOutIsAskedAgainUntilItLoadsOrTheViewIsRemoved) {
    ControllerHarness harness;
    ControllerHarness::Options options;
    options.addMapView = false;
    VARMO_START_CONTROLLER_HARNESS(harness, options);
    auto& controller = harness.controller();
    std::string document;
    {
        std::ifstream in(std::filesystem::path(harness.service().folder()) / "v1/view/Z4Rv2/varmomap/map",
                         std::ios::binary);
        document.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_FALSE(document.empty());
    struct Case {
        char const* what;
        bool removedWhileOwed;
        // The held answer, once released, is a 404.
        bool refusedOnRetry;
    };
    Case const cases[] = {{"answered on the retry", false, false},
                          {"removed while the retry is owed", true, false},
                          {"refused on the retry", false, true}};
    int index = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Its own peer, so its own address: the other case's copy on disk
        // does not answer for it.
        ScriptedHttpPeer peer(c.refusedOnRetry
                                  ? "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                                  : "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                        std::to_string(document.size()) + "\r\nConnection: close\r\n\r\n" +
                                        document,
                              false, true);
        ASSERT_TRUE(peer.ok());
        NetworkSettings const restore;
        bridge::QMController::setServiceAddress(peer.url("/v1/view/Z4Rv2/"));
        std::string const viewName = "retried" + std::to_string(index++);
        harness.delegate().take();
        harness.delegate().failures.clear();
        controller.addView(harness.mapViewInfo(viewName, "map", 14), 300);
        ASSERT_TRUE(harness.pumpUntil([&] { return harness.delegate().toldOfView(); }));
        EXPECT_EQ(harness.delegate().take(), (std::vector<std::string>{"addViewFailed " + viewName + " map"}));
        ASSERT_EQ(harness.delegate().failures.size(), 1u);
        EXPECT_EQ(harness.delegate().failures[0].code, FailureCode::Timeout)
            << harness.delegate().failures[0].message;

        // Well short of the back-off: not asked again yet, and a map at rest
        // would wake for it.
        harness.pumpFrames(60);
        EXPECT_EQ(peer.requestsRead(), 1);
        auto const wake = harness.engine()->nextWake();
        ASSERT_TRUE(wake.has_value()) << "the retry names no time to wake at";
        EXPECT_GT(*wake, base::time::steadyNow());
        if (c.removedWhileOwed) {
            controller.removeView(viewName);
            peer.release();
            // Far past the back-off.
            harness.pumpFrames(250);
            harness.drainCommands();
            EXPECT_EQ(peer.requestsRead(), 1) << "asked again after removeView";
            EXPECT_TRUE(harness.delegate().take().empty());
            EXPECT_EQ(controller.getView(viewName), nullptr);
            EXPECT_FALSE(harness.engine()->nextWake().has_value()) << "still wakes for a removed view";
            continue;
        }
        peer.release();
        if (c.refusedOnRetry) {
            auto const& failures = harness.delegate().failures;
            ASSERT_TRUE(harness.pumpUntil([&] { return failures.size() > 1; })) << "the retry's refusal was not told";
            EXPECT_EQ(harness.delegate().take(), (std::vector<std::string>{"addViewFailed " + viewName + " map"}));
            EXPECT_EQ(failures[1].code, FailureCode::HttpStatus) << failures[1].message;
            // Past another back-off: the refusal was the last answer asked for.
            harness.pumpFrames(500);
            EXPECT_EQ(peer.requestsRead(), 2);
            EXPECT_TRUE(harness.delegate().take().empty());
            controller.removeView(viewName);
            harness.drainCommands();
            continue;
        }
        ASSERT_TRUE(harness.pumpUntil([&] { return harness.delegate().saw("addViewSucceeded"); }))
            << "the document was not asked again";
        EXPECT_EQ(peer.requestsRead(), 2) << "asked again exactly once";
        EXPECT_EQ(harness.delegate().take(), (std::vector<std::string>{"addViewSucceeded " + viewName + " map"}));
        EXPECT_EQ(harness.delegate().failures.size(), 1u);
        EXPECT_NE(controller.getView(viewName), nullptr);
        auto const view = harness.engine()->getRenderView(viewName);
        ASSERT_NE(view, nullptr);
        EXPECT_NE(view->getSceneManager()->getLayer("sample_vector"), nullptr) << "the view was not built from it";
        controller.removeView(viewName);
        harness.drainCommands();
    }
}

// Layers whose every tile fails after the view is made (a closed port, a
// page that is no tile) reach the host once each, with the kind of failure,
// and the host's log holds one line per layer and level, not one per tile.
TEST(ViewFailure, LayersWhoseTilesFailReachTheHostOnce) {
    ControllerHarness harness;
    ControllerHarness::Options options;
    options.addMapView = false;
    VARMO_START_CONTROLLER_HARNESS(harness, options);
    std::filesystem::path const folder = harness.service().folder();
    std::string const base = harness.service().baseUrl();
    int const closed = closedLoopbackPort();
    ASSERT_GT(closed, 0);
    std::string const closedBase = "https://127.0.0.1:" + std::to_string(closed) + "/tiles/";
    // Every tile the sample's vector layer has, as an HTML page.
    int pages = 0;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(folder / "tiles/vector")) {
        if (entry.is_regular_file()) {
            auto const page = folder / "tiles/garbled_tiles" / entry.path().lexically_relative(folder / "tiles/vector");
            std::filesystem::create_directories(page.parent_path());
            std::ofstream(page, std::ios::trunc) << "<html><body>no tile here</body></html>";
            ++pages;
        }
    }
    ASSERT_GT(pages, 0);
    struct Case {
        std::string layerId;
        std::string tiles;
        FailureCode code;
        std::string outcome;
    };
    std::vector<Case> const cases = {
        {"closed_tiles", closedBase + "closed_tiles/", FailureCode::Network, "no connection: "},
        {"garbled_tiles", base + "tiles/garbled_tiles/", FailureCode::UnreadableDocument, "its tiles fail: "},
    };
    std::string layers;
    for (auto const& c : cases) {
        layers += R"({"id": ")" + c.layerId + R"(", "type": "vector", "tile": ")" + c.tiles +
                  R"([z]/[x]/[y].w8q", "styles": [{"key": "default", "url": ")" + base +
                  R"(styles/vector/default.json"}], "minLevel": 0, "maxLevel": 16},)";
    }
    ASSERT_TRUE(insertLayers(folder, layers));
    HostLog log;
    ASSERT_TRUE(addMapUntilIdle(harness));
    harness.pumpFrames(30);

    auto calls = harness.delegate().take();
    std::erase(calls, "addViews");
    std::vector<std::string> expected{"addViewSucceeded map map"};
    expected.insert(expected.end(), cases.size(), "viewFailed map map");
    EXPECT_EQ(calls, expected);
    auto const& failures = harness.delegate().laterFailures;
    ASSERT_EQ(failures.size(), cases.size());
    std::lock_guard<std::mutex> lock(log.mutex);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.layerId);
        auto const found = std::find_if(failures.begin(), failures.end(), [&](sdk::Failure const& failure) {
            return failure.address.rfind(c.tiles, 0) == 0;
        });
        ASSERT_NE(found, failures.end());
        EXPECT_EQ(found->code, c.code) << found->message;
        EXPECT_NE(found->message.find(c.outcome), std::string::npos) << found->message;
        // One line for each level of the layer and kind in the host's log
        // (tiles the sample lacks are missing here too), and none naming a
        // tile otherwise.
        std::map<std::string, int> byLevel;
        for (auto const& line : log.lines) {
            if (line.message.find(c.tiles) == std::string::npos) {
                continue;
            }
            std::string const head = "layer " + c.layerId + ", level ";
            if (line.message.rfind(head, 0) == 0) {
                bool const missing = line.message.find("the server has no tile at") != std::string::npos;
                ++byLevel[line.message.substr(head.size(), line.message.find(':') - head.size()) +
                          (missing ? " missing" : " failing")];
            } else {
                EXPECT_NE(line.message.find("content of viewInfo[map] failed"), std::string::npos) << line.message;
            }
        }
        EXPECT_FALSE(byLevel.empty());
        for (auto const& [level, lines] : byLevel) {
            EXPECT_EQ(lines, 1) << "level " << level;
            EXPECT_EQ(byLevel.count(level.substr(0, level.find(' ')) + " failing"), 1u) << "level " << level;
        }
    }
}

}  // namespace
}  // namespace varmo::test
