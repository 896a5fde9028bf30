// The two policies that load beyond what is visible: the visible-and-adjacent
// policy and the leaf-node policy, on the real tile systems.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "scene/PolicyTestSupport.h"
#include "support/SceneDoubles.h"
#include "varmo/base/command/Command.h"
#include "varmo/base/event/Event.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/layer/policy/LayerCacheUpdator.h"
#include "varmo/scene/layer/policy/LeafNode.h"
#include "varmo/scene/layer/policy/VisibleAndAdjacentNode.h"
#include "varmo/scene/terrain/TileTypes.h"

namespace varmo::scene {
namespace {

using base::command::CommandStatus;
using layer::policy::LayerCacheUpdator;
using layer::policy::LayerPolicyOption;
using layer::policy::LeafNode;
using layer::policy::VisibleAndAdjacentNode;
using terrain::TileKey;
using testing::MakeDrawableShape;
using testing::PolicyFixture;
using Keys = PolicyFixture::Keys;
using ShapePtr = std::shared_ptr<node::shape::IShape>;

// Notes, for every shape handed over, whether the frustum test was on.
class FrustumNotingCollector : public test::BasicShapeCollector {
public:
    // The flag is noted before the call is passed on, so the collector behaves as its base does
    // and only adds the record.
    void checkFrustum(bool check) override {
        _check = check;
        BasicShapeCollector::checkFrustum(check);
    }
    void addShapes(ShapePtr const& shape) override {
        tested.push_back(_check);
        BasicShapeCollector::addShapes(shape);
    }
    // One entry for each call of addShapes, in call order, so a shape's place in the collected
    // list can be used as the index here.
    std::vector<bool> tested;

private:
    bool _check = true;
};

// The parts of the adjacent policy a test looks at from inside.
class AdjacentProbe : public VisibleAndAdjacentNode {
public:
    using VisibleAndAdjacentNode::_getBaseLevel;
    using VisibleAndAdjacentNode::_isFamily;
    using VisibleAndAdjacentNode::VisibleAndAdjacentNode;
};

// A leaf policy whose tests can make one creating tile vanish on its own,
// which the quadtree never does (siblings merge together, a split child's
// own children join the same holder).
class LeafProbe : public LeafNode {
public:
    using LeafNode::LeafNode;
    // Takes one creating tile out of the policy's books. The lookup throws for a key that is not
    // being created, so a wrong key in a test shows at once. The holder is copied first because
    // its entry is erased below, and the policy's own clean-up runs while both entries still
    // exist.
    void vanish(TileKey const& key) {
        auto const holder = _creatingHolders.at(key);
        _deleteCreatingContentProcessingContent(key, holder);
        _creatingKeys.erase(key);
        _creatingHolders.erase(key);
    }
};

// Level 12, row 5, column -3 gives level 11, row 2, column -2. Dividing by two would round the
// column to -1, which is a different tile.
TileKey ParentKeyOf(TileKey const& key) {
    // Floor halves: the multi-root system has negative rows and columns.
    return TileKey{terrain::GetLevel(key) - 1, terrain::GetRow(key) >> 1, terrain::GetColumn(key) >> 1};
}

// The layer's own loads go first and into the memory cache, unlike any
// priority or cache setting the policies choose.
void UseHighPriorityCachedContent(PolicyFixture& f) {
    // Call this before attaching a policy, because attaching already issues loads with the option
    // the layer has at that time.
    layer::ContentOption content;
    content.priority = content::kLoadingPriorityHigh;
    content.memoryCache = true;
    f.layer->setContentOption(content);
}

// Shown tiles of `level` in view whose four children are leaves in view.
Keys ParentsOfFourVisibleLeaves(PolicyFixture& f, int level) {
    std::map<TileKey, int> children;
    for (auto const& key : f.leaves(level + 1)) {
        ++children[ParentKeyOf(key)];
    }
    Keys parents;
    for (auto const& [key, count] : children) {
        // A parent with fewer than four is left out: a child may be out of view or split further,
        // and the tests need a full set of four loads under one parent.
        if (count == 4) {
            parents.insert(key);
        }
    }
    return parents;
}

// ------------------------------------------------------ VisibleAndAdjacentNode

class AdjacentTest : public ::testing::Test {
protected:
    // Attaches a probe with the given range and level limits and returns it under its own type, so
    // tests can call the members it opens up.
    std::shared_ptr<AdjacentProbe> attach(PolicyFixture& g, int range, int minLevel = 2, int maxLevel = 17,
                                          bool keepMaxLevel = false) {
        LayerPolicyOption option;
        option.keepMaxLevel = keepMaxLevel;
        auto made = std::make_shared<AdjacentProbe>(option, range);
        g.attach(made, minLevel, maxLevel);
        return made;
    }
    // The set is sorted, so its first entry is the coarsest level and its last the finest. Reading
    // either needs at least one key.
    static std::set<int> LevelsOf(Keys const& keys) {
        std::set<int> levels;
        for (auto const& key : keys) {
            levels.insert(terrain::GetLevel(key));
        }
        return levels;
    }
};

// Without a limit in the way, the base level is the current level minus the range. The layer's
// maximum level caps it.
TEST_F(AdjacentTest, TheBaseLevelFollowsTheRangeAndTheMaximumLevel) {
    struct Case {
        int maxLevel;
        int range;
        int base;
    };
    // At current level 15, range 2 gives 15 - 2 = 13. With a maximum of 12 the result 13 is too
    // fine and becomes 12, and range 0 leaves 15.
    for (Case const c : {Case{20, 2, 13}, Case{12, 2, 12}, Case{20, 0, 15}}) {
        PolicyFixture f;
        f.go(15);
        auto const policy = attach(f, c.range, 2, c.maxLevel);
        // The expected numbers hold only for this current level, so a change in the camera's
        // height bands stops the case here.
        ASSERT_EQ(f.tiles.tiles->getCurrentLevel(), 15);
        EXPECT_EQ(policy->_getBaseLevel(), c.base) << c.maxLevel << " " << c.range;
    }
}

TEST_F(AdjacentTest, RangeZeroServesTheCurrentLevelAndFiner) {
    PolicyFixture f;
    f.go(14);
    attach(f, 0);
    // With level 14 answered, whatever is pending after the next move was asked for by that move.
    f.deliverAll();
    f.go(15);
    // Every leaf of level 15 and finer the traverser reports loads, and
    // nothing coarser.
    Keys wanted;
    for (auto const& node : f.tiles.traverser().getLeafNodes()) {
        if (node->getLevel() >= 15) {
            wanted.insert(node->getKey());
        }
    }
    ASSERT_FALSE(wanted.empty());
    EXPECT_EQ(f.pendingKeys(), wanted);
    EXPECT_EQ(*LevelsOf(f.pendingKeys()).begin(), 15);
}

// The policy keeps the layer's priority for tiles in view and lowers it in two steps for the rest,
// so neighbours never compete with what is on screen.
TEST_F(AdjacentTest, AdjacentTilesLoadAtLowerPrioritiesThanTilesInView) {
    PolicyFixture f;
    f.go(12);
    UseHighPriorityCachedContent(f);
    attach(f, 2);
    std::map<std::string, int> seen;
    for (auto const& request : f.content->requests) {
        auto const& node = f.tiles.tiles->findNode(request.option.tileKey);
        ASSERT_NE(node, nullptr);
        // The view is asked first, so a tile in view at another level still counts as in view and
        // keeps the layer's settings.
        if (node->isInFrustum()) {
            ++seen["in view"];
            EXPECT_EQ(request.option.priority, content::kLoadingPriorityHigh);
            EXPECT_TRUE(request.option.memoryCache);
        } else if (node->getLevel() == 12) {
            ++seen["beside, current level"];
            EXPECT_EQ(request.option.priority, content::kLoadingPriorityNormal);
            // The layer's cache setting still holds here; it is dropped only for tiles that are
            // both out of view and off the current level.
            EXPECT_TRUE(request.option.memoryCache);
        } else {
            ++seen["beside, other level"];
            EXPECT_EQ(request.option.priority, content::kLoadingPriorityLow);
            EXPECT_FALSE(request.option.memoryCache);
        }
    }
    EXPECT_EQ(seen.size(), 3u) << "every kind of tile is in the case";
}

// Follows one parent through a zoom in. Each loading child adds one to the parent's hold count and
// each finished one takes one away; at 0 the parent is due, and the next extraction removes it.
TEST_F(AdjacentTest, LoadingChildrenHoldTheirParentWhichIsDrawnFirstAndGoesAfterTheLast) {
    PolicyFixture f;
    f.go(10);
    auto const policy = attach(f, 0);
    // The parent needs content of its own before the zoom, or there would be nothing to hold.
    f.deliverAll();
    f.go(11);
    auto const parents = ParentsOfFourVisibleLeaves(f, 10);
    ASSERT_FALSE(parents.empty());
    auto const parent = *parents.begin();
    ASSERT_EQ(policy->getHeldTiles().count(parent), 1u);
    EXPECT_EQ(policy->getHeldTiles().at(parent).holdCount, 4);

    // Indexes are kept rather than references to the requests, since the list of requests can
    // grow.
    std::vector<std::size_t> children;
    for (auto const index : f.content->pending()) {
        if (ParentKeyOf(f.content->requests[index].option.tileKey) == parent) {
            children.push_back(index);
        }
    }
    ASSERT_EQ(children.size(), 4u);
    auto const parentShape = f.layer->getContentTiles().at(parent);
    for (std::size_t i = 0; i < 3; ++i) {
        f.content->deliver(children[i], MakeDrawableShape());
    }
    // Four children held the parent and three have arrived, which leaves 4 - 3 = 1.
    EXPECT_EQ(policy->getHeldTiles().at(parent).holdCount, 1);
    FrustumNotingCollector collector;
    policy->extractVisibleShape(&collector);
    auto const& drawn = collector.getShapes();
    // A shape that was not drawn gets the size of the list as its place, which is why the parent's
    // place is checked against that size first.
    auto const at = [&](ShapePtr const& shape) {
        return std::find(drawn.begin(), drawn.end(), shape) - drawn.begin();
    };
    ASSERT_LT(at(parentShape), static_cast<long>(drawn.size()));
    for (std::size_t i = 0; i < 3; ++i) {
        auto const child = f.layer->getContentTiles().at(f.content->requests[children[i]].option.tileKey);
        EXPECT_LT(at(parentShape), at(child)) << "the coarser fallback first";
    }

    f.content->deliver(children[3], MakeDrawableShape());
    // The completion only brings the count to 0. The parent stays shown until an extraction, so no
    // frame falls between the old picture and the new one.
    EXPECT_EQ(policy->getHeldTiles().at(parent).holdCount, 0);
    EXPECT_EQ(f.shown().count(parent), 1u);
    // Clears the shapes of the earlier extraction, so the collector holds this frame alone.
    collector.reset();
    policy->extractVisibleShape(&collector);
    EXPECT_EQ(f.shown().count(parent), 0u) << "goes at the next extraction";
    EXPECT_EQ(policy->getHeldTiles().count(parent), 0u);
}

TEST_F(AdjacentTest, ALeafBelowTheBaseLevelGoesAfterTwoExtractionsWithItsRefresh) {
    // Current level 15, range 0: a maximum level of 14 holds the base at 14;
    // raising the maximum lifts it to 15, so the shown level-14 leaves fall
    // below it with no load of their family running.
    PolicyFixture f;
    f.go(15);
    auto const policy = attach(f, 0, 2, 14);
    // Current level 15 minus range 0 would be 15; the maximum of 14 caps it.
    ASSERT_EQ(policy->_getBaseLevel(), 14);
    // Every tile is served from a stale copy, so each has a refresh running.
    std::map<TileKey, std::size_t> refreshes;
    for (auto const index : f.content->pending()) {
        // Answers the load with a stale copy and returns the index of the refresh that follows. A
        // negative value means that no refresh was issued.
        auto const refresh = f.content->deliverStale(index, MakeDrawableShape());
        ASSERT_GE(refresh, 0);
        refreshes[f.content->requests[index].option.tileKey] = static_cast<std::size_t>(refresh);
    }
    auto const below = PolicyFixture::OfLevel(f.shown(), 14);
    ASSERT_FALSE(below.empty());
    // The camera does not move, so no tile event reports the change; the policy has to notice the
    // new base level during extraction.
    f.layer->setMaxLevel(20);
    test::BasicShapeCollector collector;
    // The first extraction enters the tiles as held with a count of 0, and the second removes them
    // and cancels their refreshes. Between the two they are still drawn and the refreshes still
    // run.
    policy->extractVisibleShape(&collector);
    for (auto const& key : below) {
        ASSERT_EQ(policy->getHeldTiles().count(key), 1u) << "due";
        EXPECT_EQ(policy->getHeldTiles().at(key).holdCount, 0);
        EXPECT_EQ(f.shown().count(key), 1u) << "but there until the next extraction";
        EXPECT_EQ(f.content->requests[refreshes.at(key)].command->getStatus(), CommandStatus::Ready);
    }
    policy->extractVisibleShape(&collector);
    for (auto const& key : below) {
        EXPECT_EQ(f.shown().count(key), 0u);
        EXPECT_EQ(policy->getHeldTiles().count(key), 0u);
        EXPECT_EQ(f.content->requests[refreshes.at(key)].command->getStatus(), CommandStatus::Cancelled);
    }
    EXPECT_FALSE(PolicyFixture::OfLevel(f.shown(), 15).empty()) << "the served levels stay";
}

TEST_F(AdjacentTest, BelowTheMinimumLevelNothingIsDrawnAndHoldsAreForgottenForGood) {
    PolicyFixture f;
    f.go(10);
    auto const policy = attach(f, 0);
    f.deliverAll();
    f.go(11);
    auto const parent = *ParentsOfFourVisibleLeaves(f, 10).begin();
    ASSERT_EQ(policy->getHeldTiles().at(parent).holdCount, 4);
    // Copied now, to be compared after the extraction that must leave the layer's content alone.
    auto const shownBefore = f.shown();

    // The current level is 11, so a minimum of 12 puts the whole view below the layer's range.
    f.layer->setMinLevel(12);
    test::BasicShapeCollector collector;
    policy->extractVisibleShape(&collector);
    EXPECT_EQ(collector.getShapeCount(), 0);
    EXPECT_TRUE(policy->getHeldTiles().empty());
    EXPECT_EQ(f.shown(), shownBefore) << "content stays in the layer";

    // Back above the minimum: the parent, no leaf any more, becomes due. The
    // loads that held it before must not count it down again, or its count
    // would stay below 0 and keep it on screen for good.
    f.layer->setMinLevel(2);
    policy->extractVisibleShape(&collector);
    ASSERT_EQ(policy->getHeldTiles().count(parent), 1u);
    // The four old child loads finish here. Counting each of them against the new entry, which
    // starts at 0, would end at -4.
    f.deliverAll();
    for (auto const& [key, held] : policy->getHeldTiles()) {
        EXPECT_GE(held.holdCount, 0) << terrain::GetLevel(key);
    }
    policy->extractVisibleShape(&collector);
    EXPECT_EQ(f.shown().count(parent), 0u);
}

// With the flag set, a leaf finer than the maximum level is served by its ancestor at that level,
// although the ancestor is no leaf itself.
TEST_F(AdjacentTest, KeepingTheMaximumLevelLoadsTheAncestorOfDeeperLeaves) {
    PolicyFixture f;
    f.go(12);
    // Current level 12 minus range 4 gives a base of 8, so the maximum of 10 does not cap it and
    // levels 8 to 10 are served.
    auto const policy = attach(f, 4, 2, 10, true);
    Keys ancestors;
    for (auto const& node : f.tiles.traverser().getLeafNodes()) {
        if (node->getLevel() > 10) {
            auto ancestor = node->getParent();
            // The climb starts at the parent: a level-11 leaf is done at once, and a level-12 leaf
            // takes one more step to reach level 10.
            while (ancestor->getLevel() > 10) {
                ancestor = ancestor->getParent();
            }
            // Leaves under the same ancestor give the same key, and the set keeps it once.
            ancestors.insert(ancestor->getKey());
        }
    }
    ASSERT_FALSE(ancestors.empty());
    for (auto const& key : ancestors) {
        EXPECT_EQ(f.pendingKeys().count(key), 1u);
    }
    EXPECT_EQ(*LevelsOf(f.pendingKeys()).rbegin(), 10) << "nothing deeper than the maximum";
    f.deliverAll();
    test::BasicShapeCollector collector;
    policy->extractVisibleShape(&collector);
    for (auto const& key : ancestors) {
        EXPECT_EQ(f.shown().count(key), 1u) << "not a leaf, but at the maximum level: kept";
        // Having no entry here means that the tile is not due for removal, even with its children
        // in the tree.
        EXPECT_EQ(policy->getHeldTiles().count(key), 0u);
    }

    // Without the flag the deeper leaves load themselves.
    PolicyFixture g;
    g.go(12);
    attach(g, 4, 2, 10, false);
    EXPECT_EQ(*LevelsOf(g.pendingKeys()).rbegin(), 12);
}

// Gives the family test keys around one leaf and expects the same answers from the single-root and
// the multi-root system.
TEST_F(AdjacentTest, TheFamilyTestAgreesOnBothTileSystems) {
    struct Case {
        char const* what;
        int dLevel;  // relative to the leaf
        int dRow;
        int dColumn;
        bool family;
    };
    Case const cases[] = {
        {"the tile itself", 0, 0, 0, true},    {"parent", -1, 0, 0, true},
        {"grandparent", -2, 0, 0, true},       {"first child", 1, 0, 0, true},
        {"last grandchild", 2, 3, 3, true},    {"neighbour", 0, 0, 1, false},
        {"neighbour's child", 1, 0, 2, false}, {"neighbour's parent", -1, 0, 1, false},
    };
    for (bool multiRoot : {false, true}) {
        PolicyFixture f(multiRoot);
        f.go(11);
        auto const policy = attach(f, 0);
        // A leaf in view with an even row and column, so its parent's
        // neighbour is not its own ancestor.
        std::shared_ptr<terrain::ITileNode> leaf;
        for (auto const& node : f.tiles.traverser().getLeafNodes()) {
            // Multiples of four survive two levels of halving without a remainder, so the offsets
            // in the table mean the same for whichever leaf is found.
            if (node->getLevel() == 11 && node->getRow() % 4 == 0 && node->getColumn() % 4 == 0) {
                leaf = node;
                break;
            }
        }
        ASSERT_NE(leaf, nullptr) << multiRoot;
        for (Case const& c : cases) {
            int const level = leaf->getLevel() + c.dLevel;
            // For row 8, two levels up gives 8 >> 2 = 2 and two levels down gives 8 << 2 = 32; the
            // last grandchild adds 3 and is row 35.
            auto const scale = [&](int v) { return c.dLevel >= 0 ? (v << c.dLevel) : (v >> -c.dLevel); };
            TileKey const key{level, scale(leaf->getRow()) + c.dRow, scale(leaf->getColumn()) + c.dColumn};
            // The bound comes from the key, as the children and grandchildren of a leaf have no
            // nodes in the tree.
            auto const box = f.tiles.tiles->getNodeBound(key);
            EXPECT_EQ(AdjacentProbe::_isFamily(leaf, key, box), c.family)
                << c.what << " multi-root " << multiRoot;
        }
    }
}

// Covers two special results: an answer that carries no shape, and a refresh that arrives after
// its tile has become held.
TEST_F(AdjacentTest, ResultsThatAreNoShapeAndRefreshesOfHeldTiles) {
    PolicyFixture f;
    f.go(10);
    auto const policy = attach(f, 0);
    auto const first = f.content->pending().front();
    auto const empty = f.content->requests[first].option.tileKey;
    // A plain event has no shape in it. The layer still stores an entry for the tile, with a null
    // shape, and that entry marks the tile as loaded.
    f.content->deliver(first, std::make_shared<base::event::Event>());
    auto const refresh = f.content->deliverStale(f.content->pending().front(), MakeDrawableShape());
    ASSERT_GE(refresh, 0);
    auto const refreshed = f.content->requests[static_cast<std::size_t>(refresh)].option.tileKey;
    for (auto const index : f.content->pending()) {
        // The refresh is left running on purpose, so that it can arrive after the zoom below.
        if (index != static_cast<std::size_t>(refresh)) {
            f.content->deliver(index, MakeDrawableShape());
        }
    }
    ASSERT_EQ(f.layer->getContentTiles().at(empty), nullptr);
    test::BasicShapeCollector collector;
    policy->extractVisibleShape(&collector);
    EXPECT_EQ(collector.getShapeCount(), static_cast<int>(f.shown().size()) - 1)
        << "the empty entry is skipped";
    auto const issued = f.content->requests.size();
    // The same place again: a tile with a null entry must not be asked for a second time, or each
    // update would repeat the request.
    f.go(10);
    EXPECT_EQ(f.content->requests.size(), issued) << "an empty result counts as loaded";

    // Zooming in holds the refreshed tile; its refresh reaches the record
    // the extraction draws from.
    f.go(11);
    ASSERT_EQ(policy->getHeldTiles().count(refreshed), 1u);
    auto const fresh = MakeDrawableShape();
    EXPECT_TRUE(f.content->deliver(static_cast<std::size_t>(refresh), fresh));
    EXPECT_EQ(f.layer->getContentTiles().at(refreshed), fresh);
    // The layer's table and the held record each have the shape, and both must get the new one;
    // otherwise the old shape would still be drawn.
    EXPECT_EQ(policy->getHeldTiles().at(refreshed).shape, fresh);
}

// Resetting cancels the loads, drops content and holds, and asks again for the tiles of the
// present tree. Disabling does the same clean-up but leaves nothing pending.
TEST_F(AdjacentTest, DisableCancelsDropsAndForgetsAndResetStartsOver) {
    PolicyFixture f;
    f.go(10);
    auto const policy = attach(f, 0);
    f.deliverAll();
    f.go(11);
    // Taken before the reset, which issues new requests that must not be mistaken for the
    // cancelled ones.
    auto const loads = f.content->pending();
    ASSERT_FALSE(loads.empty());
    ASSERT_FALSE(policy->getHeldTiles().empty());
    policy->reset();
    for (auto const index : loads) {
        EXPECT_EQ(f.content->requests[index].command->getStatus(), CommandStatus::Cancelled);
    }
    EXPECT_TRUE(f.shown().empty());
    EXPECT_TRUE(policy->getHeldTiles().empty());
    EXPECT_FALSE(f.content->pending().empty()) << "requested again";
    f.layer->setEnable(false);
    EXPECT_TRUE(f.content->pending().empty());
    EXPECT_TRUE(policy->getPendingLoads().empty());
    EXPECT_FALSE(policy->getCacheUpdator()->isEnable());
}

// ---------------------------------------------------------------- LeafNode

class LeafTest : public ::testing::Test {
protected:
    static std::shared_ptr<LeafProbe> attach(PolicyFixture& g, int minLevel = 2) {
        auto made = std::make_shared<LeafProbe>(LayerPolicyOption());
        g.attach(made, minLevel, 17);
        return made;
    }
    // Level 12 shown, then zoomed in: the level-12 tiles hold their loading
    // children.
    static std::shared_ptr<LeafProbe> Splitting(PolicyFixture& f) {
        f.go(12);
        auto made = attach(f);
        f.deliverAll();
        f.go(13);
        return made;
    }
    // Level 13 shown, then zoomed out: the level-13 tiles wait, held, for
    // their parents. Answers the level-13 tiles that were shown.
    static std::pair<std::shared_ptr<LeafProbe>, Keys> Merging(PolicyFixture& f) {
        f.go(13);
        auto made = attach(f);
        f.deliverAll();
        // Read before zooming out, so the set names the tiles that were shown at that moment
        // whatever the policy does with them later.
        auto level13 = PolicyFixture::OfLevel(f.shown(), 13);
        f.go(12);
        return {made, level13};
    }
    // The pending creating loads of the children of `parent`, by index.
    static std::vector<std::size_t> ChildLoads(PolicyFixture& f, TileKey const& parent) {
        std::vector<std::size_t> out;
        for (auto const index : f.content->pending()) {
            if (ParentKeyOf(f.content->requests[index].option.tileKey) == parent) {
                out.push_back(index);
            }
        }
        return out;
    }
};

// The parent stays shown while its children load, and finished children are parked out of sight.
// The last completion removes the parent and shows all four, so the two levels are never shown
// together.
TEST_F(LeafTest, ASplitKeepsTheParentUntilItsFourChildrenSwapInOneCall) {
    PolicyFixture f;
    f.go(12);
    auto const policy = attach(f);
    // This policy has no cache updator, and its requests accordingly carry none.
    EXPECT_EQ(policy->getCacheUpdator(), nullptr);
    f.deliverAll();
    f.go(13);
    auto const parent = *ParentsOfFourVisibleLeaves(f, 12).begin();
    auto const loads = ChildLoads(f, parent);
    ASSERT_EQ(loads.size(), 4u);
    for (auto const index : loads) {
        EXPECT_EQ(f.content->requests[index].updator, nullptr);
    }
    // One count for each child still loading under this holder.
    EXPECT_EQ(policy->getHolderWaitCounts().at(parent), 4);
    for (std::size_t i = 0; i < 3; ++i) {
        f.content->deliver(loads[i], MakeDrawableShape());
    }
    // Three finished children change nothing on screen: the parent remains and its children are
    // not shown yet.
    EXPECT_EQ(f.shown().count(parent), 1u);
    EXPECT_TRUE(PolicyFixture::OfLevel(f.shown(), 13).empty() ||
                ParentKeyOf(*PolicyFixture::OfLevel(f.shown(), 13).begin()) != parent);
    test::BasicShapeCollector collector;
    policy->extractVisibleShape(&collector);
    auto const& drawn = collector.getShapes();
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), f.layer->getContentTiles().at(parent)), drawn.end())
        << "the parent stays drawn while visible";

    // The swap happens within this one completion.
    f.content->deliver(loads[3], MakeDrawableShape());
    EXPECT_EQ(f.shown().count(parent), 0u);
    for (auto const index : loads) {
        EXPECT_EQ(f.shown().count(f.content->requests[index].option.tileKey), 1u);
    }
    EXPECT_TRUE(policy->getHolderWaitCounts().empty() || policy->getHolderWaitCounts().count(parent) == 0);
    EXPECT_EQ(policy->getCompletedChildren().count(parent), 0u);
}

