#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "varmo/api/gui/GuiTypes.h"
#include "varmo/api/protocol/ManagerProtocol.h"
#include "varmo/api/view/VectorTypes.h"
#include "varmo/api/view/ViewTypes.h"
#include "varmo/platform/Geometry.h"

namespace varmo::sdk {

class MapPoint;
class PanoramaMarker;
class WayscopeLookAt;

/// Panorama views: requests, minimap, logo, camera and gestures. Changes are
/// posted and run in a later frame; the orientation getter answers at once.
/// The two requests and the minimap binding take the panorama view's name
/// first (the binding after the map view's name). Main thread only; every
/// operation throws QMInitializeException while the engine is not prepared.
class PanoramaManagerProtocol : public ManagerProtocol {
public:
    /// The name the engine interface answers this protocol under.
    static constexpr char kName[] = "PanoramaManagerProtocol";

    /// An absent id asks for the panorama nearest to the position. The
    /// position, markers and look-at are read when the command runs; no
    /// look-at leaves the camera as the panorama sets it.
    virtual void requestWayscope(std::string const& panoViewName, std::optional<std::string> const& panoID,
                                 std::shared_ptr<MapPoint> position,
                                 std::vector<std::shared_ptr<PanoramaMarker>> markers,
                                 std::shared_ptr<WayscopeLookAt> lookAt) = 0;
    /// Index 0 shows the last result's panorama again, i ≥ 1 its i-th
    /// earlier shot (the position of that shot's date in the result's list).
    /// A shot that is not there, or that is the panorama shown already, is
    /// answered with noWayscopeResult.
    virtual void requestPrevWayscope(std::string const& panoViewName, std::int64_t index) = 0;
    /// A map view name that names no view binds nothing.
    virtual void bindMinimap(std::string const& mapViewName, std::string const& panoViewName) = 0;
    /// Unbinds the map view bound to the panorama view `viewName`.
    virtual void unbindMinimap(std::string const& viewName) = 0;
    /// The offset in points from the alignment's corner.
    virtual void setLogoPosition(GuiAlignment alignment, platform::Point offset, std::string const& viewName) = 0;
    /// Posts switching the gesture on or off for the named panorama view.
    virtual void setGestureEnable(bool enable, GestureType gestureType, std::string const& viewName) = 0;
    /// (pan, tilt, 0) in radians of the direction the point (in points,
    /// relative to the view) looks at; three zeros for a view that is no
    /// panorama view.
    virtual EulerAngle getPanoramaCameraOrientation(platform::Point point, std::string const& viewName) const = 0;
};

}  // namespace varmo::sdk
