/*
 * Prepares the font data the tests share and makes glyph bitmaps comparable. File bytes run from
 * fileBytes through bytesOf into the context and renderer that makeRenderer joins, and pixelsOf
 * copies a rendered glyph back out as plain bytes. Problems are recorded as test failures instead
 * of thrown, so the caller still gets an object and goes on.
 */
#include "geometry/font/FontFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace varmo::test::font {

std::vector<unsigned char> fileBytes(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::shared_ptr<base::container::ByteArray> bytesOf(std::vector<unsigned char> const& bytes) {
    // Empty input still allocates one byte, while size and length stay 0.
    auto* data = new unsigned char[bytes.empty() ? 1 : bytes.size()];
    std::copy(bytes.begin(), bytes.end(), data);
    auto array = std::make_shared<base::container::ByteArray>(data, static_cast<unsigned int>(bytes.size()));
    array->setLength(static_cast<unsigned int>(bytes.size()));
    return array;
}

std::shared_ptr<base::container::ByteArray> readFont(std::string const& path) { return bytesOf(fileBytes(path)); }

std::shared_ptr<geometry::font::FtCacheContext> makeContext() {
    auto context = std::make_shared<geometry::font::FtCacheContext>();
    EXPECT_TRUE(context->initialize(geometry::font::FontCacheOption{}));
    return context;
}

std::shared_ptr<geometry::font::FontRenderer> makeRenderer(
    std::shared_ptr<geometry::font::FtCacheContext> const& context, std::string const& name, std::string const& path) {
    auto renderer = std::make_shared<geometry::font::FontRenderer>();
    // The context comes first because both fonts are registered through it; the colour face must
    // be there under the name the renderer is given for emoji.
    EXPECT_TRUE(renderer->setFtCacheContext(context));
    EXPECT_TRUE(context->lookupFaceInCache(kColourFontName, readFont(kColourFont)));
    renderer->setEmojiFontName(kColourFontName);
    EXPECT_TRUE(renderer->loadFontFromMemory(name, readFont(path)));
    return renderer;
}

// The cast holds only for a glyph already converted to a bitmap, not for an outline.
FT_Bitmap const& bitmapOf(FT_Glyph glyph) { return reinterpret_cast<FT_BitmapGlyph>(glyph)->bitmap; }

std::vector<unsigned char> pixelsOf(FT_Glyph glyph) {
    FT_Bitmap const& bitmap = bitmapOf(glyph);
    // Width 10 gives 40 bytes for a colour row and 10 otherwise. Rows are stepped by pitch, which
    // can be larger, so padding bytes stay out of comparisons.
    unsigned int const rowBytes = bitmap.pixel_mode == FT_PIXEL_MODE_BGRA ? bitmap.width * 4 : bitmap.width;
    std::vector<unsigned char> pixels;
    for (unsigned int i = 0; i < bitmap.rows; ++i) {
        const unsigned char* row = bitmap.buffer + static_cast<long>(i) * bitmap.pitch;
        pixels.insert(pixels.end(), row, row + rowBytes);
    }
    return pixels;
}

}  // namespace varmo::test::font
