// The route bridge's segment conversion, the part of creating or changing a
// route that runs on the caller's thread: 100 000 points in ten segments,
// against projecting the same host points in a plain loop into a reserved
// list (the floor: the record building on top of the projection).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "geometry/RatioReporter.h"
#include "varmo/api/route/RouteSegment.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/bridge/QMCoordConverter.h"
#include "varmo/bridge/managers/MapRouteManager.h"

namespace {

using namespace varmo;

constexpr double kWarmUpSeconds = 0.2;
constexpr int kSegments = 10;
constexpr int kPointsPerSegment = 10'000;
constexpr std::int64_t kPoints = std::int64_t{kSegments} * kPointsPerSegment;

// A winding track of kPoints points about (127°, 37.5°), cut into segments
// that alternate between two styles.
bridge::MapRouteManager::RouteSegments const& track() {
    static auto const segments = [] {
        bridge::MapRouteManager::RouteSegments made;
        for (int s = 0; s < kSegments; ++s) {
            std::vector<std::shared_ptr<sdk::MapPoint>> points;
            points.reserve(kPointsPerSegment);
            for (int i = 0; i < kPointsPerSegment; ++i) {
                double const t = (s * kPointsPerSegment + i) * 1e-5;
                points.push_back(sdk::MapPoint::create(127.0 + t, 37.5 + 0.01 * std::sin(50.0 * t)));
            }
            made.push_back(sdk::RouteSegment::create(std::move(points), static_cast<std::uint64_t>(s % 2)));
        }
        return made;
    }();
    return segments;
}

void BM_ConvertRouteSegments(benchmark::State& state) {
    auto const& segments = track();
    for (auto _ : state) {
        auto records = bridge::MapRouteManager::getRoutePointsData(segments);
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ConvertRouteSegments)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUpSeconds);

void BM_ProjectRoutePoints(benchmark::State& state) {
    auto const& segments = track();
    for (auto _ : state) {
        std::vector<bridge::QMCoordConverter::Vector2> projected;
        projected.reserve(static_cast<std::size_t>(kPoints));
        for (auto const& segment : segments) {
            for (auto const& point : segment->points()) {
                auto const wgs = point->wgsCoord();
                projected.push_back(bridge::QMCoordConverter::to3857(wgs.longitude, wgs.latitude));
            }
        }
        benchmark::DoNotOptimize(projected.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ProjectRoutePoints)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUpSeconds);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    varmo::bench::RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{
        {"BM_ConvertRouteSegments", "BM_ProjectRoutePoints"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