// Zooming twice without any delivery makes loading tiles split themselves. Their loads serve
// nobody any more, and the waiting counts must follow.
TEST_F(LeafTest, AChildThatSplitsMidLoadIsCancelledAndTheCountFollowsTheLiveLoads) {
    PolicyFixture f;
    auto const policy = Splitting(f);
    auto const before = f.content->pending();
    f.go(14);
    int cancelled = 0;
    for (auto const index : before) {
        auto const& key = f.content->requests[index].option.tileKey;
        auto const& node = f.tiles.tiles->findNode(key);
        // A load still makes sense only if its tile is in the tree and has not split.
        bool const current = node && node->isLeaf();
        EXPECT_EQ(f.content->requests[index].command->getStatus() == CommandStatus::Cancelled, !current);
        cancelled += current ? 0 : 1;
    }
    ASSERT_GT(cancelled, 0);
    std::map<TileKey, int> live;
    for (auto const& [key, command] : policy->getCreatingLoads()) {
        auto const holder = policy->getCreatingHolders().at(key);
        // A tile entered as its own holder has no shown ancestor waiting for it, so it adds to no
        // count.
        if (holder != key) {
            ++live[holder];
        }
    }
    for (auto const& [holder, count] : policy->getHolderWaitCounts()) {
        // A holder without live loads reads as 0 here, so a count left over from a cancelled load
        // is caught.
        EXPECT_EQ(count, live[holder]);
    }
}

