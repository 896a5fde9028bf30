#pragma once

#include <iosfwd>
#include <limits>
#include <string>

#include "varmo/math/algebra/Vector3T.h"

namespace varmo::math::primitive {

// A bounding sphere. The frustum test treats Largest() as always visible
// and Smallest() as never visible.
template <class T, class R>
class SphereT {
public:
    using Vector = algebra::Vector3T<T, R>;

    Vector center;
    T radius{};

    constexpr SphereT() noexcept = default;
    constexpr SphereT(Vector const& center_, T radius_) noexcept : center(center_), radius(radius_) {}

    // The centre within 1e-7, the radius exactly.
    constexpr bool operator==(SphereT const& o) const noexcept {
        return center == o.center && radius == o.radius;
    }
    constexpr bool operator!=(SphereT const& o) const noexcept { return !(*this == o); }

    std::string toString() const;

    static const SphereT _Largest;
    static const SphereT _Smallest;
    static constexpr SphereT const& Largest() noexcept { return _Largest; }
    static constexpr SphereT const& Smallest() noexcept { return _Smallest; }
};

// Constant-initialised from literals: the vector types are declared for
// explicit instantiation, and a compiler may then refuse their named
// constants inside a constant expression.
template <class T, class R>
constexpr SphereT<T, R> SphereT<T, R>::_Largest{algebra::Vector3T<T, R>{},
                                                std::numeric_limits<T>::max()};
template <class T, class R>
constexpr SphereT<T, R> SphereT<T, R>::_Smallest{algebra::Vector3T<T, R>{},
                                                 -std::numeric_limits<T>::max()};

// Text form "(center,radius)", e.g. ((0, 0, 0),1).
template <class T, class R>
std::ostream& operator<<(std::ostream& os, SphereT<T, R> const& sphere);

extern template class SphereT<double, double>;
extern template class SphereT<float, float>;

}  // namespace varmo::math::primitive
