/*
 * Builds the render data of a label that follows a line: an optional icon and the text's glyphs
 * are drawn into a horizontal and a vertical image, with a placement record for each part. The
 * main pass renders the glyph bitmaps first, sums their sizes, allocates both images, then draws
 * each glyph into the horizontal image and copies it from there into the vertical one. Bitmaps
 * belong to the font renderer and must go back to it exactly once, whichever way a build ends.
 * With nothing to draw, or when a glyph fits neither at first nor on the retry, the result is a
 * small transparent image.
 */
#include "varmo/geometry/builder/PolylineLabelBuilder.h"

#include <algorithm>
#include <vector>

#include "varmo/common/StringUtils.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/geometry/factory/LabelFactory.h"
#include "varmo/geometry/font/IFontManager.h"
#include "varmo/geometry/font/IFontRenderer.h"
#include "varmo/geometry/font/TextField.h"
#include "varmo/geometry/font/TextFormat.h"
#include "varmo/geometry/label/PolylineLabel.h"
#include "varmo/geometry/label/PolylineLabelData.h"
#include "varmo/geometry/style/LabelStyleData.h"
#include "varmo/image/Color.h"
#include "varmo/image/ImageData.h"
#include "varmo/math/algebra/SaturatedInteger.h"
#include "varmo/scene/label/ILabelManager.h"
#include "varmo/view/IRenderView.h"

