#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "varmo/math/algebra/Vector3T.h"

namespace varmo::math::primitive {

// A triangle in space (mesh and terrain picking).
template <class T, class R>
class TriangleT {
public:
    using Vector = algebra::Vector3T<T, R>;

    Vector vertex0;
    Vector vertex1;
    Vector vertex2;

    constexpr TriangleT() noexcept = default;
    constexpr TriangleT(Vector v0, Vector v1, Vector v2) noexcept : vertex0(v0), vertex1(v1), vertex2(v2) {}

    // (vertex1 - vertex0) x (vertex2 - vertex0), not normalised: twice the
    // area long, pointing by the right-hand rule over the vertex order.
    constexpr Vector normal() const noexcept { return (vertex1 - vertex0).cross(vertex2 - vertex0); }

    // All nine coordinates within 1e-7.
    constexpr bool operator==(TriangleT const& o) const noexcept {
        return vertex0 == o.vertex0 && vertex1 == o.vertex1 && vertex2 == o.vertex2;
    }
    constexpr bool operator!=(TriangleT const& o) const noexcept { return !(*this == o); }

    std::string toString() const;
    // Equality works within a tolerance, so only a constant hash agrees with it.
    constexpr std::int32_t getHashCode() const noexcept { return 0; }
};

// Text form "(vertex0,vertex1vertex2)": no separator between the last two.
template <class T, class R>
std::ostream& operator<<(std::ostream& os, TriangleT<T, R> const& t);

extern template class TriangleT<double, double>;
extern template class TriangleT<float, float>;

}  // namespace varmo::math::primitive
