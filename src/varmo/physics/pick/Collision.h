#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::physics::chunk {
class IChunk;
}

namespace varmo::physics::pick {

// One hit of a pick. A new record is all zero and empty; copies copy every
// field.
struct Collision {
    // Positions in the chunk's index list of the hit triangle's corners.
    std::array<std::uint32_t, 3> triangle{0, 0, 0};
    // From the ray origin to the hit.
    double distance = 0.0;
    // The hit point (map coordinates) or the picked label's position.
    math::algebra::Vector3T<double, double> position;
    // Written for label hits.
    math::algebra::Vector2T<float, float> pixelOffset;
    std::shared_ptr<chunk::IChunk> chunk;
    // The chunk's id, or the label id for a label hit.
    std::string id;
    // The label type (label hits only).
    std::string type;
    // The label's policy or layer name (label hits only).
    std::string groupId;
};

}  // namespace varmo::physics::pick
