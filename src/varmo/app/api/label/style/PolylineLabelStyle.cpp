#include "varmo/app/api/label/style/PolylineLabelStyle.h"

namespace varmo::app::api::label::style {

geometry::style::LabelStyleData PolylineLabelUnitStyleData::toGeometryData(float ratio) const {
    geometry::style::LabelStyleData data;
    data.icon.image = symbol;
    data.text.formats.push_back(textLineStyle.toGeometryData());
    data.text.layouts.push_back(geometry::style::LayoutType::Center);
    // The drawn label multiplies its style's scale by the display ratio
    // itself: a text that grows with the display keeps 1, so that its size
    // in half points measures half as many points; one that does not undoes
    // the ratio.
    data.scale = scaleWithDisplay ? 1.0f : 1.0f / ratio;
    return data;
}

geometry::style::PerLevelLabelStyleData PolylineLabelStyleData::toGeometryData(float ratio) const {
    return {GeometryLevel(level), style.toGeometryData(ratio)};
}

geometry::style::PerLevelLabelStyleDatas PolylineLabelStyleDatas::toGeometryData(float ratio) const {
    return ToPerLevelDatas(datas, ratio);
}

PolylineLabelStyle::PolylineLabelStyle(IAppEngine* engine, view::IRenderView* view,
                                       PolylineLabelStyleDatas const& datas)
    : LabelStyleBase(engine, view, datas) {}

void PolylineLabelStyle::_doInitialize() {
    _buildFixed();
}

PerLevelPolylineLabelStyle::PerLevelPolylineLabelStyle(IAppEngine* engine, view::IRenderView* view,
                                                       PolylineLabelStyleDatas const& datas)
    : LabelStyleBase(engine, view, datas) {}

void PerLevelPolylineLabelStyle::_doInitialize() {
    _buildPerLevel();
}

}  // namespace varmo::app::api::label::style
