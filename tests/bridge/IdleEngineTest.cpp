// A map drawn and still costs its threads nothing: over one second of the
// host's frame timer, the engine's own threads (content workers, disk cache,
// downloader, background) together wake no more often than that timer does;
// and the frame timer itself stops, or a host drawing its own frames is told
// none is due, until something changes or a tile whose transfer timed out
// is owed its next ask.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ControllerHarness.h"
#include "support/LogCapture.h"
#include "support/LoopbackPeers.h"
#include "support/NginxServer.h"
#include "varmo/api/view/CameraValues.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/api/view/VarmoMapEventDelegate.h"
#include "varmo/bridge/container/GLMapContainer.h"
#include "varmo/platform/MainLoop.h"
#include "varmo/platform/NotificationCenter.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test {
namespace {

struct ThreadSample {
    std::string name;
    std::uint64_t voluntary = 0;
};

// Each thread of this process but the calling one, by id: its name and how
// often it has blocked so far (each block is one wake-up to come).
std::map<long, ThreadSample> sampleOtherThreads() {
    std::map<long, ThreadSample> out;
    long const self = static_cast<long>(::gettid());
    for (auto const& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        long const id = std::stol(entry.path().filename().string());
        if (id == self) continue;
        ThreadSample sample;
        std::ifstream(entry.path() / "comm") >> sample.name;
        std::ifstream status(entry.path() / "status");
        for (std::string line; std::getline(status, line);) {
            std::istringstream fields(line);
            std::string key;
            fields >> key;
            if (key == "voluntary_ctxt_switches:") fields >> sample.voluntary;
        }
        out.emplace(id, sample);
    }
    return out;
}

// How often the calling thread has blocked so far.
std::uint64_t ownWakeUps() {
    std::ifstream status("/proc/self/task/" + std::to_string(::gettid()) + "/status");
    for (std::string line; std::getline(status, line);) {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "voluntary_ctxt_switches:") {
            std::uint64_t count = 0;
            fields >> count;
            return count;
        }
    }
    return 0;
}

// The frames a container ran: each ends in one of these two notifications.
class FrameCount {
public:
    explicit FrameCount(void const* sender) {
        for (char const* name : {bridge::kFrameDrawn, bridge::kFrameNotDrawn}) {
            tokens_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
                name, sender, [this, name](platform::Notification const&) {
                    ++frames;
                    drawn += name == bridge::kFrameDrawn ? 1 : 0;
                }));
        }
    }
    ~FrameCount() {
        for (auto const token : tokens_) {
            platform::NotificationCenter::defaultCenter().removeObserver(token);
        }
    }
    FrameCount(FrameCount const&) = delete;
    FrameCount& operator=(FrameCount const&) = delete;

    int frames = 0;
    int drawn = 0;

private:
    std::vector<platform::NotificationCenter::Token> tokens_;
};

class IdleDelegate : public sdk::VarmoMapEventDelegate {
public:
    void varmoMapDidDrawnAndIdle(std::shared_ptr<sdk::VarmoMap> const&) override { ++calls; }
    int calls = 0;
};

TEST(IdleEngine, ADrawnStillMapWakesItsThreadsNoMoreThanTheFrameTimer) {
    ControllerHarness harness;
    ControllerHarness::Options options;
    // The frame timer runs on real time, as a host's display link does.
    options.manualClock = false;
    VARMO_START_CONTROLLER_HARNESS(harness, options);
    auto const map = harness.map();
    ASSERT_NE(map, nullptr);
    auto const delegate = std::make_shared<IdleDelegate>();
    map->setEventDelegate(delegate);
    ASSERT_TRUE(harness.pumpUntil([&] { return delegate->calls > 0; })) << "the map never settled";
    // Whatever the settled frame left queued (cache writes, the last
    // deliveries) runs before the second is counted.
    harness.drainCommands();

    // One second of the host's 60 Hz timer. The second is the quantity
    // measured, so it is waited out rather than waited on.
    constexpr int kFrames = 60;
    auto const period = std::chrono::microseconds(16'667);
    auto const before = sampleOtherThreads();
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
        next += period;
        harness.pumpFrames(1);
        std::this_thread::sleep_until(next);
    }
    auto const after = sampleOtherThreads();

    std::uint64_t total = 0;
    std::ostringstream detail;
    for (auto const& [id, sample] : after) {
        auto const found = before.find(id);
        if (found == before.end()) {
            detail << " new thread " << sample.name << ";";
            continue;
        }
        std::uint64_t const woke = sample.voluntary - found->second.voluntary;
        total += woke;
        if (woke > 0) detail << " " << sample.name << "[" << id << "] " << woke << ";";
    }
    std::cout << "wake-ups of the other threads over " << kFrames << " idle frames: " << total << " (" << after.size()
              << " threads)" << detail.str() << "\n";
    EXPECT_EQ(delegate->calls, 1) << "the map changed while it was counted";
    EXPECT_LE(total, static_cast<std::uint64_t>(kFrames)) << detail.str();
}

