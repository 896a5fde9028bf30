#pragma once

#include <cstdint>
#include <vector>

#include "varmo/math/algebra/Vector2T.h"

namespace varmo::geometry::polygon::processing {

// Triangulates filled polygons for 16-bit index buffers.
template <class T>
class TriangulatorT {
public:
    using Vector2 = math::algebra::Vector2T<T, T>;

    // `points` holds the outer ring and then each hole; `ringSizes` the
    // point count of each, outer first. Writes three positions per triangle:
    // below points.size() in `points`, from there on in `added`, which is
    // cleared first. Points are added where rings cross themselves or each
    // other (a hole its outer ring, two holes), so that the triangles cover
    // the rings by the even-odd rule; without `added` such rings are covered
    // as well as their own points allow. All positions
    // stay below 65,536. A polygon of more than 65,536 points is refused
    // (empty output and a log line), and so is one whose rings cross more
    // often than are cut (6,144 times, or once a point past that; found by
    // a search that stops there); ring sizes beyond the points throw
    // std::out_of_range.
    static void EarCut(std::vector<std::uint16_t>* out, std::vector<Vector2> const& points,
                       std::vector<std::uint16_t> const& ringSizes, std::vector<Vector2>* added);
};

extern template class TriangulatorT<float>;

}  // namespace varmo::geometry::polygon::processing
