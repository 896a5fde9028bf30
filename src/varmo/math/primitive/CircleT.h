#pragma once

#include <cstdint>
#include <iosfwd>
#include <limits>
#include <string>

#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::math::primitive {

// A circle over the scalar S with a centre V, the 2-D or 3-D vector of S.
template <class S, class V>
class CircleT {
public:
    V center;
    S radius{};

    constexpr CircleT() noexcept = default;
    constexpr CircleT(V const& center_, S radius_) noexcept : center(center_), radius(radius_) {}

    // The centre within 1e-7, the radius exactly.
    constexpr bool operator==(CircleT const& o) const noexcept {
        return center == o.center && radius == o.radius;
    }
    constexpr bool operator!=(CircleT const& o) const noexcept { return !(*this == o); }

    std::string toString() const;
    // Equality works within a tolerance, so only a constant hash agrees with it.
    constexpr std::int32_t getHashCode() const noexcept { return 0; }

    static const CircleT _Largest;
    static const CircleT _Smallest;
    static constexpr CircleT const& Largest() noexcept { return _Largest; }
    static constexpr CircleT const& Smallest() noexcept { return _Smallest; }
};

// Constant-initialised from literals: the vector types are declared for
// explicit instantiation, and a compiler may then refuse their named
// constants inside a constant expression.
template <class S, class V>
constexpr CircleT<S, V> CircleT<S, V>::_Largest{V{}, std::numeric_limits<S>::max()};
template <class S, class V>
constexpr CircleT<S, V> CircleT<S, V>::_Smallest{V{}, -std::numeric_limits<S>::max()};

// Text form "(center,radius)".
template <class S, class V>
std::ostream& operator<<(std::ostream& os, CircleT<S, V> const& c);

extern template class CircleT<double, algebra::Vector2T<double, double>>;
extern template class CircleT<float, algebra::Vector2T<float, float>>;
extern template class CircleT<double, algebra::Vector3T<double, double>>;
extern template class CircleT<float, algebra::Vector3T<float, float>>;

}  // namespace varmo::math::primitive
