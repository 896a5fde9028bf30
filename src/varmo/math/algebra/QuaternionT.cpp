/*
 * Converts matrices, Euler angles, look-at frames and vector pairs to quaternions, interpolates
 * between quaternions and prints them. Euler angles and look-at frames first become a 3x3 matrix
 * and then share the matrix conversion, so its demands on the matrix apply to them too. Results go
 * through a pointer that must not be null.
 */
#include "varmo/math/algebra/QuaternionT.h"

#include <cmath>
#include <limits>
#include <ostream>
#include <sstream>

#include "varmo/math/algebra/EulerAngleT.h"

namespace varmo::math::algebra {

template <class T, class R>
QuaternionT<T, R>::QuaternionT(EulerAngleT<T, R> const& e) noexcept {
    ToQuaternion(this, e);
}

template <class T, class R>
void QuaternionT<T, R>::ToQuaternion(QuaternionT* result, Matrix3T<T, R> const& m) noexcept {
    // Element of row r, column c.
    auto at = [&m](int r, int c) { return m.m[3 * c + r]; };
    // For a pure rotation the trace is 4w^2 - 1, so s below is 2w and, once inverted, 1 / (4w). A
    // quarter turn about z has trace 1: s = 1.414, w = 0.707 and z = (1 + 1) * 0.354 = 0.707. A
    // scaled matrix breaks this relation, and scale is not removed here.
    T const trace = at(0, 0) + at(1, 1) + at(2, 2);
    if (trace > T(0)) {
        T s = std::sqrt(trace + T(1));
        result->w = s * T(0.5);
        s = T(0.5) / s;
        result->x = (at(2, 1) - at(1, 2)) * s;
        result->y = (at(0, 2) - at(2, 0)) * s;
        result->z = (at(1, 0) - at(0, 1)) * s;
        return;
    }
    // Build from the largest diagonal element, which keeps the square root
    // away from zero.
    static constexpr int kNext[3] = {1, 2, 0};
    int i = 0;
    if (at(1, 1) > at(0, 0)) {
        i = 1;
    }
    if (at(2, 2) > at(i, i)) {
        i = 2;
    }
    // j and k follow i in cyclic order, which keeps the sign of w right in the difference below. A
    // half turn about x has diagonal (1, -1, -1): i = 0, s = 2, x = 1 and w = 0.
    int const j = kNext[i];
    int const k = kNext[j];
    T* const axis[3] = {&result->x, &result->y, &result->z};
    T s = std::sqrt(at(i, i) - at(j, j) - at(k, k) + T(1));
    *axis[i] = s * T(0.5);
    s = T(0.5) / s;
    result->w = (at(k, j) - at(j, k)) * s;
    *axis[j] = (at(j, i) + at(i, j)) * s;
    *axis[k] = (at(k, i) + at(i, k)) * s;
}

template <class T, class R>
void QuaternionT<T, R>::ToQuaternion(QuaternionT* result, EulerAngleT<T, R> const& e) noexcept {
    Matrix3T<T, R> m;
    Matrix3T<T, R>::ToMatrix3YawPitchRoll(&m, e);
    ToQuaternion(result, m);
}

template <class T, class R>
void QuaternionT<T, R>::LookAt(QuaternionT* result, Vector3T<T, R> const& direction,
                               Vector3T<T, R> const& up) noexcept {
    Matrix3T<T, R> frame;
    Matrix3T<T, R>::LookAt(&frame, direction, up);
    ToQuaternion(result, frame);
}

template <class T, class R>
void QuaternionT<T, R>::GetOrientationBetweenVectors(QuaternionT* result, Vector3T<T, R> const& from,
                                                     Vector3T<T, R> const& to) noexcept {
    // The square root is taken in double even for float vectors.
    T const s = static_cast<T>(std::sqrt((1.0 + static_cast<double>(from.dot(to))) * 2.0));
    Vector3T<T, R> const axis = from.cross(to);
    result->x = axis.x / s;
    result->y = axis.y / s;
    result->z = axis.z / s;
    result->w = s / T(2);
}

template <class T, class R>
void QuaternionT<T, R>::Slerp(QuaternionT* result, QuaternionT const& from, QuaternionT const& to, T t,
                              bool shortestPath) noexcept {
    T cosine = from.dot(to);
    QuaternionT target = to;
    // q and -q are the same rotation, so negating the target changes only the path. The cosine
    // must change sign with it.
    if (cosine < T(0) && shortestPath) {
        cosine = -cosine;
        target = -to;
    }
    if (std::abs(cosine) < T(1) - std::numeric_limits<T>::epsilon()) {
        T const sine = std::sqrt(T(1) - cosine * cosine);
        // The inputs must have unit length, as the cosine is their plain dot product. For a cosine
        // of 0.5 the angle is 60 degrees, and t = 0.5 weights both ends by sin(30) / sin(60) =
        // 0.577.
        T const angle = std::atan2(sine, cosine);
        *result = from * (std::sin((T(1) - t) * angle) / sine) + target * (std::sin(t * angle) / sine);
        return;
    }
    // Nearly parallel: the sine above would vanish, so blend linearly.
    QuaternionT blended = from * (T(1) - t) + target * t;
    *result = blended.normalize();
}

template <class T, class R>
EulerAngleT<T, R> QuaternionT<T, R>::toEulerAngle() const noexcept {
    EulerAngleT<T, R> e(T(0), T(0), T(0));
    EulerAngleT<T, R>::ToEulerAngleYawPitchRoll(&e, toMatrix3());
    return e;
}

template <class T, class R>
std::ostream& operator<<(std::ostream& os, QuaternionT<T, R> const& q) {
    return os << "(" << q.x << "," << q.y << "," << q.z << "," << q.w << ")";
}

template <class T, class R>
std::string QuaternionT<T, R>::toString() const {
    std::ostringstream os;
    os << *this;
    return os.str();
}

// Matches the extern template declarations in the header, which stop other units from
// instantiating these members.
template class QuaternionT<double, double>;
template class QuaternionT<float, float>;
template std::ostream& operator<<(std::ostream&, QuaternionT<double, double> const&);
template std::ostream& operator<<(std::ostream&, QuaternionT<float, float> const&);

}  // namespace varmo::math::algebra
