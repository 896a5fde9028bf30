#pragma once

namespace varmo::sdk {

/// WGS84 degrees, east and north positive.
struct GeoCoordinate {
    double longitude = 0.0;
    double latitude = 0.0;

    bool operator==(GeoCoordinate const&) const = default;
};

/// A planar position, easting then northing, in the units of its system.
struct CartesianCoordinate {
    double x = 0.0;
    double y = 0.0;

    bool operator==(CartesianCoordinate const&) const = default;
};

}  // namespace varmo::sdk
