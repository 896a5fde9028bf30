#pragma once

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "varmo/math/algebra/ScalarOps.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::math::interpolation {

// The cubic Hermite basis.
template <class R>
class HermiteT {
public:
    static R h1(R t) noexcept { return R(2) * std::pow(t, R(3)) - R(3) * (t * t) + R(1); }
    static R h2(R t) noexcept { return R(-2) * std::pow(t, R(3)) + R(3) * (t * t); }
    static R h3(R t) noexcept { return std::pow(t, R(3)) - R(2) * (t * t) + t; }
    static R h4(R t) noexcept { return std::pow(t, R(3)) - t * t; }
};

namespace detail {

inline constexpr char kNeedFourPoints[] = "need four points or more..";

// Hermite segment i of a point list with one tangent per point. Indices are
// bounds-checked, so a segment with no end point (or an unbuilt spline)
// throws std::out_of_range.
template <class V, class R>
V hermitePoint(std::vector<V> const& points, std::vector<V> const& tangents, unsigned i, R t) {
    std::size_t const j = std::size_t(i) + 1;
    R const a = HermiteT<R>::h1(t);
    R const b = HermiteT<R>::h2(t);
    R const c = HermiteT<R>::h3(t);
    R const e = HermiteT<R>::h4(t);
    return points.at(i) * a + points.at(j) * b + tangents.at(i) * c + tangents.at(j) * e;
}

// The difference each tangent is taken from: forward at the first point,
// backward at the last, central in between.
template <class V, class Tangent>
void appendTangents(std::vector<V> const& points, std::vector<V>& tangents, Tangent tangentOf) {
    std::size_t const n = points.size();
    if (n < 4) {
        throw std::logic_error(kNeedFourPoints);
    }
    tangents.reserve(tangents.size() + n);
    tangents.push_back(tangentOf(points[1] - points[0]));
    for (std::size_t i = 1; i + 1 < n; ++i) {
        tangents.push_back(tangentOf(points[i + 1] - points[i - 1]));
    }
    tangents.push_back(tangentOf(points[n - 1] - points[n - 2]));
}

}  // namespace detail

// A smooth curve through `points`. The caller fills `points`, then build()
// appends one tangent per point; a second build() appends a second set and
// the curve keeps using the first.
template <class R>
class CardinalSpline2T {
public:
    using Vector2 = algebra::Vector2T<R, R>;

    std::vector<Vector2> points;
    std::vector<Vector2> tangents;
    R tension{1};

    // Tangents of length `tension`; a zero difference stays zero.
    void build() {
        detail::appendTangents(points, tangents, [this](Vector2 d) {
            R const len = d.length();
            if (!algebra::detail::within(R(0), len, algebra::detail::kEpsilon<R>)) {
                d = d * (R(1) / len);
            }
            return d * tension;
        });
    }

    Vector2 getInterplatedPoint(unsigned i, R t) const { return detail::hermitePoint(points, tangents, i, t); }
};

// The 3-D curve scales its tangents to length 2 / tension. A zero difference
// is not guarded and gives non-finite components.
template <class T, class R>
class CardinalSpline3T {
public:
    using Vector3 = algebra::Vector3T<T, R>;

    std::vector<Vector3> points;
    std::vector<Vector3> tangents;
    R tension{1};

    void build() {
        detail::appendTangents(points, tangents,
                               [this](Vector3 const& d) { return d * (T(1) / (d.length() * T(0.5) * tension)); });
    }

    Vector3 getInterplatedPoint(unsigned i, R t) const { return detail::hermitePoint(points, tangents, i, t); }
};

// Weights of a quadratic Bezier curve at one parameter value.
template <class T, class R>
class BezierCoefficients2T {
public:
    R b1{};  // end point: t^2
    R b2{};  // control point: 2t(1 - t)
    R b3{};  // start point: (1 - t)^2

    constexpr BezierCoefficients2T() noexcept = default;
    constexpr BezierCoefficients2T(R b1_, R b2_, R b3_) noexcept : b1(b1_), b2(b2_), b3(b3_) {}

    // The float weights take t in float.
    static BezierCoefficients2T C(double t) noexcept {
        R const u = static_cast<R>(t);
        return {u * u, (R(1) - u) * (R(2) * u), (R(1) - u) * (R(1) - u)};
    }

    static constexpr BezierCoefficients2T const& OneCoefficient() noexcept { return _OneCoefficient; }
    static constexpr BezierCoefficients2T const& ZeroCoefficient() noexcept { return _ZeroCoefficient; }

    // Table n (n = 0 ... 20) holds the weights at n parameter values spaced
    // evenly strictly inside (0, 1); n above 20 gives table 20, a negative n
    // throws std::out_of_range.
    static std::vector<BezierCoefficients2T> const& GetCoefficients(int n) {
        if (n < 0) {
            throw std::out_of_range("GetCoefficients: negative sample count");
        }
        auto const& tables = _BezierCoefficients();
        return tables[n < kLastTable ? std::size_t(n) : std::size_t(kLastTable)];
    }

    static const BezierCoefficients2T _OneCoefficient;
    static const BezierCoefficients2T _ZeroCoefficient;

private:
    static constexpr int kLastTable = 20;

    // Built on first use behind a function-local static guard, so no other
    // initialiser can see it half made, and read-only afterwards.
    static std::vector<std::vector<BezierCoefficients2T>> const& _BezierCoefficients();
};

template <class T, class R>
constexpr BezierCoefficients2T<T, R> BezierCoefficients2T<T, R>::_OneCoefficient{R(1), R(0), R(0)};
template <class T, class R>
constexpr BezierCoefficients2T<T, R> BezierCoefficients2T<T, R>::_ZeroCoefficient{R(0), R(0), R(1)};

// The quadratic Bezier curve p0 -> p2 with control point p1.
template <class T, class R>
class BezierSpline2T {
public:
    using Vector2 = algebra::Vector2T<T, R>;

    static R B1(R const& t) noexcept { return t * t; }
    static R B2(R const& t) noexcept { return R(2) * t * (R(1) - t); }
    static R B3(R const& t) noexcept { return (R(1) - t) * (R(1) - t); }

    static Vector2 GetPoint(Vector2 const& p0, Vector2 const& p1, Vector2 const& p2, R t) noexcept {
        return p0 * ((R(1) - t) * (R(1) - t)) + p1 * (R(2) * t * (R(1) - t)) + p2 * (t * t);
    }
    static Vector2 GetPoint(Vector2 const& p0, Vector2 const& p1, Vector2 const& p2,
                            BezierCoefficients2T<T, R> const& w) noexcept {
        return p0 * w.b3 + p1 * w.b2 + p2 * w.b1;
    }
};

extern template class CardinalSpline2T<double>;
extern template class CardinalSpline2T<float>;
extern template class CardinalSpline3T<double, double>;
extern template class CardinalSpline3T<float, float>;
extern template class BezierCoefficients2T<double, double>;
extern template class BezierCoefficients2T<float, float>;

}  // namespace varmo::math::interpolation
