// The per-frame costs of animation, each next to a reference measured in the
// same run: interpolate() against calling the easing curve directly,
// getValue() against one read of the clock, and a round-joint path location
// against the same walk written out over plain arrays.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "varmo/base/time/Clock.h"
#include "varmo/base/toolkit/TimeInterpolatorT.h"
#include "varmo/math/interpolation/InterpolationT.h"
#include "varmo/math/interpolation/InterpolatorT.h"
#include "varmo/math/interpolation/RoundJointSpline2T.h"

namespace {

using namespace varmo::math;
using namespace varmo::math::interpolation;

// Times library animation code against references that do comparable work without it. The two
// interpolation pairs take their inputs from frameTimes() and the path pair from pathPoints();
// both are built on first use and then only read, so the two sides of a pair see identical data.
// Setup stays ahead of the `for (auto _ : state)` loop, the only part that is timed, and
// DoNotOptimize keeps results nothing else reads from being dropped. Where a pass handles many
// steps, SetItemsProcessed reports a rate per step, so a pair's figures compare directly.
constexpr int kSteps = 1024;

// Frame times of a 600 ms animation, a little past its end.
std::vector<double> const& frameTimes() {
    // Filled once by the lambda on the first call. Callers fetch the reference before their timed
    // loop, so the filling is never measured.
    static std::vector<double> const times = [] {
        std::vector<double> t(kSteps);
        for (int i = 0; i < kSteps; ++i) {
            // Steps of 700 / 1024, about 0.68 ms. Index 878 is the first past 600 (600.2), so the
            // last 146 samples exercise the finished state.
            t[i] = 700.0 * i / kSteps;
        }
        return t;
    }();
    return times;
}

void BM_Interpolate_CubicOut(benchmark::State& state) {
    InterpolatorT<double, double> interp;
    interp.setDuration(600);
    interp.setStartValue(2);
    interp.setEndValue(17);
    interp.setMethod(InterpolationMethod::CubicOut);
    auto const& times = frameTimes();
    for (auto _ : state) {
        for (double t : times) {
            benchmark::DoNotOptimize(interp.interpolate(t));
            benchmark::DoNotOptimize(interp.getCurrentValue());
        }
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_Interpolate_CubicOut);

// Reference: the same clamping and the curve called directly, no handle.
void BM_Reference_DirectCubicOut(benchmark::State& state) {
    // These restate the setup of BM_Interpolate_CubicOut and must change with it. The curve takes
    // a difference rather than an end value, hence 17 - 2 = 15.
    double const duration = 600;
    double const start = 2;
    double const change = 15;
    auto const& times = frameTimes();
    for (auto _ : state) {
        for (double t : times) {
            // Times below 1 are raised to 1, then capped at the duration: t = 0 gives at = 1, and
            // t = 650 gives s = 650 but at = 600.
            double const s = t > 1 ? t : 1;
            double const at = duration <= s ? duration : s;
            benchmark::DoNotOptimize(s >= duration);
            benchmark::DoNotOptimize(InterpolationT<double, double>::CubicOut(at, start, change, duration));
        }
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_Reference_DirectCubicOut);

void BM_Interpolate_Vector3Linear(benchmark::State& state) {
    using V3 = algebra::Vector3T<double, double>;
    // No method is set here, so the interpolator runs on its default; the comparison with Linear
    // below holds only while that default is linear.
    InterpolatorT<double, V3> interp;
    interp.setDuration(600);
    interp.setStartValue({1, 1, 1});
    interp.setEndValue({2, 3, 4});
    auto const& times = frameTimes();
    for (auto _ : state) {
        for (double t : times) {
            benchmark::DoNotOptimize(interp.interpolate(t));
            benchmark::DoNotOptimize(interp.getCurrentValue());
        }
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_Interpolate_Vector3Linear);

void BM_Reference_DirectVector3Linear(benchmark::State& state) {
    using V3 = algebra::Vector3T<double, double>;
    V3 const start{1, 1, 1};
    // End minus start of the interpolator above: {2, 3, 4} - {1, 1, 1}.
    V3 const change{1, 2, 3};
    auto const& times = frameTimes();
    for (auto _ : state) {
        for (double t : times) {
            double const s = t > 1 ? t : 1;
            double const at = 600 <= s ? 600 : s;
            benchmark::DoNotOptimize(InterpolationT<double, V3>::Linear(at, start, change, 600.0));
        }
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_Reference_DirectVector3Linear);

void BM_TimeInterpolator_GetValue(benchmark::State& state) {
    varmo::base::toolkit::TimeInterpolatorT<float> ti;
    ti.setOption({1u << 30, 0.0f, 1.0f, InterpolationMethod::CubicOut});
    ti.start();
    for (auto _ : state) {
        // One call per iteration and no item count, so the reported time per iteration is the cost
        // of a single getValue().
        benchmark::DoNotOptimize(ti.getValue());
    }
}
BENCHMARK(BM_TimeInterpolator_GetValue);

void BM_Reference_SteadyNow(benchmark::State& state) {
    for (auto _ : state) {
        // Goes through the project's own clock function; the difference from the bare std::chrono
        // read below is what that function adds.
        benchmark::DoNotOptimize(varmo::base::time::steadyNow());
    }
}
BENCHMARK(BM_Reference_SteadyNow);

void BM_Reference_SteadyClockNow(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::chrono::steady_clock::now());
    }
}
BENCHMARK(BM_Reference_SteadyClockNow);

// A 40-point zig-zag path, travelled in 120 frames per pass.
constexpr int kFrames = 120;

std::vector<algebra::Vector2T<double, double>> const& pathPoints() {
    static std::vector<algebra::Vector2T<double, double>> const points = [] {
        // The fixed seed gives both path benchmarks the same points on every run.
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> step(20, 60);
        std::vector<algebra::Vector2T<double, double>> p;
        double x = 0;
        double y = 0;
        for (int i = 0; i < 40; ++i) {
            p.emplace_back(x, y);
            x += step(rng);
            // Even steps go down and odd ones up, while x only grows, so the path zig-zags without
            // turning back on itself. A point is stored before its step is taken, so the first is
            // (0, 0).
            y += (i % 2 ? 1 : -1) * step(rng);
        }
        return p;
    }();
    return points;
}

void BM_RoundJoint_GetLocation(benchmark::State& state) {
    RoundJointSpline2T<double, double> path;
    path.build(pathPoints(), 8.0, 0.0f);
    for (auto _ : state) {
        // The previous pass ended at fraction 1, so each pass has to go back to the start first.
        path.reset();
        // Both ends are included, which makes 121 locations per pass and explains the kFrames + 1
        // in the item count.
        for (int f = 0; f <= kFrames; ++f) {
            auto const& at = path.getLocation(double(f) / kFrames);
            benchmark::DoNotOptimize(at.position);
        }
    }
    state.SetItemsProcessed(state.iterations() * (kFrames + 1));
}
BENCHMARK(BM_RoundJoint_GetLocation);

// Reference: the links of the same path copied into plain arrays, walked
// forward by end distance and evaluated as a line or a quadratic arc, with
// the heading's normalisation and arc cosine as in the path.
void BM_Reference_PlainArrayWalk(benchmark::State& state) {
    RoundJointSpline2T<double, double> path;
    path.build(pathPoints(), 8.0, 0.0f);
    struct Piece {
        // Room for three nodes at most, which the copy loop below relies on. A line fills two and
        // leaves the third at zero.
        double p[3][2];
        double dir[2];
        double length;
        int nodes;
    };
    std::vector<Piece> pieces;
    for (auto const& link : path.getLinks()) {
        Piece piece{};
        piece.nodes = int(link.nodes.size());
        for (int j = 0; j < piece.nodes; ++j) {
            piece.p[j][0] = link.nodes[j]->position.x;
            piece.p[j][1] = link.nodes[j]->position.y;
        }
        piece.dir[0] = link.current.direction.x;
        piece.dir[1] = link.current.direction.y;
        piece.length = link.length;
        pieces.push_back(piece);
    }
    double const total = path.getTotalLength();
    for (auto _ : state) {
        std::size_t index = 0;
        double end = pieces[0].length;
        double px = pieces[0].p[0][0];
        double py = pieces[0].p[0][1];
        for (int f = 0; f <= kFrames; ++f) {
            double const d = total * f / kFrames;
            // Distances only grow within a pass, so the walk never steps back. It is a loop
            // because one frame may cross several short pieces, and it stops at the last piece
            // even if rounding puts d beyond the summed lengths.
            while (index + 1 < pieces.size() && d > end) {
                ++index;
                end += pieces[index].length;
            }
            Piece const& piece = pieces[index];
            // A piece starts at end - length: with end = 50, length = 20 and d = 35, u is 5 / 20 =
            // 0.25.
            double u = (d - end + piece.length) / piece.length;
            u = u > 1 ? 1 : (u < 0.001 ? 0.001 : u);
            double x;
            double y;
            if (piece.nodes == 2) {
                x = piece.p[0][0] + piece.dir[0] * u * piece.length;
                y = piece.p[0][1] + piece.dir[1] * u * piece.length;
            } else {
                // Quadratic Bezier weights, which add up to 1: u = 0.5 gives 0.25, 0.5 and 0.25.
                double const a = (1 - u) * (1 - u);
                double const b = 2 * u * (1 - u);
                double const c = u * u;
                x = a * piece.p[0][0] + b * piece.p[1][0] + c * piece.p[2][0];
                y = a * piece.p[0][1] + b * piece.p[1][1] + c * piece.p[2][1];
                double const dx = x - px;
                double const dy = y - py;
                double const len = std::sqrt(dx * dx + dy * dy);
                // Two frames at nearly the same point give no usable heading, and the division
                // would blow up.
                if (len > 1e-7) {
                    benchmark::DoNotOptimize(std::acos(dy / len));
                }
            }
            // Kept for lines as well, since an arc that follows a line takes its heading from the
            // line's last point.
            px = x;
            py = y;
            benchmark::DoNotOptimize(x);
            benchmark::DoNotOptimize(y);
        }
    }
    state.SetItemsProcessed(state.iterations() * (kFrames + 1));
}
BENCHMARK(BM_Reference_PlainArrayWalk);

}  // namespace
