#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "varmo/image/Color.h"

namespace varmo::geometry::font {

// The widest outline a label's text is drawn with, in pixels: a document may
// ask for any width, and past a few pixels the outline only swallows the
// glyphs (and, unbounded, overflows the glyph arithmetic).
inline constexpr std::uint32_t kMaxTextStroke = 4;

// What one text (a label's line, a GUI text, an information window's text)
// may cost, whatever length a host or a document hands in. Past a page of
// characters nothing more can be read on a screen, and a text image wider or
// taller than a texture a driver must take cannot be drawn at all: the
// characters after the first kMaxTextCharacters are cut before anything is
// shaped, and a line is ended with an ellipsis where its image would grow
// past kMaxTextImageSide pixels.
inline constexpr std::size_t kMaxTextCharacters = 4096;
inline constexpr int kMaxTextImageSide = 2048;

// How a text is drawn. A plain value: the text field applies its own clamps
// when it is given one; a record filled directly keeps what it was given.
struct TextFormat {
    // Empty or unknown names draw with the default font.
    std::string fontName;
    // Pixels.
    std::uint32_t size = 14;
    image::Color color = image::Color(0xFFFFFFFFu);
    // Outline width in pixels; 0 draws no outline.
    std::uint32_t stroke = 0;
    image::Color strokeColor = image::Color(0xFFFFFF00u);
    // Extra pixels between glyphs.
    std::uint32_t characterSpace = 0;
    // Factor for callers that stack lines.
    float lineSpace = 1.0f;
    // Glyph width over glyph height.
    float aspectRatio = 1.0f;
    // Pixels kept free on every side of the text.
    std::uint32_t padding = 1;
    image::Color backgroundColor = image::Color(0xFFFFFF00u);
    // Glyphs the font lacks come from the emoji font.
    bool useEmoji = false;
};

}  // namespace varmo::geometry::font
