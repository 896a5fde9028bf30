#pragma once

#include <cmath>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <string>
#include <type_traits>

#include "varmo/math/MathConstants.h"
#include "varmo/math/algebra/ScalarOps.h"

namespace varmo::math::algebra {

// A 3-D value over the component type T (every scalar result is a T); R is
// the real type in which square roots and arc cosines are taken. Arrays of it
// are packed scalars (x, y, z): tile readers copy raw bytes into them.
template <class T, class R>
class Vector3T {
public:
    T x{};
    T y{};
    T z{};

    constexpr Vector3T() noexcept = default;
    constexpr Vector3T(T x_, T y_, T z_) noexcept : x(x_), y(y_), z(z_) {}

    constexpr Vector3T operator+(T s) const noexcept { return {T(x + s), T(y + s), T(z + s)}; }
    constexpr Vector3T operator-(T s) const noexcept { return {T(x - s), T(y - s), T(z - s)}; }
    constexpr Vector3T operator*(T s) const noexcept { return {T(x * s), T(y * s), T(z * s)}; }
    constexpr Vector3T operator/(T s) const noexcept {
        return {detail::divide(x, s), detail::divide(y, s), detail::divide(z, s)};
    }
    constexpr Vector3T operator+(Vector3T const& o) const noexcept {
        return {T(x + o.x), T(y + o.y), T(z + o.z)};
    }
    constexpr Vector3T operator-(Vector3T const& o) const noexcept {
        return {T(x - o.x), T(y - o.y), T(z - o.z)};
    }
    constexpr Vector3T operator*(Vector3T const& o) const noexcept {
        return {T(x * o.x), T(y * o.y), T(z * o.z)};
    }
    constexpr Vector3T operator/(Vector3T const& o) const noexcept {
        return {detail::divide(x, o.x), detail::divide(y, o.y), detail::divide(z, o.z)};
    }
    constexpr Vector3T operator-() const noexcept { return {T(-x), T(-y), T(-z)}; }

    constexpr Vector3T& operator+=(T s) noexcept { return *this = *this + s; }
    constexpr Vector3T& operator-=(T s) noexcept { return *this = *this - s; }
    constexpr Vector3T& operator*=(T s) noexcept { return *this = *this * s; }
    constexpr Vector3T& operator/=(T s) noexcept { return *this = *this / s; }
    constexpr Vector3T& operator+=(Vector3T const& o) noexcept { return *this = *this + o; }
    constexpr Vector3T& operator-=(Vector3T const& o) noexcept { return *this = *this - o; }
    constexpr Vector3T& operator*=(Vector3T const& o) noexcept { return *this = *this * o; }
    constexpr Vector3T& operator/=(Vector3T const& o) noexcept { return *this = *this / o; }

    constexpr bool operator==(Vector3T const& o) const noexcept {
        constexpr T eps = detail::kEpsilon<T>;
        return detail::within(x, o.x, eps) && detail::within(y, o.y, eps) && detail::within(z, o.z, eps);
    }
    constexpr bool operator!=(Vector3T const& o) const noexcept { return !(*this == o); }
    // Every component strictly less: a partial test, not an ordering.
    constexpr bool operator<(Vector3T const& o) const noexcept { return x < o.x && y < o.y && z < o.z; }

    // 0, 1, 2 give x, y, z; any other index throws std::runtime_error.
    constexpr T& operator[](int i) {
        switch (i) {
            case 0:
                return x;
            case 1:
                return y;
            case 2:
                return z;
            default:
                detail::throwOutOfRange();
        }
    }
    constexpr T const& operator[](int i) const { return const_cast<Vector3T&>(*this)[i]; }

    constexpr T lengthSquared() const noexcept { return T(x * x + y * y + z * z); }
    T length() const noexcept { return detail::fromReal<T>(std::sqrt(static_cast<R>(lengthSquared()))); }
    constexpr T distanceSquared(Vector3T const& o) const noexcept { return (o - *this).lengthSquared(); }
    T distance(Vector3T const& o) const noexcept { return (o - *this).length(); }
    constexpr T dot(Vector3T const& o) const noexcept { return T(x * o.x + y * o.y + z * o.z); }
    constexpr Vector3T cross(Vector3T const& o) const noexcept {
        return {T(y * o.z - z * o.y), T(z * o.x - x * o.z), T(x * o.y - y * o.x)};
    }

    // Scales to unit length in place and returns the former length; a vector
    // within the tolerance of zero is left as it is and 0 is returned. The
    // integer pairs divide 1 by the length as integers.
    T normalize() noexcept {
        T const len = length();
        if (detail::within(T(0), len, detail::kEpsilon<T>)) {
            return T(0);
        }
        T const inv = detail::divide(T(1), len);
        x = T(x * inv);
        y = T(y * inv);
        z = T(z * inv);
        return len;
    }
    Vector3T normalizedCopy() const noexcept {
        Vector3T copy(*this);
        copy.normalize();
        return copy;
    }
    // A unit vector perpendicular to this one.
    Vector3T prependicular() const noexcept {
        Vector3T p = cross(UnitX());
        if (p.lengthSquared() < std::numeric_limits<T>::epsilon()) {
            p = cross(UnitY());
        }
        p.normalize();
        return p;
    }
    // The angle between the two vectors; the cosine is clamped to [-1, 1].
    T radianBetween(Vector3T const& o) const noexcept {
        T const product = T(length() * o.length());
        T const d = product > std::numeric_limits<T>::epsilon() ? product : std::numeric_limits<T>::epsilon();
        T f = detail::divide(dot(o), d);
        if (f > T(1)) {
            f = T(1);
        } else if (f < T(-1)) {
            f = T(-1);
        }
        return detail::fromReal<T>(std::acos(static_cast<R>(f)));
    }

