#pragma once

#include <iosfwd>

#include "varmo/math/primitive/PlacedSolidT.h"

namespace varmo::math::primitive {

// A placed cylinder: three sizes (1 each by default), a position and an
// orientation; values only, no test takes it.
template <class T, class R>
class CylinderT : public detail::PlacedSolidT<CylinderT<T, R>, T, R> {
public:
    using detail::PlacedSolidT<CylinderT<T, R>, T, R>::PlacedSolidT;
};

// Text form "(d1,d2,d3positionorientation)", e.g. (1,1,1(0, 0, 0)(0,0,0,1)).
template <class T, class R>
std::ostream& operator<<(std::ostream& os, CylinderT<T, R> const& cylinder);

extern template class CylinderT<double, double>;
extern template class CylinderT<float, float>;

}  // namespace varmo::math::primitive
