#include "varmo/app/api/shape/style/PolygonStyle.h"

namespace varmo::app::api::shape::style {

namespace {

PolygonMultiStyleDatas asMultiStyle(PolygonStyleDatas const& datas) {
    PolygonMultiStyleDatas multi;
    multi.id = datas.id;
    multi.styles.push_back(datas.styles);
    return multi;
}

}  // namespace

PolygonStyle::PolygonStyle(IAppEngine* engine, view::IRenderView* view, PolygonMultiStyleDatas const& datas,
                           std::shared_ptr<geometry::style::IStylesSet> const& stylesSet)
    : ShapeStyleBase(engine, view, datas, stylesSet) {}

PolygonStyle::PolygonStyle(IAppEngine* engine, view::IRenderView* view, PolygonStyleDatas const& datas,
                           std::shared_ptr<geometry::style::IStylesSet> const& stylesSet)
    : ShapeStyleBase(engine, view, asMultiStyle(datas), stylesSet) {}

void PolygonStyle::_doInitialize() { _buildPalette(_datas.toGeometryData(), {}); }

}  // namespace varmo::app::api::shape::style
