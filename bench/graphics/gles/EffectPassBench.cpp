// 10k renderables drawn into a 512 x 512 target on llvmpipe, each a small
// quad with its own "u_mvp" and "u_diffuse_color":
// - BM_PassBase10k: one frame through the technique and a scene pass
//   (parameter resolution, attribute binding, draw) with a glFinish.
// - BM_RawGl10k: the same draws issued by a hand-written GL loop with the
//   matrices and colours precomputed, with a glFinish: the reference.
// The "gl_calls_per_draw" counters give the GL calls each issues per
// renderable (the pass's are counted through its rendering context).
// - BM_GlesFrameTwoViews2x1000: the engine's OpenGL ES frame (default target
//   bound and cleared once, then each view's technique) for two views, each
//   with one scene pass over two layers of 1000 renderables, with a glFinish:
//   the reference of the Metal back end's BM_MetalFrameTwoViews2x1000
//   (varmo_graphics_metal_bench) on the same content.

#include <benchmark/benchmark.h>

#include "OffscreenBenchSupport.h"

#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "varmo/base/container/ByteArray.h"
#include "varmo/base/event/EventDispatcherBase.h"
#include "varmo/common/Log.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/device/IRenderTarget.h"
#include "varmo/graphics/gles/EffectTechnique.h"
#include "varmo/graphics/gles/GlesFunctions.h"
#include "varmo/graphics/gles/GraphicsCommands.h"
#include "varmo/graphics/gles/GraphicsDevice.h"
#include "varmo/graphics/gles/RenderingContextGLES2.h"
#include "varmo/graphics/gles/ScreenPasses.h"
#include "varmo/graphics/gles/ShaderProgram.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/material/MaterialType.h"
#include "varmo/graphics/renderable/RenderableCustomMesh.h"
#include "varmo/graphics/view/Viewport.h"
#include "varmo/platform/egl/EglHost.h"
#include "varmo/scene/CameraLensOf.h"
#include "varmo/scene/DefaultSceneManager.h"
#include "varmo/scene/node/camera/Camera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/traverser/IShapeCollector.h"
#include "varmo/view/IRenderView.h"

namespace {

using namespace varmo;
using namespace varmo::graphics;
using Matrix4d = math::algebra::Matrix4T<double, double>;
using Vector4f = math::algebra::Vector4T<float, float>;

constexpr int kSide = 512;
constexpr int kGrid = 100;
constexpr int kRenderables = kGrid * kGrid;

// ---- GL call counting: a table that counts, then calls the driver ----

std::uint64_t gCalls = 0;

// Static functions with the names and signatures of the GL entry points, made from the function
// list. Each adds one to gCalls and forwards to the system table, so a context given Table() works
// as usual while its calls are counted. GL calls made directly, as in the raw loop, don't pass
// through here.
struct Counting {
// The return also serves entry points of type void, since C++ lets a void function return a void
// call.
#define VARMO_COUNT_ENTRY(ret, name, params, args)        \
    static ret name params {                              \
        ++gCalls;                                         \
        return device::GlesFunctions::System().name args; \
    }
    VARMO_GLES2_FUNCTIONS(VARMO_COUNT_ENTRY)
#undef VARMO_COUNT_ENTRY

    static device::GlesFunctions const& Table() {
        // Built on first use and kept for the rest of the process, so a context may go on
        // referring to it.
        static device::GlesFunctions const table = [] {
            device::GlesFunctions t;
// The same list is expanded a second time to fill the table, so an entry added to the list gets
// both its counting function and its binding.
#define VARMO_BIND_ENTRY(ret, name, params, args) t.name = &Counting::name;
            VARMO_GLES2_FUNCTIONS(VARMO_BIND_ENTRY)
#undef VARMO_BIND_ENTRY
            return t;
        }();
        return table;
    }
};

// The device, with a rendering context for the effect model whose GL calls
// are counted.
class CountingDevice : public device::GraphicsDevice {
public:
    using GraphicsDevice::GraphicsDevice;
    // Must be called once the GL context exists, and before anything that should be counted. Until
    // then getRenderingContext gives the base device's context. The new context is initialised
    // before it is stored, so a half-made one is never handed out.
    void useCountingContext() {
        auto made = std::make_shared<device::RenderingContextGLES2>(Counting::Table());
        made->initialize();
        counting = made;
    }
    std::shared_ptr<device::IRenderingContext> const& getRenderingContext() const override {
        // Both branches are lvalues of the same shared_ptr type, so the reference names a lasting
        // member and no temporary copy.
        return counting ? counting : GraphicsDevice::getRenderingContext();
    }
    // Goes through the overridden getter, so draws issued on the device are counted as well.
    void drawPrimitive(std::shared_ptr<renderable::IRenderable const> renderable) override {
        getRenderingContext()->draw(std::move(renderable));
    }

private:
    std::shared_ptr<device::IRenderingContext> counting;
};

// A lens with fixed answers: the setters do nothing and buildTransform reports no change. The
// projection is the identity, which is its own inverse, so one matrix can serve both getters.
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
    double getAspectRatio() const override { return 1.0; }
    Matrix4d const& getProjectionTransform() const override { return projection; }
    Matrix4d const& getUnprojectionTransform() const override { return projection; }
    void setUseFovY(bool) override {}
    bool getUseFovY() const override { return true; }
    Matrix4d projection = Matrix4d::Identity();
};

