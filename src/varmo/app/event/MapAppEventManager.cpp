#include "varmo/app/event/MapAppEventManager.h"

#include "varmo/app/IAppEngine.h"
#include "varmo/app/event/AppEventDispatchers.h"
#include "varmo/app/event/MapLabelEventDispatcher.h"
#include "varmo/app/event/MapObjectEventDispatcher.h"
#include "varmo/app/event/MapTerrainEventDispatcher.h"
#include "varmo/app/event/MapZoneEventDispatcher.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::event {

MapAppEventManager::MapAppEventManager(IAppEngine* engine, view::IRenderView* view)
    : AppEventManagerBase(engine, view) {}

void MapAppEventManager::addEventCategory(std::uint32_t category) {
    if (_dispatchers.count(category) != 0) {
        if (category == AppEventCategoryZone && _zoneDispatcher) {
            _zoneDispatcher->setZoneLayerSet(_zoneLayerSet);
        }
        return;
    }
    std::shared_ptr<base::event::IEventDispatcher> dispatcher;
    switch (category) {
        case AppEventCategoryGui:
            dispatcher = std::make_shared<GuiEventDispatcher>(_engine, _renderView);
            break;
        case AppEventCategoryCamera:
            dispatcher = std::make_shared<CameraEventDispatcher>(_engine, _renderView);
            break;
        case AppEventCategoryShape:
            dispatcher = std::make_shared<ShapeEventDispatcher>(_engine, _renderView);
            break;
        case AppEventCategoryLabel:
            dispatcher = std::make_shared<MapLabelEventDispatcher>(_engine, _renderView);
            break;
        case AppEventCategoryTerrain:
            dispatcher = std::make_shared<MapTerrainEventDispatcher>(_engine, _renderView);
            break;
        case AppEventCategoryMapObject:
            dispatcher = std::make_shared<MapObjectEventDispatcher>(_engine, _renderView);
            break;
        case AppEventCategoryRenderView:
            if (_engine != nullptr) {
                for (auto const& view : _engine->getRenderViews()) {
                    if (view.get() == _renderView) {
                        dispatcher = view;
                        break;
                    }
                }
            }
            break;
        case AppEventCategoryZone:
            _zoneDispatcher = std::make_shared<MapZoneEventDispatcher>(_engine, _renderView);
            _zoneDispatcher->setZoneLayerSet(_zoneLayerSet);
            dispatcher = _zoneDispatcher;
            break;
        case AppEventCategorySceneCamera:
            if (_renderView != nullptr && _renderView->getSceneManager()) {
                dispatcher = _renderView->getSceneManager()->getCamera();
            }
            break;
        default:
            break;
    }
    if (dispatcher) {
        _dispatchers.emplace(category, std::move(dispatcher));
    }
}

void MapAppEventManager::removeEventCategory(std::uint32_t category) {
    AppEventManagerBase::removeEventCategory(category);
    if (category == AppEventCategoryZone) {
        _zoneDispatcher.reset();
    }
}

void MapAppEventManager::release() {
    AppEventManagerBase::release();
    _zoneDispatcher.reset();
}

}  // namespace varmo::app::event
