// The panorama sphere terrain and its tile system on a test render view
// without a device: tile addresses, the grid, the levels the field of view
// asks for, panorama changes and the events of an update.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "scene/SceneTestSupport.h"
#include "support/TestRenderView.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/math/MathConstants.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/PanoramaTerrainFactory.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/panorama/PanoramaInfo.h"
#include "varmo/scene/panorama/PanoramaSphere.h"
#include "varmo/scene/terrain/PanoramaSphereTerrain.h"
#include "varmo/scene/terrain/PanoramaSphereTileSystem.h"

namespace varmo::test::panorama {
namespace {

using scene::panorama::PanoramaInfo;
using scene::terrain::PanoramaSphereTerrain;
using scene::terrain::PanoramaSphereTileSystem;
using scene::terrain::TileKey;
using scene::terrain::TileUriFuncData;
using Vector3 = PanoramaSphereTerrain::Vector3;

constexpr double kHalfTurn = math::PI;

// Only the id and the image path are set; a test that needs coordinates adds them itself. The
// default path has two folders before the image name, so an address shows which part is kept once
// and which part is repeated.
std::shared_ptr<PanoramaInfo> Record(std::string const& id, std::string const& path = "a/b/PANO") {
    auto record = std::make_shared<PanoramaInfo>();
    record->setPanoId(id);
    record->setImagePath(path);
    return record;
}

// `view` is declared first and so destroyed last, because the terrain is built on it and the tile
// system comes from the terrain. TearDown releases the terrain while all three members still
// exist.
class PanoramaTerrainTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The cast gives null for any other kind of terrain, and the assertion then leaves SetUp
        // before the lines below use it. TearDown still runs in that case, which is why it tests
        // the pointer again.
        terrain = std::dynamic_pointer_cast<PanoramaSphereTerrain>(
            scene::factory::PanoramaTerrainFactory::CreatePanoramaSphereTerrain(view));
        ASSERT_TRUE(terrain);
        view.getSceneManager()->setTerrain(terrain);
        auto const lense = camera().getLense();
        lense->setNear(0.1);
        lense->setFar(100.0);
        view.setViewport({0, 0, 800, 600});
        terrain->initialize();
        tiles = terrain->getPanoramaTileSystem();
        // 60 degrees lies between the limits of 50 and 90, so each test starts at level 1 with
        // nothing split.
        look(60.0, 0.0);
    }
    void TearDown() override {
        if (terrain) {
            terrain->release();
        }
    }
    scene::node::camera::ICamera& camera() { return *view.getSceneManager()->getCamera(); }
    // Level gaze at an azimuth from +Y towards +X, with a field of view.
    void look(double fovDegrees, double yawDegrees) {
        camera().getLense()->setFov(fovDegrees * math::DegToRad);
        // The quarter turn about X brings -Z to +Y and levels the gaze. The turn about Z is
        // applied second, as it stands on the left of the product. Its angle is negated because a
        // positive turn about Z leads from +Y to -X: a yaw of 90 gazes along +X.
        auto const up = scene::testing::AxisAngle(Vector3::UnitX(), kHalfTurn / 2.0);
        auto const turn = scene::testing::AxisAngle(Vector3::UnitZ(), -yawDegrees * math::DegToRad);
        camera().setPosition(Vector3::Zero());
        camera().setOrientation(turn * up);
        camera().updateTransform();
    }
    // Request and update belong together: once this returns, the ids, nodes and events of `record`
    // can be checked without a further frame.
    void show(std::shared_ptr<PanoramaInfo> const& record) {
        terrain->requestPanoramaUpdate(record);
        terrain->update();
    }
    // An update for a camera that has moved. No panorama is requested here, so the terrain is
    // marked by hand.
    void frame() {
        terrain->needUpdate();
        terrain->update();
    }
    // The function behind an address is fetched anew for each call, and what it answers depends on
    // the panorama shown at that moment, so `show` has to run before this.
    std::string address(TileKey const& key, std::vector<std::string> const& templates,
                        std::string const& suffix = "") {
        auto data = std::make_shared<TileUriFuncData>();
        data->templates = templates;
        return (*tiles->getTileUriFunc(data))(key, suffix).getUri();
    }

