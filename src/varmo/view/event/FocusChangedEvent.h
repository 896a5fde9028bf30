/*
 * Carries a view, a point and the new focus state to the listeners of a focus change.
 */
#pragma once

#include <cstdint>

#include "varmo/base/event/Event.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/view/IRenderView.h"

namespace varmo::view::event {

// The focus of a view changed: touches began or ended on it.
class FocusChangedEvent : public base::event::Event {
public:
    using Point = math::algebra::Vector2T<float, float>;
    static constexpr std::uint32_t kType = 9;

    FocusChangedEvent() { type = kType; }

    IRenderView* getRenderView() const { return _renderView; }
    // Also the sender.
    void setRenderView(IRenderView* view) {
        // Both pointers are set together so that getRenderView and the base event's sender name
        // the same view.
        _renderView = view;
        sender = view;
    }
    Point const& getCenterPoint() const { return _centerPoint; }
    void setCenterPoint(Point const& point) { _centerPoint = point; }
    bool isFocused() const { return _focused; }
    void setFocus(bool focused) { _focused = focused; }

private:
    // Not owned, and null until setRenderView is called, so an event must be given its view before
    // dispatch.
    IRenderView* _renderView = nullptr;
    Point _centerPoint{0.0f, 0.0f};
    bool _focused = false;
};

}  // namespace varmo::view::event
