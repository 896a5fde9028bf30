#include "varmo/app/api/controller/ConstraintorFunc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "varmo/app/api/MapCameraManager.h"
#include "varmo/app/api/controller/CameraAreaLimit.h"
#include "varmo/app/api/controller/CameraControlFunc.h"
#include "varmo/math/MathConstants.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api::controller {

namespace {

// Past this the far plane would run towards the horizon without bound.
double const kNearFarLimitAngle = 85.0 * math::PI / 180.0;

}  // namespace

ConstraintorFunc::Vector3 ConstraintorFunc::ConstraintMinMaxPosition(IAppEngine* engine, view::IRenderView* view,
                                                                     Vector3 const& p) {
    auto const& scene = view->getSceneManager();
    auto const& terrain = scene->getTerrain();
    auto const& camera = scene->getCamera();
    auto const area = terrain ? terrain->getArea() : nullptr;
    auto const tileSystem = terrain ? terrain->getTileSystem() : nullptr;
    // A view not built yet has nothing to keep the camera inside.
    if (!area || !tileSystem || !camera) {
        return p;
    }
    auto const cameraManager = MapCameraManager::Get(engine, view);

    Vector3 const& current = camera->getAbsolutePosition();
    double const ground = terrain->getHeightAt(current.x, current.y);
    // A view without a camera manager keeps to the terrain's own limits,
    // which are what the manager starts from.
    auto const& option = terrain->getOption();
    int const maxLevel = cameraManager ? cameraManager->getCameraMaxLevel() : option.maxLevel;
    int const minLevel = cameraManager ? cameraManager->getCameraMinLevel() : option.cameraMinLevel;
    double const nearHeight = tileSystem->getTileInfoPerLevel(maxLevel).height;
    double const farHeight = tileSystem->getTileInfoPerLevel(minLevel).height;
    // When the limits cross (camera levels pinned to one level) the lower
    // bound holds for every asked height: a camera never goes under it.
    double const lower = std::max(nearHeight, ground * 1.2);
    double const z = std::max(std::min(p.z, farHeight * 0.7), lower);

    return HoldCameraInsideArea(*view, *camera, *area, p, z);
}

void ConstraintorFunc::ConstraintCameraPosition(IAppEngine* engine, view::IRenderView* view,
                                                std::shared_ptr<scene::node::camera::ICamera> const& camera) {
    camera->setPosition(ConstraintMinMaxPosition(engine, view, camera->getAbsolutePosition()));
}

void ConstraintorFunc::ConstraintCameraNearFar(IAppEngine* /*engine*/, view::IRenderView* /*view*/,
                                               std::shared_ptr<scene::node::camera::ICamera> const& camera) {
    auto const lense = camera->getLense();
    // From the orientation itself: the camera's Euler angles follow only at
    // its next updateTransform, and a caller that has just turned it wants
    // the planes of the new tilt.
    double const pitch = GetEulerAngleRollPitch(camera->getAbsoluteOrientation()).second;
    double const h = camera->getAbsolutePosition().z;
    double halfFov = lense->getFov() * 0.5;
    if (!lense->getUseFovY()) {
        halfFov *= lense->getAspectRatio();
    }
    double const a = std::min(halfFov + pitch, kNearFarLimitAngle);
    double const height = std::max(h, 50.0);
    // Whole metres in 32 bits; held inside that range, since converting a
    // value outside it is undefined.
    double const span = std::clamp(std::tan(a) * height + 1.0 + height, 0.0,
                                   static_cast<double>(std::numeric_limits<std::uint32_t>::max()));
    auto const far = static_cast<double>(static_cast<std::uint32_t>(span));
    double const near = std::max(std::min(far * 0.001, height * 0.1), 0.1);
    lense->setNear(near);
    lense->setFar(far);
}

}  // namespace varmo::app::api::controller
