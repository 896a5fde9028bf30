/*
 * Drives a camera over the real quadtree through a zoom in, a pan, a tilt, a full turn and a zoom
 * out, and checks after each step that the tree, the registry and the traverser's lists agree. A
 * listener on the Changed event gathers weak handles to the created nodes on the way. At the end
 * the tiles are released and those handles must have expired.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "scene/TileFixture.h"
#include "varmo/base/functional/Delegate.h"

namespace varmo::scene {
namespace {

using terrain::TileKey;
using testing::TileFixture;

// Every key of the tree below a node, and the deepest level.
void Collect(terrain::ITileNode const& node, std::set<TileKey>& keys, int& deepest) {
    keys.insert(node.getKey());
    // The maximum is taken against the caller's value, so deepest has to start no higher than the
    // root's level; 0 does.
    deepest = std::max(deepest, node.getLevel());
    for (int i = 0; i < node.getChildrenCount(); ++i) {
        if (auto const child = node.getChildren(i)) {
            Collect(*child, keys, deepest);
        }
    }
}

TEST(TileSystemIntegration, CameraPathKeepsTheTreeConsistent) {
    TileFixture f;
    // The cast holds because the fixture builds a VarmoTileSystem unless it is asked for several
    // roots.
    auto const& varmo = static_cast<terrain::VarmoTileSystem const&>(*f.tiles);
    // Weak handles, since strong ones would keep the nodes alive and spoil the count at the end.
    std::vector<std::weak_ptr<terrain::ITileNode>> seen;
    // Once set this stays set, so the steps after the first bad event fail as well.
    bool createdAndRemoved = false;
    auto const listener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [&](base::event::Event const&) {
            auto const& created = f.tiles->getCreatedNode();
            auto const& removed = f.tiles->getRemovedNode();
            for (auto const& node : created) {
                seen.push_back(node);
                createdAndRemoved |= std::find(removed.begin(), removed.end(), node) != removed.end();
            }
        });
    f.tiles->addEventListener(static_cast<std::uint32_t>(terrain::TileSystemEventType::Changed), listener);

    auto const check = [&](char const* step) {
        f.update();
        std::set<TileKey> tree;
        int deepest = 0;
        Collect(*varmo.getRoot(), tree, deepest);
        std::set<TileKey> registered;
        for (auto const& [key, entry] : f.tiles->getRegistry()) {
            registered.insert(key);
        }
        // Equality covers both directions: a node missing from the registry and an entry whose
        // node has left the tree.
        EXPECT_EQ(tree, registered) << step;
        EXPECT_LE(deepest, f.tiles->getLevelCount() - 1) << step;
        EXPECT_FALSE(createdAndRemoved) << step;
        auto const& frustum = f.camera().getFrustum();
        for (auto const& node : f.traverser().getVisibleNodes()) {
            EXPECT_TRUE(node->getBound()->isInFrustum(frustum)) << step << " " << node->toString();
            EXPECT_LE(node->getLevel(), f.tiles->getCurrentLevel()) << step;
        }
        for (auto const& node : f.traverser().getLeafNodes()) {
            EXPECT_TRUE(node->isLeaf()) << step << " " << node->toString();
        }
        EXPECT_FALSE(f.traverser().getLeafNodes().empty()) << step;
    };

    double const x = 1.2e6;
    double const y = 4.1e6;
    for (int level = 2; level <= 16; ++level) {
        f.place(x, y, level);
        check("zoom");
    }
    for (int i = 1; i <= 5; ++i) {
        f.place(x + i * 150.0, y - i * 90.0, 16);
        check("pan");
    }
    for (int tilt = 10; tilt <= 60; tilt += 10) {
        f.place(x + 750.0, y - 450.0, 16, 0, tilt);
        check("tilt");
    }
    for (int heading = 30; heading <= 360; heading += 30) {
        f.place(x + 750.0, y - 450.0, 16, heading, 60);
        check("rotate");
    }
    for (int level = 15; level >= 3; level -= 3) {
        f.place(x, y, level, 90, 30);
        check("zoom out");
    }
    // The listener captures locals by reference and reads the tile system's lists, so it comes off
    // before the release.
    f.tiles->removeEventListener(static_cast<std::uint32_t>(terrain::TileSystemEventType::Changed), listener);
    // With only a few nodes seen, the expiry count below would prove little.
    ASSERT_GT(seen.size(), 100u);

    // Parent and child handles hold each other until release; the traverser's
    // copy of the last created list is the only other holder.
    f.tiles->release();
    EXPECT_TRUE(f.tiles->getRegistry().empty());
    f.traverser().setCreatedNodes({});
    // Resetting drops the visible and leaf lists but keeps the created list, so both calls are
    // needed to let go of the nodes.
    f.traverser().reset();
    auto const alive = std::count_if(seen.begin(), seen.end(), [](auto const& w) { return !w.expired(); });
    EXPECT_EQ(alive, 0);
}

}  // namespace
}  // namespace varmo::scene
