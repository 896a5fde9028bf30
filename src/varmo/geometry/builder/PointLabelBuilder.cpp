/*
 * Builds point labels for a render view from label data and a style. BuildLabel creates the label
 * through MakeLabel, lets MakeLabelStyle resolve the style into images, layouts and transitions,
 * and binds that result to the label. Text is turned into images by text fields, which are
 * formatted first, then measured, then drawn on transparent images. MakeTextImages gives one image
 * per line through a shared cache, while MakeTextImage and MakeBadgeTextImages stack the lines in
 * a single image. For those two, stackedSize reserves the room that _MergeTextImages fills, so
 * both must space the lines alike.
 */
#include "varmo/geometry/builder/PointLabelBuilder.h"

#include <algorithm>
#include <stdexcept>

#include "varmo/geometry/IGeometryManager.h"
#include "varmo/geometry/factory/LabelFactory.h"
#include "varmo/geometry/font/IFontManager.h"
#include "varmo/geometry/font/TextField.h"
#include "varmo/geometry/font/TextFormat.h"
#include "varmo/geometry/font/TextImageCache.h"
#include "varmo/geometry/label/EntranceTransition.h"
#include "varmo/geometry/label/IIcon.h"
#include "varmo/geometry/label/IPointLabel.h"
#include "varmo/geometry/label/IText.h"
#include "varmo/geometry/label/ITransform.h"
#include "varmo/geometry/label/PointLabelData.h"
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

constexpr unsigned kTransparentWhite = 0xFFFFFF00u;

// Filled over its whole area, since what is drawn later may cover only part of it, such as a short
// line centred under a longer one.
std::shared_ptr<image::ImageData> transparentImage(unsigned width, unsigned height) {
    auto image = std::make_shared<image::ImageData>(width, height, image::PixelFormat::RGBA8888);
    image->fillColor(image::Color(kTransparentWhite));
    return image;
}

// Formats of MakeTextImages and MakeTextImage: an index past the list takes
// the last one; an empty list throws.
font::TextFormat const& clampedFormat(std::vector<font::TextFormat> const& formats, std::uint32_t index) {
    // The clamp below needs at least one element: size() - 1 of an empty list wraps around and
    // would limit nothing. With three formats, index 5 gives the one at 2.
    if (formats.empty()) {
        throw std::out_of_range("no text format");
    }
    return formats.at(std::min<std::size_t>(index, formats.size() - 1));
}

using math::algebra::saturatedInteger;

// A line's height and the gap after it, in line heights. A host's or a
// document's value that is no number, below one line or past
// kMaxLineSpace is held at the nearest of them: a gap wider than that
// gives a label taller than a label page for all but the smallest fonts, and
// an image is never sized from an unbounded factor.
constexpr float kMaxLineSpace = 8.0f;
float lineSpaceOf(font::TextFormat const& format) {
    float const space = format.lineSpace;
    // The comparison is false for NaN as well, which therefore gives 1. A space of 0.5 gives 1,
    // 1.5 stays, and 20 gives 8.
    return space > 1.0f ? std::min(space, kMaxLineSpace) : 1.0f;
}

// Lines stacked: a line's extra line space is added only when another line
// follows.
Size stackedSize(std::vector<Size> const& sizes, std::vector<font::TextFormat const*> const& formats) {
    // The carry holds the gap a line leaves, and the next line adds it. Two lines of height 20
    // with line space 1.5 give 20, then 40 plus the carry of 10, so 50; the second line's own
    // carry is dropped. Without lines the size is 0 by 0.
    unsigned width = 0;
    unsigned height = 0;
    float carry = 0.0f;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        width = std::max(width, sizes[i].width);
        height += sizes[i].height;
        height = saturatedInteger<unsigned>(static_cast<float>(height) + carry);
        auto const h = static_cast<float>(sizes[i].height);
        carry = lineSpaceOf(*formats[i]) * h - h;
    }
    return {width, height};
}

