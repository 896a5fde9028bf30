#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "varmo/api/view/SharedCreation.h"

namespace varmo::sdk {

class MapPoint;
class ViewBase;

/// A change of the target point, degrees.
struct CameraTransformDelta {
    /// Degrees of longitude, east positive.
    double deltaLon = 0.0;
    /// Degrees of latitude, north positive.
    double deltaLat = 0.0;

    /// Exact comparison, member by member.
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

    /// Exact comparison, member by member.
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

    /// The very point held (not a copy); an empty one, or one without a
    /// coordinate, counts as (0, 0) wherever the rectangle is read.
    std::shared_ptr<MapPoint> const& southWest() const { return southWest_; }
    /// Keeps the very point, unchecked.
    void setSouthWest(std::shared_ptr<MapPoint> point) { southWest_ = std::move(point); }
    /// As southWest.
    std::shared_ptr<MapPoint> const& northEast() const { return northEast_; }
    /// Keeps the very point, unchecked.
    void setNorthEast(std::shared_ptr<MapPoint> point) { northEast_ = std::move(point); }

    /// A new point halfway between the corners in degrees, no wrapping at
    /// the antimeridian.
    std::shared_ptr<MapPoint> center() const;

private:
    friend class detail::Creation<AreaRect>;
    AreaRect(std::shared_ptr<MapPoint> southWest, std::shared_ptr<MapPoint> northEast)
        : southWest_(std::move(southWest)), northEast_(std::move(northEast)) {}

    std::shared_ptr<MapPoint> southWest_;
    std::shared_ptr<MapPoint> northEast_;
};

/// Where a camera should be. Given either by height (zoomLevel −1) or by
/// level (height −1, byLevel true); a move by level writes the height it
/// derived back into the position. The engine puts the target at the centre
/// of the view's area inside its margins and holds the tilt within the
/// view's limits. Values are stored as given: the camera operations check
/// them.
class CameraPosition {
public:
    /// A camera `height` EPSG:3857 metres above the ground, turned by
    /// `rotation` and tilted by `tilt` (radians; 0 and 0 look straight down,
    /// north up). The target is kept as the very point; an empty one, or one
    /// without a coordinate, means longitude 0, latitude 0.
    static std::shared_ptr<CameraPosition> createWithHeight(std::shared_ptr<MapPoint> target, double height,
                                                            double rotation, double tilt);
    /// As createWithHeight, at the height of the middle of `zoomLevel` in the
    /// view the position is used with.
    static std::shared_ptr<CameraPosition> createWithZoomLevel(std::shared_ptr<MapPoint> target,
                                                               std::int64_t zoomLevel, double rotation,
                                                               double tilt);

    CameraPosition(CameraPosition const&) = delete;
    CameraPosition& operator=(CameraPosition const&) = delete;

    /// Equal field by field, sharing the very target point.
    std::shared_ptr<CameraPosition> copy() const;

    /// The very point held; see createWithHeight.
    std::shared_ptr<MapPoint> const& targetPoint() const { return targetPoint_; }
    /// Keeps the very point.
    void setTargetPoint(std::shared_ptr<MapPoint> point) { targetPoint_ = std::move(point); }
    /// EPSG:3857 metres above the ground; −1 for a position by level until a
    /// move derives it.
    double height() const { return height_; }
    /// Used while byLevel is false.
    void setHeight(double height) { height_ = height; }
    /// Radians about the vertical axis; 0 is north up.
    double rotation() const { return rotation_; }
    /// Any finite value; the engine takes it modulo a turn.
    void setRotation(double rotation) { rotation_ = rotation; }
    /// Radians from looking straight down.
    double tilt() const { return tilt_; }
    /// Any finite value; the engine holds it within the view's tilt limits
    /// (0 to 0.3π, 54 degrees, unless changed).
    void setTilt(double tilt) { tilt_ = tilt; }
    /// The level a position by level moves to; −1 for a position by height.
    std::int64_t zoomLevel() const { return zoomLevel_; }
    /// Used while byLevel is true; a move refuses a level outside 0 to 30.
    void setZoomLevel(std::int64_t level) { zoomLevel_ = level; }
    /// Whether a move takes zoomLevel (true) or height (false).
    bool byLevel() const { return byLevel_; }
    /// Chooses between zoomLevel and height.
    void setByLevel(bool byLevel) { byLevel_ = byLevel; }

private:
    friend class detail::Creation<CameraPosition>;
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
/// A move adds the deltas to the camera when it starts (a consecutive
/// animation after the ones before it), animated or not: the degrees to the
/// target (the ground point at the centre of the area inside the margins;
/// its latitude held within ±85.0511, the map's edge), the metres to the
/// height, the radians to the rotation and the tilt.
class CameraTransform {
public:
    /// Every delta 0.
    static std::shared_ptr<CameraTransform> create();
    /// The deltas as given; a move refuses any that is not finite.
    static std::shared_ptr<CameraTransform> create(CameraTransformDelta deltaPos, double deltaHeight,
                                                   double deltaRotation, double deltaTilt);

