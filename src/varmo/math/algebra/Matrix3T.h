#pragma once

#include <cmath>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "varmo/math/algebra/ScalarOps.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::math::algebra {

template <class T, class R>
class QuaternionT;
template <class T, class R>
class EulerAngleT;

// A 3x3 rotation and basis matrix. Vectors are columns, so A * B applies B
// first; the elements are stored column by column, and column c is the image
// of axis c.
template <class T, class R>
class Matrix3T {
public:
    // m[3 * column + row].
    T m[9];

    // Leaves the elements unset.
    Matrix3T() noexcept = default;
    // Elements given row by row.
    constexpr Matrix3T(T m00, T m01, T m02, T m10, T m11, T m12, T m20, T m21, T m22) noexcept
        : m{m00, m10, m20, m01, m11, m21, m02, m12, m22} {}
    explicit Matrix3T(QuaternionT<T, R> const& q) noexcept;
    // The YawPitchRoll rotation of the angles.
    explicit Matrix3T(EulerAngleT<T, R> const& e) noexcept;

    constexpr Matrix3T transposeCopy() const noexcept {
        return {m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]};
    }
    constexpr Matrix3T& transpose() noexcept { return *this = transposeCopy(); }

    constexpr T determinant() const noexcept {
        return m[0] * (m[4] * m[8] - m[7] * m[5]) + m[3] * (m[7] * m[2] - m[1] * m[8]) +
               m[6] * (m[1] * m[5] - m[4] * m[2]);
    }
    // The inverse by cofactors; a matrix whose determinant lies within 1e-7
    // of zero gives the identity.
    constexpr Matrix3T inverseCopy() const noexcept {
        T const c00 = m[4] * m[8] - m[7] * m[5];
        T const c01 = m[7] * m[2] - m[1] * m[8];
        T const c02 = m[1] * m[5] - m[4] * m[2];
        T const det = m[0] * c00 + m[3] * c01 + m[6] * c02;
        if ((det < 0 ? -det : det) <= detail::kEpsilon<T>) {
            return Identity();
        }
        T const c10 = m[6] * m[5] - m[3] * m[8];
        T const c11 = m[0] * m[8] - m[6] * m[2];
        T const c12 = m[3] * m[2] - m[0] * m[5];
        T const c20 = m[3] * m[7] - m[6] * m[4];
        T const c21 = m[6] * m[1] - m[0] * m[7];
        T const c22 = m[0] * m[4] - m[3] * m[1];
        T const inv = T(1) / det;
        return {c00 * inv, c10 * inv, c20 * inv, c01 * inv, c11 * inv,
                c21 * inv, c02 * inv, c12 * inv, c22 * inv};
    }
    constexpr Matrix3T& inverse() noexcept { return *this = inverseCopy(); }

    constexpr Matrix3T operator*(T s) const noexcept {
        return {m[0] * s, m[3] * s, m[6] * s, m[1] * s, m[4] * s, m[7] * s, m[2] * s, m[5] * s, m[8] * s};
    }
    constexpr Vector3T<T, R> operator*(Vector3T<T, R> const& v) const noexcept {
        return {m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
                m[2] * v.x + m[5] * v.y + m[8] * v.z};
    }
    // This times o: o is applied first.
    constexpr Matrix3T operator*(Matrix3T const& o) const noexcept {
        Matrix3T r;
        r.m[0] = m[0] * o.m[0] + m[3] * o.m[1] + m[6] * o.m[2];
        r.m[1] = m[1] * o.m[0] + m[4] * o.m[1] + m[7] * o.m[2];
        r.m[2] = m[2] * o.m[0] + m[5] * o.m[1] + m[8] * o.m[2];
        r.m[3] = m[0] * o.m[3] + m[3] * o.m[4] + m[6] * o.m[5];
        r.m[4] = m[1] * o.m[3] + m[4] * o.m[4] + m[7] * o.m[5];
        r.m[5] = m[2] * o.m[3] + m[5] * o.m[4] + m[8] * o.m[5];
        r.m[6] = m[0] * o.m[6] + m[3] * o.m[7] + m[6] * o.m[8];
        r.m[7] = m[1] * o.m[6] + m[4] * o.m[7] + m[7] * o.m[8];
        r.m[8] = m[2] * o.m[6] + m[5] * o.m[7] + m[8] * o.m[8];
        return r;
    }

    constexpr bool operator==(Matrix3T const& o) const noexcept {
        for (int i = 0; i < 9; ++i) {
            if (!detail::within(m[i], o.m[i], detail::kEpsilon<T>)) {
                return false;
            }
        }
        return true;
    }
    constexpr bool operator!=(Matrix3T const& o) const noexcept { return !(*this == o); }

    constexpr void setAxisX(Vector3T<T, R> const& v) noexcept { setColumn(0, v); }
    constexpr void setAxisY(Vector3T<T, R> const& v) noexcept { setColumn(3, v); }
    constexpr void setAxisZ(Vector3T<T, R> const& v) noexcept { setColumn(6, v); }
    constexpr void setAxes(Vector3T<T, R> const& ax, Vector3T<T, R> const& ay,
                           Vector3T<T, R> const& az) noexcept {
        setAxisX(ax);
        setAxisY(ay);
        setAxisZ(az);
    }
    constexpr Vector3T<T, R> getAxisX() const noexcept { return {m[0], m[1], m[2]}; }
    constexpr Vector3T<T, R> getAxisY() const noexcept { return {m[3], m[4], m[5]}; }
    constexpr Vector3T<T, R> getAxisZ() const noexcept { return {m[6], m[7], m[8]}; }
    constexpr void getAxes(Vector3T<T, R>& ax, Vector3T<T, R>& ay, Vector3T<T, R>& az) const noexcept {
        ax = getAxisX();
        ay = getAxisY();
        az = getAxisZ();
    }

    QuaternionT<T, R> toQuaternion() const noexcept;
    EulerAngleT<T, R> toEulerAngle() const noexcept;
    EulerAngleT<T, R> toEulerAngleYawPitchRoll() const noexcept;
    EulerAngleT<T, R> toEulerAnglePitchYawRoll() const noexcept;
    EulerAngleT<T, R> toEulerAnglePitchRollYaw() const noexcept;
    EulerAngleT<T, R> toEulerAngleYawRollPitch() const noexcept;
    EulerAngleT<T, R> toEulerAngleRollPitchYaw() const noexcept;
    EulerAngleT<T, R> toEulerAngleRollYawPitch() const noexcept;

    // m00 * m11 * m22, truncated toward zero.
    constexpr std::int32_t getHashCode() const noexcept {
        return detail::truncateToInt32(static_cast<double>(m[0] * m[4] * m[8]));
    }
    std::string toString() const;

    // The rotation matrix of a quaternion, used as given (not normalised).
    static void ToMatrix3(Matrix3T* result, QuaternionT<T, R> const& q) noexcept;
    static void ToMatrix3(Matrix3T* result, EulerAngleT<T, R> const& e) noexcept;
    // The product of the three elementary rotations in the order of the name,
    // the first-named on the left; the slots of e follow the same order.
    static void ToMatrix3YawPitchRoll(Matrix3T* result, EulerAngleT<T, R> const& e) noexcept;
    static void ToMatrix3PitchYawRoll(Matrix3T* result, EulerAngleT<T, R> const& e) noexcept;
    static void ToMatrix3PitchRollYaw(Matrix3T* result, EulerAngleT<T, R> const& e) noexcept;
    static void ToMatrix3YawRollPitch(Matrix3T* result, EulerAngleT<T, R> const& e) noexcept;
    static void ToMatrix3RollPitchYaw(Matrix3T* result, EulerAngleT<T, R> const& e) noexcept;
    static void ToMatrix3RollYawPitch(Matrix3T* result, EulerAngleT<T, R> const& e) noexcept;
    // A frame whose z axis is the direction as given (callers pass a unit
    // vector); x = up x direction and y = direction x x, both normalised.
    static void LookAt(Matrix3T* result, Vector3T<T, R> const& direction, Vector3T<T, R> const& up) noexcept;

    static const Matrix3T _Identity;
    static const Matrix3T _Zero;
    static constexpr Matrix3T const& Identity() noexcept { return _Identity; }
    static constexpr Matrix3T const& Zero() noexcept { return _Zero; }

private:
    constexpr void setColumn(int first, Vector3T<T, R> const& v) noexcept {
        m[first] = v.x;
        m[first + 1] = v.y;
        m[first + 2] = v.z;
    }
};

template <class T, class R>
constexpr Matrix3T<T, R> Matrix3T<T, R>::_Identity{T(1), T(0), T(0), T(0), T(1), T(0), T(0), T(0), T(1)};
template <class T, class R>
constexpr Matrix3T<T, R> Matrix3T<T, R>::_Zero{T(0), T(0), T(0), T(0), T(0), T(0), T(0), T(0), T(0)};

// Text form "[( m00,m01,m02)(m10,m11,m12)(m20,m21,m22 )]".
template <class T, class R>
std::ostream& operator<<(std::ostream& os, Matrix3T<T, R> const& m);

extern template class Matrix3T<double, double>;
extern template class Matrix3T<float, float>;

}  // namespace varmo::math::algebra
