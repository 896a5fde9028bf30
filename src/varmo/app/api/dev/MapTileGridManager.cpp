#include "varmo/app/api/dev/MapTileGridManager.h"

#include <algorithm>
#include <vector>

#include "varmo/app/config/factory/MapReaderFactory.h"
#include "varmo/base/io/Uri.h"
#include "varmo/content/IContentManager.h"
#include "varmo/content/reader/ITypeReader.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/geometry/factory/LabelFactory.h"
#include "varmo/geometry/factory/LabelStyleFactory.h"
#include "varmo/geometry/factory/StyleFactory.h"
#include "varmo/geometry/style/ILabelStyle.h"
#include "varmo/geometry/style/IStyleManager.h"
#include "varmo/geometry/style/IStyles.h"
#include "varmo/geometry/style/IStylesSet.h"
#include "varmo/geometry/style/LabelStyleData.h"
#include "varmo/geometry/style/StyleData.h"
#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/effect/IEffectTechnique.h"
#include "varmo/physics/label/policy/ILabelPolicy.h"
#include "varmo/physics/label/policy/PolicyData.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/label/ILabelManager.h"
#include "varmo/scene/layer/ContentOption.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/layer/policy/ILayerPolicy.h"
#include "varmo/scene/layer/policy/LayerPolicyOption.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api::dev {

namespace {

std::vector<std::shared_ptr<graphics::effect::IEffectPass>> vectorPassesOf(view::IRenderView* view) {
    auto const technique = view != nullptr ? view->getEffectTechnique() : nullptr;
    if (!technique) {
        return {};
    }
    return technique->getPasses("vector");
}

scene::terrain::TerrainOption terrainOptionOf(view::IRenderView* view) {
    auto const& scene = view->getSceneManager();
    auto const terrain = scene ? scene->getTerrain() : nullptr;
    return terrain ? terrain->getOption() : scene::terrain::TerrainOption{};
}

std::shared_ptr<geometry::style::ILabelStyles> makeLabelStyles() {
    geometry::font::TextFormat format;
    format.fontName.clear();
    format.size = 24;
    format.color = image::Color(0xff0000ffu);
    format.stroke = 2;
    format.strokeColor = image::Color(0xdededeffu);
    geometry::style::LabelStyleData data;
    data.text.formats.push_back(format);
    data.text.layouts.push_back(geometry::style::LayoutType::Center);
    auto styles = geometry::factory::LabelStyleFactory::CreateStyles(MapTileGridManager::kLabelLayerName);
    auto const style = geometry::factory::LabelStyleFactory::CreateStyle(data);
    styles->addStyle(0, style);
    styles->addStyle(1, style);
    return styles;
}

}  // namespace

MapTileGridManager::MapTileGridManager(IAppEngine* engine, view::IRenderView* view)
    : ApiManagerBase<IApiManager>(engine, view, GetName()) {}

MapTileGridManager::~MapTileGridManager() = default;

std::string const& MapTileGridManager::GetName() {
    static std::string const& name = *new std::string("map_tile_grid_manager");
    return name;
}

std::shared_ptr<MapTileGridManager> MapTileGridManager::Get(IAppEngine* engine, view::IRenderView* view) {
    return GetApiManager<MapTileGridManager>(engine, view);
}

void MapTileGridManager::showGrid() {
    _shown = true;
    _switchGrid();
}

void MapTileGridManager::hideGrid() {
    _shown = false;
    _switchGrid();
}

void MapTileGridManager::_switchGrid() {
    if (_enabled && _gridLayer) {
        _gridLayer->setEnable(_shown);
    }
}

void MapTileGridManager::_doInitialize() {
    auto* view = _renderView;
    _reader = app::config::factory::MapReaderFactory::CreateFlatTileGridTypeReaderToShape(
        view, content::ContentType(kReaderName), kLineLayerName, kLabelLayerName);
    if (auto const& contents = view->getContentManager()) {
        contents->addTypeReader(_reader);
    }

    auto const option = terrainOptionOf(view);
    _gridLayer = scene::factory::LayerFactory::CreateW8qLayer(GetName());
    _gridLayer->setMinLevel(option.minLevel);
    _gridLayer->setMaxLevel(option.maxLevel);
    _gridLayer->setCollisionable(false);
    _gridLayer->setCheckFrustum(false);
    scene::layer::ContentOption content;
    content.contentType = _reader->getContentType().getName();
    content.group = GetName();
    _gridLayer->setContentOption(content);

    _lineLayer = scene::factory::LayerFactory::CreateSubLayer(_gridLayer.get(), kLineLayerName);
    _labelLayer = scene::factory::LayerFactory::CreateSubLabelLayer(view, _gridLayer.get(), kLabelLayerName);

    _gridLayer->setLayerPolicy(scene::factory::LayerFactory::CreateVisibleNode(scene::layer::policy::LayerPolicyOption{}));
    // Nothing is downloaded: the reader draws each tile from its key.
    _gridLayer->setContentUriFunc(std::make_shared<scene::terrain::TileUriFunc>(
        [](scene::terrain::TileKey const&, std::string const&) { return base::io::Uri(); }));

    auto const& geometry = view->getGeometryManager();
    _labelStylesSet = geometry::factory::LabelStyleFactory::CreateStylesSet();
    _labelStylesSet->setName(GetName());
    _labelStylesSet->initialize();
    if (geometry && geometry->getLabelStyleManager()) {
        geometry->getLabelStyleManager()->addStylesSet(_labelStylesSet);
    }
    _labelStylesSet->addStyles(makeLabelStyles());

    physics::label::policy::PolicyData policy;
    policy.name = kLabelLayerName;
    policy.competitionType = 0;
    policy.competitionUnit = 0;
    policy.collectionType = 0;
    policy.sorterType = 0;
    policy.zOrder = 100000;
    policy.clickable = false;
    _labelPolicy = geometry::factory::LabelFactory::CreatePolicy(view, policy);
    _shown = false;
}

