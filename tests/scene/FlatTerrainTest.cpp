/*
 * Runs the flat terrain, with and without heights, inside a test view with a real scene manager
 * and camera. The fixture builds the terrain through the factory, and place moves the camera,
 * which marks the tiles as outdated until the next ground or scene update. In the height tests a
 * content layer feeds grid shapes to the terrain through layer events, and the heights read back
 * are compared with the plane the grids were made from. The last tests send rays through the
 * picking path and check when the z = 0 plane answers instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "physics/PhysicsTestSupport.h"
#include "scene/HeightGridSupport.h"
#include "scene/LayerTestSupport.h"
#include "scene/SceneTestSupport.h"
#include "scene/TileFixture.h"
#include "support/LogCapture.h"
#include "support/TestRenderView.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/geometry/factory/LabelFactory.h"
#include "varmo/math/MathConstants.h"
#include "varmo/physics/factory/BoundFactory.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/factory/MapTerrainFactory.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/label/ILabelLayer.h"
#include "varmo/scene/label/ILabelManager.h"
#include "varmo/scene/layer/IW8qLayer.h"
#include "varmo/scene/layer/Layer.h"
#include "varmo/scene/layer/event/LayerEvent.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/terrain/DefaultTerrain.h"
#include "varmo/scene/terrain/FlatTerrain.h"
#include "varmo/scene/terrain/ITileNode.h"
#include "varmo/scene/terrain/QzvTileSystem.h"
#include "varmo/scene/terrain/VarmoTileSystem.h"
#include "varmo/scene/traverser/TileTraverser.h"

namespace varmo::scene {
namespace {

using testing::AxisAngle;
using testing::ContentLayer;
using testing::MakeGridShape;
using testing::Plane;
using testing::EventCounter;
using testing::TileFixture;
using testing::Vector3;

// A label layer of the real label manager that records the tiles whose
// heights changed.
class HeightRecordingLabelLayer : public scene::label::ILabelLayer {
public:
    void extractVisibleLables(
        std::map<std::string, std::shared_ptr<physics::label::policy::ILabelPolicy>>*) override {}
    // Keys are kept in order of arrival with repeats, so a test can see how often a tile was
    // reported.
    void updateTerrainHeight(terrain::TileKey const& key) override { keys.push_back(key); }
    std::vector<terrain::TileKey> keys;
};

// Holds the view's label manager and nothing else.
class LabelGeometryManager : public base::object::ObjectBase<geometry::IGeometryManager> {
public:
    std::shared_ptr<geometry::style::IStyleManager> const& getStyleManager() const override { return styles; }
    std::shared_ptr<geometry::style::ILabelStyleManager> const& getLabelStyleManager() const override {
        return labelStyles;
    }
    std::shared_ptr<scene::label::ILabelManager> const& getLabelManager() const override { return labels; }
    std::shared_ptr<geometry::font::IFontManager> const& getFontManager() const override { return fonts; }
    void extractScene(CollectorTable*) override {}
    void initialize() override {}
    void release() override {}
    // The getters return references, so these pointers have to live as members. The tests fill in
    // labels alone and leave the others null.
    std::shared_ptr<geometry::style::IStyleManager> styles;
    std::shared_ptr<geometry::style::ILabelStyleManager> labelStyles;
    std::shared_ptr<scene::label::ILabelManager> labels;
    std::shared_ptr<geometry::font::IFontManager> fonts;
};

// A portrait 1080 x 1920 view over the fixture's world with a flat terrain
// made by the map terrain factory.
class FlatTerrainTest : public ::testing::Test {
protected:
    // Options have to be in place before initialize, which picks the tile system by the name
    // stored in them. The terrain is handed to the scene manager first, so the scene's own update
    // reaches it too.
    void build(bool withHeights, std::string const& tileSystem = "varmo") {
        auto const lense = view.getSceneManager()->getCamera()->getLense();
        // The wide near and far range keeps the ground in view from the camera heights of all the
        // levels used here.
        lense->setNear(1.0);
        lense->setFar(1e9);
        auto option = TileFixture::WorldOption();
        option.tileSystem = tileSystem;
        auto const made = withHeights
                              ? factory::MapTerrainFactory::CreateFlat3dTerrain(view, option.minCoord, option.maxCoord)
                              : factory::MapTerrainFactory::CreateFlatTerrain(view, option.minCoord, option.maxCoord);
        ground = std::dynamic_pointer_cast<terrain::FlatTerrain>(made);
        view.getSceneManager()->setTerrain(ground);
        ground->setOption(option);
        ground->initialize();
        view.setViewport({0, 0, 1080, 1920});
    }
    void TearDown() override {
        // A test may have reset the pointer or not called build at all, so there may be nothing to
        // release.
        if (ground) {
            ground->release();
        }
    }
    node::camera::ICamera& camera() { return *view.getSceneManager()->getCamera(); }
    // Needs a built terrain, because the height comes from its tile system. Three quarters of a
    // level's height puts the camera where that level is chosen, as the first update test confirms
    // for level 8. The final updateTransform is what makes the terrain notice the move.
    void place(double x, double y, int level, double tiltDegrees = 0) {
        double const z = ground->getTileSystem()->getTileInfoPerLevel(level).height * 0.75;
        camera().setPosition(Vector3(x, y, z));
        camera().setOrientation(AxisAngle(Vector3::UnitX(), tiltDegrees * math::DegToRad));
        camera().updateTransform();
    }

    test::TestRenderView view;
    std::shared_ptr<terrain::FlatTerrain> ground;
};

TEST_F(FlatTerrainTest, OnlyExactlyVarmoGivesTheSingleRootSystem) {
    struct Case {
        char const* name;
        bool singleRoot;
    };
    // The name is compared with its case: "Varmo" and the empty name end up with the other tile
    // system, just as "qzv" does.
    for (Case const c : {Case{"varmo", true}, Case{"Varmo", false}, Case{"", false}, Case{"qzv", false}}) {
        // A fresh view for each case keeps the terrains from sharing a scene or camera.
        test::TestRenderView own;
        auto option = TileFixture::WorldOption();
        option.tileSystem = c.name;
        auto const flat = factory::MapTerrainFactory::CreateFlatTerrain(own, option.minCoord, option.maxCoord);
        flat->setOption(option);
        flat->initialize();
        auto const tiles = flat->getTileSystem();
        EXPECT_EQ(std::dynamic_pointer_cast<terrain::VarmoTileSystem>(tiles) != nullptr, c.singleRoot) << c.name;
        EXPECT_EQ(std::dynamic_pointer_cast<terrain::QzvTileSystem>(tiles) != nullptr, !c.singleRoot) << c.name;
        flat->release();
    }
}

TEST_F(FlatTerrainTest, InitialiseMakesTheTraverserAndTheFirstUpdateBuildsTheTiles) {
    build(false);
    EXPECT_FALSE(ground->hasHeight());
    EXPECT_EQ(std::dynamic_pointer_cast<traverser::Tile3dTraverser>(ground->getTraverser()), nullptr);
    EXPECT_EQ(ground->getTraverser()->getCamera(), view.getSceneManager()->getCamera());
    EXPECT_TRUE(ground->isUpdate());
    auto const area = ground->getArea();
    EXPECT_EQ(area->getMax().x, TileFixture::WorldOption().maxCoord.x);
    EXPECT_EQ(area->getMin().y, TileFixture::WorldOption().minCoord.y);
    EXPECT_NE(std::dynamic_pointer_cast<layer::ILayer>(ground->getTerrainLayer()), nullptr);
    EXPECT_EQ(ground->getTerrainLayer()->getId(), "terrain");

    place(0, 0, 8);
    // Moving the camera does not select tiles by itself; that work waits for update.
    EXPECT_TRUE(ground->getTraverser()->getVisibleNodes().empty());
    ground->update();
    EXPECT_FALSE(ground->isUpdate());
    EXPECT_FALSE(ground->getTraverser()->getVisibleNodes().empty());
    EXPECT_EQ(ground->getTileSystem()->getCurrentLevel(), 8);

    // The variant with heights gets its own view, so the terrain under test above keeps its camera
    // to itself.
    test::TestRenderView other;
    auto const option = TileFixture::WorldOption();
    auto const withHeights = factory::MapTerrainFactory::CreateFlat3dTerrain(other, option.minCoord, option.maxCoord);
    withHeights->setOption(option);
    withHeights->initialize();
    EXPECT_TRUE(withHeights->hasHeight());
    EXPECT_NE(std::dynamic_pointer_cast<traverser::Tile3dTraverser>(withHeights->getTraverser()), nullptr);
    withHeights->release();
}

TEST_F(FlatTerrainTest, TheReferencePositionMovesDownTheScreenPastFortyFiveDegrees) {
    build(false);
    place(1000, 2000, 10, 30);
    ground->update();
    // At a tilt of 30 degrees the reference position is the ground point at the centre of the
    // screen.
    Vector3 const centre = view.getViewCenterPosition();
    EXPECT_NEAR(ground->getReferencePosition().x, centre.x, 1e-6);
    EXPECT_NEAR(ground->getReferencePosition().y, centre.y, 1e-6);

    place(1000, 2000, 10, 60);
    ground->update();
    // The shift grows with the sine of the excess over 45 degrees: at 60 degrees it is 0.1 * sin
    // 15 = 0.0259 of the half height 960, so the point sits at about y = 984.8 instead of 960.
    double const lowered = 960.0 * (1.0 + 0.1 * std::sin(15.0 * math::DegToRad));
    Vector3 const expected = view.getViewPosition({540.0, lowered});
    Vector3 const centreNow = view.getViewCenterPosition();
    EXPECT_NEAR(ground->getReferencePosition().x, expected.x, 1e-6);
    EXPECT_NEAR(ground->getReferencePosition().y, expected.y, 1e-6);
    // The two ground points must differ clearly, or the checks above would also pass without any
    // shift.
    EXPECT_GT(std::abs(expected.y - centreNow.y), 1.0);
}

TEST_F(FlatTerrainTest, OnlyFramesAfterCameraMovesUpdateTheTiles) {
    build(false);
    place(0, 0, 9);
    EventCounter updates(*ground->getTileSystem(), static_cast<std::uint32_t>(terrain::TileSystemEventType::Updated));
    auto& scene = *view.getSceneManager();
    // This goes through the scene manager and not through ground, so it also shows that a frame
    // triggers the terrain update.
    scene.update();
    EXPECT_EQ(updates.count, 1);
    scene.update();
    EXPECT_EQ(updates.count, 1);
    place(10, 0, 9);
    place(20, 0, 9);
    // Two moves since the last frame cost one tile update, because the terrain keeps a flag and
    // not a queue.
    scene.update();
    EXPECT_EQ(updates.count, 2);
}

TEST_F(FlatTerrainTest, ReleaseDetachesFromCameraAndLayerAndReleasesTheTiles) {
    build(false);
    // The terrain's subscription on the camera is counted under event type 2; exactly one listener
    // is expected.
    EXPECT_EQ(camera().getEventListeners(2)->size(), 1u);
    // A repeated initialise replaces its camera listener.
    ground->initialize();
    EXPECT_EQ(camera().getEventListeners(2)->size(), 1u);
    place(0, 0, 6);
    ground->update();
    // Both the tile system and one visible key are fetched now, because release drops the
    // traverser from which the key is read.
    auto const tiles = ground->getTileSystem();
    terrain::TileKey const seen = ground->getTraverser()->getVisibleNodeKeyTable().begin()->first;
    ASSERT_NE(tiles->findNode(seen), nullptr);

    ground->release();
    EXPECT_TRUE(camera().getEventListeners(2)->empty());
    EXPECT_EQ(ground->getTerrainLayer(), nullptr);
    EXPECT_EQ(ground->getTraverser(), nullptr);
    // The tile system stays reachable after release, but emptied: the key found above no longer
    // has a node.
    EXPECT_EQ(ground->getTileSystem(), tiles);
    EXPECT_EQ(tiles->findNode(seen), nullptr);
    // With the pointer cleared, TearDown does not release the terrain a second time.
    ground.reset();
}

TEST_F(FlatTerrainTest, RaysMeetTheGroundAndAMissReturnsTheRayOrigin) {
    build(false);
    terrain::ITerrain::Ray down(Vector3(10, 20, 100), Vector3(1, 0, -2));
    // The ray drops 2 for each 1 along x, so from a height of 100 it reaches z = 0 after 50 along
    // x: 10 + 50 = 60.
    EXPECT_EQ(ground->getTerrainCoordinate(down), Vector3(60, 20, 0));
    // Kept as it is: a ray parallel to the ground answers its own origin.
    terrain::ITerrain::Ray level(Vector3(10, 20, 100), Vector3(1, 0, 0));
    EXPECT_EQ(ground->getTerrainCoordinate(level), Vector3(10, 20, 100));
    EXPECT_EQ(ground->getHeightAt(10, 20), 0.0);
}

// ---- Heights ----------------------------------------------------------------

class FlatTerrain3dTest : public FlatTerrainTest {
protected:
    // The update has to come after place so that the tiles around (3000, -7000) exist when the
    // tests look them up. The content layer then takes the place of the default terrain layer,
    // which lets a test decide which tiles get heights.
    void SetUp() override {
        build(true);
        heights = std::dynamic_pointer_cast<terrain::FlatTerrain3d>(ground);
        place(3000, -7000, 12);
        ground->update();
        content = std::make_shared<ContentLayer>("ground");
        heights->setTerrainLayer(content);
    }
    terrain::ITileSystem& tiles() { return *ground->getTileSystem(); }
    terrain::TileKey keyAt(int level, double x, double y) {
        // Key order is level, row, column, with the row taken from y and the column from x.
        return {level, tiles().getRow(level, y), tiles().getColumn(level, x)};
    }
    // The default side gives 23 * 23 = 529 vertices, just above the 512 a grid needs to answer
    // heights.
    std::shared_ptr<node::shape::IShape> gridFor(terrain::TileKey const& key, int side = 23) {
        return MakeGridShape(tiles().getTileInfoPerLevel(terrain::GetLevel(key)).tileSize, tiles().getTileCenter(key),
                             plane, side);
    }
    // The plane is defined relative to the tile's centre, so the same world point has different
    // expected heights for a tile and for its parent.
    double expected(terrain::TileKey const& key, double x, double y) {
        Vector3 const centre = tiles().getTileCenter(key);
        return plane.at(x - centre.x, y - centre.y);
    }

    std::shared_ptr<terrain::FlatTerrain3d> heights;
    std::shared_ptr<ContentLayer> content;
    Plane plane;
};

TEST_F(FlatTerrain3dTest, HeightsMatchThePlaneTheGridWasMadeFrom) {
    int const level = tiles().getCurrentLevel();
    terrain::TileKey const key = keyAt(level, 3000, -7000);
    ASSERT_NE(tiles().findNode(key), nullptr);
    // The terrain is not called directly: the layer's content event makes it register the shape
    // for this key.
    content->addShape(key, gridFor(key));
    ASSERT_EQ(heights->getHeightShapes().count(key), 1u);

    double const size = tiles().getTileInfoPerLevel(level).tileSize;
    Vector3 const centre = tiles().getTileCenter(key);
    // The factors are fractions of the tile size from the centre, where 0.5 would be the edge. The
    // values lie off the grid's symmetry lines as well as on them, so a mix-up of x and y or of
    // neighbouring cells shows.
    for (double fx : {-0.49, -0.2, 0.0, 0.13, 0.31, 0.49}) {
        for (double fy : {-0.45, -0.01, 0.27, 0.49}) {
            double const x = centre.x + fx * size;
            double const y = centre.y + fy * size;
            double const tolerance = 1e-4 * size;
            EXPECT_NEAR(heights->getHeightAt(key, x, y), expected(key, x, y), tolerance) << fx << ", " << fy;
            // This overload gets no key and has to find the tile under the point first; it must
            // agree with the keyed one.
            EXPECT_NEAR(heights->getHeightAt(x, y), expected(key, x, y), tolerance) << fx << ", " << fy;
        }
    }
    // The upper edge falls into the last cell; below the lower edge there is
    // no cell.
    double const edgeX = centre.x + size / 2;
    EXPECT_NEAR(heights->getHeightAt(key, edgeX, centre.y), expected(key, edgeX, centre.y), 1e-4 * size);
    // One unit outside the tile on the left, and below it on the next line, the keyed lookup
    // answers 0 instead of extending the plane.
    EXPECT_EQ(heights->getHeightAt(key, centre.x - size / 2 - 1.0, centre.y), 0.0);
    EXPECT_EQ(heights->getHeightAt(key, centre.x, centre.y - size / 2 - 1.0), 0.0);
    // A key without a height shape.
    EXPECT_EQ(heights->getHeightAt(terrain::TileKey{level, 0, 0}, centre.x, centre.y), 0.0);
}

TEST_F(FlatTerrain3dTest, TheNearestAncestorWithAHeightShapeAnswers) {
    int const level = tiles().getCurrentLevel();
    auto const node = tiles().findNodeOrParent(keyAt(level, 3000, -7000));
    ASSERT_NE(node, nullptr);
    auto const parent = node->getParent();
    ASSERT_NE(parent, nullptr);
    // Without any height shape the walk up the ancestors ends with 0.
    EXPECT_EQ(heights->getHeightAt(3000, -7000), 0.0);

    terrain::TileKey const above = parent->getKey();
    content->addShape(above, gridFor(above));
    // The answer follows the parent's plane, measured from the parent's centre, although the point
    // lies in a finer tile.
    EXPECT_NEAR(heights->getHeightAt(3000, -7000), expected(above, 3000, -7000), 1e-3);
    // Removing the content also removes the height shape, so the lookup falls back to 0.
    content->removeShape(above);
    EXPECT_TRUE(heights->getHeightShapes().empty());
    EXPECT_EQ(heights->getHeightAt(3000, -7000), 0.0);
}

TEST_F(FlatTerrain3dTest, AGridOfFewerThan512VerticesGivesNoHeights) {
    int const level = tiles().getCurrentLevel();
    terrain::TileKey const key = keyAt(level, 3000, -7000);
    // 22 x 22 = 484 vertices.
    content->addShape(key, gridFor(key, 22));
    // The small grid is still registered as a height shape; the vertex limit applies when a height
    // is looked up.
    ASSERT_EQ(heights->getHeightShapes().count(key), 1u);
    Vector3 const centre = tiles().getTileCenter(key);
    EXPECT_EQ(heights->getHeightAt(key, centre.x, centre.y), 0.0);

    // 511 vertices: the grid's own indices, one vertex short of the floor.
    auto shape = gridFor(key);
    auto const& chunk = shape->getMeshes().front()->getChunks().front();
    auto vertices = chunk->getVertices();
    // Dropping 529 vertices to 511 while the indices stay the same leaves indices that point past
    // the end, so the lookup must give up before it reads vertices through them.
    vertices.resize(511);
    chunk->setVertices(vertices);
    EXPECT_EQ(heights->lookUpHeight(shape.get(), level, centre.x, centre.y), 0.0);
    // A null shape and, on the next line, a shape without meshes also give 0.
    EXPECT_EQ(heights->lookUpHeight(nullptr, level, centre.x, centre.y), 0.0);
    EXPECT_EQ(heights->lookUpHeight(factory::ShapeFactory::CreateShape().get(), level, centre.x, centre.y), 0.0);
}

TEST_F(FlatTerrain3dTest, TheFirstHeightShapeOfAKeyStays) {
    auto const labels = std::make_shared<HeightRecordingLabelLayer>();
    {
        auto geometry = std::make_shared<LabelGeometryManager>();
        geometry->labels = geometry::factory::LabelFactory::CreateLabelManager(&view);
        geometry->labels->addLabelLayer("labels", labels);
        // The view needs the label manager before the first shape is added, since the terrain
        // reports changed heights to its label layers.
        view.setGeometryManager(geometry);
    }
    terrain::TileKey const key = keyAt(tiles().getCurrentLevel(), 3000, -7000);
    auto const first = gridFor(key);
    content->addShape(key, first);
    auto const second = gridFor(key);
    content->addShape(key, second);
    // The layer and the terrain disagree on purpose here: the layer's table holds the latest
    // shape, while the terrain's heights still come from the first.
    EXPECT_EQ(content->getContentTiles().at(key), second);
    EXPECT_EQ(heights->getHeightShapes().at(key), first);
    // The label layer is told about both additions, even though the second left the heights as
    // they were.
    EXPECT_EQ(labels->keys, (std::vector<terrain::TileKey>{key, key}));
}

TEST_F(FlatTerrain3dTest, ContentListenersFollowTheTerrainLayer) {
    terrain::TileKey const key = keyAt(tiles().getCurrentLevel(), 3000, -7000);
    auto const second = std::make_shared<ContentLayer>("other");
    heights->setTerrainLayer(second);
    heights->setTerrainLayer(nullptr);
    // Setting null is ignored, so the previous layer stays in place.
    EXPECT_EQ(heights->getTerrainLayer(), second);
    EXPECT_EQ(heights->getPickName(), "other");

    // The former layer has been unsubscribed, and its content no longer reaches the terrain.
    content->addShape(key, gridFor(key));
    EXPECT_TRUE(heights->getHeightShapes().empty());
    second->addShape(key, gridFor(key));
    EXPECT_EQ(heights->getHeightShapes().count(key), 1u);

    // A tile-geometry layer is picked under its sub-layer of the smallest id,
    // whatever the order they were added in; without sub-layers under its own.
    auto const geometryLayer = factory::LayerFactory::CreateW8qLayer("w8q");
    auto const roads = factory::LayerFactory::CreateSubLayer(geometryLayer.get(), "roads");
    auto const areas = factory::LayerFactory::CreateSubRasterMeshLayer(geometryLayer.get(), "areas");
    heights->setTerrainLayer(geometryLayer);
    // "roads" was added first, yet "areas" sorts before it and is chosen.
    EXPECT_EQ(heights->getPickName(), "areas");
    heights->setTerrainLayer(factory::LayerFactory::CreateW8qLayer("bare"));
    EXPECT_EQ(heights->getPickName(), "bare");

    // A released terrain no longer hears its former layer, nor a destroyed one.
    heights->setTerrainLayer(second);
    heights->release();
    EXPECT_EQ(second->getEventListeners(layer::LayerContentAdded)->size(), 0u);
    EXPECT_EQ(second->getEventListeners(layer::LayerContentRemoved)->size(), 0u);
    // A released terrain can be given a layer again and subscribes anew, which sets up the
    // destruction check that follows.
    heights->setTerrainLayer(second);
    EXPECT_EQ(second->getEventListeners(layer::LayerContentAdded)->size(), 1u);
    // The scene manager, heights and ground share ownership of one terrain. All three have to let
    // go before its destructor can run and unsubscribe.
    view.getSceneManager()->setTerrain(std::make_shared<terrain::DefaultTerrain>());
    heights.reset();
    ground.reset();
    EXPECT_EQ(second->getEventListeners(layer::LayerContentAdded)->size(), 0u);
    // This fires a removal event on a layer whose terrain is gone; a listener left behind would be
    // called on a destroyed object.
    second->removeShape(key);
}

TEST_F(FlatTerrain3dTest, WithoutAPickTheGroundPlaneAnswers) {
    terrain::ITerrain::Ray down(Vector3(10, 20, 100), Vector3(0, 0, -1));
    // The content layer has not been added to the scene here, so the pick finds nothing and the
    // ray is cut with z = 0.
    EXPECT_EQ(ground->getTerrainCoordinate(down), Vector3(10, 20, 0));
}

// Counts the pick events (type 0, with the result) a layer hears.
struct PickEvents {
    explicit PickEvents(base::event::IEventDispatcher& source) { source.addEventListener(0u, listener); }
    int count = 0;
    // The delegate captures this, so the object must stay where it was constructed. Member
    // initializers run before the constructor body, which is why it can already be registered
    // there.
    base::event::EventObjectListenerPtr listener =
        base::functional::MakeDelegate<void(base::event::Event const&, std::shared_ptr<base::object::IObject> const&)>(
            [this](base::event::Event const&, std::shared_ptr<base::object::IObject> const&) { ++count; });
};

TEST_F(FlatTerrain3dTest, TheTerrainLayerIsPickedBeforeTheGroundPlane) {
    view.getSceneManager()->addLayer(content, true);
    ASSERT_EQ(heights->getPickName(), "ground");
    int const level = tiles().getCurrentLevel();
    terrain::TileKey const key = keyAt(level, 3000, -7000);
    Vector3 const centre = tiles().getTileCenter(key);
    double const size = tiles().getTileInfoPerLevel(level).tileSize;
    // The tile's grid, pickable as the tile builders make it, is both its
    // height shape and what the last frame drew of the layer.
    auto const chunks = gridFor(key)->getMeshes().front()->getChunks();
    for (auto const& chunk : chunks) {
        chunk->setVertices(chunk->getVertices());  // fits its bound
    }
    auto const relief = physics::testing::MakePickableShape(chunks, centre);
    content->addShape(key, relief.shape);
    view.extractScene();
    relief.shape->extractScene(content->getShapeCollector());
    // Listening starts before the first query so that the final count covers all picks made below.
    PickEvents heard(*content);
    ASSERT_EQ(content->getShapeCollector()->getRenderableCount(), 1);

    // The camera looks straight down on (3000, -7000).
    Vector3 const under = view.getViewCenterPosition();
    // The view centre depends on the camera left by SetUp at (3000, -7000) without tilt.
    EXPECT_NEAR(under.x, 3000, 1e-6);
    EXPECT_NEAR(under.y, -7000, 1e-6);
    EXPECT_NEAR(under.z, expected(key, 3000, -7000), 1e-3);
    // The picked surface and the height lookup are separate paths to the same grid and have to
    // agree.
    EXPECT_NEAR(under.z, heights->getHeightAt(3000, -7000), 1e-3);

    // An oblique ray meets the surface short of where it meets z = 0.
    auto const slanted =
        physics::testing::MakeRay(centre + Vector3(-size / 4, 0, 400), Vector3(size / 4, 0, -400).normalizedCopy());
    // The ray starts a quarter tile left of the centre at z = 400 and would reach z = 0 exactly at
    // the centre.
    Vector3 const hit = ground->getTerrainCoordinate(slanted);
    double const surface = expected(key, hit.x, hit.y);
    EXPECT_GT(surface, 1.0);
    EXPECT_NEAR(hit.z, surface, 1e-3);
    // Along the ray x advances size / 4 for 400 of descent, or size / 1600 per unit. A hit at z =
    // 100, for example, would lie 300 * size / 1600 past the start, still size / 16 short of the
    // centre.
    EXPECT_NEAR(hit.x, centre.x - size / 4 + (400 - hit.z) * size / 1600, 1e-3);
    EXPECT_LT(hit.x, centre.x);

    // Beside the tile there is nothing to pick.
    Vector3 const beside = centre + Vector3(size, 0, 0);
    // A full tile size to the right lies over the neighbouring tile, which has no shape in the
    // layer.
    auto const down = physics::testing::MakeRay(beside + Vector3(0, 0, 400), Vector3(0, 0, -1));
    EXPECT_EQ(ground->getTerrainCoordinate(down), Vector3(beside.x, beside.y, 0));

    // The tiles are refined around the surface point, and no query of the
    // terrain reaches the layer as a tap.
    place(3000, -7000, level);
    ground->update();
    // The z value shows that the reference point was taken from the picked surface; the ground
    // plane would give 0.
    EXPECT_NEAR(ground->getReferencePosition().z, expected(key, 3000, -7000), 1e-3);
    EXPECT_EQ(heard.count, 0);
}

TEST_F(FlatTerrain3dTest, AMalformedTerrainMeshCostsThePickNotTheFrame) {
    view.getSceneManager()->addLayer(content, true);
    int const level = tiles().getCurrentLevel();
    terrain::TileKey const key = keyAt(level, 3000, -7000);
    Vector3 const centre = tiles().getTileCenter(key);
    auto const chunks = gridFor(key)->getMeshes().front()->getChunks();
    for (auto const& chunk : chunks) {
        chunk->setVertices(chunk->getVertices());
        // An index past the chunk's vertices, as a damaged tile would carry.
        auto indices = chunk->getIndices();
        // This appends one more triangle whose last index is far beyond the 529 vertices, while
        // the rest of the mesh stays valid.
        indices.insert(indices.end(), {0, 1, 60000});
        chunk->setIndices(indices);
    }
    auto const relief = physics::testing::MakePickableShape(chunks, centre);
    content->addShape(key, relief.shape);
    view.extractScene();
    relief.shape->extractScene(content->getShapeCollector());

    test::LogCapture log;
    auto const down = physics::testing::MakeRay(centre + Vector3(0, 0, 400), Vector3(0, 0, -1));
    // The failed pick must not escape as an exception; the query falls back to the ground plane.
    EXPECT_EQ(ground->getTerrainCoordinate(down), Vector3(centre.x, centre.y, 0));
    EXPECT_EQ(ground->getTerrainCoordinate(down), Vector3(centre.x, centre.y, 0));
    // Two failing queries leave one log entry, so a damaged tile does not fill the log frame after
    // frame.
    EXPECT_EQ(log.count("terrain pick failed"), 1u);
}

}  // namespace
}  // namespace varmo::scene
