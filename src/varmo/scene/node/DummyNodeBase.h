#pragma once

#include <string>

#include "varmo/base/event/EventDispatcherBase.h"
#include "varmo/scene/node/INode.h"

namespace varmo::scene::node {

// A node without state: it ignores every move and always reports the
// identity placement. Only its name is kept. It fires no events.
template <class I>
class DummyNodeBase : public base::event::EventDispatcherBase<I> {
public:
    void translate(Vector3 const&) override {}
    void rotate(Quaternion const&) override {}
    void resize(Vector3 const&) override {}
    void lookAt(Vector3 const&, Vector3 const&, Vector3 const&) override {}
    void updateTransform() override {}
    Vector3 getAxisZ() const override { return Vector3::UnitZ(); }
    void setPosition(Vector3 const&) override {}
    Vector3 const& getAbsolutePosition() const override { return Vector3::Zero(); }
    void setScale(Vector3 const&) override {}
    Vector3 const& getAbsoluteScale() const override { return Vector3::UnitScale(); }
    void setOrientation(Quaternion const&) override {}
    Quaternion const& getAbsoluteOrientation() const override { return Quaternion::Identity(); }
    Matrix4 const& getAbsoluteModelTransform() const override { return Matrix4::Identity(); }
    std::string const& getName() const override { return _name; }
    void setName(std::string const& name) override { _name = name; }

protected:
    std::string _name;
};

}  // namespace varmo::scene::node