// Drawn and still, the map stops its frame timer: over one second the
// timer does not tick and the main thread, waiting in its loop, wakes no
// more than twice; a camera call starts the frames again.
TEST(IdleEngine, ADrawnStillMapStopsItsFrameTimerUntilACameraCall) {
    platform::MainLoop loop;
    ControllerHarness harness;
    ControllerHarness::Options options;
    options.manualClock = false;
    options.loop = &loop;
    VARMO_START_CONTROLLER_HARNESS(harness, options);
    auto const map = harness.map();
    ASSERT_NE(map, nullptr);
    auto const delegate = std::make_shared<IdleDelegate>();
    map->setEventDelegate(delegate);
    auto const* gl = dynamic_cast<bridge::GLMapContainer const*>(harness.container().renderView().get());
    ASSERT_NE(gl, nullptr);
    ASSERT_TRUE(harness.pumpUntil([&] { return delegate->calls > 0 && gl->resting(); }))
        << "the map never rested";
    EXPECT_TRUE(harness.container().rendering()) << "resting is not a pause";

    // One second of the host's loop. The second is the quantity measured,
    // so it is waited out rather than waited on.
    FrameCount frames(gl->notificationObject());
    std::uint64_t const before = ownWakeUps();
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
        loop.runOnce(end - now);
    }
    std::uint64_t const woke = ownWakeUps() - before;
    std::cout << "resting for a second: " << frames.frames << " frames, " << woke
              << " main-thread wake-ups\n";
    EXPECT_EQ(frames.frames, 0) << "the frame timer ticked";
    EXPECT_LE(woke, 2u);
    EXPECT_EQ(delegate->calls, 1);

    // A camera call: frames again, the map drawn anew and settled again.
    map->moveCamera(sdk::CameraUpdate::makeWithZoomLevel(map->zoomLevel() + 1, map));
    ASSERT_TRUE(harness.pumpUntil([&] { return frames.drawn > 0; })) << "the camera call drew nothing";
    ASSERT_TRUE(harness.pumpUntil([&] { return delegate->calls > 1 && gl->resting(); }))
        << "the map never rested again";

    // Input through the container ends the rest at once.
    platform::HostTouch touch{1, platform::TouchPhase::Began, {100.0, 100.0}, 0.0};
    harness.container().touchEvent({platform::TouchPhase::Began, {touch}, {touch}});
    EXPECT_FALSE(gl->resting());
    touch.phase = platform::TouchPhase::Ended;
    harness.container().touchEvent({platform::TouchPhase::Ended, {touch}, {touch}});
}

// A host that draws its own frames waits for the next one: a still map has
// none due for as long as the host waits, and a camera call makes one due at
// once.
TEST(IdleEngine, AHostDrawingItsOwnFramesWaitsOutAStillMapAndIsWokenByACameraCall) {
    ControllerHarness harness;
    ControllerHarness::Options options;
    options.manualClock = false;
    options.hostDrawsFrames = true;
    VARMO_START_CONTROLLER_HARNESS(harness, options);
    auto const map = harness.map();
    ASSERT_NE(map, nullptr);
    auto const delegate = std::make_shared<IdleDelegate>();
    map->setEventDelegate(delegate);
    auto& container = harness.container();
    ASSERT_TRUE(harness.pumpUntil([&] {
        return delegate->calls > 0 && container.frameDueIn(std::chrono::hours(1)) == std::chrono::hours(1);
    })) << "no wait was ever offered";

    std::uint64_t const before = ownWakeUps();
    EXPECT_FALSE(container.waitForFrame(std::chrono::seconds(1))) << "a frame came due on a still map";
    std::uint64_t const woke = ownWakeUps() - before;
    std::cout << "waiting a second on a still map: " << woke << " wake-ups\n";
    EXPECT_LE(woke, 2u);

    int dueCalls = 0;
    container.setFrameDueHandler([&dueCalls] { ++dueCalls; });
    map->moveCamera(sdk::CameraUpdate::makeWithZoomLevel(map->zoomLevel() + 1, map));
    EXPECT_EQ(dueCalls, 1) << "the host's loop was not told";
    EXPECT_EQ(container.frameDueIn(std::chrono::hours(1)), std::chrono::milliseconds::zero());
    // Due already: the wait returns without waiting.
    EXPECT_TRUE(container.waitForFrame(std::chrono::hours(1)));
    container.setFrameDueHandler(nullptr);
    ASSERT_TRUE(harness.pumpUntil([&] { return delegate->calls > 1; })) << "the camera call never settled";
}

