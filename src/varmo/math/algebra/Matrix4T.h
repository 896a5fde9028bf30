#pragma once

#include <cmath>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "varmo/math/algebra/Matrix3T.h"
#include "varmo/math/algebra/QuaternionT.h"
#include "varmo/math/algebra/ScalarOps.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/math/algebra/Vector4T.h"

namespace varmo::math::algebra {

namespace detail {

// The 2x2 minors of rows 0-1 (s) and rows 2-3 (c) of a matrix, from which
// the determinant and every cofactor follow.
template <class T>
struct Minors4 {
    T s0, s1, s2, s3, s4, s5;
    T c0, c1, c2, c3, c4, c5;

    // a(r, c) is the element of row r, column c.
    template <class At>
    explicit constexpr Minors4(At a)
        : s0(a(0, 0) * a(1, 1) - a(1, 0) * a(0, 1)),
          s1(a(0, 0) * a(1, 2) - a(1, 0) * a(0, 2)),
          s2(a(0, 0) * a(1, 3) - a(1, 0) * a(0, 3)),
          s3(a(0, 1) * a(1, 2) - a(1, 1) * a(0, 2)),
          s4(a(0, 1) * a(1, 3) - a(1, 1) * a(0, 3)),
          s5(a(0, 2) * a(1, 3) - a(1, 2) * a(0, 3)),
          c0(a(2, 0) * a(3, 1) - a(3, 0) * a(2, 1)),
          c1(a(2, 0) * a(3, 2) - a(3, 0) * a(2, 2)),
          c2(a(2, 0) * a(3, 3) - a(3, 0) * a(2, 3)),
          c3(a(2, 1) * a(3, 2) - a(3, 1) * a(2, 2)),
          c4(a(2, 1) * a(3, 3) - a(3, 1) * a(2, 3)),
          c5(a(2, 2) * a(3, 3) - a(3, 2) * a(2, 3)) {}

    constexpr T determinant() const { return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0; }
};

}  // namespace detail

// A 4x4 transform. Vectors are columns, so A * B applies B first; the
// elements are stored column by column; columns 0-2 hold the axes and
// column 3 the translation. Projections map the near plane to depth -1 and
// the far plane to +1, with the camera looking down its negative z axis.
template <class T, class R>
class Matrix4T {
public:
    // m[4 * column + row].
    T m[16];

    // Leaves the elements unset.
    Matrix4T() noexcept = default;
    // Elements given row by row.
    constexpr Matrix4T(T m00, T m01, T m02, T m03, T m10, T m11, T m12, T m13, T m20, T m21, T m22, T m23,
                       T m30, T m31, T m32, T m33) noexcept
        : m{m00, m10, m20, m30, m01, m11, m21, m31, m02, m12, m22, m32, m03, m13, m23, m33} {}

    constexpr Matrix4T transposeCopy() const noexcept {
        return {m[0], m[1], m[2],  m[3],  m[4],  m[5],  m[6],  m[7],
                m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15]};
    }
    constexpr Matrix4T& transpose() noexcept { return *this = transposeCopy(); }

    // The general inverse by cofactors. A singular matrix gives non-finite
    // elements: there is no test.
    Matrix4T inverseCopy() const noexcept;
    Matrix4T& inverse() noexcept { return *this = inverseCopy(); }
    // For a bottom row (0, 0, 0, 1), which is not checked: the 3x3 block is
    // inverted (no singular test) and the translation becomes -(block^-1 t);
    // the bottom row is kept.
    Matrix4T inverseAffineCopy() const noexcept;
    Matrix4T& inverseAffine() noexcept { return *this = inverseAffineCopy(); }
    T determinant() const noexcept;
    constexpr bool isAffine() const noexcept { return m[3] == 0 && m[7] == 0 && m[11] == 0 && m[15] == 1; }

