/*
 * Converts the host's POI style records into the geometry layer's style data, from a whole set
 * down to single text lines. The display ratio is handed down through each entry to its unit
 * style, the one place that uses it. Out-of-range values are corrected in the converted copy,
 * while the host's record stays as given.
 */
#include "varmo/app/api/label/style/PointLabelStyleData.h"

#include <algorithm>

#include "varmo/app/api/label/style/LabelStyleBase.h"
#include "varmo/image/PixelFormatConverter.h"

namespace varmo::app::api::label::style {

namespace {

// Clamps before the cast: a size of -3 becomes 0 instead of wrapping to a huge unsigned number.
std::uint32_t nonNegative(std::int32_t value) {
    return static_cast<std::uint32_t>(std::max(value, 0));
}

}  // namespace

geometry::font::TextFormat TextLineStyleData::toGeometryData() const {
    geometry::font::TextFormat format;
    format.fontName = font;
    format.color = fontColor;
    format.size = nonNegative(fontSize);
    format.stroke = nonNegative(strokeThickness);
    format.strokeColor = strokeColor;
    // Also a NaN line space becomes one line height.
    format.lineSpace = lineSpace > 1.0f ? lineSpace : 1.0f;
    format.aspectRatio = aspectRatio;
    format.characterSpace = nonNegative(charSpace);
    format.useEmoji = useEmoji;
    return format;
}

geometry::style::IconStyleData IconStyleData::toGeometryData() const {
    geometry::style::IconStyleData icon;
    // Label pages are RGBA8888 and copy only bitmaps of their own format; a
    // host symbol may be opaque RGB.
    icon.image = image::PixelFormatConverter::AsRGBA(symbol);
    icon.anchor = anchorPoint;
    icon.transition = transition;
    return icon;
}

geometry::style::TextStyleData TextStyleData::toGeometryData() const {
    geometry::style::TextStyleData text;
    // One format per line style, in the same order, so the position in the list ties a format to
    // its text line.
    text.formats.reserve(textLineStyles.size());
    for (auto const& line : textLineStyles) {
        text.formats.push_back(line.toGeometryData());
    }
    text.layouts = textLayouts;
    if (text.layouts.empty()) {
        text.layouts.push_back(geometry::style::LayoutType::Bottom);
    }
    text.transition = transition;
    return text;
}

geometry::style::LabelStyleData PointLabelUnitStyleData::toGeometryData(float ratio) const {
    geometry::style::LabelStyleData data;
    data.icon = iconStyle.toGeometryData();
    data.text = textStyle.toGeometryData();
    data.padding = padding;
    // The ratio divides, so it must not be 0; DisplayScaleRatio guarantees that. A ratio of 2
    // gives scale 0.5, while a fixed scale gives 1 at any ratio.
    data.scale = fixedScale ? 1.0f : 1.0f / ratio;
    return data;
}

geometry::style::PerLevelLabelStyleData PointLabelStyleData::toGeometryData(float ratio) const {
    // An entry at level -2 is filed under 0.
    return {GeometryLevel(level), style.toGeometryData(ratio)};
}

geometry::style::PerLevelLabelStyleDatas PointLabelStyleDatas::toGeometryData(float ratio) const {
    return ToPerLevelDatas(datas, ratio);
}

}  // namespace varmo::app::api::label::style
