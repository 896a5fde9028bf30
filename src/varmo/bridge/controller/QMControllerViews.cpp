// The controller's view management: requests, the engine's result functions
// and the public view objects they lead to, removal and resizing.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "varmo/api/view/Failure.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/PublicViewFactory.h"
#include "varmo/api/view/ValueChecks.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/api/view/ViewBase.h"
#include "varmo/api/view/ViewInfo.h"
#include "varmo/api/view/Wayscope.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/MapViewInfoManager.h"
#include "varmo/app/api/PanoramaViewInfoManager.h"
#include "varmo/app/api/WayscopePanoramaEvents.h"
#include "varmo/app/config/IViewManager.h"
#include "varmo/app/config/ViewFailureEvent.h"
#include "varmo/app/config/ViewInfoBase.h"
#include "varmo/app/config/ViewInfoData.h"
#include "varmo/app/event/IAppEventManager.h"
#include "varmo/app/event/PanoramaApplicationEventManager.h"
#include "varmo/app/event/PanoramaEventDispatcher.h"
#include "varmo/base/command/Command.h"
#include "varmo/base/event/Event.h"
#include "varmo/base/toolkit/HeapTuning.h"
#include "varmo/bridge/container/QMViewContainer.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/base/io/net/TransferFailures.h"
#include "varmo/bridge/APIManager.h"
#include "varmo/bridge/EngineInterface.h"
#include "varmo/bridge/EventMediator.h"
#include "varmo/bridge/MapAppModule.h"
#include "varmo/bridge/NativeConnector.h"
#include "varmo/bridge/QMCoordConverter.h"
#include "varmo/bridge/container/IMapContainer.h"
#include "varmo/bridge/container/QMViewContainer.h"
#include "varmo/bridge/controller/QMController.h"
#include "varmo/common/Log.h"
#include "varmo/platform/HostCall.h"
#include "varmo/platform/MainThread.h"
#include "varmo/content/IContentManager.h"
#include "varmo/geometry/font/IFontManager.h"
#include "varmo/graphics/view/IViewport.h"
#include "varmo/platform/NotificationCenter.h"
#include "varmo/platform/Screen.h"
#include "varmo/view/IRenderView.h"

