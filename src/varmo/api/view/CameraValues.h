#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace varmo::sdk {

class MapPoint;
class ViewBase;

/// A change of the target point, degrees.
struct CameraTransformDelta {
    double deltaLon = 0.0;
    double deltaLat = 0.0;

    bool operator==(CameraTransformDelta const&) const = default;
};

/// What accompanies an animated camera update.
struct CameraAnimationOptions {
    /// On a long move, first rise until both ends are in view, then come down.
    bool autoElevation = false;
    /// Queue behind a running animation instead of stopping it.
    bool consecutive = false;
    /// 0 lets the engine choose.
    std::uint64_t durationInMillis = 0;

    bool operator==(CameraAnimationOptions const&) const = default;
};

/// A geographic rectangle to fit on screen. The corners are kept as given,
/// neither ordered nor validated.
class AreaRect {
public:
    /// Keeps the two very points.
    static std::shared_ptr<AreaRect> create(std::shared_ptr<MapPoint> southWest,
                                            std::shared_ptr<MapPoint> northEast);
    /// The bounding box of the points, taken in the engine's metres through
    /// the registered converter; no points give an inverted rectangle.
    static std::shared_ptr<AreaRect> create(std::vector<std::shared_ptr<MapPoint>> const& points);
    /// Per-axis minimum of the south-west corners and maximum of the
    /// north-east corners, in degrees; new corners.
    static std::shared_ptr<AreaRect> unionOf(std::shared_ptr<AreaRect const> const& a,
                                             std::shared_ptr<AreaRect const> const& b);

    AreaRect(AreaRect const&) = delete;
    AreaRect& operator=(AreaRect const&) = delete;

    std::shared_ptr<MapPoint> const& southWest() const { return southWest_; }
    void setSouthWest(std::shared_ptr<MapPoint> point) { southWest_ = std::move(point); }
    std::shared_ptr<MapPoint> const& northEast() const { return northEast_; }
    void setNorthEast(std::shared_ptr<MapPoint> point) { northEast_ = std::move(point); }

    /// A new point halfway between the corners in degrees, no wrapping at
    /// the antimeridian.
    std::shared_ptr<MapPoint> center() const;

private:
    AreaRect(std::shared_ptr<MapPoint> southWest, std::shared_ptr<MapPoint> northEast)
        : southWest_(std::move(southWest)), northEast_(std::move(northEast)) {}

    std::shared_ptr<MapPoint> southWest_;
    std::shared_ptr<MapPoint> northEast_;
};

/// Where a camera should be. Given either by height (zoomLevel −1) or by
/// level (height −1, byLevel true); a move by level writes the height it
/// derived back into the position.
class CameraPosition {
public:
    static std::shared_ptr<CameraPosition> createWithHeight(std::shared_ptr<MapPoint> target, double height,
                                                            double rotation, double tilt);
    static std::shared_ptr<CameraPosition> createWithZoomLevel(std::shared_ptr<MapPoint> target,
                                                               std::int64_t zoomLevel, double rotation,
                                                               double tilt);

    CameraPosition(CameraPosition const&) = delete;
    CameraPosition& operator=(CameraPosition const&) = delete;

    /// Equal field by field, sharing the very target point.
    std::shared_ptr<CameraPosition> copy() const;

    std::shared_ptr<MapPoint> const& targetPoint() const { return targetPoint_; }
    void setTargetPoint(std::shared_ptr<MapPoint> point) { targetPoint_ = std::move(point); }
    double height() const { return height_; }
    void setHeight(double height) { height_ = height; }
    double rotation() const { return rotation_; }
    void setRotation(double rotation) { rotation_ = rotation; }
    double tilt() const { return tilt_; }
    void setTilt(double tilt) { tilt_ = tilt; }
    std::int64_t zoomLevel() const { return zoomLevel_; }
    void setZoomLevel(std::int64_t level) { zoomLevel_ = level; }
    bool byLevel() const { return byLevel_; }
    void setByLevel(bool byLevel) { byLevel_ = byLevel; }

private:
    CameraPosition(std::shared_ptr<MapPoint> target, double height, double rotation, double tilt,
                   std::int64_t zoomLevel, bool byLevel)
        : targetPoint_(std::move(target)),
          height_(height),
          rotation_(rotation),
          tilt_(tilt),
          zoomLevel_(zoomLevel),
          byLevel_(byLevel) {}

    std::shared_ptr<MapPoint> targetPoint_;
    double height_;
    double rotation_;
    double tilt_;
    std::int64_t zoomLevel_;
    bool byLevel_;
};

/// A relative change of the camera; all zero when made without arguments.
class CameraTransform {
public:
    static std::shared_ptr<CameraTransform> create();
    static std::shared_ptr<CameraTransform> create(CameraTransformDelta deltaPos, double deltaHeight,
                                                   double deltaRotation, double deltaTilt);

