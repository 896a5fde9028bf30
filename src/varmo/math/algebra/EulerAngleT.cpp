#include "varmo/math/algebra/EulerAngleT.h"

#include <cmath>
#include <ostream>
#include <sstream>

#include "varmo/math/MathConstants.h"

namespace varmo::math::algebra {

namespace {

// One extraction: the middle angle is asin(middleSine). In the regular case
// the outer angles come from `regular`; a locked frame (middle angle at or
// beyond +-pi/2, or NaN) gets the third angle 0 and the first from `locked`,
// negated at -pi/2. The float middle angle is compared in double. The
// elements are read only in the branch that needs them.
template <class T, class R, class Regular, class Locked>
inline void extract(EulerAngleT<T, R>* out, T middleSine, Regular regular, Locked locked) noexcept {
    T const middle = std::asin(middleSine);
    out->second = middle;
    if (!(static_cast<double>(middle) < PI_OVER_2)) {
        out->first = locked();
        out->third = T(0);
    } else if (static_cast<double>(middle) > -PI_OVER_2) {
        regular(out);
    } else {
        out->first = -locked();
        out->third = T(0);
    }
}

}  // namespace

// Element of row r, column c.
#define M(r, c) m.m[3 * (c) + (r)]

// The table of the six orders: the element of the middle sine, the atan2
// arguments of the first and third angles, and those of the locked first
// angle.
#define VARMO_EXTRACTION(Order, middleSine, firstY, firstX, thirdY, thirdX, lockedY, lockedX)            \
    template <class T, class R>                                                                          \
    void EulerAngleT<T, R>::ToEulerAngle##Order(EulerAngleT* result, Matrix3T<T, R> const& m) noexcept { \
        extract(                                                                                         \
            result, middleSine,                                                                          \
            [&m](EulerAngleT* e) {                                                                       \
                e->first = std::atan2(firstY, firstX);                                                   \
                e->third = std::atan2(thirdY, thirdX);                                                   \
            },                                                                                           \
            [&m] { return std::atan2(lockedY, lockedX); });                                              \
    }

VARMO_EXTRACTION(YawPitchRoll, -M(1, 2), M(0, 2), M(2, 2), M(1, 0), M(1, 1), -M(0, 1), M(0, 0))
VARMO_EXTRACTION(PitchYawRoll, M(0, 2), -M(1, 2), M(2, 2), -M(0, 1), M(0, 0), M(1, 0), M(1, 1))
VARMO_EXTRACTION(PitchRollYaw, -M(0, 1), M(2, 1), M(1, 1), M(0, 2), M(0, 0), -M(2, 0), M(2, 2))
VARMO_EXTRACTION(YawRollPitch, M(1, 0), -M(2, 0), M(0, 0), -M(1, 2), M(1, 1), M(2, 1), M(2, 2))
VARMO_EXTRACTION(RollPitchYaw, M(2, 1), -M(0, 1), M(1, 1), -M(2, 0), M(2, 2), M(0, 2), M(0, 0))
VARMO_EXTRACTION(RollYawPitch, -M(2, 0), M(1, 0), M(0, 0), M(2, 1), M(2, 2), -M(0, 1), M(0, 2))

#undef VARMO_EXTRACTION
#undef M

template <class T, class R>
QuaternionT<T, R> EulerAngleT<T, R>::toQuaternion() const noexcept {
    QuaternionT<T, R> q = QuaternionT<T, R>::Identity();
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
template std::ostream& operator<<(std::ostream&, EulerAngleT<double, double> const&);
template std::ostream& operator<<(std::ostream&, EulerAngleT<float, float> const&);

}  // namespace varmo::math::algebra
