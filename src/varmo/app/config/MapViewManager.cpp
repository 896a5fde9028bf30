#include "varmo/app/config/MapViewManager.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/IApiManager.h"
#include "varmo/app/api/MapCameraManager.h"
#include "varmo/app/api/MapGuiManager.h"
#include "varmo/app/api/MapMultitouchNavigationManager.h"
#include "varmo/app/api/MapZoneManager.h"
#include "varmo/app/api/controller/ConstraintorFunc.h"
#include "varmo/app/api/gui/IGuiLayers.h"
#include "varmo/app/api/gui/ILogo.h"
#include "varmo/app/config/BaseMapConfig.h"
#include "varmo/app/config/IConfig.h"
#include "varmo/app/config/IViewInfo.h"
#include "varmo/app/config/OverlayMapConfig.h"
#include "varmo/app/config/ZoneGroup.h"
#include "varmo/app/config/factory/MapReaderFactory.h"
#include "varmo/app/event/MapAppEventManager.h"
#include "varmo/app/factory/ApiManagerFactory.h"
#include "varmo/common/Log.h"
#include "varmo/content/IContentManager.h"
#include "varmo/content/reader/ITypeReader.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/effect/IEffectTechnique.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::config {

namespace {

// The categories every map view listens to, in the order they are added.
constexpr std::uint32_t kMapCategories[] = {
    event::AppEventCategoryCamera,     event::AppEventCategorySceneCamera, event::AppEventCategoryReserved,
    event::AppEventCategoryRenderView, event::AppEventCategoryLabel,       event::AppEventCategoryShape,
    event::AppEventCategoryGui,
};

// The system device kind of a watch.
constexpr app::DeviceType kWatchDevice = 1;
// Graphics devices of this type are drawn by the Metal back end.
constexpr std::uint32_t kMetalDeviceType = 3;

}  // namespace

MapViewManager::MapViewManager(IAppEngine* engine, view::IRenderView* view) : ViewManagerBase(engine, view) {}

MapViewManager::~MapViewManager() = default;

void MapViewManager::initialize() {
    _savedTerrain = _view->getSceneManager()->getTerrain();
    _savedTechnique = _view->getEffectTechnique();

    content::ContentType const name = "ViewManager_" + _view->getName();
    auto const* device = _view->getGraphicsDevice();
    if (device != nullptr && device->getInfo().deviceType == kMetalDeviceType) {
        _reader =
            app::config::factory::MapReaderFactory::CreateJsonTypeReaderToMetalMapViewResult(_view, name);
    } else {
        _reader = app::config::factory::MapReaderFactory::CreateJsonTypeReaderToViewResult(_view, name);
    }
    if (auto const& contentManager = _view->getContentManager()) {
        contentManager->addTypeReader(_reader);
    }

    _mapEventManager = std::make_shared<event::MapAppEventManager>(_engine, _view);
    _appEventManager = _mapEventManager;
    for (auto const category : kMapCategories) {
        _mapEventManager->addEventCategory(category);
    }

    _buildInteration();
}

void MapViewManager::_buildInteration() {
    for (auto const& entry : app::factory::MapApiManagerFactories()) {
        if (entry.create == nullptr) {
            common::log2Info(common::kTagCore,
                             "API manager %s is not available; the map view goes without it", entry.name);
            continue;
        }
        auto const manager = entry.create(_engine, _view);
        if (!manager || !_registerAndEnable(manager)) {
            continue;
        }
        // A watch's screen is too small for a two-finger vertical drag to
        // mean tilt.
        if (std::strcmp(entry.name, "map_camera_navigation_manager") == 0 && _engine != nullptr &&
            _engine->getAppInfo().systemInfo.deviceKind == kWatchDevice) {
            if (auto const navigation = std::dynamic_pointer_cast<api::MapMultitouchNavigationManager>(manager)) {
                navigation->disableGesture(static_cast<std::int32_t>(input::touch::GestureType::Tilt));
            }
        }
    }
}

bool MapViewManager::_updateView(std::shared_ptr<IViewInfo> const& viewInfo, ObjectPtr const& result) {
    auto const viewResult = builder::ViewResult::ToViewResult(result);
    // The reader never answers a result without terrain or technique other
    // than its null result; anything else of that shape is no build either.
    if (!viewResult || (_reader && result == _reader->getNullData()) || !viewResult->terrain ||
        !viewResult->technique) {
        return false;
    }
    bool const firstBuild = !_builtTerrain;
    _viewControlData.languages = viewResult->languages;
    _viewControlData.language = viewResult->language;
    _viewControlData.clickable = viewResult->clickable;
    _viewControlData.displayLogo = viewResult->displayLogo;

    _disableAllManagers();
    _mapEventManager->removeEventCategory(event::AppEventCategoryTerrain);
    _removeViewInfo();
    if (auto const& contentManager = _view->getContentManager()) {
        contentManager->reset();
    }
    ViewInfoData const& data = viewInfo ? viewInfo->getData() : _viewData;
    _makeViewInfo(viewResult, data);
    // Before the update below: tiles are asked for at the camera's level, and
    // a view that waited for its document still holds its placeholder height.
    if (firstBuild && data.startLevel >= 0) {
        _placeStartCamera(data.startLevel);
    }
    if (viewResult->clickable) {
        _mapEventManager->addEventCategory(event::AppEventCategoryTerrain);
    }
    if (_engine != nullptr) {
        _engine->needDrawing();
    }
    _view->updateScene();
    _enableAllManagers();
    return true;
}