// Hands out the fixed lens in place of the base camera's own.
class Camera : public scene::node::camera::Camera {
public:
    std::shared_ptr<scene::node::camera::lense::ILense> getLense() const override { return lens; }
    std::shared_ptr<Lens> lens = std::make_shared<Lens>();
};

// The camera is set in the constructor, so a view's getCameraLens finds one as soon as the view
// exists.
class Scene : public scene::DefaultSceneManager {
public:
    Scene() : DefaultSceneManager(nullptr) { setCamera(std::make_shared<Camera>()); }
};

// Covers the whole target by default; the two-view benchmark sets other rectangles afterwards.
class Viewport : public varmo::graphics::view::Viewport {
public:
    Viewport() : varmo::graphics::view::Viewport(Rectangle(0, 0, kSide, kSide)) {}
};

// A plain list behind the collector interface. Renderables are kept in the order they were added
// and are not culled or clipped; shapes are ignored, so the shape list stays empty and its counts
// are 0. The renderables are co-owned, which lets several collectors hold the same quad.
class Collector : public base::object::ObjectBase<scene::traverser::IShapeCollector> {
public:
    void addRenderable(std::shared_ptr<renderable::IRenderable const> const& r) override {
        renderables.push_back(r);
    }
    void addShapes(std::shared_ptr<scene::node::shape::IShape> const&) override {}
    ShapeList const& getShapes() const override { return shapes; }
    int getShapeCount() const override { return 0; }
    RenderableList const& getRenderables() const override { return renderables; }
    int getRenderableCount() const override { return static_cast<int>(renderables.size()); }
    bool enterMesh(std::shared_ptr<scene::mesh::IMesh const> const&) const override { return true; }
    // Nothing stands in for anything here.
    void setClip(int, int, GroundRects const&) override {}
    int getClippedShapeCount() const override { return 0; }
    void reset() override { renderables.clear(); }
    void setCamera(std::shared_ptr<scene::node::camera::ICamera const> const&) override {}
    void checkFrustum(bool) override {}

    ShapeList shapes;
    RenderableList renderables;
};

// The least a scene pass needs of a view: a device, a scene with a camera, a viewport and a
// collector for each layer name. Projection and the remaining queries give fixed values. device is
// a plain pointer that the owner must set before the view is used, and passes keep the view's
// address, so a view must not move once a technique has been given it.
class RenderView : public base::event::EventDispatcherBase<varmo::view::IRenderView> {
public:
    Vector3 project(Vector3 const& v) const override { return v; }
    Vector2 project2d(Vector3 const& v) const override { return {v.x, v.y}; }
    void unproject(Ray*, Vector2 const&) const override {}
    Vector3 getViewCenterPosition() const override { return center; }
    Vector3 getViewPosition(Vector2 const&) const override { return center; }
    scene::traverser::IShapeCollector* getShapeCollector(std::string const& layer) const override {
        // A name without an entry falls back to the default collector. World's view has no
        // entries, so its "quads" layer reads the 10,000 quads from there. In the two-view
        // benchmark the names must match, since the default collectors of those views are empty.
        auto const found = layers.find(layer);
        return found != layers.end() ? found->second.get() : collector.get();
    }
    std::shared_ptr<scene::ISceneManager> const& getSceneManager() const override { return scene; }
    ::varmo::graphics::renderable::IRenderableCollection const* getRenderableCollection(
        std::string const& name) const override {
        // The collector is also the collection the pass reads, so both lookups follow the same
        // rule for names.
        return getShapeCollector(name);
    }
    std::optional<::varmo::graphics::effect::CameraLens> getCameraLens() const override {
        return ::varmo::scene::cameraLensOf(scene.get());
    }
    std::shared_ptr<geometry::IGeometryManager> const& getGeometryManager() const override {
        return geometry;
    }
    device::IGraphicsDevice* getGraphicsDevice() const override { return device; }
    std::uint32_t getTickMilliseconds() const override { return 16; }
    void needDrawingAtNextFrame() override {}
    std::string const& getName() const override { return name; }
    varmo::graphics::view::IViewport const& getViewport() const override { return viewport; }
    varmo::graphics::view::IViewport const& getVirtualViewport() const override { return viewport; }
    double getDistancePerPixel() const override { return 1.0; }
    Vector3 const& getReferenceCenter() const override { return center; }
    Matrix4 const& getReferenceViewMatrix() const override { return viewMatrix; }
    // The same four ones are returned whichever parameter is asked for.
    Vector4f const& getEffectParameter(varmo::graphics::view::ViewEffectParameterType) const override {
        return info;
    }

