#pragma once

#include <cstdint>
#include <memory>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/config/IViewManager.h"
#include "varmo/app/event/IAppEventManager.h"
#include "varmo/base/event/IEventDispatcher.h"

namespace varmo::app::api {

// The dispatcher of one event category of a view (camera, GUI, panorama);
// null when the engine is missing or the view has no view manager, no event
// manager or no such category.
inline std::shared_ptr<base::event::IEventDispatcher> ViewEventDispatcher(IAppEngine* engine,
                                                                          view::IRenderView* view,
                                                                          std::uint32_t category) {
    if (engine == nullptr) {
        return nullptr;
    }
    auto const& viewManager = engine->getViewManager(view);
    auto const events = viewManager ? viewManager->getAppEventManager() : nullptr;
    return events ? events->getEventDispatcher(category) : nullptr;
}

}  // namespace varmo::app::api
