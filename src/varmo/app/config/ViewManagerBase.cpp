#include "varmo/app/config/ViewManagerBase.h"

#include <algorithm>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/IApiManager.h"
#include "varmo/app/api/ITouchEventListeningUi.h"
#include "varmo/app/config/IConfig.h"
#include "varmo/app/config/IViewInfo.h"
#include "varmo/app/config/ViewFailureEvent.h"
#include "varmo/app/config/ViewInfoCacheUpdator.h"
#include "varmo/app/config/builder/SceneInfoMaker.h"
#include "varmo/app/config/reader/JsonTypeReaderToViewResultBase.h"
#include "varmo/app/event/IAppEventManager.h"
#include "varmo/app/input/touch/ITouchEventReceiver.h"
#include "varmo/base/command/ICommand.h"
#include "varmo/base/event/Event.h"
#include "varmo/common/Log.h"
#include "varmo/content/IContentManager.h"
#include "varmo/content/reader/ITypeReader.h"
#include "varmo/graphics/effect/IEffectTechnique.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::config {

namespace {
// A vertical field of view of about 36.87 degrees (the angle of a 3-4-5
// triangle's short side).
constexpr float kMapFieldOfView = 0.6435011f;
}  // namespace

ViewManagerBase::ViewManagerBase(IAppEngine* engine, view::IRenderView* view)
    : _view(view), _engine(engine) {}

// A manager dropped without release still stops its load and refresh, whose
// completions point at it.
ViewManagerBase::~ViewManagerBase() {
    _removeCommand();
    _removeCacheUpdator();
}

void ViewManagerBase::createView(std::shared_ptr<IViewInfo> const& viewInfo) {
    _removeCommand();
    _removeCacheUpdator();
    if (!viewInfo) {
        return;
    }
    // What the view shows stays until the new document has been built from:
    // a document that does not arrive or does not read leaves the view
    // drawing, and movable, as it was.
    if (_builtTerrain) {
        _shownViewData = _viewData;
        _shownStyleId = _styleId;
    }
    _viewData = viewInfo->getData();

    content::LoadingOption option;
    option.uri = viewInfo->getUri();
    option.contentType = _reader ? _reader->getContentType() : content::ContentType();
    option.priority = 0;
    option.timeout = _viewData.timeout;
    option.cacheType = 1;
    option.memoryCache = false;
    option.lazyUpdate = true;
    option.bodyLimit = content::kDocumentBodyLimit;

    _styleId = _viewData.viewInfoName;

    auto updator = std::make_shared<ViewInfoCacheUpdator>(this, viewInfo);
    _cacheUpdator = updator;
    _cacheUpdator->enable();

    auto const& contentManager = _view->getContentManager();
    if (!contentManager) {
        common::log2Error(common::kTagCore, "view %s has no content manager to load its view information",
                          _view->getName().c_str());
        return;
    }
    _loadingAddress = option.uri.getUri();
    _loadingName = _viewData.viewKind;
    // The content manager takes a copy it downloaded itself as current; a
    // host asking for the document again wants what the server has now.
    contentManager->refreshOnNextRead(_loadingAddress);
    _loadingCommand = contentManager->load(option, _cacheUpdator, onLoadingComplete(viewInfo));
}

std::shared_ptr<ViewManagerBase::Completion> ViewManagerBase::onLoadingComplete(
    std::shared_ptr<IViewInfo> const& viewInfo) {
    // The content manager keeps the completion only while the load lives, and
    // the load is cancelled before this manager goes.
    return std::make_shared<Completion>([this, viewInfo](ObjectPtr result) {
        common::log2Debug(common::kTagCore, "ViewInfo loading complete.");
        if (!_loadingCommand || _loadingCommand->isCancelled()) {
            return;
        }
        if (_updateView(viewInfo, result)) {
            _dispatchSuccess();
        } else {
            if (_builtTerrain) {
                _viewData = _shownViewData;
                _styleId = _shownStyleId;
            }
            _dispatchFailure();
        }
        _loadingCommand.reset();
    });
}

void ViewManagerBase::updateView(std::shared_ptr<IViewInfo> const& viewInfo, ObjectPtr const& result) {
    if (!_cacheUpdator) {
        return;
    }
    // Dropped first: the rebuild below may not start another refresh through
    // the same updator.
    auto const updator = std::move(_cacheUpdator);
    _cacheUpdator.reset();
    if (_updateView(viewInfo, result)) {
        _dispatchUpdate();
    }
}

bool ViewManagerBase::owesRetry() const {
    return (_baseConfig && _baseConfig->owesRetry()) ||
           std::any_of(_overlayConfigs.begin(), _overlayConfigs.end(),
                       [](auto const& entry) { return entry.second && entry.second->owesRetry(); });
}

ViewManagerBase::ConfigPtr ViewManagerBase::getOverlayConfig(std::string const& id) const {
    auto const found = _overlayConfigs.find(id);
    return found != _overlayConfigs.end() ? found->second : _emptyConfig;
}

void ViewManagerBase::addApiManager(ApiManagerPtr const& manager) {
    if (!manager) {
        return;
    }
    std::string const name = manager->getName();
    if (_managerRegistry.count(name) != 0) {
        common::log2Warn(common::kTagCore, "같은 이름을 가진 UI 추가");
        return;
    }
    _managers.push_back(manager);
    _managerRegistry.emplace(name, manager);
    manager->initialize();
}

