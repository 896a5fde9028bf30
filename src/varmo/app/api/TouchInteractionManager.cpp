/*
 * Follows each touch from its press to its end or cancel and sends the matching events to the
 * layer whose object was pressed. A copy of the pick result, kept in _pressed under the touch id,
 * links the steps: later samples are compared with it, and its layer name finds the options.
 * _selectionBlocked remembers that a press switched the view's selection off, so that the next
 * press, a reset or disabling can switch it on again. Touches are ignored while there is no
 * picker, that is before initialisation and after release.
 */
#include "varmo/app/api/TouchInteractionManager.h"

#include <algorithm>

#include "varmo/app/api/MapObjectSelectionManager.h"
#include "varmo/app/api/ObjectSelectionManager.h"
#include "varmo/physics/pick/Collisions.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/pick/NearestAndLayerOrderPicker.h"
#include "varmo/scene/pick/NearestPicker.h"
#include "varmo/view/IRenderView.h"
#include "varmo/view/IRenderViewTouchManager.h"

namespace varmo::app::api {

namespace {

using input::touch::TouchEventPhase;
using input::touch::TouchPointMap;
using Vector2 = scene::layer::LayerEvent::Vector2;

constexpr int kMapViewType = 1;

Vector2 positionOf(input::touch::TouchPoint const& point) {
    return Vector2(static_cast<double>(point.position.x), static_cast<double>(point.position.y));
}

}  // namespace

TouchInteractionManager::TouchInteractionManager(IAppEngine* engine, view::IRenderView* view, bool layerOrder)
    : ApiManagerBase<ITouchEventListeningUi>(engine, view, GetName()), _layerOrder(layerOrder), _event(nullptr, 0) {}

TouchInteractionManager::~TouchInteractionManager() { resetTouchEvents(); }

std::string const& TouchInteractionManager::GetName() {
    // The string is made once and not destroyed, so the name can still be used while other static
    // objects are being torn down at exit.
    static std::string const& name = *new std::string("touch_interaction");
    return name;
}

std::shared_ptr<TouchInteractionManager> TouchInteractionManager::Get(IAppEngine* engine, view::IRenderView* view) {
    return GetApiManager<TouchInteractionManager>(engine, view);
}

void TouchInteractionManager::addInteractionLayer(std::string const& name, InteractionOptions const& options) {
    // The name goes into the list only when the map took it, which keeps the two in step.
    if (!_infos.emplace(name, options).second) {
        return;
    }
    _layers.push_back(name);
}

void TouchInteractionManager::addInteractionLayer(std::string const& name, bool consumeTouch, bool cancelOnLeave,
                                                  bool singleTouchOnly, bool blockSelection, bool draggable) {
    addInteractionLayer(name, InteractionOptions{consumeTouch, cancelOnLeave, singleTouchOnly, blockSelection,
                                                 draggable});
}

// A touch that still holds an object of this layer stays in _pressed. Without options its moves
// are skipped and its release sends no end, but a cancel is still sent.
void TouchInteractionManager::removeInteractionLayer(std::string const& name) {
    auto const found = std::find(_layers.begin(), _layers.end(), name);
    if (found != _layers.end()) {
        _layers.erase(found);
    }
    _infos.erase(name);
}

InteractionInfo const* TouchInteractionManager::getInteractionInfo(std::string const& name) const {
    auto const found = _infos.find(name);
    return found != _infos.end() ? &found->second : nullptr;
}

void TouchInteractionManager::_doInitialize() {
    if (_layerOrder) {
        _picker = std::make_shared<scene::pick::NearestAndLayerOrderPicker>(*_renderView);
    } else {
        _picker = std::make_shared<scene::pick::NearestPicker>(*_renderView);
    }
    // The events come from this manager, with the codes of touch interaction.
    _picker->setFireEvent(false);
    _event.sender = _picker.get();
    _selectionBlocked = false;
}

void TouchInteractionManager::_doRelease() {
    _picker.reset();
    // The sender is a plain pointer to the picker, so it must not outlast the reset above.
    _event.sender = nullptr;
}

void TouchInteractionManager::_doDisable() { resetTouchEvents(); }

std::shared_ptr<IApiManager> TouchInteractionManager::_getSeletionUi() const {
    if (_engine == nullptr || _renderView == nullptr) {
        return nullptr;
    }
    auto const& viewManager = _engine->getViewManager(_renderView);
    if (!viewManager) {
        return nullptr;
    }
    if (viewManager->getType() == kMapViewType) {
        return MapObjectSelectionManager::Get(_engine, _renderView);
    }
    return ObjectSelectionManager::Get(_engine, _renderView);
}

void TouchInteractionManager::_setTouchOnGui(bool onGui) const {
    if (auto const touches = _renderView != nullptr ? _renderView->getRenderViewTouchManager() : nullptr) {
        touches->setTouchOnGui(onGui);
    }
}

void TouchInteractionManager::_enableSelection() {
    // While no press has blocked the selection, an ordinary touch must not switch on one that was
    // disabled elsewhere.
    if (!_selectionBlocked) {
        return;
    }
    if (auto const selection = _getSeletionUi()) {
        selection->enable();
    }
    _selectionBlocked = false;
}

void TouchInteractionManager::resetTouchEvents() {
    _pressed.clear();
    _enableSelection();
}

bool TouchInteractionManager::onTouchEvent(TouchEventPhase phase, int id, TouchPointMap const& points) {
    if (!_picker) {
        return false;
    }
    switch (phase) {
        case TouchEventPhase::Began:
            return _press(id, points);
        case TouchEventPhase::Moved:
            // The id is not passed on, because one move sample covers all the touches in the map.
            return _move(points);
        case TouchEventPhase::Ended:
            return _release(id, points);
        case TouchEventPhase::Cancelled:
            return _cancel(id);
        default:
            return false;
    }
}

bool TouchInteractionManager::_press(int id, TouchPointMap const& points) {
    std::vector<std::string> pickList;
    for (auto const& name : _layers) {
        // With two touches down, layers for single touches are left out of this pick; if no others
        // are registered, the list stays empty and nothing is pressed.
        if (points.size() <= 1 || !_infos[name].singleTouchOnly) {
            pickList.push_back(name);
        }
    }
    // A new touch gives the view its selection and its tap back first.
    _enableSelection();
    _setTouchOnGui(false);

    auto const touch = points.find(id);
    // These checks come after the selection was given back, so a press that hits nothing still
    // lifts an earlier block.
    if (touch == points.end() || !touch->second || pickList.empty()) {
        return false;
    }
    // Held locally so that the picker and its reused result survive a layer that releases this
    // manager while it hears the press.
    auto const picker = _picker;
    auto const& result = picker->pickScreenPoint(positionOf(*touch->second), pickList, kInteractionPress);
    if (result->getCollisionCount() == 0) {
        return false;
    }
    // Copied before the event goes out, since another pick made by the listening layer would
    // overwrite the picker's result.
    auto pressed = std::make_shared<physics::pick::Collisions>(1);
    pressed->copyFrom(result);
    _dispatch(kInteractionPress, result);
    _pressed[id] = pressed;

    // Looked up after the event, because the layer may have been unregistered while hearing it;
    // then nothing is blocked or consumed.
    auto const info = _infos.find(pressed->getLayer());
    if (info == _infos.end()) {
        return false;
    }
    if (info->second.blockSelection) {
        if (auto const selection = _getSeletionUi()) {
            selection->disable();
        }
        _selectionBlocked = true;
        // The GUI reports the tap itself; the view's tap would tell the
        // host's map of it too.
        _setTouchOnGui(true);
    }
    return info->second.consumeTouch;
}

bool TouchInteractionManager::_move(TouchPointMap const& points) {
    bool consumed = false;
    for (auto const& [id, point] : points) {
        auto const pressed = _pressed.find(id);
        if (pressed == _pressed.end() || !point) {
            continue;
        }
        // Copies: a layer that hears the event may end this touch or
        // unregister its layer.
        Result const stored = pressed->second;
        auto const found = _infos.find(stored->getLayer());
        if (found == _infos.end()) {
            continue;
        }
        InteractionInfo const info = found->second;
        consumed = consumed || info.consumeTouch;
        if (info.draggable) {
            // Measured from the press, not from the previous sample: pressed at (100, 200) and now
            // at (130, 190) gives (30, -10).
            _event.setDragVec(positionOf(*point) - stored->getScreenPoint());
            _dispatch(kInteractionDrag, stored);
        } else if (info.cancelOnLeave) {
            auto const picker = _picker;
            // An event sent earlier in this loop may have released the manager, and then no
            // further touch can be checked.
            if (!picker) {
                break;
            }
            // Only the pressed layer is picked, so an object of another layer lying in front does
            // not count as leaving.
            auto const& now = picker->pickScreenPoint(positionOf(*point), stored->getLayer(), kInteractionCancel);
            if (!stored->compare(now)) {
                // The press stays stored, so a finger that slides back and lifts on the object
                // still sends an end.
                _dispatch(kInteractionCancel, stored);
            }
        }
    }
    return consumed;
}

bool TouchInteractionManager::_release(int id, TouchPointMap const& points) {
    auto const pressed = _pressed.find(id);
    if (pressed == _pressed.end()) {
        return false;
    }
    Result const stored = pressed->second;
    // Erased before any event is sent, so a layer that resets the touches while hearing the end
    // does not disturb this release.
    _pressed.erase(pressed);
    auto const found = _infos.find(stored->getLayer());
    if (found == _infos.end()) {
        return false;
    }
    InteractionInfo const info = found->second;
    if (info.draggable) {
        // No pick is made here: the end carries the result of the press, even if the finger is now
        // off the object.
        _dispatch(kInteractionEnd, stored);
        return info.consumeTouch;
    }
    // A release off the object, or without a touch point, sends no event, yet the touch is still
    // consumed if the layer asks for it.
    auto const touch = points.find(id);
    if (touch != points.end() && touch->second) {
        auto const picker = _picker;
        auto const& now = picker->pickScreenPoint(positionOf(*touch->second), stored->getLayer(), kInteractionEnd);
        // Released on the pressed object, like a button.
        if (stored->compare(now)) {
            _dispatch(kInteractionEnd, now);
        }
    }
    return info.consumeTouch;
}

bool TouchInteractionManager::_cancel(int id) {
    auto const pressed = _pressed.find(id);
    if (pressed == _pressed.end()) {
        return false;
    }
    Result const stored = pressed->second;
    _pressed.erase(pressed);
    _dispatch(kInteractionCancel, stored);
    // Not consumed whatever the layer's options say, so the view's later listeners can hear the
    // cancel too.
    return false;
}

void TouchInteractionManager::_dispatch(int code, Result const& result) {
    if (_renderView == nullptr || !result) {
        return;
    }
    auto const& scene = _renderView->getSceneManager();
    if (!scene) {
        return;
    }
    // Found by name at each send, since the layer may have left the scene after the press.
    auto const layer = scene->getLayer(result->getLayer());
    if (!layer) {
        return;
    }
    // The one event object is reused and only its code is set here, so a drag needs its vector set
    // before the call.
    _event.actionType = static_cast<std::uint32_t>(code);
    layer->dispatch(_event, result);
}

}  // namespace varmo::app::api
