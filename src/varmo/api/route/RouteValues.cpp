#include <utility>

#include "varmo/api/route/RouteSegment.h"
#include "varmo/api/route/RouteStyle.h"

namespace varmo::sdk {

PerLevelRouteStyle::PerLevelRouteStyle(std::uint64_t width, std::optional<platform::Color> color,
                                       std::uint64_t strokeWidth, std::optional<platform::Color> strokeColor,
                                       std::int64_t level, std::int64_t patternIndex)
    : width_(width),
      color_(color),
      strokeWidth_(strokeWidth),
      strokeColor_(strokeColor),
      level_(level),
      patternIndex_(patternIndex) {}

std::shared_ptr<PerLevelRouteStyle> PerLevelRouteStyle::create(
    std::uint64_t width, std::optional<platform::Color> color, std::uint64_t strokeWidth,
    std::optional<platform::Color> strokeColor, std::int64_t level, std::int64_t patternIndex) {
    return std::shared_ptr<PerLevelRouteStyle>(
        new PerLevelRouteStyle(width, color, strokeWidth, strokeColor, level, patternIndex));
}

RouteStyle::RouteStyle(std::vector<std::shared_ptr<PerLevelRouteStyle>> styles)
    : styles_(std::move(styles)) {}

std::shared_ptr<RouteStyle> RouteStyle::create(std::vector<std::shared_ptr<PerLevelRouteStyle>> styles) {
    return std::shared_ptr<RouteStyle>(new RouteStyle(std::move(styles)));
}

RoutePattern::RoutePattern(platform::ImagePtr pattern, float distance, platform::ImagePtr symbol,
                           bool pinStart, bool pinEnd)
    : pattern_(std::move(pattern)),
      distance_(distance),
      symbol_(std::move(symbol)),
      pinStart_(pinStart),
      pinEnd_(pinEnd) {}

std::shared_ptr<RoutePattern> RoutePattern::create(platform::ImagePtr pattern, float distance,
                                                   platform::ImagePtr symbol, bool pinStart, bool pinEnd) {
    return std::shared_ptr<RoutePattern>(
        new RoutePattern(std::move(pattern), distance, std::move(symbol), pinStart, pinEnd));
}

RouteSegment::RouteSegment(std::vector<std::shared_ptr<MapPoint>> points, std::uint64_t styleIndex)
    : points_(std::move(points)), styleIndex_(styleIndex) {}

std::shared_ptr<RouteSegment> RouteSegment::create(std::vector<std::shared_ptr<MapPoint>> points,
                                                   std::uint64_t styleIndex) {
    return std::shared_ptr<RouteSegment>(new RouteSegment(std::move(points), styleIndex));
}

}  // namespace varmo::sdk
