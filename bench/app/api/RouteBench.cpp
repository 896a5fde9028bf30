// One drawn frame of a shown route: the route components' update of a
// 10,000-point route with two line styles and a pattern on a 1280 x 720 view
// at levels 10 and 16 (BM_RouteComponentsUpdate: visible runs, round-join
// tessellation, distance-field and pattern vertices, buffer checks and the
// upload to the OpenGL ES device on Mesa), beside the same collect,
// tessellate and vertex calls on the same levels of detail without the
// components (BM_RouteGeometryOnly: what the route objects add is the
// difference), and the upload alone of what one update fills
// (BM_RouteUploadOnly: its share of the frame). The frame budget of a route
// is 2 ms of CPU time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Before the route scene: its graphics doubles open a namespace that this
// header would otherwise resolve its names into.
#include "graphics/gles/OffscreenDevice.h"
// clang-format off
#include "geometry/RatioReporter.h"
#include "geometry/RouteTestSupport.h"
// clang-format on
#include "support/ScopedTempDir.h"
#include "support/TestEngine.h"
#include "varmo/app/api/route/component/RouteComponents.h"
#include "varmo/app/api/route/style/RouteStyle.h"
#include "varmo/geometry/line/lod/ILodPolyline.h"
#include "varmo/geometry/line/renderable/IPatternToVertices.h"
#include "varmo/geometry/line/renderable/IPolylineToVertices.h"
#include "varmo/geometry/style/IStylesSet.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/image/ImageData.h"

namespace {

using namespace varmo;
using app::api::route::RouteData;
using app::api::route::RoutePointsData;
using app::api::route::component::RouteComponents;
using app::api::route::component::StreamMeshBuffers;
using app::api::route::style::RouteMultiStyleDatas;
using app::api::route::style::RouteStyle;
using app::api::route::style::RouteStyleData;
using test::route::Vector2d;

constexpr std::size_t kPoints = 10000;
constexpr std::size_t kSegmentPoints = 2000;
constexpr int kLevels[] = {10, 16};

RouteStyleData entry(unsigned color, int patternIndex) {
    RouteStyleData data;
    data.color = image::Color(color);
    data.width = 8.0f;
    data.patternIndex = patternIndex;
    return data;
}

// A winding 50 km route of 10,000 points 5 m apart, cut into segments of
// 2,000 points that share their ends, styled 0 and 1 in turn; style 0 carries
// a 16-pixel pattern every 32 pixels.
struct Rig {
    Rig() : scene(false, 65536.0, 20) {
        std::string why;
        gpu = test::gles::OffscreenDevice::Make(why);
        if (!gpu) {
            std::fprintf(stderr, "no OpenGL ES: %s\n", why.c_str());
            std::exit(1);
        }
        scene.view.setGraphicsDevice(gpu->device.get());
        scene.view.setViewport({0, 0, 1280, 720});
        stylesSet->initialize();

        RouteMultiStyleDatas datas;
        datas.id = "bench";
        auto& pattern = datas.patterns.emplace_back();
        pattern.pattern = std::make_shared<image::ImageData>(16u, 16u, image::PixelFormat::RGBA8888);
        pattern.pattern->fillColor(image::Color(0xFF00FFFFu));
        pattern.distance = 32.0f;
        datas.styles = {{entry(0xFF0000FFu, 0)}, {entry(0x0000FFFFu, -1)}};
        style = std::make_shared<RouteStyle>(&engine, &scene.view, datas, stylesSet);
        style->initialize();

        std::vector<Vector2d> track;
        track.reserve(kPoints);
        Vector2d at(1.0e6, 2.0e6);
        for (std::size_t i = 0; i < kPoints; ++i) {
            double const heading = 0.8 * std::sin(double(i) / 150.0) + 0.3 * std::sin(double(i) / 23.0);
            at = Vector2d(at.x + 5.0 * std::cos(heading), at.y + 5.0 * std::sin(heading));
            track.push_back(at);
        }
        middle = track[kPoints / 2];
        std::vector<RoutePointsData> segments;
        for (std::size_t start = 0; start + 1 < kPoints; start += kSegmentPoints) {
            std::size_t const end = std::min(kPoints - 1, start + kSegmentPoints);
            segments.push_back({{track.begin() + long(start), track.begin() + long(end) + 1},
                                static_cast<std::int32_t>(segments.size() % 2)});
        }
        components = std::make_shared<RouteComponents>(&engine, &scene.view, RouteData{"bench", 0, segments, style});
        std::thread worker([this] { components->initialize(); });
        worker.join();
        components->enable();
    }
    ~Rig() {
        components->release();
        components.reset();
        stylesSet->release(gpu->device.get());
        scene.view.setGraphicsDevice(nullptr);
    }

