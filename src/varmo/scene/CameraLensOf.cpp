/*
 * Copies the camera's current lens values into a plain record, giving up at the first missing link
 * from scene to camera to lens; later lens changes do not reach a record already returned.
 */
#include "varmo/scene/CameraLensOf.h"

#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"

namespace varmo::scene {

std::optional<graphics::effect::CameraLens> cameraLensOf(ISceneManager const* scene) {
    if (scene == nullptr) {
        return std::nullopt;
    }
    auto const& camera = scene->getCamera();
    if (!camera) {
        return std::nullopt;
    }
    auto const lens = camera->getLense();
    if (!lens) {
        return std::nullopt;
    }
    // Positional: the order must match CameraLens.
    return graphics::effect::CameraLens{lens->getProjectionTransform(), lens->getFov(), lens->getAspectRatio(),
                                        lens->getNear(), lens->getFar(), lens->getUseFovY()};
}

}  // namespace varmo::scene