namespace varmo::bridge {

using common::kTagBridge;

namespace {

constexpr char kTagCore[] = "Z4rCore";
// The engine places a new map view's camera at this height until the
// document is built and the camera is moved to the default level.
constexpr double kStartHeight = 1500.76;

platform::UserInfo viewInfoUserInfo(sdk::ViewInfo const& viewInfo, app::IAppEngine const* engine) {
    return {{"type", static_cast<std::int64_t>(viewInfo.viewInfoType())},
            {"viewName", viewInfo.viewName()},
            {"viewInfoName", viewInfo.viewInfoName()},
            {"enginePtr", static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(engine))}};
}

sdk::FailureCode codeOf(base::io::net::TransferFailureKind kind) {
    using base::io::net::TransferFailureKind;
    switch (kind) {
        case TransferFailureKind::Network:
            return sdk::FailureCode::Network;
        case TransferFailureKind::Tls:
            return sdk::FailureCode::Tls;
        case TransferFailureKind::HttpStatus:
            return sdk::FailureCode::HttpStatus;
        case TransferFailureKind::Timeout:
            return sdk::FailureCode::Timeout;
        case TransferFailureKind::BodyTooLarge:
            return sdk::FailureCode::UnreadableDocument;
    }
    return sdk::FailureCode::Network;
}

// Why the document at `address` did not build a view: the transfer's own
// outcome when it failed, else the reader's refusal of the body.
sdk::Failure failureAt(std::string const& address, std::string const& refusal) {
    if (auto const transfer = base::io::net::TransferFailures::find(address)) {
        return {codeOf(transfer->kind), address + ": " + base::io::net::describe(*transfer), address,
                transfer->httpStatus};
    }
    return {sdk::FailureCode::UnreadableDocument,
            address + ": " +
                (refusal.empty()
                     ? "no usable view-information document (the body is not one, or none arrived in time)"
                     : refusal),
            address, 0};
}

// Why the view's document did not make a view, from the request alone.
sdk::Failure documentFailure(sdk::ViewInfo const& viewInfo) {
    // The view requests ask for the service address (stage 1), as addViewInfo
    // and the panorama request do.
    app::config::ViewInfoData data;
    data.appName = viewInfo.appName();
    data.viewKind = viewInfo.viewInfoName();
    data.serviceStage = 1;
    std::string const address = app::config::ViewInfoBase::AddressText(data);
    if (address.empty()) {
        return {sdk::FailureCode::NoServiceAddress,
                "no view-information service address is set (QMController::setServiceAddress) for the view " +
                    viewInfo.viewName(),
                std::string(), 0};
    }
    return failureAt(address, std::string());
}

sdk::Failure failureOf(platform::Notification const& notification) {
    sdk::Failure failure;
    auto const* code = notification.find<std::int64_t>("failureCode");
    auto const* message = notification.find<std::string>("failureMessage");
    auto const* address = notification.find<std::string>("failureAddress");
    auto const* status = notification.find<std::int64_t>("httpStatus");
    failure.code = code ? static_cast<sdk::FailureCode>(*code) : sdk::FailureCode::UnreadableDocument;
    failure.message = message ? *message : std::string();
    failure.address = address ? *address : std::string();
    failure.httpStatus = status ? *status : 0;
    return failure;
}

std::string textOf(platform::Notification const& notification, char const* key) {
    auto const* value = notification.find<std::string>(key);
    return value ? *value : std::string();
}

std::int64_t numberOf(platform::Notification const& notification, char const* key) {
    auto const* value = notification.find<std::int64_t>(key);
    return value ? *value : -1;
}

base::event::EventListenerPtr resultFunction(std::function<void()> body) {
    return base::functional::MakeDelegate<void(base::event::Event const&)>(
        [body = std::move(body)](base::event::Event const&) { body(); });
}

// Content a built document names failed to load: the controller's observer
// tells the host (a "contentFailure" notification), naming the document the
// view shows now.
void postContentFailure(app::IAppEngine* engine, sdk::ViewInfo const& viewInfo,
                        app::config::ViewFailureEvent const& event) {
    sdk::Failure const failure = failureAt(event.address, event.reason);
    std::string shown = viewInfo.viewInfoName();
    if (auto const view = engine->getRenderView(viewInfo.viewName())) {
        if (auto const& manager = engine->getViewManager(view.get())) {
            shown = manager->getViewData().viewKind;
        }
    }
    common::log2Warn(kTagBridge, "view %s: content of viewInfo[%s] failed: %s: %s",
                     viewInfo.viewName().c_str(), shown.c_str(), sdk::failureCodeName(failure.code),
                     failure.message.c_str());
    platform::UserInfo info = viewInfoUserInfo(viewInfo, engine);
    info["viewInfoName"] = shown;
    info.emplace("contentFailure", std::int64_t{1});
    info.emplace("failureCode", static_cast<std::int64_t>(failure.code));
    info.emplace("failureMessage", failure.message);
    info.emplace("failureAddress", failure.address);
    info.emplace("httpStatus", failure.httpStatus);
    platform::NotificationCenter::defaultCenter().post(kApplyViewInfoFailed, nullptr, std::move(info));
}

// The view's document failed: the controller's observer tells the host,
// with the document's address and the reason ("address", "reason") when the
// engine gave them. A view already made failed to change its document: the
// failure names the document asked for, not the one it keeps showing.
base::event::EventListenerPtr failureFunction(
    app::IAppEngine* engine, std::shared_ptr<sdk::ViewInfo> viewInfo,
    std::shared_ptr<std::map<std::string, std::shared_ptr<sdk::ViewBase>>> subViews) {
    return base::functional::MakeDelegate<void(base::event::Event const&)>(
        [engine, viewInfo = std::move(viewInfo),
         subViews = std::move(subViews)](base::event::Event const& event) {
            // The engine's own word: the address asked for and why its
            // document was refused (a template that is no address, a
            // reader's refusal).
            auto const* refused = dynamic_cast<app::config::ViewFailureEvent const*>(&event);
            if (refused != nullptr && refused->content) {
                postContentFailure(engine, *viewInfo, *refused);
                return;
            }
            sdk::Failure const failure = refused != nullptr && !refused->address.empty()
                                             ? failureAt(refused->address, refused->reason)
                                             : documentFailure(*viewInfo);
            std::string const asked = refused != nullptr && !refused->viewInfoName.empty()
                                          ? refused->viewInfoName
                                          : viewInfo->viewInfoName();
            bool const change = subViews->count(viewInfo->viewName()) != 0;
            common::log2Warn(kTagBridge, "%s viewInfo[%s] failed: %s: %s", change ? "change" : "add",
                             asked.c_str(), sdk::failureCodeName(failure.code), failure.message.c_str());
            platform::UserInfo info = viewInfoUserInfo(*viewInfo, engine);
            info["viewInfoName"] = asked;
            info.emplace("failureCode", static_cast<std::int64_t>(failure.code));
            info.emplace("failureMessage", failure.message);
            info.emplace("failureAddress", failure.address);
            info.emplace("httpStatus", failure.httpStatus);
            if (refused != nullptr) {
                info["address"] = refused->address;
                info["reason"] = refused->reason;
            }
            platform::NotificationCenter::defaultCenter().post(kApplyViewInfoFailed, nullptr, std::move(info));
        });
}

// Makes a view's render view by `create`: at once, or, while the engine
// still holds a render view of that name (its removal, posted by
// removeView, has not run yet; the controller asks only for names it does
// not hold), behind that removal, so that a remove and an add of one name
// in one turn end with the view added.
void createInTurn(app::IAppEngine& engine, std::string const& viewName, std::function<void()> create) {
    if (!engine.getRenderView(viewName)) {
        create();
        return;
    }
    engine.invoke(base::command::MakeCommand(std::move(create)));
}

// The first build of a map view: its visibility. The engine has placed the
// camera at the default level already, before the view's first update.
void initializeMap(app::IAppEngine& engine, sdk::ViewInfo const& viewInfo) {
    common::log2Info(kTagBridge, "Initialize Map");
    auto const view = engine.getRenderView(viewInfo.viewName());
    auto const viewInfos = view ? app::api::MapViewInfoManager::Get(&engine, view.get()) : nullptr;
    if (!viewInfos) {
        common::log2Warn(kTagBridge, "Initialize Map(%s): the view or its manager is missing",
                         viewInfo.viewName().c_str());
        return;
    }
    viewInfos->setVisible(viewInfo.enabledInitially());
}

// The first build of a panorama view: its visibility.
void initializeWayscope(app::IAppEngine& engine, sdk::ViewInfo const& viewInfo) {
    common::log2Info(kTagBridge, "Initialize Wayscope");
    auto const view = engine.getRenderView(viewInfo.viewName());
    auto const viewInfos = view ? app::api::PanoramaViewInfoManager::Get(&engine, view.get()) : nullptr;
    if (!viewInfos) {
        common::log2Warn(kTagBridge, "Initialize Wayscope(%s): the view or its manager is missing",
                         viewInfo.viewName().c_str());
        return;
    }
    viewInfos->setVisible(viewInfo.enabledInitially());
}

// The panorama dispatcher of a view, empty when its event manager has none.
std::shared_ptr<app::event::PanoramaEventDispatcher> panoramaDispatcherOf(app::IAppEngine* engine,
                                                                          std::string const& viewName) {
    auto const view = engine ? engine->getRenderView(viewName) : nullptr;
    return std::dynamic_pointer_cast<app::event::PanoramaEventDispatcher>(
        view ? app::api::WayscopePanoramaDispatcher(engine, view.get()) : nullptr);
}

// Asks the engine for a panorama view, with the result functions of a
// panorama view.
void requestPanoramaView(app::IAppEngine* engine, std::shared_ptr<sdk::ViewInfo> const& viewInfo,
                         base::toolkit::RectangleT<int> viewport, std::uint64_t timeout,
                         std::shared_ptr<std::map<std::string, std::shared_ptr<sdk::ViewBase>>> const& subViews) {
    app::api::ViewCreateData data;
    data.name = viewInfo->viewName();
    data.rectangle = viewport;
    data.kind = 0;
    data.flag = 1;
    data.viewInfoName = viewInfo->viewInfoName();
    data.appName = viewInfo->appName();

    // Held as the map view's functions are (see addViewInfo). A panorama
    // view's change, and its refreshed document, tell nobody: its event
    // mediator listens to the same dispatchers throughout.
    data.onSuccess = resultFunction([engine, viewInfo, subViews] {
        if (subViews->count(viewInfo->viewName()) != 0) {
            common::log2Info(kTagBridge, "Change viewInfo[%s] OK", viewInfo->viewInfoName().c_str());
            return;
        }
        common::log2Info(kTagBridge, "Add viewInfo[%s] OK", viewInfo->viewInfoName().c_str());
        initializeWayscope(*engine, *viewInfo);
        platform::NotificationCenter::defaultCenter().post(kViewInfoAdded, nullptr,
                                                           viewInfoUserInfo(*viewInfo, engine));
    });
    data.onFailure = failureFunction(engine, viewInfo, subViews);
    data.onUpdate = resultFunction([viewInfo] {
        common::log2Info(kTagBridge, "viewInfo[%s] cache updated", viewInfo->viewInfoName().c_str());
    });

    createInTurn(*engine, data.name, [engine, data, timeout] {
        app::api::PanoramaViewInfoManager::_Timeout = static_cast<std::int32_t>(timeout);
        if (!app::api::PanoramaViewInfoManager::CreatePanoramaView(engine, data)) {
            common::log2Warn(kTagBridge, "addViewInfo(%s): the engine made no panorama view", data.name.c_str());
        }
    });
}

}  // namespace

