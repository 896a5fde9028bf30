/*
 * Times the effect parameter resolver on a made-up frame and sets two plain loops over the same
 * matrices beside it. The lens, camera, scene manager, view and mesh classes override the engine's
 * with answers from simple members. scene() builds the seeded random frame on first use and keeps
 * it, and Plain copies its numbers into flat arrays for the two reference loops. On the resolver's
 * side the order is beginView once per frame, setRenderable once per renderable, then resolve for
 * each parameter.
 */
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "varmo/base/event/EventDispatcherBase.h"
#include "varmo/base/object/ObjectBase.h"
#include "varmo/graphics/effect/EffectParameterResolver.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/renderable/RenderableMeshpart.h"
#include "varmo/graphics/view/Viewport.h"
#include "varmo/scene/CameraLensOf.h"
#include "varmo/scene/DefaultSceneManager.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/mesh/Mesh.h"
#include "varmo/scene/node/camera/Camera.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/traverser/IShapeCollector.h"
#include "varmo/view/IRenderView.h"

// Resolving the values of eight shader parameters for 10k renderables, as a
// pass does per frame: u_mvp, u_mv, u_m, u_translation, u_scale (reserved,
// from each model transform), u_viewport (view-dependent), u_diffuse_color
// (the material) and u_view_info (the view). Two products of 4x4 double
// matrices per renderable (V x M', then P x that) are the arithmetic that
// cannot be avoided: 128 multiply-adds per renderable, 1.28M per run.
//
// References in the same run:
// - BM_FloorProductsOnly: just those two products per renderable, nothing
//   else: the multiply-add floor.
// - BM_HandWrittenSameOutputs: the same eight values written by a loop with
//   the inputs in plain arrays: no lookups, no virtual calls, no logging path.

namespace {

using namespace varmo;
using graphics::effect::EffectParameterResolver;
using graphics::effect::EffectParameterType;
using Matrix4d = math::algebra::Matrix4T<double, double>;
using Vector3d = math::algebra::Vector3T<double, double>;
using Vector4f = math::algebra::Vector4T<float, float>;

// Also the number of items each benchmark reports per iteration, so items per second means
// renderables per second in all three.
constexpr int kRenderables = 10'000;

// Fixed answers, so that no lens arithmetic enters the times. Only the projection matrix is
// replaced, once, by Scene10k.
class Lens : public base::object::ObjectBase<scene::node::camera::lense::ILense> {
public:
    Vector3 project(Vector3 const& v) const override { return v; }
    Vector3 unproject(Vector3 const& v) const override { return v; }
    bool buildTransform() override { return false; }
    double getTanWeight() const override { return 0.4; }
    double getCosWeight() const override { return 0.9; }
    int getType() const override { return 0; }
    void setNear(double) override {}
    double getNear() const override { return 1.0; }
    void setFar(double) override {}
    double getFar() const override { return 5000.0; }
    void setFov(double) override {}
    double getFov() const override { return 0.8; }
    void setAspectRatio(double) override {}
    double getAspectRatio() const override { return 0.56; }
    Matrix4d const& getProjectionTransform() const override { return projection; }
    Matrix4d const& getUnprojectionTransform() const override { return projection; }
    void setUseFovY(bool) override {}
    bool getUseFovY() const override { return true; }
    Matrix4d projection = Matrix4d::Identity();
};

// A real camera that answers with the fixed lens.
class Camera : public scene::node::camera::Camera {
public:
    // Returns a new shared_ptr converted from `lens`, so a call costs a reference count change.
    // The member keeps the lens alive after the caller drops its copy.
    std::shared_ptr<scene::node::camera::lense::ILense> getLense() const override { return lens; }
    std::shared_ptr<Lens> lens = std::make_shared<Lens>();
};

// A real scene manager with that camera.
class Scene : public scene::DefaultSceneManager {
public:
    // Scene10k casts the camera back to the class above with static_cast, which checks nothing, so
    // a camera of another type must not be set here.
    Scene() : DefaultSceneManager(nullptr) { setCamera(std::make_shared<Camera>()); }
};

class Viewport : public varmo::graphics::view::Viewport {
public:
    Viewport() : varmo::graphics::view::Viewport(Rectangle(0, 0, 1170, 2532)) {}
};

// Only what a pass reads is answered; the rest is never called here.
class RenderView : public base::event::EventDispatcherBase<varmo::view::IRenderView> {
public:
    Vector3 project(Vector3 const& v) const override { return v; }
    Vector2 project2d(Vector3 const& v) const override { return {v.x, v.y}; }
    void unproject(Ray*, Vector2 const&) const override {}
    Vector3 getViewCenterPosition() const override { return center; }
    Vector3 getViewPosition(Vector2 const&) const override { return center; }
    scene::traverser::IShapeCollector* getShapeCollector(std::string const&) const override {
        return nullptr;
    }
    std::shared_ptr<scene::ISceneManager> const& getSceneManager() const override { return scene; }
    ::varmo::graphics::renderable::IRenderableCollection const* getRenderableCollection(
        std::string const& name) const override {
        return getShapeCollector(name);
    }
    // Goes through the scene's camera, so the projection that Scene10k stores in the lens is meant
    // to reach the resolver this way.
    std::optional<::varmo::graphics::effect::CameraLens> getCameraLens() const override {
        return ::varmo::scene::cameraLensOf(scene.get());
    }
    std::shared_ptr<geometry::IGeometryManager> const& getGeometryManager() const override {
        return geometry;
    }
    graphics::device::IGraphicsDevice* getGraphicsDevice() const override { return nullptr; }
    std::uint32_t getTickMilliseconds() const override { return 16; }
    void needDrawingAtNextFrame() override {}
    std::string const& getName() const override { return name; }
    varmo::graphics::view::IViewport const& getViewport() const override { return viewport; }
    varmo::graphics::view::IViewport const& getVirtualViewport() const override { return viewport; }
    double getDistancePerPixel() const override { return viewInfo.x; }
    Vector3d const& getReferenceCenter() const override { return center; }
    Matrix4d const& getReferenceViewMatrix() const override { return viewMatrix; }
    // Ignores which parameter is asked for and gives the same four numbers, the ones Plain copies
    // for the hand-written loop.
    Vector4f const& getEffectParameter(varmo::graphics::view::ViewEffectParameterType) const override {
        return viewInfo;
    }

