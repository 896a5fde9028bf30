#pragma once

#include "varmo/base/object/ObjectBase.h"
#include "varmo/view/IRenderViewTouchManager.h"
#include "varmo/view/event/FocusChangedEvent.h"
#include "varmo/view/event/RenderViewInteractionEvent.h"

namespace varmo::view {

class IRenderView;

// The touch manager of one view, which owns it: taps become view event 12
// (but for a touch that began on a GUI), focus changes view event 9, both
// dispatched on the view.
class RenderViewTouchManager : public base::object::ObjectBase<IRenderViewTouchManager> {
public:
    static constexpr std::uint32_t kTapEvent = 12;

    explicit RenderViewTouchManager(IRenderView* view);

    void sendTapEvent(Point const& point) override;
    void setTouchOnGui(bool onGui) override { _touchOnGui = onGui; }
    void setFocus(bool focused, Point const& point) override;
    bool isFocused() const override { return _focused; }

private:
    IRenderView* _view;
    event::RenderViewInteractionEvent _tapEvent;
    event::FocusChangedEvent _focusEvent;
    bool _focused = false;
    bool _touchOnGui = false;
};

}  // namespace varmo::view