void QMController::addView(std::shared_ptr<sdk::ViewInfo> const& viewInfo) {
    addView(viewInfo, kDefaultViewTimeout);
}

void QMController::addView(std::shared_ptr<sdk::ViewInfo> const& viewInfo, std::uint64_t timeout) {
    auto const inner = _container ? _container->renderView() : nullptr;
    platform::Size size{};
    if (inner) {
        auto const bounds = inner->frame().size;
        size = {std::trunc(bounds.width), std::trunc(bounds.height)};
    }
    addView(viewInfo, size, timeout);
}

void QMController::addView(std::shared_ptr<sdk::ViewInfo> const& viewInfo, platform::Size viewSize) {
    addView(viewInfo, viewSize, kDefaultViewTimeout);
}

void QMController::addView(std::shared_ptr<sdk::ViewInfo> const& viewInfo, platform::Size viewSize,
                           std::uint64_t timeout) {
    if (!platform::MainThread::admits("QMController::addView")) {
        return;
    }
    platform::HostCall const call;
    initCheck();
    if (!viewInfo) {
        common::log2Warn(kTagBridge, "addView without a view information");
        return;
    }
    if (isRequested(viewInfo->viewName())) {
        // Two render views of one name would leave the second unreachable:
        // refused whether or not the delegate listens, and not recorded, so
        // that removing the first frees the name again.
        common::log2Info(kTagBridge, "Warning! - Already exist");
        if (auto const delegate = _delegate.lock()) {
            delegate->addViewFailedWithReason(
                viewInfo->viewName(), viewInfo->viewInfoName(),
                {sdk::FailureCode::RefusedValue, "a view named " + viewInfo->viewName() + " was requested already",
                 std::string(), 0});
        }
        return;
    }
    if (auto const* mapInfo = dynamic_cast<sdk::MapviewInfo const*>(viewInfo.get())) {
        // A position the engine cannot place builds a view that shows only
        // its background: the request fails at once, naming it.
        if (auto const refused = sdk::detail::refusedPoint("default position", mapInfo->defaultPosition().get())) {
            common::log2Warn(kTagBridge, "addView(%s) refused: %s", viewInfo->viewName().c_str(), refused->c_str());
            if (auto const delegate = _delegate.lock()) {
                delegate->addViewFailedWithReason(viewInfo->viewName(), viewInfo->viewInfoName(),
                                                  {sdk::FailureCode::RefusedValue,
                                                   "view " + viewInfo->viewName() + ": " + *refused, std::string(), 0});
            }
            return;
        }
    }
    keepRequestedView(viewInfo);
    addViewInfo(viewInfo, viewSize, timeout);
}

