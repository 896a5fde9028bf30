#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/geometry/style/StyleData.h"
#include "varmo/image/Color.h"

namespace varmo::image {
class ImageData;
}
namespace varmo::geometry::style::pattern {
class IPattern;
}

namespace varmo::app::api::route::style {

using GeometryPatterns = std::vector<std::shared_ptr<geometry::style::pattern::IPattern>>;

// The look of a route line at one level.
struct RouteUnitStyleData {
    float width = 1.0f;
    image::Color color = image::Color(0xFFFFFFFFu);
    // 0 draws no outline.
    float strokeWidth = 0.0f;
    image::Color strokeColor = image::Color(0xFFFFFF00u);
    // Into the set's pattern list; negative: no pattern. An index past the
    // last pattern selects the last one.
    std::int32_t patternIndex = -1;

    geometry::style::StyleData toGeometryData(GeometryPatterns const& patterns) const;
};

// An entry that applies from `level` up to the next entry's level.
struct RouteStyleData {
    std::int32_t level = 0;
    float width = 1.0f;
    image::Color color = image::Color(0xFFFFFFFFu);
    float strokeWidth = 0.0f;
    image::Color strokeColor = image::Color(0xFFFFFF00u);
    std::int32_t patternIndex = -1;

    RouteUnitStyleData unit() const { return {width, color, strokeWidth, strokeColor, patternIndex}; }
    geometry::style::PerLevelStyleData toGeometryData(GeometryPatterns const& patterns) const;
};

// An image repeated along the line with `distance` half points between
// copies (at the scale drawn), its width along the direction of travel, with
// an optional symbol, optionally pinned to the ends of each drawn run.
struct PatternData {
    // Empty when the host gave no image.
    std::shared_ptr<image::ImageData> pattern;
    float distance = 0.0f;
    std::shared_ptr<image::ImageData> symbol;
    bool pinStart = false;
    bool pinEnd = false;

    std::shared_ptr<geometry::style::pattern::IPattern> toGeometryData() const;
};

// A whole route style set: segments name a line style by its index in
// `styles`, each line style being its per-level entries in ascending level
// order.
struct RouteMultiStyleDatas {
    std::string id;
    std::vector<PatternData> patterns;
    std::vector<std::vector<RouteStyleData>> styles;

    // One per-level list per line style, both orders kept.
    std::vector<geometry::style::PerLevelStyleDatas> toGeometryData(GeometryPatterns const& patterns) const;
};

// A set of one line style. A set made from it has no patterns: its
// `patterns` are not carried over.
struct RouteStyleDatas {
    std::string id;
    std::vector<RouteStyleData> styles;
    std::vector<PatternData> patterns;
};

}  // namespace varmo::app::api::route::style
