// Registers arbitrary bytes as a font, then lays out and draws a fixed text
// with and without an outline. Any crash, leak or out-of-bounds access is a
// finding.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "varmo/geometry/font/FontRenderer.h"
#include "varmo/geometry/font/FtCacheContext.h"
#include "varmo/image/ImageData.h"

using namespace varmo::geometry::font;

namespace {

std::shared_ptr<varmo::base::container::ByteArray> copyOf(const std::uint8_t* data, std::size_t size) {
    auto* bytes = new unsigned char[size == 0 ? 1 : size];
    if (size != 0) std::memcpy(bytes, data, size);
    return std::make_shared<varmo::base::container::ByteArray>(bytes, static_cast<unsigned int>(size));
}

void layOutAndDraw(FontRenderer& renderer, int stroke, bool emoji) {
    RenderGlyphOption option;
    option.size = 18;
    option.stroke = stroke;
    option.maxWidth = 120;
    option.useEmoji = emoji;
    TextGlyphsInfo info;
    renderer.renderTextGlyphs(&info, "Fuzz Str. 12 \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xE4\xB8\xAD \xF0\x9F\x98\x80", option);
    varmo::image::ImageData image(96, 24, varmo::image::PixelFormat::RGBA8888);
    RenderBitmapOption draw;
    draw.stroke = stroke;
    if (stroke > 0) {
        renderer.glyphToBitmapWithStroke(&image, {-3, 2}, info, draw);
    } else {
        renderer.glyphToBitmap(&image, {-3, 2}, info, draw);
    }
    GlyphInfo one;
    if (renderer.renderCharGlyph(&one, L'W', option, nullptr)) FtCacheContext::doneGlphy(one.glyphs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto context = std::make_shared<FtCacheContext>();
    if (!context->initialize(FontCacheOption{})) return 0;
    auto bytes = copyOf(data, size);

    FontRenderer renderer;
    renderer.setFtCacheContext(context);
    if (!renderer.loadFontFromMemory("Fuzz", bytes)) {
        // Bytes FreeType refuses still reach the cache when registered
        // directly; every lookup must fail cleanly.
        context->lookupFaceInCache("Fuzz", bytes);
        if (auto shaper = context->createShaper("Fuzz")) shaper->shapeText("abc", FtGlyphScaleInfo{16, 16, 1}, 0x25A1);
        if (FT_Glyph glyph = context->lookupGlyphInCache("Fuzz", FtGlyphScaleInfo{16, 16, 1}, 1)) {
            context->returnGlyphToCache(glyph);
        }
        return 0;
    }
    // The same bytes serve as their own colour fallback.
    context->lookupFaceInCache("FuzzEmoji", bytes);
    renderer.setEmojiFontName("FuzzEmoji");
    layOutAndDraw(renderer, 0, false);
    layOutAndDraw(renderer, 2, false);
    layOutAndDraw(renderer, 0, true);
    return 0;
}