// The addresses the log names as transfers that got no answer in time.
std::set<std::string> timedOutAddresses(LogCapture const& log) {
    std::string const before = "no data from ";
    std::set<std::string> out;
    for (auto const& line : log.lines()) {
        auto const start = line.text.find(before);
        if (start == std::string::npos)
            continue;
        auto const from = start + before.size();
        out.insert(line.text.substr(from, line.text.find(' ', from) - from));
    }
    return out;
}

// A whole response carrying one of the served site's level-14 vector
// tiles; empty when the site has none.
std::string oneTileAnswer(std::filesystem::path const& served) {
    for (auto const& entry : std::filesystem::recursive_directory_iterator(served / "tiles/vector/14")) {
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::string const body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        }
    }
    return std::string();
}

// The base, on the server of `baseUrl`, that the server passes on to `peer`.
std::string heldBaseOf(std::string const& baseUrl, ScriptedHttpPeer const& peer) {
    return baseUrl.substr(0, baseUrl.find('/', baseUrl.find("//") + 2)) + "/held/" + std::to_string(peer.port()) +
           "/";
}

std::string fileText(std::filesystem::path const& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The vector layer's shown tiles with nothing drawn: those the server does
// not have, and those whose transfer ended without an answer. A layer with
// an empty colour draws such a tile as that colour's ground, one mesh the
// tile reader names after itself.
// Every layer of that id counts: a style's layer may share it.
std::set<scene::terrain::TileKey> emptyVectorTiles(app::IAppEngine const& engine, std::string const& viewName,
                                                   std::string const& layerId = fixtures::mapSampleSite().layerId) {
    auto const view = engine.getRenderView(viewName);
    auto const& scene = view ? view->getSceneManager() : nullptr;
    std::set<scene::terrain::TileKey> empty;
    if (!scene) {
        return empty;
    }
    for (auto const& layer : scene->getOrderedLayers()) {
        if (!layer || layer->getId() != layerId) {
            continue;
        }
        for (auto const& [key, shape] : layer->getContentTiles()) {
            if (!shape || shape->getMeshes().empty()) {
                empty.insert(key);
                continue;
            }
            bool ground = true;
            for (auto const& mesh : shape->getMeshes()) {
                ground = ground && mesh && mesh->getName().rfind("W8qTypeReaderToTileShape_", 0) == 0;
            }
            if (ground)
                empty.insert(key);
        }
    }
    return empty;
}

// The vector tiles sit behind a server that takes their requests and sends
// nothing (a peer holding its answers back), then recovers. With the host
// doing nothing, each tile that timed out is asked exactly once more when
// its back-off ends and drawn, and the map rests with nothing owed.
TEST(IdleEngine, AStillMapAsksATimedOutTileAgainWhenItsBackOffEnds) {
    struct Case {
        char const* what;
        bool hostDrawsFrames;
        char const* folder;
    };
    for (auto const& c : {Case{"a frame timer on the host's loop", false, "retry-at-rest-loop"},
                          Case{"a host drawing its own frames", true, "retry-at-rest-host"}}) {
        SCOPED_TRACE(c.what);
        platform::MainLoop loop;
        ControllerHarness harness;
        ControllerHarness::Options options;
        options.manualClock = false;
        options.folder = c.folder;
        if (c.hostDrawsFrames) {
            options.hostDrawsFrames = true;
        } else {
            options.loop = &loop;
        }
        std::optional<ScriptedHttpPeer> peer;
        std::string stalledBase;
        SampleMapService::Site site = SampleMapService::MilestoneSite();
        site.write = [&, write = site.write](std::string const& folder, std::string const& baseUrl) {
            write(folder, baseUrl);
            std::filesystem::path const served = folder;
            // One tile's bytes answer every tile address once the peer recovers.
            std::string const answer = oneTileAnswer(served);
            ASSERT_FALSE(answer.empty());
            peer.emplace(answer, false, true);
            ASSERT_TRUE(peer->ok());
            stalledBase = heldBaseOf(baseUrl, *peer);
            auto const document = served / "v1/view/Z4Rv2/varmomap/map";
            std::string text = fileText(document);
            auto const at = text.find(baseUrl + "tiles/vector/");
            ASSERT_NE(at, std::string::npos);
            text.replace(at, baseUrl.size(), stalledBase);
            std::ofstream(document, std::ios::trunc) << text;
        };
        options.site = site;
        LogCapture log;
        VARMO_START_CONTROLLER_HARNESS(harness, options);
        auto const map = harness.map();
        ASSERT_NE(map, nullptr);
        auto const delegate = std::make_shared<IdleDelegate>();
        map->setEventDelegate(delegate);
        auto const* gl = dynamic_cast<bridge::GLMapContainer const*>(harness.container().renderView().get());
        ASSERT_NE(gl, nullptr);
        auto const engine = harness.engine();
        // The first tiles asked for time out (the engine runs a layer's
        // transfers a few at a time, so the rest wait behind them).
        ASSERT_TRUE(harness.pumpUntil([&] {
            return !timedOutAddresses(log).empty() && !emptyVectorTiles(*engine, harness.viewName()).empty();
        })) << "no transfer timed out";
        auto const emptyAtRest = emptyVectorTiles(*engine, harness.viewName());

        // The server recovers; nothing reaches the map from the host. The
        // map comes to rest with nothing owed only once every timed-out tile
        // has been asked again, when its back-off ended, and drawn.
        peer->release();
        FrameCount frames(gl->notificationObject());
        ASSERT_TRUE(harness.pumpUntil([&] {
            return delegate->calls > 0 && gl->resting() && !engine->nextWake().has_value() &&
                   emptyVectorTiles(*engine, harness.viewName()).size() < emptyAtRest.size();
        })) << "the map never asked the timed-out tiles again and rested";
        EXPECT_GT(frames.drawn, 0);
        std::set<std::string> const timedOut = timedOutAddresses(log);
        for (auto const& address : timedOut) {
            EXPECT_EQ(address.rfind(stalledBase + "tiles/vector/", 0), 0u) << address;
            EXPECT_EQ(log.count("no data from " + address + " for "), 1u) << "timed out again: " << address;
        }
        // No tile drawn before is left empty, and the timed-out ones are drawn.
        auto const emptyAfter = emptyVectorTiles(*engine, harness.viewName());
        EXPECT_TRUE(
            std::includes(emptyAtRest.begin(), emptyAtRest.end(), emptyAfter.begin(), emptyAfter.end()));
        EXPECT_LT(emptyAfter.size(), emptyAtRest.size()) << "no timed-out tile was drawn";
        // Asked once more at most: a stand-in that timed out is not owed a retry.
        auto const requests = harness.server().accessLog();
        for (auto const& address : timedOut) {
            std::string const path = address.substr(address.find('/', address.find("//") + 2));
            auto const asked =
                std::count_if(requests.begin(), requests.end(),
                              [&](NginxServer::LogLine const& line) { return line.uri == path; });
            EXPECT_LE(asked, 2) << address;
        }
        EXPECT_FALSE(engine->nextWake().has_value()) << "a retry is still owed";
    }
}

// The tiles of one layer come through the server from a peer that takes
// each request and sends nothing until the test lets it (the server waits
// far longer than the engine does), so every one of them times out with
// the connection open. Once the peer answers, a still map asks each tile
// again when its back-off ends and draws it, with no input: for a vector
// and a building layer, a layer whose empty colour the time-out drew, and
// whoever runs the frames. A layer named as a category of its own style
// (the sample coast's building layer is) shares its id with that category's
// layer, which takes the id in the scene's table.
TEST(IdleEngine, AStillMapAsksATileWhoseServerNeverAnsweredAgainAndDrawsIt) {
    struct Case {
        char const* what;
        char const* layerType;
        // The layer's empty colour, drawn where a tile has nothing; none
        // when empty.
        char const* emptyColour;
        // How the frames run: a frame timer on the host's loop, a host that
        // waits for them, or one that draws a frame every 16 ms whatever it
        // is told.
        enum { Loop, Waits, Draws } frames;
        char const* folder;
        // The layer's id; the sample's when empty.
        char const* layerId = "";
    };
    for (auto const& c : {Case{"a vector layer, a frame timer", "vector", "", Case::Loop, "held-vector-loop"},
                          Case{"a vector layer with an empty colour, a host waiting for its frames", "vector",
                               "#F2EFE9FF", Case::Waits, "held-empty-colour"},
                          Case{"a building layer, a host waiting for its frames", "building", "", Case::Waits,
                               "held-building"},
                          Case{"a building layer, a host drawing every 16 ms", "building", "", Case::Draws,
                               "held-drawing"},
                          Case{"a building layer named as its style's category, a frame timer", "building", "",
                               Case::Loop, "held-shared-id-loop", "area"},
                          Case{"a building layer named as its style's category, a host drawing every 16 ms",
                               "building", "", Case::Draws, "held-shared-id-drawing", "area"}}) {
        SCOPED_TRACE(c.what);
        std::string const layerId = *c.layerId != '\0' ? c.layerId : fixtures::mapSampleSite().layerId;
        std::optional<ScriptedHttpPeer> peer;
        std::string heldBase;
        SampleMapService::Site site = SampleMapService::MilestoneSite();
        site.write = [&, write = site.write](std::string const& folder, std::string const& baseUrl) {
            write(folder, baseUrl);
            std::filesystem::path const served = folder;
            // One tile's bytes answer every tile address.
            std::string const answer = oneTileAnswer(served);
            ASSERT_FALSE(answer.empty());
            peer.emplace(answer, false, true);
            ASSERT_TRUE(peer->ok());
            heldBase = heldBaseOf(baseUrl, *peer);
            auto const document = served / "v1/view/Z4Rv2/varmomap/map";
            std::string text = fileText(document);
            auto const at = text.find(baseUrl + "tiles/vector/");
            ASSERT_NE(at, std::string::npos);
            text.replace(at, baseUrl.size(), heldBase);
            auto const type = text.rfind("\"type\": \"vector\"", at);
            ASSERT_NE(type, std::string::npos);
            text.replace(type, std::string("\"type\": \"vector\"").size(),
                         std::string("\"type\": \"") + c.layerType + "\"" +
                             (*c.emptyColour != '\0' ? std::string(", \"emptyColor\": \"") + c.emptyColour + "\"" : ""));
            std::string const named = "\"id\": \"" + fixtures::mapSampleSite().layerId + "\"";
            auto const id = text.rfind(named, type);
            ASSERT_NE(id, std::string::npos);
            text.replace(id, named.size(), "\"id\": \"" + layerId + "\"");
            std::ofstream(document, std::ios::trunc) << text;
        };
        platform::MainLoop loop;
        ControllerHarness harness;
        ControllerHarness::Options options;
        options.manualClock = false;
        if (c.frames == Case::Loop) {
            options.loop = &loop;
        } else {
            options.hostDrawsFrames = true;
        }
        options.folder = c.folder;
        options.site = site;
        LogCapture log;
        VARMO_START_CONTROLLER_HARNESS(harness, options);
        auto const map = harness.map();
        ASSERT_NE(map, nullptr);
        auto& container = harness.container();
        auto const* gl = dynamic_cast<bridge::GLMapContainer const*>(container.renderView().get());
        ASSERT_NE(gl, nullptr);
        auto const engine = harness.engine();
        // The host's frames: as told, or one every 16 ms (that host's pace is
        // what the case is about).
        auto const frames = [&](std::function<bool()> const& done) {
            return c.frames != Case::Draws ? harness.pumpUntil(done) : [&] {
                auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (!done() && std::chrono::steady_clock::now() < end) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(16));
                    container.drawFrame();
                }
                return done();
            }();
        };
        // Every tile of the layer in view timed out at least once.
        ASSERT_TRUE(frames([&] {
            return timedOutAddresses(log).size() >= emptyVectorTiles(*engine, harness.viewName(), layerId).size() &&
                   !emptyVectorTiles(*engine, harness.viewName(), layerId).empty();
        }))
            << "not every tile in view timed out";
        for (auto const& address : timedOutAddresses(log)) {
            EXPECT_EQ(address.rfind(heldBase, 0), 0u) << address;
        }
        auto const emptyAtRest = emptyVectorTiles(*engine, harness.viewName(), layerId);
        ASSERT_FALSE(emptyAtRest.empty());
        int const asked = peer->requestsRead();

        // The peer answers from now on; nothing reaches the map from the host.
        peer->release();
        ASSERT_TRUE(frames([&] {
            return emptyVectorTiles(*engine, harness.viewName(), layerId).empty() && !engine->nextWake().has_value();
        })) << "after " << timedOutAddresses(log).size()
            << " time-outs, the timed-out tiles were not asked again and drawn: " << emptyVectorTiles(*engine, harness.viewName(), layerId).size() << " of " << emptyAtRest.size()
            << " still empty, the peer read " << peer->requestsRead() - asked << " requests more";
    }
}

}  // namespace
}  // namespace varmo::test
