#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <hb.h>

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/geometry/font/FtCacheContext.h"

namespace varmo::geometry::font {

// One font's HarfBuzz font and buffer. Not shared between threads: every
// renderer copy makes its own shapers over faces of their own.
class FontShaper {
public:
    struct ShapeResult {
        hb_glyph_info_t* infos = nullptr;
        hb_glyph_position_t* positions = nullptr;
        unsigned int count = 0;
    };

    FontShaper(std::string const& name, FT_Face face);
    FontShaper(std::string const& name, hb_face_t* face);
    // A font of its own over the same bytes and under the same name, for
    // another thread.
    explicit FontShaper(FontShaper const& parent);
    ~FontShaper();
    FontShaper& operator=(FontShaper const&) = delete;

    // The infos and positions stay owned by the buffer until the next call.
    // A `notFoundCharacter` of 0 marks missing glyphs with 0xFFFFFFFF.
    ShapeResult shapeText(std::string const& text, FtGlyphScaleInfo const& scale, wchar_t notFoundCharacter);
    // 0 when the font has no glyph for the character.
    std::uint32_t lookupGlyph(wchar_t ch) const;
    std::int32_t getGlyphAdvance(std::uint32_t glyphIndex) const;
    std::shared_ptr<FontShaper> copyShaper() const { return nullptr; }

    std::string const& getFontName() const { return _name; }

private:
    void _doInitialize();

    std::string _name;
    hb_font_t* _font = nullptr;
    hb_buffer_t* _buffer = nullptr;
};

}  // namespace varmo::geometry::font