    TestRenderView view;
    std::shared_ptr<PanoramaSphereTerrain> terrain;
    std::shared_ptr<PanoramaSphereTileSystem> tiles;
};

TEST_F(PanoramaTerrainTest, TheFactoryMakesAFlatlessTerrainOverEverything) {
    EXPECT_FALSE(terrain->hasHeight());
    EXPECT_EQ(terrain->getHeightAt(3.0, 4.0), 0.0);
    // A point far out on all three axes is still inside: the area sets no limit that could cull
    // the sphere.
    EXPECT_TRUE(terrain->getArea()->containPoint(Vector3(1e9, -1e9, 1e9)));
    EXPECT_EQ(terrain->getTileSystem(), tiles);
    EXPECT_EQ(tiles->getLevelCount(), 3);
    // "0" is the id that stands for no panorama; before the first request both the current and the
    // previous id hold it.
    EXPECT_EQ(terrain->getPanoramaId(), "0");
    EXPECT_EQ(terrain->getPrevPanoramaId(), "0");
}

TEST_F(PanoramaTerrainTest, TileAddresses) {
    // The path starts with "/" and the template ends with one, yet the expected addresses have a
    // single slash between them.
    show(Record("A", "/a/b/PANO"));
    std::string const t = "https://img.test/";
    // Rows count up from the bottom but images are numbered from the top, starting at 1. Level 1
    // has 4 rows of 8: row 2, column 6 is (3 - 2) * 8 + 6 + 1 = 15. Level 2 has 8 rows of 16: row
    // 0, column 0 is 7 * 16 + 1 = 113, written with three digits. Level 0 is the whole image, and
    // level 3 has no address.
    struct Case {
        TileKey key;
        char const* expected;
    };
    for (Case const& c : {
             Case{{1, 3, 0}, "https://img.test/a/b/PANO/PANO_01.jpg"},
             Case{{1, 0, 7}, "https://img.test/a/b/PANO/PANO_32.jpg"},
             Case{{1, 2, 6}, "https://img.test/a/b/PANO/PANO_15.jpg"},
             Case{{2, 7, 15}, "https://img.test/a/b/PANO_HD1/PANO_HD1_016.jpg"},
             Case{{2, 0, 0}, "https://img.test/a/b/PANO_HD1/PANO_HD1_113.jpg"},
             Case{{-1, 3, 2}, "https://img.test/WyBottom_0_2.png"},
             Case{{0, 0, 0}, "https://img.test/a/b/PANO.jpg"},
             Case{{3, 0, 0}, ""},
         }) {
        EXPECT_EQ(address(c.key, {t}), c.expected);
    }
    EXPECT_EQ(address({1, 3, 0}, {t}, "?v=2"), "https://img.test/a/b/PANO/PANO_01.jpg?v=2");
    // Two templates alternate by image number.
    std::vector<std::string> const two{"https://one.test/", "https://two.test/"};
    // Images 1, 2 and 9 go to the first, second and first template. Image 9 starts the second row
    // from the top, so it tells the image number apart from a choice by row plus column, which
    // would give the second template.
    EXPECT_EQ(address({1, 3, 0}, two), "https://one.test/a/b/PANO/PANO_01.jpg");
    EXPECT_EQ(address({1, 3, 1}, two), "https://two.test/a/b/PANO/PANO_02.jpg");
    EXPECT_EQ(address({1, 2, 0}, two), "https://one.test/a/b/PANO/PANO_09.jpg");

    // A path without "/" names the image by itself.
    show(Record("B", "PANO"));
    EXPECT_EQ(address({1, 3, 0}, {t}), "https://img.test/PANO/PANO_01.jpg");
    EXPECT_EQ(address({2, 7, 0}, {t}), "https://img.test/PANO_HD1/PANO_HD1_001.jpg");

    // No template: one placeholder that never reaches a host.
    auto const placeholder = (*tiles->getTileUriFunc(std::make_shared<TileUriFuncData>()))({1, 3, 0}, "");
    // Missing data and data without templates give the same placeholder, whatever the key and the
    // suffix are.
    EXPECT_EQ(placeholder, (*tiles->getTileUriFunc(nullptr))({2, 0, 0}, "x"));
    // ".invalid" has 8 characters. A shorter host would make the subtraction below wrap and
    // `substr` throw, so this check has to stop the test. The ending is a reserved top-level
    // domain that no real host can have.
    ASSERT_GE(placeholder.getHost().size(), 8u);
    EXPECT_EQ(placeholder.getHost().substr(placeholder.getHost().size() - 8), ".invalid");
}

