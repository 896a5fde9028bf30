#pragma once

#include <cmath>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "varmo/math/MathConstants.h"
#include "varmo/math/algebra/Matrix3T.h"
#include "varmo/math/algebra/QuaternionT.h"
#include "varmo/math/algebra/ScalarOps.h"

namespace varmo::math::algebra {

// Three angles in radians. The slots follow the order named by the
// conversion that fills or reads them; operations that name no order use
// YawPitchRoll (yaw about y, pitch about x, roll about z).
template <class T, class R>
class EulerAngleT {
public:
    T first{};
    T second{};
    T third{};

    constexpr EulerAngleT() noexcept = default;
    constexpr EulerAngleT(T first_, T second_, T third_) noexcept
        : first(first_), second(second_), third(third_) {}
    explicit EulerAngleT(Matrix3T<T, R> const& m) noexcept { ToEulerAngleYawPitchRoll(this, m); }
    explicit EulerAngleT(QuaternionT<T, R> const& q) noexcept { ToEulerAngle(this, q); }

    QuaternionT<T, R> toQuaternion() const noexcept;
    Matrix3T<T, R> toMatrix3() const noexcept { return toMatrix3YawPitchRoll(); }
    Matrix3T<T, R> toMatrix3YawPitchRoll() const noexcept {
        return build(&Matrix3T<T, R>::ToMatrix3YawPitchRoll);
    }
    Matrix3T<T, R> toMatrix3PitchYawRoll() const noexcept {
        return build(&Matrix3T<T, R>::ToMatrix3PitchYawRoll);
    }
    Matrix3T<T, R> toMatrix3PitchRollYaw() const noexcept {
        return build(&Matrix3T<T, R>::ToMatrix3PitchRollYaw);
    }
    Matrix3T<T, R> toMatrix3YawRollPitch() const noexcept {
        return build(&Matrix3T<T, R>::ToMatrix3YawRollPitch);
    }
    Matrix3T<T, R> toMatrix3RollPitchYaw() const noexcept {
        return build(&Matrix3T<T, R>::ToMatrix3RollPitchYaw);
    }
    Matrix3T<T, R> toMatrix3RollYawPitch() const noexcept {
        return build(&Matrix3T<T, R>::ToMatrix3RollYawPitch);
    }

    static void ToEulerAngle(EulerAngleT* result, Matrix3T<T, R> const& m) noexcept {
        ToEulerAngleYawPitchRoll(result, m);
    }
    static void ToEulerAngle(EulerAngleT* result, QuaternionT<T, R> const& q) noexcept {
        ToEulerAngleYawPitchRoll(result, q.toMatrix3());
    }
    // Extractions from a matrix built in the order of the name. The middle
    // angle comes from asin of one element (not clamped); when it reaches
    // +-pi/2 the frame is gimbal-locked, the third angle is set to 0 and the
    // first is read from the locked expression of the order.
    static void ToEulerAngleYawPitchRoll(EulerAngleT* result, Matrix3T<T, R> const& m) noexcept;
    static void ToEulerAnglePitchYawRoll(EulerAngleT* result, Matrix3T<T, R> const& m) noexcept;
    static void ToEulerAnglePitchRollYaw(EulerAngleT* result, Matrix3T<T, R> const& m) noexcept;
    static void ToEulerAngleYawRollPitch(EulerAngleT* result, Matrix3T<T, R> const& m) noexcept;
    static void ToEulerAngleRollPitchYaw(EulerAngleT* result, Matrix3T<T, R> const& m) noexcept;
    static void ToEulerAngleRollYawPitch(EulerAngleT* result, Matrix3T<T, R> const& m) noexcept;

    constexpr EulerAngleT operator+(T s) const noexcept { return {first + s, second + s, third + s}; }
    constexpr EulerAngleT operator-(T s) const noexcept { return {first - s, second - s, third - s}; }
    constexpr EulerAngleT operator*(T s) const noexcept { return {first * s, second * s, third * s}; }
    constexpr EulerAngleT operator/(T s) const noexcept { return {first / s, second / s, third / s}; }
    constexpr EulerAngleT operator+(EulerAngleT const& o) const noexcept {
        return {first + o.first, second + o.second, third + o.third};
    }
    constexpr EulerAngleT operator-(EulerAngleT const& o) const noexcept {
        return {first - o.first, second - o.second, third - o.third};
    }
    constexpr EulerAngleT operator*(EulerAngleT const& o) const noexcept {
        return {first * o.first, second * o.second, third * o.third};
    }
    constexpr EulerAngleT operator/(EulerAngleT const& o) const noexcept {
        return {first / o.first, second / o.second, third / o.third};
    }
    constexpr EulerAngleT& operator+=(T s) noexcept { return *this = *this + s; }
    constexpr EulerAngleT& operator-=(T s) noexcept { return *this = *this - s; }
    constexpr EulerAngleT& operator*=(T s) noexcept { return *this = *this * s; }
    constexpr EulerAngleT& operator/=(T s) noexcept { return *this = *this / s; }
    constexpr EulerAngleT& operator+=(EulerAngleT const& o) noexcept { return *this = *this + o; }
    constexpr EulerAngleT& operator-=(EulerAngleT const& o) noexcept { return *this = *this - o; }
    constexpr EulerAngleT& operator*=(EulerAngleT const& o) noexcept { return *this = *this * o; }
    constexpr EulerAngleT& operator/=(EulerAngleT const& o) noexcept { return *this = *this / o; }
    constexpr EulerAngleT operator-() const noexcept { return {-first, -second, -third}; }

    constexpr bool operator==(EulerAngleT const& o) const noexcept {
        constexpr T eps = detail::kEpsilon<T>;
        return detail::within(first, o.first, eps) && detail::within(second, o.second, eps) &&
               detail::within(third, o.third, eps);
    }
    constexpr bool operator!=(EulerAngleT const& o) const noexcept { return !(*this == o); }

