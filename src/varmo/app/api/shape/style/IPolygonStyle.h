#pragma once

#include "varmo/app/api/shape/style/IShapeStyle.h"
#include "varmo/app/api/shape/style/PolygonStyleData.h"

namespace varmo::app::api::shape::style {

// A polygon style set as polygons and their components see it.
class IPolygonStyle : public IShapeStyle<PolygonMultiStyleDatas> {};

}  // namespace varmo::app::api::shape::style
