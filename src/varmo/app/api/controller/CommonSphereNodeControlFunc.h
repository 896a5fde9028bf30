#pragma once

#include <memory>

#include "varmo/math/algebra/EulerAngleT.h"
#include "varmo/math/algebra/QuaternionT.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::scene::node::camera {
class ICamera;
}

namespace varmo::app::api::controller {

// Conversions between screen points, camera orientations and the pan and
// tilt of a panorama camera, which sits at the centre of the sphere with z
// up and y north. Pan is measured from north and grows towards west (north
// 0, west π/2, south π, east 3π/2); tilt is the elevation above the
// horizontal plane, positive upwards. Radians throughout; stateless.
class CommonSphereNodeControlFunc {
public:
    using Vector2 = math::algebra::Vector2T<double, double>;
    using Vector2f = math::algebra::Vector2T<float, float>;
    using Vector3 = math::algebra::Vector3T<double, double>;
    using EulerAngle = math::algebra::EulerAngleT<double, double>;
    using Quaternion = math::algebra::QuaternionT<double, double>;

    // (pan, tilt, 0) of the direction the screen point looks at.
    static EulerAngle GetScreenPointPanTiltAngle(view::IRenderView* view, Vector2 const& screenPoint);
    // The same for the centre of the view's viewport.
    static EulerAngle GetCameraPanTiltAngle(view::IRenderView* view);
    // (0, rotation about the vertical axis, the angle about x) of an
    // orientation, through its roll-yaw-pitch angles; the middle one of
    // those is dropped.
    static EulerAngle GetEulerAngle(Quaternion const& orientation);
    // Q(0, 0, third) · Q(0, second, 0) · Q(first, 0, 0), with Q the
    // quaternion of an Euler angle.
    static Quaternion GetQuaternion(EulerAngle const& angle);
    // The rotation by `angle` about `axis`, which is taken as given (not
    // normalised).
    static Quaternion MakeQuaternion(Vector3 const& axis, double angle);
    // (pan, angle from straight up) of a screen point, the pan measured from
    // the camera's heading.
    static Vector2 GetViewScreenCoord(view::IRenderView* view, Vector2f const& screenPoint);
    // The point `meters` away from `position` horizontally in the direction
    // of the pan; its height (replacing position.z) is sin|tilt| · meters
    // with the sign of the tilt, never below −2.5.
    static Vector3 GetWtmCoordWithMetersAndPanTilt(Vector3 const& position, Vector2 const& panTilt, double meters);
    // The identity orientation.
    static Quaternion GetOrientationFromWorldCoord(std::shared_ptr<scene::node::camera::ICamera> const& camera,
                                                   float value, Vector3 const& worldCoord,
                                                   Vector2f const& screenPoint);
};

}  // namespace varmo::app::api::controller
