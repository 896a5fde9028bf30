// Raising a closure event against calling the same functions from a vector
// (and against the same loop locking each weak target, the event's promise;
// the lock and release alone are a row of their own),
// converting through the public converter slot (registry load and one
// virtual call) against the projection called directly, and a curve of the
// geometry primitives across half the globe (two points on the equator 180°
// apart, about 20 000 km of planar distance, some 16 700 samples, one
// conversion back to degrees each) against the floor of its conversions: the
// same planar samples turned into degrees by the projection in a plain loop.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "RatioReporter.h"
#include "varmo/api/view/MapCoordConverter.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/Primitives.h"
#include "varmo/api/view/QMEvent.h"
#include "varmo/math/MathConstants.h"
#include "varmo/math/coords/GeoCoords2.h"

namespace {

using varmo::sdk::CartesianCoordinate;
using varmo::sdk::GeoCoordinate;

constexpr double kWarmUpSeconds = 0.2;

struct Listener {
    long sum = 0;
    void onValue(int const& value) { sum += value; }
};

void BM_QMEventRaise(benchmark::State& state) {
    auto const handlers = static_cast<int>(state.range(0));
    varmo::sdk::QMEvent<int> event;
    std::vector<std::shared_ptr<Listener>> listeners;
    for (int i = 0; i < handlers; ++i) {
        listeners.push_back(std::make_shared<Listener>());
        event.addHandler(listeners.back(), &Listener::onValue);
    }
    int value = 1;
    for (auto _ : state) {
        event.raise(value);
        benchmark::ClobberMemory();
    }
    if (listeners.front()->sum != static_cast<long>(state.iterations())) {
        state.SkipWithError("a handler was missed");
    }
    state.SetItemsProcessed(state.iterations() * handlers);
}
BENCHMARK(BM_QMEventRaise)->Arg(1)->Arg(10)->Arg(100)->MinWarmUpTime(kWarmUpSeconds);

// The floor: the same member calls through std::function, no weak targets.
void BM_FunctionVectorLoop(benchmark::State& state) {
    auto const handlers = static_cast<int>(state.range(0));
    std::vector<std::shared_ptr<Listener>> listeners;
    std::vector<std::function<void(int const&)>> functions;
    for (int i = 0; i < handlers; ++i) {
        listeners.push_back(std::make_shared<Listener>());
        Listener* const listener = listeners.back().get();
        functions.emplace_back([listener](int const& value) { listener->onValue(value); });
    }
    int value = 1;
    for (auto _ : state) {
        for (auto const& function : functions) {
            function(value);
        }
        benchmark::ClobberMemory();
    }
    if (listeners.front()->sum != static_cast<long>(state.iterations())) {
        state.SkipWithError("a function was missed");
    }
    state.SetItemsProcessed(state.iterations() * handlers);
}
BENCHMARK(BM_FunctionVectorLoop)->Arg(1)->Arg(10)->Arg(100)->MinWarmUpTime(kWarmUpSeconds);

// The floor with what the event adds by contract: each target held weakly
// and locked for its call. The rest of the event's cost is the difference
// between this and BM_QMEventRaise.
void BM_FunctionVectorLockingLoop(benchmark::State& state) {
    auto const handlers = static_cast<int>(state.range(0));
    std::vector<std::shared_ptr<Listener>> listeners;
    std::vector<std::pair<std::weak_ptr<Listener>, std::function<void(Listener&, int const&)>>> functions;
    for (int i = 0; i < handlers; ++i) {
        listeners.push_back(std::make_shared<Listener>());
        functions.emplace_back(listeners.back(),
                               [](Listener& listener, int const& value) { listener.onValue(value); });
    }
    int value = 1;
    for (auto _ : state) {
        for (auto const& [target, function] : functions) {
            if (auto const locked = target.lock()) {
                function(*locked, value);
            }
        }
        benchmark::ClobberMemory();
    }
    if (listeners.front()->sum != static_cast<long>(state.iterations())) {
        state.SkipWithError("a function was missed");
    }
    state.SetItemsProcessed(state.iterations() * handlers);
}
BENCHMARK(BM_FunctionVectorLockingLoop)->Arg(1)->Arg(10)->Arg(100)->MinWarmUpTime(kWarmUpSeconds);

// What holding a weak target for its call costs by itself: the lock (a
// compare-and-swap on the target's count) and the release (an atomic
// decrement), with no call. Holding the target is what keeps a handler that
// drops the last outside reference to it safe, so no raise that keeps that
// promise goes below this per handler.
void BM_WeakTargetHoldAlone(benchmark::State& state) {
    auto const handlers = static_cast<int>(state.range(0));
    std::vector<std::shared_ptr<Listener>> listeners;
    std::vector<std::weak_ptr<Listener>> targets;
    for (int i = 0; i < handlers; ++i) {
        listeners.push_back(std::make_shared<Listener>());
        targets.emplace_back(listeners.back());
    }
    for (auto _ : state) {
        for (auto const& target : targets) {
            auto const held = target.lock();
            benchmark::DoNotOptimize(held.get());
        }
    }
    state.SetItemsProcessed(state.iterations() * handlers);
}
BENCHMARK(BM_WeakTargetHoldAlone)->Arg(1)->Arg(10)->Arg(100)->MinWarmUpTime(kWarmUpSeconds);

CartesianCoordinate to3857(GeoCoordinate wgs) {
    varmo::math::coords::GeoCoords2 const geo{wgs.longitude * varmo::math::DegToRad,
                                              wgs.latitude * varmo::math::DegToRad};
    auto const metres = geo.to3857();
    return {metres.x, metres.y};
}

GeoCoordinate to4326(CartesianCoordinate metres) {
    varmo::math::coords::GeoCoords2 geo{};
    geo.from3857({metres.x, metres.y});
    return {geo.longitude * varmo::math::RadToDeg, geo.latitude * varmo::math::RadToDeg};
}

// Converts between degrees and EPSG:3857 as the bridge's converter does; the
// other operations are not measured.
class ProjectingConverter final : public varmo::sdk::QMCoordConverterProtocol {
public:
    CartesianCoordinate fromWGS84ToVarmo(GeoCoordinate wgs) override { return to3857(wgs); }
    GeoCoordinate fromVarmoToWGS84(CartesianCoordinate metres) override { return to4326(metres); }
    CartesianCoordinate fromWGS84ToWTM(GeoCoordinate) override { return {}; }
    GeoCoordinate fromWTMToWGS84(CartesianCoordinate) override { return {}; }
    CartesianCoordinate fromWTMToVarmo(CartesianCoordinate) override { return {}; }
    CartesianCoordinate fromVarmoToWTM(CartesianCoordinate) override { return {}; }
    CartesianCoordinate fromWTMToQuarn(CartesianCoordinate) override { return {}; }
    CartesianCoordinate fromQuarnToWTM(CartesianCoordinate) override { return {}; }
    GeoCoordinate fromQuarnToWGS84(CartesianCoordinate) override { return {}; }
    CartesianCoordinate fromQuarnToVarmo(CartesianCoordinate) override { return {}; }
    CartesianCoordinate fromWGS84ToQuarn(GeoCoordinate) override { return {}; }
    CartesianCoordinate fromVarmoToQuarn(CartesianCoordinate) override { return {}; }
};

constexpr int kPoints = 1'000'000;

std::vector<GeoCoordinate> const& points() {
    static std::vector<GeoCoordinate> const all = [] {
        std::mt19937_64 random(106);
        std::uniform_real_distribution<double> longitude(124.0, 132.0);
        std::uniform_real_distribution<double> latitude(33.0, 43.0);
        std::vector<GeoCoordinate> result(kPoints);
        for (auto& point : result) {
            point = {longitude(random), latitude(random)};
        }
        return result;
    }();
    return all;
}

void BM_MapCoordConverterMillion(benchmark::State& state) {
    varmo::sdk::PublicCoordConverter::registerType(std::make_shared<ProjectingConverter>());
    auto const& input = points();
    for (auto _ : state) {
        double sum = 0;
        for (GeoCoordinate const& point : input) {
            CartesianCoordinate const metres = varmo::sdk::MapCoordConverter::fromWGS84ToVarmo(point);
            sum += metres.x + metres.y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_MapCoordConverterMillion)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUpSeconds);

// The floor: the projection called directly on the same points.
void BM_DirectTo3857Million(benchmark::State& state) {
    auto const& input = points();
    for (auto _ : state) {
        double sum = 0;
        for (GeoCoordinate const& point : input) {
            CartesianCoordinate const metres = to3857(point);
            sum += metres.x + metres.y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_DirectTo3857Million)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUpSeconds);

std::shared_ptr<varmo::sdk::MapPoint> const kCurveStart = varmo::sdk::MapPoint::create(-90.0, 0.0);
std::shared_ptr<varmo::sdk::MapPoint> const kCurveEnd = varmo::sdk::MapPoint::create(90.0, 0.0);

// The curve's samples in planar units, as the curve computes them.
std::vector<CartesianCoordinate> const& curveSamples() {
    static auto const samples = [] {
        varmo::sdk::PublicCoordConverter::registerType(std::make_shared<ProjectingConverter>());
        auto const curve = varmo::sdk::Primitives::getCurvePoints(kCurveStart, kCurveEnd, true);
        std::vector<CartesianCoordinate> planar;
        planar.reserve(curve.size() - 1);
        for (std::size_t i = 0; i + 1 < curve.size(); ++i) {
            planar.push_back(to3857(curve[i]->wgsCoord()));
        }
        return planar;
    }();
    return samples;
}

void BM_CurveAcrossHalfTheGlobe(benchmark::State& state) {
    varmo::sdk::PublicCoordConverter::registerType(std::make_shared<ProjectingConverter>());
    std::size_t count = 0;
    for (auto _ : state) {
        auto const points = varmo::sdk::Primitives::getCurvePoints(kCurveStart, kCurveEnd, true);
        count = points.size();
        benchmark::DoNotOptimize(points.data());
    }
    state.counters["points"] = static_cast<double>(count);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
BENCHMARK(BM_CurveAcrossHalfTheGlobe)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(kWarmUpSeconds);

// The floor: the projection back to degrees over the same samples, into a
// reserved list.
void BM_ProjectCurveSamples(benchmark::State& state) {
    auto const& samples = curveSamples();
    for (auto _ : state) {
        std::vector<GeoCoordinate> degrees;
        degrees.reserve(samples.size() + 1);
        for (CartesianCoordinate const& sample : samples) {
            degrees.push_back(to4326(sample));
        }
        degrees.push_back(kCurveEnd->wgsCoord());
        benchmark::DoNotOptimize(degrees.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(samples.size() + 1));
}
BENCHMARK(BM_ProjectCurveSamples)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(kWarmUpSeconds);

}  // namespace

int main(int argc, char** argv) {
    return varmo::bench::runWithRatios(argc, argv,
                                       {{"BM_QMEventRaise", "BM_FunctionVectorLoop"},
                                        {"BM_QMEventRaise", "BM_FunctionVectorLockingLoop"},
                                        {"BM_WeakTargetHoldAlone", "BM_FunctionVectorLoop"},
                                        {"BM_MapCoordConverterMillion", "BM_DirectTo3857Million"},
                                        {"BM_CurveAcrossHalfTheGlobe", "BM_ProjectCurveSamples"}});
}
