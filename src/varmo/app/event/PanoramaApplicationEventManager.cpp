#include "varmo/app/event/PanoramaApplicationEventManager.h"

#include "varmo/app/event/PanoramaEventDispatcher.h"

namespace varmo::app::event {

PanoramaApplicationEventManager::PanoramaApplicationEventManager(IAppEngine* engine, view::IRenderView* view)
    : AppEventManagerBase(engine, view) {}

void PanoramaApplicationEventManager::addEventCategory(std::uint32_t category) {
    if (_dispatchers.count(category) != 0) {
        return;
    }
    // 2 and 3, which the view configuration also asks for, get none.
    std::shared_ptr<base::event::IEventDispatcher> dispatcher =
        category == PanoramaAppEventCategoryPanorama
            ? std::make_shared<PanoramaEventDispatcher>(_engine, _renderView)
            : _makeSharedDispatcher(category);
    if (dispatcher) {
        _dispatchers.emplace(category, std::move(dispatcher));
    }
}

}  // namespace varmo::app::event
