// The transition GUI manager on the real engine: panorama documents served by
// nginx over TLS, the sphere terrain and the scene manager's state events,
// the arrows drawn by the technique "pano" and read back, and touches picked
// by the touch-interaction manager.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "panorama/PanoramaEngineSupport.h"
#include "support/LogCapture.h"
#include "varmo/app/api/WayscopeTransitionGuiManager.h"
#include "varmo/app/api/gui/WayscopeArrowShape.h"
#include "varmo/app/input/touch/TouchTypes.h"
#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/effect/IEffectTechnique.h"
#include "varmo/panorama/data/WayscopeResult.h"
#include "varmo/physics/chunk/IChunk.h"
#include "varmo/physics/pick/Collision.h"
#include "varmo/physics/pick/Collisions.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/layer/event/LayerEvent.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/terrain/ITileNode.h"
#include "varmo/scene/traverser/IShapeCollector.h"

namespace varmo::test::panorama {
namespace {

using app::api::WayscopeTransitionGuiManager;
using app::api::gui::WayscopeArrowShape;
using TouchPhase = app::input::touch::TouchEventPhase;

// Checks the arrows that lead from one panorama to its neighbours, from the served document to the
// pixels and back to a new request. A switch to a panorama makes the manager build an arrow for
// each spot that has a direction image, keyed by the spot's index, and later state events keep,
// rebuild or remove them. Touches go through the touch manager to the picked chunk, whose tag
// names the arrow. Positions on the screen and colours are valid only for the frame last drawn, so
// the tests draw before they read.
struct Rgb {
    int r, g, b;
};

// The flat colours of the packaged arrow images.
constexpr Rgb kNorth{214, 54, 54};
// Differs from the unpressed colour by at least 41 in each channel, far more than the tolerance of
// colourAt, so the two cannot be confused.
constexpr Rgb kNorthPressed{255, 128, 104};
constexpr Rgb kSouth{40, 170, 180};

// Fixture that adds the transition manager to the engine set up by its base. Its helpers either
// read the arrows and the drawn frame or feed touches and picks in.
class WayscopeTransitionTest : public PanoramaEngineTest {
protected:
    void SetUp() override {
        PanoramaEngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        transitions = add<WayscopeTransitionGuiManager>();
    }

