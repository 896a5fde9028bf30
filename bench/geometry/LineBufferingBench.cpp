// Distance-field line buffering and ear clipping over the generated line and
// polygon corpus. This file replaces the global allocation functions to count
// what the measured loops allocate once warmed up.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <json/json.h>

#include "fixtures/CrossingRings.h"
#include "fixtures/GeometryCorpus.h"
#include "varmo/common/SystemLog.h"
#include "varmo/geometry/factory/StyleFactory.h"
#include "varmo/geometry/line/processing/DfPolylineBufferingT.h"
#include "varmo/geometry/polygon/processing/TriangulatorT.h"
#include "varmo/geometry/style/IStyle.h"
#include "varmo/image/ImageData.h"
#include "DataPaths.h"

namespace {
// Grows for the whole life of the thread, so readers take the difference of two readings. Being
// thread-local it needs no atomics, and it leaves out what other threads allocate.
thread_local std::size_t tAllocations = 0;

// Kept out of line because a compiler that sees free() inlined into a delete operator can pair it
// with operator new and warn about mismatched allocation functions.
[[gnu::noinline]] void releaseBlock(void* p) noexcept {
    std::free(p);
}
}  // namespace

// The default array and nothrow forms forward to this one and are counted too; the over-aligned
// forms are not.
void* operator new(std::size_t size) {
    ++tAllocations;
    // malloc(0) may return null, which would look like a failure here, while operator new has to
    // return a non-null pointer even for size zero.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    releaseBlock(p);
}
// The sized form has to be replaced along with the plain one, so that every block from malloc goes
// back through free. The size is not needed for that.
void operator delete(void* p, std::size_t) noexcept {
    releaseBlock(p);
}

