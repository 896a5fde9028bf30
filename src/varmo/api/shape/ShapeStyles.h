#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/api/shape/ShapeTypes.h"
#include "varmo/platform/Color.h"

namespace varmo::sdk {

// Style sets of polygon and polyline shapes: a set holds styles, a style its
// per-level entries. Plain values the registering manager hands to the
// bridge, which reads them back when its command runs; nothing is checked
// (empty lists, repeated levels and zero widths pass as they are).

/// One zoom level's look of a polygon.
class PerLevelPolygonStyle {
public:
    static std::shared_ptr<PerLevelPolygonStyle> create(platform::Color color, std::uint64_t strokeWidth,
                                                        platform::Color strokeColor, std::int64_t level);
    /// No outline: stroke width 0 and the clear colour.
    static std::shared_ptr<PerLevelPolygonStyle> create(platform::Color color, std::int64_t level);

    PerLevelPolygonStyle(PerLevelPolygonStyle const&) = delete;
    PerLevelPolygonStyle& operator=(PerLevelPolygonStyle const&) = delete;

    platform::Color color() const { return color_; }
    std::uint64_t strokeWidth() const { return strokeWidth_; }
    platform::Color strokeColor() const { return strokeColor_; }
    std::int64_t level() const { return level_; }

private:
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
    static std::shared_ptr<PolygonStyle> create(std::vector<std::shared_ptr<PerLevelPolygonStyle>> styles);

    PolygonStyle(PolygonStyle const&) = delete;
    PolygonStyle& operator=(PolygonStyle const&) = delete;

    std::vector<std::shared_ptr<PerLevelPolygonStyle>> const& styles() const { return styles_; }

private:
    explicit PolygonStyle(std::vector<std::shared_ptr<PerLevelPolygonStyle>> styles);

    std::vector<std::shared_ptr<PerLevelPolygonStyle>> styles_;
};

/// The looks a polygon shape picks from by its polygons' style indices.
class PolygonStyleSet {
public:
    static std::shared_ptr<PolygonStyleSet> create(std::string styleSetID);
    /// Appends the styles as addStyle does, in list order.
    static std::shared_ptr<PolygonStyleSet> create(std::string styleSetID,
                                                   std::vector<std::shared_ptr<PolygonStyle>> const& styles);

    PolygonStyleSet(PolygonStyleSet const&) = delete;
    PolygonStyleSet& operator=(PolygonStyleSet const&) = delete;

    std::string const& styleSetID() const { return styleSetID_; }
    std::vector<std::shared_ptr<PolygonStyle>> const& styles() const { return styles_; }
    /// Appends at the end (the same style may occur more than once); an empty
    /// style is not appended, so no index of the set names nothing.
    void addStyle(std::shared_ptr<PolygonStyle> style);

private:
    explicit PolygonStyleSet(std::string styleSetID);

    std::string styleSetID_;
    std::vector<std::shared_ptr<PolygonStyle>> styles_;
};

/// One zoom level's look of a polyline: a body and an outline along it.
class PerLevelPolylineStyle {
public:
    static std::shared_ptr<PerLevelPolylineStyle> create(platform::Color bodyColor, std::uint64_t bodyWidth,
                                                         platform::Color strokeColor, std::uint64_t strokeWidth,
                                                         std::int64_t level);
    /// No outline: the clear colour and stroke width 0.
    static std::shared_ptr<PerLevelPolylineStyle> create(platform::Color bodyColor, std::uint64_t bodyWidth,
                                                         std::int64_t level);

    PerLevelPolylineStyle(PerLevelPolylineStyle const&) = delete;
    PerLevelPolylineStyle& operator=(PerLevelPolylineStyle const&) = delete;

    platform::Color bodyColor() const { return bodyColor_; }
    std::uint64_t bodyWidth() const { return bodyWidth_; }
    platform::Color strokeColor() const { return strokeColor_; }
    std::uint64_t strokeWidth() const { return strokeWidth_; }
    std::int64_t level() const { return level_; }

private:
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
    static std::shared_ptr<PolylineStyle> create(std::vector<std::shared_ptr<PerLevelPolylineStyle>> styles);

    PolylineStyle(PolylineStyle const&) = delete;
    PolylineStyle& operator=(PolylineStyle const&) = delete;

    std::vector<std::shared_ptr<PerLevelPolylineStyle>> const& styles() const { return styles_; }

private:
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

    std::string const& styleSetID() const { return styleSetID_; }
    std::vector<std::shared_ptr<PolylineStyle>> const& styles() const { return styles_; }
    PolylineCapType capType() const { return capType_; }
    /// As PolygonStyleSet::addStyle.
    void addStyle(std::shared_ptr<PolylineStyle> style);

private:
    explicit PolylineStyleSet(std::string styleSetID);

    std::string styleSetID_;
    std::vector<std::shared_ptr<PolylineStyle>> styles_;
    PolylineCapType capType_ = PolylineCapType::Square;
};

}  // namespace varmo::sdk
