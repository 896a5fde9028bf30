/*
 * Declares the camera node: the pose comes from NodeBase, while the members here cache what
 * updateTransform derives from that pose and the lens. Most getters hand out those cached values,
 * so a pose or lens change shows in them only after the next update. The X and Z axes are the
 * exception: they are read straight from the model transform on each call.
 */
#pragma once

#include <memory>

#include "varmo/base/event/Event.h"
#include "varmo/scene/node/NodeBase.h"
#include "varmo/scene/node/camera/ICamera.h"

namespace varmo::scene::node::camera {

// The scene camera, with a default perspective lens. Only orientation changes
// may fire the tilt event; position changes never do.
class Camera : public NodeBase<ICamera> {
public:
    Camera();

    void rotate(Quaternion const& q) override;
    // Turns the Z axis away from the target: the camera looks along -Z.
    void lookAt(Vector3 const& eye, Vector3 const& target, Vector3 const& up) override;
    void updateTransform() override;
    Vector3 getAxisZ() const override { return _modelTransform.getAxisZ(); }
    void setOrientation(Quaternion const& orientation) override;

    Vector3 project(Vector3 const& v) const override;
    Vector3 unproject(Vector3 const& v) const override;
    Vector2 const& getRight() const override { return _right; }
    Vector2 const& getTop() const override { return _top; }
    Vector3 getAxisX() const override { return _modelTransform.getAxisX(); }
    Frustum const& getFrustum() const override { return _frustum; }
    Matrix4 const& getViewTransform() const override { return _viewTransform; }
    Matrix4 const& getViewProjectionTransform() const override { return _viewProjectionTransform; }
    Matrix4 const& getTransformXY() const override { return _transformXY; }
    // Hands out shared ownership. An OrthogonalLense refers back to the camera it was made for, so
    // a caller must not keep such a lens after that camera is gone.
    std::shared_ptr<lense::ILense> getLense() const override { return _lense; }
    void setLense(std::shared_ptr<lense::ILense> const& lense) override { _lense = lense; }
    RollQuaternion const& getRollQuaternion() const override { return _rollQuaternion; }
    EulerAngle const& getEulerOrientation() const override { return _eulerOrientation; }
    bool isTilt() const override { return _tilt; }
    double getTiltWeight() const override { return _tiltWeight; }

private:
    void _updateTilt();

    Matrix4 _viewTransform = Matrix4::Identity();
    Matrix4 _viewProjectionTransform = Matrix4::Identity();
    Matrix4 _transformXY = Matrix4::Identity();
    Frustum _frustum;
    std::shared_ptr<lense::ILense> _lense;
    base::event::Event _tiltChangedEvent;
    EulerAngle _eulerOrientation;
    // Single precision, unlike the double-based matrices and angles around it.
    RollQuaternion _rollQuaternion = RollQuaternion::Identity();
    // One degree.
    double _tiltThreshold = 0.017453292519943295;
    // Starts in step with _tilt: no tilt gives 1 - cos(0) = 0, while a tilt of 60 degrees would
    // give 0.5.
    double _tiltWeight = 0.0;
    Vector2 _right;
    Vector2 _top;
    bool _tilt = false;
    bool _orientationChanged = false;
};

}  // namespace varmo::scene::node::camera
