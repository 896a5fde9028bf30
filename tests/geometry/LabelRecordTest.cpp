/*
 * Pins the values that label records hold before anything sets them: label data, label lists, the
 * transforms of a point label and a policy record. One helper states the expected label data and
 * is applied to a directly built record, a factory-made one and the one inside a point label, so a
 * changed default shows up here at once.
 */
#include <gtest/gtest.h>

#include "varmo/geometry/factory/LabelFactory.h"
#include "varmo/geometry/label/PointLabelData.h"
#include "varmo/physics/label/LabelData.h"
#include "varmo/physics/label/policy/PolicyData.h"
#include "varmo/scene/label/Labels.h"

namespace {

using varmo::geometry::factory::LabelFactory;
using varmo::geometry::label::OrientationMethod;
using varmo::geometry::label::TransformType;
using varmo::physics::label::LabelData;
using varmo::physics::label::policy::PolicyData;
using V2 = varmo::math::algebra::Vector2T<float, float>;

void expectDefaultLabelData(LabelData const& data) {
    EXPECT_EQ(data.alpha, 1.0f);
    EXPECT_TRUE(data.clickable);
    EXPECT_FALSE(data.dimmed);
    EXPECT_EQ(data.score, 0);
    EXPECT_TRUE(data.name.empty());
    EXPECT_TRUE(data.id.empty());
    EXPECT_TRUE(data.type.empty());
}

TEST(LabelRecordTest, LabelDataStartsOpaqueClickableAndUndimmed) {
    expectDefaultLabelData(LabelData());
    auto const made = LabelFactory::CreateLabelData();
    ASSERT_NE(made, nullptr);
    expectDefaultLabelData(*made);
    // made is still alive, so its address cannot be reused and a differing pointer proves a second
    // object. A shared record would let a change to one label reach another.
    EXPECT_NE(LabelFactory::CreateLabelData(), made);
}

TEST(LabelRecordTest, CreateLabelsGivesEmptyListsEachTime) {
    auto const labels = LabelFactory::CreateLabels();
    ASSERT_NE(labels, nullptr);
    EXPECT_TRUE(labels->labels.empty());
    EXPECT_TRUE(labels->groups.empty());
    labels->groups.emplace_back("poi", 0, 3);
    EXPECT_TRUE(LabelFactory::CreateLabels()->groups.empty());
}

// Builders and policies start from these values without setting them.
TEST(LabelRecordTest, TransformAndPolicyRecordsStartNeutral) {
    varmo::geometry::label::PointLabelData const point;
    for (auto const& transform : {point.iconTransform, point.textTransform}) {
        EXPECT_EQ(transform.info.type, TransformType::None);
        EXPECT_EQ(transform.info.orientation, OrientationMethod::Screen);
        EXPECT_EQ(transform.translation, V2(0, 0));
        EXPECT_EQ(transform.scale, V2(1, 1));
        // For a unit quaternion w = 1 forces x, y and z to zero, so this check alone means no
        // rotation.
        EXPECT_EQ(transform.rotation.w, 1.0f);
    }
    expectDefaultLabelData(point.data);

    PolicyData const policy;
    EXPECT_EQ(PolicyData::TopZOrder, 2000);
    EXPECT_EQ(policy.competitionType, 0u);
    EXPECT_EQ(policy.competitionUnit, 0);
    EXPECT_EQ(policy.collectionType, 1);
    EXPECT_EQ(policy.sorterType, 0);
    EXPECT_EQ(policy.zOrder, 0);
    // The policy's own flag starts false although LabelData's clickable starts true.
    EXPECT_FALSE(policy.clickable);
    EXPECT_FALSE(policy.secondGroup);
}

}  // namespace
