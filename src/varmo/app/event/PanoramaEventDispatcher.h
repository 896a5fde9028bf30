#pragma once

#include "varmo/app/event/AppEventDispatchers.h"

namespace varmo::app::event {

// Category 200 of a panorama view: the panorama scene manager dispatches its
// PanoramaEvent records through it; the markers, the road names, the
// transition arrows and the host relay listen.
class PanoramaEventDispatcher : public AppEventDispatcher {
public:
    using AppEventDispatcher::AppEventDispatcher;
};

}  // namespace varmo::app::event
