#pragma once

#include <type_traits>

#include "varmo/base/toolkit/ScalarCast.h"

namespace varmo::base::toolkit {

// Insets in the order left, right, top, bottom: the horizontal pair first,
// then the vertical pair (not clockwise).
template <class T>
class MarginT {
    static_assert(std::is_same_v<T, int> || std::is_same_v<T, float>,
                  "MarginT exists for int and float only");

public:
    T left;
    T right;
    T top;
    T bottom;

    // 0 left and right, 1 top and bottom; a padding never set looks like this.
    constexpr MarginT() noexcept : left(0), right(0), top(1), bottom(1) {}
    constexpr MarginT(T l, T r, T t, T b) noexcept : left(l), right(r), top(t), bottom(b) {}
    constexpr explicit MarginT(T all) noexcept : left(all), right(all), top(all), bottom(all) {}

    constexpr bool operator==(MarginT const& o) const noexcept {
        return detail::sameBits(left, o.left) && detail::sameBits(right, o.right) &&
               detail::sameBits(top, o.top) && detail::sameBits(bottom, o.bottom);
    }
    constexpr bool operator!=(MarginT const& o) const noexcept { return !(*this == o); }

    static const MarginT _Zero;
    static constexpr MarginT const& Zero() noexcept { return _Zero; }
};

template <class T>
constexpr MarginT<T> MarginT<T>::_Zero{T(0), T(0), T(0), T(0)};

extern template class MarginT<int>;
extern template class MarginT<float>;

}  // namespace varmo::base::toolkit
