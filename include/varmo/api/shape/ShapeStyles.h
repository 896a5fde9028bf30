#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/api/shape/ShapeTypes.h"
#include "varmo/api/view/SharedCreation.h"
#include "varmo/platform/Color.h"

namespace varmo::sdk {

// Style sets of polygon and polyline shapes: a set holds styles, a style its
// per-level entries. Plain values the registering manager hands to the
// bridge, which reads them back when its command runs; only the widths are
// checked, at registration (empty lists, repeated levels and zero widths
// pass as they are).

/// One zoom level's look of a polygon.
class PerLevelPolygonStyle {
public:
    /// The values as given.
    static std::shared_ptr<PerLevelPolygonStyle> create(platform::Color color, std::uint64_t strokeWidth,
                                                        platform::Color strokeColor, std::int64_t level);
    /// No outline: stroke width 0 and the clear colour.
    static std::shared_ptr<PerLevelPolygonStyle> create(platform::Color color, std::int64_t level);

    PerLevelPolygonStyle(PerLevelPolygonStyle const&) = delete;
    PerLevelPolygonStyle& operator=(PerLevelPolygonStyle const&) = delete;

    /// The fill's colour.
    platform::Color color() const { return color_; }
    /// The outline along the polygon's edges: a band reaching this many
    /// points to each side of an edge; 0 draws none. At most 127: twice the
    /// value is one byte of the engine's palette (see
    /// ShapeManager::addPolygonStyleSet).
    std::uint64_t strokeWidth() const { return strokeWidth_; }
    /// The outline's colour.
    platform::Color strokeColor() const { return strokeColor_; }
    /// The map level (zoom step) from which the entry applies, up to the
    /// next entry's level; the engine takes the low 32 bits.
    std::int64_t level() const { return level_; }

private:
    friend class detail::Creation<PerLevelPolygonStyle>;
    PerLevelPolygonStyle(platform::Color color, std::uint64_t strokeWidth, platform::Color strokeColor,
                         std::int64_t level);

    platform::Color color_;
    std::uint64_t strokeWidth_;
    platform::Color strokeColor_;
    std::int64_t level_;
};

/// One look of a polygon: an entry per zoom level, in the host's order.
class PolygonStyle {
public:
    /// The entries as given, listed by ascending level; null entries are
    /// not checked here.
    static std::shared_ptr<PolygonStyle> create(std::vector<std::shared_ptr<PerLevelPolygonStyle>> styles);

    PolygonStyle(PolygonStyle const&) = delete;
    PolygonStyle& operator=(PolygonStyle const&) = delete;

    /// The per-level entries, in the host's order.
    std::vector<std::shared_ptr<PerLevelPolygonStyle>> const& styles() const { return styles_; }

private:
    friend class detail::Creation<PolygonStyle>;
    explicit PolygonStyle(std::vector<std::shared_ptr<PerLevelPolygonStyle>> styles);

    std::vector<std::shared_ptr<PerLevelPolygonStyle>> styles_;
};

/// The looks a polygon shape picks from by its polygons' style indices.
class PolygonStyleSet {
public:
    /// A set without styles, to be filled with addStyle.
    static std::shared_ptr<PolygonStyleSet> create(std::string styleSetID);
    /// Appends the styles as addStyle does, in list order.
    static std::shared_ptr<PolygonStyleSet> create(std::string styleSetID,
                                                   std::vector<std::shared_ptr<PolygonStyle>> const& styles);

    PolygonStyleSet(PolygonStyleSet const&) = delete;
    PolygonStyleSet& operator=(PolygonStyleSet const&) = delete;

    /// The ID a shape's options name; the engine keeps the first set it is
    /// given under an ID.
    std::string const& styleSetID() const { return styleSetID_; }
    /// The styles; a polygon's style index counts from 0 into this list.
    std::vector<std::shared_ptr<PolygonStyle>> const& styles() const { return styles_; }
    /// Appends at the end (the same style may occur more than once); an empty
    /// style is not appended, so no index of the set names nothing.
    void addStyle(std::shared_ptr<PolygonStyle> style);

private:
    friend class detail::Creation<PolygonStyleSet>;
    explicit PolygonStyleSet(std::string styleSetID);

