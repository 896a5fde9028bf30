#pragma once

#include <unordered_map>

#include "varmo/math/interpolation/InterpolatorT.h"
#include "varmo/scene/layer/policy/animation/ShapeAnimatorBase.h"

namespace varmo::base::event {
class Event;
}

namespace varmo::scene::layer::policy::animation {

// Raises a shape out of the ground: it starts below z = 0 by its model's
// scaled height and eases out to the ground.
class GrowUpShapeAnimator : public ShapeAnimatorBase {
public:
    GrowUpShapeAnimator(view::IRenderView& view, ShapeAnimatorOption const& option);

    // Shapes without meshes, or whose first mesh has no model bound to take
    // the height from, are not animated.
    void addShape(ShapePtr const& shape) override;
    // On the ground at once.
    void removeShape(ShapePtr const& shape) override;
    // A shape that was never lowered is already in its final state.
    void setEndAnimation(ShapePtr const&) override {}
    std::shared_ptr<IShapeAnimator> clone() const override;

    virtual void onUpdate(base::event::Event const& event);

    std::unordered_map<ShapePtr, double> const& getStartHeights() const { return _startHeights; }

private:
    std::unordered_map<ShapePtr, double> _startHeights;
    std::unordered_map<ShapePtr, int> _elapsed;
    math::interpolation::InterpolatorT<double, double> _interpolator;
};

}  // namespace varmo::scene::layer::policy::animation
