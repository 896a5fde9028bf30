#pragma once

#include "varmo/math/algebra/Vector3T.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::scene::node::camera {
class ICamera;
}
namespace varmo::physics::bound {
class IBoundingVolume;
}

namespace varmo::app::api::controller {

// The camera position (x, y) moved so that the ground the camera sees from
// height z, straight down, keeps inside the area, with the offset between
// the camera and the ground under the centre of the view's virtual viewport
// (a tilted camera looks ahead of itself) taken as it is now. A position
// below a lower bound goes to it, above the upper one to that; the result
// has the given z.
math::algebra::Vector3T<double, double> HoldCameraInsideArea(view::IRenderView const& view,
                                                             scene::node::camera::ICamera const& camera,
                                                             physics::bound::IBoundingVolume const& area,
                                                             math::algebra::Vector3T<double, double> const& position,
                                                             double z);

}  // namespace varmo::app::api::controller
