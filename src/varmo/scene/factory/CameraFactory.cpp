/*
 * Hides the concrete camera and lens classes behind their interfaces. No lens is put on a camera
 * here: even the orthogonal one only receives its camera as a const reference, so installing the
 * lens is left to the caller.
 */
#include "varmo/scene/factory/CameraFactory.h"

#include "varmo/scene/node/camera/Camera.h"
#include "varmo/scene/node/camera/lense/OrthogonalLense.h"
#include "varmo/scene/node/camera/lense/PerspectiveLense.h"

namespace varmo::scene::factory {

std::shared_ptr<node::camera::ICamera> CameraFactory::CreateCamera() {
    return std::make_shared<node::camera::Camera>();
}

std::shared_ptr<node::camera::lense::ILense> CameraFactory::CreateOrthogonalLense(
    node::camera::ICamera const& camera) {
    return std::make_shared<node::camera::lense::OrthogonalLense>(camera);
}

std::shared_ptr<node::camera::lense::ILense> CameraFactory::CreatePerspectiveLense() {
    return std::make_shared<node::camera::lense::PerspectiveLense>();
}

}  // namespace varmo::scene::factory
