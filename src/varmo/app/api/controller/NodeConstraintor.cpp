#include "varmo/app/api/controller/NodeConstraintor.h"

#include "varmo/app/api/controller/CameraControlFunc.h"
#include "varmo/app/api/controller/ConstraintorFunc.h"
#include "varmo/scene/node/camera/ICamera.h"

namespace varmo::app::api::controller {

namespace {

std::shared_ptr<scene::node::camera::ICamera> asCamera(std::shared_ptr<scene::node::INode> const& node) {
    return std::dynamic_pointer_cast<scene::node::camera::ICamera>(node);
}

}  // namespace

void CameraNearFarConstraintor::constraint(std::shared_ptr<scene::node::INode> const& node) {
    if (auto const camera = asCamera(node)) {
        ConstraintorFunc::ConstraintCameraNearFar(_engine, _renderView, camera);
    }
}

void CameraPositionConstraintor::constraint(std::shared_ptr<scene::node::INode> const& node) {
    if (auto const camera = asCamera(node)) {
        ConstraintorFunc::ConstraintCameraPosition(_engine, _renderView, camera);
    }
}

void RotatedCameraPositionConstraintor::constraint(std::shared_ptr<scene::node::INode> const& node) {
    auto const camera = asCamera(node);
    if (!camera) {
        return;
    }
    camera->deactivateDispatch();
    camera->updateTransform();
    camera->setPosition(CorrectPositionFromBasePositionWithZUpPlane(
        _renderView, camera->getAbsolutePosition(), _basePosition, Vector2(_screenBasePoint.x, _screenBasePoint.y)));
    ConstraintorFunc::ConstraintCameraPosition(_engine, _renderView, camera);
    ConstraintorFunc::ConstraintCameraNearFar(_engine, _renderView, camera);
    camera->updateTransform();
    camera->activateDispatch();
}

}  // namespace varmo::app::api::controller
