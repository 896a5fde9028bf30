#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "varmo/api/view/SharedCreation.h"
#include "varmo/platform/Color.h"
#include "varmo/platform/Image.h"

namespace varmo::sdk {

// The looks of a route as a host registers them: a set holds styles, a style
// holds one entry per zoom level, an entry may name a pattern (an image
// repeated along the line) by its place in the set's pattern list. Styles,
// entries and patterns never change once made; a set grows until it is
// registered, which hands the bridge its lists as they stand then. Only the
// widths are checked, at registration: empty lists, zero widths and indices
// that name nothing pass as they are.

/// One zoom level's look of a route line and its outline.
class PerLevelRouteStyle {
public:
    /// An absent colour leaves the engine's default (opaque white for the
    /// line, clear white for the outline).
    static std::shared_ptr<PerLevelRouteStyle> create(std::uint64_t width,
                                                      std::optional<platform::Color> color,
                                                      std::uint64_t strokeWidth,
                                                      std::optional<platform::Color> strokeColor,
                                                      std::int64_t level, std::int64_t patternIndex);
    /// Without an outline: stroke width 0, clear stroke colour.
    static std::shared_ptr<PerLevelRouteStyle> create(std::uint64_t width,
                                                      std::optional<platform::Color> color,
                                                      std::int64_t level, std::int64_t patternIndex);

    PerLevelRouteStyle(PerLevelRouteStyle const&) = delete;
    PerLevelRouteStyle& operator=(PerLevelRouteStyle const&) = delete;

    /// The line's width in points: the engine takes the value as a half
    /// width in half points (pixels of a scale-2 screen), which comes to the
    /// same. The width plus twice the stroke width is at most 255 (see
    /// RouteManager::addRouteStyleSet).
    std::uint64_t width() const { return width_; }
    /// The line's colour; none for the engine's default.
    std::optional<platform::Color> const& color() const { return color_; }
    /// The outline's width in points, beyond the line on each side; 0 draws
    /// none.
    std::uint64_t strokeWidth() const { return strokeWidth_; }
    /// The outline's colour; none for the engine's default.
    std::optional<platform::Color> const& strokeColor() const { return strokeColor_; }
    /// The map level (zoom step) from which the entry applies, up to the
    /// next entry's level; the engine takes the low 32 bits.
    std::int64_t level() const { return level_; }
    /// Negative: no pattern. Otherwise an index into the set's patterns; an
    /// index past the last picks the last. The engine takes the low 32 bits.
    std::int64_t patternIndex() const { return patternIndex_; }

private:
    friend class detail::Creation<PerLevelRouteStyle>;
    PerLevelRouteStyle(std::uint64_t width, std::optional<platform::Color> color, std::uint64_t strokeWidth,
                       std::optional<platform::Color> strokeColor, std::int64_t level,
                       std::int64_t patternIndex);

    std::uint64_t width_;
    std::optional<platform::Color> color_;
    std::uint64_t strokeWidth_;
    std::optional<platform::Color> strokeColor_;
    std::int64_t level_;
    std::int64_t patternIndex_;
};

/// One look of a route: its entries per zoom level, in the host's order.
class RouteStyle {
public:
    /// The entries as given, listed by ascending level.
    static std::shared_ptr<RouteStyle> create(std::vector<std::shared_ptr<PerLevelRouteStyle>> styles);

    RouteStyle(RouteStyle const&) = delete;
    RouteStyle& operator=(RouteStyle const&) = delete;

    /// The per-level entries, in the host's order.
    std::vector<std::shared_ptr<PerLevelRouteStyle>> const& styles() const { return styles_; }

private:
    friend class detail::Creation<RouteStyle>;
    explicit RouteStyle(std::vector<std::shared_ptr<PerLevelRouteStyle>> styles);

    std::vector<std::shared_ptr<PerLevelRouteStyle>> styles_;
};

/// An image repeated along a route with `distance` half points between
/// copies, with an optional symbol, optionally pinned to the start and the
/// end of the route. The images lie along the line as they are read: their
/// width along the direction of travel, their top on its left.
class RoutePattern {
public:
    /// The values as given.
    static std::shared_ptr<RoutePattern> create(platform::ImagePtr pattern, float distance,
                                                platform::ImagePtr symbol, bool pinStart, bool pinEnd);

    RoutePattern(RoutePattern const&) = delete;
    RoutePattern& operator=(RoutePattern const&) = delete;

    /// The repeated image; null draws none.
    platform::ImagePtr const& pattern() const { return pattern_; }
    /// The gap between repeats along the line, in half points (pixels of a
    /// scale-2 screen) at the scale of the map level shown; the images are
    /// drawn one image pixel to a half point.
    float distance() const { return distance_; }
    /// May be empty.
    platform::ImagePtr const& symbol() const { return symbol_; }
    /// Whether an image is pinned to the start, and to the end, of each
    /// drawn run of the route.
    ///@{
    bool pinStart() const { return pinStart_; }
    bool pinEnd() const { return pinEnd_; }
    ///@}

private:
    friend class detail::Creation<RoutePattern>;
    RoutePattern(platform::ImagePtr pattern, float distance, platform::ImagePtr symbol, bool pinStart,
                 bool pinEnd);

    platform::ImagePtr pattern_;
    float distance_;
    platform::ImagePtr symbol_;
    bool pinStart_;
    bool pinEnd_;
};

/// What RouteManager::addRouteStyleSet registers under `styleSetID`: a
/// segment's style index counts in `styles`, an entry's pattern index in
/// `patterns`, both in the order added. Duplicates are kept; additions after
/// the registration do not reach the engine.
class RouteStyleSet {
public:
    /// An empty set under the ID, filled with addStyle and addPattern.
    static std::shared_ptr<RouteStyleSet> create(std::string styleID);
    /// As create(styleID) followed by addStyle of each style in order.
    static std::shared_ptr<RouteStyleSet> create(std::string styleID,
                                                 std::vector<std::shared_ptr<RouteStyle>> const& styles);

    RouteStyleSet(RouteStyleSet const&) = delete;
    RouteStyleSet& operator=(RouteStyleSet const&) = delete;

    /// The ID a route's options name (RouteOptions::styleID).
    std::string const& styleSetID() const { return styleSetID_; }
    /// The styles, in the order added.
    std::vector<std::shared_ptr<RouteStyle>> const& styles() const { return styles_; }
    /// The patterns, in the order added.
    std::vector<std::shared_ptr<RoutePattern>> const& patterns() const { return patterns_; }

    /// Append at the end; a null entry is appended too.
    ///@{
    void addStyle(std::shared_ptr<RouteStyle> style) { styles_.push_back(std::move(style)); }
    void addPattern(std::shared_ptr<RoutePattern> pattern) { patterns_.push_back(std::move(pattern)); }
    ///@}

private:
    friend class detail::Creation<RouteStyleSet>;
    explicit RouteStyleSet(std::string styleID) : styleSetID_(std::move(styleID)) {}

    std::string styleSetID_;
    std::vector<std::shared_ptr<RouteStyle>> styles_;
    std::vector<std::shared_ptr<RoutePattern>> patterns_;
};

}  // namespace varmo::sdk
