/*
 * Limits a camera's x and y so that the ground it sees from a given height stays within an area's
 * bounds. It works out half the visible ground size at that height, adds the camera's present
 * look-ahead offset, and shrinks the area by both before clamping.
 */
#include "varmo/app/api/controller/CameraAreaLimit.h"

#include <algorithm>

#include "varmo/graphics/view/IViewport.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api::controller {

namespace {

// The value below the lower bound becomes the lower bound, otherwise it is
// held at the upper one.
double clampLowerFirst(double value, double lower, double upper) {
    // Bounds may cross when the view is wider than the area, which std::clamp does not allow. With
    // lower 10 and upper 4, 7 goes to 10 and 12 goes to 4.
    return value < lower ? lower : std::min(value, upper);
}

}  // namespace

math::algebra::Vector3T<double, double> HoldCameraInsideArea(view::IRenderView const& view,
                                                             scene::node::camera::ICamera const& camera,
                                                             physics::bound::IBoundingVolume const& area,
                                                             math::algebra::Vector3T<double, double> const& p,
                                                             double z) {
    auto const lense = camera.getLense();
    double const w = lense->getTanWeight() * z;
    double const halfWidth = lense->getUseFovY() ? lense->getAspectRatio() * w : w;
    double const halfHeight = lense->getUseFovY() ? w : lense->getAspectRatio() * w;

    auto const& current = camera.getAbsolutePosition();
    auto const centre = view.getViewPosition(view.getVirtualViewport().getCenter());
    double const offsetX = centre.x - current.x;
    double const offsetY = centre.y - current.y;

    auto const& min = area.getMin();
    auto const& max = area.getMax();
    // For an area from 0 to 1000, a half width of 200 and an offset of 50, x is held between 150
    // and 750.
    double const x = clampLowerFirst(p.x, min.x + halfWidth - offsetX, max.x - halfWidth - offsetX);
    double const y = clampLowerFirst(p.y, min.y + halfHeight - offsetY, max.y - halfHeight - offsetY);
    return {x, y, z};
}

}  // namespace varmo::app::api::controller
