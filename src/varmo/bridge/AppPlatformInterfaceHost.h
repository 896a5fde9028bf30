#pragma once

#include <memory>

#include "varmo/app/IAppPlatformInterface.h"
#include "varmo/base/object/ObjectBase.h"

namespace varmo::bridge {
class NativeConnector;
}

namespace varmo::app::host {

// The engine's platform interface on a Linux host: turns each engine report
// into the host's terms (WGS84 degrees where the host expects positions,
// whole pixels for taps, panorama outcomes into their calls) and hands it
// to the bridge's native connector. The connector is held weakly: the
// controller owns it and may dispose of it while the engine still holds
// this interface, after which events go nowhere and images answer null.
// It lives in the bridge library because it calls the connector there.
class AppPlatformInterfaceHost : public base::object::ObjectBase<IAppPlatformInterface> {
public:
    explicit AppPlatformInterfaceHost(std::weak_ptr<bridge::NativeConnector> connector);

    void onPOIClicked(std::string const& viewName, std::string const& type, std::int32_t unused,
                      std::string const& id, Position const& position, std::int32_t clickType) override;
    void onTerrainClicked(std::string const& viewName, std::int32_t clickType, Position const& position) override;
    void onMapObjectClicked(std::string const& viewName, std::string const& layerName, std::string const& id,
                            std::int32_t clickType, Position const& position) override;
    void onMapMoveStart(std::string const& viewName, std::int32_t moveType) override;
    void onMapMoveEnd(std::string const& viewName, std::int32_t moveType) override;
    void onCameraCallback(std::string const& viewName, bool finished) override;
    void onFocusChanged(std::string const& viewName, bool focused, Position position) override;
    // The point is truncated toward zero to whole pixels.
    void onRenderViewClicked(std::string const& viewName, std::int32_t clickType, Point const& point) override;
    // Outcome 0 a result, 1 and 3 failed, 2 no result, 4 invalid; any other
    // outcome is dropped.
    void onWayscopeRequestResultReceived(std::string const& viewName, std::uint32_t outcome,
                                         std::string const& panoramaId, Strings const& menus,
                                         Strings const& addresses, Position const& position) override;
    void onPanoramaUpdated(std::string const& viewName, std::string const& panoramaId) override;
    void onGuiEvent(std::string const& viewName, std::string const& guiName, std::string const& componentName,
                    std::int32_t eventType) override;
    void onGuiMoveEvent(std::string const& viewName, std::string const& guiName, std::int32_t eventType,
                        Position const& position) override;
    void onZoneCreated(std::string const& viewName, std::string const& zoneType, std::string const& zoneId,
                       std::string const& zoneDetailId, Strings const& details, LinkInfos linkInfos) override;
    void onZoneRemoved(std::string const& viewName, std::string const& zoneType, std::string const& zoneId,
                       std::string const& zoneDetailId, Strings const& details) override;
    void onPoisRemoved(std::string const& viewName, std::string const& layerId, Strings const& ids) override;
    // The image file at that path; the integer form stays null.
    ImagePtr getBitmapResource(std::string const& name, bool packing) override;
    using IAppPlatformInterface::getBitmapResource;

private:
    std::weak_ptr<bridge::NativeConnector> _connector;
};

}  // namespace varmo::app::host
