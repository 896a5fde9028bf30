#pragma once

#include <memory>

#include "varmo/app/api/controller/IKeyTransform.h"
#include "varmo/base/object/ObjectBase.h"
#include "varmo/math/interpolation/InterpolatorT.h"

namespace varmo::app {
class IAppEngine;
}
namespace varmo::view {
class IRenderView;
}

namespace varmo::app::api::controller {

// The channels and their bookkeeping. A new key runs every channel from 0 to
// 1 linearly over 500 ms, the scale from unit to unit; rotation and
// translation are on, scale off.
class KeyTransformBase : public base::object::ObjectBase<IKeyTransform> {
public:
    KeyTransformBase();

    void setPosition(Vector3 const& position) override;
    void setOrientation(Quaternion const& orientation) override { _endOrientation = orientation; }
    void setScale(Vector3 const& scale) override { _scale.setEndValue(scale); }
    void setInterpolationMethod(InterpolationType type, InterpolationMethod method) override;
    // Each selected channel lasts max(ms, 1); the key lasts ms for All and
    // the longer of its duration and ms otherwise.
    void setDuration(InterpolationType type, unsigned int ms) override;
    unsigned int getDuration() const override { return _duration; }
    void setNode(std::shared_ptr<scene::node::INode> const& node) override;
    void enableScale(bool enable) override { _scaleEnabled = enable; }
    void enableRotate(bool enable) override { _rotateEnabled = enable; }
    void enableTranslate(bool enable) override { _translateEnabled = enable; }
    void setStartOrientation(Quaternion const& orientation) override { _startOrientation = orientation; }
    void setStartPosition(Vector3 const& position) override;
    void setStartScale(Vector3 const& scale) override { _scale.setStartValue(scale); }

protected:
    using Scalar = math::interpolation::InterpolatorT<double, double>;
    using Vector = math::interpolation::InterpolatorT<double, Vector3>;

    // The current orientation becomes the slerp of the orientations at t
    // milliseconds, through the rotation channel's easing; true once the
    // rotation channel has finished.
    bool _rotationAt(double t);
    // Runs scalar on each selected position and rotation channel, scale on
    // the scale channel when it is selected.
    template <class ScalarFn, class ScaleFn>
    void _forChannels(InterpolationType type, ScalarFn const& scalar, ScaleFn const& scale);

    unsigned int _duration = 0;
    Scalar _x;
    Scalar _y;
    Scalar _z;
    Vector _scale;
    Scalar _rotation;
    std::shared_ptr<scene::node::INode> _node;
    Quaternion _startOrientation = Quaternion::Identity();
    Quaternion _currentOrientation = Quaternion::Identity();
    Quaternion _endOrientation = Quaternion::Identity();
    bool _scaleEnabled = false;
    bool _rotateEnabled = true;
    bool _translateEnabled = true;
};

// Plain position, scale and orientation.
class KeyTransform : public KeyTransformBase {
public:
    bool animate(unsigned int ms) override;
};

// A change of orientation that keeps the ground point under the virtual
// viewport's centre where it is and the tilt inside the view's limits. Only
// the rotation channel counts.
class CameraTiltTransform : public KeyTransformBase {
public:
    CameraTiltTransform(IAppEngine* engine, view::IRenderView* view) : _engine(engine), _renderView(view) {}

    // Also takes the ground point under the virtual viewport's centre as the
    // point to keep.
    void setPosition(Vector3 const& position) override;
    bool animate(unsigned int ms) override;

private:
    IAppEngine* _engine;
    view::IRenderView* _renderView;
    Vector3 _basePosition;
};

}  // namespace varmo::app::api::controller
