/*
 * Turns a JSON style document into two sets: palette styles with one entry per level, and label
 * styles with their icons. A build creates both sets, cuts the icon atlas into the label set's
 * icon manager, gathers fonts, levels and version in one Option, and then sends each entry of the
 * style list to the builder for its type. Icons and fonts come first because the label builders
 * are handed both. The Option is shared by all entries, so each branch sets the scale it needs
 * before calling its builder. One try block spans the whole build, so an exception ends it and
 * keeps what was added before.
 */
#include "varmo/geometry/builder/StyleBuilder.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <vector>

#include <json/value.h>

#include "varmo/base/toolkit/Base64.h"
#include "varmo/common/Log.h"
#include "varmo/common/StringUtils.h"
#include "varmo/geometry/factory/LabelStyleFactory.h"
#include "varmo/geometry/factory/StyleFactory.h"
#include "varmo/geometry/raster/IIconManager.h"
#include "varmo/geometry/style/ILabelStyle.h"
#include "varmo/geometry/style/IStyles.h"
#include "varmo/geometry/style/IStylesSet.h"
#include "varmo/graphics/device/GraphicsDeviceInfo.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/ImageDecoder.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/TerrainOption.h"
#include "varmo/view/IRenderView.h"

namespace varmo::geometry::builder {

namespace {

using common::StringUtils;
using factory::LabelStyleFactory;
using factory::StyleFactory;

// Truncates towards zero, saturating: a document number outside the int
// range must not reach an undefined conversion.
std::int32_t truncateToInt(double value) {
    // NaN compares false with both limits and would otherwise fall through to the cast.
    if (std::isnan(value)) {
        return 0;
    }
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    // Both int limits are exact as doubles, so the comparisons lose nothing: 3e9 gives 2147483647,
    // and -2.7 passes both and becomes -2.
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(value);
}

// Saturates only to the int range; the byte then keeps the low eight bits, so 300 gives 44 and -1
// gives 255.
std::uint8_t truncateToByte(double value) { return static_cast<std::uint8_t>(truncateToInt(value)); }

// Applies to each side on its own, and 16384 itself is still accepted.
constexpr unsigned int kMaxAtlasSide = 16384;

// Copies each selector rectangle, clipped to the atlas, into its own image
// with a one-pixel transparent border.
void addAtlasIcons(raster::IIconManager* icons, Json::Value const& iconSet) {
    std::string const text = iconSet["image"].asString();
    auto const bytes = base::toolkit::Base64::Decode(text);
    bytes->setPosition(0);
    image::ImageDecoder const decoder;
    image::ImageHeader const header = decoder.decodeHeader(*bytes, bytes->getLength());
    // Data of no known image kind, or with a zero side, is passed over without a log line, and the
    // build goes on without atlas icons.
    if (header.imageFormat == image::ImageFormat::Unknown || header.width == 0 || header.height == 0) {
        return;
    }
    // The atlas comes with the document: a kind the decoder reads no pixel
    // format for (16-bit PNG, CMYK JPEG) makes no bitmap, and the sides are
    // capped before anything is allocated.
    if (header.pixelFormat == image::PixelFormat::Unknown || header.width > kMaxAtlasSide ||
        header.height > kMaxAtlasSide) {
        common::log2Error(common::kTagCore, "style icon atlas %ux%u cannot be decoded", header.width,
                          header.height);
        return;
    }
    image::ImageData atlas(header);
    if (!decoder.decode(&atlas, *bytes, header.imageFormat, bytes->getLength())) {
        common::log2Error(common::kTagCore, "style icon atlas could not be decoded");
        return;
    }
    auto const atlasWidth = static_cast<std::int64_t>(atlas.getWidth());
    auto const atlasHeight = static_cast<std::int64_t>(atlas.getHeight());
    Json::Value const& selector = iconSet["selector"];
    for (auto const& name : selector.getMemberNames()) {
        Json::Value const& rect = selector[name];
        // Read as ints but held in 64 bits, so that x + width and y + height cannot overflow
        // whatever the document gives.
        std::int64_t const width = rect["width"].asInt();
        std::int64_t const height = rect["height"].asInt();
        std::int64_t const x = rect["x"].asInt();
        std::int64_t const y = rect["y"].asInt();
        // Both edges are clamped, not the size. In an atlas 64 wide, x = -4 with width 20 gives
        // left 0 and right 16, so 16 columns remain and the icon becomes 18 wide.
        std::int64_t const left = std::clamp<std::int64_t>(x, 0, atlasWidth);
        std::int64_t const top = std::clamp<std::int64_t>(y, 0, atlasHeight);
        std::int64_t const right = std::clamp<std::int64_t>(x + width, 0, atlasWidth);
        std::int64_t const bottom = std::clamp<std::int64_t>(y + height, 0, atlasHeight);
        // Also catches a zero or negative size. Only this rectangle is dropped; the other icons
        // are still cut.
        if (right <= left || bottom <= top) {
            common::log2Warn(common::kTagCore, "style icon \"%s\" lies outside the atlas, skipped", name.c_str());
            continue;
        }
        auto const clippedWidth = static_cast<int>(right - left);
        auto const clippedHeight = static_cast<int>(bottom - top);
        auto icon = std::make_shared<image::ImageData>(static_cast<unsigned int>(clippedWidth + 2),
                                                       static_cast<unsigned int>(clippedHeight + 2),
                                                       atlas.getPixelFormat());
        // Colour bits set and alpha 0, in 0xRRGGBBAA order. It must come before the copy, which
        // then covers everything but the border.
        icon->fillColor(image::Color(0xFFFFFF00u));
        icon->fillBitmap(atlas,
                         image::ImageData::Rectangle(static_cast<int>(left), static_cast<int>(top), clippedWidth,
                                                     clippedHeight),
                         image::ImageData::Point(1, 1));
        icons->addImage(name, icon);
    }
}

// A document without fonts leaves the map empty. Where two keys convert to the same id the first
// name stays, since emplace does not overwrite.
void readFontTable(Option* option, Json::Value const& fontSet) {
    for (auto const& key : fontSet.getMemberNames()) {
        option->fonts.emplace(StringUtils::ToInt(key), fontSet[key].asString());
    }
}

}  // namespace

ViewStyleParameters ViewStyleParameters::FromView(view::IRenderView const& view) {
    ViewStyleParameters parameters;
    if (auto const* device = view.getGraphicsDevice()) {
        parameters.displayScale = device->getInfo().densityRatio;
    }
    // The level range is replaced only when there is both a scene manager and a terrain; otherwise
    // 0 to 20 stays.
    if (auto const& scene = view.getSceneManager()) {
        if (auto const& terrain = scene->getTerrain()) {
            parameters.minLevel = terrain->getOption().minLevel;
            parameters.maxLevel = terrain->getOption().maxLevel;
        }
    }
    return parameters;
}

StylesSetPair StyleBuilder::BuildStylesSet(view::IRenderView const& view, Json::Value const& document, float scale) {
    return BuildStylesSet(ViewStyleParameters::FromView(view), document, scale);
}

StylesSetPair StyleBuilder::BuildStylesSet(ViewStyleParameters const& parameters, Json::Value const& document,
                                           float scale) {
    // Declared outside the try so that a failure can still return it. A pointer is null here if
    // its set could not be created.
    StylesSetPair sets;
    try {
        sets.first = StyleFactory::CreateStylesSet();
        sets.first->initialize();
        sets.second = LabelStyleFactory::CreateStylesSet();
        sets.second->initialize();
        auto const& icons = sets.second->getIconManager();

        Json::Value const& iconSet = document["icon_set"];
        // A const lookup of a missing member gives a null value instead of adding one, so a
        // document without icons skips the atlas.
        if (!iconSet.isNull()) {
            addAtlasIcons(icons.get(), iconSet);
        }

        Option option;
        readFontTable(&option, document["font_set"]);
        option.scale = 1.0f;
        option.displayScale = parameters.displayScale;
        option.minLevel = parameters.minLevel;
        option.maxLevel = parameters.maxLevel;
        // A missing version reads as 0, because a null value converts to that.
        option.version = document["version"].asInt();

        Json::Value const& entries = document["style_set"];
        for (Json::ArrayIndex i = 0; i < entries.size(); ++i) {
            Json::Value const& entry = entries[i];
            std::string const type = entry["type"].asString();
            std::string const categoryType = entry["category_type"].asString();
            // Only per-level label entries take the caller's scale; plain labels and palette
            // entries are built at 1. The order of the tests matters, as the last branch takes
            // every "LOD_set" that is not for labels. An entry of another type is ignored.
            if (type == "label") {
                option.scale = 1.0f;
                sets.second->addStyles(_buildLabelStyles(*icons, entry, option));
            } else if (type == "LOD_set" && categoryType == "label") {
                option.scale = scale;
                sets.second->addStyles(_buildPerLevelLabelStyles(*icons, entry, option));
            } else if (type == "LOD_set") {
                option.scale = 1.0f;
                sets.first->addStyles(_buildLodPalleteStyles(entry, option));
            }
        }
    } catch (std::exception const&) {
        common::log2Error(common::kTagCore, "failed to parse style file");
    }
    return sets;
}

// Spreads a sparse list over a table indexed by level: each entry holds from its own level up to
// the next entry's, the levels before the first are hidden, and the last runs on through maxLevel.
// With maxLevel 5 and entries at levels 2 and 4, levels 0 and 1 are hidden, 2 and 3 take the first
// entry, and 4 and 5 the second.
std::shared_ptr<style::IStyle> StyleBuilder::BuildPerLevelStyle(style::PerLevelStyleDatas const& entries,
                                                                int maxLevel) {
    // The table never outgrows the level range, whatever levels a document
    // gives.
    std::size_t const limit = static_cast<std::size_t>(std::max(0, maxLevel) + 1);
    std::vector<style::StyleData> levels;
    // Must return before front() is used below. Every level gets a default StyleData, and a
    // negative maxLevel gives an empty table.
    if (entries.empty()) {
        levels.resize(maxLevel >= 0 ? limit : 0);
        return StyleFactory::CreatePalletePerLevelStyle(levels);
    }
    // The count is signed and 64 bits wide, so the difference of two levels cannot overflow. An
    // entry followed by one at the same or a lower level gets a count of 0 or less and adds
    // nothing.
    auto append = [&](style::StyleData const& data, std::int64_t count) {
        for (std::int64_t i = 0; i < count && levels.size() < limit; ++i) {
            levels.push_back(data);
        }
    };
    style::StyleData hidden;
    hidden.color = image::Color(0xFFFFFF00u);
    hidden.strokeColor = image::Color(0xFFFFFF00u);
    hidden.width = 0.0f;
    hidden.strokeWidth = 0.0f;
    // Even the hidden levels carry the first entry's cap and dash id instead of the defaults;
    // front() is valid since the empty list has already returned.
    hidden.cap = entries.front().data.cap;
    hidden.dashId = entries.front().data.dashId;
    append(hidden, entries.front().level);
    for (std::size_t i = 0; i + 1 < entries.size(); ++i) {
        append(entries[i].data, std::int64_t{entries[i + 1].level} - entries[i].level);
    }
    // The 1 is added because maxLevel itself is included: a last entry at 4 with maxLevel 5 fills
    // two levels. One that starts above maxLevel fills none.
    append(entries.back().data, std::int64_t{maxLevel} - entries.back().level + 1);
    return StyleFactory::CreatePalletePerLevelStyle(levels);
}

image::Color _parseColor(Json::Value const& value) {
    return image::Color(StringUtils::ToHexaUInt(value.asString()));
}

void _fillStyleData(style::StyleData* data, Json::Value const& value, float scale) {
    // The document gives full widths and the style stores half of them: size 6 at scale 1 becomes
    // 3. The stroke is halved the same way.
    data->width = value["size"].asFloat() * scale * 0.5f;
    data->color = _parseColor(value["color"]);
    data->strokeWidth = value["stroke_size"].asFloat() * scale * 0.5f;
    // The stroke colour is read only where there is a stroke, so without one it may be missing and
    // the default colour stays.
    if (data->strokeWidth > 0.0f) {
        data->strokeColor = _parseColor(value["stroke_color"]);
    }
    data->cap = static_cast<std::uint8_t>(value["cap"].asInt());
}

std::string _GetId(Json::Value const& entry, int) { return entry["category_id"].asString(); }

// The dash patterns are gathered first because the factory takes them when it creates the group;
// the styles are added to it afterwards.
std::shared_ptr<style::IStyles> _buildLodPalleteStyles(Json::Value const& entry, Option const& option) {
    std::string const name = _GetId(entry, 0);

    std::vector<style::DashStyleData> dashes;
    Json::Value const& dashSet = entry["dash_set"];
    double const dashScale = dashSet["scale"].asFloat();
    Json::Value const& patterns = dashSet["pattern"];
    for (Json::ArrayIndex i = 0; i < patterns.size(); ++i) {
        Json::Value const& pattern = patterns[i];
        Json::Value const& runs = pattern["dash_array"];
        // A pattern without runs takes no place in `dashes`, so the patterns after it move up by
        // one.
        if (runs.empty()) {
            continue;
        }
        style::DashStyleData dash;
        for (Json::ArrayIndex k = 0; k < runs.size(); ++k) {
            // Runs are multiplied by the unrounded scale and only then cut to a byte: a run of 3
            // at scale 1.5 is 4.5 and is stored as 4, while the scale itself is stored as 1.
            dash.dashArray.push_back(truncateToByte(runs[k].asDouble() * dashScale));
        }
        dash.scale = truncateToByte(dashScale);
        dash.flag = 1;
        dash.inversion = pattern["inversion"].asBool();
        dashes.push_back(std::move(dash));
    }

    auto styles = StyleFactory::CreatePalletePerLevelStyles(name, option.minLevel, option.maxLevel, dashes);
    // Style 0 is made from an empty list, which gives default data at every level, whatever the
    // document holds.
    styles->addStyle(0, StyleBuilder::BuildPerLevelStyle({}, option.maxLevel));

    Json::Value const& members = entry["styles"];
    for (auto const& key : members.getMemberNames()) {
        Json::Value const& levels = members[key];
        // A key without levels adds no style, where passing its empty list on would have made a
        // default table.
        if (levels.empty()) {
            continue;
        }
        style::PerLevelStyleDatas list;
        for (Json::ArrayIndex i = 0; i < levels.size(); ++i) {
            Json::Value const& element = levels[i];
            style::PerLevelStyleData level;
            _fillStyleData(&level.data, element, option.scale);
            level.data.dashId = element["dash_id"].asInt();
            level.level = element["level"].asInt();
            // Only the first entry moves down one level, and never below 0, so the style starts a
            // level earlier than written. Levels 3 and 6 become 2 and 6: 0 and 1 are hidden, and
            // the first entry covers 2 to 5.
            if (i == 0) {
                level.level = std::max(level.level, 1) - 1;
            }
            list.push_back(std::move(level));
        }
        styles->addStyle(StringUtils::ToUint(key), StyleBuilder::BuildPerLevelStyle(list, option.maxLevel));
    }
    return styles;
}

}  // namespace varmo::geometry::builder
