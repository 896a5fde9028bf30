/*
 * Limits text to a maximum number of characters, lays it out through a font renderer and draws it
 * with padding around it. The setters only store a value and mark the field dirty; the next size
 * query or draw builds the layout, and later calls reuse it until the field is dirty again. A
 * layout keeps the renderer that made it, because its bitmaps go back there when it dies. Drawing
 * uses up bitmaps, so each draw works on a copy and the layout stays whole.
 */
#include "varmo/geometry/font/TextField.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "varmo/common/Log.h"
#include "varmo/common/StringUtils.h"

namespace varmo::geometry::font {

namespace {

// A glyph for one draw, which the renderer consumes: a shared bitmap is
// shared again, one the layout owns is copied.
void copyGlyph(FT_Glyph glyph, std::shared_ptr<void const> const& hold, FT_Glyph* made,
               std::shared_ptr<void const>* madeHold) {
    // A null glyph leaves both outputs untouched, so they must start out null.
    if (glyph == nullptr) return;
    if (hold) {
        *made = glyph;
        *madeHold = hold;
    } else if (FT_Glyph_Copy(glyph, made) != 0) {
        *made = nullptr;
    }
}

TextGlyphsInfo copyForDrawing(TextGlyphsInfo const& source) {
    TextGlyphsInfo copy;
    copy.advances = source.advances;
    // The pairs' own holds may count nothing, so the copy needs the line's hold to keep those
    // bitmaps alive while it is drawn.
    copy.hold = source.hold;
    copy.bounds = source.bounds;
    copy.glyphs.reserve(source.glyphs.size());
    for (auto const& pair : source.glyphs) {
        FT_GlyphPair made;
        copyGlyph(pair.glyph, pair.glyphHold, &made.glyph, &made.glyphHold);
        copyGlyph(pair.strokeGlyph, pair.strokeHold, &made.strokeGlyph, &made.strokeHold);
        // A pair is dropped as a whole when its fill is missing or its stroke could not be copied;
        // a glyph that never had a stroke passes.
        if (made.glyph == nullptr || (pair.strokeGlyph != nullptr && made.strokeGlyph == nullptr)) {
            // Keep the advances in step: an unusable glyph draws nothing.
            FtCacheContext::doneGlphy(made);
            made = FT_GlyphPair{};
        }
        copy.glyphs.push_back(made);
    }
    return copy;
}

}  // namespace

namespace {

// The start of a cut text, for the warning: enough for a host to find it.
constexpr std::size_t kNamedCharacters = 24;

// Lead bytes: the characters of UTF-8 text.
std::size_t characterCount(std::string const& text) {
    // Continuation bytes have the form 10xxxxxx and are skipped. For "é", bytes C3 A9, C3 masks to
    // C0 and counts, A9 masks to 80 and does not, giving 1.
    std::size_t count = 0;
    for (char const c : text) {
        count += (static_cast<unsigned char>(c) & 0xC0u) != 0x80u ? 1 : 0;
    }
    return count;
}

// `length` counts the text's `units`: bytes of UTF-8, whose characters
// would take another pass over the whole text to count.
void warnCut(std::string const& start, std::size_t length, char const* units) {
    common::log2Warn(common::kTagCore, "text \"%s...\" of %zu %s cut after its first %zu characters", start.c_str(),
                     length, units, kMaxTextCharacters);
}

}  // namespace

std::string cappedText(std::string const& text) {
    std::string kept = text.substr(0, common::StringUtils::Utf8PrefixLength(text, kMaxTextCharacters));
    if (kept.size() < text.size()) {
        warnCut(kept.substr(0, common::StringUtils::Utf8PrefixLength(kept, kNamedCharacters)), text.size(), "bytes");
    }
    return kept;
}

// Cuts the parts in place so that together they stay within one limit. With a limit of 10 and
// parts of 6, 7 and 2 characters, the first stays, the second keeps 4 and the third becomes empty.
// The pointers must not be null.
void capTextParts(std::vector<std::string*> const& parts) {
    std::size_t bytes = 0;
    std::size_t left = kMaxTextCharacters;
    std::string start;
    bool cut = false;
    for (auto* part : parts) {
        // Added before the cut, so the warning reports the full length.
        bytes += part->size();
        std::size_t const kept = common::StringUtils::Utf8PrefixLength(*part, left);
        if (kept < part->size()) {
            part->resize(kept);
            cut = true;
        }
        // Must follow the cut: the part then fits into `left`, which keeps this unsigned
        // subtraction from wrapping.
        left -= characterCount(*part);
        if (start.size() < kNamedCharacters) {
            start += *part;
        }
    }
    if (cut) {
        warnCut(start.substr(0, common::StringUtils::Utf8PrefixLength(start, kNamedCharacters)), bytes, "bytes");
    }
}

// Counts wide characters instead of UTF-8 ones, and returns true only when it shortened the text;
// null is left alone.
bool capTextCharacters(std::wstring* text) {
    if (text == nullptr || text->size() <= kMaxTextCharacters) {
        return false;
    }
    warnCut(common::StringUtils::Utf16ToUtf8(text->substr(0, kNamedCharacters)), text->size(), "characters");
    text->resize(kMaxTextCharacters);
    return true;
}

// Without a renderer nobody can take the line back, so the glyphs that have no hold are freed
// here.
TextField::Layout::~Layout() {
    if (renderer) {
        renderer->returnTextGlyphsInfo(&info);
    } else {
        for (auto const& pair : info.glyphs) FtCacheContext::doneGlphy(pair);
    }
}

TextField::TextField(std::shared_ptr<IFontManager> const& fontManager_) : fontManager(fontManager_) {}

void TextField::setTextFormat(TextFormat const& value) {
    format = value;
    dirty = true;
}

void TextField::setText(std::string const& value) {
    // A character takes at least one byte, so text with no more bytes than the limit cannot exceed
    // it and skips the count.
    text = value.size() > kMaxTextCharacters ? cappedText(value) : value;
    dirty = true;
}

void TextField::setText(std::wstring const& value) { setText(common::StringUtils::Utf16ToUtf8(value)); }

void TextField::setSize(unsigned int value) {
    format.size = value;
    dirty = true;
}

void TextField::setStroke(unsigned int value) {
    format.stroke = std::min(value, kMaxTextStroke);
    dirty = true;
}

void TextField::setFont(std::string const& value) {
    try {
        format.fontName = value;
    } catch (std::exception const& e) {
        common::log2Info(common::kTagCore, "%s", e.what());
    }
    dirty = true;
}

void TextField::setPadding(unsigned int value) {
    format.padding = std::max(value, 3u);
    dirty = true;
}

void TextField::setCharacterSpace(unsigned int value) {
    format.characterSpace = value;
    dirty = true;
}

void TextField::setLineSpace(float value) {
    format.lineSpace = value;
    dirty = true;
}

void TextField::setAspectRatio(float value) {
    format.aspectRatio = value;
    dirty = true;
}

// `maxWidth` matters only when a new layout is due; otherwise the size of the existing layout is
// returned.
base::toolkit::SizeT<unsigned int> TextField::getPixelSize(int maxWidth) {
    if (dirty) _doFontRender(maxWidth);
    return pixelSize;
}

void TextField::_doFontRender(int maxWidth) {
    // Fetched anew for each layout, since the font manager answers with the calling thread's
    // renderer, or with the default font while the wanted one is not ready.
    renderer = fontManager ? fontManager->getFont(format.fontName) : nullptr;
    dirty = false;
    auto made = std::make_shared<Layout>();
    made->renderer = renderer;
    layout = made;

    auto const padding = static_cast<std::int64_t>(format.padding);
    RenderGlyphOption option;
    option.size = static_cast<std::int32_t>(std::min<std::uint32_t>(format.size, INT32_MAX));
    option.characterSpace = static_cast<std::int32_t>(std::min<std::uint32_t>(format.characterSpace, INT32_MAX));
    option.aspectRatio = format.aspectRatio;
    option.stroke = static_cast<std::int32_t>(std::min<std::uint32_t>(format.stroke, INT32_MAX));
    option.useEmoji = format.useEmoji;
    // The padding on both sides comes off the width: 100 with padding 3 leaves 94, and 4 leaves 0
    // rather than -2. -1 is passed on before the subtraction, because the clamp would turn
    // "unlimited" into 0.
    option.maxWidth = maxWidth == -1 ? -1
                                     : static_cast<std::int32_t>(std::clamp<std::int64_t>(
                                           static_cast<std::int64_t>(maxWidth) - 2 * padding, 0, INT32_MAX));
    // Without a renderer the bounds stay zero, and the size below is the padding alone.
    if (renderer) renderer->renderTextGlyphs(&made->info, text, option);

    // `padding` is 64 bits wide, so the sum cannot overflow before it is clamped.
    auto const extent = [padding](int value) {
        return static_cast<unsigned int>(std::clamp<std::int64_t>(value + 2 * padding, 0, UINT32_MAX));
    };
    pixelSize = base::toolkit::SizeT<unsigned int>(extent(made->info.bounds.width), extent(made->info.bounds.height));
}

void TextField::drawBitmap(image::ImageData* image, base::toolkit::PointT<int> const& origin, int maxWidth) {
    if (dirty) {
        // The previous layout's bitmaps go back once nothing shares them.
        layout.reset();
        _doFontRender(maxWidth);
    }
    if (image == nullptr || !layout || !layout->renderer) return;
    auto const padding = static_cast<int>(std::min<std::uint32_t>(format.padding, INT32_MAX / 2));
    base::toolkit::PointT<int> const pen(origin.x + padding, origin.y + padding);
    RenderBitmapOption option;
    option.characterSpace = static_cast<std::int32_t>(std::min<std::uint32_t>(format.characterSpace, INT32_MAX));
    option.color = format.color;
    TextGlyphsInfo drawn = copyForDrawing(layout->info);
    if (format.stroke != 0) {
        option.strokeColor = format.strokeColor;
        option.stroke = static_cast<std::int32_t>(format.stroke);
        layout->renderer->glyphToBitmapWithStroke(image, pen, drawn, option);
    } else {
        option.strokeColor = image::Color(0xFFFFFFFFu);
        option.stroke = 0;
        layout->renderer->glyphToBitmap(image, pen, drawn, option);
    }
    // Whatever the renderer left behind is ours to hand back.
    layout->renderer->returnTextGlyphsInfo(&drawn);
}

// The reference points into the current layout, so it must not be kept across a call that builds a
// new one.
TextGlyphsInfo const& TextField::getGlyphInfo() const {
    static TextGlyphsInfo const kEmpty;
    return layout ? layout->info : kEmpty;
}

}  // namespace varmo::geometry::font
