/*
 * Converts Euler angles to quaternions and text, and instantiates the class for double and float.
 */
#include "varmo/math/algebra/EulerAngleT.h"

#include <cmath>
#include <ostream>
#include <sstream>

namespace varmo::math::algebra {

template <class T, class R>
QuaternionT<T, R> EulerAngleT<T, R>::toQuaternion() const noexcept {
    QuaternionT<T, R> q = QuaternionT<T, R>::Identity();
    // Going through the matrix fixes the order to YawPitchRoll, the same one the constructor from
    // a quaternion reads back.
    QuaternionT<T, R>::ToQuaternion(&q, toMatrix3YawPitchRoll());
    return q;
}

template <class T, class R>
std::ostream& operator<<(std::ostream& os, EulerAngleT<T, R> const& e) {
    return os << "(" << e.first << "," << e.second << "," << e.third << ")";
}

template <class T, class R>
std::string EulerAngleT<T, R>::toString() const {
    std::ostringstream os;
    os << *this;
    return os.str();
}

template class EulerAngleT<double, double>;
template class EulerAngleT<float, float>;
// Instantiating the class does not cover this free operator template, so each scalar type needs
// its own line.
template std::ostream& operator<<(std::ostream&, EulerAngleT<double, double> const&);
template std::ostream& operator<<(std::ostream&, EulerAngleT<float, float> const&);

}  // namespace varmo::math::algebra
