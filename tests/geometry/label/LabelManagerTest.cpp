/*
 * Drives a label manager through whole frames and checks how it divides policies between a
 * foreground and a background output, chooses an extraction pass, merges label lists and keeps its
 * tables. The test policies announce a quad count and write that many icons, so announced and
 * written counts can be held against each other. A frame is one extractShape call into an empty
 * table. The manager is initialized and enabled once the device is up, and disabled and released
 * before the device goes.
 */
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "geometry/label/LabelGlesFixture.h"
#include "support/TestLabel.h"
#include "support/TestLabelPolicy.h"
#include "varmo/geometry/factory/LabelFactory.h"
#include "varmo/geometry/label/CompetitionInformation.h"
#include "varmo/geometry/label/LabelManager.h"
#include "varmo/geometry/label/LabelShapeDataComponent.h"
#include "varmo/geometry/label/policy/collection/ILabelCollector.h"
#include "varmo/geometry/style/TransitionData.h"
#include "varmo/image/ImageData.h"
#include "varmo/physics/bvh/LabelBVHNode.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/label/ILabelLayer.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/traverser/IShapeCollector.h"

namespace varmo::test::label {
namespace {

using geometry::label::LabelManager;
using geometry::label::ShapeDataComponents;
using physics::label::ILabel;
using physics::label::policy::PolicyData;

// Keeps what the manager appends and counts sorts.
class ListCollector : public base::object::ObjectBase<geometry::label::policy::collection::ILabelCollector> {
public:
    // Collecting does nothing here, so labels found in the list were put there by a test or moved
    // there by the manager through getLabels().
    bool collect(std::vector<ILabel*> const&, geometry::label::policy::collection::CollectorParam const&) override {
        return false;
    }
    void invalidate() override {}
    void sort() override { ++sorts; }
    // Hands out the list itself and not a copy: whoever edits it changes what the test reads
    // afterwards.
    std::vector<ILabel*>* getLabels() override { return &labels; }
    void clear() override { labels.clear(); }
    std::vector<ILabel*> labels;
    int sorts = 0;

protected:
    void _doCollect(std::vector<ILabel*> const&, geometry::label::policy::collection::CollectorParam const&) override {}
};

// A policy that announces `length` quads and, asked for vertices, writes
// that many one-quad icons through whichever overload the manager picks.
class QuadPolicy : public RecordingLabelPolicy {
public:
    QuadPolicy(std::string name, int zOrder, bool secondGroup, int length = 0) : length(length) {
        PolicyData data;
        data.name = std::move(name);
        data.zOrder = zOrder;
        data.secondGroup = secondGroup;
        setPolicyData(data);
        // Member initialisers, including those of image and icon further down, have run before
        // this body, so the icon receives an image that already exists.
        icon.setImage(image);
    }
    void release() override { ++releases; }
    void enable() override { ++enables; }
    void disable() override { ++disables; }
    // Empties the collector, so labels a test places before a frame do not outlast the manager's
    // reset of its policies.
    void reset() override { collector->labels.clear(); }
    bool extractVisibleLabels(geometry::label::ILabelShapeDataComponent* component, float step) override {
        ++singleCalls;
        frameStep = step;
        for (int i = 0; i < length; ++i) {
            component->makeIcon(icon);
        }
        return length > 0;
    }
    // Asks the list for a component again before each icon instead of holding on to one, because
    // the list may move on to another in between: 8193 icons end up spread over two components.
    bool extractVisibleLabels(ShapeDataComponents* components, float step) override {
        ++multiCalls;
        frameStep = step;
        for (int i = 0; i < length; ++i) {
            (*components->getComponent(1))->makeIcon(icon);
        }
        return length > 0;
    }
    std::shared_ptr<geometry::label::policy::collection::ILabelCollector> const& getCollector() const override {
        return collectorBase;
    }
    // The announced count. Both extraction passes loop up to the same field, so a difference
    // between announced and written quads has to come from the manager or its components.
    int getLength() const override { return length; }

    // One quad of a shared 8 x 8 image.
    class QuadIcon : public TestIcon {
    public:
        int fillVertices(base::container::ByteArray* out, base::toolkit::PointT<int> const&,
                         Vector2 const&) const override {
            unsigned char const quad[80] = {};
            out->writeBuffer(quad, sizeof(quad));
            return 1;
        }
    };

