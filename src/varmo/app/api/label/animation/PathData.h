#pragma once

#include <cstdint>
#include <vector>

#include "varmo/math/algebra/Vector3T.h"

namespace varmo::app::api::label::animation {

// A movement of a POI along a path.
struct PathData {
    // Map metres; only x and y are followed.
    std::vector<math::algebra::Vector3T<double, double>> path;
    // For the whole path, in milliseconds.
    std::uint32_t duration = 1000;
    // The radius the corners between segments are rounded with.
    float cornerRadius = 4.0f;
    // Farther than this, the path jumps to the next point instead of travelling.
    float jumpThreshold = 200.0f;
    // Handed to the spline as the heading of a resting path.
    float baseRadian = 0.0f;
    // Points closer than this to the previous kept point are dropped.
    float positionThreshold = 1.0f;
};

}  // namespace varmo::app::api::label::animation
