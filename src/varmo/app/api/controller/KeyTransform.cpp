#include "varmo/app/api/controller/KeyTransform.h"

#include <algorithm>
#include <utility>

#include "varmo/app/api/MapGlobalAttributeManager.h"
#include "varmo/app/api/controller/CameraControlFunc.h"
#include "varmo/scene/node/INode.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api::controller {

namespace {

bool selects(InterpolationType type, InterpolationType channel) {
    auto const value = static_cast<std::int32_t>(type);
    if (value < 1 || value > 6) {
        return true;
    }
    if (type == channel) {
        return true;
    }
    return type == InterpolationType::Position &&
           (channel == InterpolationType::PositionX || channel == InterpolationType::PositionY ||
            channel == InterpolationType::PositionZ);
}

}  // namespace

KeyTransformBase::KeyTransformBase() {
    for (Scalar* channel : {&_x, &_y, &_z, &_rotation}) {
        channel->setStartValue(0.0);
        channel->setEndValue(1.0);
    }
    _scale.setStartValue(Vector3::UnitScale());
    _scale.setEndValue(Vector3::UnitScale());
    setDuration(InterpolationType::All, 500);
}

void KeyTransformBase::setPosition(Vector3 const& position) {
    _x.setEndValue(position.x);
    _y.setEndValue(position.y);
    _z.setEndValue(position.z);
}

void KeyTransformBase::setStartPosition(Vector3 const& position) {
    _x.setStartValue(position.x);
    _y.setStartValue(position.y);
    _z.setStartValue(position.z);
}

template <class ScalarFn, class ScaleFn>
void KeyTransformBase::_forChannels(InterpolationType type, ScalarFn const& scalar, ScaleFn const& scale) {
    for (auto [channel, id] : {std::pair{&_x, InterpolationType::PositionX}, std::pair{&_y, InterpolationType::PositionY},
                               std::pair{&_z, InterpolationType::PositionZ},
                               std::pair{&_rotation, InterpolationType::Rotation}}) {
        if (selects(type, id)) {
            scalar(*channel);
        }
    }
    if (selects(type, InterpolationType::Scale)) {
        scale(_scale);
    }
}

void KeyTransformBase::setInterpolationMethod(InterpolationType type, InterpolationMethod method) {
    _forChannels(
        type, [method](Scalar& channel) { channel.setMethod(method); },
        [method](Vector& channel) { channel.setMethod(method); });
}

void KeyTransformBase::setDuration(InterpolationType type, unsigned int ms) {
    auto const d = static_cast<double>(ms);
    _forChannels(
        type, [d](Scalar& channel) { channel.setDuration(d); }, [d](Vector& channel) { channel.setDuration(d); });
    auto const value = static_cast<std::int32_t>(type);
    _duration = value >= 1 && value <= 6 ? std::max(_duration, ms) : ms;
}

void KeyTransformBase::setNode(std::shared_ptr<scene::node::INode> const& node) {
    _node = node;
    if (!_node) {
        return;
    }
    setStartPosition(_node->getAbsolutePosition());
    _scale.setStartValue(_node->getAbsoluteScale());
    _rotation.setStartValue(0.0);
    _rotation.setEndValue(1.0);
    _startOrientation = _node->getAbsoluteOrientation();
}

bool KeyTransformBase::_rotationAt(double t) {
    bool const finished = _rotation.interpolate(t);
    Quaternion::Slerp(&_currentOrientation, _startOrientation, _endOrientation, _rotation.getCurrentValue(), true);
    return finished;
}

bool KeyTransform::animate(unsigned int ms) {
    double const t = std::max(static_cast<double>(ms), 1.0);
    bool finished = true;
    if (_translateEnabled) {
        bool const x = _x.interpolate(t);
        bool const y = _y.interpolate(t);
        bool const z = _z.interpolate(t);
        _node->setPosition({_x.getCurrentValue(), _y.getCurrentValue(), _z.getCurrentValue()});
        finished = x && y && z;
    }
    if (_scaleEnabled) {
        finished = _scale.interpolate(t) && finished;
        _node->setScale(_scale.getCurrentValue());
    }
    if (_rotateEnabled) {
        finished = _rotationAt(t) && finished;
        _node->setOrientation(_currentOrientation);
    }
    return finished;
}

void CameraTiltTransform::setPosition(Vector3 const& position) {
    KeyTransformBase::setPosition(position);
    _basePosition = _renderView->getViewPosition(_renderView->getVirtualViewport().getCenter());
}

bool CameraTiltTransform::animate(unsigned int ms) {
    double const t = std::max(static_cast<double>(ms), 1.0);
    bool const finished = _rotationAt(t);
    EulerAngle angles = GetEulerAngleRollPitch(_currentOrientation);
    angles.first = 0.0;
    if (auto const limits = MapGlobalAttributeManager::Get(_engine, _renderView)) {
        angles.second = std::max(std::min(angles.second, limits->getMaxTilt()), limits->getMinTilt());
    }
    _node->setOrientation(GetQuaternionRollPitch(angles));
    _node->setPosition(CorrectPositionFromBasePositionWithZUpPlane(_renderView, _node->getAbsolutePosition(),
                                                                   _basePosition,
                                                                   _renderView->getVirtualViewport().getCenter()));
    return finished;
}

}  // namespace varmo::app::api::controller
