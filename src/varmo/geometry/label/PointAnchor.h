#pragma once

#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::view {
class IRenderView;
}

namespace varmo::geometry::label {

// Where a point label stands on the map and on screen and how large it
// draws. The label owns it; its icon and text read it through one reference
// each, as every POI carries all three.
struct PointAnchor {
    using Vector2 = math::algebra::Vector2T<float, float>;
    using Vector3d = math::algebra::Vector3T<double, double>;

    view::IRenderView const* view = nullptr;
    Vector3d position3d{0.0, 0.0, 0.0};
    float scale = 1.0f;
    float viewScale = 1.0f;
    float competitionWeight = 1.0f;
    Vector2 pixelOffset{0.0f, 0.0f};
    Vector2 screenPosition{0.0f, 0.0f};
};

}  // namespace varmo::geometry::label
