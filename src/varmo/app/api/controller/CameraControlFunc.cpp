/*
 * Converts between map camera orientations and (0, tilt, rotation) angles, and computes camera
 * positions and scales from what the view shows. The angle functions rest on one quaternion
 * product and its reverse, so both must keep the same order. The position functions return new
 * values and move nothing; they read the view's or lens's current state, so a camera change has to
 * be applied before they are called for it.
 */
#include "varmo/app/api/controller/CameraControlFunc.h"

#include <algorithm>
#include <cmath>

#include "varmo/math/algebra/Matrix3T.h"
#include "varmo/math/intersection/IntersectionT.h"
#include "varmo/math/primitive/PlaneT.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/INode.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api::controller {

namespace {

using Plane = math::primitive::PlaneT<double, double>;
using Intersection = math::intersection::IntersectionT<double, double>;

// Shared by the double and float overloads. Quaternion products do not commute, so swapping the
// factors would tilt about a different axis.
template <class T>
math::algebra::QuaternionT<T, T> rollPitch(math::algebra::EulerAngleT<T, T> const& angle) {
    math::algebra::EulerAngleT<T, T> const roll(T(0), T(0), angle.third);
    math::algebra::EulerAngleT<T, T> const pitch(T(0), angle.second, T(0));
    return roll.toQuaternion() * pitch.toQuaternion();
}

}  // namespace

Quaternion GetQuaternionRollPitch(EulerAngle const& angle) { return rollPitch(angle); }

Quaternionf GetQuaternionRollPitch(EulerAnglef const& angle) { return rollPitch(angle); }

EulerAngle GetEulerAngleRollPitch(Quaternion const& q) {
    EulerAngle angle = q.toMatrix3().toEulerAngleRollPitchYaw();
    // The matrix decomposition delivers the map rotation first; it has to be copied to the third
    // component before the first is cleared.
    angle.third = angle.first;
    angle.first = 0.0;
    return angle;
}

EulerAngle GetEulerAngleRollPitch(std::shared_ptr<scene::node::INode> const& node) {
    return GetEulerAngleRollPitch(node->getAbsoluteOrientation());
}

// Goes through a quaternion and back, so different angles for the same orientation come out alike,
// within rounding.
EulerAngle NormalizeEulerAngle(EulerAngle const& angle) {
    return GetEulerAngleRollPitch(GetQuaternionRollPitch(angle));
}

Vector3 GetBasePositionFromBaseScreenPointWithZUpPlane(view::IRenderView const* view, Vector2 const& screenPoint) {
    return view->getViewPosition(screenPoint);
}

Vector3 CorrectPositionFromBasePositionWithZUpPlane(view::IRenderView const* view, Vector3 const& p,
                                                    Vector3 const& base, Vector2 const& screenPoint) {
    Plane plane = Plane::ZUpPlane();
    plane.distance = base.z;
    view::IRenderView::Ray ray;
    view->unproject(&ray, screenPoint);
    double t = 0.0;
    // A ray parallel to the plane has no crossing to slide towards.
    if (!Intersection::Intersect(&t, ray, plane)) {
        return p;
    }
    Vector3 const hit = ray.origin + ray.direction * t;
    // Moving the camera sideways moves the hit point by the same amount, so subtracting the miss
    // closes it in one step. If the ray hits x = 105 and the base is at 100, a camera at x = 50
    // goes to 45; the height stays.
    return {p.x - (hit.x - base.x), p.y - (hit.y - base.y), p.z};
}

Vector3 CorrectPositionFromBasePositionWithZUpPlane(view::IRenderView const* view, std::shared_ptr<scene::node::INode> const& node,
                                                    Vector3 const& base, Vector2 const& screenPoint) {
    return CorrectPositionFromBasePositionWithZUpPlane(view, node->getAbsolutePosition(), base, screenPoint);
}

Vector3 GetCameraPositionFitScreen(view::IRenderView const* /*view*/, std::shared_ptr<scene::node::camera::ICamera> const& camera,
                                   Vector3 const& a, Vector3 const& b, double factor) {
    auto const lense = camera->getLense();
    double const aspect = lense->getAspectRatio();
    double const tanWeight = lense->getTanWeight();
    double const xDivisor = lense->getUseFovY() ? aspect : 1.0;
    double const yDivisor = lense->getUseFovY() ? 1.0 : aspect;
    // Each half extent is converted to the side the lens's tangent refers to, and the larger one
    // decides. For a 400 by 100 box, aspect 2 with UseFovY and a tangent of 0.5, the halves are
    // 100 and 50, so the height is 200 at factor 1. The z of a and b plays no part, and equal
    // points give height 0.
    double const half = std::max(std::abs(b.x - a.x) * 0.5 / xDivisor, std::abs(b.y - a.y) * 0.5 / yDivisor);
    return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5, half / tanWeight * factor};
}

Vector3 MakePixelScale(Vector2 const& v, view::IRenderView const* view, double s) {
    auto const& camera = view->getSceneManager()->getCamera();
    double const d = camera->getLense()->getTanWeight() * camera->getAbsolutePosition().z;
    auto const& rectangle = view->getViewport().getRectangle();
    // Half the visible extent, doubled and spread over the longer viewport side, gives map units
    // per pixel. A tangent of 0.5 at height 200 gives 100; over 1000 pixels that is 0.2, so with s
    // = 1 a 10 by 20 pixel size becomes 2 by 4.
    double const m = d / static_cast<double>(std::max(rectangle.width, rectangle.height)) * 2.0 * s;
    return {v.x * m, v.y * m, 1.0};
}

}  // namespace varmo::app::api::controller
