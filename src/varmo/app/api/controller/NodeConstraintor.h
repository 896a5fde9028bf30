#pragma once

#include <memory>

#include "varmo/app/api/controller/INodeConstraintor.h"
#include "varmo/base/object/ObjectBase.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::app {
class IAppEngine;
}
namespace varmo::view {
class IRenderView;
}

namespace varmo::app::api::controller {

// The camera rules of ConstraintorFunc as node constraintors of one view. A
// node that is not a camera is left as it is.
class NodeConstraintorBase : public base::object::ObjectBase<INodeConstraintor> {
public:
    NodeConstraintorBase(IAppEngine* engine, view::IRenderView* view) : _renderView(view), _engine(engine) {}

protected:
    view::IRenderView* _renderView;
    IAppEngine* _engine;
};

class CameraNearFarConstraintor : public NodeConstraintorBase {
public:
    using NodeConstraintorBase::NodeConstraintorBase;
    void constraint(std::shared_ptr<scene::node::INode> const& node) override;
};

class CameraPositionConstraintor : public NodeConstraintorBase {
public:
    using NodeConstraintorBase::NodeConstraintorBase;
    void constraint(std::shared_ptr<scene::node::INode> const& node) override;
};

// While a rotation keeps a screen point fixed: the camera slides so that the
// screen base point shows the base position again, then the two camera rules
// apply. The camera's own events stay silent meanwhile.
class RotatedCameraPositionConstraintor : public NodeConstraintorBase {
public:
    using Vector3 = math::algebra::Vector3T<double, double>;
    using NodeConstraintorBase::NodeConstraintorBase;

    void constraint(std::shared_ptr<scene::node::INode> const& node) override;
    // x and y are used.
    void setScreenBasePoint(Vector3 const& point) { _screenBasePoint = point; }
    void setBasePosition(Vector3 const& position) { _basePosition = position; }

private:
    Vector3 _screenBasePoint;
    Vector3 _basePosition;
};

}  // namespace varmo::app::api::controller