// The reverse of a split: after a zoom out the four children stay on screen in place of their
// parent, and the parent's completion removes them all at once.
TEST_F(LeafTest, MergedChildrenStayHeldAndDrawnTestedUntilTheParentArrives) {
    PolicyFixture f;
    f.go(13);
    auto const policy = attach(f);
    f.deliverAll();
    auto const parent = *ParentsOfFourVisibleLeaves(f, 12).begin();
    Keys children;
    for (auto const& key : f.shown()) {
        if (ParentKeyOf(key) == parent) {
            children.insert(key);
        }
    }
    ASSERT_EQ(children.size(), 4u);
    f.go(12);
    ASSERT_EQ(policy->getRemovingHeldNodes().count(parent), 1u);
    // The exact set matters: one child too few would vanish early, and one too many would drop a
    // tile the parent does not cover.
    EXPECT_EQ(policy->getRemovingHeldNodes().at(parent), children);
    for (auto const& key : children) {
        EXPECT_EQ(policy->getHeldKeys().count(key), 1u);
    }
    // Two frames are drawn, because extraction must not use up the hold; only the parent's arrival
    // ends it.
    for (int frame = 0; frame < 2; ++frame) {
        FrustumNotingCollector collector;
        policy->extractVisibleShape(&collector);
        for (auto const& key : children) {
            auto const& drawn = collector.getShapes();
            auto const at = std::find(drawn.begin(), drawn.end(), f.layer->getContentTiles().at(key));
            ASSERT_NE(at, drawn.end());
            // The record and the drawn list share their order, so this tells whether the frustum
            // test was on when the child was handed over.
            EXPECT_TRUE(collector.tested[static_cast<std::size_t>(at - drawn.begin())]);
        }
    }
    // The index of the running load for this key, negative if there is none.
    auto const index = f.content->findLoad(parent);
    ASSERT_GE(index, 0);
    // The swap happens within this one completion.
    f.content->deliver(static_cast<std::size_t>(index), MakeDrawableShape());
    EXPECT_EQ(f.shown().count(parent), 1u);
    for (auto const& key : children) {
        EXPECT_EQ(f.shown().count(key), 0u);
        EXPECT_EQ(policy->getHeldKeys().count(key), 0u);
    }
    EXPECT_EQ(policy->getRemovingHeldNodes().count(parent), 0u);
    EXPECT_EQ(policy->getRemovingLoads().count(parent), 0u);
}

