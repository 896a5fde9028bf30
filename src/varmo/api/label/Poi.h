#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/api/label/PoiItemBase.h"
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
    void setPosition(std::shared_ptr<MapPoint> position);
    /// Radians.
    double orientation() const;
    void setOrientation(double orientation);
    /// Screen pixels.
    platform::Point pixelOffset() const;
    void setPixelOffset(platform::Point offset);

    /// Animated by the engine; durations in milliseconds, angles in radians.
    void moveAt(std::shared_ptr<MapPoint> point, std::uint64_t duration);
    void rotateAt(double angle, std::uint64_t duration);
    void moveOnPath(std::vector<std::shared_ptr<MapPoint>> const& path, std::uint64_t duration, float cornerRadius,
                    float jumpThreshold);
    void moveAndRotateOnPath(std::vector<std::shared_ptr<MapPoint>> const& path, float baseRadian,
                             std::uint64_t duration, float cornerRadius, float jumpThreshold);

    /// The other POI follows this one's position (or position and
    /// orientation). An empty `other` sends nothing.
    void sharePositionWithPoi(std::shared_ptr<Poi> const& other);
    void removeSharePositionWithPoi(std::shared_ptr<Poi> const& other);
    void shareTransformWithPoi(std::shared_ptr<Poi> const& other);
    void removeShareTransformWithPoi(std::shared_ptr<Poi> const& other);

    /// The shape, one of a shape layer, moves and turns with this POI. The
    /// four shape classes of the SDK are told apart by class; another kind of
    /// Shape, a shape of the dimming screen (no layer ID: the bridge finds
    /// shapes by layer) or an empty one sends nothing.
    void shareTransformWithShape(std::shared_ptr<Shape> const& shape);
    /// Sends the shape's ID only, whatever its kind; an empty one sends nothing.
    void removeShareTransformWithShape(std::shared_ptr<Shape> const& shape);

private:
    Poi(std::string layerID, std::string itemID, bool badgeAddable, std::weak_ptr<ViewBase> view);
};

}  // namespace varmo::sdk
