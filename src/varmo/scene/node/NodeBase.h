#pragma once

#include <string>

#include "varmo/base/event/Event.h"
#include "varmo/base/event/EventDispatcherBase.h"
#include "varmo/scene/node/INode.h"

namespace varmo::scene::node {

// The shared node behaviour over a node interface I. Nodes have no parent
// transform: their "absolute" values are their own.
template <class I>
class NodeBase : public base::event::EventDispatcherBase<I> {
public:
    NodeBase() : _transformUpdatedEvent(this, NodeTransformUpdated) {}
    // The event record names this node as its sender, so a copy would report
    // the wrong sender.
    NodeBase(NodeBase const&) = delete;
    NodeBase& operator=(NodeBase const&) = delete;

    void translate(Vector3 const& v) override { _position += _orientation * v; }
    void rotate(Quaternion const& q) override { _orientation *= q; }
    void resize(Vector3 const& v) override { _scale *= v; }

    // Turns the node's Z axis towards the target.
    void lookAt(Vector3 const& position, Vector3 const& target, Vector3 const& up) override {
        Vector3 direction = target - position;
        direction.normalize();
        Quaternion::LookAt(&_orientation, direction, up);
        _position = position;
    }

    void updateTransform() override {
        Matrix4::BuildTransform(&_modelTransform, _position, _orientation, _scale);
        this->dispatch(_transformUpdatedEvent);
    }

    Vector3 getAxisZ() const override { return _modelTransform.getAxisZ(); }

    void setPosition(Vector3 const& position) override { _position = position; }
    Vector3 const& getAbsolutePosition() const override { return _position; }
    void setScale(Vector3 const& scale) override { _scale = scale; }
    Vector3 const& getAbsoluteScale() const override { return _scale; }
    void setOrientation(Quaternion const& orientation) override { _orientation = orientation; }
    Quaternion const& getAbsoluteOrientation() const override { return _orientation; }
    Matrix4 const& getAbsoluteModelTransform() const override { return _modelTransform; }
    std::string const& getName() const override { return _name; }
    void setName(std::string const& name) override { _name = name; }

protected:
    Vector3 _position = Vector3::Zero();
    Quaternion _orientation = Quaternion::Identity();
    Vector3 _scale = Vector3::UnitScale();
    Matrix4 _modelTransform = Matrix4::Identity();
    base::event::Event _transformUpdatedEvent;
    std::string _name;
};

}  // namespace varmo::scene::node