// In view at the layer's priority; beside the view at the current level at
// normal priority, never ahead of another layer's tiles in view; off the
// current level last, at low priority.
TEST_F(LeafTest, TilesOutOfViewAndOffTheCurrentLevelLoadLastAtLowPriority) {
    PolicyFixture f;
    f.go(11);
    UseHighPriorityCachedContent(f);
    attach(f);
    f.deliverAll();
    // Requests from this index on belong to the next move, since everything earlier has been
    // delivered.
    auto const issued = f.content->requests.size();
    // A zoom together with a sideways move of 30000 brings in all three kinds of tile within one
    // update.
    f.go(12, 3e4);
    bool deferredSeen = false;
    std::map<std::string, int> seen;
    for (std::size_t i = issued; i < f.content->requests.size(); ++i) {
        auto const& request = f.content->requests[i];
        auto const& node = f.tiles.tiles->findNode(request.option.tileKey);
        ASSERT_NE(node, nullptr);
        // Both conditions are needed: a tile in view is never put off, and neither is one beside
        // the view at the current level.
        bool const deferred = !node->isInFrustum() && node->getLevel() != f.tiles.tiles->getCurrentLevel();
        if (deferred) {
            deferredSeen = true;
            ++seen["off the current level"];
            EXPECT_EQ(request.option.priority, content::kLoadingPriorityLow);
            EXPECT_FALSE(request.option.memoryCache);
            continue;
        }
        // Once a deferred tile has been requested, no other kind may follow. Checking the flag in
        // request order proves that they come last.
        EXPECT_FALSE(deferredSeen) << "handled at the end of the update";
        EXPECT_TRUE(request.option.memoryCache);
        if (node->isInFrustum()) {
            ++seen["in view"];
            EXPECT_EQ(request.option.priority, content::kLoadingPriorityHigh);
        } else {
            ++seen["beside, current level"];
            EXPECT_EQ(request.option.priority, content::kLoadingPriorityNormal);
        }
    }
    EXPECT_EQ(seen.size(), 3u) << "every kind of tile is in the case";
}

