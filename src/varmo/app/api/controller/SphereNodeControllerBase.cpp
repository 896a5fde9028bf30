#include "varmo/app/api/controller/SphereNodeControllerBase.h"

#include <utility>

#include "varmo/app/api/animation/PanoramaConstraintorFunc.h"
#include "varmo/scene/node/camera/ICamera.h"

namespace varmo::app::api::controller {

SphereNodeControllerBase::SphereNodeControllerBase(IAppEngine* engine, view::IRenderView* view,
                                                   input::touch::GestureType gesture, std::string name)
    : NodeControllerBase(engine, view, gesture, std::move(name)) {}

SphereNodeControllerBase::~SphereNodeControllerBase() = default;

void SphereNodeControllerBase::_correctPosition(Vector3 const& position) {
    if (!_camera) {
        return;
    }
    _camera->setPosition(animation::PanoramaConstraintorFunc::ConstraintMinMaxPosition(_engine, _renderView, position));
    animation::PanoramaConstraintorFunc::ConstraintCameraNearFar(_engine, _renderView, _camera);
    _camera->updateTransform();
}

Vector3 SphereNodeControllerBase::_directionThrough(double x, double y) {
    _renderView->unproject(&_ray, Vector2(x, y));
    return _ray.direction.normalizedCopy();
}

}  // namespace varmo::app::api::controller
