// The demo host in a window on SDL's offscreen driver, with the sample map
// served by nginx over TLS: a scripted drag (synthetic SDL events) moves the
// map, and a resized window gets frames of its new size. Its own executable:
// a process uses one surface kind.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numbers>
#include <string>

#include "DemoHost.h"
#include "fixtures/MapSample.h"
#include "linux_demo/MapPicture.h"
#include "support/NginxServer.h"
#include "support/ScopedTempDir.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/platform/Image.h"

namespace varmo::demo {
namespace {

using test_picture::look;
using test_picture::MapPicture;

[[maybe_unused]] bool const kDriverChosen = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    return true;
}();

class DemoWindowIntegration : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("LP_NUM_THREADS", "2", 0);
        setenv("XDG_CACHE_HOME", dir.file("cache").c_str(), 1);
        setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        server = std::make_unique<test::NginxServer>();
        server->start();
        VARMO_REQUIRE_SERVER(server.get());
        site = server->tlsUrl("/");
        fixtures::writeMapSampleSet(server->docRoot(), site);
    }

    DemoOptions options() const {
        DemoOptions made;
        made.size = {320, 240};
        made.service = site + "v1/view/Z4Rv2/";
        made.caFile = server->caFile();
        return made;
    }

    // Runs the host's loop until `done`, bounded by real time.
    static bool pumpUntil(DemoHost& host, std::function<bool()> const& done,
                          std::chrono::seconds limit = std::chrono::seconds(30)) {
        auto const end = std::chrono::steady_clock::now() + limit;
        while (!done() && !host.done() && std::chrono::steady_clock::now() < end) {
            host.runOnce(std::chrono::milliseconds(5));
        }
        return done();
    }

    // The map drawn and idle, then a snapshot of it.
    static platform::ImagePtr settledSnapshot(DemoHost& host, std::string const& path) {
        if (!pumpUntil(host, [&] { return host.settled(); })) {
            return nullptr;
        }
        auto const before = host.written().size();
        host.requestSnapshot(path);
        if (!pumpUntil(host, [&] { return host.written().size() > before; })) {
            return nullptr;
        }
        return platform::Image::fromFile(path);
    }

    static SDL_Event keyDown(DemoHost& host, SDL_Keycode key) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.windowID = SDL_GetWindowID(host.window());
        event.key.state = SDL_PRESSED;
        event.key.keysym.sym = key;
        return event;
    }

    static void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

    static SDL_Event mouseButton(DemoHost& host, Uint32 type, int x, int y) {
        SDL_Event event{};
        event.type = type;
        event.button.windowID = SDL_GetWindowID(host.window());
        event.button.which = 0;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = x;
        event.button.y = y;
        return event;
    }

    static SDL_Event mouseMotion(DemoHost& host, int x, int y, int dx, int dy) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = SDL_GetWindowID(host.window());
        event.motion.which = 0;
        event.motion.state = SDL_BUTTON_LMASK;
        event.motion.x = x;
        event.motion.y = y;
        event.motion.xrel = dx;
        event.motion.yrel = dy;
        return event;
    }

    // A host started in its window; skipped without an SDL window here.
    std::unique_ptr<DemoHost> startHost(DemoOptions const& made) {
        auto host = std::make_unique<DemoHost>(made);
        if (host->start() != kExitDone) {
            return nullptr;
        }
        return host;
    }

    test::ScopedTempDir dir{"varmo-demo-window"};
    std::unique_ptr<test::NginxServer> server;
    std::string site;
};

