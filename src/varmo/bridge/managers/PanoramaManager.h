#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "varmo/api/protocol/PanoramaManagerProtocol.h"
#include "varmo/app/api/WayscopeSceneManager.h"
#include "varmo/bridge/APIManager.h"

namespace varmo::bridge {

// A panorama view's requests on their way to the view's engine panorama
// managers: panoramas by position or id with markers and a look-at, earlier
// shots, the minimap binding, the logo and gestures; and, at once, the
// camera orientation at a screen point. Positions arrive in WGS84 degrees
// and reach the engine in EPSG:3857 metres.
class PanoramaManager : public sdk::PanoramaManagerProtocol, public APIManager {
public:
    using MarkerList = app::api::WayscopeSceneManager::MarkerList;

    explicit PanoramaManager(std::shared_ptr<MapAppModule> appModule) : APIManager(std::move(appModule)) {}

    // An absent id becomes "0", which asks for the panorama nearest to the
    // position. The host's position, markers and look-at are read when the
    // command runs, so a MapPoint changed before then reaches the engine
    // with its new coordinate.
    void requestWayscope(std::string const& panoViewName, std::optional<std::string> const& panoID,
                         std::shared_ptr<sdk::MapPoint> position,
                         std::vector<std::shared_ptr<sdk::PanoramaMarker>> markers,
                         std::shared_ptr<sdk::WayscopeLookAt> lookAt) override;
    // The index keeps its low 32 bits as an unsigned value: a negative one
    // asks for a shot beyond the earlier ones.
    void requestPrevWayscope(std::string const& panoViewName, std::int64_t index) override;
    void bindMinimap(std::string const& mapViewName, std::string const& panoViewName) override;
    void unbindMinimap(std::string const& viewName) override;
    // The offset times the application's reference density (not the
    // screen's scale).
    void setLogoPosition(sdk::GuiAlignment alignment, platform::Point offset, std::string const& viewName) override;
    void setGestureEnable(bool enable, sdk::GestureType gestureType, std::string const& viewName) override;
    // (2π − pan, −tilt, 0) of what the engine reports for the point in
    // pixels of the screen's scale; three zeros for a name that names no
    // panorama view.
    sdk::EulerAngle getPanoramaCameraOrientation(platform::Point point, std::string const& viewName) const override;

    // The engine's record of a look-at: none (type 0, zeros) without one or
    // for an unknown type; a position look-at in EPSG:3857 metres with z 0;
    // pan and tilt narrowed to 32-bit floats. No check, nothing posted.
    static app::api::WayscopeLookAt getLookAt(std::shared_ptr<sdk::WayscopeLookAt> const& lookAt);
    // The engine's records of the markers, in list order; a marker without a
    // position stands at (0, 0, 0).
    static MarkerList markerData(std::vector<std::shared_ptr<sdk::PanoramaMarker>> const& markers);
};

}  // namespace varmo::bridge
