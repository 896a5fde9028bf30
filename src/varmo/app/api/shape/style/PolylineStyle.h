#pragma once

#include <memory>
#include <vector>

#include "varmo/app/api/shape/style/IPolylineStyle.h"
#include "varmo/app/api/shape/style/ShapeStyleBase.h"

namespace varmo::app::api::shape::style {

// One polyline style set: per style index, per-level body and outline widths
// and colours and a dash pattern; one cap type for the whole set.
// Initialising it bakes its palette and files it in the manager's styles set.
class PolylineStyle : public ShapeStyleBase<IPolylineStyle, PolylineMultiStyleDatas> {
public:
    PolylineStyle(IAppEngine* engine, view::IRenderView* view, PolylineMultiStyleDatas const& datas,
                  std::shared_ptr<geometry::style::IStylesSet> const& stylesSet);
    // A set whose only style is index 0.
    PolylineStyle(IAppEngine* engine, view::IRenderView* view, PolylineStyleDatas const& datas,
                  std::shared_ptr<geometry::style::IStylesSet> const& stylesSet);

    // The geometry entries of every style index, widths unchanged. A dash
    // index outside the dash patterns draws its level solid, with a warning.
    static std::vector<geometry::style::PerLevelStyleDatas> ToGeometryStyles(PolylineMultiStyleDatas const& datas);

protected:
    void _doInitialize() override;
};

}  // namespace varmo::app::api::shape::style
