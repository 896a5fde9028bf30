// A lifecycle notification delivered through the notification centre against
// the floor of calling the same observers' functions directly.

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "varmo/platform/NotificationCenter.h"

namespace {

using varmo::platform::Notification;
using varmo::platform::NotificationCenter;
using varmo::platform::UserInfo;

constexpr int kObservers = 10;
constexpr double kWarmUpSeconds = 0.2;
char const* const kName = "Z4rEngineRenderingStarted";

// The other names a controller observes, so that the lookup is not alone in
// its table.
char const* const kOtherNames[] = {"Z4rEngineStarted",          "Z4rEngineWillStop",      "Z4rEngineDidStop",
                                   "Z4rViewResized",            "Z4rEngineRenderingStopped", "Z4rEngineCreateConfigs",
                                   "Z4rViewInfoAdded",          "Z4rApplyViewInfoFailed", "Z4rViewInfoChanged"};

// Only its address is used: it serves as the sender that the observers register for and that
// post() names, so the two must match.
char container;

void BM_PostToTenObservers(benchmark::State& state) {
    NotificationCenter center;
    long calls = 0;
    // These observers share the counter, so a post that reached one of them by mistake would break
    // the exact count below.
    for (char const* name : kOtherNames) {
        center.addObserver(name, &container, [&calls](Notification const&) { ++calls; });
    }
    for (int i = 0; i < kObservers; ++i) {
        center.addObserver(kName, &container, [&calls](Notification const&) { ++calls; });
    }
    for (auto _ : state) {
        center.post(kName, &container);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(calls);
    // 1000 posts must give 10000 calls. The counter is local, so each run of the function starts
    // again from zero.
    if (calls != static_cast<long>(state.iterations()) * kObservers) {
        state.SkipWithError("an observer was missed");
    }
    // An item is one post to ten observers, not one observer call, and the floor counts the same
    // way.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostToTenObservers)->MinWarmUpTime(kWarmUpSeconds);

// The floor: the same ten calls through std::function, no lookup, no filter.
void BM_CallTenFunctions(benchmark::State& state) {
    long calls = 0;
    std::vector<std::function<void(Notification const&)>> functions;
    for (int i = 0; i < kObservers; ++i) {
        functions.emplace_back([&calls](Notification const&) { ++calls; });
    }
    UserInfo const none;
    // Built once outside the loop, so the floor pays for the calls alone.
    Notification const notification(kName, &container, none);
    for (auto _ : state) {
        for (auto const& function : functions) {
            function(notification);
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(calls);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CallTenFunctions)->MinWarmUpTime(kWarmUpSeconds);

}  // namespace

// Replaces the library's stock main so that the two results can be set against each other. The
// pair is given as text, so renaming either benchmark means changing it here too.
int main(int argc, char** argv) {
    return varmo::bench::runWithRatios(argc, argv, {{"BM_PostToTenObservers", "BM_CallTenFunctions"}});
}
