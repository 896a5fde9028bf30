#pragma once

#include <memory>

#include "varmo/math/algebra/EulerAngleT.h"
#include "varmo/math/algebra/QuaternionT.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/primitive/FrustumT.h"
#include "varmo/scene/node/INode.h"

namespace varmo::scene::node::camera {

namespace lense {
class ILense;
}

// Event ids of the camera beyond the node's transform-updated event 0.
enum CameraEventType : std::uint32_t {
    // Inside updateTransform, before event 0, when the tilted state flips at
    // one degree.
    CameraTiltChanged = 1,
    // Id 2 is never fired by the camera itself; listeners may register for it.
};

// The view's eye. It looks along its negative Z axis. updateTransform derives
// the view, view-projection, frustum, ground axes and Euler angles that every
// reader of the frame shares.
class ICamera : public INode {
public:
    using Vector2 = math::algebra::Vector2T<double, double>;
    using Frustum = math::primitive::FrustumT<double, double>;
    using EulerAngle = math::algebra::EulerAngleT<double, double>;
    using RollQuaternion = math::algebra::QuaternionT<float, float>;

    // A world point to normalised device coordinates.
    virtual Vector3 project(Vector3 const& v) const = 0;
    // A normalised device point to a world-space direction (no translation).
    virtual Vector3 unproject(Vector3 const& v) const = 0;
    // Unit ground-plane directions of the camera's X and Y axes.
    virtual Vector2 const& getRight() const = 0;
    virtual Vector2 const& getTop() const = 0;
    virtual Vector3 getAxisX() const = 0;
    virtual Frustum const& getFrustum() const = 0;
    virtual Matrix4 const& getViewTransform() const = 0;
    virtual Matrix4 const& getViewProjectionTransform() const = 0;
    // The translation to the ground point under the camera.
    virtual Matrix4 const& getTransformXY() const = 0;
    virtual std::shared_ptr<lense::ILense> getLense() const = 0;
    // Used from the next updateTransform on.
    virtual void setLense(std::shared_ptr<lense::ILense> const& lense) = 0;
    virtual RollQuaternion const& getRollQuaternion() const = 0;
    // (0, tilt, heading).
    virtual EulerAngle const& getEulerOrientation() const = 0;
    virtual bool isTilt() const = 0;
    // 1 - cos(tilt).
    virtual double getTiltWeight() const = 0;
};

}  // namespace varmo::scene::node::camera
