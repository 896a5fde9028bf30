/*
 * Carries engine events to the host by forwarding them to a weakly held NativeConnector. Each
 * method locks the pointer for the length of its call, so an event arriving after the connector is
 * gone is dropped. Positions of label clicks, terrain clicks and successful wayscope requests go
 * through to4326, whereas map object, focus and GUI move events pass their x and y as received.
 * View clicks are cut to whole pixels, and request outcomes and zone links are translated into the
 * connector's callbacks and types.
 */
#include "varmo/bridge/AppPlatformInterfaceHost.h"

#include <cmath>
#include <limits>

#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/ZoneLinkInfo.h"
#include "varmo/bridge/NativeConnector.h"
#include "varmo/bridge/QMCoordConverter.h"

namespace varmo::app::host {

using bridge::NativeConnector;
using bridge::QMCoordConverter;

namespace {

// Toward zero, within the 32-bit range the engine's pixels have.
double wholePixels(float value) {
    double const truncated = std::trunc(static_cast<double>(value));
    // Written as a negation so that NaN, which fails every ordered comparison, also ends at the
    // minimum instead of passing through.
    if (!(truncated > std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    // The upper limit is exact in a double: 3e9 gives 2147483647, while -3.7 has already become
    // -3.
    return truncated < std::numeric_limits<std::int32_t>::max() ? truncated
                                                                : std::numeric_limits<std::int32_t>::max();
}

}  // namespace

// Being weak, the pointer does not keep the connector alive; its owners decide how long events are
// delivered.
AppPlatformInterfaceHost::AppPlatformInterfaceHost(std::weak_ptr<NativeConnector> connector)
    : _connector(std::move(connector)) {}

void AppPlatformInterfaceHost::onPOIClicked(std::string const& viewName, std::string const& type,
                                            std::int32_t /*unused*/, std::string const& id,
                                            Position const& position, std::int32_t clickType) {
    // The locked pointer is a strong reference for this scope, so the connector cannot be
    // destroyed in the middle of the callback.
    if (auto const connector = _connector.lock()) {
        auto const wgs = QMCoordConverter::to4326(position.x, position.y);
        // The order differs from this method's own: type and id come before the view name, and the
        // unnamed integer is not passed on.
        connector->onLabelClicked(type, id, viewName, wgs.x, wgs.y, clickType);
    }
}

void AppPlatformInterfaceHost::onTerrainClicked(std::string const& viewName, std::int32_t clickType,
                                                Position const& position) {
    if (auto const connector = _connector.lock()) {
        auto const wgs = QMCoordConverter::to4326(position.x, position.y);
        connector->onTerrainClicked(viewName, wgs.x, wgs.y, clickType);
    }
}

void AppPlatformInterfaceHost::onMapObjectClicked(std::string const& viewName, std::string const& layerName,
                                                  std::string const& id, std::int32_t clickType,
                                                  Position const& position) {
    if (auto const connector = _connector.lock()) {
        // The id goes first and the view name fourth. All three names are strings, so the compiler
        // would not notice if two were exchanged.
        connector->onMapObjectClicked(id, layerName, clickType, viewName, position.x, position.y);
    }
}

void AppPlatformInterfaceHost::onMapMoveStart(std::string const& viewName, std::int32_t moveType) {
    if (auto const connector = _connector.lock()) {
        connector->onCameraMoveStart(viewName, moveType);
    }
}

void AppPlatformInterfaceHost::onMapMoveEnd(std::string const& viewName, std::int32_t moveType) {
    if (auto const connector = _connector.lock()) {
        connector->onCameraMoveEnd(viewName, moveType);
    }
}

void AppPlatformInterfaceHost::onCameraCallback(std::string const& viewName, bool finished) {
    if (auto const connector = _connector.lock()) {
        connector->onCameraCallback(viewName, finished);
    }
}

void AppPlatformInterfaceHost::onFocusChanged(std::string const& viewName, bool focused, Position position) {
    if (auto const connector = _connector.lock()) {
        // The position is sent whether focus was gained or lost.
        connector->onFocusChanged(viewName, focused, position.x, position.y);
    }
}

void AppPlatformInterfaceHost::onRenderViewClicked(std::string const& viewName, std::int32_t clickType,
                                                   Point const& point) {
    if (auto const connector = _connector.lock()) {
        // The pixels travel as doubles, which hold every 32-bit integer exactly.
        connector->onRenderViewClicked(viewName, clickType, wholePixels(point.x), wholePixels(point.y));
    }
}

void AppPlatformInterfaceHost::onWayscopeRequestResultReceived(std::string const& viewName,
                                                               std::uint32_t outcome,
                                                               std::string const& panoramaId,
                                                               Strings const& menus, Strings const& addresses,
                                                               Position const& position) {
    // Locked once ahead of the switch, so all outcomes share one check and one strong reference.
    auto const connector = _connector.lock();
    if (!connector) {
        return;
    }
    // Outcomes 1 and 3 end in the same callback, so the connector cannot tell them apart. A value
    // outside 0 to 4 calls nothing.
    switch (outcome) {
        // Only this outcome hands on the panorama id, menus, addresses and position; the others
        // report the view name alone. The braces limit the scope of wgs, since a jump to a later
        // case may not cross its initialisation.
        case 0: {
            auto const wgs = QMCoordConverter::to4326(position.x, position.y);
            connector->onWayscopeRequestResultReceived(viewName, panoramaId, menus, addresses,
                                                       sdk::MapPoint::create(wgs.x, wgs.y));
            break;
        }
        case 1:
        case 3:
            connector->onWayscopeRequestFailed(viewName);
            break;
        case 2:
            connector->onWayscopeNoResult(viewName);
            break;
        case 4:
            connector->onInvalidWayscopeRequest(viewName);
            break;
        default:
            break;
    }
}

void AppPlatformInterfaceHost::onPanoramaUpdated(std::string const& viewName, std::string const& panoramaId) {
    if (auto const connector = _connector.lock()) {
        connector->onPanoramaUpdated(viewName, panoramaId);
    }
}

void AppPlatformInterfaceHost::onGuiEvent(std::string const& viewName, std::string const& guiName,
                                          std::string const& componentName, std::int32_t eventType) {
    if (auto const connector = _connector.lock()) {
        connector->onGuiEvent(viewName, guiName, componentName, eventType);
    }
}

void AppPlatformInterfaceHost::onGuiMoveEvent(std::string const& viewName, std::string const& guiName,
                                              std::int32_t eventType, Position const& position) {
    if (auto const connector = _connector.lock()) {
        connector->onGuiMoveEvent(viewName, guiName, eventType, position.x, position.y);
    }
}

void AppPlatformInterfaceHost::onZoneCreated(std::string const& viewName, std::string const& zoneType,
                                             std::string const& zoneId, std::string const& zoneDetailId,
                                             Strings const& details, LinkInfos linkInfos) {
    // Checked before the conversion below, so no link objects are built when there is nobody to
    // receive them.
    auto const connector = _connector.lock();
    if (!connector) {
        return;
    }
    sdk::ZoneLinkInfoMap links;
    for (auto const& [key, infos] : linkInfos) {
        // Indexing creates the entry before the inner loop runs, so a key with no infos still
        // reaches the connector, with an empty list. A key with two infos gets a list of two, in
        // the same order.
        auto& list = links[key];
        list.reserve(infos.size());
        for (auto const& info : infos) {
            // Each info needs an object of its own, as the list keeps the pointer; one reused
            // object would show the last ids in every entry.
            auto link = sdk::ZoneLinkInfo::create();
            link->setZoneId(info.zoneId);
            link->setDetailId(info.detailId);
            list.push_back(std::move(link));
        }
    }
    connector->onZoneCreated(viewName, zoneType, zoneId, zoneDetailId, details, links);
}

void AppPlatformInterfaceHost::onZoneRemoved(std::string const& viewName, std::string const& zoneType,
                                             std::string const& zoneId, std::string const& zoneDetailId,
                                             Strings const& details) {
    if (auto const connector = _connector.lock()) {
        // Removal reports the same identifying strings and details as creation but carries no
        // links, so nothing has to be converted.
        connector->onZoneRemoved(viewName, zoneType, zoneId, zoneDetailId, details);
    }
}

void AppPlatformInterfaceHost::onPoisRemoved(std::string const& viewName, std::string const& layerId,
                                             Strings const& ids) {
    if (auto const connector = _connector.lock()) {
        connector->onPoisRemoved(viewName, layerId, ids);
    }
}

AppPlatformInterfaceHost::ImagePtr AppPlatformInterfaceHost::getBitmapResource(std::string const& name,
                                                                               bool packing) {
    auto const connector = _connector.lock();
    // Unlike the event methods this one must answer, so a connector that is gone yields a null
    // image, which callers have to allow for.
    return connector ? connector->getImageData(name, packing) : nullptr;
}

}  // namespace varmo::app::host