// Zooms out and straight back in before the parents arrive. The level-13 tiles are still shown, so
// they need no new load, and the waiting parents are no longer wanted.
TEST_F(LeafTest, ATileCreatedWhileShownIssuesNoLoadAndTheMergeIsCalledOff) {
    PolicyFixture f;
    auto const [policy, level13] = Merging(f);
    auto const merging = f.content->pending();
    ASSERT_FALSE(merging.empty());
    auto const issued = f.content->requests.size();
    f.go(13);
    for (std::size_t i = issued; i < f.content->requests.size(); ++i) {
        EXPECT_EQ(level13.count(f.content->requests[i].option.tileKey), 0u) << "shown already";
    }
    // The parents split again: their removing loads would drop current
    // content, so they are called off.
    for (auto const index : merging) {
        EXPECT_EQ(f.content->requests[index].command->getStatus(), CommandStatus::Cancelled);
    }
    f.deliverAll();
    // Another update at the same place, after all loads have finished, shows that the state has
    // settled.
    f.go(13);
    EXPECT_TRUE(policy->getHeldKeys().empty());
    for (auto const& key : f.leaves(13)) {
        EXPECT_EQ(f.shown().count(key), 1u);
    }
}

TEST_F(LeafTest, BelowTheMinimumLevelHeldContentGoesAndNothingIsDrawn) {
    PolicyFixture f;
    auto const policy = Merging(f).first;
    // A copy, since the extraction empties the policy's own set.
    auto const held = policy->getHeldKeys();
    ASSERT_FALSE(held.empty());
    // The current level is 12, so a minimum of 13 switches drawing off for the whole view.
    f.layer->setMinLevel(13);
    test::BasicShapeCollector collector;
    policy->extractVisibleShape(&collector);
    EXPECT_EQ(collector.getShapeCount(), 0);
    EXPECT_TRUE(policy->getHeldKeys().empty());
    for (auto const& key : held) {
        // Held tiles lose their content here, unlike under the adjacent policy, which leaves
        // content in the layer below the minimum level.
        EXPECT_EQ(f.shown().count(key), 0u);
    }
}