    int length;
    int releases = 0;
    int enables = 0;
    int disables = 0;
    int singleCalls = 0;
    int multiCalls = 0;
    // A negative start tells a policy that was never extracted from one that was handed a step of
    // 0, which is what a tick of 0 gives.
    float frameStep = -1.0f;
    std::shared_ptr<ListCollector> collector = std::make_shared<ListCollector>();
    // The same collector under its interface type. getCollector() returns a reference, and
    // converting from collector there would refer to a temporary. It has to stay declared after
    // collector, which it copies.
    std::shared_ptr<geometry::label::policy::collection::ILabelCollector> collectorBase = collector;
    std::shared_ptr<image::ImageData> image =
        std::make_shared<image::ImageData>(8u, 8u, image::PixelFormat::RGBA8888);
    QuadIcon icon;
};

// Counts how often a frame asks it for visible labels and adds none, so a layer the manager did
// not keep stays at 0.
class RecordingLabelLayer : public scene::label::ILabelLayer {
public:
    void extractVisibleLables(
        std::map<std::string, std::shared_ptr<physics::label::policy::ILabelPolicy>>*) override {
        ++extracts;
    }
    void updateTerrainHeight(scene::terrain::TileKey const&) override {}
    int extracts = 0;
};

class LabelManagerTest : public LabelGlesFixture {
protected:
    void SetUp() override {
        LabelGlesFixture::SetUp();
        // A skip or fatal failure in the base setup only leaves that function, so it has to be
        // tested here before a manager is built on a device that may not exist.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        manager = std::make_shared<LabelManager>(&view_);
        manager->initialize();
        manager->enable();
    }
    void TearDown() override {
        // Null when setup ended early, or when a test has already released the manager and reset
        // the pointer itself.
        if (manager) {
            manager->disable();
            manager->release();
            manager.reset();
        }
        LabelGlesFixture::TearDown();
    }
    // The test and the manager share the policy, so a test can read its counters and change its
    // length after adding it. A name already in the table replaces the earlier policy.
    std::shared_ptr<QuadPolicy> add(std::string name, int zOrder, bool secondGroup, int length = 0) {
        auto policy = std::make_shared<QuadPolicy>(std::move(name), zOrder, secondGroup, length);
        manager->addPolicy(policy);
        return policy;
    }
    // Starts from an empty table, so whatever is found in it was filed by this frame alone.
    LabelManager::CollectorTable frame() {
        LabelManager::CollectorTable table;
        manager->extractShape(table);
        return table;
    }

