// Rotations through the math types against the same arithmetic written out
// on plain scalars: the types must add no cost.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "varmo/math/MathConstants.h"
#include "varmo/math/algebra/EulerAngleT.h"
#include "varmo/math/algebra/Matrix3T.h"
#include "varmo/math/algebra/QuaternionT.h"

namespace {

using namespace varmo::math;
using namespace varmo::math::algebra;

// Compares quaternion, matrix and Euler angle operations with the same formulas on flat arrays,
// for double and for float. All benchmarks of one scalar type read the same Rotations<T>, built on
// first use and never changed afterwards. The hand-written functions copy it into plain arrays
// before timing, so the copying isn't measured. Each pass fills an `out` buffer allocated up
// front, and ClobberMemory() stands as a barrier between passes.
constexpr int kCount = 1024;

template <class T>
struct Rotations {
    // q[i] and m[i] describe the same rotation, made from the same angles; v[i] is drawn
    // independently.
    std::vector<QuaternionT<T, T>> q;
    std::vector<Vector3T<T, T>> v;
    std::vector<Matrix3T<T, T>> m;

    Rotations() {
        // The seed is the same for each T and the draws are made in double before the cast, so the
        // float set holds the double set's inputs, rounded.
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> angle(-3.0, 3.0);
        std::uniform_real_distribution<double> coord(-100.0, 100.0);
        for (int i = 0; i < kCount; ++i) {
            // The middle angle is halved to stay within 1.5 either way, short of pi / 2 at about
            // 1.571; the other two reach up to 3, just short of pi.
            EulerAngleT<T, T> const e(T(angle(rng)), T(angle(rng) / 2), T(angle(rng)));
            q.push_back(e.toQuaternion());
            m.push_back(e.toMatrix3());
            v.emplace_back(T(coord(rng)), T(coord(rng)), T(coord(rng)));
        }
    }
};

template <class T>
Rotations<T> const& rotations() {
    // Each T has its own static, so the float and double sets are built separately.
    static Rotations<T> const r;
    return r;
}

template <class T>
void BM_QuaternionTimesVector(benchmark::State& state) {
    auto const& in = rotations<T>();
    std::vector<Vector3T<T, T>> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            out[i] = in.q[i] * in.v[i];
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out.data());
    state.SetItemsProcessed(state.iterations() * kCount);
}

// v + 2w (u x v) + 2 u x (u x v) on bare scalars.
template <class T>
void BM_QuaternionTimesVectorByHand(benchmark::State& state) {
    auto const& in = rotations<T>();
    std::vector<T> q(4 * kCount);
    std::vector<T> v(3 * kCount);
    for (int i = 0; i < kCount; ++i) {
        // Four values per quaternion with w last; the loop below unpacks them in that order.
        q[4 * i] = in.q[i].x;
        q[4 * i + 1] = in.q[i].y;
        q[4 * i + 2] = in.q[i].z;
        q[4 * i + 3] = in.q[i].w;
        v[3 * i] = in.v[i].x;
        v[3 * i + 1] = in.v[i].y;
        v[3 * i + 2] = in.v[i].z;
    }
    std::vector<T> out(3 * kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            T const qx = q[4 * i], qy = q[4 * i + 1], qz = q[4 * i + 2], qw = q[4 * i + 3];
            T const vx = v[3 * i], vy = v[3 * i + 1], vz = v[3 * i + 2];
            // a is u x v and b is u x a, so the first cross product is computed once and used
            // twice.
            T const ax = qy * vz - qz * vy, ay = qz * vx - qx * vz, az = qx * vy - qy * vx;
            T const bx = qy * az - qz * ay, by = qz * ax - qx * az, bz = qx * ay - qy * ax;
            T const w2 = T(2) * qw;
            // Holds for unit quaternions only. A quarter turn about z has qz = qw = 0.7071; for v
            // = (1, 0, 0), a is (0, 0.7071, 0) and b is (-0.5, 0, 0), so x = 1 - 1 = 0 and y =
            // 0.7071 * 1.4142 = 1.
            out[3 * i] = vx + ax * w2 + bx * T(2);
            out[3 * i + 1] = vy + ay * w2 + by * T(2);
            out[3 * i + 2] = vz + az * w2 + bz * T(2);
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out.data());
    state.SetItemsProcessed(state.iterations() * kCount);
}

template <class T>
void BM_Matrix3Product(benchmark::State& state) {
    auto const& in = rotations<T>();
    std::vector<Matrix3T<T, T>> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            // Pairs the first matrix with the last and so on inwards. As kCount is even, no matrix
            // is ever multiplied by itself.
            out[i] = in.m[i] * in.m[kCount - 1 - i];
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out.data());
    state.SetItemsProcessed(state.iterations() * kCount);
}

// Column-major 3x3 product on bare arrays.
template <class T>
void BM_Matrix3ProductByHand(benchmark::State& state) {
    auto const& in = rotations<T>();
    std::vector<T> m(9 * kCount);
    for (int i = 0; i < kCount; ++i) {
        for (int k = 0; k < 9; ++k) {
            // The nine elements are copied in the library's own order, so both products work on
            // the same layout.
            m[9 * i + k] = in.m[i].m[k];
        }
    }
    std::vector<T> out(9 * kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            T const* a = &m[9 * i];
            T const* b = &m[9 * (kCount - 1 - i)];
            // Writing straight into `out` is fine here because a and b point into `m`, a separate
            // buffer, so no half-finished result is read back.
            T* r = &out[9 * i];
            // Row i, column j lies at i + 3 * j. Each result is a row of a times a column of b:
            // r[5] is row 2, column 1, so it takes a[2], a[5], a[8] and b[3], b[4], b[5].
            r[0] = a[0] * b[0] + a[3] * b[1] + a[6] * b[2];
            r[1] = a[1] * b[0] + a[4] * b[1] + a[7] * b[2];
            r[2] = a[2] * b[0] + a[5] * b[1] + a[8] * b[2];
            r[3] = a[0] * b[3] + a[3] * b[4] + a[6] * b[5];
            r[4] = a[1] * b[3] + a[4] * b[4] + a[7] * b[5];
            r[5] = a[2] * b[3] + a[5] * b[4] + a[8] * b[5];
            r[6] = a[0] * b[6] + a[3] * b[7] + a[6] * b[8];
            r[7] = a[1] * b[6] + a[4] * b[7] + a[7] * b[8];
            r[8] = a[2] * b[6] + a[5] * b[7] + a[8] * b[8];
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out.data());
    state.SetItemsProcessed(state.iterations() * kCount);
}

