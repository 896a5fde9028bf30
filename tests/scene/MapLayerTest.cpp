/*
 * Drives map layers through a real tile tree and checks which shapes they keep, draw, place and
 * announce. The tests put a camera over a point at a chosen level and update the tiles before they
 * attach layers, because the policies work from the visible nodes. Content arrives by adding
 * shapes directly or through a scripted manager that holds requests until a test delivers them.
 * Results are then read from collectors, the layer's stored tiles, recorded events or the tile
 * system's listener lists.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "scene/LabelLayerSupport.h"
#include "scene/LayerTestSupport.h"
#include "scene/SceneTestSupport.h"
#include "scene/ShapeTestSupport.h"
#include "scene/TileFixture.h"
#include "support/ScriptedContentManager.h"
#include "varmo/geometry/factory/LabelFactory.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/physics/bound/AxisAlignedBoundingBox.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/factory/MapLayerFactory.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/layer/M6gLayer.h"
#include "varmo/scene/layer/TerrainOverlayLayer.h"
#include "varmo/scene/layer/WtmTerrain2dLayer.h"
#include "varmo/scene/layer/ZoneDetailLayer.h"
#include "varmo/scene/layer/policy/AutoRemoveUnvisibleContent.h"
#include "varmo/scene/layer/policy/LayerPolicyOption.h"
#include "varmo/scene/layer/policy/TerrainOverlayPolicy.h"
#include "varmo/scene/terrain/ITileNode.h"
#include "varmo/scene/traverser/ShapeCollector.h"

namespace varmo::scene {
namespace {

using factory::LayerFactory;
using factory::MapLayerFactory;
using factory::ShapeFactory;
using layer::policy::LayerPolicyOption;
using terrain::TileKey;
using testing::ContentEvents;
using testing::Tile;
using testing::TileFixture;
using testing::Vector3;
using ShapePtr = std::shared_ptr<node::shape::IShape>;

constexpr double kMapX = 1.2e6;
constexpr double kMapY = 4.1e6;

// A shape whose one mesh is a 20 m ground box around (x, y), so a collector
// that tests the frustum takes it only while the box is in view.
ShapePtr BoxShape(double x, double y) {
    auto shape = ShapeFactory::CreateShape();
    shape->addMesh(testing::MakeBoxMesh(x, y));
    return shape;
}

// The keys come out in the layer's own iteration order, so comparing them with a literal list also
// checks that order.
std::vector<TileKey> KeysOf(layer::ILayer const& layer) {
    std::vector<TileKey> keys;
    for (auto const& entry : layer.getContentTiles()) {
        keys.push_back(entry.first);
    }
    return keys;
}

// ------------------------------------------------------------- auto-remove

class AutoRemoveTest : public ::testing::Test {
protected:
    // The camera is placed and the tiles updated before the layer joins the scene, and the shapes
    // go in once it is enabled. Level 15 lies inside the range 12 to 17, so the first frame draws
    // normally.
    AutoRemoveTest() {
        tiles.place(kMapX, kMapY, 15);
        tiles.update();
        layer->setMinLevel(12);
        layer->setMaxLevel(17);
        layer->setVisible(true);
        layer->setLayerPolicy(LayerFactory::CreateAutoRemoveUnvisibleContent(LayerPolicyOption()));
        tiles.view.getSceneManager()->addLayer(layer, false);
        layer->setEnable(true);
        layer->addShape(kNear, nearShape);
        layer->addShape(kBeside, besideShape);
        layer->addShape(kFar, farShape);
    }
    // A destructor's body runs before its members are destroyed, so the layer leaves the scene
    // while both the view and the layer still exist.
    ~AutoRemoveTest() override { tiles.view.getSceneManager()->removeAllLayer(); }

    // Runs a whole extraction and returns what the collector filed under the layer's id took. A
    // call is therefore not a mere query: it also lets the policy drop shapes from the layer.
    traverser::IShapeCollector::ShapeList frame() {
        tiles.view.extractScene();
        return tiles.view.getShapeCollectorTable().at("owned")->getShapes();
    }

    // The three keys are neighbours although the far box lies 1000 km away, so what gets dropped
    // follows the position of the mesh and not the key.
    static constexpr TileKey kNear{15, 1, 1};
    static constexpr TileKey kBeside{15, 1, 2};
    static constexpr TileKey kFar{15, 1, 3};

    TileFixture tiles;
    std::shared_ptr<layer::ILayer> layer = LayerFactory::CreateLayer("owned");
    ShapePtr nearShape = BoxShape(kMapX, kMapY);
    ShapePtr besideShape = BoxShape(kMapX + 60, kMapY - 40);
    ShapePtr farShape = BoxShape(kMapX + 1e6, kMapY);
};

TEST_F(AutoRemoveTest, AShapeOutsideTheViewIsDroppedInTheFrameThatDrawsTheOthers) {
    EXPECT_EQ(LayerFactory::CreateAutoRemoveUnvisibleContent(LayerPolicyOption())->getCacheUpdator(), nullptr);

    // The far shape leaves the layer itself and not just the drawing: three shapes went in and two
    // keys remain after one frame.
    EXPECT_EQ(frame(), (traverser::IShapeCollector::ShapeList{nearShape, besideShape}));
    EXPECT_EQ(KeysOf(*layer), (std::vector<TileKey>{kNear, kBeside}));

    // The owner puts it back; moving the camera off the other two drops
    // them and keeps the one now in view.
    layer->addShape(kFar, farShape);
    // The camera has to move before the next frame, since a frame at the old place would drop the
    // far shape again.
    tiles.place(kMapX + 1e6, kMapY, 15);
    tiles.update();
    EXPECT_EQ(frame(), (traverser::IShapeCollector::ShapeList{farShape}));
    EXPECT_EQ(KeysOf(*layer), (std::vector<TileKey>{kFar}));
}

TEST_F(AutoRemoveTest, BelowTheMinimumLevelTheLayerSwitchesItselfOffForGood) {
    // Counting starts before the camera moves, so the one expected event is the one raised by the
    // frame below.
    testing::EventCounter disabled(*layer, layer::LayerDisabled);
    tiles.place(kMapX, kMapY, 10);
    tiles.update();
    // Level 10 is under the minimum of 12. This single frame draws nothing, disables the layer and
    // empties it of all its shapes.
    EXPECT_TRUE(frame().empty());
    EXPECT_FALSE(layer->getEnable());
    EXPECT_TRUE(layer->getContentTiles().empty());
    EXPECT_EQ(disabled.count, 1);

    // Level 15 is back in range and the shape would be in view, so the disabled layer is the one
    // reason left for an empty frame.
    tiles.place(kMapX, kMapY, 15);
    tiles.update();
    layer->addShape(kNear, nearShape);
    EXPECT_TRUE(frame().empty());
    EXPECT_FALSE(layer->getEnable());
}

// ----------------------------------------------------------- terrain overlay

// An overlay layer loading the visible leaves of level 10 through the
// scripted content manager over a terrain whose own layer the test fills.
class TerrainOverlayTest : public ::testing::Test {
protected:
    // The content manager, the level range and the scene must be in place before the layer is
    // enabled, because by the end of this constructor the requests for the visible tiles are
    // already pending. Passing true to addLayer makes the ground layer the terrain's own, the one
    // whose loaded tiles decide what the overlay may draw.
    TerrainOverlayTest() {
        tiles.place(kMapX, kMapY, 10);
        tiles.update();
        scene().addLayer(ground, true);
        overlay->setContentManager(content);
        overlay->setMinLevel(2);
        overlay->setMaxLevel(17);
        overlay->setVisible(true);
        scene().addLayer(overlay, false);
        overlay->setEnable(true);
    }
    ~TerrainOverlayTest() override { scene().removeAllLayer(); }

    ISceneManager& scene() { return *tiles.view.getSceneManager(); }
    // The cast is to a reference, so a layer holding another kind of policy throws std::bad_cast
    // here instead of handing back a null pointer.
    layer::policy::TerrainOverlayPolicy& policy() {
        return dynamic_cast<layer::policy::TerrainOverlayPolicy&>(*overlay->getPolicy());
    }
    // Asks the policy directly, without extracting a whole scene, and uses a new collector each
    // time so that results of earlier calls do not add up.
    traverser::IShapeCollector::RenderableList drawOverlay() {
        auto const collector = std::make_shared<traverser::ShapeCollector>(100);
        policy().extractVisibleShape(collector);
        return collector->getRenderables();
    }

    TileFixture tiles;
    std::shared_ptr<test::ScriptedContentManager> content = std::make_shared<test::ScriptedContentManager>();
    std::shared_ptr<layer::ILayer> ground = LayerFactory::CreateLayer("ground");
    std::shared_ptr<layer::ILayer> overlay = MapLayerFactory::CreateTerrainOverlayLayer("overlay");
};

TEST_F(TerrainOverlayTest, TheLayerKeepsItsOwnPolicy) {
    auto const own = overlay->getPolicy();
    ASSERT_NE(std::dynamic_pointer_cast<layer::policy::TerrainOverlayPolicy>(own), nullptr);
    EXPECT_EQ(overlay->getId(), "overlay");
    auto const& option = own->getOption();
    EXPECT_FALSE(option.keepMaxLevel);
    EXPECT_TRUE(option.zoomInOut);
    EXPECT_FALSE(option.showWaitingContent);

    // The constructor has already caused requests, and the assertion keeps the comparisons below
    // from passing on zero. An unchanged pending count rules out a cancellation, and a total equal
    // to it rules out a second round of requests.
    auto const pending = content->pending().size();
    ASSERT_GT(pending, 0u);
    overlay->setLayerPolicy(LayerFactory::CreateVisibleNode(LayerPolicyOption()));
    EXPECT_EQ(overlay->getPolicy(), own);
    // Not even disabled and enabled again: nothing was cancelled or reissued.
    EXPECT_EQ(content->pending().size(), pending);
    EXPECT_EQ(content->requests.size(), pending);
}

TEST_F(TerrainOverlayTest, OnlyTilesOverLoadedTerrainAreDrawnEachFromItsFirstMesh) {
    // Remembers the tile made for each key, so that the test can later reach its renderables by
    // name. References into a std::map stay valid while further tiles are added.
    std::map<TileKey, Tile> loaded;
    content->deliverAll([&](TileKey const& key) -> std::shared_ptr<base::object::IObject> {
        auto const made = loaded.emplace(key, Tile({"first", "second"})).first;
        return made->second.shape;
    });
    ASSERT_EQ(loaded.size(), 12u);
    EXPECT_TRUE(drawOverlay().empty()) << "no terrain tile has loaded";

    // Picks the first and the sixth key in map order. The ground tiles are added below as b then
    // a, yet the drawing is expected as a then b, so the order in which terrain loads has no
    // influence.
    auto const a = loaded.begin()->first;
    auto const b = std::next(loaded.begin(), 5)->first;
    // Refers to the same object that is changed just below and read again after the draw. The odd
    // offset of 40 is there to be overwritten: extraction sets it back to 0, points the renderable
    // at the shape's first mesh and leaves the length of 9 alone.
    auto const& first = *loaded.at(a).renderables.at("first");
    loaded.at(a).renderables.at("first")->setIndexOffset(40);
    loaded.at(a).renderables.at("first")->setIndexLength(9);
    ground->addShape(b, testing::MakeDrawableShape());
    ground->addShape(a, testing::MakeDrawableShape());

    auto const drawn = drawOverlay();
    EXPECT_EQ(drawn, (traverser::IShapeCollector::RenderableList{loaded.at(a).renderables.at("first"),
                                                                 loaded.at(b).renderables.at("first")}));
    EXPECT_EQ(first.getMesh(), loaded.at(a).shape->getMeshes().front().get());
    EXPECT_EQ(first.getIndexOffset(), 0u);
    EXPECT_EQ(first.getIndexLength(), 9u);
}

TEST_F(TerrainOverlayTest, OverlayTilesWithoutAMeshOrRenderableAreSkipped) {
    struct Case {
        char const* name;
        std::function<std::shared_ptr<base::object::IObject>()> make;
    };
    // Each entry fails one step further along the way to the first renderable. The last one has a
    // usable second mesh, which must not be taken in place of the first.
    Case const broken[] = {
        {"not a shape", [] { return nullptr; }},
        {"no mesh", [] { return ShapeFactory::CreateShape(); }},
        {"first mesh without renderable",
         [] {
             auto shape = ShapeFactory::CreateShape();
             shape->addMesh(ShapeFactory::CreateMesh());
             shape->addMesh(Tile({"later"}).shape->getMeshes().front());
             return shape;
         }},
    };
    // A copy of the list, so that the indices below keep naming the same requests while deliveries
    // go through. Three broken tiles and one good one need at least four.
    auto const pending = content->pending();
    ASSERT_GE(pending.size(), std::size(broken) + 1);
    std::size_t next = 0;
    for (auto const& c : broken) {
        ASSERT_TRUE(content->deliver(pending[next++], c.make())) << c.name;
    }
    Tile const good({"first"});
    ASSERT_TRUE(content->deliver(pending[next], good.shape));
    // Terrain is loaded under every key the overlay stores, so missing ground cannot be the reason
    // a tile is skipped.
    for (auto const& key : KeysOf(*overlay)) {
        ground->addShape(key, testing::MakeDrawableShape());
    }
    EXPECT_EQ(drawOverlay(), good.drawn("first"));
}

TEST_F(TerrainOverlayTest, BelowTheMinimumLevelTheOverlayDrawsNothing) {
    content->deliverAll([](TileKey const&) { return Tile({"first"}).shape; });
    for (auto const& key : KeysOf(*overlay)) {
        ground->addShape(key, testing::MakeDrawableShape());
    }
    // Shows that all tiles are drawable at level 10 first, so the empty result after raising the
    // minimum to 12 can only come from the level. No tile update happens in between: the policy
    // compares levels when it is asked to draw.
    ASSERT_EQ(drawOverlay().size(), 12u);
    overlay->setMinLevel(12);
    EXPECT_TRUE(drawOverlay().empty());
}

// ------------------------------------------------------------------- models

// A shape whose first mesh's physics bound reaches `height`.
ShapePtr ModelShape(double height) {
    auto shape = ShapeFactory::CreateShape();
    auto mesh = ShapeFactory::CreateMesh();
    // Only the upper z of the bound varies between models; it is the value a tile node's height is
    // compared with.
    auto bound = std::make_shared<physics::bound::AxisAlignedBoundingBox>();
    bound->fromExtremes(Vector3(0, 0, 0), Vector3(10, 10, height));
    mesh->setPhysicsModel(std::make_shared<test::BoundPhysicsModel>(bound));
    shape->addMesh(mesh);
    return shape;
}

TEST(M6gLayerTest, AModelRaisesItsTileNodeAndIsAnnouncedWhileRemovalLeavesTheHeight) {
    TileFixture tiles;
    // The camera goes to the centre of this tile at its own level, so that the tree is refined far
    // enough to hold a node for it. The test cannot go on without that node.
    TileKey const key{16, 30000, 55000};
    auto const centre = tiles.tiles->getTileCenter(key);
    tiles.place(centre.x, centre.y, 16);
    tiles.update();
    auto const node = tiles.tiles->findNode(key);
    ASSERT_NE(node, nullptr);
    // Reads the bound anew on each call, so one lambda serves before and after every change. The
    // node must start below 35 for the first model to raise it.
    auto const top = [&] { return node->getBound()->getMax().z; };
    ASSERT_LT(top(), 35.0);

    auto const models = MapLayerFactory::CreateM6gLayer("models");
    ASSERT_NE(std::dynamic_pointer_cast<layer::M6gLayer>(models), nullptr);
    tiles.view.getSceneManager()->addLayer(models, false);
    ContentEvents events(*models);
    using Seen = decltype(events.seen);

    // In the recorded pairs an add shows up as 4 and a removal as 5.
    models->addShape(key, ModelShape(35));
    EXPECT_GE(top(), 35.0);
    EXPECT_EQ(events.seen, (Seen{{4, key}}));

    // Adding to an occupied key replaces the model: the old one is reported as removed before the
    // new one as added, and one tile remains stored.
    models->addShape(key, ModelShape(20));
    EXPECT_EQ(events.seen, (Seen{{4, key}, {5, key}, {4, key}}));
    EXPECT_EQ(models->getContentTiles().size(), 1u);

    // The second call finds nothing under the key and raises no event, so just one more 5 is
    // recorded.
    models->removeShape(key);
    models->removeShape(key);
    EXPECT_EQ(events.seen, (Seen{{4, key}, {5, key}, {4, key}, {5, key}}));
    EXPECT_GE(top(), 35.0) << "a tile node's height only rises";

    // A model without meshes, or for a tile the tree does not hold, is
    // stored and announced all the same.
    TileKey const elsewhere{16, 3, 3};
    ASSERT_EQ(tiles.tiles->findNode(elsewhere), nullptr);
    models->addShape(elsewhere, ModelShape(80));
    models->addShape(key, ShapeFactory::CreateShape());
    EXPECT_EQ(KeysOf(*models), (std::vector<TileKey>{elsewhere, key}));
    // Four events came before. The model outside the tree adds one, and the shape without meshes
    // adds one more, because its key was free again after the removal.
    EXPECT_EQ(events.seen.size(), 6u);
    tiles.view.getSceneManager()->removeAllLayer();
}

// ------------------------------------------------------------- 2-D ground

TEST(WtmTerrain2dLayerTest, EachShapeCoversItsTileAtItsLevel) {
    // A world 4e7 wide and centred on zero makes tile sizes plain halvings: level n measures 4e7 /
    // 2^n.
    auto option = TileFixture::WorldOption();
    option.rootSize = 4e7;
    option.origin = Vector3(2e7, 2e7, 0);
    option.minCoord = Vector3(-2e7, -2e7, 0);
    option.maxCoord = Vector3(2e7, 2e7, 0);
    option.minLevel = 0;
    TileFixture tiles(option);
    auto const ground = MapLayerFactory::CreateWtmTerrain2dLayer("ground2d");
    auto* const flat = dynamic_cast<layer::WtmTerrain2dLayer*>(ground.get());
    ASSERT_NE(flat, nullptr);
    tiles.view.getSceneManager()->addLayer(ground, false);
    ASSERT_EQ(flat->getLevelSizes().size(), 24u);

    struct Case {
        TileKey key;
        double size;
    };
    // Level 3 gives 4e7 / 8 = 5e6. The table holds 24 sizes, for levels 0 to 23, and 2^23 is
    // 8388608; level 25 has no entry and must still give 4e7 / 2^25, about 1.19.
    Case const cases[] = {
        {{0, 0, 0}, 4e7},
        {{3, 2, 5}, 5e6},
        {{23, 10, 11}, 4e7 / 8388608.0},
        // Past the table the size goes on halving.
        {{25, 10, 11}, 4e7 / 33554432.0},
    };
    for (auto const& c : cases) {
        auto const shape = ShapeFactory::CreateShape();
        // The shape starts turned and displaced, so the checks prove that addShape overwrites its
        // placement. The absolute values are read without an update by the test, so adding must
        // also bring them up to date.
        shape->setOrientation(testing::AxisAngle(Vector3::UnitZ(), 0.5));
        shape->setPosition(Vector3(1, 2, 3));
        ground->addShape(c.key, shape);
        EXPECT_EQ(shape->getAbsoluteScale(), Vector3(c.size, c.size, 1)) << terrain::GetLevel(c.key);
        EXPECT_EQ(shape->getAbsolutePosition(), tiles.tiles->getTileCenter(c.key)) << terrain::GetLevel(c.key);
        EXPECT_EQ(shape->getAbsoluteOrientation(), testing::Quaternion::Identity()) << terrain::GetLevel(c.key);
    }

    // An occupied key keeps its shape, but the newcomer is placed.
    auto const held = ground->getContentTiles().at({3, 2, 5});
    auto const second = ShapeFactory::CreateShape();
    ground->addShape({3, 2, 5}, second);
    EXPECT_EQ(ground->getContentTiles().at({3, 2, 5}), held);
    EXPECT_EQ(second->getAbsoluteScale(), Vector3(5e6, 5e6, 1));

    // Before a terrain is registered a shape is only stored.
    auto const early = MapLayerFactory::CreateWtmTerrain2dLayer("early");
    auto const loose = ShapeFactory::CreateShape();
    loose->setPosition(Vector3(7, 8, 9));
    // Brings the absolute values in line with the position set above; addShape, having no terrain
    // to measure by, is expected to leave them as they are.
    loose->updateTransform();
    early->addShape({3, 2, 5}, loose);
    EXPECT_EQ(early->getContentTiles().at({3, 2, 5}), loose);
    EXPECT_EQ(loose->getAbsoluteScale(), Vector3(1, 1, 1));
    EXPECT_EQ(loose->getAbsolutePosition(), Vector3(7, 8, 9));
    tiles.view.getSceneManager()->removeAllLayer();
}

// --------------------------------------------------- leaving the terrain

// Every layer kind, unregistered from its terrain, leaves no listener of its
// policy on the tile system, which outlives it.
TEST(LayerUnregistTest, NoPolicyListenerStaysOnTheTileSystem) {
    TileFixture tiles;
    auto const labels = geometry::factory::LabelFactory::CreateLabelManager(&tiles.view);
    // The label and zone layers below are built from the view, so its label support is set up
    // before any of them is made.
    tiles.view.setGeometryManager(std::make_shared<testing::LabelOnlyGeometryManager>(labels));
    tiles.place(kMapX, kMapY, 12);
    tiles.update();
    auto* const view = &tiles.view;
    struct Case {
        char const* name;
        std::function<std::shared_ptr<layer::ILayer>()> make;
    };
    Case const cases[] = {
        {"layer", [] { return LayerFactory::CreateLayer("a"); }},
        {"tile geometry", [] { return LayerFactory::CreateW8qLayer("a"); }},
        {"label", [view] { return LayerFactory::CreateLabelLayer(view, "a"); }},
        {"zone", [view] { return LayerFactory::CreateZoneLayer(view, "a"); }},
        {"detail zone",
         [view] {
             auto made = LayerFactory::CreateDetailZoneLayer(view, "a");
             // The ids are given here, before the shared steps in the loop attach and enable the
             // layer.
             dynamic_cast<layer::ZoneDetailLayer&>(*made).setDetailZoneId("Z1", "F1");
             return made;
         }},
        {"model", [] { return MapLayerFactory::CreateM6gLayer("a"); }},
        {"2-D ground", [] { return MapLayerFactory::CreateWtmTerrain2dLayer("a"); }},
        {"terrain overlay", [] { return MapLayerFactory::CreateTerrainOverlayLayer("a"); }},
    };
    // Sums the listeners of three event types. A policy that came to listen to another type would
    // go uncounted until that type is added to this list.
    auto const listeners = [&] {
        std::size_t count = 0;
        for (auto type : {terrain::TileSystemEventType::Removed, terrain::TileSystemEventType::CameraIn,
                          terrain::TileSystemEventType::CameraOut}) {
            count += tiles.tiles->getEventListeners(static_cast<unsigned>(type))->size();
        }
        return count;
    };
    // The baseline is taken after the view is set up and before any layer exists, so listeners
    // that belong to neither are not blamed on a policy.
    std::size_t const before = listeners();
    for (auto const& c : cases) {
        auto const made = c.make();
        // The terrain overlay ignores this and keeps the policy it was made with, so in that case
        // its own listeners are the ones checked.
        made->setLayerPolicy(LayerFactory::CreateKeepingVisibleNode(LayerPolicyOption()));
        made->setContentManager(std::make_shared<test::ScriptedContentManager>());
        made->registTerrain(tiles.ground);
        made->setEnable(true);
        ASSERT_TRUE(made->getEnable()) << c.name;
        // Proves that the policy did subscribe; without this the equality after unregistering
        // would hold for a layer that never listened at all.
        ASSERT_GT(listeners(), before) << c.name;
        // Leaving the terrain has to do three things at once: drop the listeners, disable the
        // layer and clear its terrain pointer.
        made->unregistTerrain(tiles.ground);
        EXPECT_EQ(listeners(), before) << c.name;
        EXPECT_FALSE(made->getEnable()) << c.name;
        EXPECT_EQ(made->getTerrain(), nullptr) << c.name;
    }
    labels->release();
}

}  // namespace
}  // namespace varmo::scene