TEST_F(DemoWindowIntegration, ADragMovesTheMapAndAResizeGivesFramesOfTheNewSize) {
    DemoOptions made = options();
    made.png = dir.file("last.png");
    auto host = startHost(made);
    ASSERT_NE(host, nullptr) << "the demo host did not start in a window";
    ASSERT_TRUE(host->windowed());

    auto const before = settledSnapshot(*host, dir.file("before.png"));
    ASSERT_TRUE(before) << "the map was not drawn";
    MapPicture const first = look(*before);
    ASSERT_TRUE(first.showsTheMap(320, 240)) << first.report;

    // Press in the middle, move 60 points right and 20 down in small steps,
    // a frame or two apart, and let go.
    constexpr int kSteps = 12;
    push(mouseButton(*host, SDL_MOUSEBUTTONDOWN, 160, 120));
    for (int i = 1; i <= kSteps; ++i) {
        push(mouseMotion(*host, 160 + 5 * i, 120 + (20 * i) / kSteps, 5, 2));
        int const drawn = host->drawnFrames();
        pumpUntil(*host, [&] { return host->drawnFrames() > drawn; }, std::chrono::seconds(2));
    }
    push(mouseButton(*host, SDL_MOUSEBUTTONUP, 220, 140));

    auto const after = settledSnapshot(*host, dir.file("after.png"));
    ASSERT_TRUE(after);
    MapPicture const moved = look(*after);
    ASSERT_GE(moved.right, 0) << moved.report;
    double const dx = moved.fillCentreX() - first.fillCentreX();
    double const dy = moved.fillCentreY() - first.fillCentreY();
    // The map follows the pointer: right and a little down.
    EXPECT_GT(dx, 30.0) << first.report << moved.report;
    EXPECT_GT(dy, 5.0) << first.report << moved.report;
    EXPECT_LT(dy, dx) << first.report << moved.report;

    // Smaller: the offscreen driver keeps the storage it made first.
    SDL_SetWindowSize(host->window(), 240, 200);
    ASSERT_TRUE(pumpUntil(*host, [&] { return host->bufferSize() == PixelExtent{240, 200}; }));
    auto const resized = settledSnapshot(*host, dir.file("resized.png"));
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->width(), 240);
    EXPECT_EQ(resized->height(), 200);
    MapPicture const smaller = look(*resized);
    EXPECT_GT(smaller.fillPixels, 240 * 200 / 200) << smaller.report;
    EXPECT_TRUE(smaller.holeShowsBackground) << smaller.report;

    // Quitting an interactive window writes what it shows first.
    host->requestQuit();
    EXPECT_FALSE(host->done());
    ASSERT_TRUE(pumpUntil(*host, [&] { return host->done(); }));
    EXPECT_EQ(host->exitStatus(), kExitDone);
    ASSERT_FALSE(host->written().empty());
    EXPECT_EQ(host->written().back(), dir.file("last.png"));
    auto const last = platform::Image::fromFile(dir.file("last.png"));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->width(), 240);
}

// The options and the tilt keys speak degrees; the map's camera answers in
// radians.
TEST_F(DemoWindowIntegration, StartHeadingAndTiltAndTheTiltKeysAreDegrees) {
    auto const radians = [](double degrees) { return degrees * std::numbers::pi / 180.0; };
    // The rotation may come back in any turn.
    auto const sameTurn = [](double a, double b) { return std::fabs(std::remainder(a - b, 2.0 * std::numbers::pi)); };
    constexpr double kNear = 1e-3;

    DemoOptions made = options();
    made.heading = 30.0;
    made.tilt = 40.0;
    auto host = startHost(made);
    ASSERT_NE(host, nullptr) << "the demo host did not start in a window";
    ASSERT_TRUE(pumpUntil(*host, [&] { return host->settled(); }));
    auto const map = host->mapView();
    ASSERT_NE(map, nullptr);
    EXPECT_LT(sameTurn(map->rotationAngle(), radians(30.0)), kNear) << map->rotationAngle();
    EXPECT_NEAR(map->tiltAngle(), radians(40.0), kNear);

    struct Step {
        SDL_Keycode key;
        double tilt;  // degrees once the key was handled
    };
    for (Step const step : {Step{SDLK_PAGEUP, 45.0}, Step{SDLK_PAGEDOWN, 40.0}, Step{SDLK_PAGEDOWN, 35.0}}) {
        push(keyDown(*host, step.key));
        EXPECT_TRUE(pumpUntil(*host, [&] { return std::fabs(map->tiltAngle() - radians(step.tilt)) < kNear; },
                              std::chrono::seconds(5)))
            << "after " << SDL_GetKeyName(step.key) << " the tilt is " << map->tiltAngle() << " rad, not "
            << step.tilt << " degrees";
        EXPECT_LT(sameTurn(map->rotationAngle(), radians(30.0)), kNear) << map->rotationAngle();
    }
}

// A start tilt past the camera's limit is not held silently: one warning
// names what was asked and what the camera takes, and the map starts at the
// limit.
TEST_F(DemoWindowIntegration, AStartTiltPastTheLimitWarnsOnceAndStartsAtTheLimit) {
    auto const radians = [](double degrees) { return degrees * std::numbers::pi / 180.0; };
    constexpr double kNear = 1e-3;

    DemoOptions made = options();
    made.tilt = 85.0;
    ::testing::internal::CaptureStderr();
    auto host = startHost(made);
    bool const settled = host && pumpUntil(*host, [&] { return host->settled(); });
    std::string const said = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(host, nullptr) << "the demo host did not start in a window";
    ASSERT_TRUE(settled);
    auto const map = host->mapView();
    ASSERT_NE(map, nullptr);
    EXPECT_NEAR(map->tiltAngle(), radians(kEngineTiltLimit), kNear);

    std::size_t warnings = 0;
    for (std::size_t at = said.find("start tilt"); at != std::string::npos; at = said.find("start tilt", at + 1)) {
        ++warnings;
    }
    EXPECT_EQ(warnings, 1U) << said;
    EXPECT_NE(said.find("85"), std::string::npos) << said;
    EXPECT_NE(said.find("54"), std::string::npos) << said;
}

}  // namespace
}  // namespace varmo::demo
