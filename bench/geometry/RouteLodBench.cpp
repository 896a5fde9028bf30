// Route level of detail.
//
// Simplification per line set (the arguments index kSets): the engine's
// radial pass + Douglas-Peucker (BM_SimplifyDouglasPeucker, both passes with
// the set's tolerance) and its Douglas-Peucker alone (BM_Approximate) beside
// GEOS's GEOSSimplify, a Douglas-Peucker over a prebuilt line string, when
// the binary was built with libgeos-dev. Counters: points_in, points_out.
// bench/simplify_peers.py adds simplify-js under Node.js on the same file.
//
// A 100k-point route over 21 levels: the full build (BM_LodBuild) beside
// SimplifyDouglasPeucker alone over the same levels (BM_LodSimplifyOnly),
// and the visible runs of one update at three zoom levels through the tree
// (BM_ExtractVisibleLines) beside a flat loop over every leaf box of the
// level (BM_ExtractFlatLoop, the floor the tree must beat).
//
// One route update of that route (BM_RouteUpdate: collect, tessellate,
// distance-field and pattern vertices) with about 1 %, 10 % and 100 % of the
// route's points in view, beside the two vertex builders alone on the same
// tessellated lines (BM_RouteMakeVerticesOnly): the difference is what
// collection and tessellation add.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#ifdef VARMO_HAVE_GEOS
#include <geos_c.h>
#endif

#include "RatioReporter.h"
#include "fixtures/GeometryCorpus.h"
#include "geometry/RouteTestSupport.h"
#include "varmo/geometry/line/LineInfo.h"
#include "varmo/geometry/line/bound/PolylineBoundNode.h"
#include "varmo/geometry/line/lod/LodPolyline.h"
#include "varmo/geometry/line/processing/PolylineSimplifier.h"
#include "varmo/physics/bound/AxisAlignedBoundingBox.h"
#include "DataPaths.h"

namespace {

using varmo::geometry::line::LineInfo;
using varmo::geometry::line::bound::IPolylineBoundNode;
using varmo::geometry::line::bound::PolylineBoundNode;
using varmo::geometry::line::lod::LodPolyline;
using varmo::geometry::line::processing::PolylineSimplifier;
using varmo::test::route::Points;
using varmo::test::route::RouteScene;

struct LineSet {
    char const* name;
    double tolerance;
};

// The sets of the simplification file and the tolerance each is simplified
// with (the peers read these from the JSON counters).
constexpr LineSet kSets[] = {
    {"walk1000", 1.0}, {"walk10000", 1.0}, {"walk100000", 1.0}, {"walk1000000", 1.0},
    {"gps", 1.0},      {"sawtooth", 0.5},  {"straight", 1.0},
};

Points const& setPoints(std::size_t index) {
    static std::vector<Points> const sets = [] {
        auto const corpus = varmo::fixtures::readGeometryCorpus(VARMO_SIMPLIFY_CORPUS_FILE);
        std::vector<Points> loaded;
        for (LineSet const& set : kSets) {
            bool found = false;
            for (auto const& line : corpus.polylines) {
                if (line.set == set.name) {
                    loaded.push_back(varmo::test::route::toPoints(line.points));
                    found = true;
                    break;
                }
            }
            if (!found) {
                throw std::runtime_error(std::string("the simplification corpus has no set ") + set.name);
            }
        }
        return loaded;
    }();
    return sets.at(index);
}

void report(benchmark::State& state, std::size_t set, std::size_t pointsOut) {
    state.SetLabel(kSets[set].name);
    state.counters["points_in"] = static_cast<double>(setPoints(set).size());
    state.counters["points_out"] = static_cast<double>(pointsOut);
    state.counters["tolerance"] = kSets[set].tolerance;
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(setPoints(set).size()));
}

void BM_SimplifyDouglasPeucker(benchmark::State& state) {
    auto const set = static_cast<std::size_t>(state.range(0));
    Points const& points = setPoints(set);
    double const t = kSets[set].tolerance;
    Points out;
    for (auto _ : state) {
        out.clear();
        PolylineSimplifier::SimplifyDouglasPeucker(&out, points.begin(), points.end(), t, t);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, set, out.size());
}

