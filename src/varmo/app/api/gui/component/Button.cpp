/*
 * Turns the picks reported by the GUI's layer into presses, clicks and cancels, and switches a
 * button's image to match. ButtonBase owns two listeners: onPicked filters the picks and calls the
 * subclass hooks, and onUpdate runs during the hold that follows a click. An accepted press sets
 * _pressed, and an end or a cancel counts only while it is set. Button answers the hooks with
 * state images and events, TappableImage with a plain event on a click. One stopwatch spaces the
 * presses, another times the hold.
 */
#include "varmo/app/api/gui/component/Button.h"

#include <chrono>
#include <cstdint>
#include <utility>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/gui/GuiBase.h"
#include "varmo/app/api/gui/component/PickTap.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/base/time/Clock.h"
#include "varmo/common/Log.h"
#include "varmo/scene/layer/ILayer.h"

namespace varmo::app::api::gui::component {

namespace {
constexpr const char* kButtonTag = "Z4rCore";
constexpr unsigned int kEngineUpdate = 0;

// The margin takes left, right, top, bottom, so the fields are reordered: a rectangle (4, 6, 8,
// 10) becomes left 4, right 8, top 6, bottom 10.
IGuiComponent::Margin insetsOf(IGuiComponent::Rectangle const& rect) {
    return {static_cast<float>(rect.x), static_cast<float>(rect.width), static_cast<float>(rect.y),
            static_cast<float>(rect.height)};
}
}  // namespace

ButtonBase::ButtonBase(GuiBase* owner, std::string id, int imageType)
    : NinePatchBitmap(owner, std::move(id)), _imageType(imageType) {
    _name = "ButtonBase";
    _rectCount = imageType == kNinePatchImage ? 9u : 1u;
    _collisionable = true;
    _updateListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const& event) { onUpdate(event); });
    _pickListener =
        base::functional::MakeDelegate<void(base::event::Event const&, std::shared_ptr<base::object::IObject> const&)>(
            [this](base::event::Event const& event, std::shared_ptr<base::object::IObject> const& object) {
                onPicked(event, object);
            });
    // The records get the types 1, 2 and 3 in list order, so the order must follow the constants.
    // A click has no record here, as it goes out through _event itself.
    unsigned int type = kEventCancel;
    for (auto* record : {&_cancelEvent, &_pressEvent, &_type3Event}) {
        *record = _event;
        record->type = type++;
    }
    _intervalStopwatch.start();
}

void ButtonBase::setImage(ImagePtr const& image) {
    if (_imageType == kNinePatchImage) {
        NinePatchBitmap::setImage(image);
    } else {
        // The qualified call bypasses the nine-patch version, which is the direct parent's.
        Bitmap::setImage(image);
    }
}

void ButtonBase::release() {
    if (_imageType == kNinePatchImage) {
        NinePatchBitmap::release();
    } else {
        Bitmap::release();
    }
    if (_owner != nullptr) {
        // Both removals hand over the listener that was registered, so they have to run before the
        // resets below.
        _stopUpdateTick();
        _removeListener();
    }
    for (auto* record : {&_event, &_cancelEvent, &_pressEvent, &_type3Event}) {
        record->sender = nullptr;
    }
    _updateListener.reset();
    _pickListener.reset();
}

void ButtonBase::_startUpdateTick() {
    auto* engine = _owner != nullptr ? _owner->getEngine() : nullptr;
    // The flag keeps the listener registered at most once, and it is set only after a real
    // registration, so a call without an engine can be repeated later.
    if (_tickListening || engine == nullptr || !_updateListener) {
        return;
    }
    engine->addEventListener(kEngineUpdate, _updateListener);
    _tickListening = true;
}

void ButtonBase::_stopUpdateTick() {
    auto* engine = _owner != nullptr ? _owner->getEngine() : nullptr;
    if (!_tickListening || engine == nullptr) {
        return;
    }
    engine->removeEventListener(kEngineUpdate, _updateListener);
    _tickListening = false;
}

