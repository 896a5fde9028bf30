// Building the test technique's passes and clear from the description files
// under tests/assets on llvmpipe, on a fresh device and asset manager each
// time, so file reads, JSON parsing, shader compile and link are included:
// - BM_BuildTechniqueFromFiles: the clear command and the three passes of the
//   "stencil_test" technique through the builder.
// - BM_CompileAndLinkOnly: the same shader pair registered from memory and
//   linked on a fresh device: the floor the builder adds to.

#include <benchmark/benchmark.h>
#include <json/json.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "DataPaths.h"
#include "varmo/app/config/builder/RenderingInfoMaker.h"
#include "varmo/base/event/EventDispatcherBase.h"
#include "varmo/common/Log.h"
#include "varmo/common/SystemLog.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/content/asset/FileAssetAccessor.h"
#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/gles/GraphicsDevice.h"
#include "varmo/graphics/gles/ShaderProgram.h"
#include "varmo/graphics/view/Viewport.h"
#include "varmo/platform/egl/EglHost.h"
#include "varmo/scene/CameraLensOf.h"
#include "varmo/scene/traverser/IShapeCollector.h"
#include "varmo/view/IRenderView.h"

namespace {

using namespace varmo;
using varmo::app::config::builder::RenderingInfoMaker;

// Drops messages in both places: no level counts as enabled, so callers that ask first skip their
// formatting, and write() prints nothing for those that don't ask.
class QuietLog final : public common::SystemLog {
public:
    bool isEnabled(common::LogLevel) const override { return false; }
    void write(common::LogLevel, std::string const&, std::string const&) override {}
};

// A default-constructible viewport of 64 by 64 pixels, the same size World::device() gives the
// device, so view and device agree.
class Viewport : public varmo::graphics::view::Viewport {
public:
    Viewport() : varmo::graphics::view::Viewport(Rectangle(0, 0, 64, 64)) {}
};

// Stands in for a full view so the builder can run without a scene. Each iteration fills in only
// the device and the assets; the projections hand coordinates back unchanged, and the remaining
// getters answer with fixed values.
class RenderView : public base::event::EventDispatcherBase<view::IRenderView> {
public:
    Vector3 project(Vector3 const& v) const override { return v; }
    Vector2 project2d(Vector3 const& v) const override { return {v.x, v.y}; }
    void unproject(Ray*, Vector2 const&) const override {}
    Vector3 getViewCenterPosition() const override { return center; }
    Vector3 getViewPosition(Vector2 const&) const override { return center; }
    scene::traverser::IShapeCollector* getShapeCollector(std::string const&) const override { return nullptr; }
    std::shared_ptr<scene::ISceneManager> const& getSceneManager() const override { return scene; }
    ::varmo::graphics::renderable::IRenderableCollection const* getRenderableCollection(
        std::string const& name) const override {
        // The collector converts to its renderable base here; since getShapeCollector() answers
        // null for every name, this is null too.
        return getShapeCollector(name);
    }
    std::optional<::varmo::graphics::effect::CameraLens> getCameraLens() const override {
        // The benchmark leaves scene unset, so cameraLensOf() is called with a null pointer.
        return ::varmo::scene::cameraLensOf(scene.get());
    }
    std::shared_ptr<geometry::IGeometryManager> const& getGeometryManager() const override { return geometry; }
    graphics::device::IGraphicsDevice* getGraphicsDevice() const override { return device; }
    std::uint32_t getTickMilliseconds() const override { return 16; }
    void needDrawingAtNextFrame() override {}
    std::string const& getName() const override { return name; }
    varmo::graphics::view::IViewport const& getViewport() const override { return viewport; }
    varmo::graphics::view::IViewport const& getVirtualViewport() const override { return viewport; }
    double getDistancePerPixel() const override { return 1.0; }
    Vector3 const& getReferenceCenter() const override { return center; }
    Matrix4 const& getReferenceViewMatrix() const override { return viewMatrix; }
    math::algebra::Vector4T<float, float> const& getEffectParameter(
        varmo::graphics::view::ViewEffectParameterType) const override {
        return info;
    }
    std::shared_ptr<content::asset::AssetManager> getAssetManager() const override { return assets; }

    // Not owned: the loop's shared pointer keeps the device alive, and it must be declared before
    // the view so that it is destroyed after it.
    graphics::device::IGraphicsDevice* device = nullptr;
    std::shared_ptr<content::asset::AssetManager> assets;
    std::shared_ptr<scene::ISceneManager> scene;
    std::shared_ptr<geometry::IGeometryManager> geometry;
    std::string name = "bench";
    Viewport viewport;
    Vector3 center{0.0, 0.0, 0.0};
    Matrix4 viewMatrix = Matrix4::Identity();
    math::algebra::Vector4T<float, float> info{1.0f, 1.0f, 1.0f, 1.0f};
};

Json::Value parse(std::string const& text) {
    Json::CharReaderBuilder builder;
    // newCharReader() returns a raw pointer that the caller must delete, hence the unique_ptr.
    std::unique_ptr<Json::CharReader> const reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    reader->parse(text.data(), text.data() + text.size(), &value, &errors);
    return value;
}

// Holds what both benchmarks share, the EGL host and the device description. Devices are not kept
// here, because each iteration needs its own.
struct World {
    std::unique_ptr<platform::egl::EglHost> host;
    graphics::device::GraphicsDeviceInfo info;
    std::string error;

