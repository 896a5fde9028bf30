/*
 * Ties a view container's engine to the bridge objects a host works with. The constructor
 * subscribes to notifications; the engine's start builds the module, the engine interface and the
 * connector, and its stop leads to dispose, which drops them and the views. The host's calls are
 * admitted on the main thread only, and prepareEngine, activateEngine, pauseEngine and resetEngine
 * pass through one gate that may queue them while a host callback is running. A controller
 * destroyed inside such a callback moves its state into an heir, which finishes the teardown
 * later. The addresses and the CA file are kept outside the controller, so they do not belong to
 * one engine.
 */
#include "varmo/bridge/controller/QMController.h"

#include <cmath>
#include <exception>
#include <filesystem>
#include <functional>
#include <fstream>
#include <limits>
#include <type_traits>
#include <utility>

#include "varmo/api/QMException.h"
#include "varmo/api/view/ViewBase.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/app/config/ViewInfoBase.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/base/io/net/Http2Stream.h"
#include "varmo/bridge/AppPlatformInterfaceHost.h"
#include "varmo/bridge/EngineInterface.h"
#include "varmo/bridge/MapAppModule.h"
#include "varmo/bridge/NativeConnector.h"
#include "varmo/bridge/PublicServices.h"
#include "varmo/bridge/container/IMapContainer.h"
#include "varmo/bridge/container/ContainerSupport.h"
#include "varmo/bridge/container/QMViewContainer.h"
#include "varmo/bridge/controller/BridgeManagers.h"
#include "varmo/common/Log.h"
#include "varmo/geometry/font/IFontManager.h"
#include "varmo/platform/HostCall.h"
#include "varmo/platform/MainThread.h"
#include "varmo/platform/NotificationCenter.h"

