#pragma once

#include "varmo/app/api/IApiManager.h"
#include "varmo/app/input/touch/TouchTypes.h"

namespace varmo::app::api {

// A per-view manager that takes the touches of its view from the engine's
// touch event receiver (the touch interaction and gestures managers).
class ITouchEventListeningUi : public IApiManager {
public:
    // `id` is the touch that changed, -1 for a move batch; `points` are the
    // view's touches that are down, in view-local pixels. True consumes the
    // event: the listeners registered after this one on the view miss it.
    virtual bool onTouchEvent(input::touch::TouchEventPhase phase, int id,
                              input::touch::TouchPointMap const& points) = 0;
    // Every touch of the view is forgotten.
    virtual void resetTouchEvents() = 0;
};

}  // namespace varmo::app::api