void QMController::addViewInfo(std::shared_ptr<sdk::ViewInfo> const& viewInfo, platform::Size viewSize,
                               std::uint64_t timeout) {
    std::shared_ptr<app::IAppEngine> const engineHolder = _appModule ? _appModule->engine() : nullptr;
    if (!engineHolder || !viewInfo) {
        return;
    }
    app::IAppEngine* const engine = engineHolder.get();
    double const scale = platform::Screen::main().scale;
    // The address may have been set after the container made its engine.
    if (auto const& fonts = engine->getFontManager()) {
        fonts->setRemoteFontLocation(fontServiceAddress());
    }

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    std::int32_t level = -1;
    if (auto const* mapInfo = dynamic_cast<sdk::MapviewInfo const*>(viewInfo.get())) {
        // A missing default position reads as longitude 0, latitude 0.
        sdk::GeoCoordinate const wgs =
            mapInfo->defaultPosition() ? mapInfo->defaultPosition()->wgsCoord() : sdk::GeoCoordinate{};
        auto const metres = QMCoordConverter::to3857(wgs.longitude, wgs.latitude);
        x = metres.x;
        y = metres.y;
        z = kStartHeight;
        // Any level a host gives is a level: the engine holds it to the
        // document's.
        level = static_cast<std::int32_t>(
            std::clamp<std::int64_t>(mapInfo->defaultLevel(), 0, std::numeric_limits<std::int32_t>::max()));
    }

    common::log2Debug(kTagBridge, "addViewInfo:: viewName = [%s], appName = [%s], viewInfoName = [%s], stage = [%s]",
                      viewInfo->viewName().c_str(), viewInfo->appName().c_str(), viewInfo->viewInfoName().c_str(),
                      "true");
    base::toolkit::RectangleT<int> const viewport{0, 0, truncatedPixels(viewSize.width, scale),
                                                  truncatedPixels(viewSize.height, scale)};
    if (viewInfo->viewInfoType() != sdk::ViewInfoType::Map) {
        requestPanoramaView(engine, viewInfo, viewport, timeout, _subViews);
        return;
    }

    app::api::ViewData data;
    data.name = viewInfo->viewName();
    data.rectangle = viewport;
    data.x = x;
    data.y = y;
    data.height = z;
    data.level = level;
    data.serviceStage = 1;
    data.viewInfoName = viewInfo->viewInfoName();
    data.appName = viewInfo->appName();

    // The result functions hold the view information and the objects' table,
    // the engine only by address and the module weakly (it holds the engine,
    // which holds these functions): they run inside the engine's frame, also
    // after this controller was disposed, when the table is empty and the
    // notifications find no controller of theirs.
    auto const subViews = _subViews;
    std::weak_ptr<MapAppModule> const weakModule = _appModule;
    data.onBuilt = resultFunction([engine, viewInfo, subViews] {
        if (subViews->count(viewInfo->viewName()) != 0) {
            common::log2Info(kTagBridge, "Change viewInfo[%s] OK", viewInfo->viewInfoName().c_str());
            if (viewInfo->viewInfoType() == sdk::ViewInfoType::Map) {
                platform::NotificationCenter::defaultCenter().post(kViewInfoChanged, nullptr,
                                                                   viewInfoUserInfo(*viewInfo, engine));
            }
            return;
        }
        common::log2Info(kTagBridge, "Add viewInfo[%s] OK", viewInfo->viewInfoName().c_str());
        if (viewInfo->viewInfoType() == sdk::ViewInfoType::Map) {
            initializeMap(*engine, *viewInfo);
        }
        platform::NotificationCenter::defaultCenter().post(kViewInfoAdded, nullptr,
                                                           viewInfoUserInfo(*viewInfo, engine));
    });
    data.onFailed = failureFunction(engine, viewInfo, subViews);
    data.onUpdated = resultFunction([viewInfo, weakModule] {
        common::log2Info(kTagBridge, "viewInfo[%s] cache updated", viewInfo->viewInfoName().c_str());
        auto const appModule = weakModule.lock();
        if (appModule && viewInfo->viewInfoType() == sdk::ViewInfoType::Map) {
            // The refreshed document may bring other event dispatchers.
            appModule->removeEventMediator(viewInfo->viewName());
            appModule->addEventMediator(viewInfo->viewName());
        }
    });

    createInTurn(*engine, data.name, [engine, data, timeout] {
        app::api::MapViewInfoManager::_Timeout = static_cast<std::int32_t>(timeout);
        if (!app::api::MapViewInfoManager::CreateMapView(engine, data)) {
            common::log2Warn(kTagBridge, "addViewInfo(%s): the engine made no render view", data.name.c_str());
        }
    });
}

