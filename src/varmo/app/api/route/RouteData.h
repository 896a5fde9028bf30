#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/math/algebra/Vector2T.h"

namespace varmo::app::api::route::style {
class IRouteStyle;
}

namespace varmo::app::api::route {

// A route layer: its id (also its line scene layer's) and the z-order of
// both its scene layers in the "route" passes (lower draws first).
struct RouteLayerData {
    std::string id;
    std::int32_t zOrder = 10000;
};

// One segment of a route: map points (metres, x east, y north) in drawing
// order and the index of its line style in the route's style set; an index
// past 255 names no style (the set's first is drawn).
struct RoutePointsData {
    std::vector<math::algebra::Vector2T<double, double>> points;
    std::int32_t styleIndex = 0;
};

// One route. The style set may be empty; such a route has nothing to draw.
struct RouteData {
    std::string id;
    std::int32_t zOrder = 0;
    std::vector<RoutePointsData> segments;
    std::shared_ptr<style::IRouteStyle> style;
};

}  // namespace varmo::app::api::route