void ButtonBase::_addListener() {
    auto* layer = _owner != nullptr ? _owner->getLayer() : nullptr;
    if (_pickListening || layer == nullptr || !_pickListener) {
        return;
    }
    layer->addEventListener(PickTap::kLayerPick, _pickListener);
    _pickListening = true;
}

void ButtonBase::_removeListener() {
    auto* layer = _owner != nullptr ? _owner->getLayer() : nullptr;
    if (!_pickListening || layer == nullptr) {
        return;
    }
    layer->removeEventListener(PickTap::kLayerPick, _pickListener);
    _pickListening = false;
}

void ButtonBase::_doShow() {
    _addListener();
    _pressed = false;
    // The click interval also counts from the show, so a press that comes too soon after it is
    // ignored.
    _intervalStopwatch.start();
    _doShowButton();
}

void ButtonBase::_doHide() {
    _stopUpdateTick();
    // The hidden look rebuilds the GUI, whose vertex pass registers the
    // listener again: it goes last.
    _doHideButton();
    _removeListener();
    _pressed = false;
}

void ButtonBase::_doUpdatingVertex(ByteArrayPtr const& vertexData) {
    if (_imageType == kNinePatchImage) {
        NinePatchBitmap::_doUpdatingVertex(vertexData);
    } else {
        Bitmap::_doUpdatingVertex(vertexData);
    }
    // The layer may have been replaced since the last pass. A GUI is built
    // before it is shown, so its buttons listen from their first pass; a
    // pick that arrives while the GUI is hidden stops the listening.
    if (_chunk != nullptr && _enabled && _owner != nullptr) {
        _removeListener();
        _addListener();
    }
}

void ButtonBase::onPicked(base::event::Event const& event, std::shared_ptr<base::object::IObject> const& object) {
    if (_owner == nullptr || !_owner->isShow() || !_enabled) {
        _doHide();
        return;
    }
    // A pick on something else forgets the press, so a later end on this button does not click.
    if (!PickTap::IsOwnPick(object, _chunk)) {
        _pressed = false;
        return;
    }
    switch (event.actionType) {
        case PickTap::kActionPress:
            // The test is strict: with an interval of 300, a press at 300 ms is ignored and one at
            // 301 ms is accepted.
            if (_intervalStopwatch.getElapsedTime() > static_cast<std::int64_t>(_clickInterval)) {
                _pressed = true;
                _doPressButton();
            }
            break;
        case PickTap::kActionEnd:
            if (_pressed) {
                _doClickButton();
                _pressed = false;
                // Restarted only after the click hook, because Button checks the same stopwatch
                // there and would refuse the click if it had just been reset.
                _intervalStopwatch.start();
            }
            break;
        case PickTap::kActionCancel:
            if (_pressed) {
                _doCancelClickButton();
                _pressed = false;
            }
            break;
        default:
            common::log2Error(kButtonTag, "undefined button action type");
            break;
    }
}

void ButtonBase::onUpdate(base::event::Event const&) {
    if (_owner != nullptr && _owner->isShow() && _enabled) {
        _doUpdate();
    } else {
        // A button hidden or disabled during the hold is reset here, which also ends the update
        // tick.
        _doHide();
    }
}

Button::Button(GuiBase* owner, std::string id, int imageType) : ButtonBase(owner, std::move(id), imageType) {
    _name = "Button";
}

TappableImage::TappableImage(GuiBase* owner, std::string id, int imageType)
    : ButtonBase(owner, std::move(id), imageType) {
    _name = "TappableImage";
}

void Button::release() {
    ButtonBase::release();
    _disableImage.reset();
    _clickImage.reset();
    _onImage.reset();
    _onClickImage.reset();
}

void Button::setImage(ImagePtr const& image) {
    ButtonBase::setImage(image);
    if (!image) {
        return;
    }
    // This overwrites the state images, so a state's own image has to be set after this call. A
    // null image leaves them as they were.
    _clickImage = image;
    _onImage = image;
    _onClickImage = image;
    _disableImage = image;
}