// Null when the view has no geometry manager; MakeTextImages checks for that before it looks up a
// font.
std::shared_ptr<font::IFontManager> fontManagerOf(view::IRenderView const& view) {
    auto const& geometry = view.getGeometryManager();
    return geometry ? geometry->getFontManager() : nullptr;
}

}  // namespace

std::shared_ptr<label::IPointLabel> PointLabelBuilder::BuildLabel(view::IRenderView const& view,
                                                                  label::PointLabelData const& data,
                                                                  style::LabelStyleData const& style) {
    auto label = MakeLabel(view, data);
    IconData icon{data.iconTransform, data.badges};
    PointTextData text{data.textLines, data.textTransform};
    auto const result = MakeLabelStyle(view, std::move(icon), std::move(text), style);
    label->bindStyleResult(result, label::EntranceTransition{true, true});
    return label;
}

// Sets what comes from the data alone. What depends on the style is left to MakeLabelStyle, whose
// result is bound afterwards.
std::shared_ptr<label::IPointLabel> PointLabelBuilder::MakeLabel(view::IRenderView const& view,
                                                                 label::PointLabelData const& data) {
    auto label = factory::LabelFactory::CreatePointLabel(view);
    // The four-component position is split up: x and y place the label, z becomes its height and w
    // the terrain height, both narrowed to float.
    label->setPosition({data.position.x, data.position.y});
    label->setHeight(static_cast<float>(data.position.z));
    label->setTerrainHeight(static_cast<float>(data.position.w));
    label->setData(data.data);
    label->getText().setAlpha(1.0f);
    label->getIcon().setAlpha(1.0f);
    label->getIcon().getTransform().setData(data.iconTransform);
    label->getText().getTransform().setData(data.textTransform);
    return label;
}

// Three outcomes: an icon image with its text lines kept separate, text alone drawn into the
// icon's place, or an empty icon when there is neither. The view must have a geometry manager, as
// the transitions and the font scale come from its label manager. The transforms in the arguments
// are not used here; MakeLabel sets them from the data.
label::PointLabelStyleResult PointLabelBuilder::MakeLabelStyle(view::IRenderView const& view, IconData icon,
                                                               PointTextData text,
                                                               style::LabelStyleData const& style) {
    label::PointLabelStyleResult result;
    auto const& labelManager = view.getGeometryManager()->getLabelManager();
    result.padding = style.padding;
    result.scale = style.scale;
    // Both are needed: clampedFormat throws on an empty format list, so a style without formats
    // has to count as having no text.
    bool const hasText = !text.lines.empty() && !style.text.formats.empty();
    auto const toTransition = [](scene::label::ILabelManager::TransitionPair const& pair) {
        return label::transition::Transition{pair.first, pair.second};
    };
    if (style.icon.image) {
        result.iconImage = style.icon.image;
        result.anchor = style.icon.anchor;
        result.iconTransitions = toTransition(labelManager->getIconTransition(style.icon.transition));
        float const fontScale = labelManager->getFontScale();
        if (hasText) {
            // One image per line, so that the text stays apart from the icon and can follow the
            // style's layouts.
            result.textLines = MakeTextImages(view, text.lines, style, fontScale);
            result.layouts = style.text.layouts;
        }
        result.textTransitions = toTransition(labelManager->getTextTransition(style.text.transition));
    } else {
        // Stands in for the transitions of a part that is not there: the text in both cases below,
        // and the icon when there is no text either.
        style::TransitionData const none{style::TransitionNone, style::TransitionNone};
        if (hasText) {
            // The text becomes the icon.
            float const fontScale = labelManager->getFontScale();
            result.iconTransitions = toTransition(labelManager->getIconTransition(style.icon.transition));
            // All lines go into one image here. The result's text lines and layouts stay at their
            // defaults, and so does the anchor, which is read only for a real icon.
            result.iconImage = MakeTextImage(view, text.lines, style, fontScale);
        } else {
            // A shared image of one pixel, so that the result has an icon image in this case too.
            result.iconImage = _GetNullImage();
            result.iconTransitions = toTransition(labelManager->getIconTransition(none));
        }
        result.textTransitions = toTransition(labelManager->getTextTransition(none));
    }
    result.badges = std::move(icon.badges);
    return result;
}

