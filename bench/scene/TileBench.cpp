// The quadtree update along a camera path against the same number of node
// frustum tests done in a flat loop, and the two per-request lookups.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "scene/TileFixture.h"
#include "varmo/physics/bound/AxisAlignedBoundingBox.h"

namespace {

using namespace varmo;
using scene::testing::TileFixture;
using Vector3 = scene::node::Vector3;

// Counts the nodes an update visits.
class CountingTraverser : public scene::traverser::TileTraverser {
public:
    // Counts before delegating, so nodes that the base class then rejects are included. Returning
    // the base result leaves the traversal unchanged.
    bool enterNode(NodePtr const& node) override {
        ++visited;
        return TileTraverser::enterNode(node);
    }
    // Keeps adding up over updates until the benchmark sets it back to zero.
    std::int64_t visited = 0;
};

struct Pose {
    double x, y;
    int level;
    double heading, tilt;
};

// Zoom from level 2 to 16, pan, tilt to 60 degrees and rotate.
std::vector<Pose> CameraPath() {
    // Holds 59 poses: 15 zoom levels, 10 pan steps, 10 tilt steps and 24 headings.
    std::vector<Pose> path;
    double const x = 1.2e6;
    double const y = 4.1e6;
    for (int level = 2; level <= 16; ++level) {
        path.push_back({x, y, level, 0, 0});
    }
    for (int i = 1; i <= 10; ++i) {
        path.push_back({x + i * 150.0, y - i * 90.0, 16, 0, 0});
    }
    for (int tilt = 6; tilt <= 60; tilt += 6) {
        // The offsets are those of the last pan step, 10 * 150 and 10 * 90, so tilting and turning
        // start where the pan ended and the path does not jump.
        path.push_back({x + 1500.0, y - 900.0, 16, 0, static_cast<double>(tilt)});
    }
    for (int heading = 15; heading <= 360; heading += 15) {
        path.push_back({x + 1500.0, y - 900.0, 16, static_cast<double>(heading), 60});
    }
    return path;
}

void BM_TileUpdateAlongPath(benchmark::State& state) {
    // Shared with the fixture, so the benchmark can read the count of the traverser that the
    // updates run through.
    auto const walker = std::make_shared<CountingTraverser>();
    TileFixture f(TileFixture::WorldOption(), false, walker);
    auto const path = CameraPath();
    std::size_t i = 0;
    std::int64_t updates = 0;
    walker->visited = 0;
    for (auto _ : state) {
        auto const& pose = path[i];
        i = (i + 1) % path.size();
        // Placing the camera is kept out of the measurement; the tile update alone is timed.
        state.PauseTiming();
        f.place(pose.x, pose.y, pose.level, pose.heading, pose.tilt);
        state.ResumeTiming();
        f.update();
        ++updates;
    }
    // An average over the updates made. The path is repeated for as long as the benchmark runs, so
    // a run that stops partway through weights the early poses more heavily.
    state.counters["nodes_per_update"] =
        benchmark::Counter(static_cast<double>(walker->visited) / static_cast<double>(updates));
}
BENCHMARK(BM_TileUpdateAlongPath)->Unit(benchmark::kMicrosecond);

// The reference: one frustum test per visited node, the nodes' boxes in a
// flat array, over the same path.
void BM_FlatFrustumTestsReference(benchmark::State& state) {
    auto const walker = std::make_shared<CountingTraverser>();
    TileFixture f(TileFixture::WorldOption(), false, walker);
    auto const path = CameraPath();
    struct Frame {
        math::primitive::FrustumT<double, double> frustum;
        std::vector<physics::bound::AxisAlignedBoundingBox> boxes;
    };
    std::vector<Frame> frames;
    for (auto const& pose : path) {
        f.place(pose.x, pose.y, pose.level, pose.heading, pose.tilt);
        // Reset for each pose, so that after the update the count is the number of nodes visited
        // for this frame alone.
        walker->visited = 0;
        f.update();
        // The frustum is copied into the frame, because placing the next pose changes the camera's
        // own.
        Frame frame{f.camera().getFrustum(), {}};
        frame.boxes.resize(static_cast<std::size_t>(walker->visited));
        std::size_t k = 0;
        // The registry supplies as many boxes as the update visited nodes, taken in registry
        // order. The check stops the loop before it writes past the end when the registry holds
        // more entries.
        for (auto const& [key, entry] : f.tiles->getRegistry()) {
            if (k == frame.boxes.size()) {
                break;
            }
            frame.boxes[k++].fromExtremes(entry.node->getBound()->getMin(), entry.node->getBound()->getMax());
        }
        frames.push_back(std::move(frame));
    }
    std::size_t i = 0;
    for (auto _ : state) {
        auto const& frame = frames[i];
        i = (i + 1) % frames.size();
        int inView = 0;
        for (auto const& box : frame.boxes) {
            inView += box.isInFrustum(frame.frustum) ? 1 : 0;
        }
        benchmark::DoNotOptimize(inView);
    }
}
BENCHMARK(BM_FlatFrustumTestsReference)->Unit(benchmark::kMicrosecond);

void BM_FindNodeOrParent(benchmark::State& state) {
    TileFixture f;
    f.place(1.2e6, 4.1e6, 16, 0, 60);
    f.update();
    std::vector<scene::terrain::TileKey> keys;
    for (auto const& [key, entry] : f.tiles->getRegistry()) {
        auto const [l, r, c] = key;
        // Names a tile three levels further down, where one tile spans 8 by 8, so 5 and 3 pick a
        // descendant inside it. The key {4, 2, 3} becomes {7, 21, 27}. An ancestor is thus
        // registered even where the tile itself is not.
        keys.push_back({l + 3, r * 8 + 5, c * 8 + 3});
    }
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.tiles->findNodeOrParent(keys[i]).get());
        i = (i + 1) % keys.size();
    }
}
BENCHMARK(BM_FindNodeOrParent);

void BM_TileAddress(benchmark::State& state) {
    TileFixture f;
    auto const data = std::make_shared<scene::terrain::TileUriFuncData>();
    data->templates = {"https://t0.tiles.test/base/[z]/[x]/[y].w8q", "https://t1.tiles.test/base/[z]/[x]/[y].w8q"};
    data->suffix = "?v=7";
    auto const address = f.tiles->getTileUriFunc(data);
    std::int32_t column = 0;
    for (auto _ : state) {
        // The mask keeps the column between 0 and 65535, the range of a quadtree at level 16, and
        // returns to 0 after 65535. Successive calls therefore ask for different tiles.
        auto uri = (*address)(scene::terrain::TileKey{16, 25873, column++ & 0xffff}, "");
        benchmark::DoNotOptimize(uri);
    }
}
BENCHMARK(BM_TileAddress);

}  // namespace
