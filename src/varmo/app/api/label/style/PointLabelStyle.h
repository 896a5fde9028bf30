#pragma once

#include "varmo/app/api/label/style/IPointLabelStyle.h"
#include "varmo/app/api/label/style/LabelStyleBase.h"

namespace varmo::app::api::label::style {

// A POI style that does not change with the zoom level: its first entry.
class PointLabelStyle : public LabelStyleBase<IPointLabelStyle, PointLabelStyleDatas> {
public:
    PointLabelStyle(IAppEngine* engine, view::IRenderView* view, PointLabelStyleDatas const& datas);

    PointLabelUnitStyleData const* getData(std::int32_t level) const override;

protected:
    void _doInitialize() override;
};

// A POI style whose entries apply from their level up to the next entry's.
class PerLevelPointLabelStyle : public LabelStyleBase<IPointLabelStyle, PointLabelStyleDatas> {
public:
    PerLevelPointLabelStyle(IAppEngine* engine, view::IRenderView* view, PointLabelStyleDatas const& datas);

    PointLabelUnitStyleData const* getData(std::int32_t level) const override;

protected:
    void _doInitialize() override;
};

}  // namespace varmo::app::api::label::style
