#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "varmo/math/algebra/Vector2T.h"

namespace varmo::geometry::line::bound {
class IPolylineBoundNode;
}

namespace varmo::geometry::line::lod {

// One level of a route line. Segment ranges are consecutive and never share
// an index: where the route is continuous the shared location is stored
// twice, as the last point of one segment and the first of the next.
struct LodPolylineData {
    using Vector2 = math::algebra::Vector2T<double, double>;

    std::vector<Vector2> points;
    // One per entry of segments.
    std::vector<std::uint8_t> styleIndices;
    // Per point, the length of the piece that ends there; 0 for point 0.
    std::vector<double> distances;
    // Per segment, the inclusive range of its indices in points.
    std::vector<std::pair<int, int>> segments;
    std::shared_ptr<bound::IPolylineBoundNode> boundNode;
};

}  // namespace varmo::geometry::line::lod
