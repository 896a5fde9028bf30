/*
 * Supplies the type lists, readable type names and tolerance that the typed math tests share, so
 * that one test body can run for several component types.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace varmo::math::test {

// A (component, real) pair of the math templates.
template <class T_, class R_>
struct Pair {
    using T = T_;
    using R = R_;
};

using AllPairs =
    ::testing::Types<Pair<double, double>, Pair<float, float>, Pair<short, float>, Pair<char, float>>;
using IntegerPairs = ::testing::Types<Pair<short, float>, Pair<char, float>>;
using RealPairs = ::testing::Types<Pair<double, double>, Pair<float, float>>;

// googletest calls GetName once per pair and appends the result to the suite name. The last branch
// takes any remaining type, so a new component type needs its own branch or it is reported as
// char.
struct PairNames {
    template <class P>
    static std::string GetName(int) {
        using T = typename P::T;
        if constexpr (std::is_same_v<T, double>) {
            return "double";
        } else if constexpr (std::is_same_v<T, float>) {
            return "float";
        } else if constexpr (std::is_same_v<T, short>) {
            return "short";
        } else {
            return "char";
        }
    }
};

// Slack for results that went through trigonometry or several roundings.
template <class T>
constexpr double kLoose = std::is_same_v<T, float> ? 2e-6 : 1e-12;

}  // namespace varmo::math::test
