// The collector's frustum entry per mesh against the bare box-in-frustum
// test on the same boxes, and filling a collector with one frame's
// renderables against pushing them into a reserved vector.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "support/SceneDoubles.h"
#include "varmo/graphics/renderable/RenderableMeshpart.h"
#include "varmo/math/intersection/IntersectionT.h"
#include "varmo/physics/bound/AxisAlignedBoundingBox.h"
#include "varmo/scene/mesh/Mesh.h"
#include "varmo/scene/node/camera/Camera.h"
#include "varmo/scene/traverser/ShapeCollector.h"

namespace {

using namespace varmo;
using V3 = math::algebra::Vector3T<double, double>;
using Box = math::primitive::AxisAlignedBoxT<double, double>;
using X = math::intersection::IntersectionT<double, double>;

// Serves both as the number of meshes or renderables handled in one iteration and as the divisor
// for the per-item time, so the two must stay equal.
constexpr int kCount = 10'000;

// A camera 1000 m up looking down, and boxes scattered over twice the ground
// it sees, so about a quarter of them are in view.
struct MeshField {
    // Created by its member initializer, before the constructor body positions it. The boxes and
    // meshes below run in parallel: the same index refers to the same bound.
    std::shared_ptr<scene::node::camera::Camera> camera = std::make_shared<scene::node::camera::Camera>();
    std::vector<Box> boxes;
    std::vector<std::shared_ptr<scene::mesh::IMesh const>> meshes;

    MeshField() {
        camera->setPosition(V3(0, 0, 1000));
        // The update follows the move so that the frustum read later belongs to the new position.
        camera->updateTransform();
        // The fixed seed gives both benchmarks the same boxes within one build. Counts may still
        // differ between toolchains, since the distributions' algorithm and the order in which
        // constructor arguments are evaluated are left to the implementation.
        std::mt19937 random(7);
        std::uniform_real_distribution<double> place(-1200.0, 1200.0);
        std::uniform_real_distribution<double> size(5.0, 60.0);
        for (int i = 0; i < kCount; ++i) {
            V3 const min(place(random), place(random), 0.0);
            // The sizes are positive, at least 5, so max lies above min on each axis. The boxes
            // stand on the plane z = 0.
            V3 const max = min + V3(size(random), size(random), size(random));
            auto bound = std::make_shared<physics::bound::AxisAlignedBoundingBox>();
            bound->fromExtremes(min, max);
            boxes.push_back(bound->getBox());
            auto mesh = std::make_shared<scene::mesh::Mesh>();
            mesh->setPhysicsModel(std::make_shared<test::BoundPhysicsModel>(bound));
            meshes.push_back(mesh);
        }
    }
};

void perMesh(benchmark::State& state) {
    // The rate flag multiplies the count by the iterations and divides by the elapsed time, and
    // the invert flag turns that into time per item. An iteration of 1 ms over 10,000 items is
    // reported as 100 ns.
    state.counters["per_item"] = benchmark::Counter(
        kCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_EnterMeshWithFrustumCheck(benchmark::State& state) {
    MeshField field;
    scene::traverser::ShapeCollector collector(3000);
    collector.setCamera(field.camera);
    int entered = 0;
    for (auto _ : state) {
        // Starts again for each pass, so the counter published after the loop is the result of a
        // single pass and does not grow with the number of iterations.
        entered = 0;
        for (auto const& mesh : field.meshes) {
            entered += collector.enterMesh(mesh);
        }
        benchmark::DoNotOptimize(entered);
    }
    state.counters["entered"] = entered;
    perMesh(state);
}

void BM_BareFrustumBoxTest(benchmark::State& state) {
    MeshField field;
    // Refers to the frustum inside the camera. The field owns the camera and nothing moves it
    // during the loop, so the reference keeps its value.
    auto const& frustum = field.camera->getFrustum();
    int entered = 0;
    for (auto _ : state) {
        entered = 0;
        for (auto const& box : field.boxes) {
            entered += X::Intersect(frustum, box);
        }
        benchmark::DoNotOptimize(entered);
    }
    // Published under the same name as in the mesh benchmark, so the two counts can be compared: a
    // difference means the two tests disagree on some boxes.
    state.counters["entered"] = entered;
    perMesh(state);
}

std::vector<std::shared_ptr<graphics::renderable::IRenderable const>> makeRenderables() {
    std::vector<std::shared_ptr<graphics::renderable::IRenderable const>> renderables;
    for (int i = 0; i < kCount; ++i) {
        renderables.push_back(std::make_shared<graphics::renderable::RenderableMeshpart>());
    }
    return renderables;
}

void BM_FillCollectorPerFrame(benchmark::State& state) {
    auto const renderables = makeRenderables();
    scene::traverser::ShapeCollector collector(3000);
    for (auto _ : state) {
        // Without the reset the renderables of earlier passes would still be in the collector, and
        // later iterations would measure an ever longer list.
        collector.reset();
        for (auto const& renderable : renderables) {
            collector.addRenderable(renderable);
        }
        benchmark::DoNotOptimize(collector.getRenderables().data());
    }
    perMesh(state);
}

void BM_PushBackIntoReservedVector(benchmark::State& state) {
    auto const renderables = makeRenderables();
    std::vector<std::shared_ptr<graphics::renderable::IRenderable const>> list;
    // Reserving once is enough because clear keeps the capacity. No push_back reallocates, which
    // leaves the copying and releasing of shared pointers as the main cost.
    list.reserve(kCount);
    for (auto _ : state) {
        list.clear();
        for (auto const& renderable : renderables) {
            list.push_back(renderable);
        }
        benchmark::DoNotOptimize(list.data());
    }
    perMesh(state);
}

}  // namespace

BENCHMARK(BM_EnterMeshWithFrustumCheck);
BENCHMARK(BM_BareFrustumBoxTest);
BENCHMARK(BM_FillCollectorPerFrame);
BENCHMARK(BM_PushBackIntoReservedVector);
