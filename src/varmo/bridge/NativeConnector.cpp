#include "varmo/bridge/NativeConnector.h"

#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/ViewBase.h"
#include "varmo/bridge/QMCoordConverter.h"
#include "varmo/common/Log.h"
#include "varmo/platform/Image.h"
#include "varmo/platform/Screen.h"

namespace varmo::bridge {

namespace {

std::shared_ptr<sdk::MapPoint> wgs84PointOf(double x, double y) {
    auto const wgs = QMCoordConverter::to4326(x, y);
    return sdk::MapPoint::create(wgs.x, wgs.y);
}

}  // namespace

NativeConnector::~NativeConnector() {
    _delegates.clear();
    common::log2Debug(common::kTagBridge, "NativeConnector dealloc");
}

void NativeConnector::setDelegate(std::shared_ptr<sdk::ViewBase> const& view, std::string const& viewName) {
    _delegates[viewName] = view;
}

void NativeConnector::removeDelegateForView(std::string const& viewName) {
    _delegates.erase(viewName);
}

std::shared_ptr<sdk::ViewBase> NativeConnector::getDelegate(std::string const& viewName) const {
    auto const found = _delegates.find(viewName);
    return found != _delegates.end() ? found->second.lock() : nullptr;
}

std::int32_t NativeConnector::convertToClickType(std::int32_t clickType) {
    return static_cast<std::uint32_t>(clickType) <= 2u ? clickType : 3;
}

std::int32_t NativeConnector::convertToAnimationState(std::int32_t eventType) {
    return eventType >= 4 && eventType <= 7 ? eventType - 4 : 4;
}

ImageDataPtr NativeConnector::getImageData(std::string const& path, bool packing) const {
    return convertBitmapObjectToImageData(platform::Image::fromFile(path), packing);
}

void NativeConnector::onLabelClicked(std::string const& type, std::string const& labelId,
                                     std::string const& viewName, double longitude, double latitude,
                                     std::int32_t clickType) {
    if (auto const view = getDelegate(viewName)) {
        view->onLabelItem(labelId, type, convertToClickType(clickType), sdk::MapPoint::create(longitude, latitude));
    }
}

void NativeConnector::onTerrainClicked(std::string const& viewName, double longitude, double latitude,
                                       std::int32_t clickType) {
    if (auto const view = getDelegate(viewName)) {
        view->onTerrainClicked(convertToClickType(clickType), sdk::MapPoint::create(longitude, latitude));
    }
}

void NativeConnector::onMapObjectClicked(std::string const& /*id*/, std::string const& layerName,
                                         std::int32_t clickType, std::string const& viewName, double x,
                                         double y) {
    if (layerName != "terrain") {
        return;
    }
    if (auto const view = getDelegate(viewName)) {
        view->onTerrainClicked(convertToClickType(clickType), wgs84PointOf(x, y));
    }
}

void NativeConnector::onCameraMoveStart(std::string const& viewName, std::int32_t actionType) {
    if (auto const view = getDelegate(viewName)) {
        view->onMoveStarted(static_cast<sdk::MoveBy>(actionType));
    }
}

void NativeConnector::onCameraMoveEnd(std::string const& viewName, std::int32_t actionType) {
    if (auto const view = getDelegate(viewName)) {
        view->onMoveEnded(static_cast<sdk::MoveBy>(actionType));
    }
}

void NativeConnector::onCameraCallback(std::string const& viewName, bool finished) {
    if (auto const view = getDelegate(viewName)) {
        view->onCameraCallback(finished);
    }
}

void NativeConnector::onRenderViewClicked(std::string const& viewName, std::int32_t clickType, double x,
                                          double y) {
    if (auto const view = getDelegate(viewName)) {
        double const scale = platform::Screen::main().scale;
        view->onViewClicked(convertToClickType(clickType), platform::Point{x / scale, y / scale});
    }
}

void NativeConnector::onFocusChanged(std::string const& viewName, bool focus, double x, double y) {
    if (auto const view = getDelegate(viewName)) {
        view->onFocusChanged(focus, wgs84PointOf(x, y));
    }
}

void NativeConnector::onWayscopeRequestResultReceived(std::string const& viewName,
                                                      std::string const& panoramaId, Strings const& menus,
                                                      Strings const& addresses,
                                                      std::shared_ptr<sdk::MapPoint> const& position) {
    if (auto const view = getDelegate(viewName)) {
        view->onWayscopeRequestResultReceived(panoramaId, position, menus, addresses);
    }
}

void NativeConnector::onWayscopeNoResult(std::string const& viewName) {
    if (auto const view = getDelegate(viewName)) {
        view->onNoResult();
    }
}

void NativeConnector::onWayscopeRequestFailed(std::string const& viewName) {
    if (auto const view = getDelegate(viewName)) {
        view->onRequestFailed();
    }
}

void NativeConnector::onInvalidWayscopeRequest(std::string const& viewName) {
    if (auto const view = getDelegate(viewName)) {
        view->onInvalidRequest();
    }
}

void NativeConnector::onPanoramaUpdated(std::string const& viewName, std::string const& panoramaId) {
    if (auto const view = getDelegate(viewName)) {
        view->onPanoramaUpdated(panoramaId);
    }
}

void NativeConnector::onGuiEvent(std::string const& viewName, std::string const& guiName,
                                 std::string const& componentName, std::int32_t eventType) {
    auto const view = getDelegate(viewName);
    if (!view) {
        return;
    }
    if (eventType == 0) {
        view->onGuiClicked(guiName, componentName);
    } else {
        view->onGui(guiName, componentName, static_cast<sdk::AnimationState>(convertToAnimationState(eventType)));
    }
}

void NativeConnector::onGuiMoveEvent(std::string const& viewName, std::string const& guiName,
                                     std::int32_t /*eventType*/, double x, double y) {
    if (auto const view = getDelegate(viewName)) {
        view->onGuiMoveEvent(guiName, wgs84PointOf(x, y));
    }
}

void NativeConnector::onZoneCreated(std::string const& viewName, std::string const& zoneType,
                                    std::string const& zoneId, std::string const& zoneDetailId,
                                    Strings const& zoneDetails, sdk::ZoneLinkInfoMap const& zoneLinkInfos) {
    if (auto const view = getDelegate(viewName)) {
        view->onZoneCreated(viewName, zoneType, zoneId, zoneDetailId, zoneDetails, zoneLinkInfos);
    }
}

void NativeConnector::onZoneRemoved(std::string const& viewName, std::string const& zoneType,
                                    std::string const& zoneId, std::string const& zoneDetailId,
                                    Strings const& zoneDetails) {
    if (auto const view = getDelegate(viewName)) {
        view->onZoneRemoved(viewName, zoneType, zoneId, zoneDetailId, zoneDetails);
    }
}

void NativeConnector::onPoisRemoved(std::string const& viewName, std::string const& layerId,
                                    Strings const& poiIDs) {
    if (auto const view = getDelegate(viewName)) {
        view->onPoisRemoved(layerId, poiIDs);
    }
}

}  // namespace varmo::bridge
