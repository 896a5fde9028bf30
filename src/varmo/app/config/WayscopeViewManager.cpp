#include "varmo/app/config/WayscopeViewManager.h"

#include <cstdint>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/DepthMapManager.h"
#include "varmo/app/api/WayscopeSceneManager.h"
#include "varmo/app/api/WayscopeSystemGuiManager.h"
#include "varmo/app/api/gui/Logo.h"
#include "varmo/app/config/PanoramaConfigBase.h"
#include "varmo/app/config/builder/PanoramaViewResult.h"
#include "varmo/app/config/builder/SceneInfoMaker.h"
#include "varmo/app/config/factory/PanoramaViewReaderFactory.h"
#include "varmo/app/config/uri/TileUri.h"
#include "varmo/app/event/PanoramaApplicationEventManager.h"
#include "varmo/app/factory/PanoramaApiManagerFactory.h"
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

// The categories a panorama view asks for, in the order they are added; the
// event manager gives 2 and 3 no dispatcher.
constexpr std::uint32_t kPanoramaCategories[] = {1, 1000, 3, 4, 2, 200, 0};

// Graphics devices of this type are drawn by the Metal back end.
constexpr std::uint32_t kPanoramaMetalDeviceType = 3;
constexpr int kPanoramaLens = 2;

// The address of that name in the document; an empty one when absent.
uri::UriData addressNamed(builder::PanoramaViewResult const& result, char const* name) {
    auto const found = result.requestUris.find(name);
    return found != result.requestUris.end() ? found->second : uri::UriData{};
}

}  // namespace

WayscopeViewManager::WayscopeViewManager(IAppEngine* engine, view::IRenderView* view)
    : ViewManagerBase(engine, view) {}

WayscopeViewManager::~WayscopeViewManager() = default;

void WayscopeViewManager::initialize() {
    _savedTerrain = _view->getSceneManager()->getTerrain();
    _savedTechnique = _view->getEffectTechnique();

    _infoUri = std::make_shared<uri::RequestUri>();
    _searchUri = std::make_shared<uri::RequestUri>();
    _depthMapUri = std::make_shared<uri::TileUri>(*_view);

    using app::config::factory::PanoramaViewReaderFactory;
    auto const* device = _view->getGraphicsDevice();
    if (device != nullptr && device->getInfo().deviceType == kPanoramaMetalDeviceType) {
        _reader =
            PanoramaViewReaderFactory::CreateJsonTypeReaderToMetalPanoramaViewResult(_view, kContentType);
    } else {
        _reader = PanoramaViewReaderFactory::CreateJsonTypeReaderToPanoramaViewResult(_view, kContentType);
    }
    if (auto const& contentManager = _view->getContentManager()) {
        contentManager->addTypeReader(_reader);
    }

    auto events = std::make_shared<event::PanoramaApplicationEventManager>(_engine, _view);
    for (auto const category : kPanoramaCategories) {
        events->addEventCategory(category);
    }
    _appEventManager = std::move(events);

    _buildInteration();
}

void WayscopeViewManager::_buildInteration() {
    for (auto const& entry : app::factory::PanoramaApiManagerFactories()) {
        if (entry.create == nullptr) {
            common::log2Info(common::kTagCore, "API manager %s is not available; the panorama view goes without it",
                             entry.name);
            continue;
        }
        if (auto const manager = entry.create(_engine, _view)) {
            _registerAndEnable(manager);
        }
    }
}

void WayscopeViewManager::_makeCamera() {
    builder::LensOption option;
    option.lenseType = kPanoramaLens;
    option.fov = kFieldOfView;
    builder::SceneInfoMaker::FillCameraOption(_view, option);
    _view->getSceneManager()->getCamera()->updateTransform();
}

bool WayscopeViewManager::_updateView(std::shared_ptr<IViewInfo> const&, ObjectPtr const& result) {
    auto const viewResult = std::dynamic_pointer_cast<builder::PanoramaViewResult>(result);
    // The reader answers every unusable document with its null result; an
    // object of another kind, or a result without terrain or technique, is
    // no build either.
    if (!viewResult || (_reader && result == _reader->getNullData()) || !viewResult->terrain ||
        !viewResult->technique) {
        return false;
    }
    _viewControlData.clickable = viewResult->clickable;
    _viewControlData.displayLogo = viewResult->displayLogo;

    _disableAllManagers();
    _removeViewInfo();
    _makeViewInfo(viewResult);
    if (_engine != nullptr) {
        _engine->needDrawing();
    }
    _enableAllManagers();
    return true;
}

void WayscopeViewManager::_makeViewInfo(std::shared_ptr<builder::PanoramaViewResult> const& result) {
    _builtTerrain = result->terrain;
    _builtTechnique = result->technique;

    _view->getSceneManager()->setTerrain(_builtTerrain);
    _makeCamera();
    _builtTerrain->initialize();
    _view->setEffectTechnique(_builtTechnique);

    _infoUri->setData(addressNamed(*result, "wayscope_info"));
    _searchUri->setData(addressNamed(*result, "wayscope_search"));
    _depthMapUri->setData(addressNamed(*result, "depthmap"));
    if (auto const scenes = api::WayscopeSceneManager::Get(_engine, _view)) {
        scenes->setUri(_infoUri.get(), _searchUri.get());
        scenes->setSearchRange(result->defaultSearchRange, result->extendedSearchRange);
    }
    if (auto const depthMaps = api::DepthMapManager::Get(_engine, _view)) {
        depthMaps->setUri(_depthMapUri.get());
    }

    auto config = std::make_shared<WayscopeConfig>(_engine, _view);
    config->initialize(result->basePanorama);
    config->enable();
    _baseConfig = std::move(config);

    _appEventManager->applyEventListener();
    if (_viewControlData.displayLogo) {
        _showLogo();
    }
}

void WayscopeViewManager::_showLogo() {
    auto const gui = std::dynamic_pointer_cast<api::WayscopeSystemGuiManager>(
        getApiManager(api::WayscopeSystemGuiManager::GetName()));
    if (gui && gui->getLogoGui()) {
        gui->getLogoGui()->show();
    }
}

void WayscopeViewManager::release() {
    _stopDocumentRetry();
    _removeCommand();
    _removeCacheUpdator();
    _disableAllManagers();
    _removeViewInfo();
    for (auto it = _managers.rbegin(); it != _managers.rend(); ++it) {
        (*it)->release();
    }
    _releaseOwnedState();
    _infoUri.reset();
    _searchUri.reset();
    _depthMapUri.reset();
}

}  // namespace varmo::app::config
