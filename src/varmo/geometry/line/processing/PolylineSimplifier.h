#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "varmo/math/algebra/Vector2T.h"

namespace varmo::geometry::line::processing {

// Reduces or generates the points of a plane polyline. Every operation
// appends to a caller-owned vector and leaves what it held before untouched
// (a failed SimplifyDouglasPeucker takes back only the points it appended).
class PolylineSimplifier {
public:
    using Vector2 = math::algebra::Vector2T<double, double>;
    using Points = std::vector<Vector2>;
    using Iterator = Points::const_iterator;
    using LengthIterator = std::vector<double>::const_iterator;

    // The radial pass with `tolerance`, then Douglas-Peucker with
    // `dpTolerance`. A result of two points that lie at most tolerance / 2
    // apart is dropped again: the piece would not be seen. True when points
    // were appended.
    static bool SimplifyDouglasPeucker(Points* out, Iterator first, Iterator last, double tolerance,
                                       double dpTolerance);
    // Keeps a point when it lies at least `tolerance` from the last kept one;
    // the first and the last point always stay.
    static void SimplifyRadiarDistance(Points* out, Iterator first, Iterator last, double tolerance);
    // The same by path length: lengths[i] is the length of the piece that
    // ends at point i (aligned with first).
    static void SimplifyRadiarDistance(Points* out, Iterator first, Iterator last, LengthIterator lengths,
                                       double tolerance);
    // Douglas-Peucker alone. An empty range appends nothing.
    static void Approximate(Points* out, Iterator first, Iterator last, double tolerance);
    // Points along the quadratic arc from `from` to `to` whose control point
    // lies bulge x chord length off the chord's middle, to the right of the
    // chord's direction, one every `step` of the parameter scaled by the
    // chord. A step that is at least the chord, or not a positive number,
    // gives the straight line (the two ends).
    static void MakeCurvePoints(Points* out, Vector2 const& from, Vector2 const& to, double bulge,
                                double step);

    // The Douglas-Peucker core over interleaved coordinates x0, y0, x1, ...;
    // positions are coordinate indices (point index x 2).
    struct DPHelper {
        // A sub-polyline whose two ends are already kept.
        struct SubPoly {
            std::int64_t first = 0;
            std::int64_t last = 0;
        };

        // Marks the kept points of the coordCount / 2 points with 1 in keys
        // (one byte per point). Fewer than one point marks nothing.
        static void Approximate(const double* coords, long coordCount, double tolerance, unsigned char* keys);
        // The coordinate index of the point strictly between first and last
        // farthest from the segment joining them, and its squared distance;
        // (0, 0) when no point lies between. Ties go to the later point.
        static std::pair<long, double> FindKey(const double* coords, long first, long last);
    };
};

}  // namespace varmo::geometry::line::processing
