#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "varmo/platform/Geometry.h"

namespace varmo::sdk {

class MapPoint;

/// Point lists a host builds shapes and routes from: the great-circle
/// distance of two points, circles and rectangles around a centre and a
/// curved path between two points. Geographic points are MapPoints (one
/// without a coordinate, or none, counts as longitude 0, latitude 0), each
/// answered point a new one; local points are platform::Points holding
/// longitude (x) and latitude (y) offsets in degrees, as local shapes read
/// them from their base position. The local forms are measured at the
/// equator, where they know no latitude: a local shape at latitude φ draws
/// their north-south metres as given and their east-west ones times cos φ
/// (the geographic forms widen the east-west degrees for their centre). For
/// a local shape whose circle or rectangle is true to its metres off the
/// equator, make the geographic form about the shape's base position and
/// take the base's longitude and latitude off each point: the offsets are
/// then the degrees at the base that a local shape reads. Lengths are
/// metres on a sphere of the WGS84 equatorial radius. Stateless; any thread
/// but for the curve, which goes through the registered coordinate
/// converter.
class Primitives {
public:
    /// The sphere's radius, metres: the WGS84 equatorial radius.
    static constexpr double kEarthRadius = 6378137.0;

    /// Haversine; 0 for a point to itself, never NaN for finite input.
    static double distance(std::shared_ptr<MapPoint> const& p1, std::shared_ptr<MapPoint> const& p2);

    /// A closed ring of `numPoints` + 1 points, the last the first again,
    /// starting due east of the centre and turning counter-clockwise (east,
    /// north, ...) or with `cw` clockwise (east, south, ...). No points for
    /// `numPoints` 0 or below; none, with one warning, for more than 2^20
    /// points (a count no ring needs, which could not be allocated). In the
    /// geographic form the last entry is the very object of the first.
    /// `radius` in metres; the local form is a circle at the equator (on a
    /// local shape at latitude φ, an ellipse cos φ as wide as high: see
    /// above), the geographic form one around `center`, its east-west
    /// degrees widened for the centre's latitude.
    static std::vector<platform::Point> getCirclePoints(double radius, std::int64_t numPoints, bool cw);
    /// See the local form.
    static std::vector<std::shared_ptr<MapPoint>> getCirclePoints(double radius, std::int64_t numPoints, bool cw,
                                                                  std::shared_ptr<MapPoint> const& center);

    /// A closed ring of 5 points from the top-left corner: clockwise (top
    /// right next) with `cw`, otherwise counter-clockwise (bottom left next).
    /// `width` east-west and `height` north-south in metres, centred as the
    /// circles are (the geographic form's east-west degrees widened for the
    /// centre's latitude).
    static std::vector<platform::Point> getRectanglePoints(double width, double height, bool cw);
    /// See the local form.
    static std::vector<std::shared_ptr<MapPoint>> getRectanglePoints(double width, double height, bool cw,
                                                                     std::shared_ptr<MapPoint> const& center);

    /// A quadratic curve in planar map units from start to end, bowing by
    /// half the chord to the left of the way with `isLeft`, to the right
    /// otherwise, sampled every 1200 units and ended by a copy of the end.
    /// Ends at most one step apart, and ends whose planar distance is not
    /// finite or would take more samples than any two places on the globe
    /// do, answer copies of the two ends. Needs the registered converter.
    static std::vector<std::shared_ptr<MapPoint>> getCurvePoints(std::shared_ptr<MapPoint> const& startPoint,
                                                                 std::shared_ptr<MapPoint> const& endPoint,
                                                                 bool isLeft);
};

}  // namespace varmo::sdk
