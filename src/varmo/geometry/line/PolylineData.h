#pragma once

#include <vector>

#include "varmo/math/algebra/Vector2T.h"

namespace varmo::geometry::style {
class IStyle;
}

namespace varmo::geometry::line {

// One drawable run of a route: projected map points with one height each,
// drawn with one style at one half width (map units).
struct PolylineData {
    std::vector<math::algebra::Vector2T<double, double>> points;
    std::vector<float> heights;
    style::IStyle* style = nullptr;
    float width = 0.0f;
};

}  // namespace varmo::geometry::line