std::shared_ptr<sdk::ViewBase> QMController::makeViewObject(std::string const& viewName, platform::Rect rect,
                                                            std::int64_t type) {
    if (type == static_cast<std::int64_t>(sdk::ViewInfoType::Map)) {
        return sdk::PublicViewFactory::createMapviewWithName(viewName, rect, _engineInterface);
    }
    if (type == static_cast<std::int64_t>(sdk::ViewInfoType::Panorama)) {
        return sdk::PublicViewFactory::createWayscopeWithName(viewName, rect, _engineInterface);
    }
    return nullptr;
}

std::shared_ptr<sdk::ViewBase> QMController::addViewBase(std::string const& viewName, std::int64_t type) {
    if (!_appModule) {
        return nullptr;
    }
    platform::Rect rect{};
    if (auto const view = _appModule->getRenderView(viewName)) {
        double const scale = platform::Screen::main().scale;
        auto const& pixels = view->getViewport().getRectangle();
        rect = {{pixels.x / scale, pixels.y / scale}, {pixels.width / scale, pixels.height / scale}};
    }
    auto object = makeViewObject(viewName, rect, type);
    if (!object) {
        common::log2Warn(kTagBridge, "addViewBase(%s): view type %lld makes no view object", viewName.c_str(),
                         static_cast<long long>(type));
        return nullptr;
    }
    _appModule->addEventMediator(viewName);
    if (type == static_cast<std::int64_t>(sdk::ViewInfoType::Panorama)) {
        if (auto const mediator = _appModule->getEventMediator(viewName)) {
            mediator->setPanoramaEventDispatcher(panoramaDispatcherOf(_appModule->engine().get(), viewName));
        }
    }
    keepViewObject(object);
    _appModule->addAppShareBoard(viewName);
    return object;
}

