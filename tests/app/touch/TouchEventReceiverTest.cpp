/*
 * Drives a running engine's touch receiver with host events and checks what comes out on three
 * sides: the events that probe listeners record, the receiver's touch count and stored positions,
 * and the focus of the views. A began event settles which view owns a touch, and later events of
 * that id follow the owner, not the position. Moves can also be gathered with pointMoved and
 * delivered by one moveEventOccured. The tests build the engine first, then the views, then the
 * listeners, because each step uses the one before it.
 */
#include <gtest/gtest.h>

#include "app/touch/TouchTestSupport.h"
#include "varmo/view/IRenderViewTouchManager.h"

namespace varmo::test::touch {
namespace {

constexpr TouchEventPhase kBegan = TouchEventPhase::Began;
constexpr TouchEventPhase kMoved = TouchEventPhase::Moved;
constexpr TouchEventPhase kEnded = TouchEventPhase::Ended;

class TouchEventReceiverTest : public TouchEngineTest {
protected:
    // Reads the focus from the view's own touch manager, so the tests see the receiver's effect on
    // the view rather than the receiver's own bookkeeping.
    bool focused(std::shared_ptr<view::IRenderView> const& view) {
        return view->getRenderViewTouchManager()->isFocused();
    }
};

TEST_F(TouchEventReceiverTest, TouchOutsideEveryViewReachesNoListener) {
    // Has to come first: addView and receiver use the engine, which does not exist until
    // runningEngine has made it.
    VARMO_TOUCH_ENGINE(runningEngine());
    auto const view = addView("a", {10, 10, 20, 20});
    auto const probe = listen("a");
    auto& r = receiver();

    r.eventOccured(kBegan, 1, 5, 5, 1);
    // A touch that no view took is counted all the same, since it is a finger on the screen.
    EXPECT_EQ(r.getActiveTouchCount(), 1);
    r.eventOccured(kMoved, 1, 15, 15, 2);
    r.eventOccured(kEnded, 1, 15, 15, 3);
    EXPECT_TRUE(probe->seen.empty())
        << "the touch began outside: later events inside do not make it the view's";
    EXPECT_EQ(r.getActiveTouchCount(), 0);
    // Id 2 never began, so its lift arrives with the count already at 0 and must leave it there.
    r.eventOccured(kEnded, 2, 15, 15, 4);
    EXPECT_EQ(r.getActiveTouchCount(), 0) << "never below 0";
    EXPECT_FALSE(focused(view));
}

TEST_F(TouchEventReceiverTest, ContainmentIsStrictAndPositionsAreViewLocal) {
    VARMO_TOUCH_ENGINE(runningEngine());
    addView("a", {10, 10, 20, 20});
    auto const probe = listen("a");
    auto& r = receiver();
    struct Case {
        const char* name;
        float x;
        float y;
        bool taken;
    };
    // The view spans 10 to 30 on both axes, and both borders are outside. The position is
    // truncated before the comparison: 10.9 becomes 10 and misses the left edge, 11 is inside, and
    // 29.5 becomes 29 and is still inside. A touch taken at (11, 11) is reported as (1, 1),
    // relative to the view's corner.
    std::vector<Case> const cases = {
        {"left edge after truncation", 10.9f, 15, false},
        {"top edge after truncation", 15, 10.5f, false},
        {"right edge", 30, 15, false},
        {"bottom edge", 15, 30, false},
        {"left-top corner", 10, 10, false},
        {"just inside the left-top", 11, 11, true},
        {"just inside the right-bottom", 29.5f, 29.5f, true},
        {"beyond the view", 40, 40, false},
    };
    int id = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        probe->seen.clear();
        // A fresh id for every case keeps a position stored for an earlier touch from answering
        // for this one.
        r.eventOccured(kBegan, ++id, c.x, c.y, 1);
        ASSERT_EQ(probe->seen.size(), c.taken ? 1u : 0u);
        if (c.taken) {
            EXPECT_EQ(probe->seen[0].id, id);
            ASSERT_EQ(probe->seen[0].points.size(), 1u);
            EXPECT_EQ(probe->seen[0].points[0].second, TouchPosition(c.x - 10, c.y - 10));
            EXPECT_EQ(r.getTouchPoint(id), TouchPosition(c.x - 10, c.y - 10));
        } else {
            // (-1, -1) is the answer for an id that no view holds.
            EXPECT_EQ(r.getTouchPoint(id), TouchPosition(-1, -1));
        }
        // Lifted whether taken or not, so that the next case starts from a count of 0.
        r.eventOccured(kEnded, id, c.x, c.y, 2);
        EXPECT_EQ(r.getActiveTouchCount(), 0);
    }
}

TEST_F(TouchEventReceiverTest, MoveBatchReachesTheViewOnceWithEveryPointMoved) {
    VARMO_TOUCH_ENGINE(runningEngine());
    addView("a", {0, 0, 40, 40});
    addView("b", {40, 0, 20, 40});
    auto const probe = listen("a");
    auto const other = listen("b");
    auto& r = receiver();
    r.eventOccured(kBegan, 3, 5, 5, 1);
    r.eventOccured(kBegan, 4, 6, 6, 1);
    // Drops the two began events, so that the sizes checked below count move deliveries alone.
    probe->seen.clear();

    // Each step overwrites the finger's pending position. After five steps finger 3 is at x = 5 +
    // 5 = 10 and finger 4 at y = 6 + 5 = 11, and those last positions are what the batch must
    // carry.
    for (int step = 1; step <= 5; ++step) {
        r.pointMoved(3, 5.0f + step, 5, 1 + step);
        r.pointMoved(4, 6, 6.0f + step, 1 + step);
    }
    // Id 99 never began, so its move must neither add a point to the batch nor cause a delivery of
    // its own.
    r.pointMoved(99, 1, 1, 7);
    r.moveEventOccured();
    ASSERT_EQ(probe->seen.size(), 1u);
    EXPECT_EQ(probe->seen[0].phase, kMoved);
    // A batch speaks for several fingers, so it carries -1 in place of a touch id; the ids are in
    // the points.
    EXPECT_EQ(probe->seen[0].id, -1);
    std::vector<std::pair<int, TouchPosition>> const moved = {{3, {10, 5}}, {4, {6, 11}}};
    EXPECT_EQ(probe->seen[0].points, moved);
    EXPECT_TRUE(other->seen.empty()) << "a view without moves hears nothing";

    r.moveEventOccured();
    EXPECT_EQ(probe->seen.size(), 1u) << "the batch is told once";
}

TEST_F(TouchEventReceiverTest, ListenersInOrderUntilOneConsumes) {
    VARMO_TOUCH_ENGINE(runningEngine());
    addView("a", {0, 0, 40, 40});
    auto& r = receiver();
    auto first = listen("a");
    {
        // Destroyed at the end of this block, unlike the probes from listen, which the fixture
        // keeps alive. It leaves an expired registration between the first and the second
        // listener.
        auto gone = std::make_shared<ProbeUi>();
        r.addListeningUi("a", gone);
    }
    auto second = listen("a");

    first->consume = true;
    r.eventOccured(kBegan, 1, 5, 5, 1);
    EXPECT_EQ(first->seen.size(), 1u);
    EXPECT_TRUE(second->seen.empty()) << "hidden by the consuming listener before it";

    first->consume = false;
    r.eventOccured(kEnded, 1, 5, 5, 2);
    EXPECT_EQ(first->seen.size(), 2u);
    ASSERT_EQ(second->seen.size(), 1u) << "the expired listener between them is skipped";
    EXPECT_EQ(second->seen[0].phase, kEnded);
    ASSERT_EQ(second->seen[0].points.size(), 1u) << "the ending touch is still among the points";
    EXPECT_EQ(r.getTouchPoint(1), TouchPosition(-1, -1)) << "and gone afterwards";
}

TEST_F(TouchEventReceiverTest, EventThatFindsItsViewGoneErasesTheEntry) {
    VARMO_TOUCH_ENGINE(runningEngine());
    // A receiver of its own, so the engine's removal does not reach it: only
    // the view's end does.
    TouchEventReceiver own(engine.get());
    auto view = addView("a", {0, 0, 40, 40});
    own.addRenderView(view);
    auto const probe = std::make_shared<ProbeUi>();
    own.addListeningUi("a", probe);
    own.eventOccured(kBegan, 1, 5, 5, 1);
    ASSERT_EQ(probe->seen.size(), 1u);

    // The engine and this test both hold the view, so both must let go before it ends.
    engine->removeRenderView("a");
    view.reset();
    // This move is the event that discovers the missing view: it is not delivered, and it clears
    // the touch's position and count.
    own.eventOccured(kMoved, 1, 6, 6, 2);
    EXPECT_EQ(probe->seen.size(), 1u);
    EXPECT_EQ(own.getTouchPoint(1), TouchPosition(-1, -1));
    EXPECT_EQ(own.getActiveTouchCount(), 0) << "the touch counts as ended";

    auto const again = addView("a", {0, 0, 40, 40});
    own.eventOccured(kBegan, 2, 5, 5, 3);
    EXPECT_EQ(probe->seen.size(), 1u) << "the erased entry took its listeners with it";
}

// A removed view's touch that is still down: its later events are dropped
// and it counts as ended once, so the other finger's lift still ends the
// sequence and the next first finger focuses its view.
TEST_F(TouchEventReceiverTest, TouchOfARemovedViewEndsOnce) {
    VARMO_TOUCH_ENGINE(runningEngine());
    addView("a", {0, 0, 30, 40});
    auto const b = addView("b", {30, 0, 30, 40});
    auto const probe = listen("b");
    auto& r = receiver();
    r.eventOccured(kBegan, 1, 5, 5, 1);
    r.eventOccured(kBegan, 2, 40, 5, 1);
    EXPECT_EQ(r.getActiveTouchCount(), 2);

    engine->removeRenderView("a");
    // A gathered move for the removed view's finger, followed by the flush, must bring the count
    // from 2 to 1 without waiting for that finger's lift.
    r.pointMoved(1, 6, 6, 2);
    r.moveEventOccured();
    EXPECT_EQ(r.getActiveTouchCount(), 1);
    r.eventOccured(kEnded, 1, 6, 6, 3);
    EXPECT_EQ(r.getActiveTouchCount(), 1) << "the dropped touch is not counted twice";
    // Finger 2 began while finger 1 was down, so it was not a first finger and never focused its
    // view.
    EXPECT_FALSE(focused(b));

    r.eventOccured(kEnded, 2, 40, 5, 4);
    EXPECT_EQ(r.getActiveTouchCount(), 0);
    // The count is back at 0, which is what makes this finger a first one again. Had the dropped
    // touch stayed counted, the view would get no focus here.
    r.eventOccured(kBegan, 3, 45, 5, 5);
    EXPECT_TRUE(focused(b)) << "the next first finger focuses its view";
    EXPECT_EQ(probe->seen.back().id, 3);
}

TEST_F(TouchEventReceiverTest, FirstFingerFocusesAndTheLastLiftClearsEveryFocus) {
    VARMO_TOUCH_ENGINE(runningEngine());
    auto const a = addView("a", {0, 0, 30, 40});
    auto const b = addView("b", {30, 0, 30, 40});
    auto& r = receiver();

    r.eventOccured(kBegan, 1, 5, 5, 1);
    EXPECT_TRUE(focused(a));
    r.eventOccured(kBegan, 2, 40, 5, 1);
    EXPECT_FALSE(focused(b)) << "only the first finger focuses";
    r.eventOccured(kEnded, 1, 5, 5, 2);
    EXPECT_TRUE(focused(a)) << "a finger is still down";
    r.eventOccured(kEnded, 2, 40, 5, 3);
    EXPECT_FALSE(focused(a)) << "the last finger lifted in the other view";
    EXPECT_FALSE(focused(b));

    // The last finger may also be one that no view took.
    r.eventOccured(kBegan, 3, 40, 5, 4);
    // Lies outside both views but still counts as a finger down, so the focus outlasts the lift of
    // finger 3 and ends with this one.
    r.eventOccured(kBegan, 4, 100, 100, 4);
    r.eventOccured(kEnded, 3, 40, 5, 5);
    EXPECT_TRUE(focused(b));
    r.eventOccured(kEnded, 4, 100, 100, 6);
    EXPECT_FALSE(focused(b));
}

TEST_F(TouchEventReceiverTest, ResetAllForgetsEveryTouch) {
    VARMO_TOUCH_ENGINE(runningEngine());
    addView("a", {0, 0, 30, 40});
    addView("b", {30, 0, 30, 40});
    auto const inA = listen("a");
    auto const inB = listen("b");
    {
        // Leaves an expired listener behind the live one, so that resetAll has to cope with it
        // while still resetting the live listener exactly once.
        auto gone = std::make_shared<ProbeUi>();
        receiver().addListeningUi("b", gone);
    }
    auto& r = receiver();
    r.eventOccured(kBegan, 1, 5, 5, 1);
    r.eventOccured(kBegan, 2, 40, 5, 1);

    r.resetAll();
    EXPECT_EQ(inA->resets, 1);
    EXPECT_EQ(inB->resets, 1);
    EXPECT_EQ(r.getActiveTouchCount(), 0);
    EXPECT_EQ(r.getTouchPoint(1), TouchPosition(-1, -1));
    EXPECT_EQ(r.getTouchPoint(2), TouchPosition(-1, -1));

    auto const before = inA->seen.size();
    r.eventOccured(kEnded, 1, 5, 5, 2);
    EXPECT_EQ(inA->seen.size(), before) << "the owner was forgotten";
    // A count of 1 shows that the late lift of the forgotten finger did not push the count below
    // 0.
    r.eventOccured(kBegan, 5, 5, 5, 3);
    EXPECT_EQ(r.getActiveTouchCount(), 1);
}

TEST_F(TouchEventReceiverTest, OverlappingViewsGiveTheTouchToTheTopmostOnly) {
    VARMO_TOUCH_ENGINE(runningEngine());
    addView("bottom", {0, 0, 40, 40});
    addView("top", {20, 20, 40, 28});
    auto const bottom = listen("bottom");
    auto const top = listen("top");
    auto& r = receiver();
    // The view added later lies on top. The bottom one spans 0 to 40 on both axes, the top one 20
    // to 60 across and 20 to 48 down. So (30, 30) is in both and goes to the top view, (10, 10) is
    // in the bottom one alone and (50, 30) in the top one alone.
    struct Case {
        float x;
        float y;
        bool toTop;
        bool toBottom;
    };
    int id = 0;
    for (auto const& c :
         std::vector<Case>{{30, 30, true, false}, {10, 10, false, true}, {50, 30, true, false}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        bottom->seen.clear();
        top->seen.clear();
        r.eventOccured(kBegan, ++id, c.x, c.y, 1);
        EXPECT_EQ(top->seen.size(), c.toTop ? 1u : 0u);
        EXPECT_EQ(bottom->seen.size(), c.toBottom ? 1u : 0u);
        r.eventOccured(kEnded, id, c.x, c.y, 2);
    }
}

}  // namespace
}  // namespace varmo::test::touch
