#include "varmo/app/api/label/style/PolylineLabelStyle.h"

#include "varmo/geometry/factory/LabelStyleFactory.h"

namespace varmo::app::api::label::style {

geometry::style::LabelStyleData PolylineLabelUnitStyleData::toGeometryData(float ratio) const {
    geometry::style::LabelStyleData data;
    data.icon.image = symbol;
    data.text.formats.push_back(textLineStyle.toGeometryData());
    data.text.layouts.push_back(geometry::style::LayoutType::Center);
    data.scale = scaleWithDisplay ? ratio : 1.0f;
    return data;
}

geometry::style::PerLevelLabelStyleData PolylineLabelStyleData::toGeometryData(float ratio) const {
    return {GeometryLevel(level), style.toGeometryData(ratio)};
}

geometry::style::PerLevelLabelStyleDatas PolylineLabelStyleDatas::toGeometryData(float ratio) const {
    geometry::style::PerLevelLabelStyleDatas result;
    result.reserve(datas.size());
    for (auto const& entry : datas) {
        result.push_back(entry.toGeometryData(ratio));
    }
    return result;
}

PolylineLabelStyle::PolylineLabelStyle(IAppEngine* engine, view::IRenderView* view,
                                       PolylineLabelStyleDatas const& datas)
    : LabelStyleBase(engine, view, datas) {}

void PolylineLabelStyle::_doInitialize() {
    _requireEntries();
    _style = geometry::factory::LabelStyleFactory::CreateStyle(
        _datas.datas.front().style.toGeometryData(_ratio()));
}

PerLevelPolylineLabelStyle::PerLevelPolylineLabelStyle(IAppEngine* engine, view::IRenderView* view,
                                                       PolylineLabelStyleDatas const& datas)
    : LabelStyleBase(engine, view, datas) {}

void PerLevelPolylineLabelStyle::_doInitialize() {
    _requireEntries();
    _style = geometry::factory::LabelStyleFactory::CreatePerLevelStyle(_datas.toGeometryData(_ratio()));
}

}  // namespace varmo::app::api::label::style