bool QMController::fromOwnEngine(platform::Notification const& notification) const {
    // An heir only tears down: the views' outcomes go to nobody.
    auto const engine = _appModule && !_heir ? _appModule->engine() : nullptr;
    return engine &&
           numberOf(notification, "enginePtr") == static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(engine.get()));
}

bool QMController::isRequested(std::string const& viewName) const {
    return std::any_of(_mapConfigArray.begin(), _mapConfigArray.end(),
                       [&](auto const& requested) { return requested && requested->viewName() == viewName; });
}

void QMController::onAddViewSucceeded(platform::Notification const& notification) {
    std::string const viewName = textOf(notification, "viewName");
    std::string const viewInfoName = textOf(notification, "viewInfoName");
    if (!fromOwnEngine(notification)) {
        common::log2Debug(kTagCore, "Skip different engine msg.");
        return;
    }
    // A document answered in the frame between removeView and the engine's
    // removal: the host let the view go, and a view object made now would
    // outlive its render view.
    if (!isRequested(viewName)) {
        common::log2Info(kTagBridge, "view %s was removed before it was built: dropped", viewName.c_str());
        return;
    }
    addViewBase(viewName, numberOf(notification, "type"));
    _viewAdded = true;
    auto const held = _heldFailures.extract(viewName);
    if (auto const delegate = _delegate.lock()) {
        delegate->addViewSucceeded(viewName, viewInfoName);
        if (!held.empty()) {
            for (auto const& [name, failure] : held.mapped()) {
                delegate->viewFailedWithReason(viewName, name, failure);
            }
        }
    } else {
        common::log2Debug(kTagCore, "Delegate don't respond");
    }
}

