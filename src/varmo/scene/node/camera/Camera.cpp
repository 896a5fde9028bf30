/*
 * Derives everything a view needs from the camera's position, orientation, scale and lens. Setters
 * only store values and mark orientation changes; updateTransform then rebuilds the matrices,
 * frustum and ground directions, and _updateTilt decides whether the camera counts as tilted.
 * Until updateTransform runs, project() works with the old view.
 */
#include "varmo/scene/node/camera/Camera.h"

#include <cmath>

#include "varmo/math/algebra/Matrix3T.h"
#include "varmo/scene/node/camera/lense/PerspectiveLense.h"

namespace varmo::scene::node::camera {

Camera::Camera()
    : _lense(std::make_shared<lense::PerspectiveLense>()), _tiltChangedEvent(this, CameraTiltChanged) {
    _updateTilt();
}

void Camera::rotate(Quaternion const& q) {
    NodeBase::rotate(q);
    _orientationChanged = true;
}

void Camera::lookAt(Vector3 const& eye, Vector3 const& target, Vector3 const& up) {
    // Points from the target to the eye, opposite to NodeBase::lookAt, so the camera's Z axis
    // faces away from what it looks at. An eye at (0, 0, 10) over the origin gives (0, 0, 1).
    Vector3 direction = eye - target;
    direction.normalize();
    Quaternion::LookAt(&_orientation, direction, up);
    _position = eye;
    _orientationChanged = true;
}

void Camera::setOrientation(Quaternion const& orientation) {
    NodeBase::setOrientation(orientation);
    _orientationChanged = true;
}

void Camera::updateTransform() {
    Matrix4::BuildTransform(&_modelTransform, _position, _orientation, _scale);
    // The transform of (x, y, 0) with no rotation and unit scale: a pure
    // translation, set without the general build.
    _transformXY = Matrix4::Identity();
    _transformXY.setTranslation(Vector3(_position.x, _position.y, 0.0));
    _viewTransform = _modelTransform.inverseCopy();
    // The lens must build its projection before the product below reads it, and the frustum planes
    // need the finished product.
    _lense->buildTransform();
    _viewProjectionTransform = _lense->getProjectionTransform() * _viewTransform;
    _frustum.makeFrustumPlane(_viewProjectionTransform);

    Vector3 const axisX = _modelTransform.getAxisX();
    Vector3 const axisY = _modelTransform.getAxisY();
    _right = Vector2(axisX.x, axisX.y);
    _right.normalize();
    _top = Vector2(axisY.x, axisY.y);
    _top.normalize();

    _updateTilt();
    // Sent last, so listeners find the matrices, frustum and tilt already up to date.
    dispatch(_transformUpdatedEvent);
}

Vector3 Camera::project(Vector3 const& v) const {
    return _lense->project(_viewTransform * v);
}

Vector3 Camera::unproject(Vector3 const& v) const {
    // Only the rotation is applied, so the result is relative to the camera's position.
    return _orientation * _lense->unproject(v);
}

void Camera::_updateTilt() {
    _eulerOrientation = _orientation.toMatrix3().toEulerAngleRollPitchYaw();
    double const heading = _eulerOrientation.first;
    _eulerOrientation.third = heading;
    _eulerOrientation.first = 0.0;
    double const tiltAngle = _eulerOrientation.second;
    // Grows from 0 when level to 0.5 at 60 degrees and 1 at 90 degrees.
    _tiltWeight = 1.0 - std::cos(tiltAngle);
    _rollQuaternion =
        math::algebra::EulerAngleT<float, float>(0.0f, 0.0f, static_cast<float>(heading)).toQuaternion();

    if (!_orientationChanged) {
        return;
    }
    // Cleared before the dispatch, so a rotation made by a listener stays marked for the next
    // update.
    _orientationChanged = false;
    bool const wasTilted = _tilt;
    // An angle exactly on the threshold counts as tilted, on either side of zero.
    if (_tilt && -_tiltThreshold < tiltAngle && tiltAngle < _tiltThreshold) {
        _tilt = false;
    } else if (!_tilt && (tiltAngle <= -_tiltThreshold || tiltAngle >= _tiltThreshold)) {
        _tilt = true;
    }
    if (_tilt != wasTilted) {
        dispatch(_tiltChangedEvent);
    }
}

}  // namespace varmo::scene::node::camera
