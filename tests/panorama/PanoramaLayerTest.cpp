// The panorama sphere layers on the sphere terrain of a test render view (no
// device: the sphere's geometry without buffers): which shapes they take,
// where they put them, their picking models, panorama changes, enabling
// and the reset period.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "panorama/PanoramaLayerSupport.h"
#include "scene/LayerTestSupport.h"
#include "support/LogCapture.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/material/MaterialType.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/math/algebra/EulerAngleT.h"
#include "varmo/math/algebra/Matrix4T.h"
#include "varmo/physics/IPhysicsModel.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/physics/chunk/IChunk.h"
#include "varmo/scene/factory/PanoramaLayerFactory.h"
#include "varmo/scene/layer/PanoramaLayer.h"
#include "varmo/scene/layer/event/LayerEvent.h"
#include "varmo/scene/panorama/PanoramaSphere.h"
#include "varmo/scene/terrain/ITileNode.h"
#include "varmo/scene/traverser/PanoramaTileShapeCollector.h"

namespace varmo::test::panorama {
namespace {

using scene::layer::ILayer;
using scene::layer::PanoramaSphereMaskingLayer;
using scene::layer::PanoramaSpherePreviewLayer;
using scene::layer::PanoramaSphereTileLayer;
using scene::node::shape::IShape;
using scene::panorama::PanoramaSphere;
using scene::terrain::TileKey;
using Vector3 = SphereRig::Vector3;
using Matrix4 = math::algebra::Matrix4T<double, double>;

// Drives three concrete panorama layers directly, with shapes built by hand, and reads back the
// tables they keep. A test usually shows a placed record on the rig, hands a layer a shape under a
// tile key, then checks the shape's name, position, colour and bounds against values worked out
// here. The fixture owns the view, the rig and the layers, and registers the rig's terrain with
// the layers before the test body runs, since they take the panorama's id, position and north
// angle from it. A tile's node has to exist before its shape is added, so tests show a panorama,
// and for finer levels also look and run a frame, first.
constexpr float kNorth = 0.5f;

// Shares ownership with the argument, or gives null when the layer is of another type; SetUp turns
// such a null into a failed assertion before a test can use it.
template <class L>
std::shared_ptr<L> As(std::shared_ptr<ILayer> const& layer) {
    return std::dynamic_pointer_cast<L>(layer);
}

// Reads the first renderable of the first mesh, so the shape needs at least one of each; front()
// on an empty list is undefined.
math::algebra::Vector4T<float, float> DiffuseOf(IShape const& shape) {
    return shape.getMeshes().front()->getRenderables().front()->getMaterial()->getParameter(
        graphics::material::MaterialType::DiffuseColor);
}

class PanoramaLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        tile = As<PanoramaSphereTileLayer>(scene::factory::PanoramaLayerFactory::CreatePanoramaSphereTileLayer(&view, "tile"));
        preview = As<PanoramaSpherePreviewLayer>(
            scene::factory::PanoramaLayerFactory::CreatePanoramaSpherePreviewLayer(&view, "preview"));
        masking = As<PanoramaSphereMaskingLayer>(
            scene::factory::PanoramaLayerFactory::CreatePanoramaSphereMaskingLayer(&view, "mask"));
        // A wrong concrete type from the factory shows up here as null, before the loop below
        // dereferences the pointers.
        ASSERT_TRUE(tile && preview && masking);
        for (ILayer* layer : {static_cast<ILayer*>(tile.get()), static_cast<ILayer*>(preview.get()),
                              static_cast<ILayer*>(masking.get())}) {
            layer->registTerrain(rig.terrain);
        }
    }
    // A record whose nodes stand away from the origin, turned by kNorth.
    std::shared_ptr<scene::panorama::PanoramaInfo> placed(std::string const& id) {
        auto record = PanoramaRecord(id);
        // The two positions differ on purpose, so a test can tell which one a layer used: tile
        // shapes are expected at (10, 20, 2), masking shapes at (110, 220, 3).
        record->setNodeCoord(Vector3(10.0, 20.0, 2.0));
        record->setPanoCoord(Vector3(110.0, 220.0, 3.0));
        // The angle is stored under the panorama's id, so it can be set before that panorama is
        // shown; callers pass the returned record straight to rig.show.
        rig.terrain->getPanoramaSphere()->setNorthAngle(id, kNorth);
        return record;
    }
    // The sphere's box of the tile turned by the north angle about Z.
    std::shared_ptr<physics::bound::IBoundingVolume> turnedBox(int level, int row, int column) {
        auto box = rig.terrain->getPanoramaSphere()->getBound(level, row, column);
        Matrix4 turn;
        // Rotation only, with no translation and unit scale. The expected bounds therefore stay
        // relative to the sphere's centre, although the shape itself stands at the panorama's
        // position.
        Matrix4::BuildTransform(&turn, Vector3::Zero(),
                                math::algebra::EulerAngleT<double, double>(0.0, 0.0, kNorth).toQuaternion(),
                                Vector3::UnitScale());
        box->transform(turn);
        return box;
    }

