#include "varmo/app/api/MapDimScreenManager.h"

#include "varmo/geometry/factory/StyleFactory.h"
#include "varmo/geometry/style/IStylesSet.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api {

MapDimScreenManager::MapDimScreenManager(IAppEngine* engine, view::IRenderView* view)
    : ApiManagerBase<IApiManager>(engine, view, GetName()) {}

MapDimScreenManager::~MapDimScreenManager() = default;

std::string const& MapDimScreenManager::GetName() {
    static std::string const name = "map_dim_screen_manager";
    return name;
}

std::shared_ptr<MapDimScreenManager> MapDimScreenManager::Get(IAppEngine* engine, view::IRenderView* view) {
    return GetApiManager<MapDimScreenManager>(engine, view);
}

void MapDimScreenManager::_doInitialize() {
    _stylesSet = geometry::factory::StyleFactory::CreateStylesSet();
    _stylesSet->initialize();
    _defaultPolygonStyle = std::make_shared<shape::style::PolygonStyle>(
        _engine, _renderView, shape::style::PolygonStyleDatas{"", {shape::style::PolygonStyleData{}}}, _stylesSet);
    _defaultPolygonStyle->initialize();
    _defaultAnimator = std::make_shared<shape::animation::NullShapeAnimator>(_engine, _renderView);
    _defaultAnimator->initialize();
    _defaultAnimator->enable();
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
    if (_defaultPolygonStyle) {
        _defaultPolygonStyle->release();
    }
    _defaultPolygonStyle.reset();
    ReleaseObjects(_polygonStyles);
    if (_stylesSet) {
        _stylesSet->release(_renderView != nullptr ? _renderView->getGraphicsDevice() : nullptr);
    }
    _stylesSet.reset();
    if (_defaultAnimator) {
        _defaultAnimator->release();
    }
    _defaultAnimator.reset();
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

void MapDimScreenManager::clearAllShapes() {
    if (!_layer) {
        return;
    }
    _layer->clearAllShapes();
    _layer->setVisible(false);
}

std::shared_ptr<shape::style::IPolygonStyle> MapDimScreenManager::addPolygonStyle(
    shape::style::PolygonMultiStyleDatas const& datas) {
    return FileStyleSet(_polygonStyles, _engine, _renderView, datas, _stylesSet);
}

std::shared_ptr<shape::style::IPolygonStyle> MapDimScreenManager::addPolygonStyle(
    shape::style::PolygonStyleDatas const& datas) {
    return FileStyleSet(_polygonStyles, _engine, _renderView, datas, _stylesSet);
}

std::shared_ptr<shape::style::IPolygonStyle> MapDimScreenManager::getPolygonStyle(std::string const& id) const {
    return FindObject(_polygonStyles, id, _defaultPolygonStyle);
}

void MapDimScreenManager::removePolygonStyle(std::string const& id) { ReleaseObject(_polygonStyles, id); }

std::shared_ptr<shape::animation::IShapeAnimator> MapDimScreenManager::addCircleWaveAnimator(
    shape::animation::PerLevelCircleWaveDatas const& datas) {
    return FileCircleWaveAnimator(_animators, _engine, _renderView, datas, _defaultAnimator);
}

std::shared_ptr<shape::animation::IShapeAnimator> MapDimScreenManager::getAnimator(std::string const& id) const {
    return FindObject(_animators, id, _defaultAnimator);
}

void MapDimScreenManager::removeAnimator(std::string const& id) { ReleaseObject(_animators, id); }

void MapDimScreenManager::clearAllAnimators() { ReleaseObjects(_animators); }

}  // namespace varmo::app::api
