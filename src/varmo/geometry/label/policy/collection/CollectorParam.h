#pragma once

#include <map>
#include <memory>
#include <string>

#include "varmo/geometry/label/HeightParam.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::geometry::label {
struct StencilGeometry;
}

namespace varmo::geometry::label::policy::collection {

// What the collectors get each frame: the collection rectangle in
// viewport-local screen pixels (y down), the altitude record and the areas
// in which base-map labels are hidden.
struct CollectorParam {
    math::algebra::Vector2T<float, float> viewMin;
    math::algebra::Vector2T<float, float> viewMax;
    HeightParam heightParam;
    // The label manager's table; not owned.
    std::map<std::string, std::shared_ptr<StencilGeometry>> const* stencilGeometryTable = nullptr;
};

}  // namespace varmo::geometry::label::policy::collection