    std::shared_ptr<scene::ISceneManager> scene = std::make_shared<Scene>();
    std::shared_ptr<geometry::IGeometryManager> geometry;
    std::string name = "map";
    Viewport viewport;
    // Far from the origin on purpose of scale: near 14 million neighbouring floats are 1.0 apart,
    // so positions must be taken relative to this centre in double before they are narrowed.
    Vector3d center{14'135'000.0, 4'518'000.0, 0.0};
    Matrix4d viewMatrix = Matrix4d::Identity();
    Vector4f viewInfo{1.5f, 2.0f, 0.25f, 1.0f};
};

// Both buffers stay null, as resolving needs no geometry here. The model matrix is the only part
// that Scene10k fills in.
class Mesh : public scene::mesh::Mesh {
public:
    std::shared_ptr<graphics::buffer::IVertexBuffer> const& getVertices(
        graphics::buffer::VertexSemantic) const override {
        return vertices;
    }
    std::shared_ptr<graphics::buffer::IIndexBuffer> const& getIndices() const override { return indices; }
    Matrix4d const& getModelTransform() const override { return model; }

    std::shared_ptr<graphics::buffer::IVertexBuffer> vertices;
    std::shared_ptr<graphics::buffer::IIndexBuffer> indices;
    Matrix4d model = Matrix4d::Identity();
};

// Each element falls between -scale and scale. The generator is passed by reference, so successive
// calls continue one sequence and give different matrices.
Matrix4d randomMatrix(std::mt19937& random, double scale) {
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    Matrix4d m;
    for (auto& e : m.m) {
        e = d(random) * scale;
    }
    return m;
}

// One frame's worth of scene, made once.
struct Scene10k {
    RenderView view;
    // Owns the meshes. The renderables hold plain pointers to them, so this vector is declared
    // first and destroyed last.
    std::vector<std::unique_ptr<Mesh>> meshes;
    std::vector<std::shared_ptr<graphics::renderable::RenderableMeshpart>> renderables;

