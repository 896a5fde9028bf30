#pragma once

#include <unordered_map>

#include "varmo/scene/layer/policy/animation/ShapeAnimatorBase.h"

namespace varmo::base::event {
class Event;
}

namespace varmo::scene::layer::policy::animation {

// Raises the alpha of a shape's renderables from the start to the end alpha.
class FadeInShapeAnimator : public ShapeAnimatorBase {
public:
    FadeInShapeAnimator(view::IRenderView& view, ShapeAnimatorOption const& option);

    // A new shape takes the start alpha at once; one already fading goes on
    // from where it is.
    void addShape(ShapePtr const& shape) override;
    // The shape keeps the alpha last written.
    void removeShape(ShapePtr const& shape) override;
    // Fully opaque, whatever the end alpha.
    void setEndAnimation(ShapePtr const& shape) override;
    std::shared_ptr<IShapeAnimator> clone() const override;

    virtual void onUpdate(base::event::Event const& event);

    std::unordered_map<ShapePtr, int> const& getElapsed() const { return _elapsed; }
    // Every renderable of every mesh gets the alpha in its diffuse colour.
    static void WriteAlpha(node::shape::IShape& shape, float alpha);
    // Whether every renderable's diffuse colour holds `alpha` already.
    static bool HasAlpha(node::shape::IShape const& shape, float alpha);

private:
    std::unordered_map<ShapePtr, int> _elapsed;
    float _rate;
};

}  // namespace varmo::scene::layer::policy::animation
