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

// A 2-D value over the component type T; R is the real type of lengths,
// angles and normalised results. Arrays of it are packed scalars (x, y).
template <class T, class R>
class Vector2T {
public:
    T x{};
    T y{};

    constexpr Vector2T() noexcept = default;
    constexpr Vector2T(T x_, T y_) noexcept : x(x_), y(y_) {}

    constexpr Vector2T operator+(T s) const noexcept { return {T(x + s), T(y + s)}; }
    constexpr Vector2T operator-(T s) const noexcept { return {T(x - s), T(y - s)}; }
    constexpr Vector2T operator*(T s) const noexcept { return {T(x * s), T(y * s)}; }
    constexpr Vector2T operator/(T s) const noexcept { return {detail::divide(x, s), detail::divide(y, s)}; }
    constexpr Vector2T operator+(Vector2T const& o) const noexcept { return {T(x + o.x), T(y + o.y)}; }
    constexpr Vector2T operator-(Vector2T const& o) const noexcept { return {T(x - o.x), T(y - o.y)}; }
    constexpr Vector2T operator*(Vector2T const& o) const noexcept { return {T(x * o.x), T(y * o.y)}; }
    constexpr Vector2T operator/(Vector2T const& o) const noexcept {
        return {detail::divide(x, o.x), detail::divide(y, o.y)};
    }
    constexpr Vector2T operator-() const noexcept { return {T(-x), T(-y)}; }

    constexpr Vector2T& operator+=(T s) noexcept { return *this = *this + s; }
    constexpr Vector2T& operator-=(T s) noexcept { return *this = *this - s; }
    constexpr Vector2T& operator*=(T s) noexcept { return *this = *this * s; }
    constexpr Vector2T& operator/=(T s) noexcept { return *this = *this / s; }
    constexpr Vector2T& operator+=(Vector2T const& o) noexcept { return *this = *this + o; }
    constexpr Vector2T& operator-=(Vector2T const& o) noexcept { return *this = *this - o; }
    constexpr Vector2T& operator*=(Vector2T const& o) noexcept { return *this = *this * o; }
    constexpr Vector2T& operator/=(Vector2T const& o) noexcept { return *this = *this / o; }

    constexpr bool equal(Vector2T const& o, T tolerance) const noexcept {
        return detail::within(x, o.x, tolerance) && detail::within(y, o.y, tolerance);
    }
    constexpr bool operator==(Vector2T const& o) const noexcept { return equal(o, detail::kEpsilon<T>); }
    constexpr bool operator!=(Vector2T const& o) const noexcept { return !(*this == o); }
    // Every component strictly less: a partial test, not an ordering.
    constexpr bool operator<(Vector2T const& o) const noexcept { return x < o.x && y < o.y; }

    constexpr T lengthSquared() const noexcept { return T(x * x + y * y); }
    R length() const noexcept { return std::sqrt(static_cast<R>(lengthSquared())); }
    constexpr T distanceSquared(Vector2T const& o) const noexcept {
        return T((o.x - x) * (o.x - x) + (o.y - y) * (o.y - y));
    }
    R distance(Vector2T const& o) const noexcept { return std::sqrt(static_cast<R>(distanceSquared(o))); }
    // Formed at int width for the integer pairs, so it does not wrap.
    constexpr R dot(Vector2T const& o) const noexcept { return static_cast<R>(x * o.x + y * o.y); }
    // Positive when o lies counter-clockwise of this vector.
    constexpr T cross(Vector2T const& o) const noexcept { return T(x * o.y - y * o.x); }
    // This vector turned a quarter turn clockwise.
    constexpr Vector2T cross() const noexcept { return {y, T(-x)}; }

    R normalize() noexcept {
        R const len = length();
        if (detail::within(R(0), len, detail::kEpsilon<R>)) {
            return R(0);
        }
        R const inv = R(1) / len;
        x = detail::fromReal<T>(static_cast<R>(x) * inv);
        y = detail::fromReal<T>(static_cast<R>(y) * inv);
        return len;
    }
    Vector2T<R, R> normalizedCopy() const noexcept {
        Vector2T<R, R> copy(static_cast<R>(x), static_cast<R>(y));
        copy.normalize();
        return copy;
    }
    // Counter-clockwise for a positive angle.
    Vector2T<R, R> rotate(T const& angle) const noexcept {
        R const c = std::cos(static_cast<R>(angle));
        R const s = std::sin(static_cast<R>(angle));
        R const rx = static_cast<R>(x);
        R const ry = static_cast<R>(y);
        return {rx * c - ry * s, rx * s + ry * c};
    }
    // Half the offset from this vector to o (not the average of the two).
    constexpr Vector2T<R, R> midPoint(Vector2T const& o) const noexcept {
        return {static_cast<R>(o.x - x) * R(0.5), static_cast<R>(o.y - y) * R(0.5)};
    }
    // Heading of a unit vector, measured from +y, positive towards +x.
    R getRadian() const noexcept {
        T const a = detail::fromReal<T>(std::acos(dot(UnitY())));
        T const s = T(x * UnitX().x + y * UnitX().y);
        return s >= 0 ? static_cast<R>(a) : -static_cast<R>(a);
    }
    // (1 - dot) * PI: 0 for equal unit vectors, PI at right angles, 2 PI opposite.
    constexpr R getRadian(Vector2T const& o) const noexcept { return (R(1) - dot(o)) * static_cast<R>(PI); }
    // Positive when b lies counter-clockwise of a; not wrapped into (-PI, PI].
    static R getSignedAngle(Vector2T const& a, Vector2T const& b) noexcept {
        Vector2T<R, R> const ua = scaledToUnit(a);
        Vector2T<R, R> const ub = scaledToUnit(b);
        return std::atan2(ub.y, ub.x) - std::atan2(ua.y, ua.x);
    }