void MapTileGridManager::_makeLineStyleSet(std::string const& name) {
    auto const option = terrainOptionOf(_renderView);
    if (_lineStylesSet || option.maxLevel == 0) {
        return;
    }
    _gridLayer->setMinLevel(option.minLevel);
    _gridLayer->setMaxLevel(option.maxLevel);
    if (_lineLayer) {
        _lineLayer->setMinLevel(option.minLevel);
        _lineLayer->setMaxLevel(option.maxLevel);
    }
    _lineStylesSet = geometry::factory::StyleFactory::CreateStylesSet();
    _lineStylesSet->setName(name);
    _lineStylesSet->initialize();
    auto const& geometry = _renderView->getGeometryManager();
    if (geometry && geometry->getStyleManager()) {
        geometry->getStyleManager()->addStylesSet(_lineStylesSet);
    }

    auto styles =
        geometry::factory::StyleFactory::CreatePalletePerLevelStyles(kLineLayerName, option.minLevel, option.maxLevel, {});
    auto const count = static_cast<std::size_t>(std::max(0, option.maxLevel - option.minLevel + 2));
    geometry::style::StyleData red;
    red.color = image::Color(0xff0000ffu);
    red.width = 2.0f;
    red.strokeWidth = 0.0f;
    red.strokeColor = image::Color(0xffffff00u);
    styles->addStyle(0, geometry::factory::StyleFactory::CreatePalletePerLevelStyle(
                            std::vector<geometry::style::StyleData>(count, geometry::style::StyleData{})));
    styles->addStyle(1, geometry::factory::StyleFactory::CreatePalletePerLevelStyle(
                            std::vector<geometry::style::StyleData>(count, red)));
    _lineStylesSet->addStyles(styles);
}

void MapTileGridManager::_doEnable() {
    if (!_gridLayer) {
        return;
    }
    _makeLineStyleSet(GetName());
    auto const& geometry = _renderView->getGeometryManager();
    if (auto const labels = geometry ? geometry->getLabelManager() : nullptr; labels && _labelPolicy) {
        labels->addPolicy(_labelPolicy);
        _labelPolicy->setVisible(true);
    }
    auto const& scene = _renderView->getSceneManager();
    if (_lineLayer) {
        scene->addLayer(_lineLayer, false);
    }
    if (_labelLayer) {
        scene->addLayer(_labelLayer, false);
    }
    scene->addLayer(_gridLayer, false);
    for (auto const& pass : vectorPassesOf(_renderView)) {
        pass->addLayerInfo({kLineLayerName, kPassZOrder});
    }
    _switchGrid();
}

void MapTileGridManager::_doDisable() {
    if (!_gridLayer) {
        return;
    }
    for (auto const& pass : vectorPassesOf(_renderView)) {
        pass->removeLayerInfo(kLineLayerName);
    }
    auto const& scene = _renderView->getSceneManager();
    if (_lineLayer) {
        scene->removeLayer(_lineLayer);
    }
    if (_labelLayer) {
        scene->removeLayer(_labelLayer);
    }
    _gridLayer->setEnable(false);
    if (_labelPolicy) {
        _labelPolicy->clearAllLabels();
        _labelPolicy->setVisible(false);
    }
    scene->removeLayer(_gridLayer);
    auto const& geometry = _renderView->getGeometryManager();
    if (auto const labels = geometry ? geometry->getLabelManager() : nullptr; labels && _labelPolicy) {
        labels->removePolicy(_labelPolicy->getPolicyData().name);
    }
}

void MapTileGridManager::_doRelease() {
    auto const& geometry = _renderView->getGeometryManager();
    // The label manager keeps the first label layer of a name: left behind,
    // the released one would keep a later grid's labels from ever showing.
    if (auto const labels = geometry ? geometry->getLabelManager() : nullptr; labels && _labelLayer) {
        labels->removeLabelLayer(kLabelLayerName);
    }
    for (auto const* layer : {&_lineLayer, &_labelLayer, &_gridLayer}) {
        if (*layer) {
            (*layer)->release();
        }
    }
    if (_reader) {
        if (auto const& contents = _renderView->getContentManager()) {
            contents->removeTypeReader(_reader->getContentType());
        }
        _reader->release();
    }
    if (_lineStylesSet) {
        if (geometry && geometry->getStyleManager()) {
            geometry->getStyleManager()->removeStylesSet(_lineStylesSet);
        }
        _lineStylesSet->release(_renderView->getGraphicsDevice());
        _lineStylesSet.reset();
    }
    if (_labelStylesSet) {
        if (geometry && geometry->getLabelStyleManager()) {
            geometry->getLabelStyleManager()->removeStylesSet(_labelStylesSet);
        }
        _labelStylesSet->release();
        _labelStylesSet.reset();
    }
    _shown = false;
    _labelPolicy.reset();
}

}  // namespace varmo::app::api::dev
