#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/base/container/ByteArray.h"
#include "varmo/base/object/IObject.h"
#include "varmo/base/toolkit/PointT.h"
#include "varmo/base/toolkit/RectangleT.h"
#include "varmo/geometry/font/FtCacheContext.h"
#include "varmo/image/Color.h"
#include "varmo/image/ImageData.h"

namespace varmo::geometry::font {

// What a text layout asks for.
struct RenderGlyphOption {
    std::int32_t size = 0;
    std::int32_t characterSpace = 0;
    float aspectRatio = 1.0f;
    std::int32_t stroke = 0;     // pixels; 0 or less draws no outline
    std::int32_t maxWidth = -1;  // pixels; -1 is unlimited
    bool useEmoji = false;
};

// How a laid-out text is drawn.
struct RenderBitmapOption {
    std::int32_t characterSpace = 0;
    image::Color color;
    image::Color strokeColor;
    std::int32_t stroke = 0;
};

struct ShapedGlyph {
    // The renderer's own font name: a layout names one of two fonts for
    // every glyph, so it points rather than copies.
    std::string const* fontName = nullptr;
    std::uint32_t glyphIndex = 0;
    std::uint32_t advance = 0;
};

struct TextShapeInfo {
    std::vector<ShapedGlyph> glyphs;
    base::toolkit::RectangleT<int> bounds{0, 0, 0, 0};
};

// A laid-out line of text. The glyph bitmaps are owned here until they are
// drawn or handed back with returnTextGlyphsInfo. `hold` keeps the bitmaps of
// the glyphs whose own holds count nothing (see copyGlyphBitmaps): a pair
// taken out of the line is valid only while the line's hold is kept.
struct TextGlyphsInfo {
    std::vector<FT_GlyphPair> glyphs;
    std::shared_ptr<void const> hold;
    std::vector<std::uint16_t> advances;
    base::toolkit::RectangleT<int> bounds{0, 0, 0, 0};
};

// One laid-out character.
struct GlyphInfo {
    FT_GlyphPair glyphs;
    wchar_t character = 0;
    base::toolkit::RectangleT<int> bounds{0, 0, 0, 0};
    std::int32_t rows = 0;
    std::int32_t left = 0;
    std::int32_t top = 0;
    bool reverse = false;
};

class IFontRenderer : public base::object::IObject {
public:
    virtual void release() = 0;
    virtual bool isLoaded() const = 0;
    virtual bool loadFontFromMemory(std::string const& name, std::shared_ptr<base::container::ByteArray> const& bytes) = 0;
    virtual std::int32_t getFaceMaxAscender() const = 0;
    virtual std::int32_t getFaceMinDescender() const = 0;
    virtual void renderTextGlyphs(TextGlyphsInfo* out, std::string const& text, RenderGlyphOption const& option) = 0;
    virtual bool renderCharGlyph(GlyphInfo* out, wchar_t ch, RenderGlyphOption const& option, GlyphInfo* previous) = 0;
    // Drawing consumes the layout's bitmaps: afterwards `info` lists none.
    virtual void glyphToBitmap(image::ImageData* image, base::toolkit::PointT<int> const& origin, TextGlyphsInfo& info,
                               RenderBitmapOption const& option) = 0;
    virtual void glyphToBitmapWithStroke(image::ImageData* image, base::toolkit::PointT<int> const& origin,
                                         TextGlyphsInfo& info, RenderBitmapOption const& option) = 0;
    virtual std::shared_ptr<IFontRenderer> copyRenderer() = 0;
    virtual void returnTextGlyphsInfo(TextGlyphsInfo* info) = 0;
};

}  // namespace varmo::geometry::font
