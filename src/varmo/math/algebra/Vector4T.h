/*
 * Component-wise arithmetic on four values of type T, usable in constant expressions except for
 * the text output. The binary operators build a new value by brace initialisation, and the
 * compound forms run the matching binary one and assign its result, so each arithmetic rule is
 * written once. Comparison works on components too, equality within a tolerance. The conversions
 * at the end change the component type and leave the order alone.
 */
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "varmo/math/algebra/ScalarOps.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::math::algebra {

// A 4-D value (colours, homogeneous points, packed attributes); components
// lie in the order x, y, z, w.
template <class T, class R>
class Vector4T {
public:
    T x{};
    T y{};
    T z{};
    T w{};

    constexpr Vector4T() noexcept = default;
    constexpr Vector4T(T x_, T y_, T z_, T w_) noexcept : x(x_), y(y_), z(z_), w(w_) {}
    constexpr Vector4T(Vector3T<T, R> const& v, T w_) noexcept : x(v.x), y(v.y), z(v.z), w(w_) {}

    // For short and char the sum is an int, and braces reject narrowing it back, hence the T(...)
    // around each component. The result has to fit T's range.
    constexpr Vector4T operator+(T s) const noexcept { return {T(x + s), T(y + s), T(z + s), T(w + s)}; }
    constexpr Vector4T operator-(T s) const noexcept { return {T(x - s), T(y - s), T(z - s), T(w - s)}; }
    constexpr Vector4T operator*(T s) const noexcept { return {T(x * s), T(y * s), T(z * s), T(w * s)}; }
    constexpr Vector4T operator/(T s) const noexcept {
        return {detail::divide(x, s), detail::divide(y, s), detail::divide(z, s), detail::divide(w, s)};
    }
    constexpr Vector4T operator+(Vector4T const& o) const noexcept {
        return {T(x + o.x), T(y + o.y), T(z + o.z), T(w + o.w)};
    }
    constexpr Vector4T operator-(Vector4T const& o) const noexcept {
        return {T(x - o.x), T(y - o.y), T(z - o.z), T(w - o.w)};
    }
    constexpr Vector4T operator*(Vector4T const& o) const noexcept {
        return {T(x * o.x), T(y * o.y), T(z * o.z), T(w * o.w)};
    }
    constexpr Vector4T operator/(Vector4T const& o) const noexcept {
        return {detail::divide(x, o.x), detail::divide(y, o.y), detail::divide(z, o.z),
                detail::divide(w, o.w)};
    }
    constexpr Vector4T operator-() const noexcept { return {T(-x), T(-y), T(-z), T(-w)}; }

    // The right side is complete before the assignment and s is a copy, so v /= v.x divides all
    // four components by the old x. The vector forms below likewise accept v itself as operand.
    constexpr Vector4T& operator+=(T s) noexcept { return *this = *this + s; }
    constexpr Vector4T& operator-=(T s) noexcept { return *this = *this - s; }
    constexpr Vector4T& operator*=(T s) noexcept { return *this = *this * s; }
    constexpr Vector4T& operator/=(T s) noexcept { return *this = *this / s; }
    constexpr Vector4T& operator+=(Vector4T const& o) noexcept { return *this = *this + o; }
    constexpr Vector4T& operator-=(Vector4T const& o) noexcept { return *this = *this - o; }
    constexpr Vector4T& operator*=(Vector4T const& o) noexcept { return *this = *this * o; }
    constexpr Vector4T& operator/=(Vector4T const& o) noexcept { return *this = *this / o; }

    // Equality with a tolerance is not transitive: a can equal b and b equal c while a and c
    // differ. It can also hold together with operator<, when the components are smaller by less
    // than the tolerance.
    constexpr bool operator==(Vector4T const& o) const noexcept {
        constexpr T eps = detail::kEpsilon<T>;
        return detail::within(x, o.x, eps) && detail::within(y, o.y, eps) && detail::within(z, o.z, eps) &&
               detail::within(w, o.w, eps);
    }
    constexpr bool operator!=(Vector4T const& o) const noexcept { return !(*this == o); }
    // Every component strictly less: a partial test, not an ordering.
    constexpr bool operator<(Vector4T const& o) const noexcept {
        return x < o.x && y < o.y && z < o.z && w < o.w;
    }

    constexpr T dot(Vector4T const& o) const noexcept { return T(x * o.x + y * o.y + z * o.z + w * o.w); }

    std::string toString() const;
    // Equality works within a tolerance, so no hash can agree with it other
    // than a constant one.
    constexpr std::int32_t getHashCode() const noexcept { return 0; }

    // Declared const here and defined constexpr below the class, because a class that is still
    // incomplete cannot hold a constexpr member of its own type.
    static const Vector4T _Zero;
    static const Vector4T _UnitScale;

    static constexpr Vector4T const& Zero() noexcept { return _Zero; }
    static constexpr Vector4T const& UnitScale() noexcept { return _UnitScale; }
};

// Constant initialisation puts both values in place before any dynamic initialiser runs, so static
// objects in other translation units may use them.
template <class T, class R>
constexpr Vector4T<T, R> Vector4T<T, R>::_Zero{T(0), T(0), T(0), T(0)};
template <class T, class R>
constexpr Vector4T<T, R> Vector4T<T, R>::_UnitScale{T(1), T(1), T(1), T(1)};

// Text form "(x,y, z, w)"; char components are written as characters.
template <class T, class R>
std::ostream& operator<<(std::ostream& os, Vector4T<T, R> const& v);

// The casts are explicit because braces refuse double to float; a char converts by its numeric
// code.
template <class T, class R>
constexpr Vector4T<float, float> ToVector4f(Vector4T<T, R> const& v) noexcept {
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z),
            static_cast<float>(v.w)};
}
template <class T, class R>
constexpr Vector4T<double, double> ToVector4(Vector4T<T, R> const& v) noexcept {
    return {static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z),
            static_cast<double>(v.w)};
}

extern template class Vector4T<double, double>;
extern template class Vector4T<float, float>;
extern template class Vector4T<short, float>;
extern template class Vector4T<char, float>;

}  // namespace varmo::math::algebra