    // Declaration order matters: the rig is built from the view, and the layers, declared last,
    // are let go first, while the view they were created with still exists.
    PanoramaTestView view{"pano"};
    SphereRig rig{view};
    std::shared_ptr<PanoramaSphereTileLayer> tile;
    std::shared_ptr<PanoramaSpherePreviewLayer> preview;
    std::shared_ptr<PanoramaSphereMaskingLayer> masking;
};

TEST_F(PanoramaLayerTest, TheFactoryMakesEachLayerWithItsIdZOrderAndTileCollector) {
    struct Case {
        ILayer* layer;
        char const* id;
        int zOrder;
    };
    // The z-orders put the preview lowest, the tiles above it and the masking layer highest. A new
    // layer is also expected to be neither visible nor enabled.
    for (Case const c : {Case{tile.get(), "tile", 2000}, Case{preview.get(), "preview", 1000},
                         Case{masking.get(), "mask", 3000}}) {
        EXPECT_EQ(c.layer->getId(), c.id);
        EXPECT_EQ(c.layer->getZOrder(), c.zOrder);
        EXPECT_NE(dynamic_cast<scene::traverser::PanoramaTileShapeCollector*>(c.layer->getShapeCollector()),
                  nullptr);
        EXPECT_FALSE(c.layer->getVisible());
        EXPECT_FALSE(c.layer->getEnable());
    }
}

TEST_F(PanoramaLayerTest, TileShapesTakeTheirZOrderPlaceAndPickingModel) {
    rig.show(placed("A"));
    // Level 2 under the gaze: (2, 3, 5) spans 112.5° to 135°, less the
    // north angle; the camera at the sphere's centre.
    rig.eye = Vector3(10.0, 20.0, 2.0);
    // kNorth is in radians and the heading in degrees: 0.5 rad is about 28.65°, so the camera
    // looks at about 95.10°. Turned by the north angle, that is 123.75°, the middle of column 5.
    rig.look(40.0, 123.75 - kNorth / math::DegToRad);
    rig.frame();
    for (TileKey const& key : {TileKey{2, 3, 5}, TileKey{1, 0, 7}}) {
        // addShape drops a shape whose key has no node, so a missing node would otherwise only
        // appear later as a failed at().
        ASSERT_TRUE(rig.tiles->findNode(key)) << scene::terrain::GetLevel(key);
        tile->addShape(key, ReaderLikeShape());
    }
    // The expected orders fit level * 100 + row * 10 + column: 200 + 30 + 5 = 235 here and 100 + 0
    // + 7 = 107 for the next tile.
    EXPECT_EQ(tile->getContentTiles().at(TileKey(2, 3, 5))->getZOrder(), 235);
    EXPECT_EQ(tile->getContentTiles().at(TileKey(1, 0, 7))->getZOrder(), 107);
    // The layer keeps a second set of tables indexed by level, which has to agree with the content
    // tiles.
    EXPECT_EQ(tile->getCurrentShapes()[2].count(TileKey(2, 3, 5)), 1u);
    EXPECT_EQ(tile->getCurrentShapes()[1].count(TileKey(1, 0, 7)), 1u);

    auto const& shape = *tile->getContentTiles().at(TileKey(2, 3, 5));
    EXPECT_EQ(shape.getName(), "A");
    EXPECT_EQ(shape.getAbsolutePosition(), Vector3(10.0, 20.0, 2.0));
    // The north angle turns +Y towards -X.
    Vector3 const y = shape.getAbsoluteOrientation() * Vector3::UnitY();
    // A turn by 0.5 rad about Z takes (0, 1, 0) to (-sin 0.5, cos 0.5), about (-0.479, 0.878). The
    // opposite turning sense would give a positive x and fail.
    EXPECT_NEAR(y.x, -std::sin(kNorth), 1e-6);
    EXPECT_NEAR(y.y, std::cos(kNorth), 1e-6);

    auto const& mesh = shape.getMeshes().front();
    ASSERT_EQ(mesh->getChunks().size(), 1u);
    auto const& chunk = mesh->getChunks().front();
    unsigned const count = PanoramaSphere::getSphereTileIndexCount(2);
    // One chunk covers the whole tile, from index 0 over the full count for level 2, and the
    // renderable must draw the same range.
    EXPECT_EQ(chunk->getIndexOffset(), 0u);
    EXPECT_EQ(chunk->getIndexLength(), count);
    EXPECT_EQ(mesh->getRenderables().front()->getIndexLength(), count);
    auto const expected = turnedBox(2, 3, 5);
    // Compared exactly, without a tolerance, so the layer must turn the box by the north angle
    // just as turnedBox does.
    EXPECT_EQ(chunk->getBound()->getMin(), expected->getMin());
    EXPECT_EQ(chunk->getBound()->getMax(), expected->getMax());
    ASSERT_TRUE(mesh->getPhysicsModel());
    EXPECT_TRUE(mesh->getPhysicsModel()->getRoot());
}