void MapViewManager::_placeStartCamera(int level) {
    auto const camera = api::MapCameraManager::Get(_engine, _view);
    auto const& sceneManager = _view->getSceneManager();
    auto const terrain = sceneManager ? sceneManager->getTerrain() : nullptr;
    if (!camera || !terrain || !sceneManager->getCamera()) {
        return;
    }
    auto const& option = terrain->getOption();
    int const kept = std::min(std::max(level, option.minLevel), option.maxLevel);
    double const height = camera->getCameraHeightPerLevel(kept);
    double const next = camera->getCameraHeightPerLevel(kept + 1);
    auto const at = sceneManager->getCamera()->getAbsolutePosition();
    camera->jumpAt(api::MapCameraManager::Vector3{at.x, at.y, height - (height - next) * 0.5}, false);
}

void MapViewManager::_makeViewInfo(std::shared_ptr<builder::ViewResult> const& result, ViewInfoData const&) {
    _builtTerrain = result->terrain;
    _builtTechnique = result->technique;

    auto const& sceneManager = _view->getSceneManager();
    sceneManager->setTerrain(_builtTerrain);
    _makeCamera();
    _builtTerrain->initialize();
    if (auto const cameraManager = api::MapCameraManager::Get(_engine, _view)) {
        cameraManager->initLevel();
    }

    _view->setEffectTechnique(_builtTechnique);

    std::set<std::string> styleIds;
    auto collectStyleIds = [&styleIds](MapConfigBase const& config) {
        for (auto const& [layerId, urls] : config.getShapeStyleUrlTable()) {
            for (auto const& [styleId, url] : urls) {
                styleIds.insert(styleId);
            }
        }
    };

    auto base = std::make_shared<BaseMapConfig>(_engine, _view, _viewControlData, _styleId);
    base->setLabelScale(_labelScale);
    base->initialize(result->baseMap);
    collectStyleIds(*base);

    auto const& camera = sceneManager->getCamera();
    api::controller::ConstraintorFunc::ConstraintCameraNearFar(_engine, _view, camera);
    camera->updateTransform();
    base->enable();
    _baseConfig = base;

    // Overlays stay disabled: they are shown and hidden by name later.
    std::map<std::string, ZoneGroup> zoneGroups;
    for (auto const& data : result->overlays) {
        auto overlay = std::make_shared<OverlayMapConfig>(_engine, _view, _viewControlData, _styleId);
        overlay->setLabelScale(_labelScale);
        overlay->setPassNameSuffix("_overlay");
        overlay->initialize(data);
        collectStyleIds(*overlay);
        _overlayConfigs[overlay->getName()] = overlay;
        _overlayIds.push_back(overlay->getName());
        for (auto const& [id, group] : overlay->getZoneGroupTable()) {
            zoneGroups.emplace(id, group);
        }
    }

    if (!zoneGroups.empty()) {
        if (auto const zoneManager = api::MapZoneManager::Get(_engine, _view)) {
            zoneManager->setZoneGroup(zoneGroups);
        }
        for (auto const& [id, group] : zoneGroups) {
            _mapEventManager->addZoneLayer(id);
        }
        _mapEventManager->addEventCategory(event::AppEventCategoryZone);
    }

    for (auto const& id : styleIds) {
        _availableStyleIds.push_back(id);
    }
    _mapEventManager->applyEventListener();
    if (_viewControlData.displayLogo) {
        _showLogo();
    }
}

void MapViewManager::_showLogo() {
    // A view without the GUI manager (a view built for tests) shows none.
    auto const gui = api::MapGuiManager::Get(_engine, _view);
    if (!gui) {
        common::log2Warn(common::kTagCore, "the view %s asks for a logo but has no GUI manager",
                         _view->getName().c_str());
        return;
    }
    if (auto const layer = gui->getSystemGuiLayer()) {
        if (auto const logo = layer->getLogo()) {
            logo->show();
        }
    }
}

void MapViewManager::release() {
    _stopDocumentRetry();
    _removeCommand();
    _removeCacheUpdator();
    _disableAllManagers();
    for (auto it = _managers.rbegin(); it != _managers.rend(); ++it) {
        (*it)->release();
    }
    _view->getSceneManager()->disableAllLayer();
    if (auto const& contentManager = _view->getContentManager()) {
        contentManager->release();
    }
    _removeViewInfo();
    // The same object as the base's event manager, released there.
    _mapEventManager.reset();
    _releaseOwnedState();
}

}  // namespace varmo::app::config
