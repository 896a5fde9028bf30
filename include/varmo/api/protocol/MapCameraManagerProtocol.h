#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "varmo/api/protocol/ManagerProtocol.h"
#include "varmo/api/view/VectorTypes.h"
#include "varmo/platform/Geometry.h"

namespace varmo::sdk {

class AreaRect;
class CameraPosition;
class CameraUpdate;
class MapPoint;
struct CameraAnimationOptions;

/// The camera of a map view: moves and animations are posted and run in a
/// later frame; the getters answer at once from the view's camera snapshot
/// and answer zero values for a view the engine does not have. Every
/// operation but unproject and calculateCameraPositionWithArea throws
/// QMInitializeException while the engine is not initialised. Main thread
/// only. Engine positions are EPSG:3857 metres (x east, y north) with the
/// height above the ground in metres as z; angles are radians.
class MapCameraManagerProtocol : public ManagerProtocol {
public:
    /// The name the engine interface answers this protocol under.
    static constexpr char kName[] = "MapCameraManagerProtocol";

    /// `callback`: the engine reports the end of the move to the view, which
    /// runs its oldest waiting camera completion.
    virtual void moveCameraWithCameraUpdate(std::shared_ptr<CameraUpdate> update, std::string const& viewName,
                                            bool callback) = 0;
    /// As moveCameraWithCameraUpdate, animated over the options' duration
    /// (milliseconds); a transform update adds its deltas to wherever the
    /// camera is when the animation starts. The update is read when the
    /// command runs; one without a position is skipped with a warning.
    virtual void animateCameraWithCameraUpdate(std::shared_ptr<CameraUpdate> update,
                                               CameraAnimationOptions const& options,
                                               std::string const& viewName, bool callback) = 0;
    /// Turns the camera back to north; `callback` as for a move.
    virtual void resetOrientation(std::string const& viewName, bool callback) = 0;
    /// Whether an auto-elevation animation also turns the camera to north
    /// on the way.
    virtual void enableBackToNorthDuringAutoElevationAnimation(bool enable, std::string const& viewName) = 0;
    /// Whether camera animations play; off makes them jump.
    virtual void setAnimationEnabled(bool enabled, std::string const& viewName) = 0;
    /// The lowest or highest level the camera may reach (the low 32 bits
    /// travel). A level outside the view's levels is ignored; a minimum
    /// above the maximum (or the reverse) is held to it.
    ///@{
    virtual void setCameraMinLevel(std::int64_t level, std::string const& viewName) = 0;
    virtual void setCameraMaxLevel(std::int64_t level, std::string const& viewName) = 0;
    ///@}

    /// The camera's place: EPSG:3857 metres and its height in metres.
    virtual Vector3 getCameraPosition(std::string const& viewName) const = 0;
    /// (0, tilt, rotation).
    virtual EulerAngle getCameraOrientation(std::string const& viewName) const = 0;
    /// The angles of getCameraOrientation brought into [0, 2π).
    ///@{
    virtual double getRotationAngle(std::string const& viewName) const = 0;
    virtual double getTiltAngle(std::string const& viewName) const = 0;
    ///@}
    /// The level the view draws now; 0 for a view the engine does not have.
    virtual std::int64_t getZoomLevelofMapView(std::string const& viewName) const = 0;
    /// The camera's level bounds (setCameraMinLevel, setCameraMaxLevel); 0
    /// for a view the engine does not have.
    ///@{
    virtual std::int64_t getCameraMinLevel(std::string const& viewName) const = 0;
    virtual std::int64_t getCameraMaxLevel(std::string const& viewName) const = 0;
    ///@}

    /// The ground point (EPSG:3857 metres, z 0) under a screen point in
    /// pixels; a point above the horizon lands behind the camera, and a ray
    /// parallel to the ground answers the point under the camera.
    virtual Vector3 unproject(double x, double y, std::string const& viewName) const = 0;
    /// The ground point under the centre of the virtual viewport, with the
    /// camera's height as z.
    virtual Vector3 getTargetPoint(std::string const& viewName) const = 0;
    /// The position under a screen point given in points (the low 32 bits
    /// of each), as a new point.
    virtual std::shared_ptr<MapPoint> getMapPoint(std::string const& viewName, std::int64_t offsetX,
                                                  std::int64_t offsetY) const = 0;
    /// As above for a point with its fraction kept. A bridge that knows
    /// only whole points is asked for the point truncated towards zero (a
    /// coordinate that is no number, or beyond the integers, as 0).
    virtual std::shared_ptr<MapPoint> getMapPoint(std::string const& viewName, platform::Point point) const {
        auto const whole = [](double v) {
            return std::isfinite(v) && std::fabs(v) < 9.0e18 ? static_cast<std::int64_t>(v) : std::int64_t{0};
        };
        return getMapPoint(viewName, whole(point.x), whole(point.y));
    }
    /// The camera height in metres that shows `level` (held to the view's
    /// levels): where the level begins, or with `middle` halfway into it.
    /// 0 when the view has no camera.
    virtual double getHeightAtLevel(std::int64_t level, bool middle, std::string const& viewName) const = 0;
    /// Where the camera goes for an area update (type 2): the area's centre,
    /// high enough to show it (never below its level limit), at the current
    /// rotation and tilt. None without an area, and with a warning for a view
    /// without a camera.
    virtual std::shared_ptr<CameraPosition> calculateCameraPositionWithArea(
        std::shared_ptr<CameraUpdate> const& update, std::string const& viewName) const = 0;
    /// Whether the area fits a view rectangle (points) at `level` when the
    /// map is turned by `rotationAngle` radians, with the area grown by
    /// `weight` (1 is a tight fit). False without an area, for a level
    /// outside the view's levels and for a view without a camera.
    virtual bool canShowArea(std::shared_ptr<AreaRect> const& area, platform::Rect viewRect,
                             std::int64_t level, double rotationAngle, float weight,
                             std::string const& viewName) const = 0;
};

}  // namespace varmo::sdk
