#pragma once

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
/// QMInitializeException while the engine is not initialised.
class MapCameraManagerProtocol : public ManagerProtocol {
public:
    static constexpr char kName[] = "MapCameraManagerProtocol";

    /// `callback`: the engine reports the end of the move to the view, which
    /// runs its oldest waiting camera completion.
    virtual void moveCameraWithCameraUpdate(std::shared_ptr<CameraUpdate> update, std::string const& viewName,
                                            bool callback) = 0;
    virtual void animateCameraWithCameraUpdate(std::shared_ptr<CameraUpdate> update,
                                               CameraAnimationOptions const& options,
                                               std::string const& viewName, bool callback) = 0;
    virtual void resetOrientation(std::string const& viewName, bool callback) = 0;
    virtual void enableBackToNorthDuringAutoElevationAnimation(bool enable, std::string const& viewName) = 0;
    virtual void setAnimationEnabled(bool enabled, std::string const& viewName) = 0;
    virtual void setCameraMinLevel(std::int64_t level, std::string const& viewName) = 0;
    virtual void setCameraMaxLevel(std::int64_t level, std::string const& viewName) = 0;

    virtual Vector3 getCameraPosition(std::string const& viewName) const = 0;
    /// (0, tilt, rotation).
    virtual EulerAngle getCameraOrientation(std::string const& viewName) const = 0;
    /// The angles of getCameraOrientation brought into [0, 2π).
    virtual double getRotationAngle(std::string const& viewName) const = 0;
    virtual double getTiltAngle(std::string const& viewName) const = 0;
    virtual std::int64_t getZoomLevelofMapView(std::string const& viewName) const = 0;
    virtual std::int64_t getCameraMinLevel(std::string const& viewName) const = 0;
    virtual std::int64_t getCameraMaxLevel(std::string const& viewName) const = 0;

    /// The ground point under a screen point in pixels.
    virtual Vector3 unproject(double x, double y, std::string const& viewName) const = 0;
    /// The ground point under the centre of the virtual viewport, with the
    /// camera's height as z.
    virtual Vector3 getTargetPoint(std::string const& viewName) const = 0;
    /// The position under a screen point given in points.
    virtual std::shared_ptr<MapPoint> getMapPoint(std::string const& viewName, std::int64_t offsetX,
                                                  std::int64_t offsetY) const = 0;
    virtual double getHeightAtLevel(std::int64_t level, bool middle, std::string const& viewName) const = 0;
    /// Where the camera goes for an area update (type 2).
    virtual std::shared_ptr<CameraPosition> calculateCameraPositionWithArea(
        std::shared_ptr<CameraUpdate> const& update, std::string const& viewName) const = 0;
    virtual bool canShowArea(std::shared_ptr<AreaRect> const& area, platform::Rect viewRect,
                             std::int64_t level, double rotationAngle, float weight,
                             std::string const& viewName) const = 0;
};

}  // namespace varmo::sdk