    std::vector<int> indices() const {
        // Sorted so that the comparison does not depend on the order in which the container is
        // walked.
        std::vector<int> found;
        for (auto const& [index, entry] : transitions->getArrows()) {
            found.push_back(index);
        }
        std::sort(found.begin(), found.end());
        return found;
    }
    // An index without an arrow throws in at(), so tests check indices() first where an arrow
    // might be absent. The first half of the entry is the tile node, the second the shape.
    WayscopeArrowShape& arrow(int index) { return *transitions->getArrows().at(index).second; }
    std::vector<std::string> passLayers(std::string const& pass) const {
        std::vector<std::string> names;
        for (auto const& info : view->getEffectTechnique()->getPasses(pass).front()->getLayerInfos()) {
            names.push_back(info.layerName);
        }
        return names;
    }
    int drawnArrows() const {
        // -1 means that the layer has no collector, which keeps it apart from a layer that was
        // collected and holds nothing.
        auto const* collector = view->getShapeCollector(transitions->getShapeLayer()->getId());
        return collector != nullptr ? collector->getRenderableCount() : -1;
    }
    // Where the middle of an arrow's quad lands on the screen this frame.
    view::IRenderView::Vector2 screenPointOf(WayscopeArrowShape& shape) {
        // Corners 0 and 2 lie opposite each other, so their average is the centre of the quad. The
        // offset is relative to the shape and is added to its position before projection.
        auto const& c = shape.getCorners();
        WayscopeArrowShape::Vector3 const middle((c[0].x + c[2].x) / 2.0, (c[0].y + c[2].y) / 2.0,
                                                 WayscopeArrowShape::kHeight);
        return view->project2d(shape.getAbsolutePosition() + middle);
    }
    ::testing::AssertionResult colourAt(view::IRenderView::Vector2 const& point, Rgb expected) {
        auto const frame = harness.readBack();
        auto const x = static_cast<unsigned>(point.x);
        auto const y = static_cast<unsigned>(point.y);
        // A point beyond the right or bottom edge gives a failure with its coordinates and no read
        // outside the buffer.
        if (!frame || x >= frame->getWidth() || y >= frame->getHeight()) {
            return ::testing::AssertionFailure() << "(" << point.x << ", " << point.y << ") is off the frame";
        }
        // Rows are stepped by the frame's own line length and pixels by 4 bytes, so padding at the
        // end of a row does no harm.
        unsigned char const* p = frame->getBuffer() + std::size_t(y) * frame->getLineByteLength() + x * 4;
        // Each channel may be off by 4: for an expected 214, 210 passes and 209 fails.
        if (std::abs(p[0] - expected.r) > 4 || std::abs(p[1] - expected.g) > 4 || std::abs(p[2] - expected.b) > 4) {
            return ::testing::AssertionFailure() << "(" << int(p[0]) << ", " << int(p[1]) << ", " << int(p[2])
                                                 << ") at (" << x << ", " << y << ")";
        }
        return ::testing::AssertionSuccess();
    }
    void touchAt(TouchPhase phase, view::IRenderView::Vector2 const& point) {
        auto finger = std::make_shared<app::input::touch::TouchPoint>();
        finger->phase = phase;
        finger->id = 1;
        finger->position = {static_cast<float>(point.x), static_cast<float>(point.y)};
        // The map key equals the finger's id. The touch passes through the real interaction
        // manager, so the arrow is found by its place on the screen.
        touch->onTouchEvent(phase, 1, {{1, finger}});
    }
    // A pick result as touch interaction hands it to the layer.
    void pick(std::string const& layer, std::string const& tag, int gesture) {
        // Bypasses the hit test by handing the layer a finished result, so that tags and layer
        // names no real arrow has can be tried.
        auto collisions = std::make_shared<physics::pick::Collisions>(1);
        collisions->setLayer(layer);
        collisions->setCollisionCount(1);
        collisions->getCollision(0)->chunk = scene::factory::ShapeFactory::CreateChunk(physics::bound::BoundType{2});
        collisions->getCollision(0)->chunk->setTagInfo(0, tag);
        scene::layer::LayerEvent event;
        // The gesture travels as the action code of the event. In these tests 13 presses an arrow,
        // 15 lets it go and 16 is a drag.
        event.actionType = static_cast<std::uint32_t>(gesture);
        transitions->getShapeLayer()->dispatch(event, collisions);
    }

    std::shared_ptr<WayscopeTransitionGuiManager> transitions;
};

TEST_F(WayscopeTransitionTest, LayersAreOrderedRegisteredAndDrawnByTheirPasses) {
    auto const& shapes = transitions->getShapeLayer();
    auto const& guis = transitions->getGuiLayer();
    EXPECT_EQ(shapes->getId(), "wayscope_transition_gui_manager_shapeLayer");
    EXPECT_EQ(guis->getId(), "wayscope_transition_gui_manager_guiLayer");
    EXPECT_EQ(shapes->getZOrder(), 9000);
    EXPECT_EQ(guis->getZOrder(), 10000);
    auto const* shapeTouch = touch->getInteractionInfo(shapes->getId());
    auto const* guiTouch = touch->getInteractionInfo(guis->getId());
    ASSERT_TRUE(shapeTouch && guiTouch);
    // The two layers are registered alike except for dragging, which only the GUI layer allows.
    EXPECT_TRUE(shapeTouch->consumeTouch && shapeTouch->cancelOnLeave && shapeTouch->singleTouchOnly &&
                shapeTouch->blockSelection && !shapeTouch->draggable);
    EXPECT_TRUE(guiTouch->consumeTouch && guiTouch->cancelOnLeave && guiTouch->singleTouchOnly &&
                guiTouch->blockSelection && guiTouch->draggable);
    EXPECT_EQ(passLayers("shape"), std::vector<std::string>{shapes->getId()});
    EXPECT_EQ(passLayers("sprite"), std::vector<std::string>{guis->getId()});
    EXPECT_EQ(WayscopeTransitionGuiManager::Get(&engine(), view.get()), transitions);

    // Disabled: out of the passes and deaf to switches.
    transitions->disable();
    EXPECT_TRUE(passLayers("shape").empty());
    EXPECT_TRUE(passLayers("sprite").empty());
    // The switch takes place while the manager is disabled, so it must build nothing even though
    // the panorama has two spots.
    serve("p2", {{"s0", 0.0, "A"}, {"s1", 180.0, "B"}});
    ASSERT_TRUE(switchTo("p2"));
    EXPECT_TRUE(transitions->getArrows().empty());
    transitions->enable();
    EXPECT_EQ(passLayers("shape"), std::vector<std::string>{shapes->getId()});
}

TEST_F(WayscopeTransitionTest, ArrowsAreRebuiltOnASwitchToTheResultAndRemovedOnOtherSwitches) {
    serve("p3", {{"s0", 0.0, "A"}, {"s1", 90.0, "B"}, {"s2", 200.0, "C"}});
    ASSERT_TRUE(switchTo("p3"));
    ASSERT_EQ(indices(), (std::vector<int>{0, 1, 2}));
    auto const& spots = scenes->getResultData()->getSpots();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(arrow(i).getSpotPanoId(), spots[std::size_t(i)]->getPanoId());
        EXPECT_EQ(arrow(i).getSpotCoord(), spots[std::size_t(i)]->getPosition());
        // The last part of the tile key is the spot's index, which gives each arrow a node of its
        // own.
        EXPECT_EQ(transitions->getArrows().at(i).first->getKey(), (scene::terrain::TileKey{0, 0, i}));
    }
    EXPECT_EQ(arrow(1).getDirection(), 2);
    ASSERT_TRUE(harness.frame());
    EXPECT_EQ(drawnArrows(), 3);
    EXPECT_TRUE(transitions->getGuiLayer()->getContentTiles().empty()) << "the GUI layer stays empty";

