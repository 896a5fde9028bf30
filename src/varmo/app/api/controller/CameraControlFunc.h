#pragma once

#include <memory>

#include "varmo/math/algebra/EulerAngleT.h"
#include "varmo/math/algebra/QuaternionT.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::scene::node {
class INode;
}
namespace varmo::scene::node::camera {
class ICamera;
}

// The map camera's angle convention: an EulerAngleT whose first component
// (yaw) is always 0, whose second is the tilt and whose third the rotation of
// the map about the vertical axis. Radians throughout; stateless.
namespace varmo::app::api::controller {

using Vector2 = math::algebra::Vector2T<double, double>;
using Vector3 = math::algebra::Vector3T<double, double>;
using EulerAngle = math::algebra::EulerAngleT<double, double>;
using Quaternion = math::algebra::QuaternionT<double, double>;
using EulerAnglef = math::algebra::EulerAngleT<float, float>;
using Quaternionf = math::algebra::QuaternionT<float, float>;

// Rotation about the vertical axis, then the tilt; the yaw given is ignored.
Quaternion GetQuaternionRollPitch(EulerAngle const& angle);
Quaternionf GetQuaternionRollPitch(EulerAnglef const& angle);
// The (0, tilt, rotation) of an orientation.
EulerAngle GetEulerAngleRollPitch(Quaternion const& q);
EulerAngle GetEulerAngleRollPitch(std::shared_ptr<scene::node::INode> const& node);
// Yaw 0, tilt and rotation brought to their canonical ranges.
EulerAngle NormalizeEulerAngle(EulerAngle const& angle);

// The map position under a screen point.
Vector3 GetBasePositionFromBaseScreenPointWithZUpPlane(view::IRenderView const* view, Vector2 const& screenPoint);
// The camera position p slid horizontally so that the ray through the screen
// point meets the plane z = base.z at the base position. The ray comes from
// the camera's current transform. A ray that never meets that plane leaves p
// as it is.
Vector3 CorrectPositionFromBasePositionWithZUpPlane(view::IRenderView const* view, Vector3 const& p,
                                                    Vector3 const& base, Vector2 const& screenPoint);
Vector3 CorrectPositionFromBasePositionWithZUpPlane(view::IRenderView const* view, std::shared_ptr<scene::node::INode> const& node,
                                                    Vector3 const& base, Vector2 const& screenPoint);
// A camera position above the midpoint of a and b from which both fit the
// lens's view, scaled by factor.
Vector3 GetCameraPositionFitScreen(view::IRenderView const* view, std::shared_ptr<scene::node::camera::ICamera> const& camera,
                                   Vector3 const& a, Vector3 const& b, double factor);
// A size in pixels as a scale in map units at the camera's height.
Vector3 MakePixelScale(Vector2 const& v, view::IRenderView const* view, double s);

}  // namespace varmo::app::api::controller
