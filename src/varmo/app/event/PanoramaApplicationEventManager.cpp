#include "varmo/app/event/PanoramaApplicationEventManager.h"

#include "varmo/app/event/AppEventDispatchers.h"
#include "varmo/app/event/PanoramaEventDispatcher.h"

namespace varmo::app::event {

PanoramaApplicationEventManager::PanoramaApplicationEventManager(IAppEngine* engine, view::IRenderView* view)
    : AppEventManagerBase(engine, view) {}

void PanoramaApplicationEventManager::addEventCategory(std::uint32_t category) {
    if (_dispatchers.count(category) != 0) {
        return;
    }
    std::shared_ptr<base::event::IEventDispatcher> dispatcher;
    switch (category) {
        case PanoramaAppEventCategoryGui:
            dispatcher = std::make_shared<GuiEventDispatcher>(_engine, _renderView);
            break;
        case PanoramaAppEventCategoryCamera:
            dispatcher = std::make_shared<CameraEventDispatcher>(_engine, _renderView);
            break;
        case PanoramaAppEventCategoryRenderView:
            dispatcher = _findRenderViewDispatcher();
            break;
        case PanoramaAppEventCategoryPanorama:
            dispatcher = std::make_shared<PanoramaEventDispatcher>(_engine, _renderView);
            break;
        case PanoramaAppEventCategorySceneCamera:
            dispatcher = _findSceneCameraDispatcher();
            break;
        default:
            break;
    }
    if (dispatcher) {
        _dispatchers.emplace(category, std::move(dispatcher));
    }
}

}  // namespace varmo::app::event