    struct Case {
        std::uint32_t code;
        std::vector<int> left;
    };
    // A copy, since code 1 below empties the manager's map and the first shapes are needed for the
    // comparison after code 0.
    auto const first = transitions->getArrows();
    // Codes 2, 3 and 4 leave the arrows alone, 1 and the otherwise unused 7 remove them, and 0
    // builds them from the result. The order matters: 0 comes after 1, so it has to start from an
    // empty set.
    for (Case const& c : {Case{2, {0, 1, 2}}, Case{3, {0, 1, 2}}, Case{4, {0, 1, 2}}, Case{1, {}},
                          Case{0, {0, 1, 2}}, Case{7, {}}}) {
        SCOPED_TRACE(c.code);
        sendState(c.code);
        EXPECT_EQ(indices(), c.left);
        if (c.code == 0) {
            EXPECT_NE(transitions->getArrows().at(0).second, first.at(0).second) << "made anew";
        }
        ASSERT_TRUE(draw());
        EXPECT_EQ(drawnArrows(), static_cast<int>(c.left.size()));
    }
}

TEST_F(WayscopeTransitionTest, AResultWithoutSpotsLeavesNoArrow) {
    serve("p0", {});
    ASSERT_TRUE(switchTo("p0"));
    EXPECT_TRUE(transitions->getArrows().empty());
    ASSERT_TRUE(harness.frame());
    // 0 and not -1: the layer is still collected, there is just nothing in it.
    EXPECT_EQ(drawnArrows(), 0);
}

TEST_F(WayscopeTransitionTest, ABearingWithoutSectorIsSkippedAndTheOthersKeepTheirIndices) {
    // The bearing -100 has no direction image, while its neighbours 0 and 90 have one. The switch
    // itself must still succeed.
    serve("pbad", {{"s0", 0.0, "A"}, {"s1", -100.0, "B"}, {"s2", 90.0, "C"}});
    LogCapture log;
    ASSERT_TRUE(switchTo("pbad"));
    EXPECT_TRUE(log.contains("wayscope arrow 1: no direction image"));
    ASSERT_EQ(indices(), (std::vector<int>{0, 2}));
    // The tag keeps the spot's index, 2, although only two arrows exist. Closing the gap would
    // make a tap on this arrow ask for s1.
    EXPECT_EQ(arrow(2).getMeshes().front()->getChunks().front()->getTagInfo(0), "2");
    EXPECT_EQ(arrow(2).getSpotPanoId(), "s2");
    ASSERT_TRUE(harness.frame());
    EXPECT_EQ(drawnArrows(), 2);
}

TEST_F(WayscopeTransitionTest, ATapOnAnArrowShowsItPressedAndAsksForItsSpot) {
    serve("p2", {{"s0", 0.0, "A"}, {"s1", 180.0, "B"}});
    ASSERT_TRUE(switchTo("p2"));
    ASSERT_EQ(indices(), (std::vector<int>{0, 1}));
    // Looking north: the north arrow ahead, the south one (pointing back)
    // nearer to the camera, both below the horizon.
    ASSERT_TRUE(harness.frame());
    auto const north = screenPointOf(arrow(0));
    auto const south = screenPointOf(arrow(1));
    // Screen y grows downwards, so the arrow nearer to the camera has the larger value.
    EXPECT_GT(south.y, north.y);
    EXPECT_TRUE(colourAt(north, kNorth));
    EXPECT_TRUE(colourAt(south, kSouth));

    // Press, then cancel: pressed and back, no request.
    server->waitForLogLines("/" + root + "wayscope/info/p2", 1);
    // Taken only after the line for p2 has been written; a late line would otherwise look like a
    // request caused by the touch.
    auto const asked = requested().size();
    touchAt(TouchPhase::Began, north);
    EXPECT_TRUE(arrow(0).isPressed());
    ASSERT_TRUE(harness.frame());
    EXPECT_TRUE(colourAt(north, kNorthPressed));
    EXPECT_TRUE(colourAt(south, kSouth));
    // A cancelled touch lets the arrow go without asking for its spot; the unchanged count further
    // down confirms it.
    touchAt(TouchPhase::Cancelled, north);
    EXPECT_FALSE(arrow(0).isPressed());
    ASSERT_TRUE(harness.frame());
    EXPECT_TRUE(colourAt(north, kNorth));

    // Once the panorama is in place, press and release on the arrow ask for
    // its spot.
    ASSERT_TRUE(positioned());
    ASSERT_TRUE(draw());
    // Worked out again because positioning may have moved the camera. The arrow should land within
    // a pixel of where it was.
    auto const moved = screenPointOf(arrow(0));
    EXPECT_NEAR(moved.x, north.x, 1.0);
    EXPECT_NEAR(moved.y, north.y, 1.0);
    EXPECT_EQ(requested().size(), asked);
    // Emptied so that the wait below ends with an event that comes after the tap.
    fired.clear();
    touchAt(TouchPhase::Began, moved);
    touchAt(TouchPhase::Ended, moved);
    EXPECT_FALSE(arrow(0).isPressed());
    ASSERT_TRUE(harness.framesUntil([&] { return !fired.empty(); }));
    // The log is written after the answer: wait for the line.
    server->waitForLogLines("/" + root + "wayscope/info/", asked + 1);
    auto const uris = requested();
    // One line for p2 and one for the spot that was tapped. The question mark in the check below
    // ends the id, so a longer id starting with s0 would not pass.
    ASSERT_EQ(uris.size(), 2u);
    EXPECT_EQ(asked, 1u);
    EXPECT_EQ(uris.back().rfind("wayscope/info/s0?", 0), 0u) << uris.back();
}

TEST_F(WayscopeTransitionTest, PicksThatNameNoStoredArrowDoNothing) {
    serve("p2", {{"s0", 0.0, "A"}, {"s1", 180.0, "B"}});
    ASSERT_TRUE(switchTo("p2"));
    auto const shapeLayer = transitions->getShapeLayer()->getId();
    struct Case {
        char const* what;
        std::string layer;
        std::string tag;
    };
    for (Case const& c : {Case{"another layer", "wayscope_roadname_gui_manager_layer", "0"},
                          Case{"no arrow of that index", shapeLayer, "9"},
                          // An untagged chunk is not arrow 0.
                          Case{"untagged", shapeLayer, ""}, Case{"not a number", shapeLayer, "x0"}}) {
        SCOPED_TRACE(c.what);
        // Arrow 0 exists, so a tag that was carelessly read as 0, such as an empty text or "x0",
        // would show up as a press on it.
        pick(c.layer, c.tag, 13);
        EXPECT_FALSE(arrow(0).isPressed());
        EXPECT_FALSE(arrow(1).isPressed());
    }
    // The same path with a stored index does press.
    pick(shapeLayer, "1", 13);
    EXPECT_TRUE(arrow(1).isPressed());
    // The arrow is still held from the press above, so the drag has a pressed state that it could
    // wrongly clear.
    pick(shapeLayer, "1", 16);
    EXPECT_TRUE(arrow(1).isPressed()) << "a drag changes nothing";
    pick(shapeLayer, "1", 15);
    EXPECT_FALSE(arrow(1).isPressed());
}

}  // namespace
}  // namespace varmo::test::panorama
