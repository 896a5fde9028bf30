#pragma once

#include "varmo/base/event/Event.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::view {
class IRenderView;
}

namespace varmo::app::event {

// A view and a point, for the touch receiver's events; the type and the
// sender are its user's to set.
class RenderViewEvent : public base::event::Event {
public:
    using Point = math::algebra::Vector2T<float, float>;

    RenderViewEvent() = default;

    view::IRenderView* getRenderView() const { return _renderView; }
    // Only the view: the sender stays what the user set.
    void setRenderView(view::IRenderView* view) { _renderView = view; }
    Point const& getPoint() const { return _point; }
    void setPoint(Point const& point) { _point = point; }

private:
    view::IRenderView* _renderView = nullptr;
    Point _point{0.0f, 0.0f};
};

}  // namespace varmo::app::event
