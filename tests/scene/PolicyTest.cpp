#include <gtest/gtest.h>

#include <iostream>
#include <map>

#include "scene/TileFixture.h"

namespace varmo::scene {
namespace {

TEST(PolicyExplore, Levels) {
    testing::TileFixture f;
    double const x = 1.2e6, y = 4.1e6;
    for (int level : {9, 10, 11, 10}) {
        f.place(x, y, level);
        f.update();
        std::map<int, int> leaves, visible;
        for (auto const& n : f.traverser().getVisibleNodes()) {
            visible[n->getLevel()]++;
            if (n->isLeaf() && n->isInFrustum()) leaves[n->getLevel()]++;
        }
        std::cout << "place " << level << " current " << f.tiles->getCurrentLevel() << " in:" << f.tiles->getCameraInNode().size()
                  << " out:" << f.tiles->getCameraOutNode().size() << " rem:" << f.tiles->getRemovedNode().size() << "\n";
        for (auto [l, c] : leaves) std::cout << "  leaf L" << l << " " << c << "\n";
        for (auto [l, c] : visible) std::cout << "  vis L" << l << " " << c << "\n";
    }
}

}  // namespace
}  // namespace varmo::scene
