/*
 * Filters taps and focus changes, then dispatches them on the view through two event objects that
 * are reused.
 */
#include "varmo/view/RenderViewTouchManager.h"

#include "varmo/view/IRenderView.h"

namespace varmo::view {

RenderViewTouchManager::RenderViewTouchManager(IRenderView* view) : _view(view) {
    _tapEvent.type = kTapEvent;
    _tapEvent.setRenderView(view);
    _focusEvent.setRenderView(view);
}

void RenderViewTouchManager::sendTapEvent(Point const& point) {
    // The flag is not cleared here; it holds until setTouchOnGui changes it.
    if (_touchOnGui) {
        return;
    }
    _tapEvent.setCenterPoint(point);
    _view->dispatch(_tapEvent);
}

void RenderViewTouchManager::setFocus(bool focused, Point const& point) {
    bool const previous = _focused;
    // Stored before dispatching, so a listener that calls isFocused sees the new value.
    _focused = focused;
    if (previous == focused) {
        return;
    }
    _focusEvent.setFocus(focused);
    _focusEvent.setCenterPoint(point);
    _focusEvent.setRenderView(_view);
    _view->dispatch(_focusEvent);
}

}  // namespace varmo::view