TEST_F(PanoramaLayerTest, TheTileLayerDropsShapesItCannotPlace) {
    rig.show(placed("A"));
    // Level 0; a key without a node; a level-3 node (field of view below
    // 30°), which would index past the per-level tables.
    tile->addShape({0, 0, 0}, ReaderLikeShape());
    tile->addShape({2, 0, 0}, ReaderLikeShape());
    rig.look(20.0, 11.25);
    rig.frame();
    std::shared_ptr<scene::terrain::ITileNode> deep;
    // Which level-3 node the narrow view makes does not matter, so the registry is searched and
    // the last match is kept.
    for (auto const& [key, entry] : rig.tiles->getRegistry()) {
        if (scene::terrain::GetLevel(key) == 3) {
            deep = entry.handle;
        }
    }
    ASSERT_TRUE(deep) << "no level-3 node under a 20° field of view";
    tile->addShape(deep->getKey(), ReaderLikeShape());
    EXPECT_TRUE(tile->getContentTiles().empty());

    // A node of a panorama the terrain no longer shows.
    rig.tiles->reset(PanoramaRecord("B"));
    ASSERT_EQ(rig.terrain->getPanoramaId(), "A");
    tile->addShape({1, 2, 2}, ReaderLikeShape());
    EXPECT_TRUE(tile->getContentTiles().empty());
    // A dropped shape must leave no trace in the per-level tables either, not just in the content
    // tiles.
    for (auto const& level : tile->getCurrentShapes()) {
        EXPECT_TRUE(level.empty());
    }
}

TEST_F(PanoramaLayerTest, MovingOnTwiceLeavesNoShapeOfTheOlderPanorama) {
    rig.show(placed("A"));
    tile->addShape({1, 2, 3}, ReaderLikeShape());
    // Held here so that the checks after the move compare the very same object, not just an equal
    // key.
    auto const first = tile->getContentTiles().at(TileKey(1, 2, 3));

    // Leaving a panorama empties the current tables and keeps their shapes as the previous ones,
    // under unchanged levels and keys.
    tile->moveSpot();
    EXPECT_TRUE(tile->getContentTiles().empty());
    EXPECT_TRUE(tile->getCurrentShapes()[1].empty());
    EXPECT_EQ(tile->getPrevShapes()[1].at(TileKey(1, 2, 3)), first);
    EXPECT_EQ(tile->getPrevContentTiles().at(TileKey(1, 2, 3)), first);

    rig.show(placed("B"));
    tile->addShape({1, 1, 1}, ReaderLikeShape());
    // The first move puts B's shape in the previous tables in place of A's; the second moves an
    // empty current set there, so B's shape goes too.
    tile->moveSpot();
    tile->moveSpot();
    for (std::size_t level = 0; level < 3; ++level) {
        EXPECT_TRUE(tile->getPrevShapes()[level].empty()) << level;
        EXPECT_TRUE(tile->getCurrentShapes()[level].empty()) << level;
    }
    EXPECT_TRUE(tile->getPrevContentTiles().empty());
}

