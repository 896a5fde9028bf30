#pragma once

#include "varmo/app/api/IApiManager.h"

namespace varmo::app::api {

// A per-view manager that takes the touches of its view from the engine's
// touch event receiver (the touch interaction and gestures managers). The
// touch operations come with the receiver's touch road.
class ITouchEventListeningUi : public IApiManager {};

}  // namespace varmo::app::api
