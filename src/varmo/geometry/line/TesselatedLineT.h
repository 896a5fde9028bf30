#pragma once

#include <cstddef>
#include <stdexcept>
#include <vector>

#include "varmo/math/algebra/Vector2T.h"

namespace varmo::geometry::style {
class IStyle;
}

namespace varmo::geometry::line {

// One point of a tessellated line.
template <class T>
struct TesselatedPointT {
    using Vector2 = math::algebra::Vector2T<T, T>;

    Vector2 position = Vector2::Zero();
    // Unit direction of the segment that ends here; the first point repeats
    // the second point's.
    Vector2 direction = Vector2::UnitScale();
    T distance = T(0);
    T height = T(0);
    // One value per line, handed to the shaders unchanged.
    T attribute = T(0);
};

// A polyline ready for the line vertex builders.
template <class T>
struct TesselatedLineT {
    using Vector2 = math::algebra::Vector2T<T, T>;
    using Point = TesselatedPointT<T>;

    std::vector<Point> points;
    style::IStyle* style = nullptr;
    // The ends are real line ends, not cuts made by clipping or splitting.
    bool hasStartCap = false;
    bool hasEndCap = false;
    // The last point repeats the first and the line goes on through it: a
    // ring, turned there like at any other point, with no ends (the cap
    // flags are not read).
    bool closed = false;

    // Fills out->points from the `count` plane points at `source`: the
    // distance runs from startDistance and grows by each segment's length
    // times distanceScale, summed in double. Style and cap flags stay.
    static void MakeTesselatedLine(TesselatedLineT* out, double startDistance, double distanceScale,
                                   T attribute, typename std::vector<Vector2>::const_iterator source,
                                   int count) {
        out->points.clear();
        if (count < 2) {
            throw std::out_of_range("vector");
        }
        out->points.resize(static_cast<std::size_t>(count));
        double running = startDistance;
        for (int i = 0; i < count; ++i) {
            Point& p = out->points[static_cast<std::size_t>(i)];
            p.position = source[i];
            p.attribute = attribute;
            p.height = T(0);
            if (i > 0) {
                Vector2 d = source[i] - source[i - 1];
                T const length = d.normalize();
                p.direction = d;
                running += static_cast<double>(length) * distanceScale;
            }
            p.distance = static_cast<T>(running);
        }
        out->points[0].direction = out->points[1].direction;
    }
};

}  // namespace varmo::geometry::line
