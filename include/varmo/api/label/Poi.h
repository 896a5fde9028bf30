#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/api/label/PoiItemBase.h"
#include "varmo/api/view/SharedCreation.h"
#include "varmo/platform/Geometry.h"

namespace varmo::sdk {

class MapPoint;
class Shape;

/// A host's handle to a POI of a label layer: an icon with text lines and
/// badges drawn by the engine at a position. It keeps only its identity, its
/// view (weakly), the IDs of the badges it added, the host's object and its
/// tap event; the rest lives in the engine.
class Poi final : public detail::PoiItemBase, public std::enable_shared_from_this<Poi> {
public:
    /// Made by a label layer, which hands POIs to the host. `badgeAddable`
    /// is false for a POI of the badge-less decal transform type.
    static std::shared_ptr<Poi> create(std::string layerID, std::string itemID, bool badgeAddable,
                                       std::weak_ptr<ViewBase> view);

    /// Engine-backed, as rank and clickable. Without a view or label bridge
    /// the position reads empty, orientation 0 and the offset (0, 0).
    std::shared_ptr<MapPoint> position() const;
    /// Moves the POI there in the engine's next frame. An empty point, one
    /// without a coordinate, or a coordinate not finite or off the globe is
    /// refused with one warning and nothing changes.
    void setPosition(std::shared_ptr<MapPoint> position);
    /// Radians.
    double orientation() const;
    /// Turns the POI to this many radians in the engine's next frame; a value
    /// not finite is refused with one warning and nothing changes.
    void setOrientation(double orientation);
    /// Half points on screen (pixels of a scale-2 screen), x right, y down.
    platform::Point pixelOffset() const;
    /// Shifts the POI on screen by this much from its position; an offset not
    /// finite is refused with one warning and nothing changes.
    void setPixelOffset(platform::Point offset);

    /// Animated by the engine; durations in milliseconds, angles in radians.
    /// The engine counts a duration in 32 bits: one above 2^32 - 1 ms is
    /// refused with one warning and nothing moves, as is a point refused as
    /// setPosition refuses it.
    void moveAt(std::shared_ptr<MapPoint> point, std::uint64_t duration);
    /// Turns to the angle over the duration; an angle not finite or a
    /// duration as moveAt refuses it is refused with one warning.
    void rotateAt(double angle, std::uint64_t duration);
    /// Travels the path in `duration` for the whole of it, its corners
    /// rounded with `cornerRadius` and legs longer than `jumpThreshold`
    /// jumped, both in map metres (EPSG:3857). A call while moving continues
    /// from where the POI is; an empty path does nothing, empty points are
    /// skipped with a warning. A coordinate not finite or off the globe, a
    /// duration as moveAt refuses it, or a radius or threshold not finite or
    /// negative refuses the whole call with one warning.
    void moveOnPath(std::vector<std::shared_ptr<MapPoint>> const& path, std::uint64_t duration, float cornerRadius,
                    float jumpThreshold);
    /// As moveOnPath, the POI also turned to the path's heading; `baseRadian`
    /// is the heading of a path that does not move (refused when not finite).
    void moveAndRotateOnPath(std::vector<std::shared_ptr<MapPoint>> const& path, float baseRadian,
                             std::uint64_t duration, float cornerRadius, float jumpThreshold);

    /// The other POI follows this one's position (or position and
    /// orientation). An empty `other` sends nothing.
    void sharePositionWithPoi(std::shared_ptr<Poi> const& other);
    /// Ends a share begun with sharePositionWithPoi; an empty `other` sends
    /// nothing.
    void removeSharePositionWithPoi(std::shared_ptr<Poi> const& other);
    /// As sharePositionWithPoi, the orientation followed too.
    void shareTransformWithPoi(std::shared_ptr<Poi> const& other);
    /// Ends a share begun with shareTransformWithPoi; an empty `other` sends
    /// nothing.
    void removeShareTransformWithPoi(std::shared_ptr<Poi> const& other);

    /// The shape, one of a shape layer, moves and turns with this POI. The
    /// four shape classes of the SDK are told apart by class; another kind of
    /// Shape, a shape of the dimming screen (no layer ID: the bridge finds
    /// shapes by layer) or an empty one sends nothing.
    void shareTransformWithShape(std::shared_ptr<Shape> const& shape);
    /// Sends the shape's ID only, whatever its kind; an empty one sends nothing.
    void removeShareTransformWithShape(std::shared_ptr<Shape> const& shape);

private:
    friend class detail::Creation<Poi>;
    Poi(std::string layerID, std::string itemID, bool badgeAddable, std::weak_ptr<ViewBase> view);
};

}  // namespace varmo::sdk
