/*
 * Builds rotation matrices from Euler angles or from a direction and an up vector, and turns
 * matrices back into angles and text. Each angle builder multiplies three elementary rotations,
 * and the extraction of the same order name in EulerAngleT reads single elements of that product,
 * so a sign or order changed here must change there too. Where no order is named, both directions
 * use YawPitchRoll.
 */
#include "varmo/math/algebra/Matrix3T.h"

#include <cmath>
#include <ostream>
#include <sstream>

#include "varmo/math/algebra/EulerAngleT.h"
#include "varmo/math/algebra/QuaternionT.h"

namespace varmo::math::algebra {

namespace {

// Elementary right-handed rotations, counter-clockwise for positive angles.
template <class T, class R>
Matrix3T<T, R> rotationX(T a) {
    T const c = std::cos(a);
    T const s = std::sin(a);
    // Values are passed row by row but stored by column: -s lands in m[7] and s in m[5].
    return {T(1), T(0), T(0), T(0), c, -s, T(0), s, c};
}

template <class T, class R>
Matrix3T<T, R> rotationY(T a) {
    T const c = std::cos(a);
    T const s = std::sin(a);
    // The minus sign sits below the diagonal here, unlike in X and Z: a = pi/2 turns the z axis,
    // the last column (s, 0, c), into (1, 0, 0), the x axis.
    return {c, T(0), s, T(0), T(1), T(0), -s, T(0), c};
}

template <class T, class R>
Matrix3T<T, R> rotationZ(T a) {
    T const c = std::cos(a);
    T const s = std::sin(a);
    return {c, -s, T(0), s, c, T(0), T(0), T(0), T(1)};
}

// Divides by the length unless the length lies within 1e-7 of zero.
template <class T, class R>
Vector3T<T, R> normalisedOrKept(Vector3T<T, R> const& v) {
    T const len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero cross product stays a zero vector here instead of turning into NaN through 0 / 0.
    if (detail::within(T(0), len, detail::kEpsilon<T>)) {
        return v;
    }
    return {v.x / len, v.y / len, v.z / len};
}

}  // namespace

template <class T, class R>
Matrix3T<T, R>::Matrix3T(EulerAngleT<T, R> const& e) noexcept {
    ToMatrix3YawPitchRoll(this, e);
}

template <class T, class R>
void Matrix3T<T, R>::ToMatrix3(Matrix3T* result, EulerAngleT<T, R> const& e) noexcept {
    ToMatrix3YawPitchRoll(result, e);
}

// A vector is rolled first, then pitched, then yawed. Row 1, column 2 of the product is
// -sin(e.second), which is why the matching extraction takes asin of that element negated.
template <class T, class R>
void Matrix3T<T, R>::ToMatrix3YawPitchRoll(Matrix3T* result, EulerAngleT<T, R> const& e) noexcept {
    *result = rotationY<T, R>(e.first) * rotationX<T, R>(e.second) * rotationZ<T, R>(e.third);
}

// Here row 0, column 2 is sin(e.second), the element the PitchYawRoll extraction starts from.
template <class T, class R>
void Matrix3T<T, R>::ToMatrix3PitchYawRoll(Matrix3T* result, EulerAngleT<T, R> const& e) noexcept {
    *result = rotationX<T, R>(e.first) * rotationY<T, R>(e.second) * rotationZ<T, R>(e.third);
}

template <class T, class R>
void Matrix3T<T, R>::ToMatrix3PitchRollYaw(Matrix3T* result, EulerAngleT<T, R> const& e) noexcept {
    *result = rotationX<T, R>(e.first) * rotationZ<T, R>(e.second) * rotationY<T, R>(e.third);
}

template <class T, class R>
void Matrix3T<T, R>::ToMatrix3YawRollPitch(Matrix3T* result, EulerAngleT<T, R> const& e) noexcept {
    *result = rotationY<T, R>(e.first) * rotationZ<T, R>(e.second) * rotationX<T, R>(e.third);
}

template <class T, class R>
void Matrix3T<T, R>::ToMatrix3RollPitchYaw(Matrix3T* result, EulerAngleT<T, R> const& e) noexcept {
    *result = rotationZ<T, R>(e.first) * rotationX<T, R>(e.second) * rotationY<T, R>(e.third);
}

template <class T, class R>
void Matrix3T<T, R>::ToMatrix3RollYawPitch(Matrix3T* result, EulerAngleT<T, R> const& e) noexcept {
    *result = rotationZ<T, R>(e.first) * rotationY<T, R>(e.second) * rotationX<T, R>(e.third);
}

// With direction (0, 0, 1) and up (0, 1, 0), x becomes (1, 0, 0) and y (0, 1, 0), which is the
// identity. When up is parallel to direction, x and y both come out as zero vectors.
template <class T, class R>
void Matrix3T<T, R>::LookAt(Matrix3T* result, Vector3T<T, R> const& direction,
                            Vector3T<T, R> const& up) noexcept {
    Vector3T<T, R> const axisX = normalisedOrKept(up.cross(direction));
    // Needs the finished axisX, so the two cross products cannot be swapped.
    Vector3T<T, R> const axisY = normalisedOrKept(direction.cross(axisX));
    result->setAxes(axisX, axisY, direction);
}

template <class T, class R>
EulerAngleT<T, R> Matrix3T<T, R>::toEulerAngle() const noexcept {
    // The same order as the constructor from angles, so the two conversions pair up.
    return toEulerAngleYawPitchRoll();
}

// Each expansion defines one member that forwards to the static extraction of the same order. The
// angles are those of the builder only if the matrix was built in that order.
#define VARMO_EULER_EXTRACTION(Order)                                        \
    template <class T, class R>                                              \
    EulerAngleT<T, R> Matrix3T<T, R>::toEulerAngle##Order() const noexcept { \
        EulerAngleT<T, R> e(T(0), T(0), T(0));                               \
        EulerAngleT<T, R>::ToEulerAngle##Order(&e, *this);                   \
        return e;                                                            \
    }
VARMO_EULER_EXTRACTION(YawPitchRoll)
VARMO_EULER_EXTRACTION(PitchYawRoll)
VARMO_EULER_EXTRACTION(PitchRollYaw)
VARMO_EULER_EXTRACTION(YawRollPitch)
VARMO_EULER_EXTRACTION(RollPitchYaw)
VARMO_EULER_EXTRACTION(RollYawPitch)
#undef VARMO_EULER_EXTRACTION

template <class T, class R>
std::ostream& operator<<(std::ostream& os, Matrix3T<T, R> const& m) {
    // Steps of three walk along a row, since storage is by column: m[0], m[3], m[6] are row 0.
    return os << "[( " << m.m[0] << "," << m.m[3] << "," << m.m[6] << ")(" << m.m[1] << "," << m.m[4] << ","
              << m.m[7] << ")(" << m.m[2] << "," << m.m[5] << "," << m.m[8] << " )]";
}

template <class T, class R>
std::string Matrix3T<T, R>::toString() const {
    std::ostringstream os;
    os << *this;
    return os.str();
}

template class Matrix3T<double, double>;
template class Matrix3T<float, float>;
// The stream operator is a free template outside the class, so it is instantiated separately for
// each scalar type.
template std::ostream& operator<<(std::ostream&, Matrix3T<double, double> const&);
template std::ostream& operator<<(std::ostream&, Matrix3T<float, float> const&);

}  // namespace varmo::math::algebra
