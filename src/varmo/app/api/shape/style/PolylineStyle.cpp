#include "varmo/app/api/shape/style/PolylineStyle.h"

#include "varmo/common/Log.h"

namespace varmo::app::api::shape::style {

namespace {

PolylineMultiStyleDatas asMultiStyle(PolylineStyleDatas const& datas) {
    PolylineMultiStyleDatas multi;
    multi.id = datas.id;
    multi.styles.push_back(datas.styles);
    multi.dashes = datas.dashes;
    multi.capType = datas.capType;
    return multi;
}

}  // namespace

PolylineStyle::PolylineStyle(IAppEngine* engine, view::IRenderView* view, PolylineMultiStyleDatas const& datas,
                             std::shared_ptr<geometry::style::IStylesSet> const& stylesSet)
    : ShapeStyleBase(engine, view, datas, stylesSet) {}

PolylineStyle::PolylineStyle(IAppEngine* engine, view::IRenderView* view, PolylineStyleDatas const& datas,
                             std::shared_ptr<geometry::style::IStylesSet> const& stylesSet)
    : ShapeStyleBase(engine, view, asMultiStyle(datas), stylesSet) {}

std::vector<geometry::style::PerLevelStyleDatas> PolylineStyle::ToGeometryStyles(
    PolylineMultiStyleDatas const& datas) {
    auto const dashCount = static_cast<std::int64_t>(datas.dashes.size());
    auto const cap = static_cast<std::uint8_t>(static_cast<std::int32_t>(datas.capType));
    std::vector<geometry::style::PerLevelStyleDatas> result;
    result.reserve(datas.styles.size());
    for (std::size_t index = 0; index < datas.styles.size(); ++index) {
        auto& levels = result.emplace_back();
        levels.reserve(datas.styles[index].size());
        for (auto const& entry : datas.styles[index]) {
            auto& level = levels.emplace_back();
            level.level = entry.level;
            level.data.color = entry.style.color;
            level.data.width = entry.style.width;
            level.data.strokeWidth = entry.style.strokeWidth;
            level.data.strokeColor = entry.style.strokeColor;
            level.data.cap = cap;
            // The palette reads the dash number as a row of its own: one past
            // the patterns would read style texels as dash runs.
            std::int64_t const dash = std::int64_t{entry.style.dashIndex} + 1;
            if (dash < 0 || dash > dashCount) {
                common::log2Warn(common::kTagCore,
                                 "polyline style '%s': style %zu level %d names dash %d of %lld; drawn solid",
                                 datas.id.c_str(), index, entry.level, entry.style.dashIndex,
                                 static_cast<long long>(dashCount));
                level.data.dashId = 0;
            } else {
                level.data.dashId = static_cast<std::int32_t>(dash);
            }
        }
    }
    return result;
}

void PolylineStyle::_doInitialize() {
    std::vector<geometry::style::DashStyleData> dashes;
    dashes.reserve(_datas.dashes.size());
    for (auto const& source : _datas.dashes) {
        auto& dash = dashes.emplace_back();
        dash.dashArray = source.dashArray;
        dash.scale = 1;
        dash.flag = 0;
        dash.inversion = false;
    }
    _buildPalette(ToGeometryStyles(_datas), dashes);
}

}  // namespace varmo::app::api::shape::style
