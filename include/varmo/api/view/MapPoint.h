#pragma once

#include <memory>
#include <optional>

#include "varmo/api/view/Coordinates.h"
#include "varmo/api/view/SharedCreation.h"

namespace varmo::sdk {

/// The public position: an optional WGS84 coordinate. Shared, not copied: the
/// camera values keep the very instance they are given, so every holder sees
/// a later write. Nothing is validated (NaN, latitudes beyond ±90 are kept).
class MapPoint {
public:
    /// No coordinate.
    static std::shared_ptr<MapPoint> create();
    /// A point at WGS 84 degrees (longitude east, latitude north), stored as
    /// given: the operations that take it check it.
    static std::shared_ptr<MapPoint> create(double longitude, double latitude);
    /// A point holding what `from` holds, presence included; none for an empty `from`.
    static std::shared_ptr<MapPoint> create(std::shared_ptr<MapPoint const> const& from);

    MapPoint(MapPoint const&) = delete;
    MapPoint& operator=(MapPoint const&) = delete;

    /// The stored coordinate, (0, 0) when none is stored.
    GeoCoordinate wgsCoord() const { return wgs_.value_or(GeoCoordinate{}); }
    /// Stores the coordinate and makes it present.
    void setWgsCoord(GeoCoordinate coordinate) { wgs_ = coordinate; }
    /// Whether a coordinate is stored (a query of a point off the map
    /// answers a point without one).
    bool hasWgsCoord() const { return wgs_.has_value(); }

    /// Copies the other point's optional coordinate, presence included. An
    /// empty `other` changes nothing.
    void setValueFrom(std::shared_ptr<MapPoint const> const& other);

private:
    friend class detail::Creation<MapPoint>;
    MapPoint() = default;

    std::optional<GeoCoordinate> wgs_;
};

}  // namespace varmo::sdk