void QMController::onApplyViewInfoFailed(platform::Notification const& notification) {
    if (!fromOwnEngine(notification)) {
        return;
    }
    std::string const viewName = textOf(notification, "viewName");
    std::string const viewInfoName = textOf(notification, "viewInfoName");
    if (numberOf(notification, "contentFailure") == 1) {
        // The view stays; one made in this frame hears it after
        // addViewSucceeded.
        if (_subViews->count(viewName) == 0) {
            _heldFailures[viewName].emplace_back(viewInfoName, failureOf(notification));
        } else if (auto const delegate = _delegate.lock()) {
            delegate->viewFailedWithReason(viewName, viewInfoName, failureOf(notification));
        }
        return;
    }
    if (auto const found = _subViews->find(viewName); found != _subViews->end() && found->second) {
        // Keep the object alive through the host's handlers.
        auto const view = found->second;
        if (numberOf(notification, "type") == static_cast<std::int64_t>(sdk::ViewInfoType::Map)) {
            view->onViewInfoChangeFailure();
        }
        if (auto const delegate = _delegate.lock()) {
            delegate->viewFailedWithReason(viewName, viewInfoName, failureOf(notification));
        }
        return;
    }
    if (!isRequested(viewName)) {
        // Of a view the host removed before it was built: nobody waits for it.
        return;
    }
    common::log2Info(kTagBridge, "Failed to create RenderView(%s) viewInfo(%s)", viewName.c_str(),
                     viewInfoName.c_str());
    if (auto const delegate = _delegate.lock()) {
        delegate->addViewFailedWithReason(viewName, viewInfoName, failureOf(notification));
    }
}

void QMController::onChangeViewInfoSucceeded(platform::Notification const& notification) {
    if (!fromOwnEngine(notification)) {
        return;
    }
    std::string const viewName = textOf(notification, "viewName");
    _appModule->removeEventMediator(viewName);
    _appModule->addEventMediator(viewName);
    if (auto const found = _subViews->find(viewName); found != _subViews->end() && found->second) {
        found->second->onViewInfoChanged();
    }
}

void QMController::removeView(std::string const& viewName) {
    if (!platform::MainThread::admits("QMController::removeView")) {
        return;
    }
    platform::HostCall const call;
    initCheck();
    auto const requested = std::find_if(_mapConfigArray.begin(), _mapConfigArray.end(),
                                        [&](auto const& info) { return info && info->viewName() == viewName; });
    std::shared_ptr<sdk::ViewBase> object;
    if (requested != _mapConfigArray.end()) {
        _mapConfigArray.erase(requested);
        auto const found = _subViews->find(viewName);
        if (found != _subViews->end()) {
            object = found->second;
        }
    }
    if (_engineInterface) {
        _engineInterface->removeRenderView(viewName, _retainedConnector);
    }
    _subViews->erase(viewName);
    _heldFailures.erase(viewName);
    // The host is told last: it may destroy the controller there.
    if (object) {
        if (auto const delegate = _delegate.lock()) {
            delegate->viewWillDestroyed(object);
        }
        object->clear();
    }
}

