/*
 * Builds the values that describe a route, from per-level styles and patterns to segments and
 * options, and holds the two checks on a route's segments. The create functions here do not check
 * widths or points; that happens when the values are handed to RouteManager::addRouteStyleSet,
 * RouteLayer::addRoute or Route::changeStyleAndData. isValid asks whether some segment is long
 * enough to be a line, refusedSegments whether a path must be turned down.
 */
#include <algorithm>
#include <utility>

#include "varmo/api/route/RouteOptions.h"
#include "varmo/api/route/RouteSegment.h"
#include "varmo/api/route/RouteStyle.h"
#include "varmo/api/view/ValueChecks.h"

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
    return detail::Creation<PerLevelRouteStyle>::make(width, color, strokeWidth, strokeColor, level,
                                                      patternIndex);
}

std::shared_ptr<PerLevelRouteStyle> PerLevelRouteStyle::create(std::uint64_t width,
                                                               std::optional<platform::Color> color,
                                                               std::int64_t level, std::int64_t patternIndex) {
    // A style without a stroke is one with stroke width 0 and a clear stroke colour, so both
    // overloads end in the same constructor.
    return create(width, color, 0, platform::Color::clear(), level, patternIndex);
}

RouteStyle::RouteStyle(std::vector<std::shared_ptr<PerLevelRouteStyle>> styles)
    : styles_(std::move(styles)) {}

std::shared_ptr<RouteStyle> RouteStyle::create(std::vector<std::shared_ptr<PerLevelRouteStyle>> styles) {
    return detail::Creation<RouteStyle>::make(std::move(styles));
}

std::shared_ptr<RouteStyleSet> RouteStyleSet::create(std::string styleID) {
    return detail::Creation<RouteStyleSet>::make(std::move(styleID));
}

std::shared_ptr<RouteStyleSet> RouteStyleSet::create(std::string styleID,
                                                     std::vector<std::shared_ptr<RouteStyle>> const& styles) {
    auto set = create(std::move(styleID));
    // Goes through addStyle in list order, so styles given here are treated like ones added one by
    // one.
    for (auto const& style : styles) {
        set->addStyle(style);
    }
    return set;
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
    return detail::Creation<RoutePattern>::make(std::move(pattern), distance, std::move(symbol), pinStart,
                                                pinEnd);
}

RouteSegment::RouteSegment(std::vector<std::shared_ptr<MapPoint>> points, std::uint64_t styleIndex)
    : points_(std::move(points)), styleIndex_(styleIndex) {}

std::shared_ptr<RouteSegment> RouteSegment::create(std::vector<std::shared_ptr<MapPoint>> points,
                                                   std::uint64_t styleIndex) {
    return detail::Creation<RouteSegment>::make(std::move(points), styleIndex);
}

// Returns the reason for the first bad segment, or none. Its callers refuse their whole request on
// a reason.
std::optional<std::string> detail::refusedSegments(std::vector<std::shared_ptr<RouteSegment>> const& segments) {
    for (std::size_t i = 0; i < segments.size(); ++i) {
        // Null segments are passed over, not refused, and stay in the list the bridge receives.
        // The index still counts them: with {null, good, bad} the reason speaks of "segment 2".
        if (!segments[i]) {
            continue;
        }
        if (auto bad = refusedGeometryPath("segment " + std::to_string(i), segments[i]->points())) {
            return bad;
        }
    }
    return std::nullopt;
}

// Segments of 1 and 3 points pass together, while 1 and 1, or an empty list, do not. Coordinates
// are not looked at.
bool RouteOptions::isValid() const {
    return std::any_of(segments_.begin(), segments_.end(),
                       [](auto const& segment) { return segment && segment->points().size() >= 2; });
}

std::shared_ptr<RouteOptions> RouteOptions::create(std::string styleID, std::int64_t zOrder) {
    // Without a route ID, RouteLayer::addRoute generates one.
    return detail::Creation<RouteOptions>::make(std::nullopt, std::move(styleID), zOrder);
}

std::shared_ptr<RouteOptions> RouteOptions::create(std::string routeID, std::string styleID,
                                                   std::int64_t zOrder) {
    // A given ID is used as it is, and addRoute refuses it if its table already holds it.
    return detail::Creation<RouteOptions>::make(std::move(routeID), std::move(styleID), zOrder);
}

}  // namespace varmo::sdk
