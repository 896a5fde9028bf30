#pragma once

#include <cstdint>

#include "varmo/app/api/label/LabelGroupData.h"

namespace varmo::app::api::label {

// A level-of-detail label layer's description; the layer copies it at
// construction.
struct LodLabelGroupData {
    // Most labels one tile keeps at one level, before the layer scales it for
    // large tiles.
    std::int32_t maxLabelsPerTile = 128;
    // How far apart labels promoted from one tile stay, in pixels of the
    // terrain's tiles.
    float radius = 20.0f;
    // Id, competition, ordering and z-order of the layer's placement policy.
    LabelGroupData groupData;
};

}  // namespace varmo::app::api::label