TEST_F(PanoramaLayerTest, ANewPreviewDropsThePreviousPanoramasPreviewOnly) {
    rig.show(placed("A"));
    preview->addShape({0, 0, 0}, ReaderLikeShape());
    auto const first = preview->getContentTiles().at(TileKey(0, 0, 0));
    EXPECT_EQ(first->getName(), "A");
    EXPECT_EQ(DiffuseOf(*first), (math::algebra::Vector4T<float, float>(0, 0, 0, 1)));
    // The preview's picking model: the fixed box, an unbounded model.
    auto const& chunk = first->getMeshes().front()->getChunks().front();
    // This box is the same whatever the north angle, unlike the boxes of tile and masking shapes,
    // which are turned by it.
    EXPECT_EQ(chunk->getBound()->getMin(), Vector3(-0.5, -0.5, -0.05));
    EXPECT_EQ(chunk->getBound()->getMax(), Vector3(0.5, 0.5, 0.05));
    EXPECT_EQ(chunk->getIndexLength(), PanoramaSphere::kCoarseIndexCount);
    EXPECT_TRUE(first->getMeshes().front()->getPhysicsModel());

    // A tile under the key named otherwise survives the removal by id.
    auto other = ReaderLikeShape("X");
    // The qualified call skips the preview layer's own addShape, so the shape keeps the name X and
    // replaces A's preview under the key without being filed under a panorama.
    preview->scene::layer::Layer<ILayer>::addShape({0, 0, 0}, other);
    preview->removeShapes("A");
    EXPECT_EQ(preview->getContentTiles().at(TileKey(0, 0, 0)), other);
    // The entry for A is gone even though the content tile under its key stayed, because that tile
    // is no longer the shape named A.
    EXPECT_EQ(preview->getShapesByPanorama().count("A"), 0u);

    // B's preview arriving drops every shape named A.
    preview->addShape({0, 0, 0}, ReaderLikeShape());
    rig.show(placed("B"));
    // Showing B alone removes nothing; A's preview stays until B's arrives, so there is still
    // something to display in between.
    ASSERT_EQ(preview->getShapesByPanorama().count("A"), 1u);
    preview->addShape({0, 0, 0}, ReaderLikeShape());
    EXPECT_EQ(preview->getShapesByPanorama().count("A"), 0u);
    EXPECT_EQ(preview->getContentTiles().at(TileKey(0, 0, 0))->getName(), "B");
    EXPECT_EQ(preview->getShapes("B").size(), 1u);
}

TEST_F(PanoramaLayerTest, TheFirstMaskingShapeOfAKeyStaysAtThePanoramasPosition) {
    rig.show(placed("A"));
    auto first = ReaderLikeShape("cap");
    // Masking shapes keep the name they came with, while tile and preview shapes are renamed to
    // the panorama's id.
    masking->addShape({1, 0, 3}, first);
    // The second shape for the same key is ignored: the checks below find the first one in both
    // tables, still named cap.
    masking->addShape({1, 0, 3}, ReaderLikeShape("later"));
    EXPECT_EQ(masking->getContentTiles().at(TileKey(1, 0, 3)), first);
    EXPECT_EQ(masking->getShapes().at(TileKey(1, 0, 3)), first);
    EXPECT_EQ(first->getName(), "cap");
    EXPECT_EQ(first->getAbsolutePosition(), Vector3(110.0, 220.0, 3.0));
    EXPECT_EQ(DiffuseOf(*first), (math::algebra::Vector4T<float, float>(0, 0, 0, 1)));
    auto const expected = turnedBox(1, 0, 3);
    auto const& chunk = first->getMeshes().front()->getChunks().front();
    EXPECT_EQ(chunk->getBound()->getMin(), expected->getMin());
    EXPECT_EQ(chunk->getBound()->getMax(), expected->getMax());
    masking->removeShapes();
    EXPECT_TRUE(masking->getContentTiles().empty());
    EXPECT_TRUE(masking->getShapes().empty());
}

TEST_F(PanoramaLayerTest, EnablingWithoutATerrainOnlyStoresTheFlag) {
    auto journal = std::make_shared<std::vector<std::string>>();
    auto bare = scene::factory::PanoramaLayerFactory::CreatePanoramaSphereTileLayer(&view, "bare");
    bare->setLayerPolicy(std::make_shared<scene::testing::RecordingPolicy>(journal));
    scene::testing::EventCounter enabled(*bare, scene::layer::LayerEnabled);
    // Drops whatever setting the policy recorded, so that an empty journal below speaks for
    // setEnable alone.
    journal->clear();
    bare->setEnable(true);
    EXPECT_TRUE(bare->getEnable());
    EXPECT_TRUE(journal->empty());
    EXPECT_EQ(enabled.count, 0);
    // A terrain arriving later does not enable anything by itself.
    bare->registTerrain(rig.terrain);
    EXPECT_TRUE(journal->empty());
    EXPECT_EQ(enabled.count, 0);
}

