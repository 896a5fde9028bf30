/*
 * Handles what the animators share: hooking the listener into the view's update event, and telling
 * shape instances to take or give back parts of their own. A derived constructor has to set
 * _updateListener before enable registers it.
 */
#include "varmo/scene/layer/policy/animation/ShapeAnimatorBase.h"

#include "varmo/scene/node/shape/ShapeInstance.h"
#include "varmo/view/IRenderView.h"

namespace varmo::scene::layer::policy::animation {

ShapeAnimatorBase::ShapeAnimatorBase(view::IRenderView& view, ShapeAnimatorOption const& option)
    : _view(view), _option(option) {}

void ShapeAnimatorBase::Own(node::shape::IShape& shape, bool colours) {
    if (auto* instance = dynamic_cast<node::shape::ShapeInstance*>(&shape)) {
        instance->own(colours);
    }
}

void ShapeAnimatorBase::Settle(node::shape::IShape& shape) {
    if (auto* instance = dynamic_cast<node::shape::ShapeInstance*>(&shape)) {
        instance->settle();
    }
}

ShapeAnimatorBase::~ShapeAnimatorBase() {
    // The listener is removed directly instead of through _doDisable, since a virtual call in a
    // destructor no longer reaches a derived override.
    if (_enabled && _updateListener) {
        _view.removeEventListener(kViewUpdateEvent, _updateListener);
    }
}

void ShapeAnimatorBase::enable() {
    // A repeated call must not register the listener twice.
    if (_enabled) {
        return;
    }
    _enabled = true;
    _doEnable();
}

void ShapeAnimatorBase::disable() {
    if (!_enabled) {
        return;
    }
    _enabled = false;
    _doDisable();
}

void ShapeAnimatorBase::_doEnable() {
    _view.addEventListener(kViewUpdateEvent, _updateListener);
}

void ShapeAnimatorBase::_doDisable() {
    _view.removeEventListener(kViewUpdateEvent, _updateListener);
}

}  // namespace varmo::scene::layer::policy::animation
