/*
 * Holds a width and height of one element type, with exact comparison, fieldwise arithmetic and
 * conversion to float or double vectors. The public constructors route four argument types through
 * scalarCast, while sums and differences, already in T, are assembled by fromFields. The constants
 * are static members defined after the class, and the accessors return references to them rather
 * than copies.
 */
#pragma once

#include <limits>
#include <type_traits>

#include "varmo/base/toolkit/ScalarCast.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::base::toolkit {

// An extent. Bitmap sizes are unsigned, layout sizes float.
template <class T>
class SizeT {
    static_assert(std::is_same_v<T, unsigned int> || std::is_same_v<T, float>,
                  "SizeT exists for unsigned int and float only");

public:
    T width;
    T height;

    constexpr SizeT() noexcept : width(0), height(0) {}
    // Each constructor takes a matching pair. A mixed call such as SizeT(1, 2.0f) fits the int and
    // the float pair equally well, so it is ambiguous and does not compile.
    constexpr SizeT(unsigned int w, unsigned int h) noexcept
        : width(detail::scalarCast<T>(w)), height(detail::scalarCast<T>(h)) {}
    // A negative int becomes a large unsigned extent: the bits are kept.
    constexpr SizeT(int w, int h) noexcept
        : width(detail::scalarCast<T>(w)), height(detail::scalarCast<T>(h)) {}
    constexpr SizeT(float w, float h) noexcept
        : width(detail::scalarCast<T>(w)), height(detail::scalarCast<T>(h)) {}
    constexpr SizeT(double w, double h) noexcept
        : width(detail::scalarCast<T>(w)), height(detail::scalarCast<T>(h)) {}

    // No tolerance is applied: a float size holding NaN is unequal even to itself.
    constexpr bool operator==(SizeT const& o) const noexcept {
        return width == o.width && height == o.height;
    }
    constexpr bool operator!=(SizeT const& o) const noexcept { return !(*this == o); }

    constexpr SizeT operator+(SizeT const& o) const noexcept {
        return fromFields(detail::wrapAdd(width, o.width), detail::wrapAdd(height, o.height));
    }
    constexpr SizeT operator-(SizeT const& o) const noexcept {
        return fromFields(detail::wrapSub(width, o.width), detail::wrapSub(height, o.height));
    }
    constexpr SizeT& operator+=(SizeT const& o) noexcept { return *this = *this + o; }
    constexpr SizeT& operator-=(SizeT const& o) noexcept { return *this = *this - o; }

    // Only declared here, because the class is still incomplete and cannot hold an initialised
    // constexpr member of its own type.
    static const SizeT _Zero;
    static const SizeT _Smallest;
    static const SizeT _Largest;

    static constexpr SizeT const& Zero() noexcept { return _Zero; }
    // The lowest finite value: negative for float.
    static constexpr SizeT const& Smallest() noexcept { return _Smallest; }
    static constexpr SizeT const& Largest() noexcept { return _Largest; }

private:
    // Sets the fields directly, so values already of type T skip the scalarCast of the public
    // constructors.
    static constexpr SizeT fromFields(T w, T h) noexcept {
        SizeT s;
        s.width = w;
        s.height = h;
        return s;
    }
};

// Constant-initialised, so they exist before any dynamic initialiser runs.
template <class T>
constexpr SizeT<T> SizeT<T>::_Zero{};
template <class T>
constexpr SizeT<T> SizeT<T>::_Smallest{std::numeric_limits<T>::lowest(), std::numeric_limits<T>::lowest()};
template <class T>
constexpr SizeT<T> SizeT<T>::_Largest{std::numeric_limits<T>::max(), std::numeric_limits<T>::max()};

constexpr math::algebra::Vector2T<double, double> ToVector2(SizeT<unsigned int> const& s) noexcept {
    return {static_cast<double>(s.width), static_cast<double>(s.height)};
}
constexpr math::algebra::Vector2T<double, double> ToVector2(SizeT<float> const& s) noexcept {
    return {static_cast<double>(s.width), static_cast<double>(s.height)};
}
// A float holds 24 significant bits, so extents above 16777216 can be rounded: 16777217 becomes
// 16777216.
constexpr math::algebra::Vector2T<float, float> ToVector2f(SizeT<unsigned int> const& s) noexcept {
    return {static_cast<float>(s.width), static_cast<float>(s.height)};
}
constexpr math::algebra::Vector2T<float, float> ToVector2f(SizeT<float> const& s) noexcept {
    return {s.width, s.height};
}

// Including files do not instantiate the class members themselves; the matching explicit
// instantiations must be linked in.
extern template class SizeT<unsigned int>;
extern template class SizeT<float>;

}  // namespace varmo::base::toolkit