// One angle is read in two ways: as a latitude from -π/2 for the row and as an azimuth from 0 for
// the column. At level 1 both steps are π/4, at level 2 π/8. For 0.1 at level 2 the row is (0.1 +
// π/2) / (π/8) = 4.25, so 4, and the column is 0.
TEST_F(PanoramaTerrainTest, RowsAndColumnsClampToTheGrid) {
    // Angles outside the range are clamped, not wrapped: 2π stays in column 7 and -5 gives column
    // 0, where wrapping would give 0 and 1. NaN has to be caught before the conversion to int,
    // which is undefined for it; it gives 0.
    struct Case {
        int level;
        double angle;
        int row, column;
    };
    // The step is rounded to float: π/2 falls just short of column 2.
    for (Case const c : {Case{1, -kHalfTurn / 2.0, 0, 0}, Case{1, kHalfTurn / 2.0, 3, 1},
                         Case{1, kHalfTurn / 2.0 + 1e-6, 3, 2}, Case{1, 2.0 * kHalfTurn, 3, 7},
                         Case{1, -5.0, 0, 0}, Case{2, 0.1, 4, 0}, Case{2, 2.0 * kHalfTurn - 0.01, 7, 15},
                         Case{0, 1.0, 0, 0}, Case{1, std::nan(""), 0, 0}}) {
        SCOPED_TRACE(std::to_string(c.level) + " at " + std::to_string(c.angle));
        EXPECT_EQ(tiles->getRow(c.level, c.angle), c.row);
        EXPECT_EQ(tiles->getColumn(c.level, c.angle), c.column);
    }
}

// Each limit belongs to the coarser level: exactly 90 is still level 0, exactly 50 level 1 and
// exactly 30 level 2. Below 30 the answer is 3, one more than the deepest level that has tiles, so
// a caller must not use it as a table index unclamped.
TEST_F(PanoramaTerrainTest, FieldOfViewChoosesTheLevel) {
    struct Case {
        double degrees;
        int level;
    };
    for (Case const c :
         {Case{100, 0}, Case{90, 0}, Case{89, 1}, Case{50, 1}, Case{49, 2}, Case{30, 2}, Case{29.9, 3}}) {
        // The level is read straight from the lens; no terrain update is needed in between.
        camera().getLense()->setFov(c.degrees * math::DegToRad);
        EXPECT_EQ(tiles->getCurrentLevel(), c.level) << c.degrees;
    }
    EXPECT_DOUBLE_EQ(tiles->getFovAtLevel(0), kHalfTurn / 2.0);
    EXPECT_DOUBLE_EQ(tiles->getFovAtLevel(1), 50.0 * math::DegToRad);
    EXPECT_DOUBLE_EQ(tiles->getFovAtLevel(2), 30.0 * math::DegToRad);
}

