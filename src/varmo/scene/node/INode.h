#pragma once

#include <string>

#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/math/algebra/Matrix4T.h"
#include "varmo/math/algebra/QuaternionT.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::scene::node {

using Vector3 = math::algebra::Vector3T<double, double>;
using Quaternion = math::algebra::QuaternionT<double, double>;
using Matrix4 = math::algebra::Matrix4T<double, double>;

// Event ids of nodes.
enum NodeEventType : std::uint32_t {
    // Every node, at the end of updateTransform.
    NodeTransformUpdated = 0,
};

// A placed thing of the scene. Setters only store; updateTransform rebuilds
// the model transform and then tells the listeners (event 0).
class INode : public base::event::IEventDispatcher {
public:
    // A move in the node's own frame.
    virtual void translate(Vector3 const& v) = 0;
    virtual void rotate(Quaternion const& q) = 0;
    // Component-wise scaling.
    virtual void resize(Vector3 const& v) = 0;
    virtual void lookAt(Vector3 const& position, Vector3 const& target, Vector3 const& up) = 0;
    virtual void updateTransform() = 0;
    virtual Vector3 getAxisZ() const = 0;
    virtual void setPosition(Vector3 const& position) = 0;
    virtual Vector3 const& getAbsolutePosition() const = 0;
    virtual void setScale(Vector3 const& scale) = 0;
    virtual Vector3 const& getAbsoluteScale() const = 0;
    virtual void setOrientation(Quaternion const& orientation) = 0;
    virtual Quaternion const& getAbsoluteOrientation() const = 0;
    virtual Matrix4 const& getAbsoluteModelTransform() const = 0;
    virtual std::string const& getName() const = 0;
    virtual void setName(std::string const& name) = 0;
};

}  // namespace varmo::scene::node