    std::shared_ptr<LabelManager> manager;
};

// Both scene layers are present although the frame files nothing: they belong to the manager's
// lifetime and not to what a frame contains.
TEST_F(LabelManagerTest, WithoutPoliciesNothingIsFiled) {
    EXPECT_TRUE(frame().empty());
    EXPECT_NE(view_.getSceneManager()->getLayer("label_manager"), nullptr);
    EXPECT_NE(view_.getSceneManager()->getLayer("label_manager_bg"), nullptr);
}

// Policies are taken from the highest z-order down, and the first second-group one sends itself
// and those after it to the background. Here b at 2500 opens the background, so c at 100 follows
// it although c is not in the second group: 2 quads in front, 3 + 4 = 7 behind.
TEST_F(LabelManagerTest, SplitStopsAtTheFirstSecondGroupPolicy) {
    auto const a = add("a", 3000, false, 2);
    auto const b = add("b", 2500, true, 3);
    auto const c = add("c", 100, false, 4);
    auto const table = frame();
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(manager->getForeground().poiCount, 2);
    EXPECT_EQ(manager->getBackground().poiCount, 7);
    EXPECT_EQ(manager->getBackground().policyBegin, 1);
    auto const* fg = manager->getForeground().components.components[0].get();
    auto const* bg = manager->getBackground().components.components[0].get();
    EXPECT_EQ(static_cast<geometry::label::LabelShapeDataComponent const*>(fg)->getQuadCount(), 2);
    EXPECT_EQ(static_cast<geometry::label::LabelShapeDataComponent const*>(bg)->getQuadCount(), 7);
    // One page renderable each, and the shape.
    EXPECT_EQ(table.at("label_manager")->getRenderableCount(), 1);
    EXPECT_EQ(table.at("label_manager_bg")->getRenderableCount(), 1);
    EXPECT_EQ(table.at("label_manager")->getShapeCount(), 1);
}

// The split falls before the first policy. The foreground is still filed in the table, but with no
// component in use and no renderable, and each policy is extracted once, for the background alone.
TEST_F(LabelManagerTest, AllSecondGroupLeavesTheForegroundEmpty) {
    auto const a = add("a", 3000, true, 2);
    auto const b = add("b", 100, true, 2);
    auto const table = frame();
    EXPECT_EQ(manager->getForeground().components.componentIndex, 0u);
    EXPECT_EQ(table.at("label_manager")->getRenderableCount(), 0);
    EXPECT_EQ(table.at("label_manager_bg")->getRenderableCount(), 1);
    EXPECT_EQ(a->singleCalls + b->singleCalls, 2);
}

// 8192 quads still go through the single-component overload into one component. One quad more
// switches to the other overload and takes a second component into use.
TEST_F(LabelManagerTest, PassFollowsTheAnnouncedQuadCount) {
    struct Case {
        int quads;
        int singleCalls;
        int multiCalls;
        std::size_t components;
        std::uint32_t inUse;
    };
    for (auto const& c : {Case{8192, 1, 0, 1, 1}, Case{8193, 0, 1, 2, 2}}) {
        SCOPED_TRACE(c.quads);
        // In the first round there is no such policy yet; in the second this takes out the
        // 8192-quad policy before the next case adds its own.
        manager->removePolicy("p");
        auto const policy = add("p", 10, false, c.quads);
        frame();
        EXPECT_EQ(policy->singleCalls, c.singleCalls);
        EXPECT_EQ(policy->multiCalls, c.multiCalls);
        EXPECT_EQ(manager->getForeground().components.components.size(), c.components);
        EXPECT_EQ(manager->getForeground().components.componentIndex, c.inUse);
    }
}

// The z-orders are 0, 10, 20 and 30, and p2 at 20 is in the second group, so p3 alone is in front
// and p2, p1 and p0 are behind. The foreground stays within 6000 quads, while the background can
// reach 18000 and so need several components.
TEST_F(LabelManagerTest, QuadsWrittenEqualQuadsAnnouncedOverRandomFrames) {
    // The fixed seed makes a failing round come back when the test is run again.
    std::mt19937 random(52);
    std::vector<std::shared_ptr<QuadPolicy>> policies;
    for (int i = 0; i < 4; ++i) {
        policies.push_back(add("p" + std::to_string(i), i * 10, i == 2, 0));
    }
    for (int round = 0; round < 12; ++round) {
        for (auto const& policy : policies) {
            policy->length = std::uniform_int_distribution<int>(0, 6000)(random);
        }
        frame();
        for (auto const* output : {&manager->getForeground(), &manager->getBackground()}) {
            int written = 0;
            auto const& list = output->components;
            // Sums just the components in use this frame, not whatever else the list holds.
            for (std::uint32_t i = 0; i < list.componentIndex; ++i) {
                written +=
                    static_cast<geometry::label::LabelShapeDataComponent const&>(*list.components[i]).getQuadCount();
            }
            EXPECT_EQ(written, output->poiCount) << output->name << " round " << round;
        }
    }
}

// Policies with the same z-order are deployed as one list: the first one's collector takes over
// the other's labels, and the other is left empty. Each collector is still sorted once.
TEST_F(LabelManagerTest, EqualZOrdersDeployOneMergedSortedList) {
    auto const first = add("a", 500, false);
    auto const second = add("b", 500, false);
    TestLabel one;
    TestLabel two;
    first->collector->labels = {&one};
    second->collector->labels = {&two};
    // The manager's own reset empties the lists first; put them back in the
    // frame through a label layer.
    class Filler : public RecordingLabelLayer {
    public:
        // Gives the test control in the middle of a frame, after the policies were reset and
        // before their lists are merged.
        void extractVisibleLables(
            std::map<std::string, std::shared_ptr<physics::label::policy::ILabelPolicy>>*) override {
            a->collector->labels = {la};
            b->collector->labels = {lb};
        }
        QuadPolicy* a = nullptr;
        QuadPolicy* b = nullptr;
        ILabel* la = nullptr;
        ILabel* lb = nullptr;
    };
    auto const filler = std::make_shared<Filler>();
    filler->a = first.get();
    filler->b = second.get();
    filler->la = &one;
    filler->lb = &two;
    manager->addLabelLayer("fill", filler);
    frame();
    // The order one, two is that of the merge itself, because this collector's sort() only counts.
    EXPECT_EQ(first->collector->labels, (std::vector<ILabel*>{&one, &two}));
    EXPECT_TRUE(second->collector->labels.empty());
    EXPECT_EQ(first->collector->sorts, 1);
    EXPECT_EQ(second->collector->sorts, 1);
}

// The two tables treat a repeated name differently: the first label layer under a name stays and
// the later one is ignored, while a later policy takes the place of the earlier one, which is
// released once.
TEST_F(LabelManagerTest, TablesKeepReplaceAndRemoveByName) {
    auto const kept = std::make_shared<RecordingLabelLayer>();
    auto const ignored = std::make_shared<RecordingLabelLayer>();
    manager->addLabelLayer("l", kept);
    manager->addLabelLayer("l", ignored);
    add("p", 1, false, 1);
    frame();
    EXPECT_EQ(kept->extracts, 1);
    EXPECT_EQ(ignored->extracts, 0);

    auto const earlier = std::static_pointer_cast<QuadPolicy>(manager->getPolicy("p"));
    auto const later = add("p", 1, false, 1);
    EXPECT_EQ(earlier->releases, 1);
    EXPECT_EQ(manager->getPolicy("p"), later);
    EXPECT_EQ(manager->getPolicy("none"), nullptr);

    // An unknown name releases nothing but still rebuilds the order, so a
    // changed z-order takes effect.
    auto const low = add("q", 0, false, 1);
    frame();
    ASSERT_EQ(manager->getOrderedPolicies().front().first, "p");
    // The data is set on the policy directly, without a call to the manager, so q's rise from 0 to
    // 99, above p's 1, is not announced to it.
    PolicyData data = low->getPolicyData();
    data.zOrder = 99;
    low->setPolicyData(data);
    manager->removePolicy("unknown");
    frame();
    EXPECT_EQ(manager->getOrderedPolicies().front().first, "q");
    EXPECT_EQ(later->releases, 0);
}

// A missing child counts 0, so a root without children gives 1.
int nodeCount(physics::bvh::LabelBVHNode const* node) {
    return node == nullptr ? 0 : 1 + nodeCount(node->getLeft().get()) + nodeCount(node->getRight().get());
}

TEST_F(LabelManagerTest, ViewportChangeRebuildsTheScreenTreeOnlyWhileEnabled) {
    // This raw pointer is read after each viewport change, so the rebuild has to happen inside the
    // same tree object. Putting a new object into screenBvh would leave the test looking at the
    // old one.
    auto const* tree = manager->getCompetitionInformation()->screenBvh.get();
    int const before = nodeCount(tree);
    view_.setViewport({0, 0, 3200, 2400});
    // The view is now four times as wide and as high. Comparing counts for growth keeps the test
    // free of an exact tree layout.
    int const enabled = nodeCount(tree);
    EXPECT_GT(enabled, before);
    manager->disable();
    view_.setViewport({0, 0, 6400, 4800});
    EXPECT_EQ(nodeCount(tree), enabled);
    // Enabling has to catch up with the viewport that changed while the manager was disabled,
    // without a further change of the view.
    manager->enable();
    EXPECT_GT(nodeCount(tree), enabled);
}

TEST_F(LabelManagerTest, TransitionsAreCheckedAndFrameStepFollowsTheTick) {
    geometry::style::TransitionData bad;
    // 3 is not a transition the lookups accept; both the icon and the text lookup have to refuse
    // it with an exception.
    bad.entrance = static_cast<geometry::style::TransitionType>(3);
    EXPECT_THROW(manager->getIconTransition(bad), std::out_of_range);
    EXPECT_THROW(manager->getTextTransition(bad), std::out_of_range);
    auto const pair = manager->getIconTransition({});
    EXPECT_NE(pair.first, nullptr);
    EXPECT_NE(pair.second, nullptr);

    EXPECT_NEAR(LabelManager::FrameStep(33), 0.0331, 1e-4);
    EXPECT_EQ(LabelManager::FrameStep(0), 0.0f);
    // The same 33 ms, now taken from the view's tick during a frame, has to reach the policy as
    // the same step.
    auto const policy = add("p", 1, false, 1);
    view_.setTickMilliseconds(33);
    frame();
    EXPECT_NEAR(policy->frameStep, 0.0331, 1e-4);
    EXPECT_TRUE(view_.getNeedDrawingAtNextFrame());
}

// Releasing a disabled manager removes both scene layers, the ordered list, the components and the
// index buffer, and releases the policy once. The table of policies by name keeps its entry all
// the same.
TEST_F(LabelManagerTest, ReleaseTakesTheOutputsDownAndReleasesPolicies) {
    auto const policy = add("p", 1, false, 1);
    frame();
    manager->disable();
    manager->release();
    EXPECT_EQ(view_.getSceneManager()->getLayer("label_manager"), nullptr);
    EXPECT_EQ(view_.getSceneManager()->getLayer("label_manager_bg"), nullptr);
    EXPECT_EQ(policy->releases, 1);
    EXPECT_EQ(manager->getPolicyTable().size(), 1u);
    EXPECT_TRUE(manager->getOrderedPolicies().empty());
    EXPECT_TRUE(manager->getForeground().components.components.empty());
    EXPECT_EQ(manager->getQuadIndexBuffer(), nullptr);
    // Dropping the pointer here keeps TearDown from disabling and releasing the manager a second
    // time.
    manager.reset();
}

// The made manager is neither initialized nor enabled, so the test touches nothing but its type
// and its font scale, which starts at 1, and has nothing to release.
TEST_F(LabelManagerTest, FactoryMakesAnUninitialisedManager) {
    auto const made = geometry::factory::LabelFactory::CreateLabelManager(&view_);
    ASSERT_NE(std::dynamic_pointer_cast<LabelManager>(made), nullptr);
    EXPECT_EQ(made->getFontScale(), 1.0f);
    made->setFontScale(1.5f);
    EXPECT_EQ(made->getFontScale(), 1.5f);
}

}  // namespace
}  // namespace varmo::test::label
