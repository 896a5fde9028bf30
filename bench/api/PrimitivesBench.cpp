// A curve across half the globe (two points on the equator 180° apart,
// about 20 000 km of planar distance, some 16 700 samples, one conversion
// back to degrees each) against the floor of its conversions: the same
// planar samples turned into degrees by the projection in a plain loop.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "RatioReporter.h"
#include "varmo/api/protocol/QMCoordConverterProtocol.h"
#include "varmo/api/view/MapCoordConverter.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/Primitives.h"
#include "varmo/math/MathConstants.h"
#include "varmo/math/coords/GeoCoords2.h"

namespace {

using varmo::sdk::CartesianCoordinate;
using varmo::sdk::GeoCoordinate;
using varmo::sdk::MapPoint;

constexpr double kWarmUpSeconds = 0.2;

// Converts between degrees and EPSG:3857 as the bridge's converter does;
// the other operations are not measured.
class MercatorService final : public varmo::sdk::QMCoordConverterProtocol {
public:
    CartesianCoordinate fromWGS84ToVarmo(GeoCoordinate wgs) override {
        auto const metres = varmo::math::coords::GeoCoords2{wgs.longitude * varmo::math::DegToRad,
                                                            wgs.latitude * varmo::math::DegToRad}
                                .to3857();
        return {metres.x, metres.y};
    }
    GeoCoordinate fromVarmoToWGS84(CartesianCoordinate varmo) override {
        varmo::math::coords::GeoCoords2 geo{};
        geo.from3857({varmo.x, varmo.y});
        return {geo.longitude * varmo::math::RadToDeg, geo.latitude * varmo::math::RadToDeg};
    }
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

std::shared_ptr<MercatorService> const& service() {
    static auto const registered = [] {
        auto made = std::make_shared<MercatorService>();
        varmo::sdk::PublicCoordConverter::registerType(made);
        return made;
    }();
    return registered;
}

std::shared_ptr<MapPoint> const kStart = MapPoint::create(-90.0, 0.0);
std::shared_ptr<MapPoint> const kEnd = MapPoint::create(90.0, 0.0);

// The curve's samples in planar units, as the curve computes them.
std::vector<CartesianCoordinate> const& planarSamples() {
    static auto const samples = [] {
        auto const curve = varmo::sdk::Primitives::getCurvePoints(kStart, kEnd, true);
        std::vector<CartesianCoordinate> planar;
        planar.reserve(curve.size() - 1);
        for (std::size_t i = 0; i + 1 < curve.size(); ++i) {
            planar.push_back(service()->fromWGS84ToVarmo(curve[i]->wgsCoord()));
        }
        return planar;
    }();
    return samples;
}

void BM_CurveAcrossHalfTheGlobe(benchmark::State& state) {
    service();
    std::size_t count = 0;
    for (auto _ : state) {
        auto const points = varmo::sdk::Primitives::getCurvePoints(kStart, kEnd, true);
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
    auto const& samples = planarSamples();
    for (auto _ : state) {
        std::vector<GeoCoordinate> degrees;
        degrees.reserve(samples.size() + 1);
        for (CartesianCoordinate const& sample : samples) {
            varmo::math::coords::GeoCoords2 geo{};
            geo.from3857({sample.x, sample.y});
            degrees.push_back({geo.longitude * varmo::math::RadToDeg, geo.latitude * varmo::math::RadToDeg});
        }
        degrees.push_back(kEnd->wgsCoord());
        benchmark::DoNotOptimize(degrees.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(samples.size() + 1));
}
BENCHMARK(BM_ProjectCurveSamples)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(kWarmUpSeconds);

}  // namespace

int main(int argc, char** argv) {
    return varmo::bench::runWithRatios(argc, argv, {{"BM_CurveAcrossHalfTheGlobe", "BM_ProjectCurveSamples"}});
}
