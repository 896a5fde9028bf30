/*
 * Pins down the terrain that has no tiles and no heights: after initialize it owns a traverser and
 * a tile system whose lookups give empty, zero or null answers. A second test covers how setOption
 * computes the detail factor from the two tile resolutions.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "varmo/scene/terrain/DefaultTerrain.h"
#include "varmo/scene/terrain/DefaultTileSystem.h"
#include "varmo/scene/traverser/ITileTraverser.h"

namespace varmo::scene {
namespace {

TEST(DefaultTerrain, InitialiseMakesTraverserAndANeutralTileSystem) {
    terrain::DefaultTerrain ground;
    EXPECT_EQ(ground.getTraverser(), nullptr);
    EXPECT_EQ(ground.getTileSystem(), nullptr);
    ground.initialize();
    ASSERT_NE(ground.getTraverser(), nullptr);
    auto const tiles = ground.getTileSystem();
    ASSERT_NE(tiles, nullptr);
    EXPECT_EQ(tiles->getTerrain(), &ground);
    EXPECT_FALSE(ground.hasHeight());
    EXPECT_EQ(ground.getMaxHeight(), 0.0);
    EXPECT_EQ(ground.getHeightAt(10.0, 20.0), 0.0);

    // The neutral answers of a system that keeps no tiles.
    terrain::TileKey const key{5, 10, 3};
    EXPECT_EQ(tiles->toString(key), "5, 10, 3");
    // Without a key there is nothing to print, and this overload throws where the other queries
    // answer neutrally.
    EXPECT_THROW(tiles->toString(), std::logic_error);
    EXPECT_EQ(tiles->findNode(key), nullptr);
    EXPECT_EQ(tiles->findNodeOrParent(key), nullptr);
    EXPECT_EQ(tiles->getRow(3, 1e6), 0);
    EXPECT_EQ(tiles->getLevelAtHeight(1e6), 0);
    EXPECT_EQ(tiles->getTileInfoPerLevel(0).scale, 1.0);
    EXPECT_EQ(tiles->getTileInfoPerLevel(25).height, 0.0);
    // The result is a pointer to a callable, hence the dereference before the call.
    auto const address = tiles->getTileUriFunc(std::make_shared<terrain::TileUriFuncData>());
    EXPECT_TRUE((*address)(key, "_Dec12_").getUri().empty());

    // update never does work, whatever the flag.
    ground.needUpdate();
    ground.update();
    // The flag set by needUpdate is still up, because this update does not clear it.
    EXPECT_TRUE(ground.isUpdate());

    tiles->release();
    EXPECT_EQ(tiles->getTerrain(), nullptr);
}

TEST(TerrainBase, SetOptionDerivesTheDetailFactor) {
    terrain::DefaultTerrain ground;
    terrain::TerrainOption option;
    option.maxLevel = 19;
    option.visibleTileResolution = 1024;
    option.unvisibleTileResolution = 512;
    option.detailFactor = 7.0;
    ground.setOption(option);
    EXPECT_EQ(ground.getOption().maxLevel, 19);
    // The 7.0 passed in is overwritten: 1024 / 512 = 2.0. Callers steer the factor through the
    // resolutions.
    EXPECT_EQ(ground.getOption().detailFactor, 2.0);
    EXPECT_EQ(terrain::TerrainOption().detailFactor, 1.0);
    EXPECT_EQ(terrain::TerrainOption().visibleTileResolution, 512.0);
}

}  // namespace
}  // namespace varmo::scene
