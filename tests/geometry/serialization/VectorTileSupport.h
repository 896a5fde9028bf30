#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "varmo/base/container/ByteArray.h"
#include "varmo/geometry/buffer/DFVertexT.h"
#include "varmo/geometry/factory/StyleFactory.h"
#include "varmo/geometry/style/IStyles.h"
#include "varmo/geometry/style/IStylesSet.h"
#include "varmo/geometry/style/StyleData.h"
#include "varmo/image/Color.h"

namespace varmo::test::serialization {

using Vertex = geometry::buffer::DFVertexT<float>;

inline constexpr unsigned int kRoadBody = 0x2040E0FFu;    // blue body
inline constexpr unsigned int kRoadStroke = 0x20C040FFu;  // green stroke
inline constexpr unsigned int kAreaFill = 0xE03020FFu;    // red fill
inline constexpr unsigned int kPlainBody = 0xE0E020FFu;   // yellow, no stroke

// Style ids of the "road" group.
inline constexpr std::uint16_t kStrokedRoad = 0;
inline constexpr std::uint16_t kPlainRoad = 1;

// One style for every level 0 .. 20 of its group. Widths are half widths in
// pixels.
inline std::shared_ptr<geometry::style::IStyle> everyLevel(unsigned int colour, float width, float strokeWidth = 0.0f,
                                                           unsigned int strokeColour = 0xFFFFFF00u,
                                                           std::uint8_t cap = 0) {
    geometry::style::StyleData d;
    d.color = image::Color(colour);
    d.width = width;
    d.strokeWidth = strokeWidth;
    d.strokeColor = image::Color(strokeColour);
    d.cap = cap;
    return geometry::factory::StyleFactory::CreatePalletePerLevelStyle(std::vector<geometry::style::StyleData>(21, d));
}

// A valid set named `setName` with two baked groups: "road" (a stroked style
// 0 and an unstroked style 1) and "area" (a plain fill style 0).
inline std::shared_ptr<geometry::style::IStylesSet> makeVectorStylesSet(std::string const& setName,
                                                                        float roadWidth = 3.0f,
                                                                        float roadStroke = 2.0f) {
    using geometry::factory::StyleFactory;
    auto set = StyleFactory::CreateStylesSet();
    set->setName(setName);
    set->initialize();
    auto road = StyleFactory::CreatePalletePerLevelStyles("road", 0, 20, {});
    road->addStyle(kStrokedRoad, everyLevel(kRoadBody, roadWidth, roadStroke, kRoadStroke));
    road->addStyle(kPlainRoad, everyLevel(kPlainBody, roadWidth));
    set->addStyles(road);
    auto area = StyleFactory::CreatePalletePerLevelStyles("area", 0, 20, {});
    area->addStyle(0, everyLevel(kAreaFill, 1.0f));
    set->addStyles(area);
    return set;
}

// The records of a vertex byte array.
inline std::vector<Vertex> verticesOf(base::container::ByteArray const& bytes) {
    std::vector<Vertex> out(bytes.getLength() / sizeof(Vertex));
    if (!out.empty()) {
        std::memcpy(out.data(), bytes.getBegin(), out.size() * sizeof(Vertex));
    }
    return out;
}

inline std::vector<std::uint16_t> indicesOf(base::container::ByteArray const& bytes) {
    std::vector<std::uint16_t> out(bytes.getLength() / 2);
    if (!out.empty()) {
        std::memcpy(out.data(), bytes.getBegin(), out.size() * 2);
    }
    return out;
}

inline bool sameBytes(Vertex const& a, Vertex const& b) { return std::memcmp(&a, &b, sizeof(Vertex)) == 0; }

}  // namespace varmo::test::serialization
