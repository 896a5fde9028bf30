#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "varmo/geometry/style/StyleData.h"
#include "varmo/image/Color.h"

namespace varmo::app::api::shape::style {

// The look of one polygon style over a range of levels.
struct PolygonUnitStyleData {
    image::Color color = image::Color(0xFFFFFFFFu);
    // 0 draws no outline at these levels.
    float strokeWidth = 0.0f;
    image::Color strokeColor = image::Color(0xFFFFFF00u);

    geometry::style::StyleData toGeometryData() const {
        geometry::style::StyleData data;
        data.color = color;
        data.width = 0.0f;
        data.strokeWidth = strokeWidth;
        data.strokeColor = strokeColor;
        data.cap = 0;
        return data;
    }
};

// An entry that applies from `level` up to the next entry's level.
struct PolygonStyleData {
    std::int32_t level = 0;
    PolygonUnitStyleData style;

    geometry::style::PerLevelStyleData toGeometryData() const {
        geometry::style::PerLevelStyleData data;
        data.level = level;
        data.data = style.toGeometryData();
        return data;
    }
};

// A style set with one style, index 0.
struct PolygonStyleDatas {
    std::string id;
    std::vector<PolygonStyleData> styles;
};

// A style set with several styles; the outer index is the style index the
// polygons name.
struct PolygonMultiStyleDatas {
    std::string id;
    std::vector<std::vector<PolygonStyleData>> styles;

    // One entry list per style index, in order.
    std::vector<geometry::style::PerLevelStyleDatas> toGeometryData() const {
        std::vector<geometry::style::PerLevelStyleDatas> result;
        result.reserve(styles.size());
        for (auto const& entries : styles) {
            auto& levels = result.emplace_back();
            levels.reserve(entries.size());
            for (auto const& entry : entries) {
                levels.push_back(entry.toGeometryData());
            }
        }
        return result;
    }
};

}  // namespace varmo::app::api::shape::style
