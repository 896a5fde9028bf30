/*
 * Checks which tiles a layer asks for, shows, keeps, parks or holds as the camera moves, and how
 * refreshes of cached tiles reach a policy. The cache updator is tested first, against a policy
 * that records the updates it is given. The visible-node tests then place the camera, attach a
 * policy, answer the recorded requests by index or all together, and compare the keys the layer
 * shows with the leaves of the tile system. Requests stay in the order they were asked, so an
 * index taken earlier still names its request after the camera has moved. The last test has two
 * layers animate one shape, with a render view supplying the ticks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "scene/PolicyTestSupport.h"
#include "scene/ShapeTestSupport.h"
#include "support/SceneDoubles.h"
#include "support/TestRenderView.h"
#include "varmo/base/command/Command.h"
#include "varmo/base/event/Event.h"
#include "varmo/graphics/material/Material.h"
#include "varmo/graphics/renderable/RenderableMeshpart.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/layer/W8qLayer.h"
#include "varmo/scene/layer/policy/KeepingVisibleNode.h"
#include "varmo/scene/layer/policy/LayerCacheUpdator.h"
#include "varmo/scene/layer/policy/VisibleNode.h"
#include "varmo/scene/layer/policy/animation/ShapeAnimatorOption.h"
#include "varmo/scene/terrain/TileTypes.h"

namespace varmo::scene {
namespace {

using base::command::CommandStatus;
using layer::policy::KeepingVisibleNode;
using layer::policy::LayerCacheUpdator;
using layer::policy::LayerPolicyOption;
using layer::policy::VisibleNode;
using terrain::TileKey;
using testing::MakeDrawableShape;
using testing::PolicyFixture;
using testing::RecordingAnimator;
using Keys = PolicyFixture::Keys;
using ShapePtr = std::shared_ptr<node::shape::IShape>;

// The command has nothing to run, since the updator tests look only at its status: Ready while it
// is untouched, Cancelled once the updator has replaced or dropped it.
std::shared_ptr<base::command::ICommand> NewCommand() {
    return base::command::MakeCommand([] {});
}

// A policy that only notes the refreshed shapes it is given.
class RefreshedPolicy : public layer::policy::LayerPolicyBase {
public:
    // The updator has to exist before any other method runs, because enable(), disable() and
    // updator() all dereference _cacheUpdator without a check.
    RefreshedPolicy() : LayerPolicyBase(LayerPolicyOption()) { _initializeCacheUpdator(); }
    void enable() override { _cacheUpdator->enable(); }
    void disable() override { _cacheUpdator->disable(); }
    void updateTile(TileKey const& key, ShapePtr const& shape) override { updates.emplace_back(key, shape); }

    // The downcast is unchecked. It holds as long as _initializeCacheUpdator() creates a
    // LayerCacheUpdator, and a different updator type there would make every use of this reference
    // undefined.
    LayerCacheUpdator& updator() { return static_cast<LayerCacheUpdator&>(*_cacheUpdator); }

    // Filled in order of arrival, with a null shape recorded like any other, so that a test can
    // tell an update without a shape from no update at all.
    std::vector<std::pair<TileKey, ShapePtr>> updates;
};

// Follows the record of a refresh through the ways it can end without completing: replaced by a
// newer one for the same tile, removed with its tile, or dropped when the policy is disabled. In
// each case the command must be cancelled, otherwise a load nobody waits for would go on.
TEST(LayerCacheUpdator, HoldsOneRefreshPerTileAndCancelsWhatItReplacesOrDrops) {
    RefreshedPolicy policy;
    auto& updator = policy.updator();
    EXPECT_FALSE(updator.isEnable());
    policy.enable();
    TileKey const key{10, 3, 4};
    auto const first = NewCommand();
    auto const second = NewCommand();
    // Both commands are for the same key, so the second takes the place of the first: the first
    // ends Cancelled, the second stays Ready, and the map holds one entry rather than two.
    updator.checkCache(key, first);
    updator.checkCache(key, second);
    EXPECT_EQ(first->getStatus(), CommandStatus::Cancelled);
    EXPECT_EQ(second->getStatus(), CommandStatus::Ready);
    ASSERT_EQ(updator.getRefreshCommands().size(), 1u);
    EXPECT_EQ(updator.getRefreshCommands().at(key), second);

    updator.removeTile(TileKey{9, 1, 1});  // no record: nothing
    EXPECT_EQ(updator.getRefreshCommands().size(), 1u);
    updator.removeTile(key);
    EXPECT_EQ(second->getStatus(), CommandStatus::Cancelled);
    EXPECT_TRUE(updator.getRefreshCommands().empty());

    // Two tiles, so that disabling is seen to cancel every record and not just one.
    auto const a = NewCommand();
    auto const b = NewCommand();
    updator.checkCache(TileKey{10, 0, 0}, a);
    updator.checkCache(TileKey{10, 0, 1}, b);
    policy.disable();
    EXPECT_EQ(a->getStatus(), CommandStatus::Cancelled);
    EXPECT_EQ(b->getStatus(), CommandStatus::Cancelled);
    EXPECT_TRUE(updator.getRefreshCommands().empty());
    EXPECT_FALSE(updator.isEnable());
}

// A completion is tied to its tile when it is made and finds the policy when it is called. The
// three calls cover a drawable shape, an object that is no shape, and a call that comes after the
// policy was disabled.
TEST(LayerCacheUpdator, RefreshCompletionsReachTheEnabledPolicyAsShapes) {
    RefreshedPolicy policy;
    auto& updator = policy.updator();
    policy.enable();
    TileKey const key{10, 3, 4};
    auto const command = NewCommand();
    // Made before checkCache() records the command, so the completion cannot depend on the record
    // existing yet. When it runs it has to look the record up by its key.
    auto const completion = updator.onLoadingComplete(key);
    updator.checkCache(key, command);

    auto const shape = MakeDrawableShape();
    (*completion)(shape);
    ASSERT_EQ(policy.updates.size(), 1u);
    EXPECT_EQ(policy.updates[0].first, key);
    EXPECT_EQ(policy.updates[0].second, shape);
    // The load has finished, so its record is erased without a cancel. Leaving it would make a
    // later removeTile() or disable() cancel a command that has already delivered.
    EXPECT_TRUE(updator.getRefreshCommands().empty());
    EXPECT_EQ(command->getStatus(), CommandStatus::Ready) << "forgotten, not cancelled";

    // Not a shape: an empty shape.
    (*updator.onLoadingComplete(key))(std::make_shared<base::event::Event>());
    ASSERT_EQ(policy.updates.size(), 2u);
    EXPECT_EQ(policy.updates[1].second, nullptr);

    // Made while the policy is enabled and called after disable(). The enabled state therefore has
    // to be tested when the completion runs, not when it is created.
    auto const late = updator.onLoadingComplete(key);
    policy.disable();
    (*late)(MakeDrawableShape());
    EXPECT_EQ(policy.updates.size(), 2u) << "a refresh after disable changes nothing";
}

// The loader may hold a completion longer than the layer lives. Nothing is asserted after the
// call: the test passes if the completion notices that its policy is gone and returns without
// touching it.
TEST(LayerCacheUpdator, ACompletionOutlivingItsPolicyDoesNothing) {
    std::shared_ptr<LayerCacheUpdator::Completion> completion;
    {
        RefreshedPolicy policy;
        policy.enable();
        completion = policy.updator().onLoadingComplete(TileKey{1, 0, 0});
    }
    (*completion)(MakeDrawableShape());
}

// ---------------------------------------------------------------- VisibleNode

class VisibleNodeTest : public ::testing::Test {
protected:
    // Called after the camera is placed, so that enabling the policy already finds visible leaves
    // to load. The result is also kept in the member, which the tests use to reach the updator and
    // the pending loads.
    std::shared_ptr<VisibleNode> attach(bool keepMaxLevel = false, int minLevel = 2, int maxLevel = 17) {
        LayerPolicyOption option;
        option.keepMaxLevel = keepMaxLevel;
        policy = std::static_pointer_cast<VisibleNode>(factory::LayerFactory::CreateVisibleNode(option));
        f.attach(policy, minLevel, maxLevel);
        return policy;
    }
    // The tile system returns no list for an event type without listeners, which counts as zero
    // here. The callers compare with a count taken before attaching, so listeners that belong to
    // others do not matter.
    std::size_t listeners(terrain::TileSystemEventType type) {
        auto const list = f.tiles.tiles->getEventListeners(static_cast<unsigned>(type));
        return list ? list->size() : 0;
    }

    PolicyFixture f;
    // Null until attach() has run. Tests that build a fixture of their own leave it unused.
    std::shared_ptr<VisibleNode> policy;
};

// Walks through a whole life of the policy: enabling registers the listeners and asks for each
// leaf, delivery moves a tile from pending to shown, and disabling takes the listeners and the
// tiles away again.
TEST_F(VisibleNodeTest, EnableListensAndLoadsEveryVisibleLeafOnceWithTheUpdator) {
    f.go(10);
    auto const before = std::vector<std::size_t>{listeners(terrain::TileSystemEventType::CameraIn),
                                                 listeners(terrain::TileSystemEventType::CameraOut),
                                                 listeners(terrain::TileSystemEventType::Removed)};
    attach();
    EXPECT_EQ(listeners(terrain::TileSystemEventType::CameraIn), before[0] + 1);
    EXPECT_EQ(listeners(terrain::TileSystemEventType::CameraOut), before[1] + 1);
    EXPECT_EQ(listeners(terrain::TileSystemEventType::Removed), before[2] + 1);
    ASSERT_EQ(f.leaves().size(), 12u);
    EXPECT_EQ(f.pendingKeys(), f.leaves());
    // Counting requests as well as comparing keys matters, because pendingKeys() is a set and
    // would hide a tile that was asked for twice.
    EXPECT_EQ(f.content->requests.size(), 12u);
    for (auto const& request : f.content->requests) {
        EXPECT_EQ(request.updator, policy->getCacheUpdator());
        EXPECT_EQ(request.option.contentType, f.layer->getContentOption().contentType);
    }
    EXPECT_TRUE(policy->getCacheUpdator()->isEnable());
    EXPECT_TRUE(f.shown().empty());

    EXPECT_EQ(f.deliverAll(), 12);
    EXPECT_EQ(f.shown(), f.leaves());
    EXPECT_TRUE(policy->getPendingLoads().empty());

    f.layer->setEnable(false);
    EXPECT_EQ(listeners(terrain::TileSystemEventType::CameraIn), before[0]);
    EXPECT_EQ(listeners(terrain::TileSystemEventType::Removed), before[2]);
    EXPECT_TRUE(f.shown().empty());
    EXPECT_FALSE(policy->getCacheUpdator()->isEnable());
}

// One tile is shown and eleven are pending when all twelve leaves are announced again. The request
// count must stay at 12, which shows that both states keep a tile from being loaded twice.
TEST_F(VisibleNodeTest, ACameraInForAPendingOrShownTileIssuesNoSecondLoad) {
    f.go(10);
    attach();
    auto const first = f.content->pending().front();
    f.content->deliver(first, MakeDrawableShape());
    // The tile system announces every visible leaf again.
    for (auto const& node : f.tiles.traverser().getVisibleNodes()) {
        if (node->isLeaf()) {
            f.tiles.tiles->addCameraInNode(node);
        }
    }
    f.tiles.tiles->dispatch(base::event::Event(f.tiles.tiles.get(), 2));
    EXPECT_EQ(f.content->requests.size(), 12u);
}

// A cancelled request refuses its delivery, so deliver() returns false and the late content never
// reaches the layer.
TEST_F(VisibleNodeTest, ATileLeavingWhilePendingIsCancelledAndNeverShows) {
    f.go(10);
    attach();
    // Indexes into the request list, taken before the camera moves. The requests for the new place
    // are appended behind them, so these still name the old tiles.
    auto const old = f.content->pending();
    auto const oldKeys = f.leaves();
    f.go(10, 5e5);  // far away: every old tile leaves
    for (auto const index : old) {
        EXPECT_EQ(f.content->requests[index].command->getStatus(), CommandStatus::Cancelled);
        EXPECT_FALSE(f.content->deliver(index, MakeDrawableShape()));
    }
    // Answers only the loads of the new place. The old ones were cancelled, so the layer ends up
    // with exactly the new leaves.
    f.deliverAll();
    for (auto const& key : oldKeys) {
        EXPECT_EQ(f.shown().count(key), 0u);
    }
    EXPECT_EQ(f.shown(), f.leaves());
}

// This policy keeps nothing while it waits: the level-10 tiles leave as soon as their children
// become leaves, and the layer shows nothing on that ground until the children are delivered.
// KeepingVisibleNode differs in exactly this.
TEST_F(VisibleNodeTest, ZoomingInReplacesParentsByTheirVisibleChildren) {
    f.go(10);
    attach();
    f.deliverAll();
    f.go(11);
    EXPECT_TRUE(PolicyFixture::OfLevel(f.shown(), 10).empty()) << "a parent whose child became a leaf goes";
    EXPECT_EQ(f.pendingKeys(), f.leaves(11));
    f.deliverAll();
    EXPECT_EQ(f.shown(), f.leaves());
}

// The layer's maximum is 10, so the leaves at level 11 are out of its range and nothing is
// requested in either run. What differs is the old content: it all goes by default, while
// keepMaxLevel lets the tiles still in view stay.
TEST_F(VisibleNodeTest, ZoomingPastTheMaximumLevelEmptiesTheLayerUnlessItKeepsTheMaximum) {
    for (bool keep : {false, true}) {
        PolicyFixture g;
        LayerPolicyOption option;
        option.keepMaxLevel = keep;
        g.go(10);
        g.attach(factory::LayerFactory::CreateVisibleNode(option), 2, 10);
        g.deliverAll();
        auto const level10 = g.shown();
        ASSERT_EQ(level10.size(), 12u);
        g.go(11);
        EXPECT_TRUE(g.pendingKeys().empty()) << keep;
        if (keep) {
            // What is still in view stays; the rest left the frustum.
            Keys inView;
            // At level 11 the level-10 tiles are no longer leaves but inner nodes of the
            // traversal, so they are picked by level and frustum and not through leaves().
            for (auto const& node : g.tiles.traverser().getVisibleNodes()) {
                if (node->getLevel() == 10 && node->isInFrustum()) {
                    inView.insert(node->getKey());
                }
            }
            ASSERT_FALSE(inView.empty());
            EXPECT_EQ(g.shown(), inView);
        } else {
            EXPECT_TRUE(g.shown().empty());
        }
    }
}

// Starts with two tiles shown and ten pending, so that the reset meets both states. The ten loads
// are cancelled, the two tiles go, and all twelve are asked for again.
TEST_F(VisibleNodeTest, ResetCancelsDropsAndRequestsTheVisibleTilesAgain) {
    f.go(10);
    attach();
    auto const old = f.content->pending();
    f.content->deliver(old[0], MakeDrawableShape());
    f.content->deliver(old[1], MakeDrawableShape());
    ASSERT_EQ(f.shown().size(), 2u);
    f.layer->reset();
    policy->reset();
    // The first two requests were delivered, so only those from index 2 on were still there to be
    // cancelled.
    for (std::size_t i = 2; i < old.size(); ++i) {
        EXPECT_EQ(f.content->requests[old[i]].command->getStatus(), CommandStatus::Cancelled);
    }
    EXPECT_TRUE(f.shown().empty());
    EXPECT_EQ(f.pendingKeys(), f.leaves());
    // Twelve and not 22: the ten cancelled loads no longer count as pending.
    EXPECT_EQ(f.content->pending().size(), 12u);
}

// A stale delivery shows the cached copy at once and leaves a refresh request behind it. The three
// parts check that the refresh replaces a shown tile, that it cannot add a tile the layer does not
// show, and that it is cancelled when its tile leaves.
TEST_F(VisibleNodeTest, RefreshesReplaceOnlyShownTiles) {
    f.go(10);
    attach();
    auto const index = f.content->pending().front();
    auto const key = f.content->requests[index].option.tileKey;
    auto const refresh = f.content->deliverStale(index, MakeDrawableShape());
    // deliverStale() returns the index of the refresh request. A negative result must stop the
    // test here, since the cast to std::size_t below would turn it into a huge index.
    ASSERT_GE(refresh, 0);
    auto const& updator = static_cast<LayerCacheUpdator const&>(*policy->getCacheUpdator());
    EXPECT_EQ(updator.getRefreshCommands().count(key), 1u);
    auto const fresh = MakeDrawableShape();
    EXPECT_TRUE(f.content->deliver(static_cast<std::size_t>(refresh), fresh));
    EXPECT_EQ(f.layer->getContentTiles().at(key), fresh);
    EXPECT_TRUE(updator.getRefreshCommands().empty());

    // A tile that is not shown is not added by a refresh.
    auto const other = f.content->requests[f.content->pending().front()].option.tileKey;
    // The other tile is still waiting for its first load. Putting a refresh into the layer here
    // would show it ahead of that load, so updateTile() has to ignore keys that are not shown.
    policy->updateTile(other, MakeDrawableShape());
    EXPECT_EQ(f.shown().count(other), 0u);

    // A refresh in flight for a tile that leaves is cancelled.
    auto const second = f.content->pending().front();
    auto const refresh2 = f.content->deliverStale(second, MakeDrawableShape());
    ASSERT_GE(refresh2, 0);
    f.go(10, 5e5);
    EXPECT_EQ(f.content->requests[static_cast<std::size_t>(refresh2)].command->getStatus(),
              CommandStatus::Cancelled);
}

// The tile keeps an entry with a null shape. The entry marks it as loaded, so that announcing it
// again asks for nothing, while extraction has to skip the null: 12 tiles are in the layer and 11
// shapes are collected.
TEST_F(VisibleNodeTest, AResultThatIsNoShapeCountsAsLoadedButIsNeverDrawn) {
    f.go(10);
    attach();
    auto const index = f.content->pending().front();
    auto const key = f.content->requests[index].option.tileKey;
    f.content->deliver(index, std::make_shared<base::event::Event>());
    ASSERT_EQ(f.shown().count(key), 1u);
    EXPECT_EQ(f.layer->getContentTiles().at(key), nullptr);
    f.deliverAll();
    test::BasicShapeCollector collector;
    policy->extractVisibleShape(&collector);
    EXPECT_EQ(collector.getShapeCount(), 11);
    f.tiles.tiles->addCameraInNode(f.tiles.tiles->findNode(key));
    f.tiles.tiles->dispatch(base::event::Event(f.tiles.tiles.get(), 2));
    EXPECT_EQ(f.content->requests.size(), 12u) << "not requested again";
}

// --------------------------------------------------------- KeepingVisibleNode

class KeepingVisibleNodeTest : public ::testing::Test {
protected:
    // Takes the fixture as a parameter because the tests run several in a row, one for each
    // variant, while sharing the one animator. zoomInOut selects whether children are also kept
    // when zooming out, and showWaiting whether parked content is drawn.
    std::shared_ptr<KeepingVisibleNode> attach(PolicyFixture& g, bool zoomInOut, int minLevel = 2, int maxLevel = 17,
                                               bool showWaiting = false) {
        LayerPolicyOption option;
        option.zoomInOut = zoomInOut;
        option.showWaitingContent = showWaiting;
        option.shapeAnimator = animator;
        auto made = std::static_pointer_cast<KeepingVisibleNode>(factory::LayerFactory::CreateKeepingVisibleNode(option));
        g.attach(made, minLevel, maxLevel);
        return made;
    }

    // Shared by every policy a test attaches, so its calls pile up over the runs of a loop. Tests
    // therefore compare counts before and after a step, or look at the last call only. Each test
    // starts with a new one.
    std::shared_ptr<RecordingAnimator> animator = std::make_shared<RecordingAnimator>();
};

// New content is parked while any load is outstanding, and the swap happens in the call that
// delivers the last one. With twelve loads, eleven deliveries change nothing on screen; the
// twelfth removes the 12 parents and shows the 12 children, so no frame has a hole or shows both
// levels.
TEST_F(KeepingVisibleNodeTest, ZoomingInKeepsTheParentsUntilTheLastChildArrives) {
    for (bool zoomInOut : {false, true}) {
        PolicyFixture f;
        f.go(10);
        auto const policy = attach(f, zoomInOut);
        f.deliverAll();
        auto const level10 = f.shown();
        ASSERT_EQ(level10.size(), 12u);
        f.go(11);
        EXPECT_EQ(f.shown(), level10) << "the level-10 content stays";
        EXPECT_EQ(policy->getKeepingTiles(), level10);
        auto const loads = f.content->pending();
        ASSERT_EQ(loads.size(), 12u);
        EXPECT_EQ(policy->getPendingCount(), 12);
        for (std::size_t i = 0; i + 1 < loads.size(); ++i) {
            f.content->deliver(loads[i], MakeDrawableShape());
        }
        EXPECT_EQ(f.shown(), level10) << "children are parked";
        EXPECT_EQ(policy->getWaitingContents().size(), 11u);
        // The animator already holds calls from the first run of the loop, so the removals are
        // counted as a difference.
        auto const removesBefore = animator->count("remove");
        f.content->deliver(loads.back(), MakeDrawableShape());
        EXPECT_EQ(f.shown(), f.leaves(11)) << "the parents go and the children appear in one call";
        EXPECT_EQ(animator->count("remove") - removesBefore, 12);
        EXPECT_TRUE(policy->getWaitingContents().empty());
        EXPECT_TRUE(policy->getKeepingTiles().empty());
        EXPECT_EQ(policy->getPendingCount(), 0);
    }
}

// With zoomInOut the level-11 tiles stay in the layer until level 10 has loaded. Without it they
// leave the layer at once, though the policy may still hold their content to stand in, as the next
// test shows.
TEST_F(KeepingVisibleNodeTest, ZoomingOutDropsChildrenAtOnceOnlyInTheZoomInVariant) {
    for (bool zoomInOut : {false, true}) {
        PolicyFixture f;
        f.go(11);
        attach(f, zoomInOut);
        f.deliverAll();
        auto const level11 = f.shown();
        ASSERT_EQ(level11.size(), 12u);
        f.go(10);
        ASSERT_EQ(f.pendingKeys(), f.leaves(10));
        if (zoomInOut) {
            EXPECT_EQ(f.shown(), level11) << "kept until the level-10 content arrives";
        } else {
            EXPECT_TRUE(f.shown().empty());
        }
        f.deliverAll();
        EXPECT_EQ(f.shown(), f.leaves(10)) << zoomInOut;
    }
}

// The zoom-in variant drops the children at once when zooming out, but what
// they showed stands in for the parents until those arrive: drawn under the
// frame, out of the layer again before the policy next looks at it, and no
// longer drawn once the parents are there.
TEST_F(KeepingVisibleNodeTest, DroppedChildrenStandInForParentsStillLoadingAndGoOnceTheyArrive) {
    PolicyFixture f;
    f.go(11);
    auto const policy = attach(f, false);
    f.deliverAll();
    std::set<node::shape::IShape const*> children;
    for (auto const& [key, shape] : f.layer->getContentTiles()) children.insert(shape.get());
    ASSERT_EQ(children.size(), 12u);
    f.go(10);
    ASSERT_TRUE(f.shown().empty());
    ASSERT_EQ(f.pendingKeys(), f.leaves(10));
    EXPECT_EQ(policy->getHeldCount(), 12u);

    auto const drawn = [&] {
        test::BasicShapeCollector collector;
        policy->extractVisibleShape(&collector);
        std::set<node::shape::IShape const*> out;
        for (auto const& shape : collector.getShapes()) out.insert(shape.get());
        return out;
    };
    EXPECT_EQ(drawn(), children) << "every child stands in while its parent loads";
    EXPECT_EQ(drawn(), children) << "and again the next frame";

    auto const loads = f.content->pending();
    f.content->deliver(loads.front(), MakeDrawableShape());
    EXPECT_EQ(f.shown().size(), 1u) << "stand-ins are out of the layer when content arrives";
    f.deliverAll();
    auto const parents = drawn();
    EXPECT_EQ(parents.size(), f.leaves(10).size());
    for (auto const* child : children) EXPECT_EQ(parents.count(child), 0u);
    EXPECT_EQ(f.shown(), f.leaves(10));

    // Held content lies outside the layer's own tiles, so disabling has to release it separately.
    // Otherwise its shapes would live on with a policy that draws nothing.
    policy->disable();
    EXPECT_EQ(policy->getHeldCount(), 0u);
    EXPECT_TRUE(f.layer->getContentTiles().empty());
}

// A tile whose ground showed held content in the last frame drawn takes its
// place at once: a fade from the bare ground would blink that content out.
// The other tiles still fade in, and so does every tile once the held
// content is released (a disable and enable) before any frame draws it.
TEST_F(KeepingVisibleNodeTest, ATileArrivesWithoutAFadeWhereHeldContentStoodInForIt) {
    for (bool const restart : {false, true}) {
        PolicyFixture f;
        f.go(11);
        auto const policy = attach(f, false);
        f.deliverAll();
        std::vector<terrain::TileBound> children;
        // The bounds are copied before zooming out, because the nodes of the children are not sure
        // to be found in the tile system once the camera has left their level.
        for (auto const& key : f.shown()) children.push_back(f.tiles.tiles->findNode(key)->getTileBound());
        f.go(10);
        test::BasicShapeCollector collector;
        // This frame is what makes the content count as seen: whether a tile fades depends on what
        // was drawn on its ground last, not merely on what is held.
        policy->extractVisibleShape(&collector);
        PolicyFixture::Keys standing;
        for (auto const& key : f.leaves(10)) {
            for (auto const& bound : children) {
                if (f.tiles.tiles->findNode(key)->isFamily(bound)) standing.insert(key);
            }
        }
        ASSERT_FALSE(standing.empty());
        // Some level-10 tiles must have no child below them, or the case of a tile fading in on
        // bare ground would never be tested.
        ASSERT_LT(standing.size(), f.leaves(10).size());
        // Disabling releases the held content and enabling asks for the tiles again, with no frame
        // in between. What the earlier frame drew must then be forgotten too, so even a tile in
        // the standing set gets its fade.
        if (restart) {
            policy->disable();
            policy->enable();
        }
        for (auto const index : f.content->pending()) {
            auto const& key = f.content->requests[index].option.tileKey;
            auto const parent = MakeDrawableShape();
            f.content->deliver(index, parent);
            bool const stoodIn = !restart && standing.count(key) != 0;
            // "end" puts the shape straight into its final state and "add" starts its animation.
            // Only the last call is compared, since the animator also carries the calls of earlier
            // deliveries.
            EXPECT_EQ(animator->calls->back(), RecordingAnimator::Call(stoodIn ? "end" : "add", parent))
                << (restart ? "after a restart" : "") << (stoodIn ? " a tile stood in for" : " a tile on bare ground");
        }
    }
}

// A reset reads every tile again (a font arrived, say) without taking the
// map off the screen meanwhile: the old content stands in for its tile, is
// never shown again as it is, and gives way to the new content without a
// fade, whether that arrives before the next frame or after it.
TEST_F(KeepingVisibleNodeTest, AResetKeepsTheOldContentOnScreenUntilEachTileIsReadAgain) {
    for (bool const drawnBetween : {false, true}) {
        SCOPED_TRACE(drawnBetween ? "a frame drawn before the content" : "the content before the next frame");
        PolicyFixture f;
        f.go(10);
        auto const policy = attach(f, false);
        f.deliverAll();
        // A copy, because the layer's own map changes with the reset. It also keeps the old shapes
        // alive, so a new shape cannot get the address of an old one and make the comparison at
        // the end of the test misleading.
        std::map<TileKey, ShapePtr> const old(f.layer->getContentTiles().begin(), f.layer->getContentTiles().end());
        ASSERT_EQ(old.size(), 12u);
        auto const issued = f.content->requests.size();

        policy->reset();
        EXPECT_EQ(f.pendingKeys(), f.leaves(10)) << "every tile is read again";
        EXPECT_EQ(f.content->requests.size(), issued + 12u);
        if (drawnBetween) {
            test::BasicShapeCollector collector;
            policy->extractVisibleShape(&collector);
            std::set<ShapePtr> drawn(collector.getShapes().begin(), collector.getShapes().end());
            for (auto const& [key, shape] : old) EXPECT_EQ(drawn.count(shape), 1u) << "the old content stands in";
        }
        for (auto const index : f.content->pending()) {
            auto const fresh = MakeDrawableShape();
            f.content->deliver(index, fresh);
            EXPECT_EQ(animator->calls->back(), RecordingAnimator::Call("end", fresh)) << "no fade";
        }
        // Each delivery releases the old content of its tile, so after twelve deliveries nothing
        // is left. A remainder would keep buffers alive that no tile needs.
        EXPECT_EQ(policy->getHeldCount(), 0u) << "the old content went with its tiles";
        for (auto const& [key, shape] : f.layer->getContentTiles()) EXPECT_NE(shape, old.at(key));
    }
}

// Stand-ins are drawn only on the ground of the tiles they stand in for:
// the collector's first shapes are the stand-ins, clipped to the loading
// tiles' bounds; a tile whose content arrived leaves the clip with its
// stand-ins, and the loaded tiles after them are not clipped.
TEST_F(KeepingVisibleNodeTest, StandInsAreClippedToTheTilesStillLoading) {
    PolicyFixture f;
    f.go(11);
    auto const policy = attach(f, false);
    f.deliverAll();
    std::vector<terrain::TileBound> children;
    for (auto const& key : f.shown()) children.push_back(f.tiles.tiles->findNode(key)->getTileBound());
    f.go(10);
    ASSERT_EQ(f.pendingKeys(), f.leaves(10));

    // The loading tiles something held stands in for.
    auto const stoodIn = [&](PolicyFixture::Keys const& keys) {
        PolicyFixture::Keys out;
        for (auto const& key : keys) {
            auto const node = f.tiles.tiles->findNode(key);
            for (auto const& bound : children) {
                if (node->isFamily(bound)) out.insert(key);
            }
        }
        return out;
    };
    // Bounds become tuples in a set so that two lists of rectangles compare equal whatever their
    // order. The comparison is exact, which works as long as the clip passes the tile bounds on
    // without recomputing them.
    auto const boundsOf = [&](PolicyFixture::Keys const& keys) {
        std::set<std::tuple<double, double, double, double>> out;
        for (auto const& key : keys) {
            auto const& bound = f.tiles.tiles->findNode(key)->getTileBound();
            out.emplace(bound.minX, bound.minY, bound.maxX, bound.maxY);
        }
        return out;
    };
    auto const clipOf = [](test::BasicShapeCollector const& collector) {
        std::set<std::tuple<double, double, double, double>> out;
        for (auto const& rect : collector.getClipRects()) out.emplace(rect.minX, rect.minY, rect.maxX, rect.maxY);
        return out;
    };

    auto const standing = stoodIn(f.leaves(10));
    ASSERT_FALSE(standing.empty());
    test::BasicShapeCollector collector;
    policy->extractVisibleShape(&collector);
    // Every held child is drawn once, while the clip has one rectangle for each loading tile that
    // is stood in for. The two counts differ where several children share a parent.
    EXPECT_EQ(collector.getClippedShapeCount(), int(children.size()));
    EXPECT_EQ(collector.getClipRects().size(), standing.size());
    EXPECT_EQ(clipOf(collector), boundsOf(standing));

    // One of them arrives: its ground leaves the clip with its stand-ins.
    auto const loads = f.content->pending();
    // Picks a load whose ground is covered, as the arrival of a tile on bare ground would leave
    // the clip unchanged. The result is dereferenced unchecked: all level-10 leaves are pending
    // and the set of covered ones was asserted not to be empty, so there is a match.
    auto const arriving = *std::find_if(loads.begin(), loads.end(), [&](auto index) {
        return standing.count(f.content->requests[index].option.tileKey) != 0;
    });
    auto const arrived = f.content->requests[arriving].option.tileKey;
    f.content->deliver(arriving, MakeDrawableShape());
    // The collector adds to what it has, so it is emptied before each further frame. Otherwise the
    // counts would include the frame before.
    collector.reset();
    policy->extractVisibleShape(&collector);
    auto rest = standing;
    rest.erase(arrived);
    EXPECT_EQ(clipOf(collector), boundsOf(rest));
    EXPECT_LT(collector.getClippedShapeCount(), int(children.size()));
    EXPECT_EQ(collector.getShapeCount(), collector.getClippedShapeCount() + 1) << "the loaded tile comes last";
    EXPECT_EQ(collector.getShapes().back(), f.layer->getContentTiles().at(arrived));

    f.deliverAll();
    collector.reset();
    policy->extractVisibleShape(&collector);
    EXPECT_EQ(collector.getClippedShapeCount(), 0);
    EXPECT_TRUE(collector.getClipRects().empty());
}

// Held content stands in for a loading ancestor from up to kStandInDepth
// levels below it; deeper content is dear to draw, and stands in only where
// nothing closer is held (after a fast zoom out over several levels it is
// all there is, and bare ground is worse).
TEST_F(KeepingVisibleNodeTest, HeldContentCloseBelowALoadingTileStandsInForItAndDeeperOnlyWhereNothingCloserIs) {
    // The levels in the cases are chosen for a depth of 2 below level 10: 11 and 12 are close, 13
    // is deeper. Changing the constant has to stop the build here, because the expected levels
    // would no longer fit.
    static_assert(KeepingVisibleNode::kStandInDepth == 2);
    struct Case {
        std::vector<int> levels;  // looked at in turn, each drawn whole
        int drawnLevel;           // the level of the held content drawn at 10
    };
    // In the third case only level 13 is held, three levels below 10, and it is drawn for want of
    // anything closer. In the fourth, levels 13 and 12 are both held; 12 is within the depth of 2,
    // so it is drawn and 13 is not.
    for (Case const& c : {Case{{11}, 11}, Case{{12}, 12}, Case{{13}, 13}, Case{{13, 12}, 12}}) {
        // A trace takes one value, so the case with two levels is labelled 1312, for 13 and then
        // 12.
        SCOPED_TRACE(c.levels.size() == 1 ? c.levels.front() : 1312);
        PolicyFixture f;
        f.go(c.levels.front());
        auto const policy = attach(f, false);
        f.deliverAll();
        // Overwritten at every stop, so it ends as the number of tiles shown at the last level
        // visited. In each case that is the level whose content should be drawn.
        std::size_t atDrawnLevel = f.shown().size();
        for (std::size_t i = 1; i < c.levels.size(); ++i) {
            f.go(c.levels[i]);
            f.deliverAll();
            atDrawnLevel = f.shown().size();
        }
        f.go(10);
        ASSERT_EQ(f.pendingKeys(), f.leaves(10));
        test::BasicShapeCollector collector;
        policy->extractVisibleShape(&collector);
        EXPECT_EQ(collector.getShapeCount(), int(atDrawnLevel));
        for (auto const& [key, shape] : f.layer->getContentTiles())
            EXPECT_EQ(scene::terrain::GetLevel(key), c.drawnLevel);
    }
}

// However far the camera goes, once a frame is drawn only a few screens of
// tiles are held beyond those standing in.
TEST_F(KeepingVisibleNodeTest, HeldContentIsBounded) {
    PolicyFixture f;
    f.go(11);
    auto const policy = attach(f, false);
    for (int level : {12, 13, 12, 11, 10, 11, 12, 13}) {
        // Each level is loaded before the camera goes on. Otherwise the tiles would leave while
        // pending, and there would be no content to hold.
        f.deliverAll();
        f.go(level);
        EXPECT_LE(policy->getHeldCount(), KeepingVisibleNode::kMostHeldTiles) << level;
        test::BasicShapeCollector collector;
        policy->extractVisibleShape(&collector);
        std::size_t const screens = std::min(
            KeepingVisibleNode::kMostHeldTiles,
            std::max(KeepingVisibleNode::kHeldTiles, KeepingVisibleNode::kHeldScreens * f.leaves(level).size()));
        EXPECT_LE(policy->getHeldCount(), std::max<std::size_t>(screens, collector.getClippedShapeCount()))
            << level;
    }
}

// A zoom out and back in: the children's content, held since they left,
// shows again without a load (the same shapes, so the same buffers), except
// a child that left while the refresh of its stale disk-cache copy was still
// owed, which loads again; the parents stay until the children are all there.
TEST_F(KeepingVisibleNodeTest, HeldTilesThatComeBackShowTheirContentAgainWithoutALoad) {
    for (bool const oneStale : {false, true}) {
        SCOPED_TRACE(oneStale ? "one child stale" : "every child current");
        PolicyFixture f;
        f.go(11);
        attach(f, false);
        auto const loads = f.content->pending();
        ASSERT_EQ(loads.size(), 12u);
        auto const staleKey = f.content->requests[loads.front()].option.tileKey;
        for (auto const index : loads) {
            if (oneStale && index == loads.front()) {
                // The refresh this starts is left unanswered, so the tile leaves with its cached
                // copy still out of date. Showing that copy again later would pass it off as
                // current, which is why this child has to be loaded anew.
                ASSERT_GE(f.content->deliverStale(index, MakeDrawableShape()), 0);
            } else {
                f.content->deliver(index, MakeDrawableShape());
            }
        }
        std::map<TileKey, ShapePtr> const children(f.layer->getContentTiles().begin(),
                                                   f.layer->getContentTiles().end());
        f.go(10);
        f.deliverAll();
        auto const parents = f.shown();
        ASSERT_EQ(parents, f.leaves(10));

        // Requests from this index on were caused by zooming back in. With every child current
        // there are none; with one stale child there is just that one.
        auto const issued = f.content->requests.size();
        f.go(11);
        Keys reloaded;
        for (std::size_t i = issued; i < f.content->requests.size(); ++i) {
            reloaded.insert(f.content->requests[i].option.tileKey);
        }
        EXPECT_EQ(reloaded, oneStale ? Keys{staleKey} : Keys{});
        if (oneStale) {
            EXPECT_EQ(PolicyFixture::OfLevel(f.shown(), 10), PolicyFixture::OfLevel(parents, 10))
                << "the parents stay while a child loads";
            f.deliverAll();
        }
        EXPECT_EQ(f.shown(), f.leaves(11));
        for (auto const& [key, shape] : f.layer->getContentTiles()) {
            // The stale child was loaded again and has a new shape. Every other child must be the
            // same object as before, which proves that it was reused.
            if (!(oneStale && key == staleKey)) {
                EXPECT_EQ(shape, children.at(key)) << "shown again, not rebuilt";
            }
        }
    }
}

// With no kept relatives on its ground, content is shown as it arrives and not parked. The three
// deliveries are a shape with a mesh, a shape without one, and an object that is no shape: the
// first is animated, the second goes to the end state, and the third gets an entry in the layer
// but no animator call.
TEST_F(KeepingVisibleNodeTest, ContentWithoutFamilyShowsAtOnceAnimatedOnlyWhenDownloadedWithMeshes) {
    PolicyFixture f;
    f.go(10);
    attach(f, true);
    auto const loads = f.content->pending();
    auto const withMesh = MakeDrawableShape();
    auto const noMesh = factory::ShapeFactory::CreateShape();
    f.content->deliver(loads[0], withMesh);
    f.content->deliver(loads[1], noMesh);
    f.content->deliver(loads[2], std::make_shared<base::event::Event>());
    EXPECT_EQ(f.shown().size(), 3u);
    ASSERT_EQ(animator->calls->size(), 3u);  // enable, then the two shapes
    EXPECT_EQ((*animator->calls)[0].first, "enable");
    EXPECT_EQ((*animator->calls)[1], RecordingAnimator::Call("add", withMesh));
    EXPECT_EQ((*animator->calls)[2], RecordingAnimator::Call("end", noMesh));

    // From the memory cache (status 4): placed in the end state.
    PolicyFixture g;
    // Set before the policy is attached, so that the loads it issues are already marked as
    // answered from memory. A tile that was there a moment ago would only flicker if it faded in
    // again.
    g.content->memoryHits = true;
    g.go(10);
    attach(g, true);
    auto const cached = MakeDrawableShape();
    g.content->deliver(g.content->pending().front(), cached);
    EXPECT_EQ(animator->calls->back(), RecordingAnimator::Call("end", cached));
}

// Raising the minimum level moves no camera, so no tile event tells the policy about it. The next
// extraction has to notice that level 10 is now below the minimum of 11 and clear the twelve kept
// tiles itself.
TEST_F(KeepingVisibleNodeTest, BelowTheMinimumLevelTheNextExtractionDropsKeptContentAndDrawsNothing) {
    PolicyFixture f;
    f.go(11);
    auto const policy = attach(f, true, 10);
    f.deliverAll();
    f.go(10);
    ASSERT_EQ(policy->getKeepingTiles().size(), 12u);
    f.layer->setMinLevel(11);
    test::BasicShapeCollector collector;
    policy->extractVisibleShape(&collector);
    EXPECT_EQ(collector.getShapeCount(), 0);
    EXPECT_TRUE(policy->getKeepingTiles().empty());
    EXPECT_TRUE(f.shown().empty());
}

// Zooms in and back out before any child has arrived. The kept tiles become ordinary shown tiles
// again, the level-11 loads are dropped, and no waiting count remains to hold up later content.
TEST_F(KeepingVisibleNodeTest, AKeptTileThatBecomesAVisibleLeafAgainIsNotReloaded) {
    PolicyFixture f;
    f.go(10);
    auto const policy = attach(f, true);
    f.deliverAll();
    auto const level10 = f.shown();
    f.go(11);
    // The parents of the new leaves stay kept while their children load.
    Keys parents;
    // The parents are found among the inner nodes of the traversal, since at level 11 they are
    // visible but no longer leaves. Four of them lie above the twelve new leaves.
    for (auto const& node : f.tiles.traverser().getVisibleNodes()) {
        if (node->getLevel() == 10 && node->isInFrustum()) {
            parents.insert(node->getKey());
        }
    }
    ASSERT_EQ(parents.size(), 4u);
    for (auto const& key : parents) {
        ASSERT_EQ(policy->getKeepingTiles().count(key), 1u);
    }
    auto const issued = f.content->requests.size();
    f.go(10);
    // Other level-10 tiles may be asked for again here. The loop only rules out requests for the
    // four that were kept in view.
    for (std::size_t i = issued; i < f.content->requests.size(); ++i) {
        EXPECT_EQ(parents.count(f.content->requests[i].option.tileKey), 0u) << "a kept tile is not reloaded";
    }
    EXPECT_TRUE(PolicyFixture::OfLevel(f.pendingKeys(), 11).empty());
    EXPECT_TRUE(policy->getKeepingTiles().empty());
    for (auto const& key : parents) {
        EXPECT_EQ(f.shown().count(key), 1u);
    }
    f.deliverAll();
    EXPECT_EQ(f.shown(), level10);
    EXPECT_EQ(policy->getPendingCount(), 0);
}

// With showWaitingContent on, a frame draws the 11 parked children along with the 12 kept parents,
// 23 shapes in all. Two frames are drawn to show that parked content is taken out of the layer
// each time: if it stayed, the key counts after the frame would give it away.
TEST_F(KeepingVisibleNodeTest, WaitingContentIsDrawnEveryFrameButNeverStaysInTheLayer) {
    PolicyFixture f;
    f.go(10);
    auto const policy = attach(f, false, 2, 17, true);
    f.deliverAll();
    f.go(11);
    auto const loads = f.content->pending();
    for (std::size_t i = 0; i + 1 < loads.size(); ++i) {
        f.content->deliver(loads[i], MakeDrawableShape());
    }
    ASSERT_EQ(policy->getWaitingContents().size(), 11u);
    for (int frame = 0; frame < 2; ++frame) {
        test::BasicShapeCollector collector;
        policy->extractVisibleShape(&collector);
        EXPECT_EQ(collector.getShapeCount(), 11 + 12) << "parked and kept";
        EXPECT_EQ(f.shown().size(), 12u);
        EXPECT_TRUE(PolicyFixture::OfLevel(f.shown(), 11).empty());
    }
}

// There is no time limit on the swap: one missing answer keeps the old content up for as long as
// its tile is in view. Moving away cancels that load, and the kept and parked tiles that waited
// for it have to go too, or the policy would stay stuck at the new place.
TEST_F(KeepingVisibleNodeTest, ALoadThatNeverCompletesHoldsKeptContentUntilItsTileLeaves) {
    PolicyFixture f;
    f.go(10);
    auto const policy = attach(f, false);
    f.deliverAll();
    auto const level10 = f.shown();
    f.go(11);
    auto const loads = f.content->pending();
    for (std::size_t i = 0; i + 1 < loads.size(); ++i) {
        f.content->deliver(loads[i], MakeDrawableShape());
    }
    // The last load never answers: the old content stays on screen.
    test::BasicShapeCollector collector;
    policy->extractVisibleShape(&collector);
    EXPECT_EQ(f.shown(), level10);
    // Just the 12 kept tiles: the 11 parked children are not drawn, because this policy was
    // attached without showWaitingContent.
    EXPECT_EQ(collector.getShapeCount(), 12);

    f.go(11, 5e5);
    EXPECT_EQ(f.content->requests[loads.back()].command->getStatus(), CommandStatus::Cancelled);
    EXPECT_EQ(f.pendingKeys(), f.leaves());
    f.deliverAll();
    EXPECT_EQ(f.shown(), f.leaves());
    EXPECT_TRUE(policy->getWaitingContents().empty());
    EXPECT_TRUE(policy->getKeepingTiles().empty());
}

// A refresh has to find its tile in the waiting contents as well as in the layer, or the outdated
// copy would be shown at the swap. Disabling then has to empty every place a tile can be in, and
// the pending count with it, so that the policy can be enabled again from a clean state.
TEST_F(KeepingVisibleNodeTest, DisableReturnsEveryTileToAbsentAndRefreshesReachParkedContent) {
    PolicyFixture f;
    f.go(10);
    auto const policy = attach(f, false);
    f.deliverAll();
    f.go(11);
    auto const loads = f.content->pending();
    auto const parked = f.content->requests[loads[0]].option.tileKey;
    auto const refresh = f.content->deliverStale(loads[0], MakeDrawableShape());
    ASSERT_GE(refresh, 0);
    auto const fresh = MakeDrawableShape();
    f.content->deliver(static_cast<std::size_t>(refresh), fresh);
    EXPECT_EQ(policy->getWaitingContents().at(parked), fresh);

    f.layer->setEnable(false);
    EXPECT_TRUE(f.shown().empty());
    EXPECT_TRUE(policy->getWaitingContents().empty());
    EXPECT_TRUE(policy->getKeepingTiles().empty());
    EXPECT_TRUE(policy->getPendingLoads().empty());
    EXPECT_EQ(policy->getPendingCount(), 0);
    EXPECT_TRUE(f.content->pending().empty());
    // The last call is a removal although "disable" was also recorded, so the animator is disabled
    // before the tiles are taken out.
    EXPECT_EQ(animator->calls->back().first, "remove");
    EXPECT_EQ(animator->count("disable"), 1);
}

// A pan of a tilted view brings new ground into its far band, where the
// tiles are coarser than the level shown. Those with nothing of the layer
// drawn on their ground are asked before the tiles a kept or held tile
// covers meanwhile, each far one after its parent, which stands in there
// until the tile itself comes.
TEST_F(KeepingVisibleNodeTest, AFarTileOnBareGroundIsAskedFirstAfterTheParentThatStandsInForIt) {
    PolicyFixture f;
    int const level = 14;
    f.tiles.place(PolicyFixture::kX, PolicyFixture::kY, level, 0, 54);
    f.tiles.update();
    auto const policy = attach(f, true);
    f.deliverAll();
    std::vector<terrain::TileBound> before;
    // The largest north-south extent of a shown tile coarser than level 14. Panning by that
    // distance moves the view on by one whole far tile, enough to bring in ground that nothing
    // drawn before touches.
    double farSide = 0;
    for (auto const& key : f.shown()) {
        auto const& bound = f.tiles.tiles->findNode(key)->getTileBound();
        // Copied while the tiles are shown, as the pan may take their nodes out of the tile
        // system.
        before.push_back(bound);
        if (terrain::GetLevel(key) < level) farSide = std::max(farSide, bound.maxY - bound.minY);
    }
    ASSERT_GT(farSide, 0) << "no far band";

    std::size_t const asked = f.content->requests.size();
    f.tiles.place(PolicyFixture::kX, PolicyFixture::kY + farSide, level, 0, 54);
    f.tiles.update();
    auto const leaves = f.leaves();
    auto const onBare = [&](TileKey const& key) {
        auto const& node = f.tiles.tiles->findNode(key);
        return std::none_of(before.begin(), before.end(), [&](auto const& bound) { return node->isFamily(bound); });
    };
    // What each request was, in the order asked.
    enum Kind { StandIn, Bare, Covered };
    std::vector<Kind> kinds;
    std::map<TileKey, std::size_t> standIns;
    std::set<TileKey> bareFar;
    for (std::size_t i = asked; i < f.content->requests.size(); ++i) {
        auto const& key = f.content->requests[i].option.tileKey;
        // The policy asks for leaves on their own account, so a request for a tile that is not a
        // leaf can only be a parent meant to stand in.
        if (leaves.count(key) == 0) {
            kinds.push_back(StandIn);
            // The request index is kept with the key, so that the parents can be delivered below
            // ahead of everything else.
            standIns[key] = i;
        } else if (onBare(key)) {
            kinds.push_back(Bare);
            if (terrain::GetLevel(key) < level) bareFar.insert(key);
        } else {
            kinds.push_back(Covered);
        }
    }
    ASSERT_FALSE(bareFar.empty()) << "the pan brought no new far ground";
    EXPECT_TRUE(std::is_sorted(kinds.begin(), kinds.end())) << "parents, then bare ground, then covered ground";
    for (auto const& key : bareFar) {
        EXPECT_EQ(standIns.count(f.tiles.tiles->findNode(key)->getParent()->getKey()), 1u)
            << "the parent of " << f.tiles.tiles->toString(key) << " is asked";
    }
    for (auto const& [key, index] : standIns) {
        // A far tile is at level 13 or coarser, so its parent is at 12 or coarser. A parent at
        // level 13 would belong to a level-14 tile in the near part of the view, which should be
        // loaded directly.
        EXPECT_LT(terrain::GetLevel(key), level - 1) << "only far tiles have theirs asked";
    }

    // The parents come first: they are drawn on the far tiles' ground only.
    std::set<node::shape::IShape const*> parents;
    for (auto const& [key, index] : standIns) {
        auto const shape = MakeDrawableShape();
        parents.insert(shape.get());
        f.content->deliver(index, shape);
    }
    auto const drawn = [&] {
        test::BasicShapeCollector collector;
        policy->extractVisibleShape(&collector);
        std::set<node::shape::IShape const*> out;
        // Covered ground still shows its kept or held tiles in the same frame, so shapes other
        // than the delivered parents are left out.
        for (auto const& shape : collector.getShapes())
            if (parents.count(shape.get()) != 0) out.insert(shape.get());
        return out;
    };
    EXPECT_EQ(drawn(), parents) << "each parent stands in";
    EXPECT_TRUE(policy->getStandInLoads().empty());
    f.deliverAll();
    EXPECT_TRUE(drawn().empty()) << "and goes once its tiles are there";
}

// Layers that decode a tile alike are handed one shape. Each layer animates
// its own view of it: whatever the animation, each ends at the tile's own
// height, scale and colour, a layer whose tile arrives later restarts
// nothing the other one shows, and the shared shape stays as it was decoded.
TEST(SharedTileAnimation, EachLayerAnimatesItsOwnViewOfASharedShape) {
    using graphics::material::MaterialType;
    using Value = double (*)(node::shape::IShape const&);
    struct Case {
        char const* name;
        int type;
        // What the animation moves; it only rises while it runs.
        Value value;
        // Where each layer's view ends, and the shared shape as decoded.
        double end, decoded;
        // A view that ends as decoded holds no renderables of its own.
        bool endsAsDecoded;
    };
    // Reads the first renderable of the first mesh and has no check for an empty list, so it suits
    // only shapes built like the shared one below. The readers capture nothing, which lets them
    // convert to the plain function pointer in Case.
    Value const alpha = [](node::shape::IShape const& shape) {
        return static_cast<double>(shape.getMeshes().front()->getRenderables().front()->getMaterial()->getParameter(
            MaterialType::DiffuseColor).w);
    };
    Value const height = [](node::shape::IShape const& shape) { return shape.getAbsolutePosition().z; };
    Value const zScale = [](node::shape::IShape const& shape) { return shape.getAbsoluteScale().z; };
    // The fade ends at an opacity of 1.0 although the shape was decoded with 0.5, so a layer needs
    // a material of its own even at rest. Growing ends at height 0 and scaling at 2, both as
    // decoded, so those views have nothing left to keep.
    for (Case const& c : {Case{"fade in", 1, alpha, 1.0, 0.5, false}, Case{"grow up", 2, height, 0.0, 0.0, true},
                          Case{"scale up", 3, zScale, 2.0, 2.0, true}}) {
        SCOPED_TRACE(c.name);
        test::TestRenderView view;
        std::vector<std::shared_ptr<layer::policy::ILayerPolicy>> policies;
        // The scene update that runs the animators, then each layer's draw.
        auto const frame = [&view, &policies] {
            // Every frame advances by the same 16 ms, so the progress of an animation depends on
            // the number of frames and not on how fast the test runs.
            view.setTickMilliseconds(16);
            view.dispatch(base::event::Event(&view, 2));
            test::BasicShapeCollector collector;
            // The list is captured by reference and is still empty when the lambda is made, so the
            // layers added later are drawn too.
            for (auto const& policy : policies) {
                policy->extractVisibleShape(&collector);
            }
        };
        LayerPolicyOption option;
        option.shapeAnimator =
            factory::LayerFactory::CreateShapeAnimator(view, layer::policy::animation::ShapeAnimatorOption{c.type, 160, 0.0f, 1.0f});
        PolicyFixture f;
        f.go(10);
        // Tile-geometry layers, as the ones that share decoded tiles are.
        std::vector<std::shared_ptr<layer::W8qLayer>> layers;
        std::vector<std::size_t> loadsBefore;
        for (char const* id : {"first", "second"}) {
            // The number of requests before each layer is enabled, which is also the index of that
            // layer's first request. Both layers share one content manager, and this is how their
            // loads are told apart.
            loadsBefore.push_back(f.content->requests.size());
            policies.push_back(factory::LayerFactory::CreateKeepingVisibleNode(option));
            auto const made = std::make_shared<layer::W8qLayer>();
            made->setId(id);
            made->setContentManager(f.content);
            made->registTerrain(f.tiles.ground);
            made->setVisible(true);
            made->setMinLevel(2);
            made->setMaxLevel(17);
            made->setLayerPolicy(policies.back());
            // Enabling comes last because it starts the loads, which need the content manager, the
            // terrain, the level range and the policy in place.
            made->setEnable(true);
            layers.push_back(made);
        }
        auto const& first = layers[0];
        auto const& second = layers[1];
        std::size_t const firstLoads = loadsBefore[1];

        // A tile 20 m high at twice its scale, half transparent.
        auto const shared = factory::ShapeFactory::CreateShape();
        auto const mesh = testing::MakeBoxMesh(0, 0);
        auto const renderable = std::make_shared<graphics::renderable::RenderableMeshpart>();
        auto const material = std::make_shared<graphics::material::Material>();
        material->setParameter(MaterialType::DiffuseColor, {0.2f, 0.4f, 0.6f, 0.5f});
        renderable->setMaterial(material);
        mesh->addRenderable(renderable);
        shared->addMesh(mesh);
        shared->setScale({1.0, 1.0, 2.0});
        // The readers look at absolute position and scale, so the transform is brought up to date
        // after the scale is set and before any layer sees the shape.
        shared->updateTransform();

        TileKey const key = f.content->requests.at(loadsBefore[0]).option.tileKey;
        // Zero means not found. It cannot be a real index here, as the first layer's requests come
        // before those of the second.
        std::size_t secondLoad = 0;
        for (std::size_t i = firstLoads; i < f.content->requests.size(); ++i) {
            if (f.content->requests[i].option.tileKey == key) secondLoad = i;
        }
        ASSERT_GT(secondLoad, 0u);
        // Returns the shape as it is at the moment of the call, since a layer may swap its own
        // view for the shared shape when the animation ends. The lookup throws if the layer does
        // not show the tile.
        auto const shownBy = [&key](layer::ILayer& layer) { return layer.getContentTiles().at(key); };

        ASSERT_TRUE(f.content->deliver(loadsBefore[0], shared));
        // Four frames, 64 ms, leave the animation unfinished. That is needed for the second
        // layer's tile to arrive while the first is still moving.
        for (int i = 0; i < 4; ++i) frame();
        double const before = c.value(*shownBy(*first));
        ASSERT_LT(before, c.end) << "still animating";
        ASSERT_NE(shownBy(*first), shared) << "an animating layer shows a view of its own";
        ASSERT_TRUE(f.content->deliver(secondLoad, shared));
        frame();
        // The animated value only rises while it runs, so a drop below the earlier reading would
        // mean that the second arrival had started the first layer's animation over.
        EXPECT_GE(c.value(*shownBy(*first)), before) << "the first layer's tile was restarted";
        // Another 480 ms, long enough for both layers to come to rest, including the one that
        // started later.
        for (int i = 0; i < 30; ++i) frame();
        EXPECT_DOUBLE_EQ(c.value(*shownBy(*first)), c.end);
        EXPECT_DOUBLE_EQ(c.value(*shownBy(*second)), c.end);
        EXPECT_DOUBLE_EQ(c.value(*shared), c.decoded) << "the shared shape was changed";
        for (layer::ILayer* shower :
             {static_cast<layer::ILayer*>(first.get()), static_cast<layer::ILayer*>(second.get())}) {
            // At rest as decoded, a layer keeps no view of its own.
            EXPECT_EQ(shownBy(*shower) == shared, c.endsAsDecoded) << shower->getId();
            auto const& meshes = shownBy(*shower)->getMeshes();
            ASSERT_EQ(meshes.size(), 1u);
            // A mesh of the layer's own over the shared buffers, drawing the
            // shared renderables once at rest as decoded, else renderables
            // that hold only what differs.
            auto const& drawn = meshes.front()->getRenderables();
            ASSERT_EQ(drawn.size(), 1u);
            EXPECT_EQ(drawn.front() == renderable, c.endsAsDecoded);
            EXPECT_EQ(drawn.front()->getMaterial() == material, c.endsAsDecoded);
            // Holds in all three cases: a layer may have its own mesh and renderables, but the
            // index data is never copied.
            EXPECT_EQ(meshes.front()->getIndices(), mesh->getIndices());
        }

        // The layers are disabled and taken off the terrain while the fixture that owns the ground
        // still exists, and before the next case builds new ones.
        for (auto const& made : layers) {
            made->setEnable(false);
            made->unregistTerrain(f.tiles.ground);
        }
    }
}

}  // namespace
}  // namespace varmo::scene