TEST_F(PanoramaTerrainTest, LevelRecordsClampToTheTable) {
    // The counts are rows times columns: 1, then 4 * 8 = 32, then 8 * 16 = 128.
    EXPECT_EQ(tiles->getTileInfoPerLevel(0).tileCount, 1);
    EXPECT_EQ(tiles->getTileInfoPerLevel(0).tileSize, 512.0);
    EXPECT_EQ(tiles->getTileInfoPerLevel(1).tileCount, 32);
    EXPECT_EQ(tiles->getTileInfoPerLevel(2).tileCount, 128);
    // A camera limit asks for the maximum level + 2.
    EXPECT_EQ(&tiles->getTileInfoPerLevel(30), &tiles->getTileInfoPerLevel(2));
    // Comparing addresses shows that a clamped level gives the very record of the nearest valid
    // level, not an equal copy.
    EXPECT_EQ(&tiles->getTileInfoPerLevel(-4), &tiles->getTileInfoPerLevel(0));
    EXPECT_DOUBLE_EQ(tiles->getFovAtLevel(9), 30.0 * math::DegToRad);
    auto const lense = camera().getLense();
    // The view size follows the lens: at the 60 degrees set by the fixture this is 16 * tan(30°),
    // about 9.24.
    double const halfHeight = 16.0 * std::tan(lense->getFov() * 0.5);
    EXPECT_DOUBLE_EQ(tiles->getTileInfoPerLevel(2).viewSize.y, halfHeight);
}

TEST_F(PanoramaTerrainTest, NodesOrTheirNearestRegisteredParent) {
    show(Record("A"));
    // All 32 tiles of level 1 are roots, also those behind the camera, so a lookup that climbs to
    // level 1 inside the grid finds a node.
    ASSERT_EQ(tiles->getRootNodes().size(), 32u);
    auto const& parent = tiles->findNodeOrParent({2, 5, 9});
    ASSERT_TRUE(parent);
    // Each step up halves row and column: (5, 9) becomes (2, 4). At 60 degrees nothing is split,
    // so the level 2 node itself does not exist.
    EXPECT_EQ(parent->getKey(), (TileKey{1, 2, 4}));
    EXPECT_FALSE(tiles->findNode({2, 5, 9}));
    EXPECT_EQ(tiles->findNode({1, 2, 4}), parent);
    // Two steps up are needed here: level 3 (1, 1), level 2 (0, 0), level 1 (0, 0).
    EXPECT_EQ(tiles->findNodeOrParent({3, 1, 1}), tiles->findNode({1, 0, 0}));
    EXPECT_EQ(tiles->findNodeOrParent({0, 0, 0}), tiles->findNode({0, 0, 0}));
    // A key outside the grid finds no parent either; the lookup does not clamp as `getRow` and
    // `getColumn` do.
    EXPECT_FALSE(tiles->findNodeOrParent({1, -3, 40}));
    EXPECT_EQ(tiles->getPreviewNode()->getKey(), (TileKey{0, 0, 0}));
    EXPECT_EQ(tiles->getPreviewNode()->getPanoramaId(), "A");
}

