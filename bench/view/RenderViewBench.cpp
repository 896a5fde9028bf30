// The render view's own cost per frame and per screen conversion, each next
// to the work it wraps called directly.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "graphics/gles/OffscreenBenchSupport.h"
#include "support/SceneDoubles.h"
#include "varmo/common/Log.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/geometry/factory/GeometryFactory.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/graphics/device/GraphicsDeviceInfo.h"
#include "varmo/graphics/device/IRenderTarget.h"
#include "varmo/graphics/effect/IEffectTechnique.h"
#include "varmo/graphics/gles/GraphicsDevice.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/platform/egl/EglHost.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/view/RenderView.h"
#include "varmo/view/factory/RenderViewFactory.h"

namespace {

using namespace varmo;
using Vector2 = math::algebra::Vector2T<double, double>;
using Vector3 = math::algebra::Vector3T<double, double>;

// One initialised view over a real OpenGL ES device, 20 empty layers and the
// first (empty) technique, camera at 1000 over a 1080 x 1920 viewport.
struct World {
    // The context comes first and goes last: the device, its texture and the view all issue OpenGL
    // ES calls that need it.
    std::unique_ptr<platform::egl::EglHost> host;
    std::filesystem::path dir;
    graphics::device::GraphicsDeviceInfo info;
    std::shared_ptr<content::asset::AssetManager> assets;
    std::shared_ptr<graphics::device::GraphicsDevice> device;
    std::shared_ptr<graphics::device::IRenderTarget> screen;
    std::shared_ptr<view::RenderView> view;
    // Empty means the world is complete. It is filled only when the EGL host throws, and usable()
    // turns it into the skip message.
    std::string error;

