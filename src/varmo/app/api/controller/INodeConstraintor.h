#pragma once

#include <memory>

#include "varmo/base/object/IObject.h"

namespace varmo::scene::node {
class INode;
}

namespace varmo::app::api::controller {

// A rule a transform animator applies to its node after every step.
class INodeConstraintor : public base::object::IObject {
public:
    virtual void constraint(std::shared_ptr<scene::node::INode> const& node) = 0;
};

}  // namespace varmo::app::api::controller