    Scene10k() {
        // The fixed seed gives the same frame in each run, as long as the order of the draws below
        // is kept.
        std::mt19937 random(11);
        auto& lens = static_cast<Lens&>(*static_cast<Camera&>(*view.scene->getCamera()).lens);
        lens.projection = randomMatrix(random, 2.0);
        view.viewMatrix = randomMatrix(random, 1.0);
        std::uniform_real_distribution<double> offset(-20'000.0, 20'000.0);
        for (int i = 0; i < kRenderables; ++i) {
            auto mesh = std::make_unique<Mesh>();
            mesh->model = randomMatrix(random, 3.0);
            // Elements 12 to 14 are the translation. Meshes lie within 20,000 of the view centre
            // in x and y and within 200 in z, so the distance to the centre stays small. Element
            // 15 is 1, while 3, 7 and 11 stay random.
            mesh->model.m[12] = view.center.x + offset(random);
            mesh->model.m[13] = view.center.y + offset(random);
            mesh->model.m[14] = offset(random) * 0.01;
            mesh->model.m[15] = 1.0;
            auto renderable = std::make_shared<graphics::renderable::RenderableMeshpart>();
            // The renderable gets a plain pointer. Moving the unique_ptr into the vector
            // afterwards does not move the mesh, so the pointer stays valid.
            renderable->setMesh(mesh.get());
            renderables.push_back(std::move(renderable));
            meshes.push_back(std::move(mesh));
        }
    }
};

Scene10k& scene() {
    static Scene10k instance;
    return instance;
}

struct Parameter {
    EffectParameterType kind;
    std::string name;
};

// range(0) 0: every renderable once, as a frame walks them; 1: the first
// renderable 10k times, all in cache, which leaves the resolver's own cost.
void BM_ResolveEightParameters(benchmark::State& state) {
    auto& s = scene();
    bool const sameRenderable = state.range(0) == 1;
    std::vector<Parameter> const parameters = {
        {EffectParameterType::Mvp, "u_mvp"},
        {EffectParameterType::Mv, "u_mv"},
        {EffectParameterType::M, "u_m"},
        {EffectParameterType::Translation, "u_translation"},
        {EffectParameterType::Scale, "u_scale"},
        {EffectParameterType::Viewport, "u_viewport"},
        {EffectParameterType::DiffuseColor, "u_diffuse_color"},
        {EffectParameterType::ViewInfo, "u_view_info"},
    };
    std::string const pass = "bench";
    EffectParameterResolver resolver;
    alignas(16) std::array<unsigned char, EffectParameterResolver::kScratchSize> scratch{};
    for (auto _ : state) {
        // Inside the loop because it belongs to a frame: each iteration is one frame with a single
        // beginView for all renderables.
        resolver.beginView(s.view);
        std::uint32_t bytes = 0;
        for (auto const& each : s.renderables) {
            // With argument 1 the loop still runs 10,000 times, but the list entry is ignored in
            // favour of the first renderable, so both variants make the same number of calls.
            auto const& renderable = sameRenderable ? s.renderables.front() : each;
            resolver.setRenderable(*renderable);
            for (auto const& p : parameters) {
                std::uint32_t size = 0;
                resolver.resolve(p.kind, p.name, pass, scratch.data(), &size);
                benchmark::DoNotOptimize(scratch.data());
                // The sizes are added up and handed to DoNotOptimize, so the compiler cannot treat
                // them as unused.
                bytes += size;
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kRenderables);
}
BENCHMARK(BM_ResolveEightParameters)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

struct Plain {
    double p[16];
    double v[16];
    double center[3];
    // The matrices lie one after another, 128 bytes each, so the loops read memory straight
    // through without following pointers.
    std::vector<std::array<double, 16>> models;
    float viewport[4];
    float viewInfo[4];
    // The renderables are given no material, so the hand-written loop copies a constant colour.
    float diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};

    Plain() {
        auto& s = scene();
        // The shared_ptr returned by getLense is gone after this statement, but the reference
        // stays valid because the camera still owns the lens.
        auto const& lens = s.view.scene->getCamera()->getLense()->getProjectionTransform();
        std::memcpy(p, lens.m, sizeof(p));
        std::memcpy(v, s.view.viewMatrix.m, sizeof(v));
        center[0] = s.view.center.x;
        center[1] = s.view.center.y;
        center[2] = s.view.center.z;
        for (auto const& mesh : s.meshes) {
            std::array<double, 16> m;
            std::memcpy(m.data(), mesh->model.m, sizeof(mesh->model.m));
            models.push_back(m);
        }
        auto const& r = s.view.viewport.getRectangle();
        float const w = static_cast<float>(r.width);
        float const h = static_cast<float>(r.height);
        // The inverse size comes first, then the size: 1170 x 2532 gives about 0.000855, 0.000395,
        // 1170 and 2532.
        float const vp[4] = {1.0f / w, 1.0f / h, w, h};
        std::memcpy(viewport, vp, sizeof(vp));
        std::memcpy(viewInfo, &s.view.viewInfo, sizeof(viewInfo));
    }
};

// r = a x b, column by column.
inline void multiply(double const* a, double const* b, double* r) {
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            // Element (row, c) sits at 4 * c + row. For c = 3 and row = 1, r[13] = a[1]*b[12] +
            // a[5]*b[13] + a[9]*b[14] + a[13]*b[15]. r must not overlap a or b, which are still
            // read while it is written.
            r[4 * c + row] = a[row] * b[4 * c] + a[4 + row] * b[4 * c + 1] + a[8 + row] * b[4 * c + 2] +
                             a[12 + row] * b[4 * c + 3];
        }
    }
}

