#pragma once

#include <map>
#include <memory>
#include <string>

#include "varmo/math/algebra/Vector2T.h"
#include "varmo/physics/label/HeightParam.h"

namespace varmo::scene::label {
struct StencilGeometry;
}
namespace varmo::geometry::label::policy::collection {

// What the collectors get each frame: the collection rectangle in
// viewport-local screen pixels (y down), the altitude record and the areas
// in which base-map labels are hidden.
struct CollectorParam {
    math::algebra::Vector2T<float, float> viewMin;
    math::algebra::Vector2T<float, float> viewMax;
    physics::label::HeightParam heightParam;
    // The label manager's table; not owned.
    std::map<std::string, std::shared_ptr<scene::label::StencilGeometry>> const* stencilGeometryTable =
        nullptr;
};

}  // namespace varmo::geometry::label::policy::collection
