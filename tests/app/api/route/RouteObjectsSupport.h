#pragma once

#include <memory>
#include <string>
#include <vector>

#include "geometry/StyleTestSupport.h"
#include "varmo/app/api/route/style/RouteStyleData.h"

namespace varmo::test::route {

inline constexpr unsigned kRed = 0xFF0000FFu;
inline constexpr unsigned kGreen = 0x00FF00FFu;
inline constexpr unsigned kBlue = 0x0000FFFFu;
inline constexpr unsigned kYellow = 0xFFFF00FFu;
inline constexpr unsigned kMagenta = 0xFF00FFFFu;

inline app::api::route::style::RouteStyleData routeEntry(int level, unsigned color, float width = 6.0f,
                                                         int patternIndex = -1, float strokeWidth = 0.0f,
                                                         unsigned strokeColor = 0xFFFFFF00u) {
    app::api::route::style::RouteStyleData entry;
    entry.level = level;
    entry.color = image::Color(color);
    entry.width = width;
    entry.patternIndex = patternIndex;
    entry.strokeWidth = strokeWidth;
    entry.strokeColor = image::Color(strokeColor);
    return entry;
}

// A solid `size` x `size` pattern repeated every `distance` pixels.
inline app::api::route::style::PatternData solidPattern(unsigned color, unsigned size = 8, float distance = 24.0f) {
    app::api::route::style::PatternData pattern;
    pattern.pattern = test::style::solidImage(size, size, color);
    pattern.distance = distance;
    return pattern;
}

}  // namespace varmo::test::route