namespace varmo::geometry::builder {

namespace {

using Size = base::toolkit::SizeT<unsigned int>;
using Point = base::toolkit::PointT<int>;
using Rectangle = base::toolkit::RectangleT<int>;
using label::PolylineLabelChunkData;

// Read as RGBA, the colour channels are full and only alpha is zero, so pixels that no icon or
// glyph covers stay invisible.
constexpr unsigned kTransparentWhite = 0xFFFFFF00u;

std::shared_ptr<image::ImageData> transparentImage(unsigned width, unsigned height) {
    auto image = std::make_shared<image::ImageData>(width, height, image::PixelFormat::RGBA8888);
    image->fillColor(image::Color(kTransparentWhite));
    return image;
}

// The fifth value is derived, the larger of the two half sizes: halves of 10 and 16 store 16.
PolylineLabelChunkData chunk(float halfWidth, float halfHeight, float centerX, float centerY, float horizontal,
                             float vertical) {
    return {halfWidth, halfHeight, centerX, centerY, std::max(halfWidth, halfHeight), horizontal, vertical};
}

// Whether the w x h area at (x, y) lies inside the image.
bool inside(image::ImageData const& image, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
    // The 64-bit parameters keep x + w and y + h from overflowing when callers pass int values. A
    // negative position or size is refused, while an area ending exactly on the image's edge is
    // accepted.
    return x >= 0 && y >= 0 && w >= 0 && h >= 0 && x + w <= static_cast<std::int64_t>(image.getWidth()) &&
           y + h <= static_cast<std::int64_t>(image.getHeight());
}

// Glyph bitmaps laid out but not drawn yet go back to the renderer, also
// when a build is abandoned half way.
class PendingGlyphs {
public:
    // Sharing ownership keeps the renderer alive until the destructor has handed the last bitmaps
    // back. It may be null, in which case nothing is returned.
    explicit PendingGlyphs(std::shared_ptr<font::IFontRenderer> renderer) : _renderer(std::move(renderer)) {}
    // A copy would hold the same bitmap pointers and return them a second time.
    PendingGlyphs(PendingGlyphs const&) = delete;
    PendingGlyphs& operator=(PendingGlyphs const&) = delete;
    ~PendingGlyphs() {
        font::TextGlyphsInfo rest;
        // Entries whose two pointers are both null have already been handed over by the drawing
        // loop, so they are skipped here.
        for (auto& glyph : glyphs) {
            if (glyph.glyphs.glyph != nullptr || glyph.glyphs.strokeGlyph != nullptr) {
                rest.glyphs.push_back(glyph.glyphs);
            }
        }
        if (!rest.glyphs.empty() && _renderer) {
            _renderer->returnTextGlyphsInfo(&rest);
        }
    }
    std::vector<font::GlyphInfo> glyphs;

private:
    std::shared_ptr<font::IFontRenderer> _renderer;
};

label::transition::Transition toTransition(scene::label::ILabelManager::TransitionPair const& pair) {
    return {pair.first, pair.second};
}

}  // namespace

// The set is allocated and never deleted, so no destructor runs at exit while another thread may
// still look a character up.
std::set<wchar_t> const& PolylineLabelBuilder::_ReverseCharSet =
    *new std::set<wchar_t>{L'(',
                           L')',
                           L'!',
                           L'?',
                           L'~',
                           L':',
                           L';',
                           L'&',
                           L'<',
                           L'>',
                           L'-',
                           L'{',
                           L'}',
                           L'[',
                           L']',
                           L'/',
                           L'\'',
                           L'"',
                           static_cast<wchar_t>(0x2190),
                           static_cast<wchar_t>(0x2192),
                           L' '};

bool PolylineLabelBuilder::IsReverse(wchar_t ch) {
    return _ReverseCharSet.count(ch) != 0;
}

// Every empty result shares this one image, for both directions, so drawing into it would show up
// in all of them.
PolylineLabelBuilder::ImagePtr const& PolylineLabelBuilder::_GetNullImage() {
    // A function-local static: made once, whichever worker asks first, and
    // transparent because it is drawn.
    static ImagePtr const& image = *new ImagePtr(transparentImage(2, 2));
    return image;
}

std::shared_ptr<label::PolylineLabel> PolylineLabelBuilder::BuildLabel(view::IRenderView const& view,
                                                                       label::PolylineLabelData const& data,
                                                                       style::LabelStyleData const& style) {
    auto label = MakeLabel(view, data);
    // The style result is made from the raw text after the label exists. If it throws, the shared
    // pointer releases the label and the caller gets nothing half built.
    label->bindStyleResult(MakeLabelStyle(view, data.text, style));
    return label;
}

std::shared_ptr<label::PolylineLabel> PolylineLabelBuilder::MakeLabel(view::IRenderView const& view,
                                                                      label::PolylineLabelData const& data) {
    auto label = factory::LabelFactory::CreatePolylineLabel(view);
    label->makeLine(data.line);
    label->setData(data.data);
    label->getText().setAlpha(1.0f);
    label->getIcon().setAlpha(1.0f);
    // Text and icon receive the same transform values, so neither part has an orientation of its
    // own at this stage.
    label::TransformData transform;
    transform.info = {label::TransformType::None, label::OrientationMethod::Screen};
    label->getText().getTransform().setData(transform);
    label->getIcon().getTransform().setData(transform);
    return label;
}

// Passing true allows one retry with a single space. The retry itself runs with false, which
// bounds the recursion at one level.
label::PolylineLabelStyleResult PolylineLabelBuilder::MakeLabelStyle(view::IRenderView const& view,
                                                                     PolylineTextData text,
                                                                     style::LabelStyleData const& style) {
    return _MakeLabelStyle(view, text, style, true);
}

// Both images are the shared placeholder, and one horizontal record uses its width, 2, for every
// half size and centre. Without a geometry or label manager the transitions keep their defaults.
label::PolylineLabelStyleResult PolylineLabelBuilder::_EmptyResult(view::IRenderView const& view,
                                                                   style::LabelStyleData const& style) {
    label::PolylineLabelStyleResult result;
    result.horizontalImage = _GetNullImage();
    result.verticalImage = _GetNullImage();
    result.emptyValue = 0.5f;
    result.scale = style.scale;
    auto const size = static_cast<float>(_GetNullImage()->getWidth());
    result.horizontalChunks.push_back(chunk(size, size, size, size, 0.0f, 0.0f));
    auto const& geometry = view.getGeometryManager();
    if (geometry && geometry->getLabelManager()) {
        style::TransitionData const codes{style::TransitionFade, style::TransitionFade};
        result.iconTransitions = toTransition(geometry->getLabelManager()->getIconTransition(codes));
        result.textTransitions = toTransition(geometry->getLabelManager()->getTextTransition(codes));
    }
    return result;
}

label::PolylineLabelStyleResult PolylineLabelBuilder::_MakeLabelStyle(view::IRenderView const& view,
                                                                      PolylineTextData const& text,
                                                                      style::LabelStyleData const& style,
                                                                      bool mayFallBack) {
    // Text counts only if the style has at least one format. With an icon but no format, the text
    // is dropped and the icon is built alone.
    bool const hasText = !text.empty() && !style.text.formats.empty();
    auto const& icon = style.icon.image;
    if (!hasText && !icon) {
        return _EmptyResult(view, style);
    }
    label::PolylineLabelStyleResult result;
    result.scale = style.scale;
    // These defaults hold when the view has no geometry, label or font manager: scale 1 and no
    // renderer, so an icon can still be drawn but no text.
    float fontScale = 1.0f;
    std::shared_ptr<font::IFontRenderer> renderer;
    auto const& geometry = view.getGeometryManager();
    if (geometry) {
        if (auto const& labels = geometry->getLabelManager()) {
            style::TransitionData const codes{style::TransitionFade, style::TransitionFade};
            result.iconTransitions = toTransition(labels->getIconTransition(codes));
            result.textTransitions = toTransition(labels->getTextTransition(codes));
            fontScale = labels->getFontScale();
        }
        if (auto const& fonts = geometry->getFontManager()) {
            renderer = fonts->getFont("");
        }
    }

    Size horizontal(0u, 0u);
    Size vertical(0u, 0u);
    if (icon) {
        // The 4 extra pixels are the default border of 2 on each side. A 32 x 32 icon without text
        // gives two 36 x 36 images with the icon at (2, 2).
        horizontal = Size(icon->getWidth() + 4, icon->getHeight() + 4);
        vertical = horizontal;
    }
    int border = 2;
    PendingGlyphs pending(renderer);
    // Only the first format is used, for the whole text. The pointer refers into the caller's
    // style, which must outlive this call.
    font::TextFormat const* format = hasText ? &style.text.formats.front() : nullptr;
    if (format != nullptr) {
        border = static_cast<int>(format->padding) + 2;
        font::RenderGlyphOption option;
        // The host's scale and aspect ratio and the document's size may be
        // no number or past any font size: 0 or the largest size, never an
        // undefined conversion.
        option.size = math::algebra::saturatedInteger<std::int32_t>(fontScale * static_cast<float>(format->size) *
                                                                    format->aspectRatio);
        option.characterSpace = 0;
        // The format's aspect ratio is already multiplied into the size, so 1 here keeps it from
        // being applied twice.
        option.aspectRatio = 1.0f;
        option.stroke = static_cast<std::int32_t>(std::min(format->stroke, font::kMaxTextStroke));
        option.maxWidth = -1;
        option.useEmoji = false;
        // Malformed text throws here, before any glyph is rendered and even when there is no
        // renderer.
        std::wstring characters = common::StringUtils::Utf8ToUtf16(text);
        font::capTextCharacters(&characters);
        if (renderer) {
            pending.glyphs.reserve(characters.size());
            // The glyphs stop where either image would grow past the widest
            // text image: such a name fits no line on a screen anyway. The
            // horizontal image grows by each glyph's width, the vertical one
            // by its height (a reversed glyph lies on its side there), as
            // they are measured below.
            std::int64_t const frame = 2 * std::int64_t{border};
            // Both totals start with the frame and the icon's share, then grow by the same amounts
            // as the measuring loop below. The two must change together, or the limit no longer
            // bounds the images' lengths.
            std::int64_t across = frame + horizontal.width;
            std::int64_t down = frame + vertical.height;
            for (wchar_t const ch : characters) {
                font::GlyphInfo glyph;
                glyph.character = ch;
                if (!renderer->renderCharGlyph(&glyph, ch, option, nullptr)) {
                    // A character that cannot be rendered leaves no gap; the next glyph takes its
                    // place.
                    continue;
                }
                glyph.reverse = IsReverse(ch);
                across += std::max(glyph.bounds.width, 0);
                down += (glyph.reverse ? std::max(glyph.bounds.width, 0) : std::max(glyph.rows, 0)) + 1;
                if (std::max(across, down) > font::kMaxTextImageSide) {
                    // This glyph never enters the pending list, so the destructor would not see it
                    // and it has to be returned by hand.
                    font::TextGlyphsInfo unused;
                    unused.glyphs.push_back(glyph.glyphs);
                    renderer->returnTextGlyphsInfo(&unused);
                    common::log2Warn(common::kTagCore, "line label text of %zu characters cut after %zu: its image "
                                     "would be wider than %d pixels", characters.size(), pending.glyphs.size(),
                                     font::kMaxTextImageSide);
                    break;
                }
                pending.glyphs.push_back(glyph);
            }
        }
        auto const b2 = static_cast<unsigned>(2 * border);
        // With border 2, no icon and two upright glyphs of 10 x 20 and 12 x 18 whose rows equal
        // their heights, the horizontal image becomes 26 x 24 and the vertical one 16 x 44: 21 +
        // 19 rows plus 4.
        for (auto const& glyph : pending.glyphs) {
            auto const w = static_cast<unsigned>(std::max(glyph.bounds.width, 0));
            auto const h = static_cast<unsigned>(std::max(glyph.bounds.height, 0));
            horizontal.width += w;
            horizontal.height = std::max(horizontal.height, h + b2);
            if (glyph.reverse) {
                vertical.width = std::max(vertical.width, h);
                vertical.height += w + 1;
            } else {
                vertical.width = std::max(vertical.width, w + b2);
                vertical.height += static_cast<unsigned>(std::max(glyph.rows, 0)) + 1;
            }
        }
        // The frame along the running direction is added once, after the loop, since it belongs to
        // the whole row and not to a glyph.
        horizontal.width += b2;
        vertical.height += b2;
        if (pending.glyphs.empty() && !icon) {
            // Nothing to draw: no glyph survived.
            return _EmptyResult(view, style);
        }
    }

    auto const hImage = transparentImage(horizontal.width, horizontal.height);
    auto const vImage = transparentImage(vertical.width, vertical.height);
    Point hPen(border, border);
    Point vPen(border, border);
    // The half is truncated, so a height of 25 gives 12. Horizontal records use it as both half
    // height and centre, and so span the image from top to bottom.
    int const halfHeight = static_cast<int>(static_cast<float>(horizontal.height) * 0.5f);
    auto const HH = static_cast<float>(halfHeight);
    if (icon) {
        int const W = static_cast<int>(icon->getWidth());
        int const H = static_cast<int>(icon->getHeight());
        // The subtraction is unsigned but cannot wrap, because measuring made each image at least
        // 4 pixels larger than the icon both ways.
        hImage->fillBitmap(*icon, Point(border, static_cast<int>(static_cast<float>(horizontal.height - H) * 0.5f)));
        vImage->fillBitmap(*icon, Point(static_cast<int>(static_cast<float>(vertical.width - W) * 0.5f), border));
        hPen = Point(W + 2 * border, border);
        vPen = Point(border, H + 2 * border);
        auto const iconChunk = chunk(static_cast<float>(W) * 0.5f, HH, static_cast<float>(W) * 0.5f, HH, 0.0f, 0.0f);
        // The icon's record goes in before any glyph's, so it is the first entry of both lists.
        result.horizontalChunks.push_back(iconChunk);
        result.verticalChunks.push_back(iconChunk);
    }

    if (format != nullptr && renderer) {
        auto const VW = static_cast<float>(static_cast<int>(static_cast<float>(vertical.width) * 0.5f));
        // x and y are the float twins of hPen.x and vPen.y. Each pair must advance by the same
        // amount per glyph, or the records drift away from the pixels.
        auto x = static_cast<float>(hPen.x);
        auto y = static_cast<float>(vPen.y);
        font::RenderBitmapOption bitmap;
        bitmap.characterSpace = 0;
        bitmap.color = format->color;
        bitmap.strokeColor = format->strokeColor;
        // As a point label's text field takes it.
        auto const stroke = static_cast<int>(std::min(format->stroke, font::kMaxTextStroke));
        bitmap.stroke = stroke;
        for (auto& glyph : pending.glyphs) {
            int const w = glyph.bounds.width;
            int const h = glyph.bounds.height;
            // Centres the glyph's box in the row: a height of 24 and a box of 18 give y = 3.
            hPen.y = static_cast<int>(static_cast<float>(static_cast<int>(horizontal.height) - h) * 0.5f);
            font::TextGlyphsInfo single;
            single.glyphs.push_back(glyph.glyphs);
            single.advances.push_back(static_cast<std::uint16_t>(std::clamp(w, 0, 0xFFFF)));
            single.bounds = glyph.bounds;
            // The bitmaps now belong to the local list, which returns them after drawing. Clearing
            // this entry stops the destructor from returning them again.
            glyph.glyphs = {};
            if (stroke > 0) {
                renderer->glyphToBitmapWithStroke(hImage.get(), hPen, single, bitmap);
            } else {
                renderer->glyphToBitmap(hImage.get(), hPen, single, bitmap);
            }
            renderer->returnTextGlyphsInfo(&single);

            float const hw = static_cast<float>(w) * 0.5f;
            float const step = static_cast<float>(glyph.left + stroke);
            // With x = 4 and a width of 10 the centre is 9, and the next glyph starts at 14.
            result.horizontalChunks.push_back(chunk(hw, HH, x + hw, HH, step, 0.0f));
            x += static_cast<float>(w);
            result.horizontalOffsetSum += step;

            int extent = 0;
            if (glyph.reverse) {
                // A reversed glyph is copied with its axes swapped: a 10 x 20 box is read 11 wide
                // and fills an area 20 wide and 11 high. The extra column lies within the
                // right-hand border for the last glyph.
                Rectangle const source(hPen.x, hPen.y, w + 1, h);
                Point const target(static_cast<int>(VW - static_cast<float>(h) * 0.5f), vPen.y);
                if (!inside(*hImage, source.x, source.y, source.width, source.height) ||
                    !inside(*vImage, target.x, target.y, source.height, source.width)) {
                    // Leaving here drops both images and all records so far; the retry draws the
                    // icon again next to a space. Glyphs still pending are returned by the
                    // destructor once the nested call has finished.
                    return mayFallBack ? _MakeLabelStyle(view, " ", style, false) : _EmptyResult(view, style);
                }
                vImage->fillBitmapReverseWH(*hImage, source, target);
                extent = w + 1;
            } else {
                // Picks only the glyph's own rows out of its box. With bounds.y 0, pen y 3, height
                // 18, top 14 and stroke 2, reading starts at row 5. The copy needs the glyph
                // already drawn in the horizontal image.
                Rectangle const source(hPen.x, glyph.bounds.y + hPen.y + h - (glyph.top + stroke), w, glyph.rows);
                Point const target(static_cast<int>(VW - static_cast<float>(w) * 0.5f), vPen.y);
                if (!inside(*hImage, source.x, source.y, source.width, source.height) ||
                    !inside(*vImage, target.x, target.y, source.width, source.height)) {
                    return mayFallBack ? _MakeLabelStyle(view, " ", style, false) : _EmptyResult(view, style);
                }
                vImage->fillBitmap(*hImage, source, target);
                extent = glyph.rows;
            }
            vPen.y += extent;
            float const e = static_cast<float>(extent);
            // With y = 4 and an extent of 16 the centre is 12, and the next part starts at 20.
            result.verticalChunks.push_back(chunk(VW, e * 0.5f, VW, y + e * 0.5f, 0.0f, static_cast<float>(stroke)));
            y += e;
            result.verticalOffsetSum += static_cast<float>(stroke);
            // The horizontal pen moves last because the copy into the vertical image still reads
            // from its old position.
            hPen.x += w;
        }
    }

    result.horizontalImage = hImage;
    result.verticalImage = vImage;
    result.horizontalSize = horizontal;
    result.verticalSize = vertical;
    return result;
}

}  // namespace varmo::geometry::builder
