/*
 * Builds a map view from host data and later swaps its document, style, overlays, pass order and
 * margins. CreateMapView works without a manager: it creates the view, places the camera and hands
 * the document to the engine. On a live manager, changeViewInfo and changeMapStyle wrap their work
 * in a command, keep it in a pending member and queue it with the engine, and the running command
 * empties that member. Overlay, z-order and margin calls act at once and ask for a frame. The
 * queued commands capture the manager, so release and destruction cancel them.
 */
#include "varmo/app/api/MapViewInfoManager.h"

#include <algorithm>
#include <chrono>

#include "varmo/app/config/IConfig.h"
#include "varmo/app/config/ViewInfoBase.h"
#include "varmo/app/config/ViewInfoData.h"
#include "varmo/app/factory/ViewInfoFactory.h"
#include "varmo/base/command/Command.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/base/toolkit/TimerT.h"
#include "varmo/common/Log.h"
#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/effect/IEffectTechnique.h"
#include "varmo/graphics/view/IViewport.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/terrain/ITerrain.h"

namespace varmo::app::api {

namespace {

// The camera never starts closer to the ground than this.
constexpr double kMinimumStartHeight = 10.0;

constexpr std::int32_t kOsIos = 1;
constexpr std::int32_t kOsAndroid = 2;
constexpr DeviceType kDevicePhone = 0;
constexpr DeviceType kDeviceWatch = 1;

// The requested document name goes into viewKind, while the host's extra text goes into
// viewInfoName. changeViewInfo and _doEnable compare and read viewKind, so the two must not be
// swapped.
config::ViewInfoData makeViewInfoData(std::string const& viewInfoName, std::string const& appName,
                                      std::int32_t serviceStage, std::string const& extra) {
    config::ViewInfoData data;
    data.viewType = 1;
    data.viewKind = viewInfoName;
    data.appName = appName;
    data.serviceStage = serviceStage;
    data.viewInfoName = extra;
    // Stamped when the data is made: for changeViewInfo that is the moment of the request, not the
    // later frame in which the command runs. The time-out is likewise read here, so a new _Timeout
    // affects only data made afterwards.
    data.requestTime = base::toolkit::TimerT<std::chrono::milliseconds>::GetCurrentTime();
    data.timeout = MapViewInfoManager::_Timeout;
    return data;
}

}  // namespace

MapViewInfoManager::MapViewInfoManager(IAppEngine* engine, view::IRenderView* view)
    : ViewInfoManagerBase(engine, view, GetName()) {}

// A manager dropped without release must not leave a queued change that
// would reach it afterwards.
MapViewInfoManager::~MapViewInfoManager() {
    _cancel(_pendingViewInfo);
    _cancel(_pendingStyle);
}

std::string const& MapViewInfoManager::GetName() {
    // Allocated once and never freed, so the reference stays valid even for code that runs during
    // static destruction.
    static std::string const& name = *new std::string("map_view_info_manager");
    return name;
}

std::shared_ptr<MapViewInfoManager> MapViewInfoManager::Get(IAppEngine* engine, view::IRenderView* view) {
    return GetApiManager<MapViewInfoManager>(engine, view);
}

// Starts from a general set that a matching device replaces. A device matching no branch, such as
// an Android one that is neither phone nor watch, keeps the general set.
content::ContentManagerOption MapViewInfoManager::GetPerformanceOption(AppInfo const& info) {
    auto const& system = info.systemInfo;
    auto const level = info.performanceLevel;
    content::ContentManagerOption option{4, 1, 1, 64, 5, 5, -1, 1};
    // An Android watch keeps this set, because the next test asks for a phone. On iOS the last
    // branch replaces it.
    if (system.deviceKind == kDeviceWatch) {
        option = {4, 1, 1, 30, 5, 5, -1, 1};
        common::log2Info(common::kTagCore, "watch");
    }
    if (system.osType == kOsAndroid && system.deviceKind == kDevicePhone) {
        if (level == 2) {
            option = {8, 2, 4, 40, 5, 5, -1, 2};
            common::log2Info(common::kTagCore, "android high");
        } else if (level == 1) {
            option = {8, 1, 2, 40, 5, 5, -1, 1};
            common::log2Info(common::kTagCore, "android normal");
        } else {
            // Taken for each level other than 1 and 2, so an unexpected value gets the low set.
            option = {6, 1, 2, 30, 5, 5, -1, 0};
            common::log2Info(common::kTagCore, "android low");
        }
    } else if (system.osType == kOsIos) {
        option = content::MakePerformanceContentManagerOption(level);
    }
    // Written after the branches, so both fields hold 5 whichever set was chosen, the iOS one
    // included.
    option.reserved1 = 5;
    option.reserved2 = 5;
    return option;
}

std::shared_ptr<view::IRenderView> MapViewInfoManager::CreateMapView(IAppEngine* engine, ViewData const& data) {
    if (engine == nullptr) {
        return nullptr;
    }
    auto const option = GetPerformanceOption(engine->getAppInfo());
    auto view = engine->createRenderView(data.name, data.rectangle, option);
    if (!view) {
        return nullptr;
    }
    // Listeners go on before makeView starts the build, so none of its events can pass unheard.
    if (data.onBuilt) {
        view->addEventListener(3, data.onBuilt);
    }
    if (data.onFailed) {
        view->addEventListener(4, data.onFailed);
    }
    if (data.onUpdated) {
        view->addEventListener(5, data.onUpdated);
    }
    auto const& sceneManager = view->getSceneManager();
    if (sceneManager && sceneManager->getCamera()) {
        auto const& camera = sceneManager->getCamera();
        // Only the height is limited: 1500 stays 1500, while 3 becomes 10.
        camera->setPosition({data.x, data.y, std::max(data.height, kMinimumStartHeight)});
        camera->updateTransform();
    }
    auto viewInfoData = makeViewInfoData(data.viewInfoName, data.appName, data.serviceStage, data.extra);
    // Set only on this path; a later changeViewInfo leaves the field at its default.
    viewInfoData.startLevel = data.level;
    engine->makeView(view, factory::CreateMapViewInfo(viewInfoData, engine->getAppInfo()));
    if (sceneManager) {
        sceneManager->update();
    }
    return view;
}

// Only the name decides whether anything is loaded: the same name with another appName or extra
// returns early. With "map" shown, asking for "a" and then "map" before the next frame cancels "a"
// and queues "map" again, since _viewInfoName already holds "a".
void MapViewInfoManager::changeViewInfo(MapViewData const& data) {
    if (_engine == nullptr || _renderView == nullptr) {
        return;
    }
    // A change that failed left the view on its earlier document, whose
    // name the view manager holds again: whatever is asked for next is
    // loaded, the failed document as well as the one shown.
    if (!_pendingViewInfo) {
        // Checked only while nothing waits. A waiting change has already put its name in
        // _viewInfoName, ahead of the view manager, and clearing it then would make a repeat of
        // that request cancel and queue again.
        auto const& viewManager = _engine->getViewManager(_renderView);
        if (viewManager && viewManager->getViewData().viewKind != _viewInfoName) {
            _viewInfoName.clear();
        }
    }
    if (data.viewInfoName == _viewInfoName) {
        return;
    }
    // Recorded at the request, not at the load, so a repeat before the command runs is dropped.
    _viewInfoName = data.viewInfoName;
    _cancel(_pendingViewInfo);
    auto const viewInfoData = makeViewInfoData(data.viewInfoName, data.appName, data.serviceStage, data.extra);
    _pendingViewInfo = base::command::MakeCommand([this, viewInfoData] {
        // Taken before the task lets go of its own command.
        auto* engine = _engine;
        auto* view = _renderView;
        // From here on no change counts as waiting, and the next changeViewInfo compares names
        // with the view manager again.
        _pendingViewInfo.reset();
        if (engine == nullptr || view == nullptr) {
            return;
        }
        // The manager holds a plain pointer while makeView is given a shared one, hence the
        // look-up by name. If it yields null, the change is dropped.
        if (auto shared = engine->getRenderView(view->getName())) {
            engine->makeView(shared, factory::CreateMapViewInfo(viewInfoData, engine->getAppInfo()));
        }
    });
    _engine->invoke(_pendingViewInfo);
}

// Unlike a document change, the same style asked for twice is queued again. The two kinds wait in
// separate members, so a style request leaves a waiting document alone.
void MapViewInfoManager::changeMapStyle(std::string const& styleId) {
    if (_engine == nullptr) {
        return;
    }
    _cancel(_pendingStyle);
    _pendingStyle = base::command::MakeCommand([this, styleId] {
        auto* engine = _engine;
        auto* view = _renderView;
        _pendingStyle.reset();
        if (engine == nullptr) {
            return;
        }
        if (auto const& viewManager = engine->getViewManager(view)) {
            viewManager->changeStyle(styleId);
        }
    });
    _engine->invoke(_pendingStyle);
}

void MapViewInfoManager::_setOverlay(std::string const& id, bool visible) {
    // Stored before any check, so the wish survives a missing engine, view manager or overlay.
    _overlayVisibility[id] = visible;
    if (_engine == nullptr) {
        return;
    }
    auto const& viewManager = _engine->getViewManager(_renderView);
    auto const overlay = viewManager ? viewManager->getOverlayConfig(id) : nullptr;
    if (!overlay) {
        return;
    }
    if (visible) {
        overlay->enable();
    } else {
        overlay->disable();
    }
    // Reached only when an overlay was switched, so an unknown id costs no frame.
    _engine->needDrawing();
}

void MapViewInfoManager::showOverlayMap(std::string const& id) { _setOverlay(id, true); }

void MapViewInfoManager::hideOverlayMap(std::string const& id) { _setOverlay(id, false); }

void MapViewInfoManager::setEffectZOrder(std::string const& passName, std::int32_t zOrder) {
    auto const technique = _renderView != nullptr ? _renderView->getEffectTechnique() : nullptr;
    if (!technique) {
        return;
    }
    // Each pass found under the name gets the same z-order, and one sort after the loop covers
    // them all.
    for (auto const& pass : technique->getPasses(passName)) {
        pass->setZOrder(zOrder);
    }
    technique->needSorting();
    // The passes draw in their new order only in a drawn frame, which a
    // still map would not otherwise have.
    if (_engine != nullptr) {
        _engine->needDrawing();
    }
}

void MapViewInfoManager::setVirtualViewport(Margin const& margins) {
    // Kept unrounded and with the host's sign, because each viewport change computes the integer
    // margins from them again.
    _margins = margins;
    _applyVirtualViewport();
}

// The cast drops the fraction towards zero: a left margin of 20.7 becomes -20, and -20.7 becomes
// 20. The integer margins are set before the view is checked, so the getter reports them even
// without a view.
void MapViewInfoManager::_applyVirtualViewport() {
    // Inward margins are negative to the viewport's margin arithmetic.
    _intMargins = {static_cast<int>(-_margins.left), static_cast<int>(-_margins.right),
                   static_cast<int>(-_margins.top), static_cast<int>(-_margins.bottom)};
    if (_renderView == nullptr) {
        return;
    }
    _renderView->setVirtualViewport(_renderView->getViewport().getLocalMarginedViewport(_intMargins));
    if (_engine != nullptr) {
        _engine->needDrawing();
    }
}

int MapViewInfoManager::getCameraMinLevel() const {
    auto const* option = _terrainOption();
    return option != nullptr ? option->cameraMinLevel : 0;
}

void MapViewInfoManager::_doInitialize() {
    // A new viewport would otherwise leave the virtual one cut from the old size. The callback
    // captures the manager, so _doRelease has to end the following.
    _followViewport([this] { _applyVirtualViewport(); });
}

void MapViewInfoManager::_doRelease() {
    _cancel(_pendingViewInfo);
    _cancel(_pendingStyle);
    _stopFollowingViewport();
}

void MapViewInfoManager::_doEnable() {
    auto const& viewManager = _engine != nullptr ? _engine->getViewManager(_renderView) : nullptr;
    if (!viewManager) {
        return;
    }
    // Starts from the document the view already shows, so a request for that same name loads
    // nothing.
    _viewInfoName = viewManager->getViewData().viewKind;
    _takeViewState(*viewManager);
}

}  // namespace varmo::app::api