// Zooms out twice in a row. The level-12 parents that were loading leave the tree, and the
// level-13 tiles they were to replace must find a new tile to wait for.
TEST_F(LeafTest, ARemovingLoadWhoseTileLeftTheTreeIsCancelledAndItsTilesPassUp) {
    PolicyFixture f;
    auto const [policy, level13] = Merging(f);
    auto const merging = f.content->pending();
    ASSERT_FALSE(policy->getRemovingLoads().empty());
    // The keys are copied before the move, because the policy's map changes with it.
    Keys removingTiles;
    for (auto const& [key, command] : policy->getRemovingLoads()) {
        removingTiles.insert(key);
    }
    f.go(11);
    for (auto const index : merging) {
        auto const& key = f.content->requests[index].option.tileKey;
        // Only parents that left the tree must be cancelled; one that is still a node may go on
        // loading.
        if (removingTiles.count(key) != 0 && !f.tiles.tiles->findNode(key)) {
            EXPECT_EQ(f.content->requests[index].command->getStatus(), CommandStatus::Cancelled);
        }
    }
    for (auto const& [key, command] : policy->getRemovingLoads()) {
        EXPECT_NE(f.tiles.tiles->findNode(key), nullptr) << "no load for a tile out of the tree";
    }
    // The level-13 tiles still in view wait for the level-11 content now.
    Keys stillHeld;
    for (auto const& key : level13) {
        if (policy->getHeldKeys().count(key) != 0) {
            stillHeld.insert(key);
        }
    }
    EXPECT_FALSE(stillHeld.empty());
    // A delivery can lead to further loads, so several rounds are allowed. The limit of four makes
    // a policy that keeps asking end in failed checks rather than an endless loop.
    for (int round = 0; round < 4 && !f.content->pending().empty(); ++round) {
        f.deliverAll();
    }
    EXPECT_TRUE(policy->getHeldKeys().empty());
    EXPECT_TRUE(PolicyFixture::OfLevel(f.shown(), 13).empty());
    EXPECT_TRUE(PolicyFixture::OfLevel(f.shown(), 12).empty());
}

