#include "varmo/app/event/MapTerrainEventDispatcher.h"

#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::event {

MapTerrainEventDispatcher::MapTerrainEventDispatcher(IAppEngine* engine, view::IRenderView* view)
    : MapPickEventDispatcherBase(engine, view) {
    if (auto const layer = _findTerrainLayer()) {
        layer->addEventListener(0u, _pickListener);
    }
}

MapTerrainEventDispatcher::~MapTerrainEventDispatcher() {
    _detach();
}

void MapTerrainEventDispatcher::clear() {
    MapPickEventDispatcherBase<MapTerrainAppEvent>::clear();
    _detach();
}

std::shared_ptr<scene::layer::ILayer> MapTerrainEventDispatcher::_findTerrainLayer() const {
    if (_renderView == nullptr || !_renderView->getSceneManager()) {
        return nullptr;
    }
    auto const& terrain = _renderView->getSceneManager()->getTerrain();
    return terrain ? terrain->getTerrainLayer() : nullptr;
}

void MapTerrainEventDispatcher::_detach() {
    if (auto const layer = _findTerrainLayer()) {
        layer->removeEventListener(0u, _pickListener);
    }
}

}  // namespace varmo::app::event
