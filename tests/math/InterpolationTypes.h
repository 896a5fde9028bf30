/*
 * Lets one typed test body run over scalars, vectors and Euler angles in float and double. A type
 * list supplies Eased pairs, a fixture takes R and T from the pair, and Components<R, T> turns a
 * value into an array that tests can loop over and compare. valueOf goes the other way and builds
 * a test value of whatever size T needs. A new animated type needs a Components specialisation as
 * well as an entry in the lists.
 */
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>
#include <type_traits>

#include "varmo/math/algebra/EulerAngleT.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"
#include "varmo/math/algebra/Vector4T.h"

namespace varmo::math::test {

// An (R, T) pair of the easing and interpolator templates.
template <class R_, class T_>
struct Eased {
    using R = R_;
    using T = T_;
};

// Fixes the scalar and varies only the value type, for suites whose expectation holds in one
// precision.
template <class R>
using EasedOver = ::testing::Types<Eased<R, R>, Eased<R, algebra::Vector2T<R, R>>, Eased<R, algebra::Vector3T<R, R>>,
                                   Eased<R, algebra::Vector4T<R, R>>, Eased<R, algebra::EulerAngleT<R, R>>>;

using AllEased = ::testing::Types<
    Eased<double, double>, Eased<float, float>, Eased<double, algebra::Vector2T<double, double>>,
    Eased<float, algebra::Vector2T<float, float>>, Eased<double, algebra::Vector3T<double, double>>,
    Eased<float, algebra::Vector3T<float, float>>, Eased<double, algebra::Vector4T<double, double>>,
    Eased<float, algebra::Vector4T<float, float>>, Eased<double, algebra::EulerAngleT<double, double>>,
    Eased<float, algebra::EulerAngleT<float, float>>>;

// The components of an animated value, read and written as an array of R.
template <class R, class T>
struct Components;

// Treats a plain scalar as an array of one, so component loops need no special case. It matches
// only when T is R itself; a mixed pair such as Eased<float, double> finds just the undefined
// primary template and fails to compile.
template <class R>
struct Components<R, R> {
    static constexpr std::size_t N = 1;
    static std::array<R, N> get(R v) { return {v}; }
    static R make(std::array<R, N> const& a) { return a[0]; }
    static std::string name() { return "scalar"; }
};
template <class R>
struct Components<R, algebra::Vector2T<R, R>> {
    static constexpr std::size_t N = 2;
    static std::array<R, N> get(algebra::Vector2T<R, R> const& v) { return {v.x, v.y}; }
    static algebra::Vector2T<R, R> make(std::array<R, N> const& a) { return {a[0], a[1]}; }
    static std::string name() { return "Vector2"; }
};
template <class R>
struct Components<R, algebra::Vector3T<R, R>> {
    static constexpr std::size_t N = 3;
    static std::array<R, N> get(algebra::Vector3T<R, R> const& v) { return {v.x, v.y, v.z}; }
    static algebra::Vector3T<R, R> make(std::array<R, N> const& a) { return {a[0], a[1], a[2]}; }
    static std::string name() { return "Vector3"; }
};
template <class R>
struct Components<R, algebra::Vector4T<R, R>> {
    static constexpr std::size_t N = 4;
    static std::array<R, N> get(algebra::Vector4T<R, R> const& v) { return {v.x, v.y, v.z, v.w}; }
    static algebra::Vector4T<R, R> make(std::array<R, N> const& a) { return {a[0], a[1], a[2], a[3]}; }
    static std::string name() { return "Vector4"; }
};
// Three components like Vector3T, but under the names first, second and third. The separate name
// string keeps the two apart in test names.
template <class R>
struct Components<R, algebra::EulerAngleT<R, R>> {
    static constexpr std::size_t N = 3;
    static std::array<R, N> get(algebra::EulerAngleT<R, R> const& v) { return {v.first, v.second, v.third}; }
    static algebra::EulerAngleT<R, R> make(std::array<R, N> const& a) { return {a[0], a[1], a[2]}; }
    static std::string name() { return "EulerAngle"; }
};

// A value whose component i is pattern[i % 4].
template <class R, class T>
T valueOf(std::array<double, 4> const& pattern) {
    std::array<R, Components<R, T>::N> a{};
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The pattern is given in double and narrowed to R here. {1.5, -2.0, 0.25, 4.0} becomes
        // 1.5 for a scalar and (1.5, -2.0) for a Vector2T; the modulo would matter only for a type
        // with more than four components.
        a[i] = static_cast<R>(pattern[i % pattern.size()]);
    }
    return Components<R, T>::make(a);
}

// Passed to TYPED_TEST_SUITE, which calls GetName for each type in the list. The index can be
// ignored because scalar and value type together are already unique, as in float_Vector3.
struct EasedNames {
    template <class P>
    static std::string GetName(int) {
        using R = typename P::R;
        // Anything other than double is labelled float, so a third scalar type would need its own
        // prefix.
        return std::string(std::is_same_v<R, double> ? "double_" : "float_") +
               Components<R, typename P::T>::name();
    }
};

}  // namespace varmo::math::test