TEST_F(PanoramaLayerTest, DroppingTheTerrainDisablesThePolicyWhileTheTerrainIsStillThere) {
    auto journal = std::make_shared<std::vector<std::string>>();
    rig.show(placed("A"));
    tile->setLayerPolicy(std::make_shared<scene::testing::RecordingPolicy>(journal));
    tile->setEnable(true);
    tile->addShape({1, 2, 3}, ReaderLikeShape());
    journal->clear();
    // The policy is disabled while it can still find the tile system.
    bool terrainAtDisable = false;
    scene::testing::EventCounter disabled(*tile, scene::layer::LayerDisabled);
    // The delegate is kept in a variable because the same one is needed again to remove the
    // listener.
    auto const probe = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [&](base::event::Event const&) { terrainAtDisable = tile->getTerrain() != nullptr; });
    tile->addEventListener(scene::layer::LayerDisabled, probe);
    tile->unregistTerrain(rig.terrain);
    // A single entry and a single event: dropping the terrain disables the layer once, before the
    // terrain pointer is cleared.
    EXPECT_EQ(*journal, (std::vector<std::string>{"disable"}));
    EXPECT_EQ(disabled.count, 1);
    EXPECT_TRUE(terrainAtDisable);
    EXPECT_FALSE(tile->getTerrain());
    EXPECT_FALSE(tile->getEnable());
    EXPECT_TRUE(tile->getContentTiles().empty());
    // The layer belongs to the fixture and outlives this body, while the probe captures locals by
    // reference; left registered, a later event would write to a variable that is gone.
    tile->removeEventListener(scene::layer::LayerDisabled, probe);
}

class PanoramaLayerResetTest : public PanoramaLayerTest {
protected:
    // Constructed before SetUp runs, so the clocks are in place by the time the layers are
    // created.
    scene::testing::FixedClocks clocks;
};

TEST_F(PanoramaLayerResetTest, ThePeriodGivesTheCacheKeyAndTheNextReload) {
    auto journal = std::make_shared<std::vector<std::string>>();
    tile->setLayerPolicy(std::make_shared<scene::testing::RecordingPolicy>(journal));
    tile->setEnable(true);
    tile->setVisible(true);
    scene::testing::FixedClocks::SetWall(12, 15, 14, 37, 20);
    tile->setResetTime(120000);
    // The key holds the start of the running period: at 14:37:20 with a two-minute period that is
    // 14:36.
    EXPECT_EQ(tile->getCacheKey(), "_Dec15_14:36");

    scene::traverser::ShapeCollectorTable frame;
    journal->clear();
    // The next boundary, 14:38:00, is 40000 ms away. At 40240 ms the layer still only extracts;
    // one more millisecond brings the reset, which comes before the extraction of that frame.
    scene::testing::FixedClocks::Advance(std::chrono::milliseconds(40240));
    tile->extractVisibleShape(&frame);
    EXPECT_EQ(*journal, (std::vector<std::string>{"extract"}));
    scene::testing::FixedClocks::Advance(std::chrono::milliseconds(1));
    journal->clear();
    tile->extractVisibleShape(&frame);
    EXPECT_EQ(*journal, (std::vector<std::string>{"reset", "extract"}));
    EXPECT_EQ(tile->getCacheKey(), "_Dec15_14:38");
}

TEST_F(PanoramaLayerResetTest, SubSecondResetTimesAreRefused) {
    auto journal = std::make_shared<std::vector<std::string>>();
    tile->setLayerPolicy(std::make_shared<scene::testing::RecordingPolicy>(journal));
    tile->setEnable(true);
    tile->setVisible(true);
    scene::testing::FixedClocks::SetWall(12, 15, 14, 37, 20);
    for (unsigned const refused : {1u, 500u, 999u}) {
        // A fresh capture for each value, so a message about an earlier one cannot satisfy the
        // check.
        LogCapture log;
        tile->setResetTime(refused);
        EXPECT_EQ(tile->getCacheKey(), "") << refused;
        EXPECT_TRUE(log.contains(std::to_string(refused) + " ms")) << refused;
    }
    // Never reloads.
    scene::traverser::ShapeCollectorTable frame;
    journal->clear();
    scene::testing::FixedClocks::Advance(std::chrono::hours(3));
    tile->extractVisibleShape(&frame);
    EXPECT_EQ(*journal, (std::vector<std::string>{"extract"}));
    // A second is the shortest period.
    tile->setResetTime(1000);
    // The clock started at 14:37:20 and moved on three hours, hence 17:37:20. With a period of a
    // second the key also carries the seconds, which the two-minute key leaves out.
    EXPECT_EQ(tile->getCacheKey(), "_Dec15_17:37:20");
}

}  // namespace
}  // namespace varmo::test::panorama
