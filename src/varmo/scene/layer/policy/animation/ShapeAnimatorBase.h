#pragma once

#include <memory>
#include <vector>

#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/base/object/ObjectBase.h"
#include "varmo/scene/layer/policy/animation/IShapeAnimator.h"

namespace varmo::view {
class IRenderView;
}

namespace varmo::scene::node::shape {
class IShape;
}

namespace varmo::scene::layer::policy::animation {

// Drives its shapes from the view's per-frame scene update while enabled.
// The view outlives the layers' policies and so their animators.
class ShapeAnimatorBase : public base::object::ObjectBase<IShapeAnimator> {
public:
    // The view's per-frame scene-update event.
    static constexpr unsigned kViewUpdateEvent = 2;

    ShapeAnimatorBase(view::IRenderView& view, ShapeAnimatorOption const& option);
    ~ShapeAnimatorBase() override;
    ShapeAnimatorBase(ShapeAnimatorBase const&) = delete;
    ShapeAnimatorBase& operator=(ShapeAnimatorBase const&) = delete;

    void enable() override;
    void disable() override;
    ShapeAnimatorOption const& getOption() const override { return _option; }

    bool isEnabled() const { return _enabled; }

    // A layer's own instance of a shared tile (ShapeInstance) takes parts
    // of its own before an animator writes it (`colours`: its materials
    // too), and gives them back once it shows the tile as decoded again.
    // Other shapes are written as they are.
    static void Own(node::shape::IShape& shape, bool colours);
    static void Settle(node::shape::IShape& shape);

protected:
    virtual void _doEnable();
    virtual void _doDisable();

    // Shapes whose animation ended in the current update; reused every frame.
    std::vector<ShapePtr> _finished;
    view::IRenderView& _view;
    ShapeAnimatorOption _option;
    base::event::EventListenerPtr _updateListener;
    bool _enabled = false;
};

}  // namespace varmo::scene::layer::policy::animation
