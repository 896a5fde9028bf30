/*
 * Exercises a tile-geometry layer and its sub-layers through scene extraction. Shapes go into the
 * parent under a tile key, the layers file their collectors in a table by layer id, and the tests
 * read what stands under an id. A sub-layer picks out of the parent's tiles the meshes that bear
 * its own id, so tiles are built with mesh names that match the sub-layers. Minimum level, enabled
 * state and lifetime all come from the parent, which makes the order of adding, releasing and
 * destroying the two matter. The closing tests use the factory without the fixture and check ids,
 * types, label registration and refused parents.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "scene/LabelLayerSupport.h"
#include "scene/LayerTestSupport.h"
#include "scene/SceneTestSupport.h"
#include "scene/TileFixture.h"
#include "support/LogCapture.h"
#include "support/SceneDoubles.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/base/time/FrameProfile.h"
#include "varmo/physics/XYPlanePhysicsModel.h"
#include "varmo/physics/chunk/IChunk.h"
#include "varmo/physics/bound/AxisAlignedBoundingBox.h"
#include "varmo/physics/factory/BoundFactory.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/layer/DummyLayer.h"
#include "varmo/scene/layer/LabelLayer.h"
#include "varmo/scene/layer/OrderedLayer.h"
#include "varmo/scene/layer/W8qLayer.h"
#include "varmo/scene/layer/event/LayerEvent.h"
#include "varmo/scene/mesh/LabelContainerMesh.h"
#include "varmo/scene/terrain/ITileNode.h"
#include "varmo/scene/traverser/ShapeCollector.h"

namespace varmo::scene {
namespace {

using factory::LayerFactory;
using factory::ShapeFactory;
using testing::ContentEvents;
using testing::Tile;
using testing::TileFixture;
using testing::Vector3;
using Renderables = traverser::IShapeCollector::RenderableList;

// A vector sub-layer that notes the tiles it is told to forget.
class NotingSubLayer : public layer::W8qSubLayer {
public:
    using W8qSubLayer::W8qSubLayer;
    // Notes the key and then hands the call on, so the base class still does its own removal and
    // the layer behaves as it would without the recording.
    void removeMesh(terrain::TileKey const& key, node::shape::IShape const* shape) override {
        removed.push_back(key);
        W8qSubLayer::removeMesh(key, shape);
    }
    // Keys stay in call order with repeats kept, so comparing with a one-element vector also shows
    // that a tile was reported just once.
    std::vector<terrain::TileKey> removed;
};

// A tile-geometry layer in a real view's scene, the camera over the tiles of
// level 15. Layers added to the scene are drawn in the order they were added.
class W8qLayerTest : public ::testing::Test {
protected:
    // The camera is placed over this point and keyAt() derives rows and columns from it, which
    // keeps the tiles under test beneath the camera.
    static constexpr double kX = 1.2e6;
    static constexpr double kY = 4.1e6;

    // The geometry manager goes in before a label layer can be made, because creating one looks
    // for the view's label manager and merely logs when there is none.
    W8qLayerTest() {
        tiles.view.setGeometryManager(std::make_shared<testing::LabelOnlyGeometryManager>(labels));
        // The range encloses the camera's level 15. Raising the minimum to 16 is enough to silence
        // the sub-layers, as a later test does.
        parent->setMinLevel(2);
        parent->setMaxLevel(17);
        tiles.place(kX, kY, 15);
        tiles.update();
        scene().addLayer(parent, false);
        // Layers come out of the factory disabled, and a disabled parent files no collector, so
        // without this call no frame would hold a "tiles" entry.
        parent->setEnable(true);
    }
    // Runs while all members still exist. Afterwards they are destroyed in reverse order of
    // declaration: parent, then labels, then the fixture with the view.
    ~W8qLayerTest() override {
        labels->release();
        scene().removeAllLayer();
    }

    ISceneManager& scene() { return *tiles.view.getSceneManager(); }
    // Whatever the level, the key names the tile over the same ground point. Keys of different
    // levels are therefore distinct but lie above one another, which the ancestor lookup for level
    // 19 relies on.
    terrain::TileKey keyAt(int level) const {
        return {level, tiles.tiles->getRow(level, kY), tiles.tiles->getColumn(level, kX)};
    }
    // A vector sub-layer of the parent, drawn after it.
    std::shared_ptr<layer::ILayer> sub(std::string const& id) {
        // Creation alone enters the sub-layer in the parent's table. Adding it to the scene is
        // what gets it extracted with a frame.
        auto made = LayerFactory::CreateSubLayer(parent.get(), id);
        scene().addLayer(made, false);
        return made;
    }
    // Extracts anew on each call and hands back a reference to the view's table, so read what you
    // need from one frame before asking for the next.
    traverser::ShapeCollectorTable const& frame() {
        tiles.view.extractScene();
        return tiles.view.getShapeCollectorTable();
    }

    // Declared first and so destroyed last, which lets the view outlive the label manager and the
    // parent held below.
    TileFixture tiles;
    std::shared_ptr<testing::RecordingLabelManager> labels = std::make_shared<testing::RecordingLabelManager>();
    // The cast opens up the calls particular to this layer type, such as getGroundCollector(). The
    // id given here is the key its ground is found under in a frame.
    std::shared_ptr<layer::W8qLayer> parent =
        std::dynamic_pointer_cast<layer::W8qLayer>(LayerFactory::CreateW8qLayer("tiles"));
};

TEST_F(W8qLayerTest, ANewLayerIsVisibleWithoutFrustumTestsAndOwnsAPickableGround) {
    layer::W8qLayer fresh;
    EXPECT_TRUE(fresh.getVisible());
    EXPECT_FALSE(fresh.getEnable());
    // The frustum flag is read from the concrete collector, hence the cast. The assertion ends the
    // test before a null result could be dereferenced.
    auto const* own = dynamic_cast<traverser::ShapeCollector const*>(fresh.getShapeCollector());
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(own->getCheckFrustum());

    auto const& ground = fresh.getGroundShape();
    // The size checks are assertions rather than expectations because front() on an empty
    // container is undefined.
    ASSERT_EQ(ground->getMeshes().size(), 1u);
    auto const& mesh = *ground->getMeshes().front();
    ASSERT_EQ(mesh.getRenderables().size(), 1u);
    ASSERT_EQ(mesh.getChunks().size(), 1u);
    EXPECT_EQ(mesh.getChunks().front()->getBound(), physics::factory::BoundFactory::CreateBoundingVolume(0));
    EXPECT_NE(std::dynamic_pointer_cast<physics::XYPlanePhysicsModel>(mesh.getPhysicsModel()), nullptr);

    auto const& collector = *fresh.getGroundCollector();
    // No frame has been extracted for this layer, yet its ground collector already lists the shape
    // and the renderable: they are in place from construction.
    EXPECT_EQ(collector.getShapes(), traverser::IShapeCollector::ShapeList{ground});
    ASSERT_EQ(collector.getRenderableCount(), 1);
    EXPECT_EQ(collector.getRenderables().front(), mesh.getRenderables().front());

    // The ground is what the layer files, the same collector every frame.
    EXPECT_EQ(frame().at("tiles"), parent->getGroundCollector());
    // This is a second extraction into the same collector. A count of 2 would mean that the ground
    // is appended again with every frame.
    EXPECT_EQ(frame().at("tiles")->getShapeCount(), 1);
}

TEST_F(W8qLayerTest, EachSubLayerDrawsOnlyItsOwnMeshesButEveryVisibleTile) {
    auto const road = sub("road");
    auto const area = sub("area");
    // "road_outline" begins like "road" but has no sub-layer. It must neither gain an entry of its
    // own nor slip into the road's list, as it would if names were matched by prefix.
    Tile tile({"road", "road_outline", "area"});
    parent->addShape(keyAt(15), tile.shape);

    auto const& drawn = frame();
    EXPECT_EQ(drawn.count("road_outline"), 0u);
    ASSERT_EQ(drawn.count("road"), 1u);
    ASSERT_EQ(drawn.count("area"), 1u);
    EXPECT_EQ(drawn.at("road")->getRenderables(), tile.drawn("road"));
    EXPECT_EQ(drawn.at("area")->getRenderables(), tile.drawn("area"));
    EXPECT_EQ(drawn.at("road")->getShapes(), traverser::IShapeCollector::ShapeList{tile.shape});
    EXPECT_EQ(drawn.at("area")->getShapes(), traverser::IShapeCollector::ShapeList{tile.shape});
    // The tile itself never reaches the frame under the parent's id.
    EXPECT_EQ(drawn.at("tiles"), parent->getGroundCollector());

    // A visible tile without a mesh of the sub-layer still enters its list.
    Tile other({"area"});
    parent->addShape(keyAt(14), other.shape);
    auto const& next = frame();
    // The shape count rises from 1 to 2 while the renderables stay those of the first tile, so the
    // two lengths need not agree and one can't be used to index the other.
    EXPECT_EQ(next.at("road")->getShapeCount(), 2);
    EXPECT_EQ(next.at("road")->getRenderables(), tile.drawn("road"));
}

// The parent's leading shapes stand in for other tiles' ground: a sub-layer
// draws their renderables first and clipped to that ground, and its own
// tiles after them as ever.
TEST_F(W8qLayerTest, ASubLayerKeepsTheParentsStandInsClippedToTheirGround) {
    auto const area = std::dynamic_pointer_cast<layer::W8qSubLayer>(sub("area"));
    ASSERT_NE(area, nullptr);
    Tile held({"road", "area"});
    Tile loaded({"area"});
    parent->addShape(keyAt(14), held.shape);
    parent->addShape(keyAt(15), loaded.shape);
    auto& own = *parent->getShapeCollector();
    own.reset();
    own.addShapes(held.shape);
    own.addShapes(loaded.shape);
    // One leading shape is clipped, which is the held tile; the loaded tile after it keeps its
    // whole ground.
    own.setClip(1, 0, {{1.0, 2.0, 3.0, 4.0}});

    traverser::ShapeCollector drawn;
    area->extractVisibleShape(&drawn);
    EXPECT_EQ(drawn.getRenderables(), (Renderables{held.renderables.at("area"), loaded.renderables.at("area")}));
    // The sub-layer works out its own clipped count. The parent passed 0 as its second number, yet
    // 1 comes back here, since the one clipped shape contributes one "area" renderable; its "road"
    // mesh is left out.
    EXPECT_EQ(drawn.getClippedShapeCount(), 1);
    EXPECT_EQ(drawn.getClippedCount(), 1);
    ASSERT_EQ(drawn.getClipRects().size(), 1u);
    EXPECT_EQ(drawn.getClipRects().front().maxY, 4.0);

    // Without stand-ins nothing is clipped.
    own.setClip(0, 0, {});
    // Emptied before reuse, so that the count of 2 below belongs to this extraction alone.
    drawn.reset();
    area->extractVisibleShape(&drawn);
    EXPECT_EQ(drawn.getRenderableCount(), 2);
    EXPECT_EQ(drawn.getClippedCount(), 0);
    EXPECT_TRUE(drawn.getClipRects().empty());
}

// A map document may give a layer and one of its categories one name; the
// name then belongs to the category's meshes, whichever of the two extracts
// first. The ground, which has no buffers, would reach the pass drawing it.
TEST_F(W8qLayerTest, ASubLayerNamedAsItsParentKeepsTheNameForItsMeshes) {
    // With equal ids both layers compete for one table entry. The scene extracts the parent first,
    // so the ground must give way to the meshes that come later.
    auto const same = sub("tiles");
    Tile tile({"tiles"});
    parent->addShape(keyAt(15), tile.shape);
    EXPECT_EQ(frame().at("tiles")->getRenderables(), tile.drawn("tiles"));

    // Extracted before the parent, too.
    traverser::ShapeCollectorTable table;
    // Now the order is turned round: the meshes are filed first, and the parent's extraction must
    // not put the ground in their place.
    same->extractVisibleShape(&table);
    parent->extractVisibleShape(&table);
    EXPECT_EQ(table.at("tiles")->getRenderables(), tile.drawn("tiles"));
}

TEST_F(W8qLayerTest, ContentEventsAndRemovalReachEverySubLayer) {
    // Made by hand because the factory would build the plain type. The id is set before
    // addSubLayer(), as the table is keyed by it, and the table takes a bare pointer, so this
    // variable is what keeps the sub-layer alive.
    auto const roads = std::make_shared<NotingSubLayer>(*parent);
    roads->setId("road");
    parent->addSubLayer(roads.get());
    auto const raster = LayerFactory::CreateSubRasterMeshLayer(parent.get(), "hills");
    auto const poi = LayerFactory::CreateSubLabelLayer(&tiles.view, parent.get(), "poi");
    ASSERT_EQ(parent->getSubLayerTable().size(), 3u);

    testing::LabelSet set(1);
    Tile tile({"road"});
    auto const labelMesh = std::make_shared<mesh::LabelContainerMesh>(set.labels);
    // The name routes the label mesh to the "poi" sub-layer, just as "road" routes the tile's
    // other mesh.
    labelMesh->setName("poi");
    tile.shape->addMesh(labelMesh);

    ContentEvents events(*parent);
    auto const key = keyAt(15);
    parent->addShape(key, tile.shape);
    EXPECT_EQ(events.seen, (decltype(events.seen){{layer::LayerContentAdded, key}}));

    // Nothing was ever added for level 9. Removing an absent key must raise no event, so the count
    // stays at 1.
    parent->removeShape(keyAt(9));
    EXPECT_EQ(events.seen.size(), 1u);

    parent->removeShape(key);
    EXPECT_EQ(events.seen, (decltype(events.seen){{layer::LayerContentAdded, key}, {layer::LayerContentRemoved, key}}));
    // A single entry shows two things: the real removal arrived, and the earlier one for the
    // absent key was not passed on.
    EXPECT_EQ(roads->removed, std::vector<terrain::TileKey>{key});
    // A height update for the removed tile must find no labels left under its key, so the label
    // still held by this test sees no update.
    labels->updateTerrainHeight(key);
    EXPECT_EQ(set.keyedUpdates(), 0);
    EXPECT_TRUE(parent->getContentTiles().empty());
}

TEST_F(W8qLayerTest, SubLayersFollowTheParentsMinimumLevelAndItsCollector) {
    auto const road = sub("road");
    Tile tile({"road"});
    parent->addShape(keyAt(15), tile.shape);

    // Levels were copied when the sub-layer was added; only the parent's
    // minimum level counts from then on.
    parent->setMinLevel(16);
    // The road's own minimum of 2 would admit level 15, but the parent's 16 decides. The parent
    // still files its ground, so "tiles" stays in the table.
    road->setMinLevel(2);
    auto const& below = frame();
    EXPECT_EQ(below.count("road"), 0u);
    EXPECT_EQ(below.count("tiles"), 1u);

    // The opposite case: the parent's 15 admits level 15, the limit itself included, and the
    // road's own 16 is ignored.
    parent->setMinLevel(15);
    road->setMinLevel(16);
    EXPECT_EQ(frame().at("road")->getRenderables(), tile.drawn("road"));

    // A disabled parent files nothing and leaves its sub-layers an empty
    // collector to draw from.
    parent->setEnable(false);
    // Disabling looks different from a level out of range. There the road's entry is missing and
    // the ground remains; here the ground is missing and the road's entry remains, but empty.
    auto const& off = frame();
    EXPECT_EQ(off.count("tiles"), 0u);
    ASSERT_EQ(off.count("road"), 1u);
    EXPECT_EQ(off.at("road")->getShapeCount(), 0);
    EXPECT_EQ(off.at("road")->getRenderableCount(), 0);

    // An invisible sub-layer files nothing.
    parent->setEnable(true);
    // The parent is enabled again first, so that a missing entry can only come from the
    // sub-layer's own visibility.
    road->setVisible(false);
    EXPECT_EQ(frame().count("road"), 0u);
}

TEST_F(W8qLayerTest, AddingSubLayersKeepsTheFirstOfAnIdAndCopiesTheLevelsAlways) {
    parent->setMinLevel(6);
    parent->setMaxLevel(14);
    auto const first = LayerFactory::CreateSubLayer(parent.get(), "road");
    // The id is already taken, so the table keeps the first layer. The second is still returned
    // and still receives the parent's levels.
    auto const second = LayerFactory::CreateSubRasterMeshLayer(parent.get(), "road");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(parent->getSubLayerTable().at("road"), dynamic_cast<layer::IW8qSubLayer*>(first.get()));
    EXPECT_EQ(second->getMinLevel(), 6);
    EXPECT_EQ(second->getMaxLevel(), 14);
    EXPECT_EQ(parent->getLastVectorSubLayerId(), "road");

    // One sub-layer to create, with the last vector id the parent should report afterwards.
    struct Step {
        std::string kind;
        std::string id;
        std::string last;
    };
    // Each step builds on the one before. A vector layer moves the last id to "area", a label
    // layer leaves it there, a raster layer moves it to "hills", and a label layer with the taken
    // id "area" changes nothing.
    for (Step const& step : {Step{"vector", "area", "area"}, Step{"label", "names", "area"},
                             Step{"raster", "hills", "hills"}, Step{"label", "area", "hills"}}) {
        std::shared_ptr<layer::ILayer> made;
        if (step.kind == "vector") {
            made = LayerFactory::CreateSubLayer(parent.get(), step.id);
        } else if (step.kind == "raster") {
            made = LayerFactory::CreateSubRasterMeshLayer(parent.get(), step.id);
        } else {
            made = LayerFactory::CreateSubLabelLayer(&tiles.view, parent.get(), step.id);
        }
        EXPECT_EQ(parent->getLastVectorSubLayerId(), step.last) << step.kind << " " << step.id;
        EXPECT_EQ(made->getMinLevel(), 6) << step.id;
        // Kept alive with the table, as the scene manager would.
        scene().addLayer(made, false);
    }
    // Five sub-layers with distinct or repeated ids come down to four entries: road, area, names
    // and hills.
    EXPECT_EQ(parent->getSubLayerTable().size(), 4u);
    parent->removeSubLayer("hills");
    EXPECT_EQ(parent->getSubLayerTable().count("hills"), 0u);
    // Removal does not wind the last id back. It can name a sub-layer that is no longer in the
    // table, so look it up before relying on it.
    EXPECT_EQ(parent->getLastVectorSubLayerId(), "hills");
}

TEST_F(W8qLayerTest, CollisionableReachesEverySubLayer) {
    auto const road = sub("road");
    auto const poi = LayerFactory::CreateSubLabelLayer(&tiles.view, parent.get(), "poi");
    // Both values are set in turn, so the result does not hang on the default. The label layer was
    // never added to the scene, which shows that the parent's table carries the setting.
    parent->setCollisionable(false);
    EXPECT_FALSE(parent->getCollisionable());
    EXPECT_FALSE(road->getCollisionable());
    EXPECT_FALSE(poi->getCollisionable());
    parent->setCollisionable(true);
    EXPECT_TRUE(road->getCollisionable());
    EXPECT_TRUE(poi->getCollisionable());
}

TEST_F(W8qLayerTest, ARasterMeshRaisesItsTileNodeOrTheNearestAncestor) {
    auto const hills = LayerFactory::CreateSubRasterMeshLayer(parent.get(), "hills");
    scene().addLayer(hills, false);
    // Builds a shape with one mesh named after the sub-layer, whose bound reaches up to the given
    // height. That top is what the tile node is expected to take over.
    auto const rasterTile = [](double top) {
        auto shape = ShapeFactory::CreateShape();
        auto mesh = ShapeFactory::CreateMesh();
        mesh->setName("hills");
        auto box = std::make_shared<physics::bound::AxisAlignedBoundingBox>();
        box->fromExtremes(Vector3(0, 0, 0), Vector3(1, 1, top));
        mesh->setPhysicsModel(std::make_shared<test::BoundPhysicsModel>(box));
        shape->addMesh(mesh);
        return shape;
    };
    auto const& system = *tiles.tiles;
    auto const key = keyAt(15);
    // The node must exist for this key, or the lookup would fall to an ancestor and the direct
    // case would go unchecked.
    ASSERT_NE(system.findNode(key), nullptr);
    parent->addShape(key, rasterTile(120));
    EXPECT_DOUBLE_EQ(system.findNode(key)->getBound()->getMax().z, 120.0);

    // Deeper than the tree: the nearest node above it takes the height.
    auto const deep = keyAt(19);
    ASSERT_EQ(system.findNode(deep), nullptr);
    auto const& ancestor = system.findNodeOrParent(deep);
    ASSERT_NE(ancestor, nullptr);
    parent->addShape(deep, rasterTile(250));
    // 250 lies above the earlier 120, so a raise shows even if this ancestor is the very node
    // raised before.
    EXPECT_DOUBLE_EQ(ancestor->getBound()->getMax().z, 250.0);
}

// With the frame profile on, the layer counts the tiles it draws by level and
// each sub-layer the share of the screen its meshes' ground extents cover:
// clipped to the view's sides, and to the near plane, so ground behind a
// tilted camera counts for nothing.
TEST_F(W8qLayerTest, TheFrameProfileCountsDrawnTilesAndTheScreenTheirMeshesCover) {
    using base::time::FrameProfile;
    auto const area = sub("area");
    auto shape = ShapeFactory::CreateShape();
    auto mesh = ShapeFactory::CreateMesh();
    mesh->setName("area");
    mesh->addRenderable(ShapeFactory::CreateRenderable());
    // The test keeps hold of the box that the mesh's physics model was given. Each case rewrites
    // its extremes and so moves the ground without adding another tile.
    auto box = std::make_shared<physics::bound::AxisAlignedBoundingBox>();
    mesh->setPhysicsModel(std::make_shared<test::BoundPhysicsModel>(box));
    shape->addMesh(mesh);
    parent->addShape(keyAt(15), shape);
    // No sub-layer bears the name "other", so this tile adds to the parent's count for level 14
    // but nothing to the covered screen of "area".
    parent->addShape(keyAt(14), Tile({"other"}).shape);

    struct Case {
        char const* name;
        double heading;
        double tilt;
        // The mesh's ground, relative to the point under the camera.
        double minX, minY, maxX, maxY;
        // Expected cover as a share of the whole screen, where 1.0 fills it and 0.5 is half.
        double screens;
    };
    constexpr double kFar = 1e7;
    std::vector<Case> const cases{
        {"ground beyond every edge fills the screen", 0, 0, -kFar, -kFar, kFar, kFar, 1.0},
        {"the same, turned and tilted", 30, 40, -kFar, -kFar, kFar, kFar, 1.0},
        {"west of the camera is the screen's left half", 0, 0, -kFar, -kFar, 0, kFar, 0.5},
        {"ground off the side of the view", 0, 0, 1e6, -kFar, kFar, kFar, 0.0},
        {"ground behind a tilted camera", 0, 40, -kFar, -kFar, kFar, -1e5, 0.0},
        {"ground ahead of the point below fills a tilted screen", 0, 40, -kFar, 0, kFar, kFar, 1.0},
        {"ground beyond a tilted screen's far edge", 0, 40, -kFar, 1e5, kFar, kFar, 0.0},
    };
    FrameProfile::setEnabled(true);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        tiles.place(kX, kY, 15, c.heading, c.tilt);
        tiles.update();
        // The offsets become world coordinates here. For the left half, x runs from 1.2e6 - 1e7 =
        // -8.8e6 to 1.2e6, so the ground ends right under the camera and covers half the screen.
        box->fromExtremes(Vector3(kX + c.minX, kY + c.minY, 0), Vector3(kX + c.maxX, kY + c.maxY, 0));
        // The counters run on from frame to frame, so one frame's share is the difference between
        // a snapshot before it and one after.
        auto const before = FrameProfile::layerSnapshot();
        frame();
        auto const counted = FrameProfile::layersSince(FrameProfile::layerSnapshot(), before);
        ASSERT_EQ(counted.count("tiles"), 1u);
        EXPECT_EQ(counted.at("tiles").tiles[15], 1u);
        EXPECT_EQ(counted.at("tiles").tiles[14], 1u);
        EXPECT_EQ(counted.at("tiles").standIns, 0u);
        // A sub-layer that covers nothing may have no entry at all, and at() would throw for it,
        // so a missing entry is read as zero.
        double const screens = counted.count("area") != 0 ? counted.at("area").screens : 0.0;
        EXPECT_NEAR(screens, c.screens, 0.01);
    }
    FrameProfile::setEnabled(false);
}

TEST_F(W8qLayerTest, ASecondShapeForAKeyReplacesTheFirstInEverySubLayer) {
    auto const road = sub("road");
    ContentEvents events(*parent);
    auto const key = keyAt(15);
    {
        // The scope ends the test's own hold on the first tile before the second arrives, so from
        // then on only the layers could be keeping it.
        Tile first({"road"});
        parent->addShape(key, first.shape);
    }
    Tile second({"road"});
    parent->addShape(key, second.shape);
    EXPECT_EQ(parent->getContentTiles().at(key), second.shape);
    // Listeners see a replacement as a removal followed by an addition under the same key, so they
    // can let go of the old tile before taking up the new one.
    EXPECT_EQ(events.seen, (decltype(events.seen){{layer::LayerContentAdded, key},
                                                  {layer::LayerContentRemoved, key},
                                                  {layer::LayerContentAdded, key}}));
    // Only the kept shape's mesh is drawn; the first shape is gone for good.
    EXPECT_EQ(frame().at("road")->getRenderables(), second.drawn("road"));
}

// A layer's own view of a shared tile gives way to the tile itself once it
// shows it as decoded: the sub-layers draw the new shape's meshes at once,
// and nobody is told of a tile leaving or arriving (the terrain would raise
// or drop it, the label engine let its labels leave).
TEST_F(W8qLayerTest, AQuietReplaceFilesTheNewShapeWithoutContentEvents) {
    auto const road = sub("road");
    auto const key = keyAt(15);
    Tile first({"road"});
    parent->addShape(key, first.shape);
    // Listening starts after the first shape is in, so an empty list below means that the
    // replacement itself raised nothing.
    ContentEvents events(*parent);
    Tile second({"road"});
    // Replacing needs a shape already filed under the key. Without one the call returns false and
    // stores nothing.
    EXPECT_FALSE(parent->replaceShape(keyAt(14), second.shape)) << "a free key stays free";
    EXPECT_TRUE(parent->getContentTiles().count(keyAt(14)) == 0);
    ASSERT_TRUE(parent->replaceShape(key, second.shape));
    EXPECT_EQ(parent->getContentTiles().at(key), second.shape);
    EXPECT_TRUE(events.seen.empty());
    EXPECT_EQ(frame().at("road")->getRenderables(), second.drawn("road"));
    // Other layers keep to add and remove.
    layer::Layer<layer::ILayer> plain;
    // The general layer type refuses even for an occupied key and keeps its first shape, so
    // callers must check the result and not take the swap for granted.
    plain.addShape(key, first.shape);
    EXPECT_FALSE(plain.replaceShape(key, second.shape));
    EXPECT_EQ(plain.getContentTiles().at(key), first.shape);
}

TEST_F(W8qLayerTest, AReleasedOrDestroyedParentDetachesItsSubLayers) {
    auto const road = std::dynamic_pointer_cast<layer::W8qSubLayer>(sub("road"));
    Tile tile({"road"});
    parent->addShape(keyAt(15), tile.shape);
    // Shows that the road is drawn to begin with; otherwise its absence after the release would
    // prove nothing.
    ASSERT_EQ(frame().count("road"), 1u);

    // A sub-layer destroyed first leaves the table.
    {
        // The table holds bare pointers, so a sub-layer has to take itself out when destroyed, or
        // the parent would be left with a dangling entry.
        auto const shortLived = LayerFactory::CreateSubLayer(parent.get(), "short");
        EXPECT_EQ(parent->getSubLayerTable().count("short"), 1u);
    }
    EXPECT_EQ(parent->getSubLayerTable().count("short"), 0u);

    parent->release();
    EXPECT_EQ(road->getW8qLayer(), nullptr);
    EXPECT_TRUE(parent->getSubLayerTable().empty());
    // The road is still in the scene and still extracted, but without a parent it files nothing,
    // not even the empty collector that a disabled parent leaves it.
    EXPECT_EQ(frame().count("road"), 0u);

    // Destroyed without a release.
    auto other = std::make_shared<layer::W8qLayer>();
    // This parent is never added to the scene, so the test holds the one reference and reset()
    // below really destroys it while both sub-layers live on.
    auto const orphan = LayerFactory::CreateSubLayer(other.get(), "orphan");
    auto const orphanLabels = std::dynamic_pointer_cast<layer::LabelSubLayer>(
        LayerFactory::CreateSubLabelLayer(&tiles.view, other.get(), "orphan_labels"));
    testing::LabelSet set(1);
    auto const shape = ShapeFactory::CreateShape();
    auto const labelMesh = std::make_shared<mesh::LabelContainerMesh>(set.labels);
    labelMesh->setName("orphan_labels");
    shape->addMesh(labelMesh);
    other->addShape(keyAt(15), shape);
    other.reset();
    EXPECT_EQ(std::dynamic_pointer_cast<layer::W8qSubLayer>(orphan)->getW8qLayer(), nullptr);
    traverser::ShapeCollectorTable table;
    // Both calls are made on a sub-layer whose parent is gone. They must cope with the null
    // parent, and the extraction must leave the table empty.
    orphan->registTerrain(tiles.ground);
    orphan->extractVisibleShape(&table);
    EXPECT_TRUE(table.empty());
    // Nothing of the parent's tiles is kept for the label engine either.
    orphanLabels->updateTerrainHeight(keyAt(15));
    EXPECT_EQ(set.keyedUpdates(), 0);
}

TEST(LayerFactoryTest, EveryLayerCreatorWritesTheIdAndEnablesNothing) {
    test::TestRenderView view;
    auto const labels = std::make_shared<testing::RecordingLabelManager>();
    view.setGeometryManager(std::make_shared<testing::LabelOnlyGeometryManager>(labels));
    auto const parent = LayerFactory::CreateW8qLayer("parent");

    struct Case {
        std::string id;
        std::shared_ptr<layer::ILayer> made;
        bool rightType;
    };
    auto const sub = LayerFactory::CreateSubLayer(parent.get(), "sub");
    auto const raster = LayerFactory::CreateSubRasterMeshLayer(parent.get(), "raster");
    auto const subLabels = LayerFactory::CreateSubLabelLayer(&view, parent.get(), "sub_labels");
    auto const plain = LayerFactory::CreateLayer("plain");
    auto const dummy = LayerFactory::CreateDummyLayer("dummy");
    auto const ordered = LayerFactory::CreateOrderedLayer("ordered");
    auto const labelLayer = LayerFactory::CreateLabelLayer(&view, "label");
    // Applied to a reference, typeid gives the object's dynamic type. The exact comparison below
    // is stricter than the casts around it, which would also accept a derived class such as
    // NotingSubLayer.
    auto const& subLayer = *sub;
    Case const cases[] = {
        {"plain", plain, dynamic_cast<layer::Layer<layer::ILayer>*>(plain.get()) != nullptr},
        {"dummy", dummy, dynamic_cast<layer::DummyLayer*>(dummy.get()) != nullptr},
        {"ordered", ordered, dynamic_cast<layer::OrderedLayer*>(ordered.get()) != nullptr},
        {"label", labelLayer, dynamic_cast<layer::LabelLayer*>(labelLayer.get()) != nullptr},
        {"parent", parent, dynamic_cast<layer::W8qLayer*>(parent.get()) != nullptr},
        {"sub", sub, typeid(subLayer) == typeid(layer::W8qSubLayer)},
        {"raster", raster, dynamic_cast<layer::RasterMeshSubLayer*>(raster.get()) != nullptr},
        {"sub_labels", subLabels, dynamic_cast<layer::LabelSubLayer*>(subLabels.get()) != nullptr},
    };
    for (auto const& c : cases) {
        // Ends the test on a null layer, since the checks after it dereference the pointer.
        ASSERT_NE(c.made, nullptr) << c.id;
        EXPECT_TRUE(c.rightType) << c.id;
        EXPECT_EQ(c.made->getId(), c.id);
        EXPECT_FALSE(c.made->getEnable()) << c.id;
    }
    // Only the label sources are filed with the label manager.
    ASSERT_EQ(labels->registrations.size(), 2u);
    // Registrations follow the order of creation, and the label sub-layer was made before the
    // label layer, although the case table lists them the other way round.
    EXPECT_EQ(labels->registrations[0].id, "sub_labels");
    EXPECT_EQ(labels->registrations[1].id, "label");
    labels->release();
}

TEST(LayerFactoryTest, SubLayersNeedATileGeometryParent) {
    test::TestRenderView view;
    auto const labels = std::make_shared<testing::RecordingLabelManager>();
    view.setGeometryManager(std::make_shared<testing::LabelOnlyGeometryManager>(labels));
    auto const plain = LayerFactory::CreateLayer("plain");
    test::LogCapture log;
    // Two kinds of unsuitable parent are tried, a layer of another type and a null pointer. Both
    // give a null result and a log line instead of a throw.
    EXPECT_EQ(LayerFactory::CreateSubLayer(plain.get(), "a"), nullptr);
    EXPECT_EQ(LayerFactory::CreateSubRasterMeshLayer(nullptr, "b"), nullptr);
    EXPECT_EQ(LayerFactory::CreateSubLabelLayer(&view, plain.get(), "c"), nullptr);
    EXPECT_EQ(log.count("needs a tile-geometry parent"), 3u);
    // The refused label sub-layer must not have reached the label manager either, so the parent
    // has to be checked before registration.
    EXPECT_TRUE(labels->registrations.empty());

    // A view without a label manager: the label layer is made, unfiled.
    test::TestRenderView bare;
    auto const unfiled = LayerFactory::CreateLabelLayer(&bare, "unfiled");
    ASSERT_NE(unfiled, nullptr);
    EXPECT_EQ(unfiled->getId(), "unfiled");
    EXPECT_TRUE(log.contains("label layer unfiled: the view has no label manager"));
}

}  // namespace
}  // namespace varmo::scene