    CameraTransform(CameraTransform const&) = delete;
    CameraTransform& operator=(CameraTransform const&) = delete;

    std::shared_ptr<CameraTransform> copy() const;

    CameraTransformDelta deltaPos() const { return deltaPos_; }
    void setDeltaPos(CameraTransformDelta delta) { deltaPos_ = delta; }
    double deltaHeight() const { return deltaHeight_; }
    void setDeltaHeight(double delta) { deltaHeight_ = delta; }
    double deltaRotation() const { return deltaRotation_; }
    void setDeltaRotation(double delta) { deltaRotation_ = delta; }
    double deltaTilt() const { return deltaTilt_; }
    void setDeltaTilt(double delta) { deltaTilt_ = delta; }

private:
    CameraTransform(CameraTransformDelta deltaPos, double deltaHeight, double deltaRotation, double deltaTilt)
        : deltaPos_(deltaPos),
          deltaHeight_(deltaHeight),
          deltaRotation_(deltaRotation),
          deltaTilt_(deltaTilt) {}

    CameraTransformDelta deltaPos_;
    double deltaHeight_;
    double deltaRotation_;
    double deltaTilt_;
};

enum class CameraUpdateType : std::int64_t {
    Position = 0,     ///< move to cameraPosition
    Orientation = 1,  ///< only the rotation and tilt of cameraPosition
    Area = 2,         ///< fit area, up to levelLimit
    Transform = 3,    ///< apply cameraTransform
};

/// What a map view's move or animation is asked to do. Made only through the
/// factories; it keeps the very objects it was made with, which the bridge
/// reads when its command runs. The factories that take a view read its
/// current camera at the call, through the view's camera bridge; they throw
/// QMInitializeException while the engine is not initialised, and
/// QMUnavailableException when the view's engine has no camera bridge.
class CameraUpdate {
public:
    static std::shared_ptr<CameraUpdate> makeWithCameraPosition(std::shared_ptr<CameraPosition> position);
    /// The current camera.
    static std::shared_ptr<CameraUpdate> makeWithMapView(std::shared_ptr<ViewBase> const& mapView);
    static std::shared_ptr<CameraUpdate> makeWithTarget(std::shared_ptr<MapPoint> target,
                                                        std::shared_ptr<ViewBase> const& mapView);
    static std::shared_ptr<CameraUpdate> makeWithTarget(std::shared_ptr<MapPoint> target,
                                                        std::int64_t zoomLevel,
                                                        std::shared_ptr<ViewBase> const& mapView);
    /// Reads nothing from the view.
    static std::shared_ptr<CameraUpdate> makeWithTarget(std::shared_ptr<MapPoint> target,
                                                        std::int64_t zoomLevel, double rotation, double tilt,
                                                        std::shared_ptr<ViewBase> const& mapView);
    static std::shared_ptr<CameraUpdate> makeWithRotation(double rotation, double tilt,
                                                          std::shared_ptr<ViewBase> const& mapView);
    static std::shared_ptr<CameraUpdate> makeWithZoomLevel(std::int64_t zoomLevel,
                                                           std::shared_ptr<ViewBase> const& mapView);
    static std::shared_ptr<CameraUpdate> makeWithArea(std::shared_ptr<AreaRect> area,
                                                      std::int64_t levelLimit);
    static std::shared_ptr<CameraUpdate> makeWithTransform(std::shared_ptr<CameraTransform> transform);

    CameraUpdate(CameraUpdate const&) = delete;
    CameraUpdate& operator=(CameraUpdate const&) = delete;

    CameraUpdateType type() const { return type_; }
    /// Types 0 and 1.
    std::shared_ptr<CameraPosition> const& cameraPosition() const { return cameraPosition_; }
    /// Type 3.
    std::shared_ptr<CameraTransform> const& cameraTransform() const { return cameraTransform_; }
    /// Type 2.
    std::shared_ptr<AreaRect> const& area() const { return area_; }
    /// Type 2: the highest level the fitted camera may reach; −1 otherwise.
    std::int64_t levelLimit() const { return levelLimit_; }

private:
    CameraUpdate(std::shared_ptr<CameraPosition> position, bool orientationOnly);
    explicit CameraUpdate(std::shared_ptr<CameraTransform> transform);
    CameraUpdate(std::shared_ptr<AreaRect> area, std::int64_t levelLimit);

    CameraUpdateType type_;
    std::shared_ptr<CameraPosition> cameraPosition_;
    std::shared_ptr<CameraTransform> cameraTransform_;
    std::shared_ptr<AreaRect> area_;
    std::int64_t levelLimit_ = -1;
};

}  // namespace varmo::sdk
