/*
 * Plays timed finger scripts through the tap, pan, tap-and-pan and long-tap recognisers and checks
 * their states, the gesture values and the taps published. GestureScript sets the manual clock for
 * each row and passes touches to the recogniser manager; the results are read back from the touch
 * event manager they share. Time does not advance by itself, so a test must tick past a limit to
 * see a waiting tap published. One test goes through a running engine up to the view's event, and
 * the last one checks bounds on random scripts.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <stdexcept>
#include <vector>

#include "app/touch/GestureTestSupport.h"
#include "app/touch/TouchTestSupport.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/view/event/RenderViewInteractionEvent.h"

namespace varmo::test::touch {
namespace {

using app::input::touch::GestureInfo;
using app::input::touch::LongTapGestureRecognizer;
using app::input::touch::PanGestureRecognizer;
using app::input::touch::TapAndPanGestureRecognizer;
using app::input::touch::TapGestureRecognizer;
using app::input::touch::TapType;

constexpr GestureType kSingle = GestureType::OneFingerSingleTap;
constexpr GestureType kDouble = GestureType::OneFingerDoubleTap;
constexpr GestureType kTwoFinger = GestureType::TwoFingerSingleTap;
constexpr GestureType kLongTap = GestureType::LongTap;
constexpr GestureType kPan = GestureType::Pan;
constexpr GestureType kDrag = GestureType::LongTapAndDrag;
constexpr GestureType kTapAndPan = GestureType::TapAndPan;

// ---- taps ----

TEST(TapGestureTest, OneFingerSingleTapWaitsForTheIntervalAndThenCancelsTheDoubleTaps) {
    // The interval counts from the touch-down at 0 and must be exceeded, so 450 publishes nothing
    // and 451 does. Counted from the lift at 100, the tap would come out only at 551.
    GestureScript s;
    s.addStandardRecognizers();
    s.play({down(0, 1, 100, 100), up(100, 1, 101, 100)});
    s.tickThrough(101, 450);
    EXPECT_TRUE(s.published().empty());
    EXPECT_EQ(s.state(kDouble), 1) << "the double tap still waits for its second tap";
    EXPECT_EQ(s.recognizer<TapAndPanGestureRecognizer>(kTapAndPan)->getTapCounter(), 1);

    s.play({tick(451)});
    EXPECT_EQ(s.published(), (std::vector<Published>{{451, 0}}));
    EXPECT_EQ(s.touches().getEventInfo().tapPositions[0], TouchPosition(101, 100))
        << "where the finger lifted";
    EXPECT_EQ(s.state(kDouble), 0);
    EXPECT_EQ(s.recognizer<TapAndPanGestureRecognizer>(kTapAndPan)->getTapCounter(), 0)
        << "the tap-and-pan is cancelled before its own timer (started at the lift) runs out";
    EXPECT_TRUE(s.touches().isProcessing(kSingle));

    s.tickThrough(452, 1200);
    EXPECT_EQ(s.published().size(), 1u) << "published once";
}

// A script and the taps it must publish, in order. As gesture numbers, 0 is the single tap, 1 the
// double tap, 2 the two-finger tap and 4 the long tap.
struct TapCase {
    const char* name;
    std::vector<GestureRow> rows;
    std::vector<Published> published;
};

TEST(TapGestureTest, TapSequencesPublishWhatAUserMeant) {
    // Each new sequence starts its own 450 ms: the tap 8 mm away goes down at 200 and comes out at
    // 651, the one at 500 comes out at 951. The long tap needs more than 500 ms, so the tick at
    // 500 still publishes nothing. Two fingers 200 px apart are 20 mm from each other and make a
    // tap; 40 px is 4 mm and fits the circle.
    std::vector<TapCase> const cases = {
        {"two taps 3 mm apart make one double tap",
         {down(0, 1, 100, 100), up(80, 1, 100, 100), down(200, 2, 130, 100), up(280, 2, 130, 100)},
         {{280, 1}}},
        {"a second tap 8 mm away publishes the first at once and starts a new sequence",
         {down(0, 1, 100, 100), up(80, 1, 100, 100), down(200, 2, 180, 100), up(280, 2, 180, 100)},
         {{200, 0}, {651, 0}}},
        {"the new sequence can itself become a double tap",
         {down(0, 1, 100, 100), up(80, 1, 100, 100), down(200, 2, 180, 100), up(280, 2, 180, 100),
          down(400, 3, 185, 100), up(450, 3, 185, 100)},
         {{200, 0}, {450, 1}}},
        {"a second tap after the interval is a new single tap",
         {down(0, 1, 100, 100), up(80, 1, 100, 100), tick(451), down(500, 2, 100, 100), up(550, 2, 100, 100)},
         {{451, 0}, {951, 0}}},
        {"a finger held 460 ms is no tap; at 500 ms it is a long tap",
         {down(0, 1, 100, 100), tick(460), tick(500), tick(501), up(600, 1, 100, 100)},
         {{501, 4}}},
        {"two fingers far apart make a two-finger tap",
         {down(0, 1, 100, 100), down(10, 2, 300, 100), up(50, 1, 100, 100), up(60, 2, 300, 100)},
         {{60, 2}}},
        {"two fingers inside one 5 mm circle make none",
         {down(0, 1, 100, 100), down(10, 2, 140, 100), up(50, 1, 100, 100), up(60, 2, 140, 100)},
         {}},
        {"three fingers make no tap",
         {down(0, 1, 100, 100), down(10, 2, 300, 100), down(20, 3, 500, 100), up(50, 1, 100, 100),
          up(60, 2, 300, 100), up(70, 3, 500, 100)},
         {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        GestureScript s;
        s.addStandardRecognizers();
        for (auto const& row : c.rows) {
            // A frame runs at the same time just before each touch, so a timer that has run out
            // can act before the touch is handled.
            if (row.kind != GestureRow::Tick) {
                s.tickThrough(row.ms, row.ms);
            }
            s.play({row});
        }
        // Starts after the last row so that the clock does not go back, and ends well after the
        // latest tap expected, at 951.
        s.tickThrough(c.rows.back().ms + 1, 1500);
        EXPECT_EQ(s.published(), c.published);
    }
}

TEST(TapGestureTest, TheSecondTouchResetsTheSingleTapAndThreeFingersResetBothTaps) {
    GestureScript s;
    s.addStandardRecognizers();
    s.play({down(0, 1, 100, 100), up(80, 1, 100, 100)});
    EXPECT_EQ(s.state(kSingle), 1);
    s.play({down(200, 2, 130, 100)});
    EXPECT_EQ(s.state(kSingle), 0) << "a second tap nearby belongs to the double tap";
    EXPECT_EQ(s.state(kDouble), 1);

    GestureScript three;
    three.addStandardRecognizers();
    three.play({down(0, 1, 100, 100), down(10, 2, 300, 100)});
    EXPECT_EQ(three.state(kTwoFinger), 1);
    three.play({down(20, 3, 500, 100)});
    EXPECT_EQ(three.state(kTwoFinger), 0);
    EXPECT_EQ(three.state(kSingle), 0);
    EXPECT_EQ(three.recognizer<TapGestureRecognizer>(kTwoFinger)->getTapCounter(), 0);
}

// The two limits are independent: at 2.4 mm the long tap has failed (4) while the tap still waits
// (1) and is published at 451. With a pan recogniser present, 0.6 mm is already too much for the
// tap, because the pan begins past 0.55 mm and cancels it.
TEST(TapGestureTest, MovingCancelsTheTapBeyond5mmAndFailsTheLongTapBeyond2point3mm) {
    struct Case {
        const char* name;
        float dx;
        bool withPan;
        int tapState;
        int longTapState;
        std::vector<Published> published;
    };
    std::vector<Case> const cases = {
        {"2.2 mm", 22, false, 1, 1, {{451, 0}}},    {"2.4 mm", 24, false, 1, 4, {{451, 0}}},
        {"4.9 mm", 49, false, 1, 4, {{451, 0}}},    {"5.1 mm", 51, false, 0, 4, {}},
        {"0.6 mm with the pan", 6, true, 0, 1, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        GestureScript s;
        auto const& m = s.manager;
        if (c.withPan) {
            m->addRecognizer(std::make_shared<PanGestureRecognizer>(m, kDpi, 1));
        }
        m->addRecognizer(std::make_shared<TapGestureRecognizer>(m, kDpi, TapType::OneFingerDoubleTap, true));
        m->addRecognizer(std::make_shared<TapGestureRecognizer>(m, kDpi, TapType::OneFingerSingleTap, false));
        m->addRecognizer(std::make_shared<LongTapGestureRecognizer>(m, kDpi, TapType::LongTap));
        s.play({down(0, 1, 100, 100), move(50, 1, 100 + c.dx, 100)});
        EXPECT_EQ(s.state(kSingle), c.tapState);
        EXPECT_EQ(s.state(kLongTap), c.longTapState);
        s.play({up(100, 1, 100 + c.dx, 100)});
        s.tickThrough(101, 700);
        EXPECT_EQ(s.published(), c.published);
    }
}

TEST(TapGestureTest, UnknownTapTypeIsAProgrammingError) {
    GestureScript s;
    EXPECT_THROW(TapGestureRecognizer(s.manager, kDpi, TapType::LongTap, true), std::logic_error);
    LongTapGestureRecognizer never(s.manager, kDpi, TapType::OneFingerSingleTap);
    EXPECT_EQ(never.getType(), GestureType::None);
}

class TapViewEventTest : public TouchEngineTest {};

TEST_F(TapViewEventTest, SingleTapReachesTheViewAsItsTapEvent) {
    VARMO_TOUCH_ENGINE(runningEngine());
    auto const view = addView("v", {0, 0, 32, 24});
    auto const touches =
        std::dynamic_pointer_cast<TouchEventManager>(engine->getTouchEventManager(view.get()));
    ASSERT_NE(touches, nullptr);
    std::vector<TouchPosition> taps;
    auto const listener =
        base::functional::MakeDelegate<void(base::event::Event const&)>([&](base::event::Event const& event) {
            // The cast is unchecked, so this listener may be added only for an event that carries
            // a RenderViewInteractionEvent.
            taps.push_back(
                static_cast<view::event::RenderViewInteractionEvent const&>(event).getCenterPoint());
        });
    view->addEventListener(12, listener);

    auto const start = base::time::steadyNow();
    auto manager = std::make_shared<GestureRecognizerManager>(touches);
    manager->addRecognizer(
        std::make_shared<TapGestureRecognizer>(manager, kDpi, TapType::OneFingerDoubleTap, true));
    manager->addRecognizer(
        std::make_shared<TapGestureRecognizer>(manager, kDpi, TapType::OneFingerSingleTap, false));
    TouchPointMap points;
    auto point = std::make_shared<TouchPoint>();
    point->id = 1;
    point->phase = TouchEventPhase::Began;
    point->position = TouchPosition{12, 8};
    points[1] = point;
    manager->onTouchEvent(TouchEventPhase::Began, 1, points);
    // The map holds a pointer to this same point, so changing it here changes what the manager is
    // passed.
    point->phase = TouchEventPhase::Ended;
    manager->onTouchEvent(TouchEventPhase::Ended, 1, points);
    // updateTimer is called by hand on either side of the limit: at 450 the tap still waits, at
    // 451 it goes to the view.
    base::time::ManualClock::set(start + std::chrono::milliseconds(450));
    manager->updateTimer();
    EXPECT_TRUE(taps.empty());
    base::time::ManualClock::set(start + std::chrono::milliseconds(451));
    manager->updateTimer();
    EXPECT_EQ(taps, (std::vector<TouchPosition>{{12, 8}}));
    EXPECT_EQ(touches->getTapType(), kSingle);
}

// ---- pan ----

TEST(PanGestureTest, StartsAfterTheStartDistanceWithTheWholeDistanceAsItsFirstStep) {
    // below and beyond are distances in pixels on either side of the start distance; step is the
    // smallest further movement that changes panDelta.
    struct Case {
        double dpi;
        float below;
        float beyond;
        float step;
    };
    // 0.55 mm to start and 0.1 mm steps: 5.5 and 1 pixels at 254 ppi, 2.75 and
    // 0.5 at 127 ppi.
    for (auto const& c : std::vector<Case>{{254, 5.4f, 5.6f, 1.0f}, {127, 2.7f, 2.8f, 0.5f}}) {
        SCOPED_TRACE(c.dpi);
        GestureScript s;
        s.addStandardRecognizers(c.dpi);
        auto const& info = s.touches().getEventInfo();
        s.play({down(0, 1, 100, 100)});
        EXPECT_EQ(info.panStart, TouchPosition(100, 100));
        s.play({move(10, 1, 100 + c.below, 100)});
        EXPECT_EQ(s.state(kPan), 0);
        EXPECT_EQ(s.state(kSingle), 1);
        s.play({move(20, 1, 100 + c.beyond, 100)});
        EXPECT_EQ(s.state(kPan), 1);
        EXPECT_TRUE(Near(info.panDelta, TouchPosition(c.beyond, 0))) << "measured from the touch-down";
        EXPECT_EQ(s.state(kSingle), 0) << "the tap is cancelled as the pan begins";
        EXPECT_EQ(s.state(kDouble), 0);

        float const x = 100 + c.beyond;
        s.play({move(30, 1, x + c.step * 0.9f, 100)});
        EXPECT_EQ(s.state(kPan), 1) << "less than a step";
        EXPECT_TRUE(Near(info.panDelta, TouchPosition(c.beyond, 0)));
        // A move shorter than a step is not lost, since steps are measured from the last counted
        // position. At 254 ppi, 105.6 to 106.5 is 0.9 px and ignored; 106.7 is 1.1 px from 105.6
        // and makes panDelta 6.7.
        s.play({move(40, 1, x + c.step * 1.1f, 100)});
        EXPECT_EQ(s.state(kPan), 2);
        EXPECT_TRUE(Near(info.panDelta, TouchPosition(c.beyond + c.step * 1.1f, 0)));
        s.play({move(50, 1, x + c.step * 1.1f, 100 + c.step * 3)});
        EXPECT_TRUE(Near(info.panDelta, TouchPosition(c.beyond + c.step * 1.1f, c.step * 3)));

        s.play({up(60, 1, x + c.step * 1.1f, 100 + c.step * 3)});
        EXPECT_EQ(s.state(kPan), 3);
        GestureInfo const ended = s.manager->getGestureInfo();
        EXPECT_DOUBLE_EQ(ended.panEndTime, 60);
        // The distance is the length of the path: at 254 ppi 5.6 + 1.1 + 3 = 9.7 px, while the
        // straight line from start to end is only about 7.3 px.
        EXPECT_NEAR(ended.panDistance, c.beyond + c.step * 1.1f + c.step * 3, 1e-4);
        s.tickThrough(61, 700);
        EXPECT_TRUE(s.published().empty()) << "a pan is no tap";
    }
}

TEST(PanGestureTest, PanDelaySwallowsMovesWithoutAJump) {
    GestureScript s;
    s.addStandardRecognizers();
    auto const& info = s.touches().getEventInfo();
    s.play({down(0, 1, 100, 100)});
    s.manager->setPanDelay(true);
    // Swallowed moves still shift the point the pan is measured from, here to 120. So 123 is 3 px
    // away and too near, and 126 is 6 px away, past the 5.5 px start distance. Without the shift,
    // a delta at 126 would be 26.
    s.play({move(10, 1, 110, 100), move(20, 1, 120, 100)});
    EXPECT_EQ(s.state(kPan), 0) << "no step while the delay is set";
    EXPECT_TRUE(Near(info.panDelta, TouchPosition(0, 0)));
    s.manager->clearPanDelay();
    s.play({move(30, 1, 123, 100)});
    EXPECT_EQ(s.state(kPan), 0) << "3 px from the last swallowed position";
    s.play({move(40, 1, 126, 100)});
    EXPECT_EQ(s.state(kPan), 1);
    EXPECT_TRUE(Near(info.panDelta, TouchPosition(6, 0)));

    s.manager->setPanDelay(true);
    // The same holds in a running pan: the 14 px to 140 are dropped, and the next 2 px take the
    // delta from 6 to 8.
    s.play({move(50, 1, 140, 100)});
    EXPECT_TRUE(Near(info.panDelta, TouchPosition(6, 0))) << "a pan in progress makes no step either";
    s.manager->clearPanDelay();
    s.play({move(60, 1, 142, 100)});
    EXPECT_TRUE(Near(info.panDelta, TouchPosition(8, 0)));
}

TEST(PanGestureTest, LiftingOneOfTwoFingersRestartsThePanOnTheOther) {
    GestureScript s;
    s.addStandardRecognizers();
    auto const& info = s.touches().getEventInfo();
    s.play({down(0, 1, 100, 100), move(10, 1, 110, 100)});
    EXPECT_EQ(s.state(kPan), 1);
    s.play({down(20, 2, 200, 200)});
    EXPECT_EQ(s.state(kPan), 3) << "a second finger ends the one-finger pan";
    s.play({move(25, 1, 112, 100), move(25, 2, 202, 200)});
    EXPECT_EQ(s.state(kPan), 0);
    // The pan starts anew from where finger 2 is now, (202, 200), and not from its touch-down at
    // (200, 200).
    s.play({up(30, 1, 112, 100)});
    EXPECT_EQ(s.state(kPan), 0);
    EXPECT_EQ(info.panStart, TouchPosition(202, 200)) << "a fresh initPan on the remaining finger";
    EXPECT_TRUE(Near(info.panDelta, TouchPosition(0, 0)));
    s.play({move(40, 2, 202, 190)});
    EXPECT_EQ(s.state(kPan), 1);
    EXPECT_TRUE(Near(info.panDelta, TouchPosition(0, -10)));

    // A pan that never began goes to 4 (failed), where the one in progress above went to 3
    // (ended).
    GestureScript early;
    early.addStandardRecognizers();
    early.play({down(0, 1, 100, 100), down(5, 2, 200, 100)});
    EXPECT_EQ(early.state(kPan), 4) << "a second finger before the pan began fails it";
}

// ---- tap and pan ----

TEST(TapAndPanGestureTest, TheSecondTouchZoomsBy4point5PerPixelUp) {
    GestureScript s;
    s.addStandardRecognizers();
    auto const& info = s.touches().getEventInfo();
    s.play({down(0, 1, 100, 100), up(50, 1, 100, 100), down(150, 2, 102, 100)});
    EXPECT_EQ(s.state(kSingle), 0) << "the second touch cancels the single tap";
    s.play({move(160, 2, 102, 94)});
    EXPECT_EQ(s.state(kTapAndPan), 1);
    struct Step {
        float y;
        float zoom;
    };
    double ms = 170;
    // The zoom is 4.5 times the height above the touch-down at y 100, not above 94 where the
    // gesture began: y 90 gives 10 x 4.5 = 45 and y 110 gives -45. The half pixel to 79.5 is too
    // small a step and leaves 90; 78.8 gives 21.2 x 4.5 = 95.4.
    for (auto const& step : std::vector<Step>{{90, 45}, {80, 90}, {79.5f, 90}, {78.8f, 95.4f}, {110, -45}}) {
        SCOPED_TRACE(step.y);
        s.play({move(ms, 2, 102, step.y)});
        ms += 10;
        EXPECT_EQ(s.state(kTapAndPan), 2);
        EXPECT_NEAR(info.zoomValue, step.zoom, 1e-3);
    }
    EXPECT_EQ(s.state(kPan), 0) << "the zoom cancels the pan";
    s.play({up(ms, 2, 102, 110)});
    EXPECT_EQ(s.state(kTapAndPan), 0);
    s.tickThrough(ms + 1, 1200);
    EXPECT_TRUE(s.published().empty()) << "neither a single nor a double tap";
}

TEST(TapAndPanGestureTest, DeviationsFailOrResetIt) {
    // state and counter are read after the last row; counter is the number of touch-downs in the
    // current sequence, and failing does not clear it.
    struct Case {
        const char* name;
        std::vector<GestureRow> rows;
        int state;
        int counter;
    };
    // Here the interval runs from the lift at 50, unlike the single tap's: a touch at 500 is
    // exactly 450 ms later and still counts, one at 501 opens a new sequence with counter 1.
    std::vector<Case> const cases = {
        {"the second touch moving up begins it",
         {down(0, 1, 100, 100), up(50, 1, 100, 100), down(150, 2, 100, 100), move(160, 2, 100, 94)},
         1,
         2},
        {"the first touch moving 0.4 mm keeps it possible",
         {down(0, 1, 100, 100), move(10, 1, 104, 100)},
         0,
         1},
        {"the first touch moving 0.6 mm fails it", {down(0, 1, 100, 100), move(10, 1, 106, 100)}, 4, 1},
        {"a second touch 6.5 mm away counts",
         {down(0, 1, 100, 100), up(50, 1, 100, 100), down(150, 2, 165, 100)},
         0,
         2},
        {"a second touch 7.5 mm away fails it",
         {down(0, 1, 100, 100), up(50, 1, 100, 100), down(150, 2, 175, 100)},
         4,
         2},
        {"a second touch 450 ms after the release counts",
         {down(0, 1, 100, 100), up(50, 1, 100, 100), tick(500), down(500, 2, 100, 100)},
         0,
         2},
        {"a second touch 451 ms after the release starts over",
         {down(0, 1, 100, 100), up(50, 1, 100, 100), tick(501), down(501, 2, 100, 100)},
         0,
         1},
        {"a second finger fails it", {down(0, 1, 100, 100), down(10, 2, 300, 100)}, 4, 1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        GestureScript s;
        s.manager->addRecognizer(std::make_shared<TapAndPanGestureRecognizer>(s.manager, kDpi));
        s.play(c.rows);
        EXPECT_EQ(s.state(kTapAndPan), c.state);
        EXPECT_EQ(s.recognizer<TapAndPanGestureRecognizer>(kTapAndPan)->getTapCounter(), c.counter);
    }
}

// ---- long tap and drag ----

TEST(LongTapAndDragGestureTest, HoldThenDragInSteps) {
    GestureScript s;
    s.addStandardRecognizers();
    auto const& info = s.touches().getEventInfo();
    s.play({down(0, 1, 100, 100), move(100, 1, 106, 100)});
    EXPECT_EQ(s.state(kDrag), 3) << "moved 0.6 mm before the long-tap time";
    s.play({up(150, 1, 106, 100)});
    EXPECT_EQ(s.state(kDrag), 0);

    // The hold counts from this touch-down, so 1500 is exactly 500 ms and still too early; the
    // drag begins at 1501.
    s.play({down(1000, 1, 100, 100)});
    s.tickThrough(1400, 1500);
    EXPECT_EQ(s.state(kDrag), 0);
    s.play({tick(1501)});
    EXPECT_EQ(s.state(kDrag), 1);
    struct Step {
        float x;
        int state;
        float delta;
    };
    double ms = 1510;
    // Moving 4 px keeps state 1, and 5 px turns it to 2 with no delta yet. From then on dragDelta
    // is measured from the touch-down at 100, but small moves leave it alone: 106 is 0.5 px past
    // 105.5 and keeps 5.5, while 106.6 is 1.1 px past it and gives 6.6.
    for (auto const& step : std::vector<Step>{{104, 1, 0},
                                              {105, 2, 0},
                                              {105.5f, 2, 5.5f},
                                              {106, 2, 5.5f},
                                              {106.6f, 2, 6.6f},
                                              {107.7f, 2, 7.7f}}) {
        SCOPED_TRACE(step.x);
        s.play({move(ms, 1, step.x, 100)});
        ms += 10;
        EXPECT_EQ(s.state(kDrag), step.state);
        EXPECT_NEAR(info.dragDelta.x, step.delta, 1e-4);
    }
    s.manager->resetAll();
    EXPECT_EQ(s.state(kDrag), 2) << "resetAll leaves the drag as it was";
    s.play({up(ms, 1, 107.7f, 100)});
    EXPECT_EQ(s.state(kDrag), 0);

    // The hold would be over at 2501, so ticking to 2700 would show a timer that resetAll had left
    // running.
    s.play({down(2000, 1, 100, 100), tick(2100)});
    s.manager->resetAll();
    s.tickThrough(2400, 2700);
    EXPECT_EQ(s.state(kDrag), 0) << "resetAll stops the hold timer";
}

// ---- any one-finger script ----

TEST(GestureScriptPropertyTest, RandomOneFingerScriptsStayInsideTheModel) {
    // The two-finger tap, 2, is not allowed here, because one finger is lifted or cancelled before
    // the next goes down.
    std::set<int> const tapTypes = {0, 1, 4, 11};
    forEachRandomScript([&](ScriptRandom& random, GestureScript& s) {
        auto uniform = [&](double lo, double hi) { return random.uniform(lo, hi); };
        double ms = 0;
        for (int touch = 0; touch < 12; ++touch) {
            float x = static_cast<float>(uniform(0, 400));
            float y = static_cast<float>(uniform(0, 400));
            int const id = static_cast<int>(random() % 3);
            std::vector<GestureRow> rows = {down(ms, id, x, y)};
            int const moves = static_cast<int>(random() % 8);
            // A move is up to 12 px along each axis. At the 100 to 400 ppi of the random scripts
            // that is about 3 mm down to 0.8 mm, so paths can fall on both sides of the distance
            // limits.
            for (int i = 0; i < moves; ++i) {
                ms += uniform(0, 200);
                // About half of the moves come without a frame before them, so some can arrive
                // when a time limit has passed but no tick has run.
                if (random() % 2 == 0) {
                    rows.push_back(tick(ms));
                }
                x += static_cast<float>(uniform(-12, 12));
                y += static_cast<float>(uniform(-12, 12));
                rows.push_back(move(ms, id, x, y));
            }
            ms += uniform(0, 700);
            rows.push_back(random() % 5 == 0 ? GestureRow{ms, GestureRow::Cancel, id, x, y}
                                             : up(ms, id, x, y));
            for (int i = static_cast<int>(random() % 6); i > 0; --i) {
                ms += uniform(0, 300);
                rows.push_back(tick(ms));
            }
            // The rows above are only collected so far, so this reset falls between two touches
            // and not inside one.
            if (random() % 4 == 0) {
                s.manager->resetAll();
            }
            // A failed ASSERT leaves only this lambda; the remaining seeds still run.
            ASSERT_NO_THROW(s.play(rows));
            for (auto const& [gesture, state] : s.touches().getStateMap()) {
                EXPECT_GE(static_cast<int>(state), 0);
                EXPECT_LE(static_cast<int>(state), 5);
            }
            for (auto const& published : s.published()) {
                EXPECT_EQ(tapTypes.count(published.gesture), 1u) << published;
            }
            ms += uniform(0, 400);
        }
    });
}

}  // namespace
}  // namespace varmo::test::touch
