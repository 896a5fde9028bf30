// The touch interaction manager over a real render view (OpenGL ES on Mesa):
// raw touches on interaction layers become press, drag, cancel and end
// events of the touched layer, picked by the real pickers; a press on a
// selection-blocking layer keeps the map selection from picking under it.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/interaction/InteractionTestSupport.h"
#include "varmo/app/api/MapObjectSelectionManager.h"
#include "varmo/app/api/TouchInteractionManager.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/scene/label/ILabelManager.h"

namespace varmo::test::interaction {
namespace {

using app::api::InteractionOptions;
using app::api::MapObjectSelectionManager;
using app::api::TouchInteractionManager;
using app::input::touch::GestureType;
using app::input::touch::TouchEventPhase;
using app::input::touch::TouchPoint;
using app::input::touch::TouchPointMap;
using Strings = std::vector<std::string>;

constexpr TouchEventPhase kBegan = TouchEventPhase::Began;
constexpr TouchEventPhase kMoved = TouchEventPhase::Moved;
constexpr TouchEventPhase kEnded = TouchEventPhase::Ended;
constexpr TouchEventPhase kCancelled = TouchEventPhase::Cancelled;

// The button-like flags of on-screen GUI layers: cancel on leave, one finger
// only, selection blocked; the touch is not consumed.
constexpr InteractionOptions kButton{false, true, true, true, false};

// Sets up three layers in the view but no manager. A layer takes part in touches only once a test
// registers its name, so the same scene serves every mix of flags.
class TouchInteractionTest : public InteractionFixture {
protected:
    void SetUp() override {
        InteractionFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // The sprite lies over the button and nearer to the eye.
        addLayer("button", {{"ok", 100, 100, 140, 130, 10}});
        // Exactly the button's box at distance 5 instead of 10, so a touch at (120, 115) hits both
        // and the registered layers decide which one answers. The handle's box lies apart from
        // them.
        addLayer("sprite", {{"s", 100, 100, 140, 130, 5}});
        addLayer("handle", {{"h", 200, 50, 220, 70, 10}});
        // Layers hand over their boxes when a frame is extracted, so one is drawn before the tests
        // touch anything.
        draw();
    }

    // Builds an initialised, enabled manager with the layers registered in the given order. The
    // caller holds it, so a test that makes one in each loop pass starts every case with no press
    // held.
    std::shared_ptr<TouchInteractionManager> make(
        std::vector<std::pair<std::string, InteractionOptions>> const& layers) {
        auto manager = std::make_shared<TouchInteractionManager>(&engine, view.get());
        manager->initialize();
        manager->enable();
        for (auto const& [name, options] : layers) {
            manager->addInteractionLayer(name, options);
        }
        return manager;
    }

