#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "varmo/api/view/EventParams.h"
#include "varmo/bridge/HostImages.h"

namespace varmo::sdk {
class ViewBase;
}

namespace varmo::bridge {

// The host end of the engine's event chain: the public view object of each
// view name, and the calls that carry an engine event to it. The table
// holds the objects weakly (the controller owns them) and locks them for
// each call, so an event for a view whose object was dropped, or never
// registered, goes nowhere. Positions arrive as WGS84 degrees or EPSG:3857
// metres as each method says, screen positions as pixels. Main thread only.
class NativeConnector {
public:
    using Strings = std::vector<std::string>;

    NativeConnector() = default;
    ~NativeConnector();
    NativeConnector(NativeConnector const&) = delete;
    NativeConnector& operator=(NativeConnector const&) = delete;

    // A second object for the same name replaces the first.
    void setDelegate(std::shared_ptr<sdk::ViewBase> const& view, std::string const& viewName);
    void removeDelegateForView(std::string const& viewName);
    // Null for a name without an entry or whose object is gone.
    std::shared_ptr<sdk::ViewBase> getDelegate(std::string const& viewName) const;

    // 0, 1 and 2 stay; anything else (read as unsigned) is 3.
    static std::int32_t convertToClickType(std::int32_t clickType);
    // GUI event types 4 to 7 (an animated image's start, stop, pause and
    // resume) become 0 to 3; anything else is 4.
    static std::int32_t convertToAnimationState(std::int32_t eventType);

    // The image file at `path` as an engine bitmap; null when the file does
    // not load as an image.
    ImageDataPtr getImageData(std::string const& path, bool packing) const;

    // WGS84 degrees.
    void onLabelClicked(std::string const& type, std::string const& labelId, std::string const& viewName,
                        double longitude, double latitude, std::int32_t clickType);
    void onTerrainClicked(std::string const& viewName, double longitude, double latitude,
                          std::int32_t clickType);
    // EPSG:3857 metres; only the "terrain" layer reaches the view object.
    void onMapObjectClicked(std::string const& id, std::string const& layerName, std::int32_t clickType,
                            std::string const& viewName, double x, double y);
    void onCameraMoveStart(std::string const& viewName, std::int32_t actionType);
    void onCameraMoveEnd(std::string const& viewName, std::int32_t actionType);
    void onCameraCallback(std::string const& viewName, bool finished);
    // Pixels; the view object gets points of the main screen.
    void onRenderViewClicked(std::string const& viewName, std::int32_t clickType, double x, double y);
    // EPSG:3857 metres.
    void onFocusChanged(std::string const& viewName, bool focus, double x, double y);
    void onWayscopeRequestResultReceived(std::string const& viewName, std::string const& panoramaId,
                                         Strings const& menus, Strings const& addresses,
                                         std::shared_ptr<sdk::MapPoint> const& position);
    void onWayscopeNoResult(std::string const& viewName);
    void onWayscopeRequestFailed(std::string const& viewName);
    void onInvalidWayscopeRequest(std::string const& viewName);
    void onPanoramaUpdated(std::string const& viewName, std::string const& panoramaId);
    void onGuiEvent(std::string const& viewName, std::string const& guiName, std::string const& componentName,
                    std::int32_t eventType);
    // EPSG:3857 metres; the event type is not passed on.
    void onGuiMoveEvent(std::string const& viewName, std::string const& guiName, std::int32_t eventType,
                        double x, double y);
    void onZoneCreated(std::string const& viewName, std::string const& zoneType, std::string const& zoneId,
                       std::string const& zoneDetailId, Strings const& zoneDetails,
                       sdk::ZoneLinkInfoMap const& zoneLinkInfos);
    void onZoneRemoved(std::string const& viewName, std::string const& zoneType, std::string const& zoneId,
                       std::string const& zoneDetailId, Strings const& zoneDetails);
    void onPoisRemoved(std::string const& viewName, std::string const& layerId, Strings const& poiIDs);

private:
    std::unordered_map<std::string, std::weak_ptr<sdk::ViewBase>> _delegates;
};

}  // namespace varmo::bridge
