#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/font/FontShaper.h"
#include "varmo/geometry/font/FtCacheContext.h"
#include "varmo/geometry/font/IFontRenderer.h"

namespace varmo::geometry::font {

// Shapes and rasterises text of one font. One renderer is used by one thread
// at a time; copies for other threads share the cache context only.
class FontRenderer : public base::object::ObjectBase<IFontRenderer> {
public:
    static constexpr wchar_t kReplacementCharacter = 0x25A1;

    FontRenderer();
    ~FontRenderer() override;
    FontRenderer(FontRenderer const&) = delete;
    FontRenderer& operator=(FontRenderer const&) = delete;

    bool setFtCacheContext(std::shared_ptr<FtCacheContext> const& context);
    void setEmojiFontName(std::string const& name) {
        _emojiFontName = name;
        _emojiFace = FaceHandle{};
    }
    // Whatever keeps this renderer's font registered; copies share it, so the
    // font stays until the last renderer using it is gone.
    void setFontKeeper(std::shared_ptr<void const> keeper) { _keeper = std::move(keeper); }

    void release() override {}
    bool isLoaded() const override { return _loaded; }
    // Refuses bytes that FreeType cannot open, so a broken download never
    // replaces a working font.
    bool loadFontFromMemory(std::string const& name, std::shared_ptr<base::container::ByteArray> const& bytes) override;
    std::int32_t getFaceMaxAscender() const override { return _maxAscender; }
    std::int32_t getFaceMinDescender() const override { return _minDescender; }
    // Throws std::logic_error("not a UTF-8 string") for malformed text.
    void renderTextGlyphs(TextGlyphsInfo* out, std::string const& text, RenderGlyphOption const& option) override;
    bool renderCharGlyph(GlyphInfo* out, wchar_t ch, RenderGlyphOption const& option, GlyphInfo* previous) override;
    void glyphToBitmap(image::ImageData* image, base::toolkit::PointT<int> const& origin, TextGlyphsInfo& info,
                       RenderBitmapOption const& option) override;
    void glyphToBitmapWithStroke(image::ImageData* image, base::toolkit::PointT<int> const& origin,
                                 TextGlyphsInfo& info, RenderBitmapOption const& option) override;
    std::shared_ptr<IFontRenderer> copyRenderer() override;
    void returnTextGlyphsInfo(TextGlyphsInfo* info) override;

    std::string const& getFontName() const { return _fontName; }

    static FtGlyphScaleInfo _makeScaler(RenderGlyphOption const& option);
    static bool _isVariantSelector(wchar_t ch) { return ch >= 0xFE00 && ch <= 0xFE0F; }

private:
    struct ShapedEntry {
        std::uint32_t index;
        std::uint32_t cluster;
        std::uint32_t advance;
    };

    bool _initStroker();
    bool _ensureMainShaper();
    bool _ensureEmojiShaper();
    GlyphBitmapStatus _charGlyphPair(FT_GlyphPair* pair, wchar_t ch, FtGlyphScaleInfo const& scale,
                                     FT_Fixed strokeRadius);
    void _shapeGlyphs(std::string const& text, RenderGlyphOption const& option, TextShapeInfo* shape);
    void _shapeGlyphsWithEmoji(std::string const& text, RenderGlyphOption const& option, TextShapeInfo* shape);
    base::toolkit::RectangleT<int> _renderEllipseGlyph(TextGlyphsInfo* out, std::string const& text,
                                                       RenderGlyphOption const& option);
    // The fill and, with a stroke radius, the stroke bitmap of a glyph of
    // `fontName`; takes the face limits from it when the glyph is there.
    // `runHold`, when given, is the hold of the line the pair goes into.
    GlyphBitmapStatus _makeGlyphBitmapCopyPair(FT_GlyphPair* pair, int* top, int* bottom, std::string const& fontName,
                                               FtGlyphScaleInfo const& scale, std::uint32_t glyphIndex,
                                               FT_Fixed strokeRadius, std::shared_ptr<void const>* runHold = nullptr);
    // The handle on the face of one of this renderer's two font names.
    FaceHandle* _faceOf(std::string const& fontName) {
        return &fontName == &_emojiFontName ? &_emojiFace : &fontName == &_fontName ? &_mainFace : nullptr;
    }

    // First, so it goes last: the font stays registered until the shapers
    // and the stroker are gone.
    std::shared_ptr<void const> _keeper;
    FT_Stroker _stroker = nullptr;
    std::string _ellipsis = "...";
    wchar_t _replacement = kReplacementCharacter;
    std::shared_ptr<FtCacheContext> _context;
    std::shared_ptr<FontShaper> _mainShaper;
    std::shared_ptr<FontShaper> _emojiShaper;
    std::string _fontName;
    std::string _emojiFontName;
    FaceHandle _mainFace;
    FaceHandle _emojiFace;
    // Reused from label to label, so that a layout allocates nothing of its
    // own once they have grown to the longest text.
    TextShapeInfo _shape;
    std::vector<ShapedEntry> _mainEntries;
    std::vector<ShapedEntry> _emojiEntries;
    std::vector<ShapedEntry> _dotEntries;
    std::int32_t _maxAscender = 0;
    std::int32_t _minDescender = 0;
    bool _loaded = false;
};

}  // namespace varmo::geometry::font
