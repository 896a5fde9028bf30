#include "varmo/app/api/route/style/RouteStyleData.h"

#include <algorithm>

#include "varmo/geometry/factory/StyleFactory.h"
#include "varmo/geometry/style/pattern/IPattern.h"

namespace varmo::app::api::route::style {

geometry::style::StyleData RouteUnitStyleData::toGeometryData(GeometryPatterns const& patterns) const {
    geometry::style::StyleData data;
    data.color = color;
    data.width = width;
    data.strokeColor = strokeColor;
    data.strokeWidth = strokeWidth;
    if (!patterns.empty() && patternIndex >= 0) {
        auto const last = patterns.size() - 1;
        data.pattern = patterns[std::min(static_cast<std::size_t>(patternIndex), last)];
    }
    return data;
}

geometry::style::PerLevelStyleData RouteStyleData::toGeometryData(GeometryPatterns const& patterns) const {
    return {level, unit().toGeometryData(patterns)};
}

std::shared_ptr<geometry::style::pattern::IPattern> PatternData::toGeometryData() const {
    geometry::style::pattern::PatternData data;
    data.image = pattern;
    data.distance = distance;
    data.symbol = symbol;
    data.pinStart = pinStart;
    data.pinEnd = pinEnd;
    return geometry::factory::StyleFactory::CreatePattern(data);
}

std::vector<geometry::style::PerLevelStyleDatas> RouteMultiStyleDatas::toGeometryData(
    GeometryPatterns const& geometryPatterns) const {
    std::vector<geometry::style::PerLevelStyleDatas> result;
    result.reserve(styles.size());
    for (auto const& entries : styles) {
        auto& levels = result.emplace_back();
        levels.reserve(entries.size());
        for (auto const& entry : entries) {
            levels.push_back(entry.toGeometryData(geometryPatterns));
        }
    }
    return result;
}

}  // namespace varmo::app::api::route::style
