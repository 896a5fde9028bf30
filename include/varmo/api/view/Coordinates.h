#pragma once

namespace varmo::sdk {

/// WGS84 degrees, east and north positive.
struct GeoCoordinate {
    /// Degrees east of Greenwich; the camera and view operations take
    /// [-180, 180].
    double longitude = 0.0;
    /// Degrees north of the equator; the camera and view operations take
    /// [-90, 90].
    double latitude = 0.0;

    /// Exact comparison, member by member (NaN is unequal to itself).
    bool operator==(GeoCoordinate const&) const = default;
};

/// A planar position, easting then northing, in the units of its system.
struct CartesianCoordinate {
    /// Easting.
    double x = 0.0;
    /// Northing.
    double y = 0.0;

    /// Exact comparison, member by member (NaN is unequal to itself).
    bool operator==(CartesianCoordinate const&) const = default;
};

}  // namespace varmo::sdk
