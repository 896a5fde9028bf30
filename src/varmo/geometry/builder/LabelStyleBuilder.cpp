/*
 * Turns the label entries of a style document, given as Json values, into style collections keyed
 * by id. _buildLabelStyles makes flat styles, _buildPerLevelLabelStyles makes styles with a list
 * of entries, one for each level the document gives. Both register a default style under id 0
 * first, then walk the members of "styles" and take the id from the member's name. The fill
 * helpers read text formats, layouts, icon and orientation; a missing icon, origin, offset or
 * upright leaves that field's default.
 */
#include <cmath>
#include <limits>

#include <json/value.h>

#include "varmo/common/StringUtils.h"
#include "varmo/geometry/builder/StyleBuilder.h"
#include "varmo/geometry/factory/LabelStyleFactory.h"
#include "varmo/geometry/raster/IIconManager.h"
#include "varmo/geometry/style/ILabelStyle.h"

namespace varmo::geometry::builder {

namespace {

using common::StringUtils;
using factory::LabelStyleFactory;
using style::LayoutType;

// Truncates towards zero into [0, int max]; font and outline sizes from a
// document must neither wrap nor hit an undefined conversion.
std::uint32_t truncateToSize(double value) {
    // Negated so that NaN, for which the comparison is false, ends up as 0 together with zero and
    // negative values.
    if (!(value > 0.0)) {
        return 0;
    }
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    }
    // In range by now, so the fraction is simply dropped: 13.7 gives 13 and 0.9 gives 0.
    return static_cast<std::uint32_t>(value);
}

// "all" gives the same four layouts, in the same order, as a flat style's default; an unknown or
// empty word gives the bottom alone.
std::vector<LayoutType> perLevelLayouts(std::string const& word) {
    if (word == "center") {
        return {LayoutType::Center};
    }
    if (word == "all") {
        return {LayoutType::Bottom, LayoutType::Right, LayoutType::Left, LayoutType::Top};
    }
    if (word == "bottom") {
        return {LayoutType::Bottom};
    }
    if (word == "right") {
        return {LayoutType::Right};
    }
    if (word == "left") {
        return {LayoutType::Left};
    }
    if (word == "top") {
        return {LayoutType::Top};
    }
    return {LayoutType::Bottom};
}

void readIcon(raster::IIconManager const& icons, style::LabelStyleData* data, Json::Value const& style) {
    std::string const name = style["icon_image"].asString();
    // A missing key reads as an empty string. The image then stays unset, which MakeLabelStyle
    // takes as a label without an icon.
    if (!name.empty()) {
        data->icon.image = icons.getImage(name);
    }
}

}  // namespace

// Yields a single layout, unlike perLevelLayouts: "all", an empty word and an unknown one end up
// as the centre.
LayoutType GetPoiLayout(std::string const& word) {
    if (word == "top") {
        return LayoutType::Top;
    }
    if (word == "bottom") {
        return LayoutType::Bottom;
    }
    if (word == "left") {
        return LayoutType::Left;
    }
    if (word == "right") {
        return LayoutType::Right;
    }
    return LayoutType::Center;
}

// Appends one format per call. Its place in the list matters, as a text line picks its format by
// index.
void _fillTextStyle(style::TextStyleData* formats, Json::Value const& format, Option& option) {
    font::TextFormat text;
    text.size = truncateToSize(static_cast<double>(format["size"].asFloat() * option.scale));
    text.color = _parseColor(format["color"]);
    float const stroke = format["stroke_size"].asFloat();
    text.stroke = truncateToSize(static_cast<double>(option.scale * stroke));
    text.fontName = option.fonts[format["font_id"].asInt()];
    // The unscaled width decides: an outline of 0.4 at scale 2 truncates to 0 but still has its
    // colour read, while one of 0 or less keeps the default colour.
    if (stroke > 0.0f) {
        text.strokeColor = _parseColor(format["stroke_color"]);
    }
    formats->formats.push_back(std::move(text));
}

