#pragma once

#include <memory>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/config/IViewManager.h"
#include "varmo/app/event/IAppEventManager.h"
#include "varmo/app/event/PanoramaApplicationEventManager.h"
#include "varmo/base/event/IEventDispatcher.h"

namespace varmo::app::api {

// The panorama event dispatcher (category 200) of a panorama view; null when
// the view has no view manager or no such category.
inline std::shared_ptr<base::event::IEventDispatcher> WayscopePanoramaDispatcher(IAppEngine* engine,
                                                                                 view::IRenderView* view) {
    if (engine == nullptr) {
        return nullptr;
    }
    auto const& viewManager = engine->getViewManager(view);
    auto const events = viewManager ? viewManager->getAppEventManager() : nullptr;
    return events ? events->getEventDispatcher(event::PanoramaAppEventCategoryPanorama) : nullptr;
}

}  // namespace varmo::app::api
