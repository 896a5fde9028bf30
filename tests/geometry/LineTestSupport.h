/*
 * Builds ready-made styles and tessellated lines for the line tests, and gives access to the
 * generated corpus. A test picks a style, turns corpus points into float vectors and passes both
 * to makeLine, which tessellates first and then sets the style and cap flags. The styles need no
 * group, since the per-level one is baked straight into a palette of its own.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/GeometryCorpus.h"
#include "varmo/geometry/factory/StyleFactory.h"
#include "varmo/geometry/line/TesselatedLineT.h"
#include "varmo/geometry/style/IStyle.h"
#include "varmo/image/ImageData.h"
#include "DataPaths.h"

namespace varmo::test::line {

using Vector2f = math::algebra::Vector2T<float, float>;
using Line = geometry::line::TesselatedLineT<float>;

struct LineStyleOptions {
    std::uint8_t cap = 0;
    bool dashed = false;
    bool stroke = false;
};

// A per-level style baked into its cell at (4, 4) of a 16 x 8 palette, so its
// palette coordinate is (0.28125, 0.5625): 4608 and 9216 in fixed point.
inline std::shared_ptr<geometry::style::IStyle> lineStyle(LineStyleOptions const& o) {
    geometry::style::StyleData d;
    d.color = image::Color(0x3366CCFFu);
    d.width = 4.0f;
    d.cap = o.cap;
    d.dashId = o.dashed ? 1 : 0;
    d.strokeWidth = o.stroke ? 2.0f : 0.0f;
    d.strokeColor = image::Color(0x000000FFu);
    auto style = geometry::factory::StyleFactory::CreatePalletePerLevelStyle({d});
    auto palette = std::make_shared<image::ImageData>(16u, 8u, image::PixelFormat::RGBA8888);
    style->build(palette, {4, 4, 1, 3});
    return style;
}

// Neither a colour nor a stroke.
inline std::shared_ptr<geometry::style::IStyle> invisibleStyle() {
    // The low byte of a colour is its alpha, so 0x3366CC00 has a hue but nothing to show.
    geometry::style::StyleData d;
    d.color = image::Color(0x3366CC00u);
    d.strokeColor = image::Color(0x00000000u);
    return geometry::factory::StyleFactory::CreatePalleteStyle(d);
}

// The line takes the style as a raw pointer, so the caller must keep the shared_ptr alive for as
// long as the line is used.
inline Line makeLine(std::vector<Vector2f> const& points, geometry::style::IStyle* style, bool startCap,
                     bool endCap) {
    Line line;
    Line::MakeTesselatedLine(&line, 0.0, 1.0, 0.0f, points.begin(), static_cast<int>(points.size()));
    line.style = style;
    line.hasStartCap = startCap;
    line.hasEndCap = endCap;
    return line;
}

inline std::vector<Vector2f> toVectors(std::vector<fixtures::CorpusPoint> const& points) {
    std::vector<Vector2f> out;
    out.reserve(points.size());
    for (auto const& p : points) {
        out.emplace_back(p.x, p.y);
    }
    return out;
}

// The generated corpus, read once per process.
inline fixtures::GeometryCorpus const& corpus() {
    // A local static in an inline function is one object for the whole program, filled on the
    // first call.
    static fixtures::GeometryCorpus const loaded = fixtures::readGeometryCorpus(VARMO_GEOMETRY_CORPUS_FILE);
    return loaded;
}

}  // namespace varmo::test::line