void _fillLabelStyleData(raster::IIconManager const& icons, style::LabelStyleData* data, Json::Value const& style,
                         Option& option) {
    if (style["anchor"].asString() == "center") {
        data->text.layouts = {LayoutType::Center};
    } else {
        data->text.layouts = {LayoutType::Bottom, LayoutType::Right, LayoutType::Left, LayoutType::Top};
    }
    Json::Value const& text = style["text"];
    if (!text.isNull()) {
        // Every member repeats the same format: the keys are read from the
        // "text" value itself, once per member.
        for (Json::ArrayIndex i = 0, count = text.size(); i < count; ++i) {
            _fillTextStyle(&data->text, text, option);
        }
    } else {
        _fillTextStyle(&data->text, style, option);
    }
    readIcon(icons, data, style);
    if (style["upright"].asBool()) {
        data->orientation = 2;
    }
}

void _fillPerLevelLabelStyleData(raster::IIconManager const& icons, style::PerLevelLabelStyleDatas* datas,
                                 Json::Value const& levels, Option& option) {
    for (auto const& element : levels) {
        style::PerLevelLabelStyleData entry;
        entry.level = static_cast<std::uint32_t>(element["level"].asInt());
        style::LabelStyleData& data = entry.data;
        data.text.layouts = perLevelLayouts(element["anchor"].asString());
        Json::Value const& text = element["text"];
        if (!text.isNull()) {
            // Each element is read for its own format here, so an element's position is the style
            // index that selects it.
            for (auto const& format : text) {
                _fillTextStyle(&data.text, format, option);
            }
        } else {
            _fillTextStyle(&data.text, element, option);
        }
        readIcon(icons, &data, element);
        Json::Value const& origin = element["origin"];
        // Anything but a pair is ignored, a missing key included, since the size of a null value
        // is 0.
        if (origin.size() == 2) {
            data.icon.anchor = {origin[0u].asFloat(), origin[1u].asFloat()};
        }
        Json::Value const& offset = element["offset"];
        // Read as integers, unlike the origin: 2.7 becomes 2 before it is stored as a float.
        if (offset.size() == 2) {
            data.offset = {static_cast<float>(offset[0u].asInt()), static_cast<float>(offset[1u].asInt())};
        }
        if (element["upright"].asBool()) {
            data.orientation = 2;
        }
        datas->push_back(std::move(entry));
    }
}

std::shared_ptr<style::ILabelStyles> _buildLabelStyles(raster::IIconManager const& icons, Json::Value const& entry,
                                                       Option& option) {
    auto styles = LabelStyleFactory::CreateStyles(_GetId(entry, 0));
    styles->addStyle(0, LabelStyleFactory::CreateStyle(style::LabelStyleData{}));
    Json::Value const& members = entry["styles"];
    for (auto const& key : members.getMemberNames()) {
        style::LabelStyleData data;
        // Kept apart from option.scale, which goes into the font and outline sizes instead.
        data.scale = option.displayScale;
        _fillLabelStyleData(icons, &data, members[key], option);
        styles->addStyle(StringUtils::ToUint(key), LabelStyleFactory::CreateStyle(data));
    }
    return styles;
}

std::shared_ptr<style::ILabelStyles> _buildPerLevelLabelStyles(raster::IIconManager const& icons,
                                                               Json::Value const& entry, Option& option) {
    auto styles = LabelStyleFactory::CreateStyles(_GetId(entry, 0));
    // One default entry rather than an empty list, because a per-level style reads its first
    // entry.
    styles->addStyle(0, LabelStyleFactory::CreatePerLevelStyle({style::PerLevelLabelStyleData{}}));
    Json::Value const& members = entry["styles"];
    for (auto const& key : members.getMemberNames()) {
        Json::Value const& levels = members[key];
        // A per-level style reads its first entry: a member without any has
        // nothing to build from.
        if (levels.empty()) {
            continue;
        }
        style::PerLevelLabelStyleDatas datas;
        _fillPerLevelLabelStyleData(icons, &datas, levels, option);
        styles->addStyle(StringUtils::ToUint(key), LabelStyleFactory::CreatePerLevelStyle(datas));
    }
    return styles;
}

}  // namespace varmo::geometry::builder
