/*
 * Turns text or a single character into FreeType glyph bitmaps, with an optional outline, emoji
 * fallback and an ellipsis at a width limit. A context has to be set before a font is loaded,
 * since loading and rasterizing both go through it; shapers are created on first use. A text run
 * is shaped into a list of glyphs and advances, cut to the limit there, and only then rasterized
 * glyph by glyph. The shape, the entry lists, the stroker and the last face limits are members
 * reused from call to call, so one renderer must not serve two threads at once; copyRenderer makes
 * a separate one.
 */
#include "varmo/geometry/font/FontRenderer.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "varmo/common/Log.h"
#include "varmo/common/StringUtils.h"
#include "varmo/math/algebra/SaturatedInteger.h"

namespace varmo::geometry::font {

using base::toolkit::RectangleT;
using common::kTagCore;

namespace {

// Marks a shaped entry that has no glyph to draw. Unlike index 0, which gets the replacement
// character, plain shaping skips it without moving the pen.
constexpr std::uint32_t kMissingGlyph = 0xFFFFFFFFu;

// Index 0 is the font's "not defined" glyph, so it counts as not found here, which lets the emoji
// merge try the other font.
bool isValidGlyph(std::uint32_t index) { return index != 0 && index != kMissingGlyph; }

// The glyphs of one shaping, copied out of the shaper's buffer, which the
// next shaping overwrites.
template <class Entry>
void entriesOf(FontShaper::ShapeResult const& result, std::vector<Entry>* entries) {
    // Clearing keeps the capacity, so the member vectors passed in stop allocating once they have
    // grown to the longest text.
    entries->clear();
    for (unsigned int i = 0; i < result.count; ++i) {
        entries->push_back({result.infos[i].codepoint, result.infos[i].cluster,
                            static_cast<std::uint32_t>(result.positions[i].x_advance)});
    }
}

}  // namespace

FontRenderer::FontRenderer() = default;

// The stroker is a raw pointer owned by this renderer alone and has to be destroyed by hand;
// copies create their own.
FontRenderer::~FontRenderer() {
    if (_stroker != nullptr) FtCacheContext::destroyStroker(_stroker);
    _stroker = nullptr;
    _loaded = false;
}

bool FontRenderer::setFtCacheContext(std::shared_ptr<FtCacheContext> const& context) {
    _context = context;
    return _initStroker();
}

// Replaces any stroker already held, so setting a context twice does not leak one. Without a
// context there is no stroker and the result is false.
bool FontRenderer::_initStroker() {
    if (_stroker != nullptr) FtCacheContext::destroyStroker(_stroker);
    _stroker = _context ? _context->createStroker() : nullptr;
    if (_stroker == nullptr) {
        common::log2Error(kTagCore, "failed to error initialize Stroker");
        return false;
    }
    return true;
}

bool FontRenderer::loadFontFromMemory(std::string const& name, std::shared_ptr<base::container::ByteArray> const& bytes) {
    // The checks run left to right: without a context or bytes nothing is opened, and bytes that
    // cannot be opened as a face never reach the cache lookup under this name.
    bool ok = _context && bytes && _context->canOpenFace(*bytes) && _context->lookupFaceInCache(name, bytes);
    if (ok) {
        // The shaper and face handle belong to the previous font. Dropping them makes the next
        // render build a shaper for the new name; keeping them would shape with the old font. A
        // failed load changes neither, only the loaded flag.
        _fontName = name;
        _mainShaper.reset();
        _mainFace = FaceHandle{};
    }
    _loaded = ok;
    return ok;
}

// Converts the option to whole pixel sizes, with width stretched by the aspect ratio: size 32 at
// 1.5 gives width 48, height 32.
FtGlyphScaleInfo FontRenderer::_makeScaler(RenderGlyphOption const& option) {
    FtGlyphScaleInfo scale;
    float const width = static_cast<float>(option.size) * option.aspectRatio;
    // A ratio that is not a number fails both comparisons and gives 0, as do negative and
    // oversized widths, so the float is converted only when it fits.
    scale.width = width > 0.0f && width < 65536.0f ? static_cast<std::uint32_t>(width) : 0;
    scale.height = option.size > 0 && option.size < 65536 ? static_cast<std::uint32_t>(option.size) : 0;
    scale.pixel = 1;
    return scale;
}

// Creates the shaper on first use and again after a load has reset it. False means no context, no
// font name or no shaper, and callers must then not touch _mainShaper.
bool FontRenderer::_ensureMainShaper() {
    if (!_mainShaper && _context && !_fontName.empty()) _mainShaper = _context->createShaper(_fontName);
    return static_cast<bool>(_mainShaper);
}

// A false result is not an error for text: the run is then shaped with the main font alone.
bool FontRenderer::_ensureEmojiShaper() {
    if (!_emojiShaper && _context && !_emojiFontName.empty()) _emojiShaper = _context->createShaper(_emojiFontName);
    return static_cast<bool>(_emojiShaper);
}

// Needs _mainShaper to exist already. A character the font does not map is reported as Missing,
// which lets renderCharGlyph retry with the replacement. The measured top and bottom are discarded
// because single characters use the face limits instead.
GlyphBitmapStatus FontRenderer::_charGlyphPair(FT_GlyphPair* pair, wchar_t ch, FtGlyphScaleInfo const& scale,
                                               FT_Fixed strokeRadius) {
    std::uint32_t const index = _mainShaper->lookupGlyph(ch);
    if (index == 0) return GlyphBitmapStatus::Missing;
    int top = 0;
    int bottom = 0;
    return _makeGlyphBitmapCopyPair(pair, &top, &bottom, _fontName, scale, index, strokeRadius);
}

// Pen positions are kept in 64 bits: advances come from the font and widths
// from the caller, and a too-narrow limit must cut down to the ellipsis
// rather than wrap.
void FontRenderer::_shapeGlyphs(std::string const& text, RenderGlyphOption const& option, TextShapeInfo* shape) {
    FtGlyphScaleInfo const scale = _makeScaler(option);
    // The pen starts after room for the outline, twice the stroke width, so that room counts
    // against the limit: stroke 3 leaves 94 of a limit of 100.
    std::int64_t pen = option.stroke > 0 ? 2 * static_cast<std::int64_t>(option.stroke) : 0;
    // A maxWidth of -1 means no limit, expressed as the largest 32-bit value so the comparisons
    // below need no special case.
    std::int64_t const limit = option.maxWidth == -1 ? 2147483647 : option.maxWidth;
    std::int64_t const space = option.characterSpace;

    entriesOf(_mainShaper->shapeText(text, scale, _replacement), &_mainEntries);
    auto const& shaped = _mainEntries;
    for (std::size_t i = 0; i < shaped.size(); ++i) {
        std::uint32_t index = shaped[i].index;
        if (index == kMissingGlyph) continue;
        std::uint32_t advance = shaped[i].advance;
        // The advance must be replaced along with the index, or the replacement glyph would be
        // laid out with the width of the undefined one.
        if (index == 0) {
            index = _mainShaper->lookupGlyph(_replacement);
            advance = static_cast<std::uint32_t>(_mainShaper->getGlyphAdvance(index));
        }
        if (pen + advance > limit) {
            // The ellipsis gets its own entry list because the main list is still being walked.
            entriesOf(_mainShaper->shapeText(_ellipsis, scale, 0), &_dotEntries);
            auto const& dots = _dotEntries;
            std::int64_t sum = 0;
            for (auto const& dot : dots) sum += dot.advance + space;
            // Removes glyphs from the end until the ellipsis fits. With limit 100, no spacing, pen
            // 90, a next advance of 20 and dots of 5 each, 90 exceeds 85, so a last glyph of 20
            // goes, the pen drops to 70 and the dots end at 85. If the dots alone exceed the
            // limit, all glyphs go and the dots are still added.
            while (pen > limit - sum && !shape->glyphs.empty()) {
                pen -= shape->glyphs.back().advance;
                shape->glyphs.pop_back();
            }
            for (auto const& dot : dots) {
                shape->glyphs.push_back({&_fontName, dot.index, dot.advance});
                pen += dot.advance;
            }
            break;
        }
        shape->glyphs.push_back({&_fontName, index, advance});
        pen += advance;
        // Spacing goes between glyphs only, so the last one adds none to the width.
        if (i + 1 != shaped.size()) pen += space;
    }
    shape->bounds.width = static_cast<int>(std::clamp<std::int64_t>(pen, INT32_MIN, INT32_MAX));
}

// Shapes the same text with both fonts and merges the two lists by cluster, the byte offset in the
// text where an entry begins. Each step picks the font for the next stretch of text, then moves
// the other list past what was covered. Both shapers must exist.
void FontRenderer::_shapeGlyphsWithEmoji(std::string const& text, RenderGlyphOption const& option,
                                         TextShapeInfo* shape) {
    FtGlyphScaleInfo const scale = _makeScaler(option);
    std::int64_t pen = option.stroke > 0 ? 2 * static_cast<std::int64_t>(option.stroke) : 0;
    std::int64_t const limit = option.maxWidth == -1 ? 2147483647 : option.maxWidth;
    std::int64_t const space = option.characterSpace;
    auto const length = static_cast<std::uint32_t>(text.size());

    entriesOf(_mainShaper->shapeText(text, scale, 0), &_mainEntries);
    entriesOf(_emojiShaper->shapeText(text, scale, 0), &_emojiEntries);
    auto const& main = _mainEntries;
    auto const& emoji = _emojiEntries;
    std::size_t m = 0;
    std::size_t e = 0;
    while (e < emoji.size() && m < main.size()) {
        // An entry's text ends where the next entry begins, or at the end of the text for the last
        // one.
        std::uint32_t const nextE = e + 1 < emoji.size() ? emoji[e + 1].cluster : length;
        std::uint32_t const nextM = m + 1 < main.size() ? main[m + 1].cluster : length;
        ShapedGlyph taken;
        // The main font wins unless the emoji entry covers more text, as when several code points
        // join into one emoji. For "a" followed by a four-byte emoji, both lists have clusters 0
        // and 1: "a" ends at 1 in both and comes from the main font; the emoji, undefined there,
        // comes from the emoji font.
        if (isValidGlyph(main[m].index) && nextE <= nextM) {
            taken = {&_fontName, main[m].index, main[m].advance};
            ++m;
            while (e < emoji.size() && emoji[e].cluster < nextM) ++e;
        } else if (isValidGlyph(emoji[e].index)) {
            // The main entries inside this stretch are skipped as well, or the parts of a joined
            // emoji would be drawn again after it.
            taken = {&_emojiFontName, emoji[e].index, emoji[e].advance};
            ++e;
            while (m < main.size() && main[m].cluster < nextE) ++m;
        } else if (isValidGlyph(main[m].index)) {
            ++m;
            ++e;
            continue;
        } else {
            // Neither font has a glyph, so the main font's replacement character stands in, with
            // its own advance.
            std::uint32_t const index = _mainShaper->lookupGlyph(_replacement);
            taken = {&_fontName, index, static_cast<std::uint32_t>(_mainShaper->getGlyphAdvance(index))};
            ++m;
            ++e;
        }

        if (pen + taken.advance > limit) {
            entriesOf(_mainShaper->shapeText(_ellipsis, scale, 0), &_dotEntries);
            auto const& dots = _dotEntries;
            std::int64_t sum = 0;
            for (auto const& dot : dots) sum += dot.advance;
            std::int64_t const spaces = (static_cast<std::int64_t>(_ellipsis.size()) - 1) * space;
            while (pen > limit - sum - spaces && !shape->glyphs.empty()) {
                pen -= shape->glyphs.back().advance;
                shape->glyphs.pop_back();
            }
            for (auto const& dot : dots) {
                shape->glyphs.push_back({&_fontName, dot.index, dot.advance});
                pen += dot.advance;
            }
            shape->bounds.width = static_cast<int>(std::clamp<std::int64_t>(pen, INT32_MIN, INT32_MAX));
            return;
        }
        shape->glyphs.push_back(taken);
        // The width is recorded before spacing is added, so spacing after the last glyph is not
        // counted.
        shape->bounds.width = static_cast<int>(std::clamp<std::int64_t>(pen + taken.advance, INT32_MIN, INT32_MAX));
        pen += taken.advance;
        if (m + 1 < main.size()) pen += space;
    }
}

// Fetches the bitmaps of one glyph and widens the caller's vertical extent by its box. The extent
// accumulates over calls: top takes the smallest yMin and bottom the largest yMax, so callers
// start both at 0.
GlyphBitmapStatus FontRenderer::_makeGlyphBitmapCopyPair(FT_GlyphPair* pair, int* top, int* bottom,
                                                         std::string const& fontName, FtGlyphScaleInfo const& scale,
                                                         std::uint32_t glyphIndex, FT_Fixed strokeRadius,
                                                         std::shared_ptr<void const>* runHold) {
    FaceVerticalLimits limits;
    GlyphBitmapStatus const status = _context->copyGlyphBitmaps(fontName, scale, glyphIndex, _stroker, strokeRadius,
                                                                pair, &limits, _faceOf(fontName), runHold);
    if (status == GlyphBitmapStatus::Missing) return status;
    // renderCharGlyph reads these limits right after this call. A missing glyph leaves the earlier
    // values in place.
    _maxAscender = limits.maxAscender;
    _minDescender = limits.minDescender;
    if (status != GlyphBitmapStatus::Made) return status;
    // The outline reaches beyond the fill, so it is the one measured when present.
    FT_BBox const box = _context->getCBox(pair->strokeGlyph != nullptr ? pair->strokeGlyph : pair->glyph);
    *top = std::min<int>(*top, static_cast<int>(std::clamp<FT_Pos>(box.yMin, INT32_MIN, INT32_MAX)));
    *bottom = std::max<int>(*bottom, static_cast<int>(std::clamp<FT_Pos>(box.yMax, INT32_MIN, INT32_MAX)));
    return status;
}

// Shapes the run, then rasterizes it, appending to the output. During the loop bounds.y and
// bounds.height hold the lowest and highest edge; the height becomes a real height only at the
// end: edges -5 and 20 give y -5 and height 25.
RectangleT<int> FontRenderer::_renderEllipseGlyph(TextGlyphsInfo* out, std::string const& text,
                                                  RenderGlyphOption const& option) {
    TextShapeInfo& shape = _shape;
    // The shape is a reused member, so the glyphs of the previous run have to go first.
    shape.glyphs.clear();
    shape.bounds = RectangleT<int>{0, 0, 0, 0};
    if (option.useEmoji && _ensureEmojiShaper()) {
        _shapeGlyphsWithEmoji(text, option, &shape);
    } else {
        _shapeGlyphs(text, option, &shape);
    }

    RectangleT<int> bounds{0, 0, 0, 0};
    FtGlyphScaleInfo const scale = _makeScaler(option);
    bool const stroke = option.stroke > 0;
    // FreeType takes the radius in 1/64 pixel units: stroke 2 becomes 128.
    FT_Fixed const strokeRadius = stroke ? static_cast<FT_Fixed>(option.stroke) * 64 : 0;
    std::int64_t margin = 0;
    if (stroke) {
        // The stroker keeps its radius between calls, so it must be set before the first glyph of
        // this run is made.
        _context->setStroke(_stroker, strokeRadius);
        margin = 2 * static_cast<std::int64_t>(option.stroke);
    }

    std::int64_t pen = margin;
    std::int64_t previousEnd = margin;
    out->glyphs.reserve(out->glyphs.size() + shape.glyphs.size());
    out->advances.reserve(out->advances.size() + shape.glyphs.size());
    for (auto const& shaped : shape.glyphs) {
        if (shaped.advance == 0) continue;
        FT_GlyphPair pair;
        GlyphBitmapStatus const status = _makeGlyphBitmapCopyPair(&pair, &bounds.y, &bounds.height, *shaped.fontName,
                                                                  scale, shaped.glyphIndex, strokeRadius, &out->hold);
        // A missing glyph takes no room, while one without a bitmap still moves the pen below and
        // so widens the advance of the next drawn glyph.
        if (status == GlyphBitmapStatus::Missing) continue;
        pen += shaped.advance;
        if (status != GlyphBitmapStatus::Made) continue;
        out->glyphs.push_back(std::move(pair));
        // Advances run from the end of one drawn glyph to the end of the next. With margin 4,
        // spacing 1 and two glyphs of 10, the pen reaches 14 and then 25, giving advances 10 and
        // 11; the margin is in neither, but it is in the width.
        out->advances.push_back(static_cast<std::uint16_t>(pen - previousEnd));
        bounds.width = static_cast<int>(std::clamp<std::int64_t>(pen, INT32_MIN, INT32_MAX));
        previousEnd = pen;
        pen += option.characterSpace;
    }
    bounds.height = bounds.height - bounds.y;
    return bounds;
}

void FontRenderer::renderTextGlyphs(TextGlyphsInfo* out, std::string const& text, RenderGlyphOption const& option) {
    // Malformed text is refused before anything is shaped or allocated.
    common::StringUtils::Utf8ToUtf16(text);
    if (out == nullptr || !_context || !_ensureMainShaper()) return;
    out->bounds = _renderEllipseGlyph(out, text, option);
    // The limit can still be exceeded, for instance when it is narrower than the ellipsis itself.
    // That is only logged; the glyphs are delivered anyway.
    if (option.maxWidth != -1 && out->bounds.width > option.maxWidth) {
        common::log2Error(kTagCore, "error occured while making ellipse glyphs, %d, %d, %d, %d", option.size,
                          option.characterSpace, option.stroke, static_cast<int>(option.aspectRatio));
    }
}

// Renders one character, falling back to the replacement character when the font lacks it. False
// means nothing was written to the output.
bool FontRenderer::renderCharGlyph(GlyphInfo* out, wchar_t ch, RenderGlyphOption const& option, GlyphInfo*) {
    // U+200D, the zero-width joiner, only affects neighbouring characters and has no picture of
    // its own.
    if (ch == 0x200D || _isVariantSelector(ch)) return false;
    if (out == nullptr || !_context || !_ensureMainShaper()) return false;
    FtGlyphScaleInfo const scale = _makeScaler(option);
    bool const stroke = option.stroke > 0;
    FT_Fixed const strokeRadius = stroke ? static_cast<FT_Fixed>(option.stroke) * 64 : 0;
    if (stroke) _context->setStroke(_stroker, strokeRadius);

    FT_GlyphPair pair;
    GlyphBitmapStatus status = _charGlyphPair(&pair, ch, scale, strokeRadius);
    if (status == GlyphBitmapStatus::Missing) status = _charGlyphPair(&pair, _replacement, scale, strokeRadius);
    if (status != GlyphBitmapStatus::Made) return false;
    auto const* fill = reinterpret_cast<FT_BitmapGlyph>(pair.glyph);
    out->glyphs = pair;
    out->bounds.x = 0;
    if (!stroke) {
        out->left = fill->left;
        out->bounds.width = fill->left + static_cast<int>(fill->bitmap.width);
        // The height comes from the face limits, not from this bitmap, so characters of one face
        // and size share a line box: ascender 20 and descender -5 give height 25 and y -5.
        out->bounds.height = _maxAscender - _minDescender;
        out->bounds.y = _minDescender;
        out->rows = static_cast<std::int32_t>(fill->bitmap.rows);
    } else {
        auto const* outline = reinterpret_cast<FT_BitmapGlyph>(pair.strokeGlyph);
        // The rows the outline adds to the fill enlarge the box, and y moves down by the same
        // amount: 24 rows against 20 turn height 25 and y -5 into 29 and -9.
        int const d = static_cast<int>(outline->bitmap.rows) - static_cast<int>(fill->bitmap.rows);
        // The outline's bitmap starts further left than the fill's; adding the stroke width shifts
        // it back: left -1 with stroke 2 gives 1.
        out->left = outline->left + option.stroke;
        out->bounds.width = out->left + static_cast<int>(outline->bitmap.width);
        out->bounds.height = _maxAscender - _minDescender + d;
        out->bounds.y = _minDescender - d;
        out->rows = static_cast<std::int32_t>(outline->bitmap.rows);
    }
    out->top = fill->top;
    // A space is widened by half its scaled size: size 20 at ratio 1 adds 10.
    if (ch == L' ') {
        // The caller's aspect ratio may be no number or huge: the space's
        // advance saturates instead of reaching an undefined conversion.
        out->bounds.width = math::algebra::saturatedInteger<int>(static_cast<float>(option.size) * option.aspectRatio *
                                                                     0.5f +
                                                                 static_cast<float>(out->bounds.width));
    }
    return true;
}

// The copy shares the context and the keeper, which holds the font registered while any copy
// lives. The stroker, shapers and working lists are its own, so the two can render independently.
// Shapers not yet created here are created by the copy when it needs them.
std::shared_ptr<IFontRenderer> FontRenderer::copyRenderer() {
    auto copy = std::make_shared<FontRenderer>();
    copy->_fontName = _fontName;
    copy->_loaded = _loaded;
    copy->_emojiFontName = _emojiFontName;
    copy->_keeper = _keeper;
    if (_context) copy->setFtCacheContext(_context);
    if (_mainShaper) copy->_mainShaper = std::make_shared<FontShaper>(*_mainShaper);
    if (_emojiShaper) copy->_emojiShaper = std::make_shared<FontShaper>(*_emojiShaper);
    return copy;
}

// Has to be called for a filled run, as its glyphs are not released elsewhere in the renderer. The
// pairs are released first and the run's hold after them; the emptied list makes a second call
// harmless.
void FontRenderer::returnTextGlyphsInfo(TextGlyphsInfo* info) {
    if (info == nullptr) return;
    for (auto const& pair : info->glyphs) FtCacheContext::doneGlphy(pair);
    info->glyphs.clear();
    info->hold.reset();
}

}  // namespace varmo::geometry::font
