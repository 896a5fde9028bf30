#pragma once

#include <string>
#include <vector>

#include "varmo/math/algebra/Vector4T.h"
#include "varmo/physics/label/LabelData.h"

namespace varmo::geometry::label {

// What a polyline label is built from: its record, its UTF-8 text and its
// line in map coordinates (only x and y are read).
struct PolylineLabelData {
    physics::label::LabelData data;
    std::string text;
    std::vector<math::algebra::Vector4T<double, double>> line;
};

}  // namespace varmo::geometry::label