    std::string styleSetID_;
    std::vector<std::shared_ptr<PolygonStyle>> styles_;
};

/// One zoom level's look of a polyline: a body and an outline along it.
class PerLevelPolylineStyle {
public:
    /// The values as given.
    static std::shared_ptr<PerLevelPolylineStyle> create(platform::Color bodyColor, std::uint64_t bodyWidth,
                                                         platform::Color strokeColor, std::uint64_t strokeWidth,
                                                         std::int64_t level);
    /// No outline: the clear colour and stroke width 0.
    static std::shared_ptr<PerLevelPolylineStyle> create(platform::Color bodyColor, std::uint64_t bodyWidth,
                                                         std::int64_t level);

    PerLevelPolylineStyle(PerLevelPolylineStyle const&) = delete;
    PerLevelPolylineStyle& operator=(PerLevelPolylineStyle const&) = delete;

    /// The body's colour.
    platform::Color bodyColor() const { return bodyColor_; }
    /// The body's width in points: the engine takes the value as a half
    /// width in half points (pixels of a scale-2 screen), which comes to the
    /// same. The width plus twice the stroke width is at most 255 (see
    /// ShapeManager::addPolylineStyleSet).
    std::uint64_t bodyWidth() const { return bodyWidth_; }
    /// The outline's colour.
    platform::Color strokeColor() const { return strokeColor_; }
    /// The outline's width in points, beyond the body on each side; 0 draws
    /// none.
    std::uint64_t strokeWidth() const { return strokeWidth_; }
    /// As PerLevelPolygonStyle::level.
    std::int64_t level() const { return level_; }

private:
    friend class detail::Creation<PerLevelPolylineStyle>;
    PerLevelPolylineStyle(platform::Color bodyColor, std::uint64_t bodyWidth, platform::Color strokeColor,
                          std::uint64_t strokeWidth, std::int64_t level);

    platform::Color bodyColor_;
    std::uint64_t bodyWidth_;
    platform::Color strokeColor_;
    std::uint64_t strokeWidth_;
    std::int64_t level_;
};

/// One look of a polyline: an entry per zoom level, in the host's order.
class PolylineStyle {
public:
    /// As PolygonStyle::create.
    static std::shared_ptr<PolylineStyle> create(std::vector<std::shared_ptr<PerLevelPolylineStyle>> styles);

    PolylineStyle(PolylineStyle const&) = delete;
    PolylineStyle& operator=(PolylineStyle const&) = delete;

    /// The per-level entries, in the host's order.
    std::vector<std::shared_ptr<PerLevelPolylineStyle>> const& styles() const { return styles_; }

private:
    friend class detail::Creation<PolylineStyle>;
    explicit PolylineStyle(std::vector<std::shared_ptr<PerLevelPolylineStyle>> styles);

    std::vector<std::shared_ptr<PerLevelPolylineStyle>> styles_;
};

/// The looks a polyline shape picks from, and how all of their lines end.
class PolylineStyleSet {
public:
    /// No styles, square ends.
    static std::shared_ptr<PolylineStyleSet> create(std::string styleSetID);
    /// Appends the styles as addStyle does, in list order.
    static std::shared_ptr<PolylineStyleSet> create(std::string styleSetID,
                                                    std::vector<std::shared_ptr<PolylineStyle>> const& styles,
                                                    PolylineCapType capType);

    PolylineStyleSet(PolylineStyleSet const&) = delete;
    PolylineStyleSet& operator=(PolylineStyleSet const&) = delete;

    /// As PolygonStyleSet::styleSetID.
    std::string const& styleSetID() const { return styleSetID_; }
    /// The styles; a line's style index counts from 0 into this list.
    std::vector<std::shared_ptr<PolylineStyle>> const& styles() const { return styles_; }
    /// How every line of the set ends; Square unless given at creation.
    PolylineCapType capType() const { return capType_; }
    /// As PolygonStyleSet::addStyle.
    void addStyle(std::shared_ptr<PolylineStyle> style);

private:
    friend class detail::Creation<PolylineStyleSet>;
    explicit PolylineStyleSet(std::string styleSetID);

    std::string styleSetID_;
    std::vector<std::shared_ptr<PolylineStyle>> styles_;
    PolylineCapType capType_ = PolylineCapType::Square;
};

}  // namespace varmo::sdk
