#pragma once

#include <unordered_map>

#include "varmo/math/interpolation/InterpolatorT.h"
#include "varmo/scene/layer/policy/animation/ShapeAnimatorBase.h"

namespace varmo::base::event {
class Event;
}

namespace varmo::scene::layer::policy::animation {

// Grows a shape's height scale from 1% of its value back to it.
class ScaleUpShapeAnimator : public ShapeAnimatorBase {
public:
    struct AnimatorSet {
        math::interpolation::InterpolatorT<double, double> interpolator;
        int elapsed = 0;
    };

    ScaleUpShapeAnimator(view::IRenderView& view, ShapeAnimatorOption const& option);

    void addShape(ShapePtr const& shape) override;
    // Back to the z scale the shape had when it was added.
    void removeShape(ShapePtr const& shape) override;
    void setEndAnimation(ShapePtr const&) override {}
    std::shared_ptr<IShapeAnimator> clone() const override;

    virtual void onUpdate(base::event::Event const& event);

    std::unordered_map<ShapePtr, AnimatorSet> const& getAnimators() const { return _animators; }

private:
    std::unordered_map<ShapePtr, AnimatorSet> _animators;
};

}  // namespace varmo::scene::layer::policy::animation
