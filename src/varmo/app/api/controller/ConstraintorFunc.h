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

namespace varmo::app::api::controller {

// The two rules that keep a map camera usable whatever a gesture or an
// animation asks: its position stays over the terrain area and between the
// heights of the camera level limits, and its lens's near and far planes
// follow its height and tilt so that the visible ground is never clipped.
// The view needs a scene camera and a terrain with a tile system; the
// position rule also reads the view's camera manager.
class ConstraintorFunc {
public:
    using Vector3 = math::algebra::Vector3T<double, double>;

    // The position moved into the allowed box; changes nothing.
    static Vector3 ConstraintMinMaxPosition(IAppEngine* engine, view::IRenderView* view, Vector3 const& position);
    // The camera moved into the allowed box.
    static void ConstraintCameraPosition(IAppEngine* engine, view::IRenderView* view,
                                         std::shared_ptr<scene::node::camera::ICamera> const& camera);
    // Near and far planes for the camera's height and tilt.
    static void ConstraintCameraNearFar(IAppEngine* engine, view::IRenderView* view,
                                        std::shared_ptr<scene::node::camera::ICamera> const& camera);
};

}  // namespace varmo::app::api::controller