void BM_Approximate(benchmark::State& state) {
    auto const set = static_cast<std::size_t>(state.range(0));
    Points const& points = setPoints(set);
    Points out;
    for (auto _ : state) {
        out.clear();
        PolylineSimplifier::Approximate(&out, points.begin(), points.end(), kSets[set].tolerance);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, set, out.size());
}

#ifdef VARMO_HAVE_GEOS
// GEOS in process through its thread-safe C API; the input line string is
// built once, outside the timing, as a GEOS caller would hold it.
void BM_GeosSimplify(benchmark::State& state) {
    auto const set = static_cast<std::size_t>(state.range(0));
    Points const& points = setPoints(set);
    GEOSContextHandle_t const context = GEOS_init_r();
    std::vector<double> flat;
    flat.reserve(points.size() * 2);
    for (auto const& p : points) {
        flat.push_back(p.x);
        flat.push_back(p.y);
    }
    GEOSCoordSequence* const sequence =
        GEOSCoordSeq_copyFromBuffer_r(context, flat.data(), static_cast<unsigned int>(points.size()), 0, 0);
    GEOSGeometry* const line = GEOSGeom_createLineString_r(context, sequence);
    int pointsOut = 0;
    for (auto _ : state) {
        GEOSGeometry* const simplified = GEOSSimplify_r(context, line, kSets[set].tolerance);
        pointsOut = GEOSGeomGetNumPoints_r(context, simplified);
        GEOSGeom_destroy_r(context, simplified);
    }
    GEOSGeom_destroy_r(context, line);
    GEOS_finish_r(context);
    report(state, set, static_cast<std::size_t>(pointsOut));
}
#endif

// ---- The route over 21 levels ------------------------------------------------

constexpr int kMaxLevel = 20;
constexpr int kZoomLevels[] = {8, 13, 18};

// The GPS-like track of the simplification file, cut into polylines of 2 to
// 60 points (the route's segments) with three styles, over a world-sized
// quadtree.
struct Route {
    Route() : scene(false, 65536.0, kMaxLevel), lod(scene.view), info("bench") {
        Points const& all = setPoints(4);
        varmo::test::route::addAsSegments(&info, all, 5);
        info.setStyles(RouteScene::patternStyleGroup({6.0f, 12.0f, 9.0f}));
        lod.build(info, kMaxLevel);
        centre = all[all.size() / 2];
    }

    // The camera over the route's middle point, inside the band of `level`.
    varmo::test::route::Frustum const& frustumAt(int level) {
        scene.lookDown(centre.x, centre.y, scene.tiles().getTileInfoPerLevel(level).height * 0.75);
        return scene.camera().getFrustum();
    }

    RouteScene scene;
    LodPolyline lod;
    LineInfo info;
    varmo::test::route::Vector2d centre;
};

Route& route() {
    static Route made;
    return made;
}

void BM_LodBuild(benchmark::State& state) {
    Route& r = route();
    for (auto _ : state) {
        LodPolyline lod(r.scene.view);
        lod.build(r.info, kMaxLevel);
        benchmark::DoNotOptimize(&lod.getLodData(0));
    }
    state.counters["points"] = static_cast<double>(r.lod.getLodData(kMaxLevel).points.size());
    state.counters["segments"] = static_cast<double>(r.info.getLineCount());
}

