#pragma once

#include <cstdint>

#include "varmo/base/event/Event.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::view {
class IRenderView;
}

namespace varmo::app::event {

// A multi-finger touch on a view. A map view neither fills nor listens to it.
class MultiTouchApplicationEvent : public base::event::Event {
public:
    using Vector2f = math::algebra::Vector2T<float, float>;

    Vector2f const& getPoint() const { return _point; }
    void setPoint(Vector2f const& point) { _point = point; }
    std::int32_t getTouchCount() const { return _touchCount; }
    void setTouchCount(std::int32_t count) { _touchCount = count; }
    view::IRenderView* getRenderView() const { return _renderView; }
    void setRenderView(view::IRenderView* view) { _renderView = view; }

private:
    view::IRenderView* _renderView = nullptr;
    Vector2f _point;
    std::int32_t _touchCount = 0;
};

}  // namespace varmo::app::event
