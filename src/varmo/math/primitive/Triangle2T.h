#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "varmo/math/algebra/Vector2T.h"

namespace varmo::math::primitive {

// A triangle in the plane (stencil geometry of the label subsystem).
template <class T, class R>
class Triangle2T {
public:
    using Vector = algebra::Vector2T<T, R>;

    Vector vertex0;
    Vector vertex1;
    Vector vertex2;

    constexpr Triangle2T() noexcept = default;
    constexpr Triangle2T(Vector const& v0, Vector const& v1, Vector const& v2) noexcept
        : vertex0(v0), vertex1(v1), vertex2(v2) {}

    // True containment, border included, for either winding: the point lies
    // on the inner side of (or on) all three edges. A triangle of zero area
    // holds only the points of its segment; a NaN anywhere gives false.
    constexpr bool contain(Vector const& p) const noexcept {
        T const c = cross(vertex1 - vertex0, vertex2 - vertex0);
        T const d0 = cross(vertex1 - vertex0, p - vertex0);
        T const d1 = cross(vertex2 - vertex1, p - vertex1);
        T const d2 = cross(vertex0 - vertex2, p - vertex2);
        if (c > T(0)) {
            return d0 >= T(0) && d1 >= T(0) && d2 >= T(0);
        }
        if (c < T(0)) {
            return d0 <= T(0) && d1 <= T(0) && d2 <= T(0);
        }
        if (!(c == T(0) && d0 == T(0) && d1 == T(0) && d2 == T(0))) {
            return false;
        }
        // Collinear with the degenerate triangle: inside its extent only.
        return between(p.x, vertex0.x, vertex1.x, vertex2.x) && between(p.y, vertex0.y, vertex1.y, vertex2.y);
    }

    // All six coordinates within 1e-7.
    constexpr bool operator==(Triangle2T const& o) const noexcept {
        return vertex0 == o.vertex0 && vertex1 == o.vertex1 && vertex2 == o.vertex2;
    }
    constexpr bool operator!=(Triangle2T const& o) const noexcept { return !(*this == o); }

    std::string toString() const;
    // Equality works within a tolerance, so only a constant hash agrees with it.
    constexpr std::int32_t getHashCode() const noexcept { return 0; }

private:
    static constexpr T cross(Vector const& u, Vector const& v) noexcept { return u.x * v.y - u.y * v.x; }
    static constexpr bool between(T v, T a, T b, T c) noexcept {
        T lo = a < b ? a : b;
        T hi = a < b ? b : a;
        lo = c < lo ? c : lo;
        hi = c > hi ? c : hi;
        return lo <= v && v <= hi;
    }
};

// Text form "(vertex0,vertex1vertex2)": no separator between the last two.
template <class T, class R>
std::ostream& operator<<(std::ostream& os, Triangle2T<T, R> const& t);

extern template class Triangle2T<double, double>;
extern template class Triangle2T<float, float>;

}  // namespace varmo::math::primitive
