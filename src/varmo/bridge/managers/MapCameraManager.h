#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "varmo/api/protocol/MapCameraManagerProtocol.h"
#include "varmo/api/view/CameraValues.h"
#include "varmo/bridge/APIManager.h"

namespace varmo::bridge {

// The camera of a map view: moves and animations posted to the view's
// engine camera manager, and the camera's state read at once from the
// view's camera snapshot. Keeps nothing of its own; one serves every view
// of an engine. A view without a snapshot answers zero values.
class MapCameraManager final : public sdk::MapCameraManagerProtocol,
                               public APIManager,
                               public std::enable_shared_from_this<MapCameraManager> {
public:
    explicit MapCameraManager(std::shared_ptr<MapAppModule> appModule) : APIManager(std::move(appModule)) {}

    // The update and the objects it refers to are read when the command
    // runs; a position given by level gets the derived height written into
    // it then.
    void moveCameraWithCameraUpdate(std::shared_ptr<sdk::CameraUpdate> update, std::string const& viewName,
                                    bool callback) override;
    void animateCameraWithCameraUpdate(std::shared_ptr<sdk::CameraUpdate> update,
                                       sdk::CameraAnimationOptions const& options,
                                       std::string const& viewName, bool callback) override;
    void resetOrientation(std::string const& viewName, bool callback) override;
    void enableBackToNorthDuringAutoElevationAnimation(bool enable, std::string const& viewName) override;
    void setAnimationEnabled(bool enabled, std::string const& viewName) override;
    void setCameraMinLevel(std::int64_t level, std::string const& viewName) override;
    void setCameraMaxLevel(std::int64_t level, std::string const& viewName) override;

    sdk::Vector3 getCameraPosition(std::string const& viewName) const override;
    sdk::EulerAngle getCameraOrientation(std::string const& viewName) const override;
    double getRotationAngle(std::string const& viewName) const override;
    double getTiltAngle(std::string const& viewName) const override;
    std::int64_t getZoomLevelofMapView(std::string const& viewName) const override;
    std::int64_t getCameraMinLevel(std::string const& viewName) const override;
    std::int64_t getCameraMaxLevel(std::string const& viewName) const override;

    // The ray under the pixel met with the ground plane, also behind the
    // camera; a ray parallel to the ground answers the camera's (x, y).
    sdk::Vector3 unproject(double x, double y, std::string const& viewName) const override;
    sdk::Vector3 getTargetPoint(std::string const& viewName) const override;
    // The offsets are taken as 32-bit values; a point, with its fraction, is
    // scaled by the pixel density.
    std::shared_ptr<sdk::MapPoint> getMapPoint(std::string const& viewName, std::int64_t offsetX,
                                               std::int64_t offsetY) const override;
    std::shared_ptr<sdk::MapPoint> getMapPoint(std::string const& viewName,
                                               platform::Point point) const override;
    // The level held to the view's range; with middle, halfway to the level
    // above (which is not held).
    double getHeightAtLevel(std::int64_t level, bool middle, std::string const& viewName) const override;
    // Only the extents of the area count. Null for an update without an
    // area or a view the engine does not have.
    std::shared_ptr<sdk::CameraPosition> calculateCameraPositionWithArea(
        std::shared_ptr<sdk::CameraUpdate> const& update, std::string const& viewName) const override;
    bool canShowArea(std::shared_ptr<sdk::AreaRect> const& area, platform::Rect viewRect, std::int64_t level,
                     double rotationAngle, float weight, std::string const& viewName) const override;

    // Where an update sends the camera, read now; the steps of the commands,
    // without the initialisation check of their own. Null when there is
    // nothing to move to. A transform is the same animated or not (the
    // flag is kept for the callers); its move resolves it again when it
    // starts.
    std::shared_ptr<sdk::CameraPosition> getCameraPosition(std::shared_ptr<sdk::CameraUpdate> const& update,
                                                           bool isAnimated,
                                                           std::string const& viewName) const;
    std::shared_ptr<sdk::CameraPosition> calculateCameraPositionWithTransform(
        std::shared_ptr<sdk::CameraTransform> const& transform, std::string const& viewName) const;

private:
    void postMove(char const* operation, std::shared_ptr<sdk::CameraUpdate> update,
                  std::string const& viewName, bool callback,
                  std::optional<sdk::CameraAnimationOptions> animation);
};

}  // namespace varmo::bridge