IGuiComponent::ImagePtr const& Button::_stateImage(ButtonState state) const {
    // The result is a reference, so the null image needs storage that outlives the call.
    static ImagePtr const kNone;
    switch (state) {
        case ButtonState::Pressed:
            return _clickImage;
        case ButtonState::On:
            return _onImage;
        case ButtonState::Disabled:
            return _disableImage;
        default:
            return kNone;
    }
}

IGuiComponent::ImagePtr Button::_getShownImage() {
    // The enabled flag goes before the state: a disabled button shows its disabled image even
    // while the state is still Pressed.
    if (!_enabled) {
        return _getDisableImage();
    }
    auto const& own = _stateImage(_state);
    return own ? own : _image;
}

void Button::setButtonState(ButtonState state) {
    // Setting the same state again costs no redraw.
    if (state == _state) {
        return;
    }
    _state = state;
    if (state == ButtonState::Normal) {
        // Takes back the insets that another state's own image may have brought.
        _setDrawnMargin(_margin);
    } else if (auto const& own = _stateImage(state); own && own != _image) {
        // An image of its own comes with insets of its own; an unset image
        // draws the normal one, with the normal insets.
        Rectangle const& rect = state == ButtonState::Pressed ? _clickRect
                                : state == ButtonState::On    ? _onClickRect
                                                              : _disableRect;
        _setDrawnMargin(insetsOf(rect));
    }
    if (_owner != nullptr) {
        _owner->invalidate();
    }
}

bool Button::_intervalPassed() const {
    return _intervalStopwatch.getElapsedTime() >= static_cast<std::int64_t>(_clickInterval);
}

void Button::_doPressButton() {
    // While the look of the last click is still held, a new press changes nothing and sends no
    // event.
    if (_holding || !_intervalPassed()) {
        return;
    }
    setButtonState(ButtonState::Pressed);
    dispatch(_pressEvent);
}

void Button::_doClickButton() {
    if (_holding || !_intervalPassed()) {
        return;
    }
    setButtonState(ButtonState::Pressed);
    dispatch(_event);
    // The hold begins after the dispatch, so time spent in the event's listeners is not taken off
    // the pressed look. The update tick is needed to end it.
    _holding = true;
    _holdStopwatch.start();
    _startUpdateTick();
    _intervalStopwatch.start();
}

void Button::_doUpdate() {
    if (!_holding) {
        return;
    }
    auto const held = _holdStopwatch.getElapsedTime();
    auto const duration = static_cast<std::int64_t>(_clickImageDuration);
    if (held < duration) {
        // The pressed image shows unchanged until then: a still map rests
        // until it is due to go.
        if (auto* engine = _owner != nullptr ? _owner->getEngine() : nullptr) {
            // With a duration of 200 and 150 ms already held, the engine is woken in 50 ms.
            engine->wakeAt(base::time::steadyNow() + std::chrono::milliseconds(duration - held));
        }
        return;
    }
    if (_state == ButtonState::Normal) {
        common::log2Info(kButtonTag, "unreachable code. button_doUpdate");
    }
    setButtonState(ButtonState::Normal);
    _holding = false;
    _stopUpdateTick();
}

void Button::_doCancelClickButton() {
    // In the normal state there is no look to take back, so no cancel event goes out either.
    if (_state == ButtonState::Normal) {
        return;
    }
    setButtonState(ButtonState::Normal);
    dispatch(_cancelEvent);
}

void Button::_doPickMove() {
    if (_holding || !_intervalPassed() || _state == ButtonState::Pressed) {
        return;
    }
    setButtonState(ButtonState::Pressed);
    dispatch(_pressEvent);
}

void Button::_doDragMove() {
    // Unlike _doPickMove, this changes only the look: it ignores the click interval and sends no
    // press event.
    if (_holding || _state == ButtonState::Pressed) {
        return;
    }
    setButtonState(ButtonState::Pressed);
}

void Button::_doShowButton() { setButtonState(ButtonState::Normal); }

void Button::_doHideButton() {
    // _doHide has already stopped the tick that would end the hold. If the flag stayed set, the
    // button would refuse presses and clicks after the next show.
    _holding = false;
    setButtonState(ButtonState::Disabled);
}

}  // namespace varmo::app::api::gui::component