TEST_F(PanoramaTerrainTest, TheSamePanoramaAgainChangesNoTile) {
    scene::testing::EventCounter changed(*terrain, 0);
    // The preview event carries the node: it reaches object listeners.
    struct {
        int count = 0;
        std::shared_ptr<base::object::IObject> node;
    } preview;
    auto const onPreview = base::functional::MakeDelegate<void(
        base::event::Event const&, std::shared_ptr<base::object::IObject> const&)>(
        [&preview](base::event::Event const&, std::shared_ptr<base::object::IObject> const& node) {
            ++preview.count;
            preview.node = node;
        });
    tiles->addEventListener(PanoramaSphereTileSystem::kPreviewEvent, onPreview);
    show(Record("A"));
    EXPECT_EQ(changed.count, 1);
    EXPECT_EQ(preview.count, 1);
    EXPECT_EQ(preview.node, tiles->getPreviewNode());
    // Both are copies, so the comparisons below are made against the state before the second
    // request.
    auto const roots = tiles->getRootNodes();
    auto const previewNode = tiles->getPreviewNode();

    // The id alone decides whether the panorama is new. The terrain still announces a change, but
    // the tiles stay and the new path is ignored: the address below keeps "a/b".
    show(Record("A", "elsewhere/PANO"));
    EXPECT_EQ(changed.count, 2);
    EXPECT_EQ(preview.count, 1);
    EXPECT_EQ(tiles->getRootNodes(), roots);
    EXPECT_EQ(tiles->getPreviewNode(), previewNode);
    EXPECT_EQ(terrain->getPrevPanoramaId(), "A");
    EXPECT_EQ(address({0, 0, 0}, {"t/"}), "t/a/b/PANO.jpg");

    // The id that names no panorama still gets its preview node, unannounced.
    show(Record("0"));
    EXPECT_EQ(changed.count, 3);
    EXPECT_EQ(preview.count, 1);
    ASSERT_TRUE(tiles->getPreviewNode());
    EXPECT_NE(tiles->getPreviewNode(), previewNode);
    EXPECT_EQ(tiles->getPreviewNode()->getPanoramaId(), "0");
    EXPECT_EQ(terrain->getPanoramaId(), "0");
    EXPECT_EQ(terrain->getPrevPanoramaId(), "A");
    // The delegate refers to the local `preview`, and TearDown releases the terrain after that is
    // gone, so it must not stay registered.
    tiles->removeEventListener(PanoramaSphereTileSystem::kPreviewEvent, onPreview);
}

TEST_F(PanoramaTerrainTest, OneUpdateDispatchesItsEventsInOrder) {
    std::vector<std::uint32_t> order;
    std::vector<base::event::EventListenerPtr> listeners;
    // The type is captured by value, so each listener notes its own number. The pointers are kept
    // because the same delegate is needed again to remove it.
    for (std::uint32_t type = 0; type <= 5; ++type) {
        listeners.push_back(base::functional::MakeDelegate<void(base::event::Event const&)>(
            [&order, type](base::event::Event const&) { order.push_back(type); }));
        tiles->addEventListener(type, listeners.back());
    }
    // 25 degrees asks for level 3, past the deepest tiles, so the tiles in view split to level 2.
    look(25.0, 0.0);
    show(Record("A"));
    EXPECT_EQ(order.front(), 4u);
    EXPECT_EQ(order.back(), 5u);

    // Narrower tiles behind, the gaze half a turn on: the split tiles left in
    // view merge, the newly seen ones split, some enter and some leave.
    order.clear();
    look(40.0, 40.0);
    frame();
    // The whole list is compared: several tiles split, merge, enter or leave in this frame, yet
    // each type is sent once, not once for each tile.
    EXPECT_EQ(order, (std::vector<std::uint32_t>{4, 0, 1, 2, 3, 5}));

    // Nothing changes: only the update event.
    order.clear();
    frame();
    EXPECT_EQ(order, (std::vector<std::uint32_t>{5}));
    for (std::uint32_t type = 0; type <= 5; ++type) {
        tiles->removeEventListener(type, listeners[type]);
    }
}

TEST_F(PanoramaTerrainTest, MergingAndSplittingAgainReuseTheNodes) {
    look(40.0, 0.0);
    show(Record("A"));
    // Holding the nodes keeps them alive through the merge. A new node can then not take the
    // address of a freed one, so equal pointers further down really mean the same node.
    std::vector<std::shared_ptr<scene::terrain::ITileNode>> children;
    for (auto const& entry : tiles->getRegistry()) {
        if (scene::terrain::GetLevel(entry.first) == 2) {
            children.push_back(entry.second.handle);
        }
    }
    ASSERT_FALSE(children.empty());

    look(60.0, 0.0);
    frame();
    // 60 degrees asks for level 1 again, so no root may keep children.
    for (auto const& root : tiles->getRootNodes()) {
        EXPECT_TRUE(root->isLeaf());
    }
    look(40.0, 0.0);
    frame();
    for (auto const& child : children) {
        auto const& again = tiles->findNode(child->getKey());
        EXPECT_EQ(again, child);
        // Being found by key is not enough: the node must also be back in its own quadrant of a
        // parent, or a walk down the tree would miss it.
        ASSERT_TRUE(again->getParent());
        EXPECT_EQ(
            again->getParent()->getChildren(
                std::dynamic_pointer_cast<scene::terrain::PanoramaSphereTileNode>(again)->getQuadrant()),
            again);
    }
}

