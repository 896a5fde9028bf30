#pragma once

#include <memory>

#include "varmo/math/algebra/Vector3T.h"

namespace varmo::app {
class IAppEngine;
}
namespace varmo::view {
class IRenderView;
}
namespace varmo::scene::node::camera {
class ICamera;
}

namespace varmo::app::api::animation {

// The limits of a panorama camera: its clipping planes follow its height and
// the angle it looks at, and its position stays within the terrain's area
// and between heights of the terrain's levels. The view needs a scene
// manager with a camera; the position rule also needs a terrain with an area
// and a tile system, without which the position is left alone.
class PanoramaConstraintorFunc {
public:
    using Vector3 = math::algebra::Vector3T<double, double>;

    // Near plane 0.1; the far plane reaches the ground seen at the edge of
    // the field of view (at most 85° from straight down) from at least 50 m.
    static void ConstraintCameraNearFar(IAppEngine* engine, view::IRenderView* view,
                                        std::shared_ptr<scene::node::camera::ICamera> const& camera);
    // The position moved into the allowed box; changes nothing.
    static Vector3 ConstraintMinMaxPosition(IAppEngine* engine, view::IRenderView* view, Vector3 const& position);
    // The camera moved into the allowed box.
    static void ConstraintCameraPosition(IAppEngine* engine, view::IRenderView* view,
                                         std::shared_ptr<scene::node::camera::ICamera> const& camera);
};

}  // namespace varmo::app::api::animation
