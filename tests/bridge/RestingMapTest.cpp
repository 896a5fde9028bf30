// A map at rest still keeps its promises in time: what waits for time
// without drawing (the scale bar's stay, the next picture of an animated
// GUI image) wakes the resting map when it is due, and a paused or reset
// engine owes its host no frame at all. The host draws its own frames on
// the test clock: each step moves the clock 16 ms and draws a frame when
// the container says one is due, so the frames are counted, not timed.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/ContainerTestSupport.h"
#include "bridge/GuiBridgeFixture.h"
#include "bridge/SolidHostImage.h"
#include "render/ImageComparison.h"
#include "support/ControllerHarness.h"
#include "varmo/api/gui/GuiComponents.h"
#include "varmo/api/gui/GuiLayers.h"
#include "varmo/api/gui/GuiManager.h"
#include "varmo/api/gui/SpriteGui.h"
#include "varmo/api/shape/DimScreen.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/platform/HostInput.h"
#include "varmo/app/api/gui/GuiLayers.h"
#include "varmo/app/api/gui/ScaleBar.h"
#include "varmo/base/time/Clock.h"
#include "varmo/bridge/container/GLMapContainer.h"
#include "varmo/image/ImageData.h"

namespace varmo::test {
namespace {

namespace gui = app::api::gui;
using namespace std::chrono_literals;

// The frames a host drawing its own frames ran over some steps.
struct Steps {
    int steps = 0;
    int frames = 0;
    int drawn = 0;
};

// One step of such a host: the test clock moves 16 ms; when the container
// has a frame due (it waits up to 20 ms of real time for the rate's period)
// the frame is drawn.
void step(bridge::QMViewContainer& container, Steps& count) {
    base::time::ManualClock::advance(16ms);
    ++count.steps;
    if (container.waitForFrame(20ms)) {
        ++count.frames;
        count.drawn += container.drawFrame() ? 1 : 0;
    }
}

// Steps until `done`, at most `limit` steps; answers `done`.
bool stepUntil(bridge::QMViewContainer& container, std::function<bool()> const& done, int limit,
               Steps* count = nullptr) {
    Steps local;
    Steps& steps = count != nullptr ? *count : local;
    for (int i = 0; i < limit && !done(); ++i) {
        step(container, steps);
    }
    return done();
}

class RestingMap : public GuiBridgeFixture {
protected:
    ControllerHarness::Options harnessOptions() const override {
        ControllerHarness::Options options;
        options.hostDrawsFrames = true;
        return options;
    }
    bridge::QMViewContainer& container() { return harness.container(); }
    bridge::GLMapContainer const& gl() {
        return dynamic_cast<bridge::GLMapContainer const&>(*harness.container().renderView());
    }
    // Until the map rests: drawn, nothing loading or animating.
    bool settle() {
        return stepUntil(container(), [&] { return gl().resting(); }, 3000);
    }
};

TEST_F(RestingMap, TheScaleBarFadesOutWhenItsStayEndsOnAStillMap) {
    auto const bar = std::dynamic_pointer_cast<gui::ScaleBar>(
        dynamic_cast<gui::SystemGuiLayer&>(*manager->getSystemGuiLayer()).getScaleBar());
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(settle()) << "the map never rested";
    bridge->setScaleBarAutoDisappear(true, "map");
    // Fade in 100 ms, out 100 ms, stay 3 s.
    bridge->setScaleBarFadeInOutOptions({100, 100, 3000}, "map");
    bridge->showScaleBar("map");
    ASSERT_TRUE(stepUntil(container(), [&] { return bar->getFadeState() == gui::ScaleBar::Waiting && gl().resting(); },
                          3000))
        << "the bar never showed on a resting map";
    EXPECT_EQ(bar->getAlpha(), 1.0f);

    // 320 steps are 5.1 s of the test clock: the stay and the fade-out end
    // well within them.
    Steps waited;
    ASSERT_TRUE(stepUntil(container(), [&] { return bar->getFadeState() == gui::ScaleBar::FadingOut; }, 320,
                          &waited))
        << "the bar stayed: " << waited.frames << " frames in " << waited.steps << " steps";
    // The map rested through the stay: it woke for its end, not every step.
    EXPECT_LE(waited.frames, 3);
    // Not before: the stay began a few steps before the wait was counted.
    EXPECT_GE(waited.steps, 2500 / 16);
    Steps fading;
    ASSERT_TRUE(stepUntil(container(), [&] { return bar->getFadeState() == gui::ScaleBar::Hidden; }, 320, &fading))
        << "the fade-out never ended";
    EXPECT_EQ(bar->getAlpha(), 0.0f);
    EXPECT_GT(fading.drawn, 2) << "the fade-out was not drawn";
    ASSERT_TRUE(settle());
    EXPECT_FALSE(engine->nextWake().has_value()) << "the hidden bar still wakes the map";
}

TEST_F(RestingMap, AnAnimatedGuiImageKeepsChangingOnAStillMap) {
    constexpr std::uint32_t kFirst = 0xE02020FFu;
    constexpr std::uint32_t kSecond = 0x2040E0FFu;
    auto const map = harness.map();
    ASSERT_NE(map, nullptr);
    auto const gui = sdk::SpriteGui::create("spinner");
    auto const image = sdk::GuiAnimatedImage::create("spin");
    image->addImages({solidHostImage(24, 24, kFirst), solidHostImage(24, 24, kSecond)});
    image->setImageSize({24, 24});
    image->setDuration(200);
    gui->addChild(image);
    harness.readBackFrames(true);
    map->getGuiManager()->spriteGuiLayer()->addSpriteGui(gui);
    image->start();
    ASSERT_TRUE(settle()) << "the map never rested";

    // The GUI sits at the view's centre.
    auto const centre = [&] {
        auto const frame = harness.lastFrame();
        return frame ? container::rgbaAt(*frame, frame->getWidth() / 2, frame->getHeight() / 2) : 0u;
    };
    std::uint32_t shown = centre();
    ASSERT_TRUE(shown == kFirst || shown == kSecond) << std::hex << shown;
    // 2 s of the test clock: ten pictures of 200 ms.
    Steps count;
    int changes = 0;
    for (int i = 0; i < 125; ++i) {
        int const drawn = count.drawn;
        step(container(), count);
        if (count.drawn != drawn && centre() != shown) {
            shown = centre();
            ++changes;
        }
    }
    EXPECT_GE(changes, 8) << count.frames << " frames, " << count.drawn << " drawn in " << count.steps << " steps";
    // Between pictures the map rests: a frame for each, not one a step.
    EXPECT_LE(count.frames, 4 * changes);
}

// A finger on the map view at `at` (points), stamped with the engine's clock.
platform::TouchEvent fingerAt(platform::TouchPhase phase, platform::Point at) {
    platform::HostTouch touch;
    touch.id = 1;
    touch.phase = phase;
    touch.position = at;
    touch.timestamp = std::chrono::duration<double>(base::time::steadyNow().time_since_epoch()).count();
    return platform::TouchEvent{phase, {touch}, {touch}};
}

// Each call that changes what a still map shows makes a frame due, and that
// very frame shows the change: the host that draws only when a frame is due
// must not keep the old picture until something else redraws.
TEST_F(RestingMap, EachCallOnAStillMapIsDrawnInTheFrameItMakesDue) {
    constexpr std::uint32_t kRed = 0xE02020FFu;
    constexpr std::uint32_t kGreen = 0x20C040FFu;
    auto const map = harness.map();
    ASSERT_NE(map, nullptr);
    // A red square GUI left of the centre and a button right of it whose
    // pressed picture is green, over a dimmed map with the scale bar shown.
    auto const square = sdk::SpriteGui::create("square");
    auto const image = sdk::GuiImage::create("red");
    image->setImage(solidHostImage(48, 48, kRed));
    image->setImageSize({48, 48});
    square->addChild(image);
    square->setPosition({-60.0, 0.0});
    auto const pad = sdk::SpriteGui::create("pad");
    auto const button = sdk::GuiButton::create("button");
    button->setImage(solidHostImage(48, 48, kRed));
    button->setImageSize({48, 48});
    button->setPressedImage(solidHostImage(48, 48, kGreen));
    pad->addChild(button);
    pad->setPosition({60.0, 0.0});
    map->getGuiManager()->spriteGuiLayer()->addSpriteGui(square);
    map->getGuiManager()->spriteGuiLayer()->addSpriteGui(pad);
    map->dimScreen()->setEnabled(true);
    map->setScaleBarAutoDisappear(false);
    map->showScaleBar();
    harness.readBackFrames(true);
    platform::Point const buttonAt{container().frame().size.width / 2 + 60.0, container().frame().size.height / 2};

    struct Case {
        char const* call;
        std::function<void()> make;
    };
    std::vector<Case> const cases = {
        {"SpriteGui::setPosition", [&] { square->setPosition({-60.0, 40.0}); }},
        {"SpriteGui::setOrientation", [&] { square->setOrientation(0.6); }},
        {"DimScreen::setColor", [&] { map->dimScreen()->setColor({0.9, 0.1, 0.1, 0.5}); }},
        {"DimScreen::setCover", [&] { map->dimScreen()->setCover(sdk::DimScreenCover{0}); }},
        {"setScaleBarPosition",
         [&] { map->setScaleBarPosition({sdk::VerticalAlign::Top, sdk::HorizontalAlign::Left}, {10.0, 10.0}); }},
        {"a button pressed", [&] { container().touchEvent(fingerAt(platform::TouchPhase::Began, buttonAt)); }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_TRUE(settle()) << "the map never rested";
        auto const before = harness.lastFrame();
        ASSERT_NE(before, nullptr);
        c.make();
        Steps due;
        ASSERT_TRUE(stepUntil(container(), [&] { return due.frames > 0; }, 20, &due)) << "no frame came due";
        auto const after = harness.lastFrame();
        ASSERT_NE(after, nullptr);
        EXPECT_GT(render::compareImages(*after, *before, 8).differingPixels, 0) << "the due frame drew the old picture";
    }
    container().touchEvent(fingerAt(platform::TouchPhase::Ended, buttonAt));
}

// A single tap waits out the tap interval for a second tap before it is
// reported; with an interval longer than the frames input keeps going, the
// map rests meanwhile and still reports the tap when the interval ends.
TEST_F(RestingMap, ASingleTapIsReportedWhenALongTapIntervalEndsOnAStillMap) {
    auto const map = harness.map();
    ASSERT_NE(map, nullptr);
    auto const before = map->tapInterval();
    map->setTapInterval(1500);
    struct Restore {
        std::shared_ptr<sdk::VarmoMap> map;
        std::uint64_t interval;
        ~Restore() { map->setTapInterval(interval); }
    } const restore{map, before};
    std::vector<platform::Point> taps;
    auto const target = std::make_shared<int>(0);
    auto const handle = map->addMapTappedEventHandler<int>(
        target, [&](int&, sdk::ViewInteractionEventParam const& p) { taps.push_back(p.point); });
    ASSERT_TRUE(settle()) << "the map never rested";

    container().touchEvent(fingerAt(platform::TouchPhase::Began, {70.0, 60.0}));
    Steps steps;
    step(container(), steps);
    container().touchEvent(fingerAt(platform::TouchPhase::Ended, {70.0, 60.0}));
    // 200 steps are 3.2 s of the test clock, twice the interval.
    ASSERT_TRUE(stepUntil(container(), [&] { return !taps.empty(); }, 200, &steps))
        << "the tap was never reported: " << steps.frames << " frames in " << steps.steps << " steps";
    EXPECT_GE(steps.steps, 1500 / 16) << "reported before the interval ended";
    handle->dispose();
}

// A paused or reset engine has no frame due: the host's wait takes all the
// time it offers, and (for the pause) activating again makes a frame due at
// once and tells the host's loop.
TEST(RestingEngine, APausedOrResetEngineOwesNoFrameUntilItIsActivatedAgain) {
    struct Case {
        char const* what;
        std::function<void(bridge::QMController&)> halt;
        bool resumes;
    };
    for (auto const& c : {Case{"paused", [](bridge::QMController& c) { c.pauseEngine(); }, true},
                          Case{"reset", [](bridge::QMController& c) { c.resetEngine(); }, false}}) {
        SCOPED_TRACE(c.what);
        ControllerHarness harness;
        ControllerHarness::Options options;
        options.hostDrawsFrames = true;
        VARMO_START_CONTROLLER_HARNESS(harness, options);
        auto& container = harness.container();
        int dueCalls = 0;
        container.setFrameDueHandler([&dueCalls] { ++dueCalls; });
        // Mid-load: frames are due at the rate while the map has work.
        ASSERT_TRUE(stepUntil(container, [&] { return container.frameDueIn(1h) < 1h; }, 100));

        c.halt(harness.controller());
        EXPECT_EQ(container.frameDueIn(1h), 1h);
        EXPECT_FALSE(container.waitForFrame(30ms)) << "a frame came due";
        EXPECT_EQ(container.frameDueIn(1h), 1h);
        EXPECT_FALSE(container.drawFrame());
        EXPECT_EQ(dueCalls, 0);
        if (!c.resumes) {
            continue;
        }
        harness.controller().activateEngine();
        EXPECT_EQ(dueCalls, 1) << "the host's loop was not told";
        EXPECT_EQ(container.frameDueIn(1h), 0ms);
        EXPECT_TRUE(container.waitForFrame(1h));
        container.setFrameDueHandler(nullptr);
    }
}

}  // namespace
}  // namespace varmo::test
