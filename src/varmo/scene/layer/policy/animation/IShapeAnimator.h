#pragma once

#include <memory>

#include "varmo/base/object/IObject.h"
#include "varmo/scene/layer/policy/animation/ShapeAnimatorOption.h"

namespace varmo::scene::node::shape {
class IShape;
}

namespace varmo::scene::layer::policy::animation {

// Makes shapes a policy shows appear over a few frames instead of popping in.
class IShapeAnimator : public base::object::IObject {
public:
    using ShapePtr = std::shared_ptr<node::shape::IShape>;

    virtual void enable() = 0;
    virtual void disable() = 0;
    virtual void addShape(ShapePtr const& shape) = 0;
    // Stops animating the shape and leaves it in its final state.
    virtual void removeShape(ShapePtr const& shape) = 0;
    // The final state at once, without animating.
    virtual void setEndAnimation(ShapePtr const& shape) = 0;
    virtual ShapeAnimatorOption const& getOption() const = 0;
    // A new animator of the same kind and option, disabled, animating nothing.
    virtual std::shared_ptr<IShapeAnimator> clone() const = 0;
};

}  // namespace varmo::scene::layer::policy::animation