    // Component-wise maximum, in place.
    constexpr Vector2T& ceil(Vector2T const& o) noexcept {
        if (o.x > x) {
            x = o.x;
        }
        if (o.y > y) {
            y = o.y;
        }
        return *this;
    }
    // Component-wise minimum, in place.
    constexpr Vector2T& floor(Vector2T const& o) noexcept {
        if (o.x < x) {
            x = o.x;
        }
        if (o.y < y) {
            y = o.y;
        }
        return *this;
    }

    std::string toString() const;
    // Equality works within a tolerance, so no hash can agree with it other
    // than a constant one.
    constexpr std::int32_t getHashCode() const noexcept { return 0; }

    static const Vector2T _Zero;
    static const Vector2T _UnitX;
    static const Vector2T _UnitY;
    static const Vector2T _NegativeUnitX;
    static const Vector2T _NegativeUnitY;
    static const Vector2T _UnitScale;
    static const Vector2T _NegativeUnitScale;
    static const Vector2T _Largest;
    static const Vector2T _Smallest;

    static constexpr Vector2T const& Zero() noexcept { return _Zero; }
    static constexpr Vector2T const& UnitX() noexcept { return _UnitX; }
    static constexpr Vector2T const& UnitY() noexcept { return _UnitY; }
    static constexpr Vector2T const& NegativeUnitX() noexcept { return _NegativeUnitX; }
    static constexpr Vector2T const& NegativeUnitY() noexcept { return _NegativeUnitY; }
    static constexpr Vector2T const& UnitScale() noexcept { return _UnitScale; }
    static constexpr Vector2T const& NegativeUnitScale() noexcept { return _NegativeUnitScale; }
    static constexpr Vector2T const& Largest() noexcept { return _Largest; }
    static constexpr Vector2T const& Smallest() noexcept { return _Smallest; }

private:
    static Vector2T<R, R> scaledToUnit(Vector2T const& v) noexcept {
        Vector2T<R, R> r(static_cast<R>(v.x), static_cast<R>(v.y));
        R const len = v.length();
        if (!detail::within(R(0), len, detail::kEpsilon<R>)) {
            R const inv = R(1) / len;
            r.x *= inv;
            r.y *= inv;
        }
        return r;
    }
};

// The named constants are constant-initialised, so they exist before any
// dynamic initialiser of any translation unit runs.
template <class T, class R>
constexpr Vector2T<T, R> Vector2T<T, R>::_Zero{T(0), T(0)};
template <class T, class R>
constexpr Vector2T<T, R> Vector2T<T, R>::_UnitX{T(1), T(0)};
template <class T, class R>
constexpr Vector2T<T, R> Vector2T<T, R>::_UnitY{T(0), T(1)};
template <class T, class R>
constexpr Vector2T<T, R> Vector2T<T, R>::_NegativeUnitX{T(-1), T(0)};
template <class T, class R>
constexpr Vector2T<T, R> Vector2T<T, R>::_NegativeUnitY{T(0), T(-1)};
template <class T, class R>
constexpr Vector2T<T, R> Vector2T<T, R>::_UnitScale{T(1), T(1)};
template <class T, class R>
constexpr Vector2T<T, R> Vector2T<T, R>::_NegativeUnitScale{T(-1), T(-1)};
template <class T, class R>
constexpr Vector2T<T, R> Vector2T<T, R>::_Largest{std::numeric_limits<T>::max(),
                                                  std::numeric_limits<T>::max()};
template <class T, class R>
constexpr Vector2T<T, R> Vector2T<T, R>::_Smallest{std::numeric_limits<T>::lowest(),
                                                   std::numeric_limits<T>::lowest()};

// Text form "(x,y)"; char components are written as characters.
template <class T, class R>
std::ostream& operator<<(std::ostream& os, Vector2T<T, R> const& v);

template <class T, class R>
constexpr Vector2T<float, float> ToVector2f(Vector2T<T, R> const& v) noexcept {
    return {static_cast<float>(v.x), static_cast<float>(v.y)};
}
template <class T, class R>
constexpr Vector2T<double, double> ToVector2(Vector2T<T, R> const& v) noexcept {
    return {static_cast<double>(v.x), static_cast<double>(v.y)};
}

extern template class Vector2T<double, double>;
extern template class Vector2T<float, float>;
extern template class Vector2T<short, float>;
extern template class Vector2T<char, float>;

}  // namespace varmo::math::algebra
