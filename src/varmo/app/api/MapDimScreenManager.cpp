/*
 * Runs the life of one dimming layer along with the shared style and animator parts:
 * initialisation builds those parts first and the layer last, and release starts with the
 * animators.
 */
#include "varmo/app/api/MapDimScreenManager.h"

namespace varmo::app::api {

MapDimScreenManager::MapDimScreenManager(IAppEngine* engine, view::IRenderView* view)
    : ShapeManagerBase(engine, view, GetName()) {}

MapDimScreenManager::~MapDimScreenManager() = default;

std::string const& MapDimScreenManager::GetName() {
    // The string is allocated once and never deleted, so the reference stays valid even while
    // other statics are destroyed at exit.
    static std::string const& name = *new std::string("map_dim_screen_manager");
    return name;
}

std::shared_ptr<MapDimScreenManager> MapDimScreenManager::Get(IAppEngine* engine, view::IRenderView* view) {
    return GetApiManager<MapDimScreenManager>(engine, view);
}

void MapDimScreenManager::_doInitialize() {
    _makeStylesSet();
    _makeDefaultPolygonStyle();
    _makeDefaultAnimator();
    // A new dimming starts switched off.
    _layer = std::make_shared<shape::DimScreenLayer>(_engine, _renderView, shape::LayerData{kLayerId, 0, 0});
    _layer->initialize();
    _layer->setVisible(false);
}

// The layer is released but stays referenced until the manager goes.
void MapDimScreenManager::_doRelease() {
    clearAllAnimators();
    if (_layer) {
        _layer->release();
    }
    _releaseDefaultPolygonStyle();
    _releasePolygonStyles();
    _releaseStylesSet();
    _releaseDefaultAnimator();
}

void MapDimScreenManager::_doEnable() {
    if (_layer) {
        _layer->enable();
    }
}

void MapDimScreenManager::_doDisable() {
    if (_layer) {
        _layer->disable();
    }
}

// The highlights go, but the layer, the styles and the animators stay, so the same layer can be
// filled and shown again. Before initialisation there is no layer and the call does nothing.
void MapDimScreenManager::clearAllShapes() {
    if (!_layer) {
        return;
    }
    _layer->clearAllShapes();
    _layer->setVisible(false);
}

}  // namespace varmo::app::api
