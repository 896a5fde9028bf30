/*
 * Turns a press followed by an end on one component's chunk into that component's event. follow
 * puts a single listener on the owner's layer, _onPicked remembers a pending press, and _stop
 * clears both. Owner, layer and chunk are asked of the component at each use and not stored, so
 * each may be absent.
 */
#include "varmo/app/api/gui/component/PickTap.h"

#include "varmo/app/api/gui/GuiBase.h"
#include "varmo/app/api/gui/component/GuiComponentBase.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/physics/pick/Collision.h"
#include "varmo/physics/pick/ICollisions.h"
#include "varmo/scene/layer/ILayer.h"

namespace varmo::app::api::gui::component {

PickTap::PickTap(GuiComponentBase& component) : _component(component) {
    _listener =
        base::functional::MakeDelegate<void(base::event::Event const&, std::shared_ptr<base::object::IObject> const&)>(
            [this](base::event::Event const& event, std::shared_ptr<base::object::IObject> const& object) {
                _onPicked(event, object);
            });
}

PickTap::~PickTap() {
    // The lambda holds this, and a layer may still share the delegate, so its body is replaced by
    // an empty one.
    if (_listener) {
        _listener->callable = [](base::event::Event const&, std::shared_ptr<base::object::IObject> const&) {};
    }
}

bool PickTap::IsOwnPick(std::shared_ptr<base::object::IObject> const& object, physics::chunk::IChunk const* chunk) {
    // Only the first collision counts, compared by pointer; a chunk hit behind another one is not
    // picked.
    auto const collisions = std::dynamic_pointer_cast<physics::pick::ICollisions>(object);
    return chunk != nullptr && collisions && collisions->getCollisionCount() > 0 && collisions->getCollision(0) &&
           collisions->getCollision(0)->chunk.get() == chunk;
}

void PickTap::follow() {
    auto* owner = _component.getOwner();
    if (_component.getChunk() == nullptr || !_component.isEnabled() || owner == nullptr || !_listener) {
        return;
    }
    // Removing before adding keeps repeated passes from registering twice on the same layer. It
    // also forgets a pending press, so a vertex pass between press and end drops that tap.
    _stop();
    if (auto* layer = owner->getLayer()) {
        layer->addEventListener(kLayerPick, _listener);
        _listening = true;
    }
}

void PickTap::release() {
    // Comes before the reset because removal needs the listener; once that is null, follow returns
    // early.
    _stop();
    _listener.reset();
}

void PickTap::_stop() {
    auto* owner = _component.getOwner();
    auto* layer = owner != nullptr ? owner->getLayer() : nullptr;
    if (_listening && layer != nullptr) {
        layer->removeEventListener(kLayerPick, _listener);
    }
    _listening = false;
    _pressed = false;
}

void PickTap::_onPicked(base::event::Event const& event, std::shared_ptr<base::object::IObject> const& object) {
    auto* owner = _component.getOwner();
    if (owner == nullptr || !owner->isShow() || !_component.isEnabled()) {
        // A hidden GUI's next vertex pass listens again.
        _stop();
        return;
    }
    if (!IsOwnPick(object, _component.getChunk())) {
        _pressed = false;
        return;
    }
    // Press then end dispatches once. Press, cancel, end does not, nor does an end without a
    // press.
    if (event.actionType == kActionPress) {
        _pressed = true;
    } else if (event.actionType == kActionEnd && _pressed) {
        _pressed = false;
        _component.dispatch(_component.getEvent());
    } else {
        _pressed = false;
    }
}

}  // namespace varmo::app::api::gui::component
