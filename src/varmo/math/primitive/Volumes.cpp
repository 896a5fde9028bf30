/*
 * Derives the six frustum planes from a view-projection matrix and writes spheres and planes as
 * text. Each frustum plane is the last matrix row plus or minus one of the other three, scaled to
 * a unit normal. The toString methods reuse the stream operators, so both forms stay the same.
 */
#include <cmath>
#include <ostream>
#include <sstream>

#include "varmo/math/primitive/FrustumT.h"
#include "varmo/math/primitive/PlaneT.h"
#include "varmo/math/primitive/SphereT.h"

namespace varmo::math::primitive {

template <class T, class R>
void FrustumT<T, R>::makeFrustumPlane(algebra::Matrix4T<T, R> const& viewProjection) noexcept {
    T const* const m = viewProjection.m;
    // Row i of the matrix is (m[i], m[4 + i], m[8 + i], m[12 + i]).
    auto combine = [m](int row, T sign) {
        // In clip space a point p is inside when -w <= x <= w, and likewise for y and z. Since w +
        // x is (row 3 + row 0) . p, the summed row is already the plane's normal and distance,
        // facing inward.
        T const nx = m[3] + sign * m[row];
        T const ny = m[7] + sign * m[4 + row];
        T const nz = m[11] + sign * m[8 + row];
        T const d = m[15] + sign * m[12 + row];
        // The distance must be scaled along with the normal, or the plane would move: normal (0,
        // 0, 2) with d = 4 becomes (0, 0, 1) with 2.
        T const inv = T(1) / std::sqrt((nx * nx + ny * ny) + nz * nz);
        return PlaneT<T, R>(algebra::Vector3T<T, R>(nx * inv, ny * inv, nz * inv), d * inv);
    };
    planes[0] = combine(1, T(-1));  // top: r3 - r1
    planes[1] = combine(1, T(1));   // bottom: r3 + r1
    planes[2] = combine(0, T(1));   // left: r3 + r0
    planes[3] = combine(0, T(-1));  // right: r3 - r0
    // Rests on a clip depth from -w to w; with a depth from 0 to w the near plane would be row 2
    // alone.
    planes[4] = combine(2, T(1));   // near: r3 + r2
    planes[5] = combine(2, T(-1));  // far: r3 - r2
}

template <class T, class R>
std::ostream& operator<<(std::ostream& os, SphereT<T, R> const& sphere) {
    return os << "(" << sphere.center << "," << sphere.radius << ")";
}

template <class T, class R>
std::ostream& operator<<(std::ostream& os, PlaneT<T, R> const& plane) {
    return os << "(" << plane.normal << "," << plane.distance << ")";
}

template <class T, class R>
std::string SphereT<T, R>::toString() const {
    std::ostringstream os;
    os << *this;
    return os.str();
}

template <class T, class R>
std::string PlaneT<T, R>::toString() const {
    std::ostringstream os;
    os << *this;
    return os.str();
}

template class SphereT<double, double>;
template class SphereT<float, float>;
template class PlaneT<double, double>;
template class PlaneT<float, float>;
template class FrustumT<double, double>;
template class FrustumT<float, float>;
template std::ostream& operator<<(std::ostream&, SphereT<double, double> const&);
template std::ostream& operator<<(std::ostream&, SphereT<float, float> const&);
template std::ostream& operator<<(std::ostream&, PlaneT<double, double> const&);
template std::ostream& operator<<(std::ostream&, PlaneT<float, float> const&);

}  // namespace varmo::math::primitive