    // The camera over the route's middle, inside the band of `level`;
    // answers the level the tile system draws.
    int lookAt(int level) {
        scene.settleAt(middle.x, middle.y, scene.tiles().getTileInfoPerLevel(level).height * 0.75);
        return scene.tiles().getCurrentLevel();
    }

    std::unique_ptr<test::gles::OffscreenDevice> gpu;
    test::route::RouteScene scene;
    test::ScopedTempDir dir{"route-bench"};
    test::TestEngine engine{dir.path(), dir.path()};
    std::shared_ptr<geometry::style::IStylesSet> stylesSet = geometry::factory::StyleFactory::CreateStylesSet();
    std::shared_ptr<RouteStyle> style;
    std::shared_ptr<RouteComponents> components;
    Vector2d middle;
};

Rig& rig() {
    static Rig made;
    return made;
}

void report(benchmark::State& state, int level) {
    auto const& c = *rig().components;
    state.SetLabel("level " + std::to_string(level));
    state.counters["line_vertices"] = c.getLineVertexMaker()->getVertexCount();
    state.counters["line_indices"] = c.getLineVertexMaker()->getIndexCount();
    state.counters["pattern_quads"] = c.getPatternVertexMaker()->getVertexCount() / 4;
}

int setUp(benchmark::State& state) {
    int const level = rig().lookAt(kLevels[state.range(0)]);
    // Buffers grown and the upload path warm before timing.
    rig().components->update();
    rig().components->update();
    return level;
}

void BM_RouteComponentsUpdate(benchmark::State& state) {
    int const level = setUp(state);
    auto& components = *rig().components;
    for (auto _ : state) {
        components.update();
    }
    report(state, level);
}

void BM_RouteGeometryOnly(benchmark::State& state) {
    int const level = setUp(state);
    auto const& components = *rig().components;
    test::route::RouteUpdate update(rig().scene.view);
    auto const& data = components.getLodPolyline()->getLodData(level);
    for (auto _ : state) {
        benchmark::DoNotOptimize(update.run(data, components.getLineInfo()));
    }
    report(state, level);
}

void upload(StreamMeshBuffers const& buffers, int vertices, int indices) {
    if (vertices > 0) {
        buffers.vertices->upload(buffers.vertexBytes, 0, std::min<unsigned>(buffers.vertices->getCount(), vertices));
    }
    if (indices > 0) {
        buffers.indices->upload(buffers.indexBytes, 0, std::min<unsigned>(buffers.indices->getCount(), indices));
    }
}

void BM_RouteUploadOnly(benchmark::State& state) {
    int const level = setUp(state);
    auto const& c = *rig().components;
    auto const* line = c.getLineVertexMaker();
    auto const* pattern = c.getPatternVertexMaker();
    for (auto _ : state) {
        upload(c.getLineBuffers(), line->getVertexCount(), line->getIndexCount());
        upload(c.getPatternBuffers(), pattern->getVertexCount(), pattern->getIndexCount());
    }
    report(state, level);
}

constexpr double kWarmUp = 0.2;

}  // namespace

int main(int argc, char** argv) {
    for (auto const& [name, function] : {std::pair{"BM_RouteComponentsUpdate", &BM_RouteComponentsUpdate},
                                         std::pair{"BM_RouteGeometryOnly", &BM_RouteGeometryOnly},
                                         std::pair{"BM_RouteUploadOnly", &BM_RouteUploadOnly}}) {
        benchmark::RegisterBenchmark(name, function)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(kWarmUp);
    }
    return varmo::bench::runWithRatios(argc, argv,
                                       {{"BM_RouteComponentsUpdate", "BM_RouteGeometryOnly"},
                                        {"BM_RouteUploadOnly", "BM_RouteComponentsUpdate"}});
}