    // Replaces the upper-left 3x3 block; the other elements stay.
    constexpr void pullMatrix3(Matrix3T<T, R> const& b) noexcept {
        for (int c = 0; c < 3; ++c) {
            m[4 * c] = b.m[3 * c];
            m[4 * c + 1] = b.m[3 * c + 1];
            m[4 * c + 2] = b.m[3 * c + 2];
        }
    }
    constexpr void extractMatrix3(Matrix3T<T, R>& out) const noexcept {
        for (int c = 0; c < 3; ++c) {
            out.m[3 * c] = m[4 * c];
            out.m[3 * c + 1] = m[4 * c + 1];
            out.m[3 * c + 2] = m[4 * c + 2];
        }
    }
    // The upper-left block, scale included.
    constexpr Matrix3T<T, R> getRotation() const noexcept {
        Matrix3T<T, R> b;
        extractMatrix3(b);
        return b;
    }
    constexpr void setRotation(Matrix3T<T, R> const& b) noexcept { pullMatrix3(b); }
    constexpr void setRotation(Matrix3T<T, R>&& b) noexcept { pullMatrix3(b); }
    // The diagonal, not the column lengths.
    constexpr Vector3T<T, R> getScale() const noexcept { return {m[0], m[5], m[10]}; }
    constexpr void setScale(Vector3T<T, R> const& s) noexcept {
        m[0] = s.x;
        m[5] = s.y;
        m[10] = s.z;
    }
    constexpr Vector3T<T, R> getTranslation() const noexcept { return {m[12], m[13], m[14]}; }
    constexpr void setTranslation(Vector3T<T, R> const& t) noexcept {
        m[12] = t.x;
        m[13] = t.y;
        m[14] = t.z;
        m[15] = T(1);
    }
    // Each sets rows 0-2 of its column and 0 in row 3.
    constexpr void setAxisX(Vector3T<T, R> const& v) noexcept { setAxis(0, v); }
    constexpr void setAxisY(Vector3T<T, R> const& v) noexcept { setAxis(4, v); }
    constexpr void setAxisZ(Vector3T<T, R> const& v) noexcept { setAxis(8, v); }
    constexpr void setAxes(Vector3T<T, R> const& ax, Vector3T<T, R> const& ay,
                           Vector3T<T, R> const& az) noexcept {
        setAxisX(ax);
        setAxisY(ay);
        setAxisZ(az);
    }
    constexpr Vector3T<T, R> getAxisX() const noexcept { return {m[0], m[1], m[2]}; }
    constexpr Vector3T<T, R> getAxisY() const noexcept { return {m[4], m[5], m[6]}; }
    constexpr Vector3T<T, R> getAxisZ() const noexcept { return {m[8], m[9], m[10]}; }
    constexpr void getAxes(Vector3T<T, R>& ax, Vector3T<T, R>& ay, Vector3T<T, R>& az) const noexcept {
        ax = getAxisX();
        ay = getAxisY();
        az = getAxisZ();
    }

    constexpr Matrix4T operator*(T s) const noexcept {
        Matrix4T r;
        for (int i = 0; i < 16; ++i) {
            r.m[i] = m[i] * s;
        }
        return r;
    }
    // This times o: o is applied first.
    constexpr Matrix4T operator*(Matrix4T const& o) const noexcept {
        Matrix4T r;
        r.setColumn(0, *this * Vector4T<T, R>(o.m[0], o.m[1], o.m[2], o.m[3]));
        r.setColumn(4, *this * Vector4T<T, R>(o.m[4], o.m[5], o.m[6], o.m[7]));
        r.setColumn(8, *this * Vector4T<T, R>(o.m[8], o.m[9], o.m[10], o.m[11]));
        r.setColumn(12, *this * Vector4T<T, R>(o.m[12], o.m[13], o.m[14], o.m[15]));
        return r;
    }
    // The full product, without division.
    constexpr Vector4T<T, R> operator*(Vector4T<T, R> const& v) const noexcept {
        return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w,
                m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
                m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w,
                m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
    }
    // The point transform: divides by |w|, not w, so a point behind the eye
    // keeps the sign of its x and y. w = 0 gives infinite components.
    Vector3T<T, R> operator*(Vector3T<T, R> const& p) const noexcept {
        T const w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
        T const k = std::abs(T(1) / w);
        return {(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12]) * k,
                (m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13]) * k,
                (m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]) * k};
    }

    // True when any element of o lies outside this element +-1e-7.
    constexpr bool operator!=(Matrix4T const& o) const noexcept {
        for (int i = 0; i < 16; ++i) {
            if (!detail::within(m[i], o.m[i], detail::kEpsilon<T>)) {
                return true;
            }
        }
        return false;
    }
    constexpr bool operator==(Matrix4T const& o) const noexcept { return !(*this != o); }

    // m00 * m11 * m22 * m33, truncated toward zero.
    constexpr std::int32_t getHashCode() const noexcept {
        return detail::truncateToInt32(static_cast<double>(m[0] * m[5] * m[10] * m[15]));
    }
    std::string toString() const;

    // T(position) R S: a vector is scaled, then rotated, then translated.
    static void BuildTransform(Matrix4T* result, Vector3T<T, R> const& position,
                               QuaternionT<T, R> const& orientation, Vector3T<T, R> const& scale) noexcept;
    static void BuildTransform(Matrix4T* result, Vector3T<T, R> const& position,
                               Matrix3T<T, R> const& orientation, Vector3T<T, R> const& scale) noexcept;
    // The exact inverse of the matching BuildTransform: S^-1 R^-1 T(-position).
    // Zero scale components are not checked.
    static void BuildInverseTransform(Matrix4T* result, Vector3T<T, R> const& position,
                                      QuaternionT<T, R> const& orientation,
                                      Vector3T<T, R> const& scale) noexcept;
    static void BuildInverseTransform(Matrix4T* result, Vector3T<T, R> const& position,
                                      Matrix3T<T, R> const& orientation,
                                      Vector3T<T, R> const& scale) noexcept;
    // Axes z = eye - target, x = up x z, y = z x x (each normalised unless
    // within 1e-7 of zero) in columns 0-2 and -eye as translation. Neither the
    // camera frame nor the view matrix; kept in this form on purpose.
    static void BuildLookAt(Matrix4T* result, Vector3T<T, R> const& eye, Vector3T<T, R> const& target,
                            Vector3T<T, R> const& up) noexcept;
    // fovY is the vertical field of view; aspect divides the x scale.
    static void BuildPerspectiveProjection(Matrix4T* result, T fovY, T aspect, T nearDistance,
                                           T farDistance) noexcept;
    // fovX is the horizontal field of view; aspect divides the y scale.
    static void BuildPerspectiveProjectionUsingFovX(Matrix4T* result, T fovX, T aspect, T nearDistance,
                                                    T farDistance) noexcept;
    // Centred on the view axis.
    static void BuildOrthogonalProjection(Matrix4T* result, T width, T height, T nearDistance,
                                          T farDistance) noexcept;

    static const Matrix4T _Identity;
    static const Matrix4T _Zero;
    static constexpr Matrix4T const& Identity() noexcept { return _Identity; }
    static constexpr Matrix4T const& Zero() noexcept { return _Zero; }