// The format must be applied before measuring, since the pixel size follows from the text, font
// and size the field holds.
Size PointLabelBuilder::_SetupTextField(font::TextField* field, label::TextLine const& line,
                                        font::TextFormat const& format, float fontScale, int wrapWidth) {
    _FormatTextField(field, line, format, fontScale);
    return field->getPixelSize(wrapWidth);
}

// Separate from measuring so that MakeTextImages can prepare a field for the cache lookup without
// measuring it. A field may be reused for another line, so a format attribute added later has to
// be set here for each line.
void PointLabelBuilder::_FormatTextField(font::TextField* field, label::TextLine const& line,
                                         font::TextFormat const& format, float fontScale) {
    field->setText(line.text);
    field->setColor(format.color);
    // A scale or size that is no number or past any font size gives no
    // defined conversion: the field gets 0 or the largest size instead.
    field->setSize(saturatedInteger<unsigned>(static_cast<float>(format.size) * fontScale));
    // Not multiplied by the font scale, unlike the size: at scale 1.5 a size of 20 becomes 30
    // while a stroke of 2 stays 2.
    field->setStroke(format.stroke);
    field->setStrokeColor(format.strokeColor);
    field->setFont(format.fontName);
    field->setCharacterSpace(format.characterSpace);
    field->setAspectRatio(format.aspectRatio);
    field->setUseEmoji(format.useEmoji);
}

std::vector<label::PointTextStyleLineResult> PointLabelBuilder::MakeTextImages(view::IRenderView const& view,
                                                                               TextLines const& lines,
                                                                               style::LabelStyleData const& style,
                                                                               float fontScale) {
    std::vector<label::PointTextStyleLineResult> results;
    results.reserve(lines.size());
    auto const fontManager = fontManagerOf(view);
    auto& images = font::TextImageCache::Shared();
    // One field serves all lines in turn, as each image is finished before the next line is
    // formatted.
    font::TextField field(fontManager);
    for (auto const& line : lines) {
        auto const& format = clampedFormat(style.text.formats, line.styleIndex);
        _FormatTextField(&field, line, format, fontScale);
        auto const renderer = fontManager ? fontManager->getFont(field.getTextFormat().fontName) : nullptr;
        // The lookup takes the field's format rather than the style's, so the font scale is
        // already in the size. The callback measures and draws from the field by reference, so it
        // has to run before the next line reformats that field.
        auto image = images.get(renderer, line.text, field.getTextFormat(), kWrapWidth, [&field] {
            auto const size = field.getPixelSize(kWrapWidth);
            auto made = transparentImage(size.width, size.height);
            field.drawBitmap(made.get(), Point(0, 0), kWrapWidth);
            return made;
        });
        // The line space travels beside the image, which holds the bare line without any gap.
        results.push_back({std::move(image), lineSpaceOf(format)});
    }
    return results;
}

PointLabelBuilder::ImagePtr PointLabelBuilder::MakeTextImage(view::IRenderView const& view, TextLines const& lines,
                                                             style::LabelStyleData const& style, float fontScale) {
    auto const fontManager = fontManagerOf(view);
    // A field per line, unlike in MakeTextImages: the image can be sized only once all lines are
    // measured, and the same fields are then drawn.
    std::vector<font::TextField> fields;
    std::vector<font::TextFormat const*> formats;
    std::vector<Size> sizes;
    fields.reserve(lines.size());
    for (auto const& line : lines) {
        auto const& format = clampedFormat(style.text.formats, line.styleIndex);
        fields.emplace_back(fontManager);
        // Points into the style's own list, which outlives this call, so no format is copied.
        formats.push_back(&format);
        sizes.push_back(_SetupTextField(&fields.back(), line, format, fontScale, kWrapWidth));
    }
    auto const total = stackedSize(sizes, formats);
    auto image = transparentImage(total.width, total.height);
    // The wrap width must be the one used for measuring, or the lines would no longer match the
    // room reserved for them.
    _MergeTextImages(image.get(), Point(0, 0), fields, lines, formats, kWrapWidth);
    return image;
}

