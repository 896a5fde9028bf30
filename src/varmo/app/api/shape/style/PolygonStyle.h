#pragma once

#include <memory>

#include "varmo/app/api/shape/style/IPolygonStyle.h"
#include "varmo/app/api/shape/style/ShapeStyleBase.h"

namespace varmo::app::api::shape::style {

// One polygon style set: per style index, per-level fill colour and outline.
// Initialising it bakes its palette and files it in the manager's styles set.
class PolygonStyle : public ShapeStyleBase<IPolygonStyle, PolygonMultiStyleDatas> {
public:
    PolygonStyle(IAppEngine* engine, view::IRenderView* view, PolygonMultiStyleDatas const& datas,
                 std::shared_ptr<geometry::style::IStylesSet> const& stylesSet);
    // A set whose only style is index 0.
    PolygonStyle(IAppEngine* engine, view::IRenderView* view, PolygonStyleDatas const& datas,
                 std::shared_ptr<geometry::style::IStylesSet> const& stylesSet);

protected:
    void _doInitialize() override;
};

}  // namespace varmo::app::api::shape::style
