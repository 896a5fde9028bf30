#pragma once

#include "varmo/base/event/Event.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/view/IRenderView.h"

namespace varmo::view::event {

// A tap on a view; its type is set by the emitter.
class RenderViewInteractionEvent : public base::event::Event {
public:
    using Point = math::algebra::Vector2T<float, float>;

    RenderViewInteractionEvent() = default;

    IRenderView* getRenderView() const { return _renderView; }
    // Also the sender.
    void setRenderView(IRenderView* view) {
        _renderView = view;
        sender = view;
    }
    Point const& getCenterPoint() const { return _centerPoint; }
    void setCenterPoint(Point const& point) { _centerPoint = point; }

private:
    IRenderView* _renderView = nullptr;
    Point _centerPoint{0.0f, 0.0f};
};

}  // namespace varmo::view::event
