/*
 * Looks a layer up by name in the view's scene manager on every call and keeps no copy, so a layer
 * replaced in the scene is found under its name the next time.
 */
#include "varmo/app/api/MapSystemLayerManager.h"

#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/layer/ILayer.h"

namespace varmo::app::api {

MapSystemLayerManager::MapSystemLayerManager(IAppEngine* engine, view::IRenderView* view)
    : ApiManagerBase<IApiManager>(engine, view, GetName()) {}

std::string const& MapSystemLayerManager::GetName() {
    static std::string const& name = *new std::string("map_layer_manager");
    return name;
}

std::shared_ptr<MapSystemLayerManager> MapSystemLayerManager::Get(IAppEngine* engine, view::IRenderView* view) {
    return GetApiManager<MapSystemLayerManager>(engine, view);
}

std::shared_ptr<scene::layer::ILayer> MapSystemLayerManager::getLayer(std::string const& name) const {
    // The view is tested first because the second test already goes through it.
    if (_renderView == nullptr || !_renderView->getSceneManager()) {
        return nullptr;
    }
    return _renderView->getSceneManager()->getLayer(name);
}

}  // namespace varmo::app::api
