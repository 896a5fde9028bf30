#pragma once

#include <memory>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/scene/layer/policy/animation/IShapeAnimator.h"

namespace varmo::scene::layer::policy::animation {

// Stands in wherever no animation is configured: every call does nothing and
// the option is all zero.
class EmptyShapeAnimator : public base::object::ObjectBase<IShapeAnimator> {
public:
    void enable() override {}
    void disable() override {}
    void addShape(ShapePtr const&) override {}
    void removeShape(ShapePtr const&) override {}
    void setEndAnimation(ShapePtr const&) override {}
    ShapeAnimatorOption const& getOption() const override { return _option; }
    std::shared_ptr<IShapeAnimator> clone() const override { return std::make_shared<EmptyShapeAnimator>(); }

private:
    ShapeAnimatorOption _option;
};

}  // namespace varmo::scene::layer::policy::animation