    std::string toString() const;
    // Equality works within a tolerance, so no hash can agree with it other
    // than a constant one.
    constexpr std::int32_t getHashCode() const noexcept { return 0; }

    static const EulerAngleT _Zero;
    static constexpr EulerAngleT const& Zero() noexcept { return _Zero; }

private:
    Matrix3T<T, R> build(void (*builder)(Matrix3T<T, R>*, EulerAngleT const&) noexcept) const noexcept {
        Matrix3T<T, R> m;
        builder(&m, *this);
        return m;
    }
};

template <class T, class R>
constexpr EulerAngleT<T, R> EulerAngleT<T, R>::_Zero{T(0), T(0), T(0)};

namespace detail {

// One extraction: the middle angle is asin(middleSine), not clamped. In the
// regular case the outer angles come from `regular`; a locked frame (middle
// angle at or beyond +-pi/2, or NaN) gets the third angle 0 and the first
// from `locked`, negated at -pi/2. The float middle angle is compared in
// double. The elements are read only in the branch that needs them.
template <class T, class R, class Regular, class Locked>
inline void extractEuler(EulerAngleT<T, R>* out, T middleSine, Regular regular, Locked locked) noexcept {
    T const middle = std::asin(middleSine);
    out->second = middle;
    if (!(static_cast<double>(middle) < PI_OVER_2)) {
        out->first = locked();
        out->third = T(0);
    } else if (static_cast<double>(middle) > -PI_OVER_2) {
        regular(out);
    } else {
        out->first = -locked();
        out->third = T(0);
    }
}

}  // namespace detail

// The extractions are inline: the camera reads its angles every frame. Each
// names the element of the middle sine, the atan2 arguments of the first and
// third angles, and those of the locked first angle; at(r, c) is the element
// of row r, column c.
template <class T, class R>
inline void EulerAngleT<T, R>::ToEulerAngleYawPitchRoll(EulerAngleT* result,
                                                        Matrix3T<T, R> const& m) noexcept {
    auto const at = [&m](int r, int c) { return m.m[3 * c + r]; };
    detail::extractEuler(
        result, -at(1, 2),
        [&at](EulerAngleT* e) {
            e->first = std::atan2(at(0, 2), at(2, 2));
            e->third = std::atan2(at(1, 0), at(1, 1));
        },
        [&at] { return std::atan2(-at(0, 1), at(0, 0)); });
}

template <class T, class R>
inline void EulerAngleT<T, R>::ToEulerAnglePitchYawRoll(EulerAngleT* result,
                                                        Matrix3T<T, R> const& m) noexcept {
    auto const at = [&m](int r, int c) { return m.m[3 * c + r]; };
    detail::extractEuler(
        result, at(0, 2),
        [&at](EulerAngleT* e) {
            e->first = std::atan2(-at(1, 2), at(2, 2));
            e->third = std::atan2(-at(0, 1), at(0, 0));
        },
        [&at] { return std::atan2(at(1, 0), at(1, 1)); });
}

template <class T, class R>
inline void EulerAngleT<T, R>::ToEulerAnglePitchRollYaw(EulerAngleT* result,
                                                        Matrix3T<T, R> const& m) noexcept {
    auto const at = [&m](int r, int c) { return m.m[3 * c + r]; };
    detail::extractEuler(
        result, -at(0, 1),
        [&at](EulerAngleT* e) {
            e->first = std::atan2(at(2, 1), at(1, 1));
            e->third = std::atan2(at(0, 2), at(0, 0));
        },
        [&at] { return std::atan2(-at(2, 0), at(2, 2)); });
}

template <class T, class R>
inline void EulerAngleT<T, R>::ToEulerAngleYawRollPitch(EulerAngleT* result,
                                                        Matrix3T<T, R> const& m) noexcept {
    auto const at = [&m](int r, int c) { return m.m[3 * c + r]; };
    detail::extractEuler(
        result, at(1, 0),
        [&at](EulerAngleT* e) {
            e->first = std::atan2(-at(2, 0), at(0, 0));
            e->third = std::atan2(-at(1, 2), at(1, 1));
        },
        [&at] { return std::atan2(at(2, 1), at(2, 2)); });
}

template <class T, class R>
inline void EulerAngleT<T, R>::ToEulerAngleRollPitchYaw(EulerAngleT* result,
                                                        Matrix3T<T, R> const& m) noexcept {
    auto const at = [&m](int r, int c) { return m.m[3 * c + r]; };
    detail::extractEuler(
        result, at(2, 1),
        [&at](EulerAngleT* e) {
            e->first = std::atan2(-at(0, 1), at(1, 1));
            e->third = std::atan2(-at(2, 0), at(2, 2));
        },
        [&at] { return std::atan2(at(0, 2), at(0, 0)); });
}

template <class T, class R>
inline void EulerAngleT<T, R>::ToEulerAngleRollYawPitch(EulerAngleT* result,
                                                        Matrix3T<T, R> const& m) noexcept {
    auto const at = [&m](int r, int c) { return m.m[3 * c + r]; };
    detail::extractEuler(
        result, -at(2, 0),
        [&at](EulerAngleT* e) {
            e->first = std::atan2(at(1, 0), at(0, 0));
            e->third = std::atan2(at(2, 1), at(2, 2));
        },
        [&at] { return std::atan2(-at(0, 1), at(0, 2)); });
}

// Text form "(first,second,third)".
template <class T, class R>
std::ostream& operator<<(std::ostream& os, EulerAngleT<T, R> const& e);

extern template class EulerAngleT<double, double>;
extern template class EulerAngleT<float, float>;

}  // namespace varmo::math::algebra
