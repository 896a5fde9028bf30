// Shape components built on one thread, each beside the geometry step it is
// built around: a stroked polygon with holes against ear clipping alone on
// the same rings, a polygon of 1,000 points that crosses itself everywhere
// against a simple one of 1,000 points, a long geographic line against distance-field buffering
// alone on the same pieces. A line build touches some tens of megabytes of
// new memory; where the allocator hands it back to the system after each
// build (glibc's default trimming), first-touch page faults can outweigh the
// geometry work, so the figure moves with MALLOC_TRIM_THRESHOLD_ and
// MALLOC_MMAP_THRESHOLD_.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "fixtures/CrossingRings.h"
#include "geometry/RatioReporter.h"
#include "varmo/common/SystemLog.h"
#include "varmo/app/api/shape/component/PolygonComponents.h"
#include "varmo/app/api/shape/component/PolylineComponents.h"
#include "varmo/app/api/shape/style/PolygonStyle.h"
#include "varmo/app/api/shape/style/PolylineStyle.h"
#include "varmo/geometry/factory/StyleFactory.h"
#include "varmo/geometry/line/TesselatedLineT.h"
#include "varmo/geometry/line/processing/DfPolylineBufferingT.h"
#include "varmo/geometry/polygon/processing/TriangulatorT.h"
#include "varmo/geometry/style/IStylesSet.h"
#include "varmo/math/MathConstants.h"

namespace {

using namespace varmo;
using namespace varmo::app::api::shape;
using Vector2d = math::algebra::Vector2T<double, double>;
using Vector2f = math::algebra::Vector2T<float, float>;
using Triangulator = geometry::polygon::processing::TriangulatorT<float>;
using Buffering = geometry::line::processing::DfPolylineBufferingT<float>;
using Line = geometry::line::TesselatedLineT<float>;

Vector2d const kOrigin(14135000.0, 4518000.0);

// The warnings of polygons clipped as they are are not written.
class QuietLog final : public common::SystemLog {
public:
    bool isEnabled(common::LogLevel) const override { return false; }
    void write(common::LogLevel, std::string const&, std::string const&) override {}
};

std::vector<Vector2d> circle(std::size_t n, double radius, Vector2d centre, bool clockwise) {
    std::vector<Vector2d> points;
    points.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        double const a = (clockwise ? -2.0 : 2.0) * math::PI * double(i) / double(n);
        points.emplace_back(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a));
    }
    return points;
}

std::shared_ptr<geometry::style::IStylesSet> stylesSet() {
    static auto const set = [] {
        auto s = geometry::factory::StyleFactory::CreateStylesSet();
        s->initialize();
        return s;
    }();
    return set;
}

// A 5000-point exterior ring with ten 40-point holes on a ring inside it.
MapPolygonData holedPolygon() {
    style::PolygonUnitStyleData unit;
    unit.color = image::Color(0x3366CCFFu);
    unit.strokeWidth = 2.0f;
    unit.strokeColor = image::Color(0x112244FFu);
    auto style = std::make_shared<style::PolygonStyle>(nullptr, nullptr,
                                                       style::PolygonStyleDatas{"bench", {{0, unit}}}, stylesSet());
    style->initialize();
    MapPolygonData data;
    data.id = "polygon";
    data.style = style;
    auto& polygon = data.polygons.emplace_back();
    polygon.exteriorRing = circle(5000, 10000.0, kOrigin, false);
    for (int h = 0; h < 10; ++h) {
        double const a = 2.0 * math::PI * h / 10.0;
        polygon.holes.push_back(
            circle(40, 400.0, {kOrigin.x + 6000.0 * std::cos(a), kOrigin.y + 6000.0 * std::sin(a)}, true));
    }
    return data;
}

void BM_PolygonComponentsBuild(benchmark::State& state) {
    MapPolygonData const data = holedPolygon();
    for (auto _ : state) {
        component::MapPolygonComponents components(nullptr, nullptr, data);
        components.initialize();
        benchmark::DoNotOptimize(components.getComponentPosition());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PolygonComponentsBuild)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);

void BM_EarCutAlone(benchmark::State& state) {
    MapPolygonData const data = holedPolygon();
    component::MapPolygonComponents const components(nullptr, nullptr, data);
    auto const records = components.makeRecords();
    auto const& record = records.at(0);
    std::vector<std::uint16_t> indices;
    std::vector<Vector2f> added;
    for (auto _ : state) {
        indices.clear();
        Triangulator::EarCut(&indices, record.points, record.rings, &added);
        benchmark::DoNotOptimize(indices.data());
    }
    state.counters["triangles"] = static_cast<double>(indices.size() / 3);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EarCutAlone)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);

// A polygon of 1,000 points strewn over a 2 km square, whose edges cross
// about 120,000 times (clipped as it is, after a search that stops at the
// bound), beside a circle of 1,000 points: same style, same path.
MapPolygonData thousandPointPolygon(bool crossing) {
    MapPolygonData data = holedPolygon();
    auto& polygon = data.polygons.front();
    polygon.holes.clear();
    polygon.exteriorRing.clear();
    auto const ring = crossing ? fixtures::strewnRing<Vector2f>(1000, 11, 2000.0f)
                               : fixtures::circleRing<Vector2f>(1000, 1000.0f);
    for (Vector2f const& p : ring) {
        polygon.exteriorRing.emplace_back(kOrigin.x + p.x, kOrigin.y + p.y);
    }
    return data;
}

