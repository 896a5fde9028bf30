#pragma once

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "support/ScopedTempDir.h"
#include "support/TestEngine.h"
#include "support/TestRenderView.h"
#include "varmo/app/api/IApiObject.h"
#include "varmo/app/api/shape/style/PolygonStyle.h"
#include "varmo/app/api/shape/style/PolylineStyle.h"
#include "varmo/geometry/factory/StyleFactory.h"
#include "varmo/geometry/style/IStyle.h"
#include "varmo/geometry/style/IStyles.h"
#include "varmo/geometry/style/IStylesSet.h"
#include "varmo/image/ImageData.h"

namespace varmo::test::shape {

using app::api::shape::style::PolygonMultiStyleDatas;
using app::api::shape::style::PolygonStyle;
using app::api::shape::style::PolygonStyleData;
using app::api::shape::style::PolylineMultiStyleDatas;
using app::api::shape::style::PolylineStyle;
using app::api::shape::style::PolylineStyleData;

inline constexpr unsigned kHidden = 0xFFFFFF00u;
inline constexpr unsigned kRed = 0xFF0000FFu;
inline constexpr unsigned kBlue = 0x0000FFFFu;
inline constexpr unsigned kGreen = 0x00FF00FFu;

// An engine (for its application description), a render view without a
// device and the styles set a vector manager shares between its style sets.
struct ShapeRig {
    ShapeRig() { stylesSet->initialize(); }

    template <class Style, class Datas>
    std::shared_ptr<Style> makeStyle(Datas const& datas) {
        auto style = std::make_shared<Style>(&engine, &view, datas, stylesSet);
        style->initialize();
        return style;
    }

    ScopedTempDir dir{"shape"};
    TestEngine engine{dir.path(), dir.path()};
    TestRenderView view;
    std::shared_ptr<geometry::style::IStylesSet> stylesSet = geometry::factory::StyleFactory::CreateStylesSet();
};

// What the background worker does: initialise on a thread of its own.
inline void initializeOnWorker(app::api::IApiObject& object) {
    std::thread worker([&object] { object.initialize(); });
    worker.join();
}

inline PolygonStyleData polygonEntry(int level, unsigned int color, float strokeWidth = 0.0f,
                                     unsigned int strokeColor = 0xFFFFFF00u) {
    PolygonStyleData entry;
    entry.level = level;
    entry.style.color = image::Color(color);
    entry.style.strokeWidth = strokeWidth;
    entry.style.strokeColor = image::Color(strokeColor);
    return entry;
}

inline PolylineStyleData lineEntry(int level, unsigned int color, float width = 2.0f, float strokeWidth = 0.0f,
                                   unsigned int strokeColor = 0xFFFFFF00u, int dashIndex = -1) {
    PolylineStyleData entry;
    entry.level = level;
    entry.style.color = image::Color(color);
    entry.style.width = width;
    entry.style.strokeWidth = strokeWidth;
    entry.style.strokeColor = image::Color(strokeColor);
    entry.style.dashIndex = dashIndex;
    return entry;
}

// The palette texel of `style` at `level`: row 0 the colour, row 1 the
// outline colour, row 2 the widths and the dash number. Packed 0xRRGGBBAA.
inline unsigned int paletteTexel(geometry::style::IStyles const& palette, geometry::style::IStyle const& style,
                                 int level, int row) {
    auto const& image = *palette.getImage();
    auto const uv = style.getLeftTopUv();
    int const x = static_cast<int>(std::floor(uv.x * static_cast<float>(image.getWidth()))) + level;
    int const y = static_cast<int>(std::floor(uv.y * static_cast<float>(image.getHeight()))) + row;
    unsigned char const* p =
        image.getConstBuffer() + static_cast<std::size_t>(y) * image.getLineByteLength() + std::size_t(x) * 4u;
    return (unsigned(p[0]) << 24) | (unsigned(p[1]) << 16) | (unsigned(p[2]) << 8) | unsigned(p[3]);
}

}  // namespace varmo::test::shape
