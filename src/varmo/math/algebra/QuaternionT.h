#pragma once

#include <cmath>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "varmo/math/algebra/Matrix3T.h"
#include "varmo/math/algebra/ScalarOps.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::math::algebra {

template <class T, class R>
class EulerAngleT;

// The rotation type: (x, y, z) is the vector part, w the scalar part. A
// rotation by angle a about the unit axis n is (n sin(a/2), cos(a/2)); p * q
// rotates by q first. Nothing normalises implicitly.
template <class T, class R>
class QuaternionT {
public:
    T x{0};
    T y{0};
    T z{0};
    T w{1};

    // The identity.
    constexpr QuaternionT() noexcept = default;
    constexpr QuaternionT(T x_, T y_, T z_, T w_) noexcept : x(x_), y(y_), z(z_), w(w_) {}
    explicit QuaternionT(Matrix3T<T, R> const& m) noexcept { ToQuaternion(this, m); }
    // The rotation of the YawPitchRoll angles.
    explicit QuaternionT(EulerAngleT<T, R> const& e) noexcept;

    constexpr T lengthSquared() const noexcept { return x * x + y * y + z * z + w * w; }
    T length() const noexcept { return std::sqrt(lengthSquared()); }
    // Divides by the length without a check: the zero quaternion gives NaN.
    QuaternionT& normalize() noexcept {
        T const len = length();
        x /= len;
        y /= len;
        z /= len;
        w /= len;
        return *this;
    }
    QuaternionT normalizeCopy() const noexcept { return QuaternionT(*this).normalize(); }
    constexpr QuaternionT& conjugate() noexcept {
        x = -x;
        y = -y;
        z = -z;
        return *this;
    }
    constexpr QuaternionT conjugate() const noexcept { return {-x, -y, -z, w}; }
    // The zero quaternion inverts to the identity.
    constexpr QuaternionT inverseCopy() const noexcept {
        T const n = lengthSquared();
        if (!(n > T(0))) {
            return Identity();
        }
        return {-x / n, -y / n, -z / n, w / n};
    }
    constexpr QuaternionT& inverse() noexcept { return *this = inverseCopy(); }
    constexpr T dot(QuaternionT const& o) const noexcept { return x * o.x + y * o.y + z * o.z + w * o.w; }

    Matrix3T<T, R> toMatrix3() const noexcept;
    // The YawPitchRoll angles of toMatrix3().
    EulerAngleT<T, R> toEulerAngle() const noexcept;

    // Hamilton product, this on the left.
    constexpr QuaternionT operator*(QuaternionT const& o) const noexcept {
        return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
                w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
    }
    constexpr QuaternionT& operator*=(QuaternionT const& o) noexcept { return *this = *this * o; }
    constexpr QuaternionT operator*(T s) const noexcept { return {x * s, y * s, z * s, w * s}; }
    // Rotates v: v + 2w (u x v) + 2 u x (u x v) with u = (x, y, z).
    constexpr Vector3T<T, R> operator*(Vector3T<T, R> const& v) const noexcept {
        Vector3T<T, R> const u(x, y, z);
        Vector3T<T, R> const uv = u.cross(v);
        Vector3T<T, R> const uuv = u.cross(uv);
        return v + uv * (T(2) * w) + uuv * T(2);
    }
    // Rotates (v.x, v.y, 0) and keeps x and y.
    constexpr Vector2T<T, R> operator*(Vector2T<T, R> const& v) const noexcept {
        Vector3T<T, R> const r = *this * Vector3T<T, R>(v.x, v.y, T(0));
        return {r.x, r.y};
    }
    // Component-wise, division included (not a product with the inverse).
    constexpr QuaternionT operator+(QuaternionT const& o) const noexcept {
        return {x + o.x, y + o.y, z + o.z, w + o.w};
    }
    constexpr QuaternionT operator-(QuaternionT const& o) const noexcept {
        return {x - o.x, y - o.y, z - o.z, w - o.w};
    }
    constexpr QuaternionT operator/(QuaternionT const& o) const noexcept {
        return {x / o.x, y / o.y, z / o.z, w / o.w};
    }
    constexpr QuaternionT& operator+=(QuaternionT const& o) noexcept { return *this = *this + o; }
    constexpr QuaternionT& operator-=(QuaternionT const& o) noexcept { return *this = *this - o; }
    constexpr QuaternionT& operator/=(QuaternionT const& o) noexcept { return *this = *this / o; }
    constexpr QuaternionT operator-() const noexcept { return {-x, -y, -z, -w}; }

    // Component-wise within 1e-7; q and -q are different values.
    constexpr bool operator==(QuaternionT const& o) const noexcept {
        constexpr T eps = detail::kEpsilon<T>;
        return detail::within(x, o.x, eps) && detail::within(y, o.y, eps) && detail::within(z, o.z, eps) &&
               detail::within(w, o.w, eps);
    }
    constexpr bool operator!=(QuaternionT const& o) const noexcept { return !(*this == o); }