    // Builds in dependency order. When the EGL host throws, the constructor returns early with the
    // other members still empty, which is why the destructor tests view, device and dir before it
    // uses them. Only the host's construction is guarded: an exception from a later step leaves
    // the constructor.
    World() {
        ::setenv("LP_NUM_THREADS", "2", 0);
        common::setUseDebugConsole(false);
        try {
            host = std::make_unique<platform::egl::EglHost>();
        } catch (std::exception const& e) {
            error = e.what();
            return;
        }
        // The process id keeps two runs at the same time apart, which matters because the
        // destructor removes the whole directory.
        dir = std::filesystem::temp_directory_path() / ("varmo-render-view-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        assets = std::make_shared<content::asset::AssetManager>();
        assets->setRootPath(dir.string());
        assets->setDocumentDirectoryPath(dir.string());
        assets->setCacheDirectoryPath(dir.string());
        info = varmo::bench::gles::OffscreenDeviceInfo();
        device = std::make_shared<graphics::device::GraphicsDevice>(info, assets);
        // The same 64 x 64 as the texture below. The viewport of 1080 x 1920 is given to the view
        // alone.
        device->setViewSize({64u, 64u});
        device->initialize();
        auto texture = device->createTexture2D(64, 64, image::PixelFormat::RGBA8888,
                                               graphics::SamplerFilterType::Nearest,
                                               graphics::SamplerFilterType::Nearest,
                                               graphics::SamplerWrapType::ClampToEdge,
                                               graphics::SamplerWrapType::ClampToEdge, false, true, false);
        screen = device->createRenderTarget2D(texture, info.renderTargetDescriptor);
        // Set before the view exists, so its frames go to the texture; no window is involved.
        device->setDefaultRenderTarget(screen);
        view = view::factory::CreateRenderView("map", device.get(), content::ContentManagerOption{2, 1, 1, 16, 0, 0, 0, 1},
                                               nullptr, assets, geometry::factory::CreateRenderViewScene());
        view->initialize();
        view->setViewport({0, 0, 1080, 1920});
        for (int i = 0; i < 20; ++i) {
            view->getSceneManager()->addLayer(std::make_shared<test::RecordingLayer>("layer" + std::to_string(i)),
                                              false);
        }
        auto& camera = *view->getSceneManager()->getCamera();
        camera.setPosition(Vector3(100, 200, 1000));
        // The camera benchmarks convert points without a scene update before them, so the new
        // position has to take effect here.
        camera.updateTransform();
    }
    // The view was given the device as a raw pointer, so it is released first. The screen target
    // goes before the device that made it, and the host with its context last.
    ~World() {
        if (view) {
            view->release();
            view.reset();
        }
        screen.reset();
        if (device) {
            device->release();
        }
        device.reset();
        host.reset();
        if (!dir.empty()) {
            // With an error code the removal reports a failure instead of throwing, and an
            // exception leaving a destructor would end the process.
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    }
};

// Built on the first call and shared by the benchmarks, so set-up is paid once and stays out of
// the timed loops.
World& world() {
    static World w;
    return w;
}

// Has to be the first call in a benchmark: on false the view is null, and the caller must return
// before touching it.
bool usable(benchmark::State& state) {
    if (!world().error.empty()) {
        state.SkipWithError(("no OpenGL ES: " + world().error).c_str());
        return false;
    }
    return true;
}

// Draws with the same false that the direct version passes to render(), so the difference between
// the two is what the view adds.
void BM_IdleFrame_View(benchmark::State& state) {
    if (!usable(state)) {
        return;
    }
    auto& view = *world().view;
    for (auto _ : state) {
        view.updateScene();
        view.draw(false);
    }
}
BENCHMARK(BM_IdleFrame_View);

// What the idle frame wraps: the scene update, both extractions and the
// technique's run.
void BM_IdleFrame_PartsDirectly(benchmark::State& state) {
    if (!usable(state)) {
        return;
    }
    auto& view = *world().view;
    // Looked up once before the loop, so that the getters do not count as part of the direct cost.
    auto const& scene = view.getSceneManager();
    auto const& geometry = view.getGeometryManager();
    auto const technique = view.getEffectTechnique();
    view::IRenderView::ShapeCollectorTable table;
    for (auto _ : state) {
        scene->update();
        // The table outlives the passes, so without this the shapes of earlier passes would still
        // be in it.
        table.clear();
        scene->extractScene(table);
        geometry->extractScene(&table);
        technique->render(false);
        benchmark::DoNotOptimize(table);
    }
}
BENCHMARK(BM_IdleFrame_PartsDirectly);

// Lies 50 and 60 units from the camera's x and y of 100 and 200, at height 0. Both projection
// benchmarks use it, so their times compare.
Vector3 const kPoint(150, 260, 0);

void BM_Project2d_View(benchmark::State& state) {
    if (!usable(state)) {
        return;
    }
    auto const& view = *world().view;
    for (auto _ : state) {
        benchmark::DoNotOptimize(view.project2d(kPoint));
    }
}
BENCHMARK(BM_Project2d_View);

void BM_Project_Camera(benchmark::State& state) {
    if (!usable(state)) {
        return;
    }
    auto const& camera = *world().view->getSceneManager()->getCamera();
    for (auto _ : state) {
        benchmark::DoNotOptimize(camera.project(kPoint));
    }
}
BENCHMARK(BM_Project_Camera);

void BM_Unproject_View(benchmark::State& state) {
    if (!usable(state)) {
        return;
    }
    auto const& view = *world().view;
    math::intersection::RayT<double, double> ray;
    for (auto _ : state) {
        // A point inside the 1080 x 1920 viewport, in pixels from a corner.
        view.unproject(&ray, Vector2(300, 700));
        benchmark::DoNotOptimize(ray);
    }
}
BENCHMARK(BM_Unproject_View);

void BM_Unproject_Camera(benchmark::State& state) {
    if (!usable(state)) {
        return;
    }
    auto const& camera = *world().view->getSceneManager()->getCamera();
    // The same point as (300, 700) in the view's benchmark, already normalised: 300 / 1080 * 2 - 1
    // is about -0.44 and 1 - 700 / 1920 * 2 about 0.27. What the view's version costs on top
    // includes that step.
    Vector3 const n(-0.44, 0.27, 0.0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(camera.unproject(n));
    }
}
BENCHMARK(BM_Unproject_Camera);

}  // namespace
