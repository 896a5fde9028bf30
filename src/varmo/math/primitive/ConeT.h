#pragma once

#include <iosfwd>

#include "varmo/math/primitive/PlacedSolidT.h"

namespace varmo::math::primitive {

// A placed cone: three sizes (1 each by default), a position and an
// orientation; values only, no test takes it.
template <class T, class R>
class ConeT : public detail::PlacedSolidT<ConeT<T, R>, T, R> {
public:
    using detail::PlacedSolidT<ConeT<T, R>, T, R>::PlacedSolidT;
};

// Text form "(d1,d2,d3positionorientation)", e.g. (1,1,1(0, 0, 0)(0,0,0,1)).
template <class T, class R>
std::ostream& operator<<(std::ostream& os, ConeT<T, R> const& cone);

extern template class ConeT<double, double>;
extern template class ConeT<float, float>;

}  // namespace varmo::math::primitive