    // The touches down, as the receiver hands them over: id, x, y.
    static TouchPointMap points(std::initializer_list<std::tuple<int, float, float>> touches) {
        // Keyed by touch id, so the map's size is the number of fingers down; an id given twice
        // keeps only its last position.
        TouchPointMap map;
        for (auto const& [id, x, y] : touches) {
            auto point = std::make_shared<TouchPoint>();
            point->id = id;
            point->position = {x, y};
            map[id] = point;
        }
        return map;
    }
};

TEST_F(TouchInteractionTest, APressPicksTheLayersForTheTouchCountAndAnswersTheirConsumeFlag) {
    // The first flag consumes the touch and the third restricts the layer to one finger; the two
    // are kept apart so that each case shows which layer gave the answer.
    InteractionOptions const consume{true, false, false, false, false};
    InteractionOptions const singleTouch{false, false, true, false, false};
    struct Case {
        char const* what;
        std::vector<std::pair<std::string, InteractionOptions>> layers;
        // All the touches down at that moment, while `pressed` is the id of the one that has just
        // gone down. The finger count comes from the map, the picked point from the pressed touch.
        TouchPointMap touches;
        int pressed;
        bool consumed;
        Strings events;
    };
    // At (120, 115) the sprite at 5 beats the button at 10 although it is registered second, and
    // its own flags answer, so the button's consume flag does not count. With two touches in the
    // map the single-touch sprite drops out, and the button behind it is pressed and consumes.
    Case const cases[] = {
        {"no interaction layer", {}, points({{1, 120, 115}}), 1, false, {}},
        {"a consuming layer", {{"button", consume}}, points({{1, 120, 115}}), 1, true, {"press:button:ok"}},
        {"a layer that lets the touch on", {{"button", {}}}, points({{1, 120, 115}}), 1, false, {"press:button:ok"}},
        {"off every object", {{"button", consume}}, points({{1, 20, 20}}), 1, false, {}},
        {"the nearest of all layers", {{"button", consume}, {"sprite", {}}}, points({{1, 120, 115}}), 1, false,
         {"press:sprite:s"}},
        {"one finger takes a single-touch layer", {{"sprite", singleTouch}, {"button", consume}},
         points({{1, 120, 115}}), 1, false, {"press:sprite:s"}},
        {"a second finger skips it", {{"sprite", singleTouch}, {"button", consume}},
         points({{1, 20, 20}, {2, 120, 115}}), 2, true, {"press:button:ok"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        log.entries.clear();
        auto const manager = make(c.layers);
        EXPECT_EQ(manager->onTouchEvent(kBegan, c.pressed, c.touches), c.consumed);
        EXPECT_EQ(log.entries, c.events);
        // Each case sends a single touch-down, so there is one held press for a hit and none for a
        // miss, the same number as the logged events.
        EXPECT_EQ(manager->getPressedCount(), c.events.size());
    }
}

TEST_F(TouchInteractionTest, AButtonCancelsOncePerMoveOffItAndEndsOnlyWhenReleasedOnIt) {
    struct Step {
        TouchEventPhase phase;
        float x, y;
    };
    struct Case {
        char const* what;
        std::vector<Step> steps;
        Strings events;
    };
    // A cancel does not drop the press. In the first case both moves lie outside the box (100 to
    // 140 by 100 to 130), so each logs a cancel, and the release outside logs nothing. In the
    // second, the move back to (125, 118) is silent, but the release there still ends the press.
    Case const cases[] = {
        {"released off it",
         {{kBegan, 120, 115}, {kMoved, 200, 200}, {kMoved, 210, 200}, {kEnded, 210, 200}},
         {"press:button:ok", "cancel:button:ok", "cancel:button:ok"}},
        {"slid back and released on it",
         {{kBegan, 120, 115}, {kMoved, 200, 200}, {kMoved, 125, 118}, {kEnded, 125, 118}},
         {"press:button:ok", "cancel:button:ok", "end:button:ok"}},
        {"moved on it", {{kBegan, 120, 115}, {kMoved, 122, 116}, {kEnded, 122, 116}},
         {"press:button:ok", "end:button:ok"}},
        {"cancelled by the host", {{kBegan, 120, 115}, {kCancelled, 120, 115}},
         {"press:button:ok", "cancel:button:ok"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        log.entries.clear();
        auto const manager = make({{"button", kButton}});
        for (auto const& step : c.steps) {
            // A move names no single touch and passes -1, with the positions in the map; the other
            // phases name the touch they are about.
            int const id = step.phase == kMoved ? -1 : 7;
            // The button does not consume, so every phase answers false even when it logs an
            // event.
            EXPECT_FALSE(manager->onTouchEvent(step.phase, id, points({{7, step.x, step.y}})));
        }
        EXPECT_EQ(log.entries, c.events);
        EXPECT_EQ(manager->getPressedCount(), 0u) << "the touch is over";
    }
}

TEST_F(TouchInteractionTest, ADraggableLayerDragsFromThePressPointAndEndsWhereverItIsReleased) {
    // Cancel on leave is set as well as draggable: the later move to (300, 10) is far outside the
    // handle's box and must still log a drag, not a cancel.
    auto const manager = make({{"handle", {true, true, false, false, true}}});
    EXPECT_TRUE(manager->onTouchEvent(kBegan, 3, points({{3, 210, 60}})));
    // A second finger down elsewhere holds nothing and adds nothing.
    EXPECT_FALSE(manager->onTouchEvent(kBegan, 4, points({{3, 210, 60}, {4, 20, 20}})));
    // Touch 3 is held by a consuming layer, so the move is consumed although touch 4 in the same
    // map holds nothing.
    EXPECT_TRUE(manager->onTouchEvent(kMoved, -1, points({{3, 215, 62}, {4, 25, 20}})));
    EXPECT_TRUE(manager->onTouchEvent(kMoved, -1, points({{3, 300, 10}, {4, 25, 20}})));
    // Touch 4 never got a press, so its release is not consumed and leaves the drag of touch 3
    // running.
    EXPECT_FALSE(manager->onTouchEvent(kEnded, 4, points({{3, 300, 10}, {4, 25, 20}})));
    EXPECT_TRUE(manager->onTouchEvent(kEnded, 3, points({{3, 300, 10}})));
    EXPECT_EQ(log.entries,
              (Strings{"press:handle:h", "drag:handle:h", "drag:handle:h", "end:handle:h"}));
    ASSERT_EQ(log.drags.size(), 2u);
    EXPECT_EQ(log.drags[0], Vector2(5, 2));
    // Measured from the press at (210, 60), as 300 - 210 and 10 - 60. Measured from the previous
    // move at (215, 62) it would be (85, -52).
    EXPECT_EQ(log.drags[1], Vector2(90, -50));
}

TEST_F(TouchInteractionTest, ASecondRegistrationIsIgnoredAndRemovalForgetsTheLayer) {
    auto const manager = make({});
    manager->addInteractionLayer("button", true, false, false, false, false);
    // Every flag is the opposite of the first call's, so an overwrite would show in the two flags
    // checked below.
    manager->addInteractionLayer("button", false, true, true, true, true);
    EXPECT_EQ(manager->getInteractionLayers(), (Strings{"button"}));
    ASSERT_NE(manager->getInteractionInfo("button"), nullptr);
    EXPECT_TRUE(manager->getInteractionInfo("button")->consumeTouch) << "the first flags stay";
    EXPECT_FALSE(manager->getInteractionInfo("button")->draggable);
    EXPECT_TRUE(manager->onTouchEvent(kBegan, 1, points({{1, 120, 115}})));

    // A press held while its layer goes: the touch's end is nobody's.
    manager->removeInteractionLayer("button");
    EXPECT_TRUE(manager->getInteractionLayers().empty());
    EXPECT_EQ(manager->getInteractionInfo("button"), nullptr);
    EXPECT_FALSE(manager->onTouchEvent(kMoved, -1, points({{1, 200, 200}})));
    EXPECT_FALSE(manager->onTouchEvent(kEnded, 1, points({{1, 120, 115}})));
    // The button's box is still in the view, but an unregistered layer is no longer picked, so
    // even a new touch on it is not consumed.
    EXPECT_FALSE(manager->onTouchEvent(kBegan, 2, points({{2, 120, 115}})));
    EXPECT_EQ(log.entries, (Strings{"press:button:ok"}));
}

TEST_F(TouchInteractionTest, HidingTheViewDestructionAndReleaseForgetPressesWithoutCancelling) {
    auto const hidden = add(make({{"button", kButton}}));
    hidden->onTouchEvent(kBegan, 1, points({{1, 120, 115}}));
    // Hiding the view disables the manager and drops the held press, so the end sent after the
    // view is shown again finds nothing to finish.
    view->setVisible(false);
    EXPECT_FALSE(hidden->isEnable());
    EXPECT_EQ(hidden->getPressedCount(), 0u);
    view->setVisible(true);
    EXPECT_FALSE(hidden->onTouchEvent(kEnded, 1, points({{1, 120, 115}})));

    auto destroyed = make({{"button", kButton}});
    destroyed->onTouchEvent(kBegan, 2, points({{2, 120, 115}}));
    // Destroys the manager in the middle of a press; the log must still hold just the two presses.
    destroyed.reset();
    EXPECT_EQ(log.entries, (Strings{"press:button:ok", "press:button:ok"})) << "no cancel, no end";

    // The layer consumes here, so a false answer means that the press reached no layer, not merely
    // that it was let through.
    auto const released = make({{"button", {true, false, false, false, false}}});
    released->release();
    EXPECT_FALSE(released->onTouchEvent(kBegan, 3, points({{3, 120, 115}})));
    EXPECT_EQ(log.entries.size(), 2u);
}

TEST_F(TouchInteractionTest, ATapOnASelectionBlockingLayerSelectsNothingUnderItUntilTheNextPress) {
    auto const& labels = view->getGeometryManager()->getLabelManager();
    ASSERT_TRUE(labels);
    // The map selection looks for labels in the layer named after the label manager, so this id
    // has to match the layer added next.
    labels->setId("labels");
    addLayer("labels", {{"poi", 100, 100, 140, 130, 50}});
    draw();
    auto const selection = add(std::make_shared<MapObjectSelectionManager>(&engine, view.get()));
    auto const interaction = add(std::make_shared<TouchInteractionManager>(&engine, view.get()));
    interaction->addInteractionLayer("button", kButton);

    interaction->onTouchEvent(kBegan, 1, points({{1, 120, 115}}));
    EXPECT_FALSE(selection->isEnable());
    EXPECT_TRUE(interaction->isSelectionBlocked());
    // The release does not lift the block. The tap is recognised only after the finger is up and
    // picked in the following frame, so lifting it here would let that tap select the label.
    interaction->onTouchEvent(kEnded, 1, points({{1, 120, 115}}));
    recognise(GestureType::OneFingerSingleTap, 120, 115);
    runFrame();
    EXPECT_EQ(log.entries, (Strings{"press:button:ok", "end:button:ok"})) << "the label under it is not picked";

    // The next touch-down, even on nothing, gives the selection back.
    log.entries.clear();
    interaction->onTouchEvent(kBegan, 2, points({{2, 20, 20}}));
    EXPECT_TRUE(selection->isEnable());
    EXPECT_FALSE(interaction->isSelectionBlocked());
    interaction->onTouchEvent(kEnded, 2, points({{2, 20, 20}}));
    // The same tap as before, now with the selection enabled, so it reaches the label.
    recognise(GestureType::OneFingerSingleTap, 120, 115);
    runFrame();
    EXPECT_EQ(log.entries, (Strings{"0:labels:poi"}));

    // A reset (a hidden view) gives it back too.
    interaction->onTouchEvent(kBegan, 3, points({{3, 120, 115}}));
    EXPECT_FALSE(selection->isEnable());
    // The press of touch 3 is still held here, so the reset alone, without a release or another
    // touch-down, has to enable the selection.
    interaction->resetTouchEvents();
    EXPECT_TRUE(selection->isEnable());
}

}  // namespace
}  // namespace varmo::test::interaction
