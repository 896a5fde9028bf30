#include "varmo/app/event/MapAppEventManager.h"

#include "varmo/app/event/AppEventDispatchers.h"
#include "varmo/app/event/MapLabelEventDispatcher.h"
#include "varmo/app/event/MapObjectEventDispatcher.h"
#include "varmo/app/event/MapTerrainEventDispatcher.h"
#include "varmo/app/event/MapZoneEventDispatcher.h"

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
        case AppEventCategoryZone:
            _zoneDispatcher = std::make_shared<MapZoneEventDispatcher>(_engine, _renderView);
            _zoneDispatcher->setZoneLayerSet(_zoneLayerSet);
            dispatcher = _zoneDispatcher;
            break;
        default:
            dispatcher = _makeSharedDispatcher(category);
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