void BM_FloorProductsOnly(benchmark::State& state) {
    // Static because the library may call the function several times to find an iteration count,
    // and the copy of the frame is then made only once.
    static Plain const plain;
    double vm[16];
    double mvp[16];
    for (auto _ : state) {
        for (auto const& model : plain.models) {
            // The model is used as stored, without subtracting the centre, since that step is not
            // part of the two products.
            multiply(plain.v, model.data(), vm);
            multiply(plain.p, vm, mvp);
            benchmark::DoNotOptimize(mvp);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRenderables);
}
BENCHMARK(BM_FloorProductsOnly)->Unit(benchmark::kMicrosecond);

void BM_HandWrittenSameOutputs(benchmark::State& state) {
    static Plain const plain;
    // Three matrices of 16 floats fill places 0 to 47 and five vectors of 4 fill 48 to 67, 68
    // floats in all.
    alignas(16) float out[16 * 3 + 4 * 5];
    for (auto _ : state) {
        for (auto const& model : plain.models) {
            double relative[16];
            // Works on a copy, because the models are shared by all iterations and subtracting the
            // centre in place would add up.
            std::memcpy(relative, model.data(), sizeof(relative));
            relative[12] -= plain.center[0];
            relative[13] -= plain.center[1];
            relative[14] -= plain.center[2];
            double vm[16];
            double mvp[16];
            multiply(plain.v, relative, vm);
            multiply(plain.p, vm, mvp);
            for (int i = 0; i < 16; ++i) {
                // Narrowed only after the products are done in double, so large coordinates have
                // cancelled out before any precision is lost.
                out[i] = static_cast<float>(mvp[i]);
                out[16 + i] = static_cast<float>(vm[i]);
                out[32 + i] = static_cast<float>(relative[i]);
            }
            float* vectors = out + 48;
            vectors[0] = static_cast<float>(relative[12]);
            vectors[1] = static_cast<float>(relative[13]);
            vectors[2] = static_cast<float>(relative[14]);
            vectors[3] = 1.0f;
            // The scale is read from the diagonal of the model matrix, elements 0, 5, 10 and 15.
            // Subtracting the centre does not touch them.
            vectors[4] = static_cast<float>(model[0]);
            vectors[5] = static_cast<float>(model[5]);
            vectors[6] = static_cast<float>(model[10]);
            vectors[7] = static_cast<float>(model[15]);
            // 16 bytes are four floats. The three copies fill vector places 8 to 19, which ends
            // exactly at the end of `out`.
            std::memcpy(vectors + 8, plain.viewport, 16);
            std::memcpy(vectors + 12, plain.diffuse, 16);
            std::memcpy(vectors + 16, plain.viewInfo, 16);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRenderables);
}
BENCHMARK(BM_HandWrittenSameOutputs)->Unit(benchmark::kMicrosecond);

}  // namespace
