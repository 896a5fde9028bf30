#pragma once

#include "varmo/app/api/shape/component/IShapeComponents.h"

namespace varmo::app::api::shape::component {

// The geometry of one polyline.
class IPolylineComponents : public IShapeComponents {};

}  // namespace varmo::app::api::shape::component