    device::IGraphicsDevice* device = nullptr;
    std::shared_ptr<scene::ISceneManager> scene = std::make_shared<Scene>();
    std::shared_ptr<geometry::IGeometryManager> geometry;
    std::shared_ptr<Collector> collector = std::make_shared<Collector>();
    std::map<std::string, std::shared_ptr<Collector>> layers;
    std::string name = "bench";
    Viewport viewport;
    Vector3 center{0.0, 0.0, 0.0};
    Matrix4 viewMatrix = Matrix4::Identity();
    Vector4f info{1.0f, 1.0f, 1.0f, 1.0f};
};

const char* const kVertex = R"(attribute vec3 a_position;
uniform mat4 u_mvp;
void main() { gl_Position = u_mvp * vec4(a_position, 1.0); }
)";
const char* const kFragment = R"(uniform vec4 u_diffuse_color;
void main() { gl_FragColor = u_diffuse_color; }
)";

// Device, geometry and technique shared by the benchmarks. Members are destroyed in reverse order:
// the technique goes before the view it points to, the view before the device, and the host last.
// When the host can't be started, device stays null, and the benchmarks test that first.
struct World {
    std::unique_ptr<platform::egl::EglHost> host;
    device::GraphicsDeviceInfo info;
    std::shared_ptr<CountingDevice> device;
    std::shared_ptr<device::IRenderTarget> target;
    RenderView view;
    std::shared_ptr<effect::EffectTechnique> technique;
    std::shared_ptr<buffer::IVertexBuffer> vertices;
    std::shared_ptr<buffer::IIndexBuffer> indices;
    std::vector<std::array<float, 16>> matrices;
    std::vector<std::array<float, 4>> colors;
    std::string error;