// The same, but the result goes through a temporary first, as `c = a * b`
// must when c may be one of the operands.
template <class T>
void BM_Matrix3ProductByHandThroughTemporary(benchmark::State& state) {
    auto const& in = rotations<T>();
    std::vector<T> m(9 * kCount);
    for (int i = 0; i < kCount; ++i) {
        for (int k = 0; k < 9; ++k) {
            m[9 * i + k] = in.m[i].m[k];
        }
    }
    std::vector<T> out(9 * kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            T const* a = &m[9 * i];
            T const* b = &m[9 * (kCount - 1 - i)];
            T r[9];
            r[0] = a[0] * b[0] + a[3] * b[1] + a[6] * b[2];
            r[1] = a[1] * b[0] + a[4] * b[1] + a[7] * b[2];
            r[2] = a[2] * b[0] + a[5] * b[1] + a[8] * b[2];
            r[3] = a[0] * b[3] + a[3] * b[4] + a[6] * b[5];
            r[4] = a[1] * b[3] + a[4] * b[4] + a[7] * b[5];
            r[5] = a[2] * b[3] + a[5] * b[4] + a[8] * b[5];
            r[6] = a[0] * b[6] + a[3] * b[7] + a[6] * b[8];
            r[7] = a[1] * b[6] + a[4] * b[7] + a[7] * b[8];
            r[8] = a[2] * b[6] + a[5] * b[7] + a[8] * b[8];
            // Copied only once all nine are ready. The arithmetic matches the previous benchmark,
            // so any difference in time comes from the temporary.
            std::copy(r, r + 9, &out[9 * i]);
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out.data());
    state.SetItemsProcessed(state.iterations() * kCount);
}

template <class T>
void BM_EulerExtraction(benchmark::State& state) {
    auto const& in = rotations<T>();
    std::vector<EulerAngleT<T, T>> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            // The result is written in place through the pointer, so no angle object is returned
            // and copied.
            EulerAngleT<T, T>::ToEulerAngleYawPitchRoll(&out[i], in.m[i]);
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out.data());
    state.SetItemsProcessed(state.iterations() * kCount);
}

// The YawPitchRoll extraction with its two locked cases, on bare arrays.
template <class T>
void BM_EulerExtractionByHand(benchmark::State& state) {
    auto const& in = rotations<T>();
    std::vector<T> m(9 * kCount);
    for (int i = 0; i < kCount; ++i) {
        for (int k = 0; k < 9; ++k) {
            m[9 * i + k] = in.m[i].m[k];
        }
    }
    std::vector<T> out(3 * kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            T const* a = &m[9 * i];
            T* e = &out[3 * i];
            // Element 7 is row 1, column 2, which holds minus the sine of the pitch. If rounding
            // pushes it beyond 1 in size, asin returns NaN.
            T const pitch = std::asin(-a[7]);
            e[1] = pitch;
            // The negated form is also true for NaN, so that case lands in this branch. The
            // comparison is made in double: the float nearest to pi / 2 is slightly above the
            // double value, so a float pitch of exactly a quarter turn is caught too.
            if (!(static_cast<double>(pitch) < PI_OVER_2)) {
                e[0] = std::atan2(-a[3], a[0]);
                e[2] = T(0);
            } else if (static_cast<double>(pitch) > -PI_OVER_2) {
                // Both arguments carry the cosine of the pitch as a common factor. It is positive
                // between the two limits, so atan2 gives the angle without dividing by it; the
                // line below works the same way.
                e[0] = std::atan2(a[6], a[8]);
                e[2] = std::atan2(a[1], a[4]);
            } else {
                e[0] = -std::atan2(-a[3], a[0]);
                e[2] = T(0);
            }
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out.data());
    state.SetItemsProcessed(state.iterations() * kCount);
}

// For each scalar type the library version comes directly before its hand-written counterparts, so
// the figures to compare appear next to each other.
BENCHMARK(BM_QuaternionTimesVector<double>);
BENCHMARK(BM_QuaternionTimesVectorByHand<double>);
BENCHMARK(BM_QuaternionTimesVector<float>);
BENCHMARK(BM_QuaternionTimesVectorByHand<float>);
BENCHMARK(BM_Matrix3Product<double>);
BENCHMARK(BM_Matrix3ProductByHand<double>);
BENCHMARK(BM_Matrix3ProductByHandThroughTemporary<double>);
BENCHMARK(BM_Matrix3Product<float>);
BENCHMARK(BM_Matrix3ProductByHand<float>);
BENCHMARK(BM_Matrix3ProductByHandThroughTemporary<float>);
BENCHMARK(BM_EulerExtraction<double>);
BENCHMARK(BM_EulerExtractionByHand<double>);
BENCHMARK(BM_EulerExtraction<float>);
BENCHMARK(BM_EulerExtractionByHand<float>);

}  // namespace
