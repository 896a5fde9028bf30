/*
 * Holds an x and y pair as a plain value, with arithmetic, limit constants and conversion to the
 * vector types. The compound operators go through the binary ones, which use the wrapping helpers,
 * so int overflow is defined in every form.
 */
#pragma once

#include <limits>
#include <type_traits>

#include "varmo/base/toolkit/ScalarCast.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::base::toolkit {

// A position. Screen and bitmap positions are int, layout positions float.
template <class T>
class PointT {
    static_assert(std::is_same_v<T, int> || std::is_same_v<T, float>, "PointT exists for int and float only");

public:
    T x;
    T y;

    constexpr PointT() noexcept : x(0), y(0) {}
    constexpr PointT(T x_, T y_) noexcept : x(x_), y(y_) {}

    // Compares by value, unlike MarginT and RectangleT, which compare bits: here -0.0 equals 0.0,
    // and a point with a NaN equals nothing, itself included.
    constexpr bool operator==(PointT const& o) const noexcept { return x == o.x && y == o.y; }
    constexpr bool operator!=(PointT const& o) const noexcept { return !(*this == o); }

    // For int, the largest value plus 1 wraps to the lowest one.
    constexpr PointT operator+(PointT const& o) const noexcept {
        return {detail::wrapAdd(x, o.x), detail::wrapAdd(y, o.y)};
    }
    constexpr PointT operator-(PointT const& o) const noexcept {
        return {detail::wrapSub(x, o.x), detail::wrapSub(y, o.y)};
    }
    constexpr PointT& operator+=(PointT const& o) noexcept { return *this = *this + o; }
    constexpr PointT& operator-=(PointT const& o) noexcept { return *this = *this - o; }

    // A scalar moves both coordinates.
    constexpr PointT operator+(T s) const noexcept { return {detail::wrapAdd(x, s), detail::wrapAdd(y, s)}; }
    constexpr PointT operator-(T s) const noexcept { return {detail::wrapSub(x, s), detail::wrapSub(y, s)}; }
    constexpr PointT& operator+=(T s) noexcept { return *this = *this + s; }
    constexpr PointT& operator-=(T s) noexcept { return *this = *this - s; }

    // Only declared here, because the class is still incomplete at this point; the definitions
    // follow it.
    static const PointT _Zero;
    static const PointT _Smallest;
    static const PointT _Largest;

    static constexpr PointT const& Zero() noexcept { return _Zero; }
    // The lowest finite value, not the smallest positive one.
    static constexpr PointT const& Smallest() noexcept { return _Smallest; }
    static constexpr PointT const& Largest() noexcept { return _Largest; }
};

template <class T>
constexpr PointT<T> PointT<T>::_Zero{};
template <class T>
constexpr PointT<T> PointT<T>::_Smallest{std::numeric_limits<T>::lowest(), std::numeric_limits<T>::lowest()};
template <class T>
constexpr PointT<T> PointT<T>::_Largest{std::numeric_limits<T>::max(), std::numeric_limits<T>::max()};

// A double holds every 32-bit int and every float exactly, so both overloads lose nothing.
constexpr math::algebra::Vector2T<double, double> ToVector2(PointT<int> const& p) noexcept {
    return {static_cast<double>(p.x), static_cast<double>(p.y)};
}
constexpr math::algebra::Vector2T<double, double> ToVector2(PointT<float> const& p) noexcept {
    return {static_cast<double>(p.x), static_cast<double>(p.y)};
}
// A float has 24 significant bits, so larger ints may round: 16777217 becomes 16777216.
constexpr math::algebra::Vector2T<float, float> ToVector2f(PointT<int> const& p) noexcept {
    return {static_cast<float>(p.x), static_cast<float>(p.y)};
}
constexpr math::algebra::Vector2T<float, float> ToVector2f(PointT<float> const& p) noexcept {
    return {p.x, p.y};
}

// Stops each including source from instantiating the members itself; the program supplies one
// explicit instantiation per type.
extern template class PointT<int>;
extern template class PointT<float>;

}  // namespace varmo::base::toolkit