TEST_F(PanoramaTerrainTest, NodeBoxesTurnWithTheNorthAngleAndFollowThePanorama) {
    show(Record("A"));
    Vector3 const plain = tiles->findNode({1, 2, 1})->getBound()->getCenter();
    // The angle is stored under the id before "B" is shown, so it is known when the boxes are
    // made.
    terrain->getPanoramaSphere()->setNorthAngle("B", static_cast<float>(kHalfTurn / 2.0));
    auto record = Record("B");
    record->setNodeCoord(Vector3(0, 0, 0));
    record->setPanoCoord(Vector3(100.0, 200.0, 3.0));
    show(record);
    Vector3 const turned = tiles->findNode({1, 2, 1})->getBound()->getCenter();
    // A quarter turn about Z takes (x, y) to (-y, x). The angle passes through float, which is why
    // x and y get a wider tolerance than z. The panorama's position is not in the box yet.
    EXPECT_NEAR(turned.x, -plain.y, 1e-5);
    EXPECT_NEAR(turned.y, plain.x, 1e-5);
    EXPECT_NEAR(turned.z, plain.z, 1e-9);

    // 40 degrees splits the tiles in view, so the move below is also checked on a node that was
    // made by a split and is no root.
    look(40.0, 0.0);
    frame();
    std::shared_ptr<scene::terrain::ITileNode> child;
    for (auto const& entry : tiles->getRegistry()) {
        if (scene::terrain::GetLevel(entry.first) == 2) {
            child = entry.second.handle;
        }
    }
    ASSERT_TRUE(child);
    Vector3 const childCentre = child->getBound()->getCenter();
    // Only this call moves the tree to the panorama's coordinate; the boxes shift by (100, 200, 3)
    // on top of their turn.
    terrain->correctTreePosition();
    EXPECT_EQ(tiles->getNodeCoordinate(), Vector3(100.0, 200.0, 3.0));
    for (auto const& node : {tiles->findNode({1, 2, 1}), child}) {
        EXPECT_EQ(node->getAbsolutePosition(), Vector3(100.0, 200.0, 3.0));
    }
    Vector3 const moved = tiles->findNode({1, 2, 1})->getBound()->getCenter();
    EXPECT_NEAR(moved.x, turned.x + 100.0, 1e-9);
    EXPECT_NEAR(moved.y, turned.y + 200.0, 1e-9);
    EXPECT_NEAR(child->getBound()->getCenter().z, childCentre.z + 3.0, 1e-9);
}

TEST_F(PanoramaTerrainTest, GroundPointOfARay) {
    using Ray = PanoramaSphereTerrain::Ray;
    // The ray is treated as a whole line cut with the plane z = 0: from height 10 a gaze straight
    // up gives the same point as one straight down. From (0, 0, 4) along (1, 0, -1) the plane is
    // met at x = 4. A level ray never meets it, and its origin is returned.
    struct Case {
        Vector3 origin, direction, expected;
    };
    for (Case const& c : {Case{{1, 2, 10}, {0, 0, -1}, {1, 2, 0}}, Case{{1, 2, 10}, {0, 0, 1}, {1, 2, 0}},
                          Case{{0, 0, 4}, {1, 0, -1}, {4, 0, 0}}, Case{{5, 6, 7}, {1, 0, 0}, {5, 6, 7}}}) {
        Vector3 const point = terrain->getTerrainCoordinate(Ray(c.origin, c.direction));
        EXPECT_NEAR(point.x, c.expected.x, 1e-12);
        EXPECT_NEAR(point.y, c.expected.y, 1e-12);
        EXPECT_NEAR(point.z, c.expected.z, 1e-12);
    }
}

}  // namespace
}  // namespace varmo::test::panorama