PointLabelBuilder::ImagePtr PointLabelBuilder::MakeBadgeTextImages(view::IRenderView const& view,
                                                                   ImagePtr const& background,
                                                                   TextLines const& lines,
                                                                   TextFormats const& formats, float fontScale) {
    // With a transparent pixel in place of a missing background, the steps below need no special
    // case.
    auto const bg = background ? background : transparentImage(1, 1);
    auto const fontManager = fontManagerOf(view);
    std::vector<font::TextField> fields;
    std::vector<font::TextFormat const*> lineFormats;
    std::vector<Size> sizes;
    bool stroked = false;
    fields.reserve(lines.size());
    for (auto const& line : lines) {
        // Not clamped here: a style index past the list makes at() throw std::out_of_range.
        auto const& format = formats.at(line.styleIndex);
        // A single stroked line is enough to send all the lines through the separate text image
        // below.
        stroked = stroked || format.stroke != 0;
        fields.emplace_back(fontManager);
        lineFormats.push_back(&format);
        sizes.push_back(_SetupTextField(&fields.back(), line, format, fontScale, kWrapWidth));
    }
    auto const text = stackedSize(sizes, lineFormats);
    // Large enough for both parts. A background of 40 by 20 and a text of 30 by 26 give 40 by 26,
    // with the background at (0, 3) and the text at (5, 0).
    Size const total(std::max(bg->getWidth(), text.width), std::max(bg->getHeight(), text.height));
    auto result = transparentImage(total.width, total.height);
    // The subtraction is unsigned and relies on the whole being no smaller than the part, which
    // the maximum above ensures. An odd rest is cut: 11 gives 5.
    auto const half = [](unsigned whole, unsigned part) {
        return static_cast<int>(static_cast<float>(whole - part) * 0.5f);
    };
    // The background goes in first, as the text has to lie over it.
    result->fillBitmap(*bg, Point(half(total.width, bg->getWidth()), half(total.height, bg->getHeight())));
    Point const textOrigin(half(total.width, text.width), half(total.height, text.height));
    if (stroked) {
        auto const textImage = transparentImage(text.width, text.height);
        _MergeTextImages(textImage.get(), Point(0, 0), fields, lines, lineFormats, kWrapWidth);
        result->overlayBitmap(*textImage, textOrigin);
    } else {
        // Only the y of textOrigin has an effect here, because _MergeTextImages works out x for
        // each line itself.
        _MergeTextImages(result.get(), textOrigin, fields, lines, lineFormats, kWrapWidth);
    }
    return result;
}

// Draws the fields from top to bottom, starting at at.y. The lines parameter is unnamed because
// the fields already hold their text.
void PointLabelBuilder::_MergeTextImages(image::ImageData* image, Point at, std::vector<font::TextField>& fields,
                                         TextLines const&, std::vector<font::TextFormat const*> const& formats,
                                         int wrapWidth) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // Measured again to place the line. The widths are made signed before subtracting, so a
        // line of 120 in an image of 100 starts at -10 instead of wrapping around.
        auto const size = fields[i].getPixelSize(wrapWidth);
        // Centred in the whole image.
        at.x = static_cast<int>(
            static_cast<float>(static_cast<int>(image->getWidth()) - static_cast<int>(size.width)) * 0.5f);
        fields[i].drawBitmap(image, at, wrapWidth);
        // Advances as stackedSize does: a height of 20 with line space 1.5 moves the next line
        // down by 30. The step after the last line is not used.
        at.y = saturatedInteger<int>(static_cast<float>(size.height) * lineSpaceOf(*formats[i]) +
                                     static_cast<float>(at.y));
    }
}

// Every label without icon and text shares this one image, so it must not be drawn on. It is
// allocated and never freed, which keeps the reference valid during shutdown.
PointLabelBuilder::ImagePtr const& PointLabelBuilder::_GetNullImage() {
    // Made once, whichever thread asks first.
    static ImagePtr const& image = *new ImagePtr(transparentImage(1, 1));
    return image;
}

}  // namespace varmo::geometry::builder