void buildPolygon(benchmark::State& state, bool crossing) {
    auto const previous = common::SystemLog::install(std::make_shared<QuietLog>());
    MapPolygonData const data = thousandPointPolygon(crossing);
    for (auto _ : state) {
        component::MapPolygonComponents components(nullptr, nullptr, data);
        components.initialize();
        benchmark::DoNotOptimize(components.getComponentPosition());
    }
    common::SystemLog::install(previous);
    state.SetItemsProcessed(state.iterations());
}
void BM_CrossingPolygonBuild(benchmark::State& state) { buildPolygon(state, true); }
void BM_SimplePolygonBuild(benchmark::State& state) { buildPolygon(state, false); }
BENCHMARK(BM_CrossingPolygonBuild)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_SimplePolygonBuild)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);

// 100,000 points along a wide arc, 5 m apart.
MapPolylineData longLine() {
    style::PolylineUnitStyleData unit;
    unit.width = 4.0f;
    unit.color = image::Color(0xCC3333FFu);
    auto style = std::make_shared<style::PolylineStyle>(
        nullptr, nullptr, style::PolylineStyleDatas{"bench", {{0, unit}}, {}, style::LineCap::Round}, stylesSet());
    style->initialize();
    MapPolylineData data;
    data.id = "line";
    data.style = style;
    auto& line = data.polylines.emplace_back();
    double const radius = 200000.0;
    for (int i = 0; i < 100000; ++i) {
        double const a = 5.0 * i / radius;
        line.line.emplace_back(kOrigin.x + radius * std::cos(a), kOrigin.y + radius * std::sin(a));
    }
    return data;
}

void BM_PolylineComponentsBuild(benchmark::State& state) {
    MapPolylineData const data = longLine();
    for (auto _ : state) {
        component::MapPolylineComponents components(nullptr, nullptr, data);
        components.initialize();
        benchmark::DoNotOptimize(components.getComponentPosition());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PolylineComponentsBuild)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);

// The same pieces, re-centred and tessellated beforehand: only their
// buffering, one buffer each, is timed. With `fresh` every buffer is new, as
// in a build, so the figure holds the first touch of its memory; otherwise
// the buffers of the previous run are filled again.
void lineBufferingAlone(benchmark::State& state, bool fresh) {
    MapPolylineData const data = longLine();
    component::MapPolylineComponents const components(nullptr, nullptr, data);
    std::vector<Line> lines;
    for (auto const& record : components.makeRecords()) {
        // The builder leaves out what cannot make a segment.
        if (record.points.size() < 2) {
            continue;
        }
        Line& line = lines.emplace_back();
        Line::MakeTesselatedLine(&line, record.startDistance, 1.0, record.attribute, record.points.begin(),
                                 static_cast<int>(record.points.size()));
        line.style = record.style.get();
        line.hasStartCap = true;
        line.hasEndCap = true;
    }
    std::vector<geometry::buffer::DFBufferT<float>> buffers(lines.size());
    std::size_t vertices = 0;
    for (auto _ : state) {
        vertices = 0;
        if (fresh) {
            buffers.assign(lines.size(), {});
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            auto& buffer = buffers[i];
            buffer.vertices.clear();
            buffer.indices.clear();
            Buffering::Param param;
            param.bodyExtrusion = 1.0f;
            param.cornerExtrusion = static_cast<float>(math::Root_2f);
            param.lineType = geometry::buffer::LineType::Body;
            param.vertices = &buffer.vertices;
            param.indices = &buffer.indices;
            Buffering::MakeVertices(&param, lines[i]);
            vertices += buffer.vertices.size();
        }
        benchmark::DoNotOptimize(buffers.data());
    }
    state.counters["pieces"] = static_cast<double>(lines.size());
    state.counters["vertices"] = static_cast<double>(vertices);
    state.SetItemsProcessed(state.iterations());
}
void BM_LineBufferingAlone(benchmark::State& state) { lineBufferingAlone(state, false); }
void BM_LineBufferingAloneFresh(benchmark::State& state) { lineBufferingAlone(state, true); }
BENCHMARK(BM_LineBufferingAlone)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_LineBufferingAloneFresh)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);

}  // namespace

int main(int argc, char** argv) {
    // Shared pointers count atomically only once a process has a thread; an
    // engine always has its workers.
    std::thread([] {}).join();
    return varmo::bench::runWithRatios(argc, argv,
                                       {{"BM_PolygonComponentsBuild", "BM_EarCutAlone"},
                                        {"BM_CrossingPolygonBuild", "BM_SimplePolygonBuild"},
                                        {"BM_PolylineComponentsBuild", "BM_LineBufferingAlone"},
                                        {"BM_PolylineComponentsBuild", "BM_LineBufferingAloneFresh"}});
}