    // Component-wise maximum, in place.
    constexpr Vector3T& ceil(Vector3T const& o) noexcept {
        if (o.x > x) {
            x = o.x;
        }
        if (o.y > y) {
            y = o.y;
        }
        if (o.z > z) {
            z = o.z;
        }
        return *this;
    }
    // Component-wise minimum, in place.
    constexpr Vector3T& floor(Vector3T const& o) noexcept {
        if (o.x < x) {
            x = o.x;
        }
        if (o.y < y) {
            y = o.y;
        }
        if (o.z < z) {
            z = o.z;
        }
        return *this;
    }

    // Writes the unit up direction of a right-handed frame looking from a
    // towards b: the part of up perpendicular to a - b, normalised. Returns
    // the length the last normalisation saw (0 when up is parallel to a - b).
    static T MakeUpDirection(Vector3T* out, Vector3T const& a, Vector3T const& b,
                             Vector3T const& up) noexcept {
        Vector3T f = a - b;
        f.normalize();
        Vector3T s = up.cross(f);
        s.normalize();
        *out = f.cross(s);
        return out->normalize();
    }

    std::string toString() const;
    // Equality works within a tolerance, so no hash can agree with it other
    // than a constant one.
    constexpr std::int32_t getHashCode() const noexcept { return 0; }

    static const Vector3T _Zero;
    static const Vector3T _UnitX;
    static const Vector3T _UnitY;
    static const Vector3T _UnitZ;
    static const Vector3T _NegativeUnitX;
    static const Vector3T _NegativeUnitY;
    static const Vector3T _NegativeUnitZ;
    static const Vector3T _UnitScale;
    static const Vector3T _NegativeUnitScale;
    static const Vector3T _Largest;
    static const Vector3T _Smallest;

    static constexpr Vector3T const& Zero() noexcept { return _Zero; }
    static constexpr Vector3T const& UnitX() noexcept { return _UnitX; }
    static constexpr Vector3T const& UnitY() noexcept { return _UnitY; }
    static constexpr Vector3T const& UnitZ() noexcept { return _UnitZ; }
    static constexpr Vector3T const& NegativeUnitX() noexcept { return _NegativeUnitX; }
    static constexpr Vector3T const& NegativeUnitY() noexcept { return _NegativeUnitY; }
    static constexpr Vector3T const& NegativeUnitZ() noexcept { return _NegativeUnitZ; }
    static constexpr Vector3T const& UnitScale() noexcept { return _UnitScale; }
    static constexpr Vector3T const& NegativeUnitScale() noexcept { return _NegativeUnitScale; }
    static constexpr Vector3T const& Largest() noexcept { return _Largest; }
    static constexpr Vector3T const& Smallest() noexcept { return _Smallest; }
};

// Constant-initialised: they exist before any dynamic initialiser runs, so
// constants of other types may be built from them in any translation unit.
template <class T, class R>
constexpr Vector3T<T, R> Vector3T<T, R>::_Zero{T(0), T(0), T(0)};
template <class T, class R>
constexpr Vector3T<T, R> Vector3T<T, R>::_UnitX{T(1), T(0), T(0)};
template <class T, class R>
constexpr Vector3T<T, R> Vector3T<T, R>::_UnitY{T(0), T(1), T(0)};
template <class T, class R>
constexpr Vector3T<T, R> Vector3T<T, R>::_UnitZ{T(0), T(0), T(1)};
template <class T, class R>
constexpr Vector3T<T, R> Vector3T<T, R>::_NegativeUnitX{T(-1), T(0), T(0)};
template <class T, class R>
constexpr Vector3T<T, R> Vector3T<T, R>::_NegativeUnitY{T(0), T(-1), T(0)};
template <class T, class R>
constexpr Vector3T<T, R> Vector3T<T, R>::_NegativeUnitZ{T(0), T(0), T(-1)};
template <class T, class R>
constexpr Vector3T<T, R> Vector3T<T, R>::_UnitScale{T(1), T(1), T(1)};
template <class T, class R>
constexpr Vector3T<T, R> Vector3T<T, R>::_NegativeUnitScale{T(-1), T(-1), T(-1)};
template <class T, class R>
constexpr Vector3T<T, R> Vector3T<T, R>::_Largest{
    std::numeric_limits<T>::max(), std::numeric_limits<T>::max(), std::numeric_limits<T>::max()};
template <class T, class R>
constexpr Vector3T<T, R> Vector3T<T, R>::_Smallest{
    std::numeric_limits<T>::lowest(), std::numeric_limits<T>::lowest(), std::numeric_limits<T>::lowest()};

// Text form "(x, y, z)"; char components are written as characters.
template <class T, class R>
std::ostream& operator<<(std::ostream& os, Vector3T<T, R> const& v);

template <class T, class R>
constexpr Vector3T<float, float> ToVector3f(Vector3T<T, R> const& v) noexcept {
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}
template <class T, class R>
constexpr Vector3T<double, double> ToVector3(Vector3T<T, R> const& v) noexcept {
    return {static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z)};
}

// Vertex buffers and tile readers treat vector arrays as packed scalars.
static_assert(sizeof(Vector3T<char, float>) == 3);
static_assert(sizeof(Vector3T<double, double>) == 3 * sizeof(double));
static_assert(std::is_standard_layout_v<Vector3T<char, float>>);
static_assert(std::is_trivially_copyable_v<Vector3T<short, float>>);

extern template class Vector3T<double, double>;
extern template class Vector3T<float, float>;
extern template class Vector3T<short, float>;
extern template class Vector3T<char, float>;

}  // namespace varmo::math::algebra