    // Images of the unit axes: the columns of toMatrix3().
    constexpr Vector3T<T, R> getAxisX() const noexcept {
        return {T(1) - T(2) * y * y - T(2) * z * z, T(2) * x * y + T(2) * w * z, T(2) * x * z - T(2) * w * y};
    }
    constexpr Vector3T<T, R> getAxisY() const noexcept {
        return {T(2) * x * y - T(2) * w * z, T(1) - T(2) * x * x - T(2) * z * z, T(2) * y * z + T(2) * w * x};
    }
    constexpr Vector3T<T, R> getAxisZ() const noexcept {
        return {T(2) * x * z + T(2) * w * y, T(2) * y * z - T(2) * w * x, T(1) - T(2) * x * x - T(2) * y * y};
    }

    std::string toString() const;
    // Equality works within a tolerance, so no hash can agree with it other
    // than a constant one.
    constexpr std::int32_t getHashCode() const noexcept { return 0; }

    static void ToQuaternion(QuaternionT* result, Matrix3T<T, R> const& m) noexcept;
    // Through the YawPitchRoll matrix of the angles.
    static void ToQuaternion(QuaternionT* result, EulerAngleT<T, R> const& e) noexcept;
    // The orientation of the frame Matrix3T::LookAt builds.
    static void LookAt(QuaternionT* result, Vector3T<T, R> const& direction,
                       Vector3T<T, R> const& up) noexcept;
    // The shortest rotation turning the unit vector from into the unit vector
    // to. Opposite vectors have no such rotation and give non-finite values.
    static void GetOrientationBetweenVectors(QuaternionT* result, Vector3T<T, R> const& from,
                                             Vector3T<T, R> const& to) noexcept;
    // Spherical interpolation; t is not clamped. With shortestPath set, a
    // negative dot product negates `to`, so the short arc is taken.
    static void Slerp(QuaternionT* result, QuaternionT const& from, QuaternionT const& to, T t,
                      bool shortestPath) noexcept;

    static const QuaternionT _Identity;
    static const QuaternionT _Zero;
    static constexpr QuaternionT const& Identity() noexcept { return _Identity; }
    static constexpr QuaternionT const& Zero() noexcept { return _Zero; }
};

template <class T, class R>
constexpr QuaternionT<T, R> QuaternionT<T, R>::_Identity{T(0), T(0), T(0), T(1)};
template <class T, class R>
constexpr QuaternionT<T, R> QuaternionT<T, R>::_Zero{T(0), T(0), T(0), T(0)};

// Text form "(x,y,z,w)".
template <class T, class R>
std::ostream& operator<<(std::ostream& os, QuaternionT<T, R> const& q);

// Matrix members that need the complete quaternion live here, so they can be
// inlined wherever a quaternion is at hand.
template <class T, class R>
inline void Matrix3T<T, R>::ToMatrix3(Matrix3T* result, QuaternionT<T, R> const& q) noexcept {
    T const x2 = q.x * q.x;
    T const y2 = q.y * q.y;
    T const z2 = q.z * q.z;
    T const xy = q.x * q.y;
    T const xz = q.x * q.z;
    T const yz = q.y * q.z;
    T const wx = q.w * q.x;
    T const wy = q.w * q.y;
    T const wz = q.w * q.z;
    *result = Matrix3T(T(1) - T(2) * y2 - T(2) * z2, T(2) * xy - T(2) * wz, T(2) * xz + T(2) * wy,
                       T(2) * xy + T(2) * wz, T(1) - T(2) * x2 - T(2) * z2, T(2) * yz - T(2) * wx,
                       T(2) * xz - T(2) * wy, T(2) * yz + T(2) * wx, T(1) - T(2) * x2 - T(2) * y2);
}

template <class T, class R>
inline Matrix3T<T, R>::Matrix3T(QuaternionT<T, R> const& q) noexcept {
    ToMatrix3(this, q);
}

template <class T, class R>
inline QuaternionT<T, R> Matrix3T<T, R>::toQuaternion() const noexcept {
    QuaternionT<T, R> q = QuaternionT<T, R>::Identity();
    QuaternionT<T, R>::ToQuaternion(&q, *this);
    return q;
}

template <class T, class R>
inline Matrix3T<T, R> QuaternionT<T, R>::toMatrix3() const noexcept {
    Matrix3T<T, R> m;
    Matrix3T<T, R>::ToMatrix3(&m, *this);
    return m;
}

extern template class QuaternionT<double, double>;
extern template class QuaternionT<float, float>;

}  // namespace varmo::math::algebra