// Three children are finished and the fourth disappears instead of arriving. No completion is left
// to trigger the swap, so the end of the update has to do it.
TEST_F(LeafTest, ParkedChildrenAreShownOnceTheirLastLoadIsCancelled) {
    PolicyFixture f;
    auto const policy = Splitting(f);
    auto const parent = *ParentsOfFourVisibleLeaves(f, 12).begin();
    auto const loads = ChildLoads(f, parent);
    ASSERT_EQ(loads.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        f.content->deliver(loads[i], MakeDrawableShape());
    }
    ASSERT_EQ(policy->getCompletedChildren().at(parent).size(), 3u);
    policy->vanish(f.content->requests[loads[3]].option.tileKey);
    EXPECT_EQ(f.content->requests[loads[3]].command->getStatus(), CommandStatus::Cancelled);
    // Shown at the end of the update, not left parked.
    f.tiles.tiles->dispatch(base::event::Event(f.tiles.tiles.get(), 5));
    EXPECT_EQ(f.shown().count(parent), 0u);
    for (std::size_t i = 0; i < 3; ++i) {
        // The three parked children are shown although the set of four was never completed.
        EXPECT_EQ(f.shown().count(f.content->requests[loads[i]].option.tileKey), 1u);
    }
    EXPECT_EQ(policy->getCompletedChildren().count(parent), 0u);
    EXPECT_EQ(policy->getHolderWaitCounts().count(parent), 0u);
    EXPECT_TRUE(policy->getCreatingKeys().empty() ||
                policy->getCreatingKeys().count(f.content->requests[loads[0]].option.tileKey) == 0);
}

TEST_F(LeafTest, DisableReturnsEveryTileToAbsent) {
    PolicyFixture f;
    auto const policy = Splitting(f);
    // One finished child, followed by a zoom out by two levels, leaves tiles in different stages,
    // so the clean-up has more to clear than plain loads.
    f.content->deliver(f.content->pending().front(), MakeDrawableShape());
    f.go(11);
    ASSERT_FALSE(f.content->pending().empty());
    f.layer->setEnable(false);
    EXPECT_TRUE(f.content->pending().empty());
    EXPECT_TRUE(f.shown().empty());
    EXPECT_TRUE(policy->getCreatingLoads().empty());
    EXPECT_TRUE(policy->getRemovingLoads().empty());
    EXPECT_TRUE(policy->getHeldKeys().empty());
    EXPECT_TRUE(policy->getCompletedChildren().empty());
    EXPECT_TRUE(policy->getHolderWaitCounts().empty());
    // Enabling again must ask for the tiles by itself, without waiting for the camera to move.
    f.layer->setEnable(true);
    EXPECT_FALSE(f.content->pending().empty()) << "starts over";
}

// ------------------------------------------------------------- camera paths

// Zooms across levels, fast pans and a zoom jump; after each frame some loads
// complete, then the frame is drawn.
struct PathStep {
    int level;
    double dx;
};
// Builds 20 frames: seven zooming in, four panning, one jump out from level 14 to 9, three fast
// pans, four zooming in again and one last jump out. The jumps skip levels, so tiles must pass
// through several merges in one update.
std::vector<PathStep> TreePolicyPath() {
    std::vector<PathStep> path;
    for (int level = 8; level <= 14; ++level) {
        path.push_back({level, 0});
    }
    for (int i = 1; i <= 4; ++i) {
        path.push_back({14, i * 2.5e3});
    }
    // The last pan also ended at 1e4, so this frame changes the level alone.
    path.push_back({9, 1e4});
    for (int i = 1; i <= 3; ++i) {
        path.push_back({9, 1e4 + i * 6e4});
    }
    for (int level = 10; level <= 13; ++level) {
        path.push_back({level, 2e5});
    }
    path.push_back({10, 2e5});
    return path;
}

// Delivers every other pending load, oldest first.
void DeliverHalf(PolicyFixture& f) {
    // The list is fetched once, before any delivery, as each delivery changes what is pending.
    // With five loads, the first, third and fifth complete and two stay behind for later frames.
    auto const pending = f.content->pending();
    for (std::size_t i = 0; i < pending.size(); i += 2) {
        f.content->deliver(pending[i], MakeDrawableShape());
    }
}

