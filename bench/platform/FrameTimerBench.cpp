#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <thread>
#include <vector>

#include "varmo/base/time/Clock.h"
#include "varmo/platform/FrameTimer.h"
#include "varmo/platform/MainLoop.h"

namespace {

using varmo::base::time::steadyNow;
using varmo::base::time::TimePoint;
using Micros = std::chrono::duration<double, std::micro>;

// 600 ticks unless VARMO_BENCH_FRAME_TICKS says otherwise (the ctest smoke
// run sets a handful).
std::size_t tickCount() {
    char const* value = std::getenv("VARMO_BENCH_FRAME_TICKS");
    long const parsed = value ? std::strtol(value, nullptr, 10) : 0;
    return parsed > 0 ? static_cast<std::size_t>(parsed) : 600;
}

// How late each tick ran after its deadline, as p50 / p99 / max counters.
void reportLateness(benchmark::State& state, std::vector<double> lateness) {
    std::sort(lateness.begin(), lateness.end());
    auto const rank = [&](double p) {
        auto const index = static_cast<std::size_t>(std::ceil(p * static_cast<double>(lateness.size())));
        return lateness[std::max<std::size_t>(index, 1) - 1];
    };
    state.counters["p50_us"] = rank(0.50);
    state.counters["p99_us"] = rank(0.99);
    state.counters["max_us"] = lateness.back();
    state.counters["ticks"] = static_cast<double>(lateness.size());
}

// The steady frame timer on a main loop, as a container drives it: rate
// range(0) frames per second, on the real clock.
void BM_SteadyFrameTimerLateness(benchmark::State& state) {
    int const fps = static_cast<int>(state.range(0));
    std::size_t const ticks = tickCount();
    for (auto _ : state) {
        varmo::platform::MainLoop loop;
        varmo::platform::SteadyFrameTimer timer(loop);
        std::vector<double> lateness;
        lateness.reserve(ticks);
        timer.setTickCallback([&](TimePoint scheduled) {
            lateness.push_back(Micros(steadyNow() - scheduled).count());
            if (lateness.size() == ticks) {
                timer.stop();
                loop.quit();
            }
        });
        timer.start(fps, 30);
        loop.run();
        reportLateness(state, std::move(lateness));
    }
}
BENCHMARK(BM_SteadyFrameTimerLateness)
    ->Arg(60)
    ->Arg(120)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Reference, the floor: a bare loop sleeping until each deadline.
void BM_SleepUntilLateness(benchmark::State& state) {
    long long const fps = state.range(0);
    std::size_t const ticks = tickCount();
    for (auto _ : state) {
        std::vector<double> lateness;
        lateness.reserve(ticks);
        TimePoint const start = steadyNow();
        for (std::size_t k = 1; k <= ticks; ++k) {
            TimePoint const deadline =
                start + std::chrono::nanoseconds(static_cast<long long>(k) * 1'000'000'000LL / fps);
            std::this_thread::sleep_until(deadline);
            lateness.push_back(Micros(steadyNow() - deadline).count());
        }
        reportLateness(state, std::move(lateness));
    }
}
BENCHMARK(BM_SleepUntilLateness)
    ->Arg(60)
    ->Arg(120)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
