/*
 * Runs label collectors and sorters against small hand-built inputs and checks which labels
 * survive and in what order. Candidates go in as raw pointers, a collector filters them by the
 * policy's state, the stencil table and the view rectangle, and the survivors are read back
 * through getLabels(). Counters on the test labels show how far a label got before it was dropped.
 * The sorters reorder a pointer list in place, and the closing tests use dynamic_cast to see which
 * concrete classes a set of policy data leads to.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "geometry/PlacementTestSupport.h"
#include "support/TestLabelPolicy.h"
#include "varmo/geometry/label/policy/LabelPolicy.h"
#include "varmo/geometry/label/policy/collection/CollectorParam.h"
#include "varmo/geometry/label/policy/collection/LabelCollectors.h"
#include "varmo/geometry/label/policy/sort/LabelSorters.h"
#include "varmo/scene/label/StencilGeometry.h"

namespace varmo::test::placement {
namespace {

using physics::label::policy::PolicyData;
using scene::label::StencilGeometry;
using scene::label::StencilGeometryChunk;
using namespace geometry::label::policy::collection;
using namespace geometry::label::policy::sort;
using Vector2d = math::algebra::Vector2T<double, double>;

// A 1024 by 768 screen widened by 50 on each side, hence 1074 and 818. A screen point (1100, 100)
// falls outside, since 1100 > 1074. The stencil table is left unset; a test that wants stencils
// assigns it afterwards.
CollectorParam viewParam() {
    CollectorParam param;
    param.viewMin = Vector2f(-50, -50);
    param.viewMax = Vector2f(1074, 818);
    return param;
}

// One stencil chunk: box (0, 0)-(100, 100) holding the lower-left triangle.
std::map<std::string, std::shared_ptr<StencilGeometry>> stencilTable() {
    auto chunk = std::make_shared<StencilGeometryChunk>();
    chunk->id = "zone";
    chunk->box = math::primitive::AxisAlignedBox2T<double, double>(Vector2d(0, 0), Vector2d(100, 100));
    // The long side is the line x + y = 100: (50, 50) lies exactly on it, while (90, 90) sums to
    // 180 and is outside although the box contains it.
    chunk->triangles.emplace_back(Vector2d(0, 0), Vector2d(100, 0), Vector2d(0, 100));
    auto geometry = std::make_shared<StencilGeometry>();
    geometry->layerId = "zones";
    geometry->chunks.push_back(chunk);
    return {{"zones", geometry}};
}

// Stencils are tested against the map position, the view rectangle against the screen position.
// The default (10, 10) is inside viewParam()'s rectangle, so a test about map positions isn't
// disturbed by the view check. The caller has to hold the returned pointer for as long as a
// candidate list refers to it.
std::shared_ptr<TestLabel> labelAt(Vector2d map, Vector2f screen = Vector2f(10, 10)) {
    auto label = std::make_shared<TestLabel>();
    label->setPosition(map);
    label->setScreenPosition(screen);
    return label;
}

TEST(LabelCollector, StencilHidesLabelsBelowTheTopZOrderOnly) {
    auto const table = stencilTable();
    struct Case {
        int zOrder;
        Vector2d position;
        bool collected;
    };
    Case const cases[] = {
        {1999, Vector2d(10, 10), false},   // inside a triangle
        {1999, Vector2d(50, 50), false},   // on the triangle's edge
        {2000, Vector2d(10, 10), true},    // at the top z-order stencils do not apply
        {1999, Vector2d(90, 90), true},    // inside the chunk's box, outside its triangles
        {1999, Vector2d(-10, 10), true},   // outside the box
    };
    TestRenderView view;
    for (auto const& c : cases) {
        RecordingLabelPolicy policy;
        PolicyData data;
        data.zOrder = c.zOrder;
        policy.setPolicyData(data);
        InternalLabelCollector collector(&view, &policy);
        auto label = labelAt(c.position);
        std::vector<ILabel*> const candidates{label.get()};
        auto param = viewParam();
        param.stencilGeometryTable = &table;
        // The result is false whether or not the label was collected, so the outcome has to be
        // read from getLabels().
        EXPECT_FALSE(collector.collect(candidates, param));
        EXPECT_EQ(collector.getLabels()->size(), c.collected ? 1u : 0u)
            << "z " << c.zOrder << " at " << c.position.x << "," << c.position.y;
        // The view scale is updated for collected labels alone, so the counter confirms that a
        // stencilled label was dropped before that step.
        EXPECT_EQ(label->viewScaleUpdates, c.collected ? 1 : 0);
    }
}

TEST(LabelCollector, LabelOutsideTheViewIsUpdatedButNotCollected) {
    TestRenderView view;
    RecordingLabelPolicy policy;
    // The type doubles as the expected number of terrain height updates below: 0 for the internal
    // collector, 1 for the external one.
    for (int type : {0, 1}) {
        PolicyData data;
        data.collectionType = type;
        policy.setPolicyData(data);
        auto collector = LabelCollectorFactory::CreateLabelCollector(&view, &policy);
        auto inside = labelAt(Vector2d(0, 0), Vector2f(100, 100));
        auto outside = labelAt(Vector2d(0, 0), Vector2f(1100, 100));
        // The rejected label comes first, so a collector that stopped at the first miss would lose
        // the one inside.
        std::vector<ILabel*> const candidates{outside.get(), inside.get()};
        EXPECT_FALSE(collector->collect(candidates, viewParam()));
        ASSERT_EQ(*collector->getLabels(), std::vector<ILabel*>{inside.get()}) << "type " << type;
        // The view check depends on the screen position, so that is refreshed even for a label
        // which then turns out to be outside.
        EXPECT_EQ(outside->screenPositionUpdates, 1);
        EXPECT_EQ(outside->viewScaleUpdates, 0);
        EXPECT_EQ(inside->viewScaleUpdates, 1);
        // Only the external collector follows the terrain.
        EXPECT_EQ(inside->terrainHeightUpdates, type);
        collector->clear();
        EXPECT_TRUE(collector->getLabels()->empty());
    }
}

TEST(LabelCollector, HiddenPolicyResetsEntranceOncePerIdlePeriodExternallyOnly) {
    TestRenderView view;
    RecordingLabelPolicy policy;
    auto label = labelAt(Vector2d(0, 0));
    std::vector<ILabel*> const candidates{label.get()};
    // Sets both values away from what a reset produces (entrance true, weight 1), so a reset, or
    // its absence, can be seen.
    auto shown = [&] {
        label->setEntrance(false);
        label->setCompetitionWeight(0.95f);
    };

    // One external collector serves all the steps, because it has to remember between calls that
    // the current idle period was already handled.
    ExternalLabelCollector external(&view, &policy);
    policy.setVisible(false);
    shown();
    external.collect(candidates, viewParam());
    EXPECT_TRUE(label->isEntrance());
    EXPECT_FLOAT_EQ(label->getCompetitionWeight(), 1.0f);
    EXPECT_TRUE(external.getLabels()->empty());

    shown();
    external.collect(candidates, viewParam());
    EXPECT_FALSE(label->isEntrance()) << "only once while the policy stays idle";

    // A pass with the policy visible ends the idle period, which arms the reset for the next one.
    policy.setVisible(true);
    external.collect(candidates, viewParam());
    EXPECT_EQ(external.getLabels()->size(), 1u);
    policy.setVisible(false);
    external.collect(candidates, viewParam());
    EXPECT_TRUE(label->isEntrance()) << "a new idle period resets again";

    // An invalid policy counts as idle as well; the internal collector
    // touches nothing in either case.
    for (bool visible : {false, true}) {
        policy.setVisible(visible);
        // Exactly one cause of idleness per pass: first hidden but valid, then visible but
        // invalid.
        policy.valid = visible ? false : true;
        InternalLabelCollector internal(&view, &policy);
        shown();
        // The external passes above already moved this counter, so it is compared with a snapshot
        // and not with zero.
        int const updates = label->screenPositionUpdates;
        internal.collect(candidates, viewParam());
        EXPECT_FALSE(label->isEntrance());
        EXPECT_FLOAT_EQ(label->getCompetitionWeight(), 0.95f);
        EXPECT_EQ(label->screenPositionUpdates, updates);
        EXPECT_TRUE(internal.getLabels()->empty());
    }
}

// Keeps the input order, so index i in the result is labels[i]. The pointers don't own anything;
// the shared pointers must outlive the list.
std::vector<ILabel*> pointers(std::vector<std::shared_ptr<TestLabel>> const& labels) {
    std::vector<ILabel*> out;
    for (auto const& l : labels) {
        out.push_back(l.get());
    }
    return out;
}

TEST(LabelSorter, RankSorterPutsHighestScoreFirst) {
    std::vector<std::shared_ptr<TestLabel>> labels;
    for (long long score : {5, 9, 7}) {
        labels.push_back(std::make_shared<TestLabel>());
        labels.back()->setScore(score);
    }
    auto list = pointers(labels);
    HighPriorityRankSorter().sort(&list);
    EXPECT_EQ(list, (std::vector<ILabel*>{labels[1].get(), labels[2].get(), labels[0].get()}));

    std::vector<ILabel*> empty;
    HighPriorityRankSorter().sort(&empty);
    EXPECT_TRUE(empty.empty());
}

TEST(LabelSorter, LeftBottomSorterGoesUpByPixelRowsThenRight) {
    struct Case {
        std::vector<Vector2f> positions;
        std::vector<int> expected;
    };
    // The expected lists hold indices into positions. Larger y comes first: 101.1 leads 100.9
    // though they are just 0.2 apart, as they lie in different whole-pixel rows. 100.2 and 100.9
    // share row 100, where x = 5 precedes x = 10, and y = 50 comes last.
    Case const cases[] = {
        {{Vector2f(10, 100.2f), Vector2f(5, 100.9f), Vector2f(0, 50)}, {1, 0, 2}},
        {{Vector2f(0, 100.9f), Vector2f(0, 101.1f)}, {1, 0}},
        {{Vector2f(3, 7)}, {0}},
    };
    TestRenderView view;
    for (auto const& c : cases) {
        std::vector<std::shared_ptr<TestLabel>> labels;
        for (auto const& p : c.positions) {
            labels.push_back(labelAt(Vector2d(0, 0), p));
        }
        auto list = pointers(labels);
        ShortestDistanceFromLeftBottomSorter(&view).sort(&list);
        std::vector<ILabel*> expected;
        for (int i : c.expected) {
            expected.push_back(labels[static_cast<std::size_t>(i)].get());
        }
        EXPECT_EQ(list, expected);
    }
}

TEST(LabelCollectorFactory, TypesChooseCollectorAndSorter) {
    TestRenderView view;
    RecordingLabelPolicy policy;
    // 1 selects the row sorter; 0, 2 and -1 all end up with the rank sorter. Checking both flags
    // also catches a null sorter, for which both casts would give null.
    for (int sorterType : {0, 1, 2, -1}) {
        PolicyData data;
        data.sorterType = sorterType;
        policy.setPolicyData(data);
        auto const sorter = LabelSorterFactory::CreateLabelSorter(&view, &policy);
        bool const byRows = dynamic_cast<ShortestDistanceFromLeftBottomSorter*>(sorter.get()) != nullptr;
        bool const byRank = dynamic_cast<HighPriorityRankSorter*>(sorter.get()) != nullptr;
        EXPECT_EQ(byRows, sorterType == 1) << sorterType;
        EXPECT_EQ(byRank, sorterType != 1) << sorterType;
    }
    PolicyData data;
    // Unlike the sorter factory, the collector factory has no fallback here: type 2 yields null,
    // which a caller must be ready for.
    data.collectionType = 2;
    policy.setPolicyData(data);
    EXPECT_EQ(LabelCollectorFactory::CreateLabelCollector(&view, &policy), nullptr);
}

TEST(LabelCollectorFactory, ChangingPolicyDataReplacesCollectorAndSorter) {
    TestRenderView view;
    PolicyData data;
    data.collectionType = 0;
    geometry::label::policy::LabelPolicy policy(&view, data);
    auto const internal = policy.getCollector();
    ASSERT_NE(dynamic_cast<InternalLabelCollector*>(internal.get()), nullptr);
    auto const* base = dynamic_cast<LabelCollectorBase*>(internal.get());
    EXPECT_NE(dynamic_cast<HighPriorityRankSorter*>(base->getSorter().get()), nullptr);

    data.collectionType = 1;
    data.sorterType = 1;
    policy.setPolicyData(data);
    // Fetched again because the earlier variable still refers to the collector obtained before the
    // data changed.
    auto const external = policy.getCollector();
    ASSERT_NE(dynamic_cast<ExternalLabelCollector*>(external.get()), nullptr);
    base = dynamic_cast<LabelCollectorBase*>(external.get());
    EXPECT_NE(dynamic_cast<ShortestDistanceFromLeftBottomSorter*>(base->getSorter().get()), nullptr);
}

}  // namespace
}  // namespace varmo::test::placement
