/*
 * Keeps one table of route layers and one of route style sets for a view, building an object the
 * first time its id is added and answering the same object after that. Initialization first makes
 * the styles set, because the default style and each style set added later are constructed with
 * it; release lets go of it last for the same reason. Enabling and disabling pass through to the
 * layers in the table, and lookups of an unknown id fall back to the default objects.
 */
#include "varmo/app/api/MapRouteManager.h"

#include "varmo/app/api/route/RouteLayer.h"
#include "varmo/app/api/route/style/RouteStyle.h"
#include "varmo/common/Log.h"
#include "varmo/geometry/factory/StyleFactory.h"
#include "varmo/geometry/style/IStylesSet.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api {

MapRouteManager::MapRouteManager(IAppEngine* engine, view::IRenderView* view)
    : ApiManagerBase<IApiManager>(engine, view, GetName()) {}

MapRouteManager::~MapRouteManager() = default;

std::string const& MapRouteManager::GetName() {
    // The string is allocated once and never deleted, so the reference stays valid even while
    // other statics are destroyed at exit.
    static std::string const& name = *new std::string("map_route_manager");
    return name;
}

std::shared_ptr<MapRouteManager> MapRouteManager::Get(IAppEngine* engine, view::IRenderView* view) {
    return GetApiManager<MapRouteManager>(engine, view);
}

void MapRouteManager::_doInitialize() {
    _stylesSet = geometry::factory::StyleFactory::CreateStylesSet();
    _stylesSet->initialize();
    // The default layer is initialized but neither enabled nor put in _layers, so _doEnable,
    // _doDisable and clearAllRoutes pass it by.
    _defaultLayer = std::make_shared<route::RouteLayer>(_engine, _renderView, route::RouteLayerData{});
    _defaultLayer->initialize();
    route::style::RouteStyleDatas defaults;
    // One default-constructed entry, so that the fallback set holds a style instead of an empty
    // list.
    defaults.styles.emplace_back();
    _defaultStyle = std::make_shared<route::style::RouteStyle>(_engine, _renderView, defaults, _stylesSet);
    _defaultStyle->initialize();
}

void MapRouteManager::_doRelease() {
    if (_defaultLayer) {
        _defaultLayer->release();
    }
    _defaultLayer.reset();
    if (_defaultStyle) {
        _defaultStyle->release();
    }
    _defaultStyle.reset();
    for (auto const& entry : _styles) {
        entry.second->release();
    }
    _styles.clear();
    if (_stylesSet) {
        _stylesSet->release(_renderView != nullptr ? _renderView->getGraphicsDevice() : nullptr);
    }
    _stylesSet.reset();
}

void MapRouteManager::_doEnable() {
    for (auto const& entry : _layers) {
        entry.second->enable();
    }
}

void MapRouteManager::_doDisable() {
    for (auto const& entry : _layers) {
        entry.second->disable();
    }
}

std::shared_ptr<route::IRouteLayer> MapRouteManager::addLayer(route::RouteLayerData const& data) {
    auto const found = _layers.find(data.id);
    if (found != _layers.end()) {
        return found->second;
    }
    auto const layer = std::make_shared<route::RouteLayer>(_engine, _renderView, data);
    layer->initialize();
    _layers[data.id] = layer;
    layer->enable();
    return layer;
}

std::shared_ptr<route::IRouteLayer> MapRouteManager::getLayer(std::string const& id) const {
    auto const found = _layers.find(id);
    // The default exists only between _doInitialize and _doRelease; outside that span an unknown
    // id answers an empty pointer.
    return found != _layers.end() ? found->second : _defaultLayer;
}

void MapRouteManager::removeLayer(std::string const& id) {
    auto const found = _layers.find(id);
    if (found == _layers.end()) {
        return;
    }
    // Released explicitly because a caller may still hold the shared pointer; erasing alone would
    // only drop the table's reference.
    found->second->release();
    _layers.erase(found);
}

void MapRouteManager::clearAllRoutes() {
    for (auto const& entry : _layers) {
        entry.second->clearAllRoutes();
    }
}

// Serves both kinds of style data, which share the one id table: an id first added with
// multi-style data also answers a later call with plain data, whose contents are then ignored.
template <class Datas>
std::shared_ptr<route::style::IRouteStyle> MapRouteManager::_addRouteStyle(Datas const& datas) {
    auto const found = _styles.find(datas.id);
    if (found != _styles.end()) {
        return found->second;
    }
    auto const style = std::make_shared<route::style::RouteStyle>(_engine, _renderView, datas, _stylesSet);
    style->initialize();
    _styles[datas.id] = style;
    return style;
}

std::shared_ptr<route::style::IRouteStyle> MapRouteManager::addRouteStyle(
    route::style::RouteMultiStyleDatas const& datas) {
    return _addRouteStyle(datas);
}

std::shared_ptr<route::style::IRouteStyle> MapRouteManager::addRouteStyle(route::style::RouteStyleDatas const& datas) {
    return _addRouteStyle(datas);
}

std::shared_ptr<route::style::IRouteStyle> MapRouteManager::getRouteStyle(std::string const& id) const {
    auto const found = _styles.find(id);
    if (found != _styles.end()) {
        return found->second;
    }
    common::log2Warn(common::kTagCore, "No route style \"%s\" in this view: the default route style is used instead",
                     id.c_str());
    return _defaultStyle;
}

void MapRouteManager::removeRouteStyle(std::string const& id) {
    auto const found = _styles.find(id);
    if (found == _styles.end()) {
        return;
    }
    found->second->release();
    _styles.erase(found);
}

}  // namespace varmo::app::api
