#pragma once

#include <memory>
#include <string>
#include <vector>

#include "varmo/base/container/ByteArray.h"
#include "varmo/geometry/font/FontRenderer.h"
#include "varmo/geometry/font/FtCacheContext.h"
#include "DataPaths.h"

namespace varmo::test::font {

inline constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kNotoSans = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
inline constexpr const char* kNotoSansArabic = "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf";
inline constexpr const char* kColourFont = VARMO_COLOUR_TEST_FONT;
inline constexpr const char* kColourFontName = "VarmoColourTest";

// The whole file as a byte array; fails the test when it cannot be read.
std::shared_ptr<base::container::ByteArray> readFont(std::string const& path);
std::shared_ptr<base::container::ByteArray> bytesOf(std::vector<unsigned char> const& bytes);
std::vector<unsigned char> fileBytes(std::string const& path);

std::shared_ptr<geometry::font::FtCacheContext> makeContext();

// A loaded renderer over `context` with the colour font as emoji font.
std::shared_ptr<geometry::font::FontRenderer> makeRenderer(
    std::shared_ptr<geometry::font::FtCacheContext> const& context, std::string const& name, std::string const& path);

// The pixels of a glyph bitmap, row by row, `width` (x4 for colour) bytes a row.
std::vector<unsigned char> pixelsOf(FT_Glyph glyph);
FT_Bitmap const& bitmapOf(FT_Glyph glyph);

}  // namespace varmo::test::font
