#pragma once

#include <array>

#include "varmo/math/algebra/Matrix4T.h"
#include "varmo/math/primitive/PlaneT.h"

namespace varmo::math::primitive {

// The six clip planes of a view-projection matrix, in the order top,
// bottom, left, right, near, far. Normals point inward: a point is inside
// when every plane gives s(p) >= 0.
template <class T, class R>
class FrustumT {
public:
    std::array<PlaneT<T, R>, 6> planes{};

    // Replaces the planes by those of a view-projection matrix (projection
    // times view, column vectors), each normalised to a unit normal. A zero
    // row combination gives non-finite planes.
    void makeFrustumPlane(algebra::Matrix4T<T, R> const& viewProjection) noexcept;

    bool operator==(FrustumT const& o) const noexcept { return planes == o.planes; }
    bool operator!=(FrustumT const& o) const noexcept { return !(*this == o); }
};

extern template class FrustumT<double, double>;
extern template class FrustumT<float, float>;

}  // namespace varmo::math::primitive
