#pragma once

#include <cstdint>
#include <string>

#include "varmo/physics/label/policy/deployment/CompetitionType.h"

namespace varmo::physics::label::policy {

// The settings of one label policy (one label category).
struct PolicyData {
    // Below this z-order the internal collector keeps labels out of stencil
    // areas; at or above it stencils do not apply.
    static constexpr std::int32_t TopZOrder = 2000;

    // Key of the policy's placements in the screen tree and of the policy in
    // the label manager.
    std::string name;
    deployment::CompetitionType competitionType = 0;
    // 0: icon and text compete as one unit; 1: all icons first, then texts.
    std::int32_t competitionUnit = 0;
    // 0: internal collector; 1: external collector.
    std::int32_t collectionType = 1;
    // 1: by distance from the left-bottom screen corner; otherwise by rank.
    std::int32_t sorterType = 0;
    // Policies deploy in descending z-order.
    std::int32_t zOrder = 0;
    bool clickable = false;
    // The first policy in deployment order with this flag, and every policy
    // after it, write into the second (background) group of label vertices.
    bool secondGroup = false;
};

}  // namespace varmo::physics::label::policy
