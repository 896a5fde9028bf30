#pragma once

#include "varmo/app/api/label/style/IPolylineLabelStyle.h"
#include "varmo/app/api/label/style/LabelStyleBase.h"

namespace varmo::app::api::label::style {

// A wave-text style that does not change with the zoom level: its first entry.
class PolylineLabelStyle : public LabelStyleBase<IPolylineLabelStyle, PolylineLabelStyleDatas> {
public:
    PolylineLabelStyle(IAppEngine* engine, view::IRenderView* view, PolylineLabelStyleDatas const& datas);

protected:
    void _doInitialize() override;
};

// A wave-text style whose entries apply from their level up to the next one's.
class PerLevelPolylineLabelStyle : public LabelStyleBase<IPolylineLabelStyle, PolylineLabelStyleDatas> {
public:
    PerLevelPolylineLabelStyle(IAppEngine* engine, view::IRenderView* view,
                               PolylineLabelStyleDatas const& datas);

protected:
    void _doInitialize() override;
};

}  // namespace varmo::app::api::label::style
