/*
 * Keeps a panorama camera's clipping planes and position within limits derived from its height,
 * its tilt and the terrain. The clipping step works only on the camera it is given. The position
 * step reads the terrain, tile heights and lens from the view's scene, settles the height first
 * and then has HoldCameraInsideArea fit x and y to it, because the visible ground grows with
 * height.
 */
#include "varmo/app/api/animation/PanoramaConstraintorFunc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "varmo/app/api/controller/CameraAreaLimit.h"
#include "varmo/app/api/controller/CommonSphereNodeControlFunc.h"
#include "varmo/graphics/view/IViewport.h"
#include "varmo/math/MathConstants.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api::animation {

namespace {

// Past this the far plane would run towards the horizon without bound.
double maximumFarPlaneAngle() {
    static double const angle = math::DegToRad * 85.0;
    return angle;
}

// Whole metres kept in 32 bits, wrapping as an unsigned count. The value is
// brought into the range of a 64-bit integer first: converting a double
// outside it is undefined.
double wholeMetresIn32Bits(double value) {
    constexpr double kLimit = 9.2e18;
    if (!std::isfinite(value)) {
        value = 0.0;
    }
    auto const whole = static_cast<std::int64_t>(std::clamp(value, -kLimit, kLimit));
    // The narrowing keeps the value modulo 2^32: 4294967301 becomes 5, and -1 becomes 4294967295.
    return static_cast<double>(static_cast<std::uint32_t>(whole));
}

}  // namespace

void PanoramaConstraintorFunc::ConstraintCameraNearFar(IAppEngine*, view::IRenderView*,
                                                       std::shared_ptr<scene::node::camera::ICamera> const& camera) {
    auto const lense = camera->getLense();
    double const angle =
        controller::CommonSphereNodeControlFunc::GetEulerAngle(camera->getAbsoluteOrientation()).second;
    double const h = camera->getAbsolutePosition().z;
    double half = lense->getFov() * 0.5;
    if (!lense->getUseFovY()) {
        half *= lense->getAspectRatio();
    }
    // The steepest ray in view leaves at the tilt plus half the field of view; the cap keeps the
    // tangent finite and positive near 90°. At the cap the tangent is about 11.43, so a camera at
    // 10 m, counted as 50 m, gets 571.5 + 1 + 50, truncated to a far plane of 622.
    double const t = std::tan(std::min(half + angle, maximumFarPlaneAngle()));
    double const height = std::max(h, 50.0);
    lense->setNear(0.1);
    lense->setFar(wholeMetresIn32Bits(std::trunc(t * height + 1.0 + height)));
}

PanoramaConstraintorFunc::Vector3 PanoramaConstraintorFunc::ConstraintMinMaxPosition(IAppEngine*,
                                                                                     view::IRenderView* view,
                                                                                     Vector3 const& p) {
    auto const& scene = view->getSceneManager();
    auto const& terrain = scene ? scene->getTerrain() : nullptr;
    auto const camera = scene ? scene->getCamera() : nullptr;
    auto const area = terrain ? terrain->getArea() : nullptr;
    auto const tileSystem = terrain ? terrain->getTileSystem() : nullptr;
    if (!area || !tileSystem || !camera) {
        return p;
    }
    Vector3 const& c = camera->getAbsolutePosition();
    // Ground height is taken under the camera's present position, not under p.
    double const ground = terrain->getHeightAt(c.x, c.y);
    auto const& option = terrain->getOption();
    double nearest = 0.0;
    double farthest = 0.0;
    try {
        nearest = tileSystem->getTileInfoPerLevel(option.maxLevel + 2).height;
        farthest = tileSystem->getTileInfoPerLevel(option.minLevel).height;
    } catch (std::out_of_range const&) {
        // A tile system without those levels sets no height limits.
        return p;
    }
    double const lower = std::max(nearest, ground * 1.2);
    double const upper = std::min(farthest * 0.7, p.z);
    // The upper value already includes p.z, so a height within the limits passes unchanged. With
    // nearest 100, farthest 10000 and ground 50 the limits are 100 and 7000: 50 becomes 100, 500
    // stays and 8000 becomes 7000.
    double const z = p.z < lower ? lower : upper;

    return controller::HoldCameraInsideArea(*view, *camera, *area, p, z);
}

// The position comes from the given camera, but the lens and viewing offset come from the scene's
// current one, so the limits fit only when both are the same camera.
void PanoramaConstraintorFunc::ConstraintCameraPosition(IAppEngine* engine, view::IRenderView* view,
                                                        std::shared_ptr<scene::node::camera::ICamera> const& camera) {
    camera->setPosition(ConstraintMinMaxPosition(engine, view, camera->getAbsolutePosition()));
}

}  // namespace varmo::app::api::animation