    World() {
        host = bench::gles::StartQuietHost(error);
        if (!host) {
            return;
        }
        info = bench::gles::OffscreenDeviceInfo();
        device = bench::gles::MakeOffscreenDevice<CountingDevice>(info, kSide, kSide, &target);
        // Makes the offscreen target the device's default one, so code that binds the default
        // target, as the two-view frame does, draws there and not to a window surface.
        device->setDefaultRenderTarget(target);
        device->addVertexShader("flat", kVertex);
        device->addFragmentShader("flat", kFragment);
        device->useCountingContext();
        // The view is given its device before the technique and pass below are handed the view.
        view.device = device.get();

        vertices = device->createVertexBuffer(buffer::VertexComponentPreset::GetP(),
                                              BufferUsageType::StaticDraw, 4, true);
        // A unit square from (0, 0) to (1, 1), four corners of three floats, 48 bytes in all. Each
        // model matrix then scales and places it.
        float const corners[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        auto bytes = std::make_shared<base::container::ByteArray>(vertices->getByteLength());
        bytes->writeBuffer(corners, sizeof(corners));
        vertices->upload(bytes, 0, 4);
        indices = device->createIndexBuffer(DataType::UInt16, BufferUsageType::StaticDraw, 6, true);
        auto indexBytes = std::make_shared<base::container::ByteArray>(indices->getByteLength());
        // Two triangles that share the diagonal from corner 0 to corner 2.
        for (unsigned short i : {0, 1, 2, 0, 2, 3}) {
            indexBytes->writeUint16(i);
        }
        indices->upload(indexBytes, 0, 6);

        // Quads of about 2 x 2 pixels on a 100 x 100 grid.
        double const cell = 2.0 / kGrid;
        // A cell is 0.02 clip units, or 5.12 pixels, and a quad covers 0.4 of it, about 2.05
        // pixels, so neighbours don't overlap. Quad 205 sits in column 5 of row 2, at x = -1 + 5 *
        // 0.02 = -0.9 and y = -1 + 2 * 0.02 = -0.96.
        for (int i = 0; i < kRenderables; ++i) {
            auto model = std::make_shared<Matrix4d>(Matrix4d::Identity());
            model->m[0] = model->m[5] = cell * 0.4;
            model->m[12] = -1.0 + cell * (i % kGrid);
            model->m[13] = -1.0 + cell * (i / kGrid);
            // The quads share one vertex and one index buffer, so what differs from draw to draw
            // is the matrix and the colour.
            auto mesh = std::make_shared<renderable::RenderableCustomMesh>(model, vertices, indices);
            // The three periods have no common factor, so a colour comes back only after 7 * 11 *
            // 13 = 1001 quads, and neighbouring draws never share one.
            std::array<float, 4> const color{(i % 7) / 7.0f, (i % 11) / 11.0f, (i % 13) / 13.0f, 1.0f};
            mesh->getMaterial()->setParameter(material::MaterialType::DiffuseColor,
                                              {color[0], color[1], color[2], color[3]});
            view.collector->addRenderable(mesh);
            std::array<float, 16> matrix{};
            for (int k = 0; k < 16; ++k) {
                // The conversion from double to float is done here, once, so the raw loop doesn't
                // pay for it while it is timed.
                matrix[k] = static_cast<float>(model->m[k]);
            }
            // matrices and colors grow in step with the collector, so index i means the same quad
            // in all three; the raw loop depends on that to draw the same picture.
            matrices.push_back(matrix);
            colors.push_back(color);
        }

        technique = std::make_shared<effect::EffectTechnique>();
        technique->addRenderPass(std::make_shared<effect::RenderPass>());
        technique->setRenderer(&view);
        // Clears to opaque black, with depth 1 and stencil 0, before the pass draws. The raw loop
        // clears the same three buffers in its own frame.
        technique->addCommand(
            std::make_shared<effect::ClearAllBufferCommand>(view, image::Color(0x000000FFu), 1.0f, 0), 0);
        auto pass =
            std::make_shared<effect::ScreenPass>("bench", &view, device->getShaderProgram("flat", "flat"));
        // "quads" isn't among the view's layers, so the lookup ends at the default collector
        // filled above.
        pass->addLayerInfo({"quads", 0});
        pass->setZOrder(1);
        technique->addPass(pass, 0);
    }

    static World& Get() {
        static World world;
        return world;
    }
};

void BM_PassBase10k(benchmark::State& state) {
    World& world = World::Get();
    if (!world.device) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    std::uint64_t calls = 0;
    for (auto _ : state) {
        // gCalls is never reset, so a frame's calls are the difference across render. The last
        // frame's figure is the one reported.
        std::uint64_t const before = gCalls;
        world.technique->render(false);
        calls = gCalls - before;
        glFinish();
    }
    // The whole frame's calls are divided by the number of quads, so the clear and the binding of
    // the target are spread over the draws and the result needn't be a whole number.
    state.counters["gl_calls_per_draw"] = static_cast<double>(calls) / kRenderables;
    state.SetItemsProcessed(state.iterations() * kRenderables);
}

void BM_RawGl10k(benchmark::State& state) {
    World& world = World::Get();
    if (!world.device) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    auto const program = world.device->getShaderProgram("flat", "flat");
    GLuint const handle = program->getHandle();
    // Locations are fixed once the program is linked, so they are looked up ahead of the loop.
    GLint const mvp = glGetUniformLocation(handle, "u_mvp");
    GLint const color = glGetUniformLocation(handle, "u_diffuse_color");
    GLint const position = glGetAttribLocation(handle, "a_position");
    // getBuffer gives an untyped pointer to the GL buffer name, not the name itself, hence the
    // cast and the dereference.
    GLuint const vertexBuffer = *static_cast<const GLuint*>(world.vertices->getBuffer());
    GLuint const indexBuffer = *static_cast<const GLuint*>(world.indices->getBuffer());
    GLuint const framebuffer = world.target->getHandle();
    // Counted by hand from the inner loop: two uniforms, two buffer bindings, the attribute's
    // enable and pointer, and the draw. It must be changed along with that loop, because these
    // calls don't go through the counting table. Calls made once per frame are left out.
    std::uint64_t const callsPerDraw = 7;
    for (auto _ : state) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, kSide, kSide);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glUseProgram(handle);
        for (int i = 0; i < kRenderables; ++i) {
            glUniformMatrix4fv(mvp, 1, GL_FALSE, world.matrices[i].data());
            glUniform4fv(color, 1, world.colors[i].data());
            // The buffers are the same for every quad, yet they are bound and the attribute is set
            // up again for each draw, so the loop carries the full cost of draws that assume
            // nothing about earlier state.
            glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
            glEnableVertexAttribArray(GLuint(position));
            // A stride of 12 bytes is three packed floats. The null pointer is offset 0 in the
            // buffer bound two lines above.
            glVertexAttribPointer(GLuint(position), 3, GL_FLOAT, GL_FALSE, 12, nullptr);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        }
        // Switched off once per frame, since the array stays enabled from draw to draw; left on,
        // it would carry over into whatever is drawn next on the shared context.
        glDisableVertexAttribArray(GLuint(position));
        glFinish();
    }
    state.counters["gl_calls_per_draw"] = static_cast<double>(callsPerDraw);
    state.SetItemsProcessed(state.iterations() * kRenderables);
}