std::shared_ptr<sdk::ViewBase> QMController::getView(std::string const& viewName) const {
    if (!platform::MainThread::admits("QMController::getView")) {
        return nullptr;
    }
    auto const found = _subViews->find(viewName);
    return found == _subViews->end() ? nullptr : found->second;
}

void QMController::setMapConfigs(std::vector<std::shared_ptr<sdk::ViewInfo>> configs) {
    if (!platform::MainThread::admits("QMController::setMapConfigs")) {
        return;
    }
    _mapConfigArray = std::move(configs);
}

void QMController::onFrameEnded(bool drawn) {
    auto const engine = _appModule && !_heir ? _appModule->engine() : nullptr;
    if (!engine) {
        return;
    }
    // The views' labels are drawn again in a label font that is still
    // downloading once it lands.
    auto const& fonts = engine->getFontManager();
    bool const fontsLoading = fonts && fonts->getPendingCount() != 0;
    // Names first: a host's handler may add or remove views.
    std::vector<std::pair<std::string, std::shared_ptr<sdk::ViewBase>>> idle;
    for (auto const& [name, view] : *_subViews) {
        auto const renderView = view ? engine->getRenderView(name) : nullptr;
        if (!renderView) {
            continue;
        }
        auto const& content = renderView->getContentManager();
        // A style that timed out and is owed another request is still to
        // come: the view drawn without it is not the view drawn.
        auto const& manager = engine->getViewManager(renderView.get());
        bool const loading = fontsLoading || (content && content->getPendingCount() != 0) ||
                             (manager && manager->owesRetry());
        // The engine draws every view with an area that is shown; a hidden
        // one took no part in the frame however it went.
        bool const viewDrawn = drawn && renderView->isValid();
        // A view not seen before has its first complete frame ahead of it.
        Settling& state = _settling[name];
        state.drew = state.drew || viewDrawn;
        if (viewDrawn || loading) {
            state.unsettled = true;
        } else if (state.unsettled && state.drew) {
            state.unsettled = false;
            idle.emplace_back(name, view);
        }
    }
    for (auto it = _settling.begin(); it != _settling.end();) {
        it = _subViews->count(it->first) != 0 ? std::next(it) : _settling.erase(it);
    }
    // The freed memory kept for the next tile goes back once every view is
    // at rest; before the handlers, which may start the next move.
    if (!idle.empty() && bridge::QMViewContainer::keepsFreedHeapMemory() &&
        std::none_of(_settling.begin(), _settling.end(), [](auto const& entry) { return entry.second.unsettled; })) {
        base::toolkit::HandBackFreedHeapMemory();
    }
    for (auto const& [name, view] : idle) {
        common::log2Info(kTagBridge, "view %s drawn and idle", name.c_str());
        view->onDrawnAndIdle();
    }
}

void QMController::resizeSubView(std::shared_ptr<sdk::ViewBase> const& view, platform::Rect rect) {
    if (!platform::MainThread::admits("QMController::resizeSubView")) {
        return;
    }
    initCheck();
    if (!view) {
        common::log2Warn(kTagBridge, "resizeSubView without a view object");
        return;
    }
    // Zero sides are made 1 below; what is not finite or negative would
    // reach the engine's viewport.
    bool const sound = std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) &&
                       std::isfinite(rect.size.width) && std::isfinite(rect.size.height) && rect.size.width >= 0.0 &&
                       rect.size.height >= 0.0;
    if (!sound) {
        common::log2Warn(kTagBridge, "resizeSubView(%s) refused: (%g, %g, %g x %g)", view->viewName().c_str(),
                         rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
        return;
    }
    _appModule->resizeSubView(view->viewName(), rect);
    if (rect.size.width == 0.0) {
        rect.size.width = 1.0;
    }
    if (rect.size.height == 0.0) {
        rect.size.height = 1.0;
    }
    view->setViewRect(rect);
}

}  // namespace varmo::bridge
