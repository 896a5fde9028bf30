#pragma once

#include "varmo/app/api/shape/style/IShapeStyle.h"
#include "varmo/app/api/shape/style/PolylineStyleData.h"

namespace varmo::app::api::shape::style {

// A polyline style set as polylines and their components see it.
class IPolylineStyle : public IShapeStyle<PolylineMultiStyleDatas> {};

}  // namespace varmo::app::api::shape::style