// Two views of two layers of 1000 quads each, in the world's device.
void BM_GlesFrameTwoViews2x1000(benchmark::State& state) {
    World& world = World::Get();
    if (!world.device) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    constexpr int kViews = 2;
    constexpr int kLayers = 2;
    constexpr int kPerLayer = 1000;
    // Locals are destroyed in reverse order, so the techniques go before the views whose addresses
    // they hold. The array also keeps those addresses fixed.
    std::array<RenderView, kViews> views;
    std::array<std::shared_ptr<effect::EffectTechnique>, kViews> techniques;
    // A reference to World's own list, so no quads are made here; the layers share the existing
    // ones.
    auto const& source = world.view.collector->getRenderables();
    for (int v = 0; v < kViews; ++v) {
        views[v].device = world.device.get();
        // The first view fills the target. The second starts at 256 and is half as high, so it is
        // drawn over part of the first.
        views[v].viewport.setRectangle(v == 0 ? base::toolkit::RectangleT<int>{0, 0, kSide, kSide}
                                             : base::toolkit::RectangleT<int>{0, kSide / 2, kSide, kSide / 2});
        techniques[v] = std::make_shared<effect::EffectTechnique>();
        techniques[v]->addRenderPass(std::make_shared<effect::RenderPass>());
        techniques[v]->setRenderer(&views[v]);
        auto pass = std::make_shared<effect::ScreenPass>("bench", &views[v],
                                                         world.device->getShaderProgram("flat", "flat"));
        for (int l = 0; l < kLayers; ++l) {
            // The pass asks the view for its layers by name, so the string given to addLayerInfo
            // must be the key used in layers below. A mismatch would fall back to the view's empty
            // default collector and draw nothing.
            std::string const layer = "layer" + std::to_string(l);
            pass->addLayerInfo({layer, l});
            auto collector = std::make_shared<Collector>();
            for (int i = 0; i < kPerLayer; ++i) {
                // Each layer takes its own run of 1000 quads: view 1, layer 0 takes (1 * 2 + 0) *
                // 1000 = 2000 up to 2999. The highest index is 3999, well inside the 10,000;
                // larger constants must keep to that limit.
                collector->addRenderable(source[static_cast<std::size_t>((v * kLayers + l) * kPerLayer + i)]);
            }
            views[v].layers[layer] = collector;
        }
        // These techniques get no clear command, unlike World's. A clear in the second one could
        // wipe what the first view has drawn.
        techniques[v]->addPass(pass, 0);
    }
    auto const& context = world.device->getRenderingContext();
    for (auto _ : state) {
        // The target is bound and cleared once per frame, ahead of both techniques, so the second
        // view is added to the first one's picture.
        context->bindDefaultRenderTarget();
        context->clearBuffers(ClearMaskType::ClearColor | ClearMaskType::ClearDepth | ClearMaskType::ClearStencil);
        for (auto const& technique : techniques) {
            technique->render(false);
        }
        glFinish();
    }
    // Released while the views and the shared device still exist, since the views end with this
    // function and the device lives on for the other benchmarks.
    for (auto const& technique : techniques) {
        technique->release();
    }
    // One iteration draws 2 * 2 * 1000 = 4000 quads.
    state.SetItemsProcessed(state.iterations() * kViews * kLayers * kPerLayer);
}

// Timed by the wall clock, since llvmpipe's rasteriser threads don't show up in the benchmark
// thread's CPU time.
BENCHMARK(BM_PassBase10k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawGl10k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlesFrameTwoViews2x1000)->Unit(benchmark::kMillisecond);

}  // namespace