namespace varmo::bridge {

static_assert(std::is_same_v<platform::NotificationCenter::Token, std::uint64_t>,
              "the controller keeps observer tokens as std::uint64_t");

using common::kTagBridge;

// A null container is tolerated with a warning: nothing is observed, prepareEngine returns false
// and the other lifecycle calls do nothing.
QMController::QMController(std::shared_ptr<QMViewContainer> container) : _container(std::move(container)) {
    if (_container) {
        addObservers(*_container);
    } else {
        common::log2Warn(kTagBridge, "QMController made without a container");
    }
}

// Takes over the state of a controller being destroyed within a callback. _alive is left behind on
// purpose: calls the dying controller queued hold its address, and they find its token gone and
// return instead of running on freed memory.
QMController::QMController(Heir, QMController& dying)
    : _appModule(std::move(dying._appModule)),
      _engineInterface(std::move(dying._engineInterface)),
      _container(std::move(dying._container)),
      _retainedConnector(std::move(dying._retainedConnector)),
      _subViews(std::move(dying._subViews)),
      _mapConfigArray(std::move(dying._mapConfigArray)),
      _viewAdded(dying._viewAdded),
      _requireEvent(dying._requireEvent),
      _highRefreshSupport(dying._highRefreshSupport),
      _delegate(std::move(dying._delegate)),
      _initConfigCount(dying._initConfigCount),
      _settling(std::move(dying._settling)),
      _heldFailures(std::move(dying._heldFailures)),
      _heir(true) {
    // The old handlers captured the dying controller's address, so they are removed before the
    // same notifications are observed again for the heir. The heir needs them: the engine's stop
    // has to reach its dispose.
    dying.removeObservers();
    if (_container) {
        addObservers(*_container);
    }
    // The host ended its map: it hears nothing more of it but its views'
    // going.
    if (_appModule) {
        _appModule->onControllerStopping();
    }
    // The views leave the connector but stay in _subViews, so that dispose can still announce each
    // one to the delegate and clear it.
    if (_retainedConnector) {
        for (auto const& entry : *_subViews) {
            _retainedConnector->removeDelegateForView(entry.first);
        }
    }
}

// Either hands the state to an heir and returns, or tears the engine down here. An heir always
// takes the second path, so a teardown is put off once at most.
QMController::~QMController() {
    if (!_heir && _container && platform::HostCall::inProgress()) {
        // Destroyed from a callback: the engine may be drawing the frame
        // that delivered it, and the views' objects may be calling the host.
        auto const heir = std::shared_ptr<QMController>(new QMController(Heir{}, *this));
        // The empty call matters for its capture: it keeps the heir alive while it is queued, and
        // the heir's destructor does the real teardown once the last copy is dropped.
        platform::HostCall::deferTeardown([heir] {});
        common::log2Debug(kTagBridge, "QMController dealloc (its engine goes when the host's call returns)");
        return;
    }
    platform::HostCall const call;
    // Makes the gate in deferredWithinCallback let the next two calls run at once. Queued, they
    // would find this object gone and the engine would not be stopped.
    _lifecycleNow = true;
    pauseEngine();
    resetEngine();
    // Comes after the reset, so that stop notifications posted during it still reach
    // onEngineDidStop and dispose.
    removeObservers();
    common::log2Debug(kTagBridge, "QMController dealloc");
}

// Returns true when the call was queued and the caller must return, false when the caller should
// go on itself. A stopping call is queued whenever a callback is in progress; other calls are
// queued only behind one already waiting, which keeps the host's order. For example, pauseEngine
// in a callback with 0 waiting runs at once, but resetEngine raises the count to 1, and a
// prepareEngine after it is then queued too instead of overtaking the reset.
bool QMController::deferredWithinCallback(bool stops, std::function<void()> call) {
    // A reset within a callback would free what the frame (or the request)
    // that delivered it is still using.
    if (_heir || _lifecycleNow || !platform::HostCall::inProgress() || (!stops && _waitingLifecycleCalls == 0)) {
        return false;
    }
    ++_waitingLifecycleCalls;
    // `this` is a bare address, so it may be touched only after the token test below has passed.
    platform::HostCall::deferTeardown([this, alive = std::weak_ptr<int>(_alive), call = std::move(call)] {
        // The locked pointer lives for this test only. Held across call(), it would keep the token
        // alive, and the later expired() test could not notice a controller destroyed meanwhile.
        if (!alive.lock()) {
            return;
        }
        --_waitingLifecycleCalls;
        // While this is set, lifecycle calls made from within call() run directly instead of being
        // queued again.
        _lifecycleNow = true;
        call();
        // The host may have destroyed the controller within the call.
        if (!alive.expired()) {
            _lifecycleNow = false;
        }
    });
    return true;
}

// Registers two groups: view results from any sender, then lifecycle and frame notifications from
// this container's inner view only. The handlers capture `this`, so each token must be removed
// before the controller goes.
void QMController::addObservers(QMViewContainer const& container) {
    auto& center = platform::NotificationCenter::defaultCenter();
    // Posted by the engine's result functions with no sender; each handler
    // keeps its own engine's.
    auto observeViews = [&](char const* name, void (QMController::*handler)(platform::Notification const&)) {
        _observers.push_back(center.addObserver(name, platform::NotificationCenter::kAnySender,
                                                [this, handler](platform::Notification const& notification) {
                                                    (this->*handler)(notification);
                                                }));
    };
    observeViews(kViewInfoAdded, &QMController::onAddViewSucceeded);
    observeViews(kApplyViewInfoFailed, &QMController::onApplyViewInfoFailed);
    observeViews(kViewInfoChanged, &QMController::onChangeViewInfoSucceeded);
    // Only this container's inner view: another container's notifications
    // pass by.
    void const* const sender = container.renderView() ? container.renderView()->notificationObject() : nullptr;
    // Without an inner view the three observers above stay registered, but engine start and stop
    // go unheard, so no bridge objects are made.
    if (sender == nullptr) {
        common::log2Warn(kTagBridge, "QMController: the container has no inner view to observe");
        return;
    }
    auto observe = [&](char const* name, void (QMController::*handler)()) {
        _observers.push_back(center.addObserver(name, sender, [this, handler](platform::Notification const&) {
            (this->*handler)();
        }));
    };
    observe(kEngineStarted, &QMController::onEngineStarted);
    observe(kEngineWillStop, &QMController::onEngineWillStop);
    observe(kEngineDidStop, &QMController::onEngineDidStop);
    observe(kViewResized, &QMController::onResize);
    // Rendering starting and stopping change nothing here.
    observe(kEngineCreateConfigs, &QMController::onCreateConfigs);
    observe(kFrameDrawn, &QMController::onFrameDrawn);
    observe(kFrameNotDrawn, &QMController::onFrameNotDrawn);
}

void QMController::removeObservers() {
    auto& center = platform::NotificationCenter::defaultCenter();
    for (auto const token : _observers) {
        center.removeObserver(token);
    }
    // Emptying the list lets a second call find nothing to remove.
    _observers.clear();
}

// Builds a new set of bridge objects at each engine start, replacing whatever an earlier start
// left.
void QMController::onEngineStarted() {
    auto engine = _container ? _container->getEngine() : nullptr;
    if (!engine) {
        common::log2Error(kTagBridge, "Z4rEngineStarted without an engine: no bridge objects made");
        return;
    }
    _appModule = std::make_shared<MapAppModule>(engine);
    _engineInterface = std::make_shared<EngineInterface>(bridgeManagerMakers());
    _engineInterface->setAppModule(_appModule);
    _retainedConnector = std::make_shared<NativeConnector>();
    // The engine's platform interface shares the connector that keepViewObject registers views
    // with, so both work on one set of delegates.
    engine->setAppPlatformInterface(std::make_shared<app::host::AppPlatformInterfaceHost>(_retainedConnector));
    // Comes last, when the engine interface and the connector are already in place.
    _appModule->onControllerInitialized();
}

void QMController::onEngineWillStop() {
    if (_appModule) {
        _appModule->onControllerStopping();
    }
}

void QMController::onEngineDidStop() {
    if (_appModule) {
        // Has to precede dispose, which drops the module.
        _appModule->onControllerDestroyed();
    }
    dispose();
}

// Stays silent until a view has been added, and again after dispose clears _viewAdded.
void QMController::onResize() {
    if (_heir || !_container || !_container->getEngine() || !_viewAdded) {
        return;
    }
    if (auto const delegate = _delegate.lock()) {
        delegate->containerDidResized(_container->frame().size);
    }
}

// Asks the delegate for its views only while none is requested or made. A list given through
// setMapConfigs, or a repeated notification after views were added, suppresses the question; after
// dispose both tables are empty and it is asked again.
void QMController::onCreateConfigs() {
    if (_heir || !_mapConfigArray.empty() || !_subViews->empty()) {
        return;
    }
    if (auto const delegate = _delegate.lock()) {
        delegate->addViews();
    }
}

// True means started or merely queued: within a callback behind a waiting reset, the start comes
// later and its own result is dropped. isEnginePrepared gives the actual state.
bool QMController::prepareEngine() {
    if (!platform::MainThread::admits("QMController::prepareEngine")) {
        return false;
    }
    if (deferredWithinCallback(false, [this] { prepareEngine(); })) {
        return true;
    }
    platform::HostCall const call;
    std::shared_ptr<IMapContainer> const renderView = _container ? _container->renderView() : nullptr;
    if (!renderView) {
        common::log2Error(kTagBridge, "QMController: prepareEngine without a container to draw in");
        return false;
    }
    auto const size = renderView->frame().size;
    // The finite tests are needed beside the comparisons: infinity is above 0 and would pass those
    // alone.
    bool const sized =
        std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0.0 && size.height > 0.0;
    if (!sized) {
        // Nothing could be drawn: the host lays the container out first.
        common::log2Error(kTagBridge,
                          "QMController: prepareEngine refused: the container is %g x %g points; give it a size "
                          "above 0 (QMViewContainer::setFrame) and prepare again",
                          size.width, size.height);
        return false;
    }
    // A host reaches the engine only through the public headers: their
    // coordinate conversions and logging go through these slots.
    registerPublicServices();
    try {
        _container->startEngine();
    } catch (std::exception const& error) {
        // A window may report a drawable of no size (minimised, not mapped
        // yet) or one the driver cannot draw at: the host prepares again
        // when it has another.
        common::log2Error(
            kTagBridge,
            "QMController: prepareEngine refused: %s (%s; the container is %g x %g points); prepare "
            "again once it has a size that can be drawn",
            error.what(), renderView->describeDrawable().c_str(), size.width, size.height);
        return false;
    }
    return true;
}

void QMController::activateEngine() {
    if (!platform::MainThread::admits("QMController::activateEngine")) {
        return;
    }
    // Passes false: starting to render frees nothing a callback still uses, so it waits only
    // behind a queued stop. pauseEngine does the same.
    if (deferredWithinCallback(false, [this] { activateEngine(); })) {
        return;
    }
    platform::HostCall const call;
    if (_container) {
        _container->startRendering();
    }
}

void QMController::pauseEngine() {
    if (!platform::MainThread::admits("QMController::pauseEngine")) {
        return;
    }
    if (deferredWithinCallback(false, [this] { pauseEngine(); })) {
        return;
    }
    platform::HostCall const call;
    if (_container) {
        _container->stopRendering();
    }
}

void QMController::resetEngine() {
    if (!platform::MainThread::admits("QMController::resetEngine")) {
        return;
    }
    // Passes true: stopping the engine frees objects that the running callback's frame may still
    // be using, so within a callback it always waits.
    if (deferredWithinCallback(true, [this] { resetEngine(); })) {
        return;
    }
    platform::HostCall const call;
    if (_container) {
        // Rendering ends first, so that no frame is asked of an engine being stopped.
        _container->stopRendering();
        _container->stopEngine();
    }
}

// Asks the container directly, so a queued prepareEngine or resetEngine does not show here until
// it has run.
bool QMController::isEnginePrepared() const {
    return _container && _container->engineStarted();
}

bool QMController::isEngineActive() const {
    return _container && _container->rendering();
}

// Adds the closing slash when it is missing: "host/maps" becomes "host/maps/", while "host/maps/"
// and an empty address stay as given.
void QMController::setServiceAddress(std::string const& address) {
    if (!platform::MainThread::admits("QMController::setServiceAddress")) {
        return;
    }
    // The engine appends the application name straight to the address.
    app::config::ViewInfoBase::SetSvcConfigAddress(address.empty() || address.back() == '/' ? address
                                                                                              : address + "/");
}

std::string QMController::serviceAddress() {
    return app::config::ViewInfoBase::ConfigAddress(false);
}

void QMController::setFontServiceAddress(std::string const& address) {
    if (!platform::MainThread::admits("QMController::setFontServiceAddress")) {
        return;
    }
    // addViewInfo reads this location again for every view request and passes it to the font
    // manager, so a change made after the engine started takes effect with the next view added.
    detail::setFontServiceLocation(address);
}

std::string QMController::fontServiceAddress() {
    return detail::fontServiceLocation();
}

// An empty path skips the file test and is handed on as it is. On false the earlier setting
// remains.
bool QMController::setTrustedCaFile(std::string const& path) {
    if (!platform::MainThread::admits("QMController::setTrustedCaFile")) {
        return false;
    }
    if (!path.empty()) {
        // A bundle that cannot be read would fail every TLS request later,
        // far from this call.
        std::error_code error;
        // The error_code overload reports a bad path as false instead of throwing. Opening the
        // file also catches one that exists but may not be read; its contents are not examined.
        if (!std::filesystem::is_regular_file(path, error) || !std::ifstream(path).is_open()) {
            common::log2Error(kTagBridge, "QMController: the CA file %s is no readable file; kept the one in use",
                              path.c_str());
            return false;
        }
    }
    base::io::net::Http2Stream::SetCaFile(path);
    return true;
}

std::string QMController::trustedCaFile() {
    return base::io::net::Http2Stream::GetCaFile();
}

void QMController::clearDiskCache() {
    if (!platform::MainThread::admits("QMController::clearDiskCache")) {
        return;
    }
    // The interface exists only between engine start and dispose; outside that time the three
    // cache calls do nothing.
    if (_engineInterface) {
        _engineInterface->clearDiskCache();
    }
}

void QMController::clearMemoryCache(std::string const& viewName) {
    if (!platform::MainThread::admits("QMController::clearMemoryCache")) {
        return;
    }
    if (_engineInterface) {
        _engineInterface->clearMemoryCache(viewName);
    }
}

void QMController::clearViewInfoCaches() {
    if (!platform::MainThread::admits("QMController::clearViewInfoCaches")) {
        return;
    }
    if (_engineInterface) {
        _engineInterface->clearViewInfoCaches();
    }
}

bool QMController::addFontWithName(std::string const& name, std::span<std::uint8_t const> fontData) {
    if (!platform::MainThread::admits("QMController::addFontWithName")) {
        return false;
    }
    // A font can be added only while an engine is running; before its start and after dispose the
    // result is false.
    auto const engine = _appModule ? _appModule->engine() : nullptr;
    auto const& fonts = engine ? engine->getFontManager() : nullptr;
    // The length is narrowed to unsigned int below. With 32 bits, 4294967295 bytes still fit,
    // while one more would wrap to 0.
    if (!fonts || fontData.size() > std::numeric_limits<unsigned int>::max()) {
        return false;
    }
    auto const length = static_cast<unsigned int>(fontData.size());
    auto bytes = std::make_shared<base::container::ByteArray>(length);
    bytes->writeBuffer(fontData.data(), length);
    return fonts->loadFontFromMemory(name, bytes);
}

void QMController::enableHighRefreshSupport(bool enable) {
    if (!platform::MainThread::admits("QMController::enableHighRefreshSupport")) {
        return;
    }
    _highRefreshSupport = enable;
    if (_container) {
        // Gives 120 only when the host enabled it and the display supports it; otherwise 60. The
        // display is asked at this call, not watched afterwards.
        _container->setPreferredFPS(enable && _container->highRefreshDisplay() ? 120 : 60);
    }
}

std::string QMController::getStateDescMessage() const {
    // A missing container is reported as GL.
    bool const gl = !_container || _container->renderMode() == QMViewContainer::kRenderModeGL;
    std::string message = gl ? "RenderMode : GL\n" : "RenderMode : Metal\n";
    auto const engine = _container ? _container->getEngine() : nullptr;
    message += engine ? engine->getEngineState() : std::string("Engine has not created.");
    return message;
}

// Drops the bridge objects and the views but does not stop the engine; that is resetEngine's work.
// A second call finds no module and empty tables.
void QMController::dispose() {
    if (!platform::MainThread::admits("QMController::dispose")) {
        return;
    }
    platform::HostCall const call;
    // Taken before the module is dropped, because the engine is still needed at the end to detach
    // its platform interface.
    auto const engine = _appModule ? _appModule->engine() : nullptr;
    _viewAdded = false;
    if (_appModule) {
        _appModule->dispose();
        _appModule.reset();
    }
    // Everything is taken out first: a delegate that asks the controller
    // about its views while one is being dropped sees none, and one that
    // destroys the controller there leaves nothing of it to be touched.
    auto const views = std::exchange(*_subViews, {});
    // The exchange above empties the shared table itself rather than the pointer to it. The
    // engine's result functions hold the same table, so they see no views either.
    auto const delegate = _delegate.lock();
    _mapConfigArray.clear();
    _settling.clear();
    _heldFailures.clear();
    // Moved into locals so that these objects last to the end of this function even if the
    // delegate destroys the controller in the loop. From there on only locals are used.
    auto const connector = std::move(_retainedConnector);
    auto const engineInterface = std::move(_engineInterface);
    for (auto const& [name, view] : views) {
        if (!view) {
            continue;
        }
        if (delegate) {
            // The delegate hears of the view before it is cleared, while the object is still
            // whole.
            delegate->viewWillDestroyed(view);
        }
        view->clear();
    }
    if (engine) {
        // Makes the engine let go of the platform interface, which was made with the connector
        // released here.
        engine->setAppPlatformInterface(nullptr);
    }
}

// Throws instead of returning a result, so callers such as resizeSubView may use _appModule
// unchecked afterwards.
void QMController::initCheck() const {
    if (!_appModule || !_appModule->isInitialized()) {
        common::log2Info(kTagBridge, "SDK not initialized");
        throw sdk::QMInitializeException("Not initialized");
    }
}

// An entry in this table is also how the engine's result functions tell an added view from a
// changed one: once the name is here, a further build counts as a change. An object already kept
// under the name is replaced.
void QMController::keepViewObject(std::shared_ptr<sdk::ViewBase> const& view) {
    if (!view) {
        return;
    }
    (*_subViews)[view->viewName()] = view;
    if (_retainedConnector) {
        _retainedConnector->setDelegate(view, view->viewName());
    }
    _viewAdded = true;
}

// The list holds requests, not finished views: isRequested searches it to refuse a second view of
// one name and to drop results for views already removed. A failed request keeps its entry, and so
// its name, until removeView, setMapConfigs or dispose takes it out.
void QMController::keepRequestedView(std::shared_ptr<sdk::ViewInfo> viewInfo) {
    if (viewInfo) {
        _mapConfigArray.push_back(std::move(viewInfo));
    }
}

}  // namespace varmo::bridge
