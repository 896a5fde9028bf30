// Picking costs: a ray against a 10k-triangle mesh through the triangles
// model and the default hierarchy, beside the math library's triangle test
// looping over the same triangles (per_triangle is the time per triangle);
// and one pick over 5 layers of 100 meshes each (per_pick).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/SceneDoubles.h"
#include "support/TestRenderView.h"
#include "varmo/math/intersection/IntersectionT.h"
#include "varmo/physics/IPhysicsModel.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/physics/chunk/IChunk.h"
#include "varmo/physics/factory/PhysicsFactory.h"
#include "varmo/physics/pick/Collision.h"
#include "varmo/physics/pick/ICollisions.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/pick/NearestPicker.h"

namespace {

using varmo::physics::IPhysicsModel;
using varmo::physics::chunk::IChunk;
using varmo::physics::factory::PhysicsFactory;
using varmo::physics::pick::Collision;
using varmo::scene::factory::ShapeFactory;
using Vector3 = varmo::math::algebra::Vector3T<double, double>;
using Vertex = varmo::math::algebra::Vector4T<float, float>;
using Ray = varmo::math::intersection::RayT<double, double>;
using Intersection = varmo::math::intersection::IntersectionT<double, double>;

// The 71 x 71 grid has 5041 vertices, which 16-bit indices can address.
constexpr int kGrid = 71;  // 70 x 70 quads = 9800 triangles, plus 200 more below
constexpr int kTriangles = 10000;

// kIsRate divides the count by the elapsed time and kInvert turns that over, giving seconds per
// item: 1000 iterations of 10000 triangles in 0.5 s come to 50 ns.
void setPer(benchmark::State& state, char const* name, double perIteration) {
    state.counters[name] = benchmark::Counter(double(state.iterations()) * perIteration,
                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

Ray downAt(double x, double y) {
    Ray ray(Vector3(x, y, 1000), Vector3(0, 0, -1));
    ray.updateRayProperties();
    ray.farDistance = 1e9;
    return ray;
}

// 10k triangles over a gently sloped field, split into `chunks` chunks of
// rows; a ray straight down through the middle crosses every chunk's bound
// only when there is one chunk.
struct Field {
    explicit Field(int chunks) {
        std::vector<Vertex> vertices;
        for (int y = 0; y < kGrid; ++y) {
            for (int x = 0; x < kGrid; ++x) {
                vertices.emplace_back(float(x), float(y), float(0.01 * x), 0.0f);
            }
        }
        std::vector<std::uint16_t> all;
        for (int y = 0; y + 1 < kGrid; ++y) {
            for (int x = 0; x + 1 < kGrid; ++x) {
                auto const i = static_cast<std::uint16_t>(y * kGrid + x);
                auto const right = static_cast<std::uint16_t>(i + 1);
                auto const up = static_cast<std::uint16_t>(i + kGrid);
                auto const diagonal = static_cast<std::uint16_t>(up + 1);
                // Both triangles run counter-clockwise seen from above, so they face the ray that
                // comes down.
                all.insert(all.end(), {i, right, diagonal, i, diagonal, up});
            }
        }
        // Fill up to 10k with triangles under the field that face away.
        while (all.size() < std::size_t(kTriangles) * 3) {
            // Vertices 0, 72 and 1 are the first quad's lower triangle wound the other way. It is
            // added 200 times, which takes the list from 29400 to 30000 indices, and it lies in a
            // corner far from the ray, so it adds tests without changing the hit.
            all.insert(all.end(), {0, std::uint16_t(kGrid + 1), 1});
        }
        for (std::size_t t = 0; t < all.size(); t += 3) {
            auto const& a = vertices[all[t]];
            auto const& b = vertices[all[t + 1]];
            auto const& c = vertices[all[t + 2]];
            triangles.push_back({Vector3(a.x, a.y, a.z), Vector3(b.x, b.y, b.z), Vector3(c.x, c.y, c.z)});
        }
        mesh = ShapeFactory::CreateMesh();
        // Rounds up to whole triangles so that none is split between chunks: 10000 over 100 chunks
        // gives 100 triangles, or 300 indices. A row has 140 triangles, so such a chunk can end in
        // mid-row. chunks must be at least 1, since it is the divisor.
        std::size_t const perChunk = (all.size() / 3 + chunks - 1) / chunks * 3;
        for (std::size_t first = 0; first < all.size(); first += perChunk) {
            std::size_t const last = std::min(all.size(), first + perChunk);
            auto chunk = ShapeFactory::CreateChunk(2);
            chunk->setVertices(vertices);
            chunk->setIndices(std::vector<std::uint16_t>(all.begin() + first, all.begin() + last));
            // The bound covers the vertices the chunk's triangles use.
            auto const& bound = chunk->getBound();
            // Every chunk holds the full vertex list, so its indices need no renumbering, but a
            // bound over that list would span the entire field. With 100 chunks, counted from 0,
            // the ray at (35.3, 35.6) lies in the bounds of chunks 49 and 50, because chunk 50
            // holds the end of one row and the start of the next and so spans the full width.
            bound->reset();
            for (std::size_t k = first; k < last; ++k) {
                auto const& v = vertices[all[k]];
                bound->extendPoint(Vector3(v.x, v.y, v.z));
            }
            mesh->addChunk(chunk);
        }
        model = PhysicsFactory::CreatePhysicsModel(0, 2);
        model->setRoot(PhysicsFactory::CreateBVH(nullptr, 0, 2));
        mesh->setPhysicsModel(model);
        shape = ShapeFactory::CreateShape();
        shape->addMesh(mesh);
        shape->updateTransform();
    }

    struct Triangle {
        Vector3 a, b, c;
    };
    std::vector<Triangle> triangles;
    std::shared_ptr<varmo::scene::mesh::IMesh> mesh;
    std::shared_ptr<IPhysicsModel> model;
    std::shared_ptr<varmo::scene::node::shape::IShape> shape;
};

void BM_TrianglesModelRay(benchmark::State& state) {
    Field const field(static_cast<int>(state.range(0)));
    // Falls in quad (35, 35), off its edges and its diagonal, so exactly one triangle lies under
    // the ray.
    Ray const ray = downAt(35.3, 35.6);
    Collision collision;
    for (auto _ : state) {
        bool const hit = field.model->intersectRay(&collision, ray);
        benchmark::DoNotOptimize(hit);
        benchmark::DoNotOptimize(collision.distance);
    }
    // Divides by all 10000 triangles even when the hierarchy skips chunks, so with 100 chunks the
    // figure is the cost of the query spread over the mesh, not the price of one triangle test.
    setPer(state, "per_triangle", kTriangles);
}
BENCHMARK(BM_TrianglesModelRay)->Arg(1)->Arg(100)->ArgName("chunks");

void BM_MathTriangleLoop(benchmark::State& state) {
    Field const field(1);
    Ray const ray = downAt(35.3, 35.6);
    for (auto _ : state) {
        // Keeps the smallest distance without stopping at the first hit, so each pass tests all
        // 10000.
        double nearest = std::numeric_limits<double>::max();
        for (auto const& t : field.triangles) {
            double d = 0.0;
            if (Intersection::Intersect(&d, ray, t.a, t.b, t.c) && d < nearest) {
                nearest = d;
            }
        }
        benchmark::DoNotOptimize(nearest);
    }
    setPer(state, "per_triangle", kTriangles);
}
BENCHMARK(BM_MathTriangleLoop);

// 5 layers x 100 meshes of a 20 m box each (12 triangles) on a 10 x 10 grid;
// the ray comes down on one box per layer.
void BM_PickFiveLayers(benchmark::State& state) {
    // Declared first so that it is destroyed last: the hierarchies and the picker are given this
    // view by address or reference.
    varmo::test::TestRenderView view;
    std::vector<std::shared_ptr<varmo::test::RecordingLayer>> layers;
    std::vector<std::shared_ptr<varmo::scene::node::shape::IShape>> shapes;
    std::vector<std::string> names;
    for (int l = 0; l < 5; ++l) {
        auto layer = std::make_shared<varmo::test::RecordingLayer>("layer" + std::to_string(l));
        view.getSceneManager()->addLayer(layer, false);
        layers.push_back(layer);
        names.push_back(layer->getId());
    }
    // Vertices 0 to 3 are the base at z 0 and 4 to 7 the top at z 20, in the same order. The faces
    // wind counter-clockwise seen from outside.
    std::vector<Vertex> const box{{-10, -10, 0, 0}, {10, -10, 0, 0}, {10, 10, 0, 0}, {-10, 10, 0, 0},
                                  {-10, -10, 20, 0}, {10, -10, 20, 0}, {10, 10, 20, 0}, {-10, 10, 20, 0}};
    std::vector<std::uint16_t> const faces{4, 5, 6, 4, 6, 7, 0, 2, 1, 0, 3, 2, 0, 1, 5, 0, 5, 4,
                                           1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
    view.extractScene();
    for (int l = 0; l < 5; ++l) {
        for (int m = 0; m < 100; ++m) {
            auto chunk = ShapeFactory::CreateChunk(2);
            chunk->setVertices(box);
            chunk->setIndices(faces);
            auto mesh = ShapeFactory::CreateMesh();
            mesh->addChunk(chunk);
            mesh->addRenderable(ShapeFactory::CreateRenderable());
            auto model = PhysicsFactory::CreatePhysicsModel(0, 2);
            model->setRoot(PhysicsFactory::CreateBVH(&view, 0, 2));
            mesh->setPhysicsModel(model);
            auto shape = ShapeFactory::CreateShape();
            shape->addMesh(mesh);
            // Mesh 54 goes to column 4, row 5, at (200, 250). Boxes are 20 wide on a spacing of
            // 50, so the ray at (203, 251) meets that box alone in each layer. Their tops are at
            // 20, 25, 30, 35 and 40, which makes the one in layer4 the nearest.
            shape->setPosition(Vector3((m % 10) * 50.0, (m / 10) * 50.0, l * 5.0));
            shape->updateTransform();
            shape->extractScene(layers[l]->getShapeCollector());
            shapes.push_back(shape);
        }
    }
    varmo::scene::pick::NearestPicker picker(view);
    picker.setFireEvent(false);
    Ray const ray = downAt(203, 251);
    for (auto _ : state) {
        auto const& result = picker.pickRay(ray, names, 0);
        benchmark::DoNotOptimize(result->getCollisionCount());
    }
    // Five boxes lie under the ray, so a count of exactly 1 shows that the picker narrowed them to
    // a single result. The check runs after the timed loop and also fails on more than one.
    if (picker.pickRay(ray, names, 0)->getCollisionCount() != 1) {
        state.SkipWithError("the pick found nothing");
    }
    setPer(state, "per_pick", 1);
}
BENCHMARK(BM_PickFiveLayers);

}  // namespace