private:
    constexpr void setAxis(int first, Vector3T<T, R> const& v) noexcept {
        m[first] = v.x;
        m[first + 1] = v.y;
        m[first + 2] = v.z;
        m[first + 3] = T(0);
    }
    constexpr void setColumn(int first, Vector4T<T, R> const& v) noexcept {
        m[first] = v.x;
        m[first + 1] = v.y;
        m[first + 2] = v.z;
        m[first + 3] = v.w;
    }
};

template <class T, class R>
constexpr Matrix4T<T, R> Matrix4T<T, R>::_Identity{T(1), T(0), T(0), T(0), T(0), T(1), T(0), T(0),
                                                   T(0), T(0), T(1), T(0), T(0), T(0), T(0), T(1)};
template <class T, class R>
constexpr Matrix4T<T, R> Matrix4T<T, R>::_Zero{T(0), T(0), T(0), T(0), T(0), T(0), T(0), T(0),
                                               T(0), T(0), T(0), T(0), T(0), T(0), T(0), T(0)};

// Defined here rather than with the other members so that callers can
// inline it: unprojection and picking invert a matrix per event.
template <class T, class R>
inline Matrix4T<T, R> Matrix4T<T, R>::inverseCopy() const noexcept {
    auto const a = [this](int r, int c) { return m[4 * c + r]; };
    detail::Minors4<T> const k(a);
    T const inv = T(1) / k.determinant();
    return {(a(1, 1) * k.c5 - a(1, 2) * k.c4 + a(1, 3) * k.c3) * inv,
            (-a(0, 1) * k.c5 + a(0, 2) * k.c4 - a(0, 3) * k.c3) * inv,
            (a(3, 1) * k.s5 - a(3, 2) * k.s4 + a(3, 3) * k.s3) * inv,
            (-a(2, 1) * k.s5 + a(2, 2) * k.s4 - a(2, 3) * k.s3) * inv,

            (-a(1, 0) * k.c5 + a(1, 2) * k.c2 - a(1, 3) * k.c1) * inv,
            (a(0, 0) * k.c5 - a(0, 2) * k.c2 + a(0, 3) * k.c1) * inv,
            (-a(3, 0) * k.s5 + a(3, 2) * k.s2 - a(3, 3) * k.s1) * inv,
            (a(2, 0) * k.s5 - a(2, 2) * k.s2 + a(2, 3) * k.s1) * inv,

            (a(1, 0) * k.c4 - a(1, 1) * k.c2 + a(1, 3) * k.c0) * inv,
            (-a(0, 0) * k.c4 + a(0, 1) * k.c2 - a(0, 3) * k.c0) * inv,
            (a(3, 0) * k.s4 - a(3, 1) * k.s2 + a(3, 3) * k.s0) * inv,
            (-a(2, 0) * k.s4 + a(2, 1) * k.s2 - a(2, 3) * k.s0) * inv,

            (-a(1, 0) * k.c3 + a(1, 1) * k.c1 - a(1, 2) * k.c0) * inv,
            (a(0, 0) * k.c3 - a(0, 1) * k.c1 + a(0, 2) * k.c0) * inv,
            (-a(3, 0) * k.s3 + a(3, 1) * k.s1 - a(3, 2) * k.s0) * inv,
            (a(2, 0) * k.s3 - a(2, 1) * k.s1 + a(2, 2) * k.s0) * inv};
}

template <class T, class R>
inline T Matrix4T<T, R>::determinant() const noexcept {
    return detail::Minors4<T>([this](int r, int c) { return m[4 * c + r]; }).determinant();
}

// Text form "[( m00,m01,m02,m03)(m10,...)(m20,...)(m30,m31,m32,m33 )]".
template <class T, class R>
std::ostream& operator<<(std::ostream& os, Matrix4T<T, R> const& m);

extern template class Matrix4T<double, double>;
extern template class Matrix4T<float, float>;

}  // namespace varmo::math::algebra
