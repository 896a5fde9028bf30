/*
 * Builds panorama views and later changes what they show, in both cases by passing a view
 * information to the engine. Creation does this directly, while a change goes through a queued
 * command, and a newer request cancels the one still waiting. The manager also records overlay
 * visibility by name and keeps the virtual viewport's margins as shares of the view's size, so
 * that they scale when the view is resized. Initialisation starts following the viewport; release
 * stops that and cancels a waiting change.
 */
#include "varmo/app/api/PanoramaViewInfoManager.h"

#include "varmo/app/config/IConfig.h"
#include "varmo/app/config/ViewInfoData.h"
#include "varmo/app/config/WayscopeViewInfo.h"
#include "varmo/base/command/Command.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/base/toolkit/TimerT.h"
#include "varmo/common/Log.h"
#include "varmo/graphics/view/IViewport.h"
#include "varmo/scene/ISceneManager.h"

namespace varmo::app::api {

namespace {

// Ids of the view's events that CreatePanoramaView() ties to the caller's success, failure and
// update callbacks.
constexpr unsigned int kPanoramaViewBuilt = 3;
constexpr unsigned int kPanoramaViewFailed = 4;
constexpr unsigned int kPanoramaViewUpdated = 5;

constexpr std::int32_t kPanoramaOsIos = 1;
constexpr std::int32_t kPanoramaOsAndroid = 2;
// A view of this type has a panorama view information; any other has none.
constexpr std::int32_t kPanoramaViewType = 2;
constexpr std::int32_t kViewTypeWithoutInfo = 3;

config::ViewInfoData makePanoramaViewInfoData(std::int32_t kind, std::string const& viewInfoName,
                                              std::string const& appName, std::int32_t flag,
                                              std::string const& styleId) {
    config::ViewInfoData data;
    // Only kind 0 leads to a view information. Kind 1, for example, gives type 3, for which
    // makePanoramaViewInfo() returns null.
    data.viewType = kind == 0 ? kPanoramaViewType : kViewTypeWithoutInfo;
    // The names shift by one here: the caller's viewInfoName fills viewKind, and its styleId fills
    // the field called viewInfoName.
    data.viewKind = viewInfoName;
    data.appName = appName;
    data.viewInfoName = styleId;
    // Taken when the data is made, so for changeViewInfo() the time spent waiting in the queue
    // comes after this stamp.
    data.requestTime = base::toolkit::TimerT<std::chrono::milliseconds>::GetCurrentTime();
    data.timeout = PanoramaViewInfoManager::_Timeout;
    data.serviceStage = flag;
    return data;
}

std::shared_ptr<config::IViewInfo> makePanoramaViewInfo(config::ViewInfoData const& data) {
    if (data.viewType != kPanoramaViewType) {
        return nullptr;
    }
    return std::make_shared<config::WayscopeViewInfo>(data);
}

// A dimension of zero (a view made hidden or empty) gives a share of zero,
// not an infinite one that would later be turned into pixels.
float shareOf(float pixels, int size) { return size != 0 ? pixels / static_cast<float>(size) : 0.0f; }

}  // namespace

PanoramaViewInfoManager::PanoramaViewInfoManager(IAppEngine* engine, view::IRenderView* view)
    : ViewInfoManagerBase(engine, view, GetName()) {}

// A manager dropped without release must not leave a queued change that
// would reach it afterwards.
PanoramaViewInfoManager::~PanoramaViewInfoManager() { _cancel(_pendingChange); }

std::string const& PanoramaViewInfoManager::GetName() {
    static std::string const& name = *new std::string("panorama_view_info_manager");
    return name;
}

std::shared_ptr<PanoramaViewInfoManager> PanoramaViewInfoManager::Get(IAppEngine* engine, view::IRenderView* view) {
    return GetApiManager<PanoramaViewInfoManager>(engine, view);
}

// Picks the content settings by operating system first and performance level second. A system that
// is neither of the two keeps the initial values, and a level other than 1 or 2 gets the lowest
// row of its system: on iOS level 2 gives 8 and 60 as first and fourth value, level 0 gives 4 and
// 30.
content::ContentManagerOption PanoramaViewInfoManager::GetPerformanceOption(AppInfo const& info) {
    auto const os = info.systemInfo.osType;
    auto const level = info.performanceLevel;
    content::ContentManagerOption option{4, 1, 1, 64, 1, 1, -1, 1};
    if (os == kPanoramaOsIos) {
        if (level == 2) {
            option = {8, 1, 2, 60, 1, 1, -1, 2};
        } else if (level == 1) {
            option = {6, 1, 2, 45, 1, 1, -1, 1};
        } else {
            option = {4, 1, 2, 30, 1, 1, -1, 0};
        }
    } else if (os == kPanoramaOsAndroid) {
        if (level == 2) {
            option = {8, 1, 2, 80, 1, 1, -1, 2};
            common::log2Info(common::kTagCore, "android high");
        } else if (level == 1) {
            option = {8, 1, 2, 60, 1, 1, -1, 1};
            common::log2Info(common::kTagCore, "android normal");
        } else {
            option = {4, 1, 2, 60, 1, 1, -1, 0};
            common::log2Info(common::kTagCore, "android low");
        }
    }
    // Set after the choice because each branch above assigns the whole option and would overwrite
    // them.
    option.reserved1 = 5;
    option.reserved2 = 5;
    return option;
}

std::shared_ptr<view::IRenderView> PanoramaViewInfoManager::CreatePanoramaView(IAppEngine* engine,
                                                                               ViewCreateData const& data) {
    if (engine == nullptr) {
        return nullptr;
    }
    AppInfo const appInfo = engine->getAppInfo();
    auto view = engine->createRenderView(data.name, data.rectangle, GetPerformanceOption(appInfo));
    if (!view) {
        return nullptr;
    }
    // Listeners are attached before makeView(), so that an event sent while the view is being
    // built still reaches them. Empty callbacks are not registered.
    if (data.onSuccess) {
        view->addEventListener(kPanoramaViewBuilt, data.onSuccess);
    }
    if (data.onFailure) {
        view->addEventListener(kPanoramaViewFailed, data.onFailure);
    }
    if (data.onUpdate) {
        view->addEventListener(kPanoramaViewUpdated, data.onUpdate);
    }
    auto const viewInfoData =
        makePanoramaViewInfoData(data.kind, data.viewInfoName, data.appName, data.flag, data.styleId);
    // For a kind other than 0 the second argument is null; the call is made all the same.
    engine->makeView(view, makePanoramaViewInfo(viewInfoData));
    if (auto const& sceneManager = view->getSceneManager()) {
        sceneManager->update();
    }
    return view;
}

void PanoramaViewInfoManager::changeViewInfo(PanoramaViewData const& data) {
    if (_engine == nullptr || _renderView == nullptr) {
        return;
    }
    // Of several requests made in quick succession only the last one is carried out; the earlier
    // command is withdrawn before its replacement is stored.
    _cancel(_pendingChange);
    auto const viewInfoData =
        makePanoramaViewInfoData(data.kind, data.viewInfoName, data.appName, data.flag, data.styleId);
    // The data is captured by value because the caller's argument may be gone when the command
    // runs. The manager is captured as a plain pointer, which is why release and the destructor
    // both cancel the command.
    _pendingChange = base::command::MakeCommand([this, viewInfoData] {
        // Taken before the task lets go of its own command.
        auto* engine = _engine;
        auto* view = _renderView;
        _pendingChange.reset();
        if (engine == nullptr || view == nullptr) {
            return;
        }
        // makeView() gets the shared pointer that the engine holds under this name, as the manager
        // has only a plain one. If the lookup finds no view, the change is dropped.
        if (auto shared = engine->getRenderView(view->getName())) {
            engine->makeView(shared, makePanoramaViewInfo(viewInfoData));
        }
    });
    _engine->invoke(_pendingChange);
}

void PanoramaViewInfoManager::_setOverlay(std::string const& name, bool visible) {
    auto const& viewManager = _engine != nullptr ? _engine->getViewManager(_renderView) : nullptr;
    auto const overlay = viewManager ? viewManager->getOverlayConfig(name) : nullptr;
    if (!overlay) {
        return;
    }
    // Recorded only once the overlay is known to exist, so an unknown name leaves no entry behind.
    _overlayVisibility[name] = visible;
    if (visible) {
        overlay->enable();
    } else {
        overlay->disable();
    }
}

void PanoramaViewInfoManager::showOverlayMap(std::string const& name) { _setOverlay(name, true); }

void PanoramaViewInfoManager::hideOverlayMap(std::string const& name) { _setOverlay(name, false); }

void PanoramaViewInfoManager::setVirtualViewport(Margin const& marginPixels) {
    auto const size = getViewport();
    // Horizontal margins are measured against the width and vertical ones against the height. A
    // left margin of 200 pixels on a view 800 wide is kept as 0.25.
    _marginRatios = {shareOf(marginPixels.left, size.width), shareOf(marginPixels.right, size.width),
                     shareOf(marginPixels.top, size.height), shareOf(marginPixels.bottom, size.height)};
    _updateVirtualViewport();
}

void PanoramaViewInfoManager::_updateVirtualViewport() {
    if (_renderView == nullptr) {
        return;
    }
    // The size is read again on each call, because a resize also leads here. A left share of 0.25
    // gives -200 on a width of 800 and -100 after the view shrinks to 400; the casts cut fractions
    // towards zero.
    auto const size = getViewport();
    auto const w = static_cast<float>(size.width);
    auto const h = static_cast<float>(size.height);
    // Inward margins are negative to the viewport's margin arithmetic.
    _marginPixels = {static_cast<int>(-_marginRatios.left * w), static_cast<int>(-_marginRatios.right * w),
                     static_cast<int>(-_marginRatios.top * h), static_cast<int>(-_marginRatios.bottom * h)};
    _renderView->setVirtualViewport(_renderView->getViewport().getLocalMarginedViewport(_marginPixels));
    // Requests a frame so that the new viewport becomes visible even if nothing else in the view
    // changes.
    if (_engine != nullptr) {
        _engine->needDrawing();
    }
}

void PanoramaViewInfoManager::_doInitialize() {
    // Runs the update again when the viewport changes, which turns the stored shares into pixels
    // of the new size.
    _followViewport([this] { _updateVirtualViewport(); });
}

void PanoramaViewInfoManager::_doRelease() {
    // A waiting change holds a plain pointer to this manager and must not run after the release.
    _cancel(_pendingChange);
    _stopFollowingViewport();
}

void PanoramaViewInfoManager::_doEnable() {
    auto const& viewManager = _engine != nullptr ? _engine->getViewManager(_renderView) : nullptr;
    // Without an engine or a view manager there is no state to take over, and enabling leaves the
    // members as they are.
    if (viewManager) {
        _takeViewState(*viewManager);
    }
}

}  // namespace varmo::app::api
