/*
 * Translates between screen points, panorama angles, camera orientations and world positions.
 * Screen points become rays through the view's unproject, and angles are then measured on the ray
 * and on its horizontal part, so the results follow the camera's current transform. Pan is counted
 * from +Y towards -X, and GetWtmCoordWithMetersAndPanTilt uses the same sense to go from angles
 * back to a position. Nothing is stored between calls.
 */
#include "varmo/app/api/controller/CommonSphereNodeControlFunc.h"

#include <algorithm>
#include <cmath>

#include "varmo/graphics/view/IViewport.h"
#include "varmo/math/MathConstants.h"
#include "varmo/math/intersection/RayT.h"
#include "varmo/panorama/PanoramaAngle.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api::controller {

namespace {

using Ray = math::intersection::RayT<double, double>;
using Vector2 = CommonSphereNodeControlFunc::Vector2;
using Vector3 = CommonSphereNodeControlFunc::Vector3;

Vector3 rayDirection(view::IRenderView* view, Vector2 const& screenPoint) {
    Ray ray;
    view->unproject(&ray, screenPoint);
    return ray.direction;
}

// Drops the vertical part so that headings can be compared alone. A ray straight up or down has no
// horizontal part and therefore no meaningful heading.
Vector3 horizontalDirection(Vector3 const& direction) {
    Vector3 horizontal(direction.x, direction.y, 0.0);
    horizontal.normalize();
    return horizontal;
}

// Rounding can take the cosine of two unit vectors just past ±1.
double acosClamped(double cosine) {
    return std::acos(std::clamp(cosine, -1.0, 1.0));
}

}  // namespace

CommonSphereNodeControlFunc::EulerAngle CommonSphereNodeControlFunc::GetScreenPointPanTiltAngle(
    view::IRenderView* view, Vector2 const& screenPoint) {
    Vector3 const d = rayDirection(view, screenPoint);
    Vector3 const h = horizontalDirection(d);
    double pan = h.radianBetween(Vector3::UnitY());
    double tilt = h.radianBetween(d);
    if (h.x > 0.0) {
        // The angle between two vectors carries no side, so headings towards +X are mirrored into
        // the second half turn: -X stays at π/2 while +X becomes 3π/2. This branch passes through
        // float and loses some precision.
        pan = panorama::AbsRadian(static_cast<float>(2.0 * math::PI - pan));
    }
    if (d.z < 0.0) {
        // Gives the tilt its sign: positive above the horizon, negative below. A ray along (0, 1,
        // -1) has pan 0 and tilt -π/4.
        tilt = -tilt;
    }
    return {pan, tilt, 0.0};
}

CommonSphereNodeControlFunc::EulerAngle CommonSphereNodeControlFunc::GetCameraPanTiltAngle(
    view::IRenderView* view) {
    auto const& r = view->getViewport().getRectangle();
    return GetScreenPointPanTiltAngle(view, Vector2(r.x + r.width * 0.5, r.y + r.height * 0.5));
}

CommonSphereNodeControlFunc::EulerAngle CommonSphereNodeControlFunc::GetEulerAngle(Quaternion const& orientation) {
    EulerAngle const e = orientation.toMatrix3().toEulerAngleRollYawPitch();
    // The decomposition yields roll, yaw, pitch; the middle value is dropped, and pitch and roll
    // move to the second and third places, where callers read tilt and rotation.
    return {0.0, e.third, e.first};
}

CommonSphereNodeControlFunc::Quaternion CommonSphereNodeControlFunc::GetQuaternion(EulerAngle const& angle) {
    Quaternion const z = EulerAngle(0.0, 0.0, angle.third).toQuaternion();
    Quaternion const y = EulerAngle(0.0, angle.second, 0.0).toQuaternion();
    Quaternion const x = EulerAngle(angle.first, 0.0, 0.0).toQuaternion();
    return (z * y) * x;
}

// The axis must have unit length, or the result is not a unit quaternion. Half the angle goes into
// each term: π about (0, 0, 1) gives (0, 0, 1, 0), within rounding.
CommonSphereNodeControlFunc::Quaternion CommonSphereNodeControlFunc::MakeQuaternion(Vector3 const& axis,
                                                                                  double angle) {
    double const s = std::sin(angle * 0.5);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5)};
}

CommonSphereNodeControlFunc::Vector2 CommonSphereNodeControlFunc::GetViewScreenCoord(view::IRenderView* view,
                                                                                    Vector2f const& screenPoint) {
    auto const& r = view->getViewport().getRectangle();
    Vector2f const centre(static_cast<float>(r.width) * 0.5f, static_cast<float>(r.height) * 0.5f);
    Vector2 const point(screenPoint.x, screenPoint.y);
    Vector3 const toCentre = horizontalDirection(rayDirection(view, Vector2(centre.x, centre.y)));
    Vector3 const toPoint = horizontalDirection(rayDirection(view, point));
    double const a = acosClamped(toCentre.dot(toPoint));

    Vector3 heading = view->getSceneManager()->getCamera()->getAbsoluteOrientation().getAxisZ();
    heading.y = -heading.y;
    heading.z = 0.0;
    heading.normalize();
    double b = acosClamped(heading.dot(Vector3::UnitY()));
    // The arc cosine is unsigned, so the side of the Y axis supplies the sign: b is positive
    // towards +X.
    if (heading.dot(Vector3::UnitX()) < 0.0) {
        b = -b;
    }

    Vector3 const n = rayDirection(view, point).normalizedCopy();
    // The point's unsigned angle from the view centre is subtracted left of the centre and added
    // otherwise. With b = 0.5 and a = 0.2, a point on the left gives -0.7 and one on the right
    // -0.3 before AbsRadian. The second result is the angle from straight up, so the horizon is
    // π/2, unlike the signed tilt of GetScreenPointPanTiltAngle.
    float const sum = static_cast<float>(-b) + static_cast<float>(screenPoint.x < centre.x ? -a : a);
    return {panorama::AbsRadian(sum), acosClamped(n.z)};
}

CommonSphereNodeControlFunc::Vector3 CommonSphereNodeControlFunc::GetWtmCoordWithMetersAndPanTilt(
    Vector3 const& position, Vector2 const& panTilt, double meters) {
    double const pan = panTilt.x;
    double const tilt = panTilt.y;
    double const rise = std::sin(std::fabs(tilt)) * meters;
    // The height counts from zero, not from position.z, and never goes below -2.5. At 10 metres a
    // tilt of 30° gives about 5, while -30° would give -5 and is held at -2.5.
    double const z = std::max(tilt < 0.0 ? -rise : rise, -2.5);
    return {position.x - std::sin(pan) * meters, position.y + std::cos(pan) * meters, z};
}

CommonSphereNodeControlFunc::Quaternion CommonSphereNodeControlFunc::GetOrientationFromWorldCoord(
    std::shared_ptr<scene::node::camera::ICamera> const&, float, Vector3 const&, Vector2f const&) {
    return Quaternion::Identity();
}

}  // namespace varmo::app::api::controller
