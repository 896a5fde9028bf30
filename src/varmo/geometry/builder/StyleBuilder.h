#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <json/value.h>

#include "varmo/geometry/style/LabelStyleData.h"
#include "varmo/geometry/style/LayoutType.h"
#include "varmo/geometry/style/StyleData.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::geometry::raster {
class IIconManager;
}
namespace varmo::geometry::style {
class IStyle;
class IStyles;
class IStylesSet;
class ILabelStyles;
class ILabelStylesSet;
}  // namespace varmo::geometry::style

namespace varmo::geometry::builder {

// What a style document is built with, next to the document itself.
struct Option {
    float scale = 1.0f;
    float displayScale = 1.0f;
    std::int32_t minLevel = 0;
    std::int32_t maxLevel = 20;
    std::int32_t version = 5;
    // Font id to font name; a lookup of a missing id adds it with an empty name.
    std::map<std::int32_t, std::string> fonts;
};

// What a build takes from the render view. The view's terrain may be replaced
// on the render thread while a document is built on a worker, so the values
// are read on the render thread and handed over.
struct ViewStyleParameters {
    float displayScale = 1.0f;
    std::int32_t minLevel = 0;
    std::int32_t maxLevel = 20;

    // Render thread only: the device's density ratio and the current
    // terrain's level range (defaults where the view has none).
    static ViewStyleParameters FromView(view::IRenderView const& view);
};

using StylesSetPair =
    std::pair<std::shared_ptr<style::IStylesSet>, std::shared_ptr<style::ILabelStylesSet>>;

class StyleBuilder {
public:
    // Reads the view here: call it on the render thread, or use the overload
    // below with parameters taken there.
    static StylesSetPair BuildStylesSet(view::IRenderView const& view, Json::Value const& document, float scale);
    // Never throws: a malformed document logs "failed to parse style file"
    // and gives the sets as far as they were built.
    static StylesSetPair BuildStylesSet(ViewStyleParameters const& parameters, Json::Value const& document,
                                        float scale);
    // One StyleData per level from 0 up to at most maxLevel.
    static std::shared_ptr<style::IStyle> BuildPerLevelStyle(style::PerLevelStyleDatas const& entries,
                                                             int maxLevel);
};

// Entry builders; they throw Json::Exception on values of the wrong type.
std::shared_ptr<style::IStyles> _buildLodPalleteStyles(Json::Value const& entry, Option const& option);
void _fillStyleData(style::StyleData* data, Json::Value const& value, float scale);
std::string _GetId(Json::Value const& entry, int index);

std::shared_ptr<style::ILabelStyles> _buildLabelStyles(raster::IIconManager const& icons, Json::Value const& entry,
                                                       Option& option);
std::shared_ptr<style::ILabelStyles> _buildPerLevelLabelStyles(raster::IIconManager const& icons,
                                                               Json::Value const& entry, Option& option);
void _fillLabelStyleData(raster::IIconManager const& icons, style::LabelStyleData* data, Json::Value const& style,
                         Option& option);
void _fillPerLevelLabelStyleData(raster::IIconManager const& icons, style::PerLevelLabelStyleDatas* datas,
                                 Json::Value const& levels, Option& option);
void _fillTextStyle(style::TextStyleData* formats, Json::Value const& format, Option& option);
style::LayoutType GetPoiLayout(std::string const& word);

// Colour text: hexadecimal 0xRRGGBBAA with an optional '#'; empty gives 0.
image::Color _parseColor(Json::Value const& value);

}  // namespace varmo::geometry::builder
