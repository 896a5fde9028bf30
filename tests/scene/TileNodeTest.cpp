/*
 * Tests single tiles and the traverser's node lists without a view or a tile tree. Tiles are built
 * by hand from a level, row, column, centre and side, so a case can give a tile any place it
 * likes, even one that does not match its key. The node tests cover the placing of bounds and the
 * family test on overlaps; the traverser tests cover how nodes are recorded, deduplicated and
 * reset.
 */
#include <gtest/gtest.h>

#include <memory>

#include "varmo/physics/bound/AxisAlignedBoundingBox.h"
#include "varmo/scene/terrain/DefaultTileSystem.h"
#include "varmo/scene/terrain/TileNodeBase.h"
#include "varmo/scene/traverser/TileTraverser.h"

namespace varmo::scene {
namespace {

using terrain::DefaultTileNode;
using terrain::TileKey;
using Vector3 = node::Vector3;

// Builds a tile one unit thick whose box reaches half a unit below the centre. The default top of
// 0.5 is where the box ends anyway; other values give the tile a height.
std::shared_ptr<DefaultTileNode> MakeTile(int level, int row, int column, Vector3 const& centre, double side,
                                          double top = 0.5) {
    auto tile = std::make_shared<DefaultTileNode>(std::make_shared<physics::bound::AxisAlignedBoundingBox>());
    tile->initialize(centre, Vector3(side, side, 1.0), level, row, column, 0);
    // This has to follow initialize, which lays out the box and would overwrite an earlier top.
    tile->getBound()->setMaxZ(top);
    return tile;
}

TEST(TileNode, InitializePlacesTheTileAndKeepsGridValuesWhenTheKeyChanges) {
    auto const tile = MakeTile(5, 10, 3, Vector3(100, 200, 0), 20);
    EXPECT_EQ(tile->getKey(), (TileKey{5, 10, 3}));
    EXPECT_EQ(tile->toString(), "l5r10c3");
    EXPECT_TRUE(tile->isLeaf());
    EXPECT_FALSE(tile->isInFrustum());
    auto const& rect = tile->getTileBound();
    // Centre 100 and side 20 give 100 - 10 = 90 and 100 + 10 = 110.
    EXPECT_EQ(rect.minX, 90);
    EXPECT_EQ(rect.maxX, 110);
    EXPECT_EQ(rect.minY, 190);
    EXPECT_EQ(rect.maxY, 210);
    EXPECT_EQ(tile->getBound()->getMin(), Vector3(90, 190, -0.5));
    EXPECT_EQ(tile->getAbsoluteScale(), Vector3(20, 20, 1));
    // The point is a corner of the tile: edges count as inside.
    EXPECT_TRUE(tile->isInNode(Vector3(110, 190, 0)));
    EXPECT_FALSE(tile->isInNode(Vector3(110.5, 190, 0)));

    tile->setKey(TileKey{9, 8, 7});
    EXPECT_EQ(tile->getKey(), (TileKey{9, 8, 7}));
    // Only the key was replaced; level, row and column keep the values given to initialize.
    EXPECT_EQ(tile->getLevel(), 5);
    EXPECT_EQ(tile->getRow(), 10);
    EXPECT_EQ(tile->getColumn(), 3);

    terrain::DefaultTileSystem system(nullptr);
    EXPECT_EQ(system.toString(TileKey{5, 10, 3}), "5, 10, 3");
    EXPECT_EQ(system.getTileInfoPerLevel(40).scale, 1.0);
}

TEST(TileNode, FamilyNeedsAnOverlapWithPositiveArea) {
    // A level-1 tile of side 8 at (4, 4), its east neighbour, and tiles inside it.
    auto const tile = MakeTile(1, 0, 0, Vector3(4, 4, 0), 8);
    struct Case {
        char const* what;
        Vector3 centre;
        double side;
        bool family;
    };
    // The tile covers 0 to 8 on both axes. The edge neighbour covers 8 to 16 in x, so the two
    // share a line of zero width, while the grandchild covers 6 to 8 and lies fully inside.
    Case const cases[] = {
        {"edge neighbour", Vector3(12, 4, 0), 8, false},
        {"corner neighbour", Vector3(12, 12, 0), 8, false},
        {"child", Vector3(2, 2, 0), 4, true},
        {"grandchild", Vector3(7, 7, 0), 2, true},
        {"parent", Vector3(8, 8, 0), 16, true},
        {"far away", Vector3(40, 4, 0), 8, false},
    };
    for (auto const& c : cases) {
        // The keys are all zero because the family test here compares only rectangles.
        auto const other = MakeTile(0, 0, 0, c.centre, c.side);
        EXPECT_EQ(tile->isFamily(other->getTileBound()), c.family) << c.what;
        // Asked both ways, since the answer must not depend on which tile is the larger.
        EXPECT_EQ(other->isFamily(tile->getTileBound()), c.family) << c.what;
    }
}

// Far from the origin, each tile's edges come from its own centre: the edge
// two neighbours share may differ in its last bits, which is no overlap.
TEST(TileNode, NeighboursWhoseSharedEdgeIsARoundingErrorApartAreNoFamily) {
    double const side = 1222.992452562820;  // a level-15 tile on the map's grid
    Vector3 const centre(-439665.6, 6662252.7, 0);
    auto const tile = MakeTile(15, 0, 0, centre, side);
    // Near y = 6.66 million, neighbouring doubles are about 9.3e-10 apart, so these shifts are one
    // to three such steps. The shift of -1e-9 makes the tiles really overlap by a hair, which a
    // plain comparison with zero would call family.
    for (double shift : {-1e-9, 0.0, 1e-9, 3e-9}) {
        auto const north = MakeTile(15, 1, 0, centre + Vector3(0, side + shift, 0), side);
        EXPECT_FALSE(tile->isFamily(north->getTileBound())) << "shifted by " << shift;
        EXPECT_FALSE(north->isFamily(tile->getTileBound())) << "shifted by " << shift;
    }
    // The tolerance must stay far below a real overlap: this child covers one quarter of the tile.
    auto const child = MakeTile(16, 0, 0, centre + Vector3(side / 4, side / 4, 0), side / 2);
    EXPECT_TRUE(tile->isFamily(child->getTileBound()));
}

TEST(TileTraverser, SetsKeepOneEntryPerNodeAndTheFirstNodeOfAKey) {
    traverser::TileTraverser walker;
    auto const a = MakeTile(3, 1, 2, Vector3(0, 0, 0), 4);
    // A separate object with the same key. Nodes are told apart by identity, so both are visible,
    // while the key table has room for one and keeps the first.
    auto const twin = MakeTile(3, 1, 2, Vector3(0, 0, 0), 4);
    walker.addNode(a);
    walker.addNode(a);
    walker.addNode(twin);
    EXPECT_EQ(walker.getVisibleNodes().size(), 2u);
    ASSERT_EQ(walker.getVisibleNodeKeyTable().size(), 1u);
    EXPECT_EQ(walker.getVisibleNodeKeyTable().begin()->second, a);
    EXPECT_TRUE(walker.isVisibleNode(twin));

    walker.addLeafNode(a);
    walker.addLeafNode(a);
    EXPECT_EQ(walker.getLeafNodes().size(), 1u);

    traverser::ITileTraverser::NodeList created{a, twin};
    walker.setCreatedNodes(created);
    // Handing the traverser its own list must leave the list intact rather than clear it before
    // copying.
    walker.setCreatedNodes(walker.getCreatedNodes());
    walker.reset();
    EXPECT_TRUE(walker.getVisibleNodes().empty());
    EXPECT_TRUE(walker.getVisibleNodeKeyTable().empty());
    EXPECT_TRUE(walker.getLeafNodes().empty());
    EXPECT_EQ(walker.getCreatedNodes(), created);
    EXPECT_EQ(walker.getMaxHeight(), 0.0f);
    // Without a camera nothing is in view.
    EXPECT_FALSE(walker.enterNode(a));
}

TEST(TileTraverser, ThreeDimensionalVariantKeepsTheHighestLeafTopUntilReset) {
    traverser::Tile3dTraverser walker;
    walker.addLeafNode(MakeTile(1, 0, 0, Vector3(0, 0, 0), 2, -3.0));
    walker.addLeafNode(MakeTile(1, 0, 1, Vector3(2, 0, 0), 2, -0.5));
    // The maximum starts at 0, so tops below the ground do not lower it.
    EXPECT_EQ(walker.getMaxHeight(), 0.0f);
    walker.addLeafNode(MakeTile(1, 1, 0, Vector3(0, 2, 0), 2, 12.5));
    walker.addLeafNode(MakeTile(1, 1, 1, Vector3(2, 2, 0), 2, 40.0));
    // A lower leaf after the highest one must not pull the maximum back down.
    walker.addLeafNode(MakeTile(1, 1, 2, Vector3(4, 2, 0), 2, 12.5));
    EXPECT_EQ(walker.getMaxHeight(), 40.0f);
    EXPECT_EQ(walker.getLeafNodes().size(), 5u);
    walker.reset();
    EXPECT_EQ(walker.getMaxHeight(), 0.0f);
}

}  // namespace
}  // namespace varmo::scene