    // The environment is set before the EGL host exists, since Mesa reads these variables while it
    // starts. The last argument 0 keeps a value already set in the shell, so a run with
    // LP_NUM_THREADS=8 keeps 8.
    World() {
        ::setenv("LP_NUM_THREADS", "2", 0);
        ::setenv("EGL_PLATFORM", "surfaceless", 0);
        common::setUseDebugConsole(false);
        common::SystemLog::install(std::make_shared<QuietLog>());
        try {
            host = std::make_unique<platform::egl::EglHost>();
        } catch (std::exception const& e) {
            // The message is kept and host stays null; the benchmarks test host and report this
            // text as the reason for skipping.
            error = e.what();
            return;
        }
        info.deviceType = 0;
        // GLSL ES gives fragment shaders no default float precision, so the prefix declares one.
        info.shaderPrefix = "precision highp float;\n";
    }

    // Makes a new device on every call, so no program registered or linked by an earlier iteration
    // can be found again. The caller has to release it.
    std::shared_ptr<graphics::device::GraphicsDevice> device() {
        auto made = std::make_shared<graphics::device::GraphicsDevice>(info, nullptr);
        made->setViewSize({64u, 64u});
        made->initialize();
        return made;
    }
};

World& world() {
    // Built on the first call, which both benchmarks make before their timed loop, so starting EGL
    // is not measured.
    static World instance;
    return instance;
}

void BM_BuildTechniqueFromFiles(benchmark::State& state) {
    auto& w = world();
    if (!w.host) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    // Counts over all iterations and is divided by their number at the end: 4 objects per
    // iteration over 100 iterations make 400 here and show as 4.
    std::size_t made = 0;
    for (auto _ : state) {
        auto device = w.device();
        RenderView view;
        view.device = device.get();
        // A new asset manager each time, so nothing an earlier one may have kept can spare this
        // iteration its file reads.
        view.assets = std::make_shared<content::asset::AssetManager>();
        view.assets->setAssetAccessor(std::make_shared<content::asset::FileAssetAccessor>());
        view.assets->setRootPath(VARMO_TEST_ASSETS);

        auto const technique = parse(*view.assets->getStringResource("svc/config/techniques/stencil_test", true));
        for (auto const& operation : technique["render_pass"][0]["operations"]) {
            // A command has no effect file, so it is made straight from its own JSON. The
            // comparison adds 1 for an object made and 0 for null.
            if (operation["type"].asString() == "command") {
                made += RenderingInfoMaker::MakeGraphicsCommand(&view, operation, 0, 0) != nullptr;
                continue;
            }
            // The operation names a directory: the effect "stencil_test" is read from
            // "svc/config/effects/stencil_test/effect".
            auto const effect = parse(*view.assets->getStringResource(
                "svc/config/effects/" + operation["effect"].asString() + "/effect", true));
            for (auto const& element : effect) {
                // The pass lives only for this turn of the loop, so it is gone before the device
                // is released below.
                auto pass = RenderingInfoMaker::MakePass(&view, element, element["type"].asString(),
                                                         "svc/config/effects/", operation["name"].asString());
                made += pass != nullptr;
            }
        }
        // Inside the timed loop, so tearing down the device counts here just as it does in
        // BM_CompileAndLinkOnly.
        device->release();
    }
    state.counters["operations"] = benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BuildTechniqueFromFiles)->Unit(benchmark::kMillisecond);

void BM_CompileAndLinkOnly(benchmark::State& state) {
    auto& w = world();
    if (!w.host) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    // The sources are read once before the loop, which leaves device set-up, compile, link and
    // release as the measured work.
    content::asset::AssetManager assets;
    assets.setAssetAccessor(std::make_shared<content::asset::FileAssetAccessor>());
    assets.setRootPath(VARMO_TEST_ASSETS);
    std::string const vertex = *assets.getStringResource("svc/config/effects/stencil_test/flat_vs.glsl", true);
    std::string const fragment = *assets.getStringResource("svc/config/effects/stencil_test/flat_fs.glsl", true);
    for (auto _ : state) {
        auto device = w.device();
        // Both shaders must be registered before getShaderProgram() asks for the pair by these
        // names. The names can repeat in every iteration because the device is new.
        device->addVertexShader("v", vertex);
        device->addFragmentShader("f", fragment);
        benchmark::DoNotOptimize(device->getShaderProgram("v", "f"));
        device->release();
    }
}
BENCHMARK(BM_CompileAndLinkOnly)->Unit(benchmark::kMillisecond);

}  // namespace