// A tile is either loading or shown. Both at once would mean that content already present was
// requested again.
void ExpectNoKeyPendingAndShown(PolicyFixture& f, std::string const& where) {
    for (auto const& key : f.pendingKeys()) {
        EXPECT_EQ(f.shown().count(key), 0u) << where;
    }
}

TEST(TreePolicyCameraPath, AdjacentInvariantsHoldOnBothTileSystems) {
    for (bool multiRoot : {false, true}) {
        PolicyFixture f(multiRoot);
        f.go(8);
        // The cast relies on the factory building exactly this policy for the call; the second
        // argument gives a range of 1.
        auto const policy = std::static_pointer_cast<VisibleAndAdjacentNode>(
            factory::LayerFactory::CreateVisibleAndAdjacentNode({}, 1));
        f.attach(policy);
        int frame = 0;
        auto const check = [&](std::string const& where) {
            ExpectNoKeyPendingAndShown(f, where);
            // Counts the holds again from the pending loads, each of which lists the family tiles
            // it keeps on screen. The stored counts must match this, or a tile would vanish early
            // or stay for good.
            std::map<TileKey, int> holders;
            for (auto const& [key, data] : policy->getPendingLoads()) {
                EXPECT_NE(f.tiles.tiles->findNode(key), nullptr) << where;
                for (auto const& family : data.familyKeys) {
                    ++holders[family];
                }
            }
            for (auto const& [key, held] : policy->getHeldTiles()) {
                EXPECT_GE(held.holdCount, 0) << where;
                // A held tile that no load refers to reads as 0 here, which is the state of a tile
                // due for removal.
                EXPECT_EQ(held.holdCount, holders[key]) << where;
            }
        };
        for (auto const& step : TreePolicyPath()) {
            std::string const where =
                (multiRoot ? "multi-root frame " : "quadtree frame ") + std::to_string(frame++);
            f.go(step.level, step.dx);
            check(where + " update");
            // Leaving half of the loads open makes them overlap with the next camera step, where
            // holds are easiest to lose or count twice.
            DeliverHalf(f);
            test::BasicShapeCollector collector;
            policy->extractVisibleShape(&collector);
            check(where + " drawn");
        }
        for (int round = 0; round < 6 && !f.content->pending().empty(); ++round) {
            f.deliverAll();
        }
        ASSERT_TRUE(f.content->pending().empty());
        // The path ends at this same place, so with every load answered the update has nothing
        // left to request.
        f.go(10, 2e5);
        test::BasicShapeCollector collector;
        policy->extractVisibleShape(&collector);
        for (auto const& [key, held] : policy->getHeldTiles()) {
            // Without pending loads nothing can hold a tile; entries that remain are only waiting
            // to be removed.
            EXPECT_EQ(held.holdCount, 0) << multiRoot;
        }
        EXPECT_TRUE(f.content->pending().empty());
    }
}

// Takes the same path with the leaf policy. Here the end state can be stated exactly: once all
// loads are done, the shown tiles are the leaves of the tree.
TEST(TreePolicyCameraPath, LeafInvariantsHoldOnBothTileSystems) {
    for (bool multiRoot : {false, true}) {
        PolicyFixture f(multiRoot);
        f.go(8);
        auto const policy = std::static_pointer_cast<LeafNode>(factory::LayerFactory::CreateTreeLeafNode({}));
        f.attach(policy);
        int frame = 0;
        auto const check = [&](std::string const& where) {
            ExpectNoKeyPendingAndShown(f, where);
            std::map<TileKey, int> live;
            for (auto const& loads : {policy->getCreatingLoads(), policy->getRemovingLoads()}) {
                for (auto const& [key, command] : loads) {
                    // A load for a tile that left the tree could never be shown, so none may
                    // survive an update.
                    EXPECT_NE(f.tiles.tiles->findNode(key), nullptr) << where;
                }
            }
            for (auto const& [key, command] : policy->getCreatingLoads()) {
                auto const holder = policy->getCreatingHolders().find(key);
                // Every creating load needs a holder entry, even if the tile is its own holder;
                // the count below is built from these entries.
                ASSERT_NE(holder, policy->getCreatingHolders().end()) << where;
                if (holder->second != key) {
                    ++live[holder->second];
                }
            }
            for (auto const& [holder, count] : policy->getHolderWaitCounts()) {
                EXPECT_GE(count, 0) << where;
                EXPECT_EQ(count, live[holder]) << where;
            }
            for (auto const& key : policy->getHeldKeys()) {
                // A held tile is on screen in place of content still to come, so it must have an
                // entry in the layer.
                EXPECT_EQ(f.shown().count(key), 1u) << where;
            }
        };
        for (auto const& step : TreePolicyPath()) {
            std::string const where =
                (multiRoot ? "multi-root frame " : "quadtree frame ") + std::to_string(frame++);
            f.go(step.level, step.dx);
            check(where + " update");
            DeliverHalf(f);
            // Checked before drawing, because this policy swaps tiles when a load completes and
            // not during extraction.
            check(where + " loads");
            test::BasicShapeCollector collector;
            policy->extractVisibleShape(&collector);
        }
        for (int round = 0; round < 6 && !f.content->pending().empty(); ++round) {
            f.deliverAll();
        }
        ASSERT_TRUE(f.content->pending().empty());
        f.go(10, 2e5);
        EXPECT_TRUE(f.content->pending().empty());
        EXPECT_TRUE(policy->getHeldKeys().empty()) << multiRoot;
        EXPECT_TRUE(policy->getCompletedChildren().empty()) << multiRoot;
        EXPECT_TRUE(policy->getHolderWaitCounts().empty()) << multiRoot;
        // Every leaf of the tree has content and nothing else is left over.
        Keys leaves;
        for (auto const& node : f.tiles.traverser().getLeafNodes()) {
            leaves.insert(node->getKey());
        }
        // Equality rules out both a leaf left without content and an old tile still shown beside
        // its replacement.
        EXPECT_EQ(f.shown(), leaves) << multiRoot;
    }
}

}  // namespace
}  // namespace varmo::scene