bool ViewManagerBase::_registerAndEnable(ApiManagerPtr const& manager) {
    addApiManager(manager);
    auto const registered = _managerRegistry.find(manager->getName());
    if (registered == _managerRegistry.end() || registered->second != manager) {
        return false;
    }
    manager->enable();
    auto const& name = manager->getName();
    if ((name == "touch_interaction" || name == "gestures") && _engine != nullptr) {
        auto* receiver = _engine->getTouchEventReceiver();
        auto const listening = std::dynamic_pointer_cast<api::ITouchEventListeningUi>(manager);
        if (receiver != nullptr && listening) {
            receiver->addListeningUi(_view->getName(), listening);
        }
    }
    return true;
}

ViewManagerBase::ApiManagerPtr const& ViewManagerBase::getApiManager(std::string const& name) const {
    auto const found = _managerRegistry.find(name);
    if (found != _managerRegistry.end()) {
        return found->second;
    }
    common::log2Warn(common::kTagCore, "UI가 없다: %s(old version or deprecated)", name.c_str());
    return _emptyManager;
}

void ViewManagerBase::removeApiManager(std::string const& name) {
    auto const found = _managerRegistry.find(name);
    if (found == _managerRegistry.end()) {
        return;
    }
    ApiManagerPtr const manager = found->second;
    manager->disable();
    manager->release();
    _managerRegistry.erase(found);
    _managers.remove(manager);
    _disabledManagers.remove(manager);
}

void ViewManagerBase::changeStyle(std::string const& styleId) {
    if (styleId == _styleId) {
        return;
    }
    _styleId = styleId;
    if (auto const& contentManager = _view->getContentManager()) {
        contentManager->clearMemoryCache();
    }
    if (_baseConfig) {
        _baseConfig->changeStyle(styleId);
    }
    for (auto const& [name, config] : _overlayConfigs) {
        config->changeStyle(styleId);
    }
}

void ViewManagerBase::changeLabelScale(std::string const& scale) {
    if (scale == _labelScale) {
        return;
    }
    _labelScale = scale;
    if (auto const& contentManager = _view->getContentManager()) {
        contentManager->clearMemoryCache();
    }
    if (_baseConfig) {
        _baseConfig->changeLabelScale(scale);
    }
    for (auto const& [name, config] : _overlayConfigs) {
        config->changeLabelScale(scale);
    }
}

void ViewManagerBase::_makeCamera() {
    builder::LensOption option;
    option.lenseType = 0;
    option.fov = kMapFieldOfView;
    builder::SceneInfoMaker::FillCameraOption(_view, option);
    _view->getSceneManager()->getCamera()->updateTransform();
}

void ViewManagerBase::_dispatchViewEvent(unsigned int type) {
    _view->dispatch(base::event::Event(_view, type));
}

std::string ViewManagerBase::_failureReason() const {
    auto const reader =
        std::dynamic_pointer_cast<app::config::reader::JsonTypeReaderToViewResultBase>(_reader);
    return reader ? reader->getLastRefusal() : std::string();
}

void ViewManagerBase::_dispatchSuccess() {
    _dispatchViewEvent(kEventBuilt);
    _state = true;
}

void ViewManagerBase::_dispatchFailure() {
    std::string reason = _failureReason();
    if (reason.empty()) {
        reason = "the document could not be read";
    }
    common::log2Error(common::kTagCore, "view %s: view information %s failed: %s%s", _view->getName().c_str(),
                      _loadingAddress.c_str(), reason.c_str(),
                      _builtTerrain ? "; the view keeps its previous document" : "");
    _view->dispatch(ViewFailureEvent(_view, _loadingAddress, reason, _loadingName));
    // A view still drawing its previous document is still built.
    _state = _builtTerrain != nullptr;
}

void ViewManagerBase::_dispatchUpdate() {
    _dispatchViewEvent(kEventUpdated);
}

void ViewManagerBase::_enableAllManagers() {
    for (auto const& manager : _disabledManagers) {
        manager->enable();
    }
    _disabledManagers.clear();
}

void ViewManagerBase::_disableAllManagers() {
    for (auto const& manager : _managers) {
        if (manager->isEnable()) {
            manager->disable();
            _disabledManagers.push_back(manager);
        }
    }
}

void ViewManagerBase::_releaseOwnedState() {
    if (_appEventManager) {
        _appEventManager->release();
        _appEventManager.reset();
    }
    if (_savedTechnique) {
        _savedTechnique->release();
        _savedTechnique.reset();
    }
    if (_savedTerrain) {
        _savedTerrain->release();
        _savedTerrain.reset();
    }
    _disabledManagers.clear();
    _managers.clear();
    _managerRegistry.clear();
}

void ViewManagerBase::_removeCommand() {
    if (_loadingCommand) {
        auto const command = std::move(_loadingCommand);
        _loadingCommand.reset();
        command->cancel();
    }
}

void ViewManagerBase::_removeCacheUpdator() {
    if (_cacheUpdator) {
        auto const updator = std::move(_cacheUpdator);
        _cacheUpdator.reset();
        updator->disable();
    }
}

void ViewManagerBase::_removeViewInfo() {
    for (auto const& [name, config] : _overlayConfigs) {
        config->release();
    }
    _overlayConfigs.clear();
    _overlayIds.clear();
    _availableStyleIds.clear();

    if (_baseConfig) {
        _baseConfig->release();
        _baseConfig.reset();
    }
    if (_builtTechnique) {
        _view->setEffectTechnique(_savedTechnique);
        _builtTechnique->release();
        _builtTechnique.reset();
    }
    if (_builtTerrain) {
        _view->getSceneManager()->setTerrain(_savedTerrain);
        _builtTerrain->release();
        _builtTerrain.reset();
    }
    if (_appEventManager) {
        _appEventManager->unapplyEventListener();
    }
}

void ViewManagerBase::_resetUi() {
    for (auto const& manager : _managers) {
        if (manager->isEnable()) {
            manager->disable();
            manager->enable();
        }
    }
}

}  // namespace varmo::app::config
