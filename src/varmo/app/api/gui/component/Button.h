#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "varmo/app/api/gui/component/NinePatchBitmap.h"
#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/base/toolkit/TimerT.h"
#include "varmo/image/Color.h"

namespace varmo::app::api::gui::component {

enum class ButtonState : std::int32_t {
    Normal = 0,
    Pressed = 1,
    On = 2,
    // Accepted, but they only redraw.
    Reserved3 = 3,
    Reserved4 = 4,
    Disabled = 5,
    // Until the first show.
    Initial = 6,
};

// A bitmap that reacts to the touch-interaction events its GUI's layer
// receives: press (13), end (14) and cancel (15) on its own pick box. The
// image is a nine-patch (image type 1) or a plain bitmap (any other type).
class ButtonBase : public NinePatchBitmap {
public:
    static constexpr unsigned int kEventCancel = 1;
    static constexpr unsigned int kEventPress = 2;
    static constexpr unsigned int kEventType3 = 3;
    static constexpr int kNinePatchImage = 1;

    ButtonBase(GuiBase* owner, std::string id, int imageType);

    void release() override;
    void setImage(ImagePtr const& image) override;
    virtual void setButtonState(ButtonState state) = 0;
    virtual ButtonState getButtonState() const { return _state; }

    void setFocus(bool focus) { _focused = focus; }
    bool isFocused() const { return _focused; }
    void setClickTintColor(image::Color const& color) { _clickTint = color; }
    void setDisableTintColor(image::Color const& color) { _disableTint = color; }
    int getImageType() const { return _imageType; }
    bool isPickListening() const { return _pickListening; }
    bool isTickListening() const { return _tickListening; }
    bool isPressed() const { return _pressed; }

    // The listener of engine event 0 while the pressed look is held.
    void onUpdate(base::event::Event const& event);
    // The listener of the layer's touch-interaction events.
    void onPicked(base::event::Event const& event, std::shared_ptr<base::object::IObject> const& object);

protected:
    virtual void _doDragMove() = 0;
    virtual void _doPickMove() = 0;
    virtual void _doClickButton() = 0;
    virtual void _doPressButton() = 0;
    virtual void _doCancelClickButton() = 0;
    virtual void _doUpdate() = 0;
    virtual void _doShowButton() = 0;
    virtual void _doHideButton() = 0;

    void _doShow() override;
    void _doHide() override;
    void _doUpdatingVertex(ByteArrayPtr const& vertexData) override;

    void _startUpdateTick();
    void _stopUpdateTick();
    void _addListener();
    void _removeListener();

    event::GuiApplicationEvent _cancelEvent;
    event::GuiApplicationEvent _pressEvent;
    event::GuiApplicationEvent _type3Event;
    base::toolkit::TimerT<std::chrono::milliseconds> _holdStopwatch;
    unsigned int _clickImageDuration = 1;
    base::toolkit::TimerT<std::chrono::milliseconds> _intervalStopwatch;
    unsigned int _clickInterval = 0;
    ButtonState _state = ButtonState::Initial;
    bool _holding = false;

private:
    int _imageType;
    base::event::EventListenerPtr _updateListener;
    base::event::EventObjectListenerPtr _pickListener;
    bool _pickListening = false;
    bool _tickListening = false;
    bool _focused = false;
    bool _pressed = false;
    image::Color _clickTint{0u};
    image::Color _disableTint{0u};
};

// The concrete button: per-state images and insets. Clicks go out as the
// component's ordinary event (type 0), presses as type 2, cancels as type 1.
// Pressed (1), on (2) and disabled (5) show their own image when it was set.
class Button : public ButtonBase {
public:
    Button(GuiBase* owner, std::string id, int imageType);

    void release() override;
    // Every state image becomes this image too.
    void setImage(ImagePtr const& image) override;
    void setButtonState(ButtonState state) override;
    virtual bool isSelected() const { return _selected; }

    void setClickImage(ImagePtr const& image) { _clickImage = image; }
    void setOnImage(ImagePtr const& image) { _onImage = image; }
    void setOnClickImage(ImagePtr const& image) { _onClickImage = image; }
    void setDisableImage(ImagePtr const& image) { _disableImage = image; }
    ImagePtr const& getClickImage() const { return _clickImage; }
    ImagePtr const& getOnImage() const { return _onImage; }
    ImagePtr const& getOnClickImage() const { return _onClickImage; }
    ImagePtr const& getDisableImage() const { return _disableImage; }
    // (x, y, w, h) read as insets left = x, top = y, right = w, bottom = h.
    void setClickImageStaticRectangle(Rectangle const& rect) { _clickRect = rect; }
    void setOnClickImageStaticRectangle(Rectangle const& rect) { _onClickRect = rect; }
    void setDisableImageStaticRectangle(Rectangle const& rect) { _disableRect = rect; }
    // How long the pressed look stays after a click.
    void setClickImageDuration(unsigned int milliseconds) { _clickImageDuration = milliseconds; }
    void setClickInterval(unsigned int milliseconds) { _clickInterval = milliseconds; }

protected:
    void _doDragMove() override;
    void _doPickMove() override;
    void _doClickButton() override;
    void _doPressButton() override;
    void _doCancelClickButton() override;
    void _doUpdate() override;
    void _doShowButton() override;
    void _doHideButton() override;
    ImagePtr _getDisableImage() override { return _disableImage ? _disableImage : _image; }
    ImagePtr _getShownImage() override;

private:
    bool _intervalPassed() const;
    // The state's own image, or null for the states drawn with the normal one.
    ImagePtr const& _stateImage(ButtonState state) const;

    ImagePtr _disableImage;
    ImagePtr _clickImage;
    ImagePtr _onImage;
    ImagePtr _onClickImage;
    Rectangle _clickRect = Rectangle::Zero();
    Rectangle _onClickRect = Rectangle::Zero();
    Rectangle _disableRect = Rectangle::Zero();
    bool _selected = false;
};

// An image of a host's GUI (a sprite GUI or an information window), plain
// (image type 0) or nine-patch (1): drawn as the bitmap it is, it answers a
// tap on its own pick box with the component's ordinary event (type 0), as a
// button does, so that the tap names it and never reaches the map. It has no
// pressed look and sends no press or cancel.
class TappableImage : public ButtonBase {
public:
    TappableImage(GuiBase* owner, std::string id, int imageType);

    void setButtonState(ButtonState state) override { _state = state; }

protected:
    void _doDragMove() override {}
    void _doPickMove() override {}
    void _doClickButton() override { dispatch(_event); }
    void _doPressButton() override {}
    void _doCancelClickButton() override {}
    void _doUpdate() override {}
    void _doShowButton() override { _state = ButtonState::Normal; }
    void _doHideButton() override { _state = ButtonState::Disabled; }
};

}  // namespace varmo::app::api::gui::component
