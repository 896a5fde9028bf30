#pragma once

#include <cstdint>
#include <string>

#include "varmo/physics/label/policy/PolicyData.h"

namespace varmo::app::api::label {

// A label layer's description as the bridge fills it from the host's layer
// options; the layer copies it at construction.
struct LabelGroupData {
    // Also the layer's object name and the name of its placement policy.
    std::string id;
    // How this layer's labels compete with other policies' labels (the codes
    // of policy descriptions: 1 "all" ... 7 "lower", 0 otherwise).
    std::int32_t competitionType = 0;
    // 1: icons first, then texts; 0: icon and text compete as one unit.
    std::int32_t competitionUnit = 0;
    // Ordering inside the policy, handed through unchanged.
    std::int32_t orderType = 0;
    // Order of the layer's policy among the view's policies.
    std::int32_t zOrder = 10001;

    // The placement policy of the layer. Its labels are handed in by the
    // layer every frame rather than collected from tiles, and host labels are
    // always clickable.
    physics::label::policy::PolicyData toGeometry() const;
};

}  // namespace varmo::app::api::label