    CameraTransform(CameraTransform const&) = delete;
    CameraTransform& operator=(CameraTransform const&) = delete;

    /// A new transform with the same deltas.
    std::shared_ptr<CameraTransform> copy() const;

    /// Degrees added to the target.
    CameraTransformDelta deltaPos() const { return deltaPos_; }
    /// See deltaPos.
    void setDeltaPos(CameraTransformDelta delta) { deltaPos_ = delta; }
    /// EPSG:3857 metres added to the camera's height.
    double deltaHeight() const { return deltaHeight_; }
    /// See deltaHeight.
    void setDeltaHeight(double delta) { deltaHeight_ = delta; }
    /// Radians added to the rotation.
    double deltaRotation() const { return deltaRotation_; }
    /// See deltaRotation.
    void setDeltaRotation(double delta) { deltaRotation_ = delta; }
    /// Radians added to the tilt.
    double deltaTilt() const { return deltaTilt_; }
    /// See deltaTilt.
    void setDeltaTilt(double delta) { deltaTilt_ = delta; }

private:
    friend class detail::Creation<CameraTransform>;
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

/// What a CameraUpdate holds, and so what a move does with it.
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
/// QMUnavailableException when the view's engine has no camera bridge (also
/// for an empty view). Values read from the view are those of its camera
/// now: the target is the ground point at the centre of the area inside the
/// margins, in new MapPoints; nothing is checked here.
class CameraUpdate {
public:
    /// To `position`, kept as the very object (type Position).
    static std::shared_ptr<CameraUpdate> makeWithCameraPosition(std::shared_ptr<CameraPosition> position);
    /// The current camera.
    static std::shared_ptr<CameraUpdate> makeWithMapView(std::shared_ptr<ViewBase> const& mapView);
    /// To `target` at the camera's current height, rotation and tilt.
    static std::shared_ptr<CameraUpdate> makeWithTarget(std::shared_ptr<MapPoint> target,
                                                        std::shared_ptr<ViewBase> const& mapView);
    /// To `target` at `zoomLevel`, at the current rotation and tilt.
    static std::shared_ptr<CameraUpdate> makeWithTarget(std::shared_ptr<MapPoint> target,
                                                        std::int64_t zoomLevel,
                                                        std::shared_ptr<ViewBase> const& mapView);
    /// Reads nothing from the view.
    static std::shared_ptr<CameraUpdate> makeWithTarget(std::shared_ptr<MapPoint> target,
                                                        std::int64_t zoomLevel, double rotation, double tilt,
                                                        std::shared_ptr<ViewBase> const& mapView);
    /// Only the angles (radians; type Orientation): an animation turns the
    /// camera in place, an immediate move also puts back the current target
    /// and height read here.
    static std::shared_ptr<CameraUpdate> makeWithRotation(double rotation, double tilt,
                                                          std::shared_ptr<ViewBase> const& mapView);
    /// The current target, rotation and tilt at `zoomLevel`.
    static std::shared_ptr<CameraUpdate> makeWithZoomLevel(std::int64_t zoomLevel,
                                                           std::shared_ptr<ViewBase> const& mapView);
    /// Fits `area` (type Area): when the command runs, the camera centres on
    /// the area's centre (halfway in degrees) at the height that shows its
    /// box, with a tenth to spare, inside the margins at the current rotation
    /// and tilt. A `levelLimit` other than −1 keeps the camera at or above
    /// the height of that level (at least the view's lowest): it zooms in no
    /// further. Only −1 means no limit; a move refuses any other limit outside
    /// 0 to 30.
    static std::shared_ptr<CameraUpdate> makeWithArea(std::shared_ptr<AreaRect> area,
                                                      std::int64_t levelLimit);
    /// By the deltas of `transform` (type Transform), kept as the very object.
    static std::shared_ptr<CameraUpdate> makeWithTransform(std::shared_ptr<CameraTransform> transform);

    CameraUpdate(CameraUpdate const&) = delete;
    CameraUpdate& operator=(CameraUpdate const&) = delete;

    /// Which factory made it; fixed.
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
    friend class detail::Creation<CameraUpdate>;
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