// The simplification calls of a build and nothing else: level L from the
// segments of level L + 1 with the tolerance the build used.
void BM_LodSimplifyOnly(benchmark::State& state) {
    Route& r = route();
    double const halfWidth = 12.0 * 0.5;
    std::vector<Points> outs(kMaxLevel);
    for (auto _ : state) {
        for (int level = kMaxLevel - 1; level >= 0; --level) {
            auto const& above = r.lod.getLodData(level + 1);
            double const t = r.scene.tiles().getTileInfoPerLevel(level).resolution * halfWidth;
            Points& out = outs[static_cast<std::size_t>(level)];
            out.clear();
            for (auto const& [a, b] : above.segments) {
                PolylineSimplifier::SimplifyDouglasPeucker(&out, above.points.begin() + a,
                                                           above.points.begin() + b + 1, t, 0.25);
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
}

void BM_ExtractVisibleLines(benchmark::State& state) {
    Route& r = route();
    int const level = kZoomLevels[state.range(0)];
    auto const& frustum = r.frustumAt(level);
    auto const& node = *r.lod.getLodData(level).boundNode;
    IPolylineBoundNode::VisibleLines visible;
    std::size_t runs = 0;
    for (auto _ : state) {
        visible.clear();
        node.extractVisibleLines(visible, frustum);
        benchmark::DoNotOptimize(visible.size());
    }
    for (auto const& [segment, list] : visible) {
        runs += list.size();
    }
    state.SetLabel("level " + std::to_string(level));
    state.counters["visible_runs"] = static_cast<double>(runs);
}

void collectLeaves(PolylineBoundNode const& node, std::vector<PolylineBoundNode const*>* leaves) {
    if (node.isLeaf()) {
        leaves->push_back(&node);
        return;
    }
    for (auto const& child : node.getChildren()) {
        collectLeaves(*child, leaves);
    }
}

void BM_ExtractFlatLoop(benchmark::State& state) {
    Route& r = route();
    int const level = kZoomLevels[state.range(0)];
    auto const& frustum = r.frustumAt(level);
    std::vector<PolylineBoundNode const*> leaves;
    collectLeaves(static_cast<PolylineBoundNode const&>(*r.lod.getLodData(level).boundNode), &leaves);
    IPolylineBoundNode::VisibleLines visible;
    std::size_t runs = 0;
    for (auto _ : state) {
        visible.clear();
        for (PolylineBoundNode const* leaf : leaves) {
            if (leaf->getBound()->isInFrustum(frustum)) {
                for (auto const& [segment, run] : leaf->getLines()) {
                    visible[segment].push_back(run);
                }
            }
        }
        benchmark::DoNotOptimize(visible.size());
    }
    for (auto const& [segment, list] : visible) {
        runs += list.size();
    }
    state.SetLabel("level " + std::to_string(level));
    state.counters["visible_runs"] = static_cast<double>(runs);
    state.counters["leaves"] = static_cast<double>(leaves.size());
}

// ---- One route update ------------------------------------------------------

constexpr double kVisibleShares[] = {0.01, 0.10, 1.0};

// The share of the level's points the collector keeps in view.
double visibleShare(Route& r, varmo::test::route::RouteUpdate& update, int level) {
    auto const& data = r.lod.getLodData(level);
    if (!update.collector.collect(data, r.info, r.scene.view)) {
        return 0.0;
    }
    std::size_t points = 0;
    for (std::uint32_t i = 0; i < update.collector.getCollectedDataCount(); ++i) {
        points += update.collector.getCollectedData()[i].points.size();
    }
    return static_cast<double>(points) / static_cast<double>(data.points.size());
}

// Puts the camera over the route's middle at the lowest height (found by
// bisection on its logarithm) whose level shows the wanted share; answers
// the level.
int placeCamera(Route& r, double share) {
    auto& tiles = r.scene.tiles();
    varmo::test::route::RouteUpdate probe(r.scene.view);
    double lo = std::log(tiles.getTileInfoPerLevel(kMaxLevel).height * 0.5);
    double hi = std::log(tiles.getTileInfoPerLevel(0).height * 4.0);
    auto const levelAt = [&](double logHeight) {
        r.scene.settleAt(r.centre.x, r.centre.y, std::exp(logHeight));
        return std::clamp(tiles.getCurrentLevel(), 0, kMaxLevel);
    };
    for (int i = 0; i < 40; ++i) {
        double const mid = 0.5 * (lo + hi);
        int const level = levelAt(mid);
        (visibleShare(r, probe, level) >= share * 0.999 ? hi : lo) = mid;
    }
    return levelAt(hi);
}

struct UpdateSetup {
    int level;
    double share;
};

UpdateSetup setUpUpdate(benchmark::State& state, varmo::test::route::RouteUpdate& update) {
    Route& r = route();
    double const wanted = kVisibleShares[state.range(0)];
    int const level = placeCamera(r, wanted);
    double const share = visibleShare(r, update, level);
    update.run(r.lod.getLodData(level), r.info);
    return {level, share};
}

void reportUpdate(benchmark::State& state, UpdateSetup const& setup, varmo::test::route::RouteUpdate const& update) {
    Route& r = route();
    state.SetLabel("level " + std::to_string(setup.level));
    state.counters["share"] = setup.share;
    state.counters["level_points"] = static_cast<double>(r.lod.getLodData(setup.level).points.size());
    state.counters["lines"] = static_cast<double>(update.tesselator.getInfoCount());
    state.counters["tess_points"] = static_cast<double>(update.tesselator.getPointCount());
    state.counters["df_vertices"] = static_cast<double>(update.sdf.getVertexCount());
    state.counters["pattern_quads"] = static_cast<double>(update.patterns.getVertexCount() / 4);
}

void BM_RouteUpdate(benchmark::State& state) {
    Route& r = route();
    varmo::test::route::RouteUpdate update(r.scene.view);
    UpdateSetup const setup = setUpUpdate(state, update);
    auto const& data = r.lod.getLodData(setup.level);
    for (auto _ : state) {
        update.run(data, r.info);
        benchmark::DoNotOptimize(update.patterns.getVertexCount());
    }
    reportUpdate(state, setup, update);
}

void BM_RouteMakeVerticesOnly(benchmark::State& state) {
    Route& r = route();
    varmo::test::route::RouteUpdate update(r.scene.view);
    UpdateSetup const setup = setUpUpdate(state, update);
    auto const& lines = update.tesselator.getTesselatedPoints();
    int const count = static_cast<int>(update.tesselator.getInfoCount());
    for (auto _ : state) {
        update.sdf.makeVertices(lines, count);
        update.patterns.makeVertices(lines, count, 0);
        benchmark::DoNotOptimize(update.patterns.getVertexCount());
    }
    reportUpdate(state, setup, update);
}

// Fresh memory of the first calls faults pages in; it is not what a
// route update costs.
constexpr double kWarmUp = 0.1;

void registerAll() {
    constexpr auto setCount = static_cast<std::int64_t>(std::size(kSets));
    benchmark::RegisterBenchmark("BM_SimplifyDouglasPeucker", BM_SimplifyDouglasPeucker)
        ->DenseRange(0, setCount - 1)
        ->Unit(benchmark::kMicrosecond)
        ->MinWarmUpTime(kWarmUp);
    benchmark::RegisterBenchmark("BM_Approximate", BM_Approximate)
        ->DenseRange(0, setCount - 1)
        ->Unit(benchmark::kMicrosecond)
        ->MinWarmUpTime(kWarmUp);
#ifdef VARMO_HAVE_GEOS
    benchmark::RegisterBenchmark("BM_GeosSimplify", BM_GeosSimplify)
        ->DenseRange(0, setCount - 1)
        ->Unit(benchmark::kMicrosecond)
        ->MinWarmUpTime(kWarmUp);
#endif
    benchmark::RegisterBenchmark("BM_LodBuild", BM_LodBuild)
        ->Unit(benchmark::kMillisecond)
        ->MinWarmUpTime(kWarmUp);
    benchmark::RegisterBenchmark("BM_LodSimplifyOnly", BM_LodSimplifyOnly)
        ->Unit(benchmark::kMillisecond)
        ->MinWarmUpTime(kWarmUp);
    benchmark::RegisterBenchmark("BM_ExtractVisibleLines", BM_ExtractVisibleLines)
        ->DenseRange(0, 2)
        ->Unit(benchmark::kMicrosecond)
        ->MinWarmUpTime(kWarmUp);
    benchmark::RegisterBenchmark("BM_ExtractFlatLoop", BM_ExtractFlatLoop)
        ->DenseRange(0, 2)
        ->Unit(benchmark::kMicrosecond)
        ->MinWarmUpTime(kWarmUp);
    benchmark::RegisterBenchmark("BM_RouteUpdate", BM_RouteUpdate)
        ->DenseRange(0, 2)
        ->Unit(benchmark::kMicrosecond)
        ->MinWarmUpTime(kWarmUp);
    benchmark::RegisterBenchmark("BM_RouteMakeVerticesOnly", BM_RouteMakeVerticesOnly)
        ->DenseRange(0, 2)
        ->Unit(benchmark::kMicrosecond)
        ->MinWarmUpTime(kWarmUp);
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    return varmo::bench::runWithRatios(argc, argv,
                                       {{"BM_SimplifyDouglasPeucker", "BM_GeosSimplify"},
                                        {"BM_Approximate", "BM_GeosSimplify"},
                                        {"BM_LodBuild", "BM_LodSimplifyOnly"},
                                        {"BM_ExtractVisibleLines", "BM_ExtractFlatLoop"},
                                        {"BM_RouteUpdate", "BM_RouteMakeVerticesOnly"}});
}
