#include "varmo/math/interpolation/Splines.h"

#include <cstdint>

namespace varmo::math::interpolation {

namespace {

// The weight tables hold fixed decimals: t to three decimals, so every
// weight is an exact count of millionths and the three of an entry add up
// to exactly one million. Entry k of table n lies at k / (n + 1) rounded to
// the nearest thousandth, except the first entries of tables 2 and 10, whose
// fixed values are 0.334 and 0.090; they are kept as they are.
constexpr std::int32_t milliT(std::int32_t n, std::int32_t k) noexcept {
    if (n == 2 && k == 1) {
        return 334;
    }
    if (n == 10 && k == 1) {
        return 90;
    }
    return (2000 * k + (n + 1)) / (2 * (n + 1));
}

struct MicroWeights {
    std::int32_t b1;
    std::int32_t b2;
    std::int32_t b3;
};

constexpr MicroWeights microWeights(std::int32_t n, std::int32_t k) noexcept {
    std::int32_t const t = milliT(n, k);
    std::int32_t const s = 1000 - t;
    return {t * t, 2 * t * s, s * s};
}

constexpr bool everyEntrySumsToOne() noexcept {
    for (std::int32_t n = 1; n <= 20; ++n) {
        for (std::int32_t k = 1; k <= n; ++k) {
            MicroWeights const w = microWeights(n, k);
            if (w.b1 + w.b2 + w.b3 != 1000000 || w.b1 < 0 || w.b3 < 0) {
                return false;
            }
        }
    }
    return true;
}
static_assert(everyEntrySumsToOne());

}  // namespace

template <class T, class R>
std::vector<std::vector<BezierCoefficients2T<T, R>>> const& BezierCoefficients2T<T, R>::_BezierCoefficients() {
    static std::vector<std::vector<BezierCoefficients2T>> const& tables =
        *new std::vector<std::vector<BezierCoefficients2T>>([] {
            std::vector<std::vector<BezierCoefficients2T>> all(kLastTable + 1);
            // Millionths are exact in float and double and the quotient is
            // rounded once, so each weight is the nearest R to its decimal.
            R const million = R(1000000);
            for (std::int32_t n = 1; n <= kLastTable; ++n) {
                all[n].reserve(n);
                for (std::int32_t k = 1; k <= n; ++k) {
                    MicroWeights const w = microWeights(n, k);
                    all[n].emplace_back(R(w.b1) / million, R(w.b2) / million, R(w.b3) / million);
                }
            }
            return all;
        }());
    return tables;
}

template class CardinalSpline2T<double>;
template class CardinalSpline2T<float>;
template class CardinalSpline3T<double, double>;
template class CardinalSpline3T<float, float>;
template class BezierCoefficients2T<double, double>;
template class BezierCoefficients2T<float, float>;

}  // namespace varmo::math::interpolation
