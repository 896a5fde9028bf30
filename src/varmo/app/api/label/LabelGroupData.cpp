/*
 * Builds a policy description from a layer description: the layer's id becomes the policy's name,
 * collection type is 1, clickable starts true, and the rest carries over.
 */
#include "varmo/app/api/label/LabelGroupData.h"

namespace varmo::app::api::label {

physics::label::policy::PolicyData LabelGroupData::toGeometry() const {
    physics::label::policy::PolicyData policy;
    policy.name = id;
    policy.competitionType =
        static_cast<physics::label::policy::deployment::CompetitionType>(competitionType);
    policy.competitionUnit = competitionUnit;
    policy.collectionType = 1;
    policy.sorterType = orderType;
    policy.zOrder = zOrder;
    policy.clickable = true;
    return policy;
}

}  // namespace varmo::app::api::label