namespace {

using namespace varmo;
using Vector2f = math::algebra::Vector2T<float, float>;
using Line = geometry::line::TesselatedLineT<float>;
using Buffering = geometry::line::processing::DfPolylineBufferingT<float>;
using Triangulator = geometry::polygon::processing::TriangulatorT<float>;

// The corpus is read on the first call and kept for the whole run. The benchmarks reach it while
// they set up, so the reading is not timed.
fixtures::GeometryCorpus const& corpus() {
    static fixtures::GeometryCorpus const loaded = fixtures::readGeometryCorpus(VARMO_GEOMETRY_CORPUS_FILE);
    return loaded;
}

std::vector<Vector2f> toVectors(std::vector<fixtures::CorpusPoint> const& points) {
    std::vector<Vector2f> out;
    out.reserve(points.size());
    for (auto const& p : points) {
        out.emplace_back(p.x, p.y);
    }
    return out;
}

// One style serves a whole set of lines; dashId 1 gives the dashed variant and 0 the solid one.
std::shared_ptr<geometry::style::IStyle> lineStyle(bool dashed) {
    geometry::style::StyleData d;
    d.color = image::Color(0x3366CCFFu);
    d.width = 4.0f;
    d.dashId = dashed ? 1 : 0;
    auto style = geometry::factory::StyleFactory::CreatePalletePerLevelStyle({d});
    style->build(std::make_shared<image::ImageData>(16u, 8u, image::PixelFormat::RGBA8888), {4, 4, 1, 3});
    return style;
}

// The lines point at the style without owning it, so the set keeps the shared pointer next to
// them. Moving the set is fine, as the style object itself stays where it is.
struct LineSet {
    std::shared_ptr<geometry::style::IStyle> style;
    std::vector<Line> lines;
};

LineSet makeLines(bool dashed, bool caps) {
    LineSet set{lineStyle(dashed), {}};
    for (auto const& polyline : corpus().polylines) {
        std::vector<Vector2f> const points = toVectors(polyline.points);
        Line line;
        Line::MakeTesselatedLine(&line, 0.0, 1.0, 0.0f, points.begin(), static_cast<int>(points.size()));
        line.style = set.style.get();
        line.hasStartCap = caps;
        line.hasEndCap = caps;
        set.lines.push_back(std::move(line));
    }
    return set;
}

// The vectors hold only the batch being filled; the totals add up the batches already flushed in
// the current pass.
struct Output {
    std::vector<Buffering::Vertex> vertices;
    std::vector<std::uint16_t> indices;
    std::size_t totalVertices = 0;
    std::size_t totalIndices = 0;
};

// Closes a batch. clear() keeps the capacity, which is what lets later batches and passes run
// without growing the vectors. indexBase returns to 0 because the next batch numbers its vertices
// from the start of an empty buffer.
void flush(Buffering::Param* param, Output* out) {
    out->totalVertices += out->vertices.size();
    out->totalIndices += out->indices.size();
    out->vertices.clear();
    out->indices.clear();
    param->indexBase = 0;
}

// Builds every line as a tile builder would: into one buffer until the next
// line might not fit 16-bit indices (six vertices a point at most, plus
// caps), then into the next. No line is refused, so nothing is logged.
void buildAll(LineSet const& set, Output* out) {
    Buffering::Param param;
    param.vertices = &out->vertices;
    param.indices = &out->indices;
    // Starting from zero makes the totals describe one pass, however often the function is called
    // on the same output.
    out->totalVertices = 0;
    out->totalIndices = 0;
    out->vertices.clear();
    out->indices.clear();
    for (Line const& line : set.lines) {
        // A line of 100 points reserves 6 * 100 + 16 = 616 vertices, so the batch is closed first
        // when fewer than that are left below the limit.
        if (out->vertices.size() + 6 * line.points.size() + 16 > Buffering::kMaxVertices) {
            flush(&param, out);
        }
        Buffering::MakeVertices(&param, line);
    }
    // The last batch is still open after the loop and would otherwise be missing from the totals.
    flush(&param, out);
}

void BM_MakeVertices(benchmark::State& state) {
    LineSet const set = makeLines(state.range(0) != 0, state.range(1) != 0);
    Output out;
    buildAll(set, &out);  // warm-up: the buffers reach their largest size
    // Read after the warm-up, so the growth of the buffers does not count as allocations of the
    // loop.
    std::size_t const allocationsBefore = tAllocations;
    for (auto _ : state) {
        buildAll(set, &out);
        benchmark::DoNotOptimize(out.vertices.data());
    }
    std::size_t const allocations = tAllocations - allocationsBefore;
    auto const iterations = static_cast<double>(state.iterations());
    // The totals come from the last pass, and each pass builds the same lines, so this is the
    // output of one iteration. An index takes 2 bytes.
    std::size_t const bytes = out.totalVertices * sizeof(Buffering::Vertex) + out.totalIndices * 2;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
    state.counters["lines/s"] = benchmark::Counter(iterations * static_cast<double>(set.lines.size()),
                                                   benchmark::Counter::kIsRate);
    state.counters["vertices/s"] = benchmark::Counter(iterations * static_cast<double>(out.totalVertices),
                                                      benchmark::Counter::kIsRate);
    // Zero means that no pass allocated on this thread.
    state.counters["allocs/iter"] = static_cast<double>(allocations) / iterations;
    state.SetLabel(std::string(state.range(0) ? "dashed" : "solid") + (state.range(1) ? ", caps" : ", no caps"));
}
BENCHMARK(BM_MakeVertices)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// The bandwidth roof: copying the same number of output bytes.
void BM_MakeVerticesMemcpyRoof(benchmark::State& state) {
    // Takes the same two arguments as BM_MakeVertices, so each of its rows has a roof for exactly
    // its own output size.
    LineSet const set = makeLines(state.range(0) != 0, state.range(1) != 0);
    Output out;
    buildAll(set, &out);
    std::size_t const bytes = out.totalVertices * sizeof(Buffering::Vertex) + out.totalIndices * 2;
    // Both buffers are written when they are constructed, so the first touch of their pages falls
    // outside the timed loop.
    std::vector<unsigned char> source(bytes, 1);
    std::vector<unsigned char> target(bytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        // Makes the compiler assume the copied bytes are read, so it can't drop the copy or move
        // it out of the loop.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
    state.SetLabel(std::string(state.range(0) ? "dashed" : "solid") + (state.range(1) ? ", caps" : ", no caps"));
}
BENCHMARK(BM_MakeVerticesMemcpyRoof)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// The points of all rings lie one after another, and rings holds the number of points in each, not
// offsets. The area is the reference that the triangles are measured against.
struct PolygonInput {
    std::vector<Vector2f> points;
    std::vector<std::uint16_t> rings;
    double area = 0.0;
};

std::vector<PolygonInput> polygonsOf(std::string const& set) {
    std::vector<PolygonInput> out;
    for (auto const& polygon : corpus().polygons) {
        if (polygon.set != set) {
            continue;
        }
        PolygonInput input{toVectors(polygon.points), {}, fixtures::corpusPolygonArea(polygon)};
        for (std::uint32_t size : polygon.ringSizes) {
            input.rings.push_back(static_cast<std::uint16_t>(size));
        }
        out.push_back(std::move(input));
    }
    return out;
}

// Indices from p.size() on stand for the points the triangulator added.
double triangleArea(std::vector<Vector2f> const& p, std::vector<Vector2f> const& added,
                    std::vector<std::uint16_t> const& indices) {
    // With 4 input points, index 3 is the last of them and index 5 is added[1].
    auto const at = [&](std::uint16_t i) -> Vector2f const& { return i < p.size() ? p[i] : added[i - p.size()]; };
    double sum = 0.0;
    // Written as t + 2 < size because size - 2 would wrap around for an empty list.
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        Vector2f const& a = at(indices[t]);
        Vector2f const& b = at(indices[t + 1]);
        Vector2f const& c = at(indices[t + 2]);
        // Twice the signed area, with the differences taken in double to keep float rounding out
        // of the check. The corners (0, 0), (2, 0), (0, 2) give 4, hence an area of 2.
        double const cross = (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                             (static_cast<double>(c.x) - a.x) * (static_cast<double>(b.y) - a.y);
        // Taking each triangle's absolute value makes the winding irrelevant. It also means that
        // overlapping triangles add up instead of cancelling, so they show as surplus area.
        sum += (cross < 0 ? -cross : cross) / 2.0;
    }
    return sum;
}

// One iteration triangulates the whole named set, and the output vectors are reused from polygon
// to polygon. The quality check runs afterwards, untimed.
void BM_EarCut(benchmark::State& state, std::string const& set) {
    std::vector<PolygonInput> const polygons = polygonsOf(set);
    std::vector<std::uint16_t> out;
    std::vector<Vector2f> added;
    std::size_t points = 0;
    for (auto const& p : polygons) {
        points += p.points.size();
    }
    for (auto _ : state) {
        for (auto const& p : polygons) {
            Triangulator::EarCut(&out, p.points, p.rings, &added);
            benchmark::DoNotOptimize(out.data());
        }
    }
    // The worst relative area deviation over the set.
    double worst = 0.0;
    for (auto const& p : polygons) {
        // The loop above leaves only the last polygon's result in the shared vectors, so each
        // polygon is triangulated once more and checked straight away.
        Triangulator::EarCut(&out, p.points, p.rings, &added);
        // An expected area of 200 covered by triangles summing to 198 gives 0.01. Missing and
        // surplus area count alike.
        double const deviation = std::abs(triangleArea(p.points, added, out) - p.area) / p.area;
        worst = std::max(worst, deviation);
    }
    auto const iterations = static_cast<double>(state.iterations());
    state.counters["polygons"] = static_cast<double>(polygons.size());
    // kIsRate with kInvert reports elapsed seconds divided by the value, and the 1e6 turns that
    // into microseconds. For 50 polygons and 1000 iterations in one second the value is 0.05,
    // reported as 20.
    state.counters["us/polygon"] = benchmark::Counter(
        static_cast<double>(polygons.size()) * iterations / 1e6,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["points/s"] =
        benchmark::Counter(iterations * static_cast<double>(points), benchmark::Counter::kIsRate);
    state.counters["area_dev"] = worst;
}
// The second argument only names the run; the string is what selects the corpus set.
BENCHMARK_CAPTURE(BM_EarCut, water, std::string("water"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EarCut, building, std::string("building"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EarCut, star, std::string("star"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EarCut, holes, std::string("holes"))->Unit(benchmark::kMillisecond);

// One polygon of the ear-clipping corpus (a JSON list of rings of [x, y]),
// rounded to float as the tile readers pass it. Empty when it does not read.
PolygonInput readCorpusFixture(std::string const& name) {
    PolygonInput input;
    std::ifstream in(std::string(VARMO_EARCUT_CORPUS_DIR) + "/fixtures/" + name + ".json", std::ios::binary);
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    // An unreadable file, a parse error and a root that is no array all give the same empty input,
    // which the caller tests for.
    if (!in || !Json::parseFromStream(builder, in, &root, &errors) || !root.isArray()) {
        return {};
    }
    for (Json::Value const& ring : root) {
        // Ring sizes are stored in 16 bits further down, so a longer ring is turned away rather
        // than cut short.
        if (!ring.isArray() || ring.size() > 65535) {
            return {};
        }
        double twice = 0.0;
        std::size_t const first = input.points.size();
        for (Json::Value const& p : ring) {
            if (!p.isArray() || p.size() != 2 || !p[0].isNumeric() || !p[1].isNumeric()) {
                return {};
            }
            input.points.emplace_back(static_cast<float>(p[0].asDouble()), static_cast<float>(p[1].asDouble()));
        }
        // The shoelace sum, with j trailing i and starting at the last point so that the closing
        // edge is included. The square (0, 0), (2, 0), (2, 2), (0, 2) gives 8, twice its area. For
        // an empty ring the body does not run, so the starting value of j does not matter.
        for (std::size_t i = first, j = input.points.size() - 1; i < input.points.size(); j = i++) {
            twice += (static_cast<double>(input.points[j].x) - input.points[i].x) *
                     (static_cast<double>(input.points[j].y) + input.points[i].y);
        }
        // The first ring is the outline and adds its area; later ones are holes and subtract
        // theirs. This has to come before the push_back below, since an empty rings list is what
        // marks the outline. An outline with a sum of 8 and a hole with a sum of 2 leave 4 - 1 =
        // 3.
        input.area += (input.rings.empty() ? 0.5 : -0.5) * std::abs(twice);
        input.rings.push_back(static_cast<std::uint16_t>(ring.size()));
    }
    return input;
}

// The corpus polygons the figures of other triangulators of this family are
// usually quoted for; time per call in microseconds.
void BM_EarCutFixture(benchmark::State& state, std::string const& name) {
    PolygonInput const p = readCorpusFixture(name);
    // The area test also protects the division by p.area at the end.
    if (p.points.empty() || p.area <= 0.0) {
        state.SkipWithError("the fixture does not read");
        return;
    }
    std::vector<std::uint16_t> out;
    std::vector<Vector2f> added;
    // An untimed first call, so the output vectors have already grown when the timing starts.
    Triangulator::EarCut(&out, p.points, p.rings, &added);
    for (auto _ : state) {
        Triangulator::EarCut(&out, p.points, p.rings, &added);
        benchmark::DoNotOptimize(out.data());
    }
    Triangulator::EarCut(&out, p.points, p.rings, &added);
    state.counters["points"] = static_cast<double>(p.points.size());
    state.counters["added"] = static_cast<double>(added.size());
    state.counters["rings"] = static_cast<double>(p.rings.size());
    state.counters["triangles"] = static_cast<double>(out.size() / 3);
    state.counters["area_dev"] = std::abs(triangleArea(p.points, added, out) - p.area) / p.area;
}
// The id becomes part of an identifier and can't hold a hyphen, so it is given apart from the file
// name, as in water_huge for "water-huge".
#define VARMO_EARCUT_FIXTURE(id, name) \
    BENCHMARK_CAPTURE(BM_EarCutFixture, id, std::string(name))->Unit(benchmark::kMicrosecond)
VARMO_EARCUT_FIXTURE(building, "building");
VARMO_EARCUT_FIXTURE(dude, "dude");
VARMO_EARCUT_FIXTURE(water, "water");
VARMO_EARCUT_FIXTURE(water2, "water2");
VARMO_EARCUT_FIXTURE(water3, "water3");
VARMO_EARCUT_FIXTURE(water3b, "water3b");
VARMO_EARCUT_FIXTURE(water4, "water4");
VARMO_EARCUT_FIXTURE(water_huge, "water-huge");
VARMO_EARCUT_FIXTURE(water_huge2, "water-huge2");
#undef VARMO_EARCUT_FIXTURE

// Rings that cross themselves everywhere (points strewn over a square, whose
// edges cross about n^2 / 8 times; the star {n/m}, n (m - 1) times), beside
// a circle of the same size: up to 6,144 crossings are cut (the strewn 200
// and star 100 rings), more are clipped as they are, after a search that
// stops at the bound. The warning those give is not written.
class QuietLog final : public common::SystemLog {
public:
    bool isEnabled(common::LogLevel) const override { return false; }
    // Drops the message as well, for callers that write without asking isEnabled first.
    void write(common::LogLevel, std::string const&, std::string const&) override {}
};

void BM_EarCutCrossing(benchmark::State& state, std::string const& kind) {
    // The log in place before is kept and put back after the loop; otherwise the benchmarks that
    // follow would run with the silent one.
    auto const previous = common::SystemLog::install(std::make_shared<QuietLog>());
    auto const n = static_cast<int>(state.range(0));
    // A kind other than "strewn" or "star" falls through to the circle.
    std::vector<Vector2f> const ring = kind == "strewn" ? fixtures::strewnRing<Vector2f>(n, 7)
                                       : kind == "star" ? fixtures::starRing<Vector2f>(n)
                                                        : fixtures::circleRing<Vector2f>(n);
    std::vector<std::uint16_t> const rings{static_cast<std::uint16_t>(ring.size())};
    std::vector<std::uint16_t> out;
    std::vector<Vector2f> added;
    Triangulator::EarCut(&out, ring, rings, &added);
    for (auto _ : state) {
        Triangulator::EarCut(&out, ring, rings, &added);
        benchmark::DoNotOptimize(out.data());
    }
    common::SystemLog::install(previous);
    state.counters["points"] = static_cast<double>(ring.size());
    state.counters["added"] = static_cast<double>(added.size());
    state.counters["triangles"] = static_cast<double>(out.size() / 3);
}
// By n^2 / 8, 200 points cross about 5,000 times, below the bound of 6,144, while 800 points
// already cross about 80,000 times.
BENCHMARK_CAPTURE(BM_EarCutCrossing, strewn, std::string("strewn"))
    ->Arg(200)->Arg(800)->Arg(1300)->Arg(3200)->Unit(benchmark::kMillisecond);
// The extra size of 100 is the star that stays below the bound; at 200 points it is already past
// it, unlike the strewn ring.
BENCHMARK_CAPTURE(BM_EarCutCrossing, star, std::string("star"))
    ->Arg(100)->Arg(200)->Arg(800)->Arg(1300)->Arg(3200)->Unit(benchmark::kMillisecond);
// The same sizes as the strewn ring, so the two can be compared row by row for the cost of the
// crossings.
BENCHMARK_CAPTURE(BM_EarCutCrossing, circle, std::string("circle"))
    ->Arg(200)->Arg(800)->Arg(1300)->Arg(3200)->Unit(benchmark::kMillisecond);

}  // namespace
