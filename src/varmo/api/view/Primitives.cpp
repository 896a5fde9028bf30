#include "varmo/api/view/Primitives.h"

#include <algorithm>
#include <cmath>

#include "varmo/api/view/MapCoordConverter.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/ValueChecks.h"

namespace varmo::sdk {

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kPi = 3.141592653589793;
constexpr double kR = Primitives::kEarthRadius;
// Planar units between two samples of a curve.
constexpr double kCurveStep = 1200.0;
// Far more samples than two places on the globe ever need (their planar
// distance stays below 10^9 units even a hair from a pole): beyond it the
// ends are off the globe and the curve would only exhaust memory.
constexpr double kMaxCurveSamples = 1 << 20;
// Most points a circle is made of: far finer than any screen shows, and a
// count a host computed wrongly (or wrapped from a negative) would otherwise
// ask for terabytes.
constexpr std::uint64_t kMostCirclePoints = 1 << 20;

GeoCoordinate wgsOf(std::shared_ptr<MapPoint> const& point) {
    return point ? point->wgsCoord() : GeoCoordinate{};
}

// Metres east and north of a centre at latitude `latitude` as degrees of
// longitude and latitude; the expressions the local shapes are read with.
double eastDegrees(double metres, double latitude) {
    return metres / kR * 180 / (std::cos(latitude * kDegToRad) * kPi);
}
double northDegrees(double metres) {
    return metres / kR * kRadToDeg;
}

// The ring's points as offsets, before the closing repeat.
template <class Make>
auto circle(double radius, std::int64_t numPoints, bool cw, Make&& make) {
    std::vector<decltype(make(0.0, 0.0))> points;
    if (numPoints <= 0) {
        return points;
    }
    if (auto const refused = detail::refusedCount("number of points", static_cast<std::uint64_t>(numPoints),
                                                  kMostCirclePoints)) {
        detail::warnRefused("getCirclePoints", *refused);
        return points;
    }
    double const step = (cw ? -360.0 : 360.0) / static_cast<double>(numPoints);
    points.reserve(static_cast<std::size_t>(numPoints) + 1);
    for (std::int64_t i = 0; i < numPoints; ++i) {
        double const theta = static_cast<double>(i) * step * kDegToRad;
        points.push_back(make(std::cos(theta) * radius, std::sin(theta) * radius));
    }
    points.push_back(points.front());
    return points;
}

// Corners top-left, top-right, bottom-right, bottom-left from the half
// extents; the ring in the asked turn, closed by the first again.
template <class Make>
auto rectangle(bool cw, Make&& make) {
    auto const topLeft = make(-1.0, 1.0);
    auto const topRight = make(1.0, 1.0);
    auto const bottomRight = make(1.0, -1.0);
    auto const bottomLeft = make(-1.0, -1.0);
    if (cw) {
        return std::vector{topLeft, topRight, bottomRight, bottomLeft, topLeft};
    }
    return std::vector{topLeft, bottomLeft, bottomRight, topRight, topLeft};
}

std::shared_ptr<MapPoint> copyOf(GeoCoordinate wgs) {
    return MapPoint::create(wgs.longitude, wgs.latitude);
}

}  // namespace

double Primitives::distance(std::shared_ptr<MapPoint> const& p1, std::shared_ptr<MapPoint> const& p2) {
    GeoCoordinate const a1 = wgsOf(p1);
    GeoCoordinate const a2 = wgsOf(p2);
    double const phi1 = a1.latitude * kDegToRad;
    double const phi2 = a2.latitude * kDegToRad;
    double const hLongitude = (a2.longitude - a1.longitude) * kDegToRad * 0.5;
    double const hLatitude = (a2.latitude - a1.latitude) * kDegToRad * 0.5;
    double const sinLatitude = std::sin(hLatitude);
    double const sinLongitude = std::sin(hLongitude);
    double a = sinLatitude * sinLatitude + std::cos(phi1) * std::cos(phi2) * (sinLongitude * sinLongitude);
    // Rounding lifts `a` a hair above 1 for some nearly antipodal points,
    // where √(1 − a) would be NaN.
    a = std::clamp(a, 0.0, 1.0);
    return 2 * std::atan2(std::sqrt(a), std::sqrt(1 - a)) * kR;
}

std::vector<platform::Point> Primitives::getCirclePoints(double radius, std::int64_t numPoints, bool cw) {
    return circle(radius, numPoints, cw, [](double east, double north) {
        return platform::Point{east / kR * 180 / kPi, northDegrees(north)};
    });
}

std::vector<std::shared_ptr<MapPoint>> Primitives::getCirclePoints(double radius, std::int64_t numPoints, bool cw,
                                                                   std::shared_ptr<MapPoint> const& center) {
    GeoCoordinate const c = wgsOf(center);
    return circle(radius, numPoints, cw, [&](double east, double north) {
        return MapPoint::create(eastDegrees(east, c.latitude) + c.longitude, northDegrees(north) + c.latitude);
    });
}

std::vector<platform::Point> Primitives::getRectanglePoints(double width, double height, bool cw) {
    double const hw = width * 0.5 / kR * 180 / kPi;
    double const hh = northDegrees(height * 0.5);
    return rectangle(cw, [&](double east, double north) { return platform::Point{east * hw, north * hh}; });
}

std::vector<std::shared_ptr<MapPoint>> Primitives::getRectanglePoints(double width, double height, bool cw,
                                                                      std::shared_ptr<MapPoint> const& center) {
    GeoCoordinate const c = wgsOf(center);
    double const hw = eastDegrees(width * 0.5, c.latitude);
    double const hh = northDegrees(height * 0.5);
    return rectangle(cw, [&](double east, double north) {
        return MapPoint::create(c.longitude + east * hw, c.latitude + north * hh);
    });
}

std::vector<std::shared_ptr<MapPoint>> Primitives::getCurvePoints(std::shared_ptr<MapPoint> const& startPoint,
                                                                  std::shared_ptr<MapPoint> const& endPoint,
                                                                  bool isLeft) {
    GeoCoordinate const start = wgsOf(startPoint);
    GeoCoordinate const end = wgsOf(endPoint);
    CartesianCoordinate const s = MapCoordConverter::fromWGS84ToVarmo(start);
    CartesianCoordinate const e = MapCoordConverter::fromWGS84ToVarmo(end);
    double const dx = e.x - s.x;
    double const dy = e.y - s.y;
    double const length = std::sqrt(dy * dy + dx * dx);
    double const step = kCurveStep / length;
    // A pole projects to infinity: the step would be 0 and the sampling
    // would never end.
    if (step >= 1 || !std::isfinite(length) || length / kCurveStep > kMaxCurveSamples) {
        return {copyOf(start), copyOf(end)};
    }

    double const k = isLeft ? -0.5 : 0.5;
    double const cx = (s.x + e.x) * 0.5 + (dy / length) * (k * length);
    double const cy = (s.y + e.y) * 0.5 - (dx / length) * (k * length);
    std::vector<std::shared_ptr<MapPoint>> points;
    points.reserve(static_cast<std::size_t>(std::ceil(1 / step)) + 1);
    for (double t = 0; t < 1; t += step) {
        double const u = 1 - t;
        double const middle = (t + t) * u;
        GeoCoordinate const wgs = MapCoordConverter::fromVarmoToWGS84(
            {u * u * s.x + (middle * cx + t * t * e.x), u * u * s.y + (middle * cy + t * t * e.y)});
        points.push_back(copyOf(wgs));
    }
    points.push_back(copyOf(end));
    return points;
}

}  // namespace varmo::sdk
