// The OpenGL ES container's own cost, each beside its floor in this binary:
// one frame tick (engine without views, and one view clearing the layer)
// next to a bare clear and finish on the same surface; a ten-finger moved
// callback up to its posted input command next to posting one empty command;
// the Metal container's tick once its mask has gone next to the OpenGL ES
// container's tick in the same engine state (one built view over the layer,
// asked to draw every tick).
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/engine/EngineTestSupport.h"
#include "bridge/ContainerTestSupport.h"
#include "graphics/gles/OffscreenBenchSupport.h"
#include "varmo/base/command/Command.h"
#include "varmo/bridge/container/GLMapContainer.h"
#include "varmo/bridge/container/MTLMapContainer.h"
#include "varmo/content/ContentManagerOption.h"
#include "varmo/graphics/metal/MetalEffectTechnique.h"
#include "varmo/graphics/metal/MetalGraphicsDevice.h"
#include "varmo/image/Color.h"
#include "varmo/platform/metal/CAMetalLayer.h"

namespace {

using namespace varmo;
using bridge::GLMapContainer;
using bridge::MTLMapContainer;

constexpr double kSide = 256.0;

// Host directories in a temporary folder, and manual frame timers for every
// container.
std::filesystem::path useBenchHome() {
    auto const home =
        std::filesystem::temp_directory_path() / ("varmo-container-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    GLMapContainer::setHostServices(
        {GLMapContainer::headlessSurfaces(), [](bool, int) -> std::unique_ptr<platform::FrameTimer> {
             return std::make_unique<platform::ManualFrameTimer>();
         }});
    return home;
}

// Makes the view's manager report it built, so that every frame asked for
// draws it and presents.
std::shared_ptr<test::engine::CountingViewInfo> buildView(app::IAppEngine& engine,
                                                          std::shared_ptr<view::IRenderView> const& view) {
    auto info = std::make_shared<test::engine::CountingViewInfo>();
    engine.makeView(view, info);
    if (info->lastManager) {
        info->lastManager->built = true;
    }
    return info;
}

// A view over the whole drawable whose one render pass clears the drawable
// to green: the Metal counterpart of the OpenGL ES clearing view.
std::shared_ptr<view::IRenderView> addMetalClearingView(app::IAppEngine& engine) {
    auto view = engine.createRenderView("clear", {0, 0, int(kSide), int(kSide)},
                                        content::MakePerformanceContentManagerOption(2));
    auto* device = dynamic_cast<graphics::MetalGraphicsDevice*>(view->getGraphicsDevice());
    if (device == nullptr) {
        return nullptr;
    }
    auto technique = std::make_shared<graphics::effect::MetalEffectTechnique>(device);
    auto pass = std::make_shared<graphics::effect::MetalRenderPass>(device);
    pass->setDefaultClearValues(platform::metal::MTLClearColorMake(0.0, 1.0, 0.0, 1.0), 0, 1.0);
    technique->addRenderPass(pass);
    technique->setRenderer(view.get());
    view->setEffectTechnique(technique);
    return view;
}

// A rendering container on a headless surface with manual frame ticks, its
// host directories in a temporary folder, warmed up.
struct ContainerWorld {
    std::filesystem::path home;
    std::shared_ptr<GLMapContainer> container;
    std::string error;

    explicit ContainerWorld(bool clearingView) {
        if (!bench::gles::StartQuietHost(error)) {
            return;
        }
        home = useBenchHome();
        container = GLMapContainer::create({{0.0, 0.0}, {kSide, kSide}}, std::string(), false);
        container->startEngine();
        container->startRendering();
        if (clearingView) {
            test::container::addClearingView(*container->getEngine(), "clear", {0, 0, int(kSide), int(kSide)},
                                              image::Color(0.0f, 1.0f, 0.0f, 1.0f));
        }
        // llvmpipe faults its memory in over the first frames.
        for (int i = 0; i < 20; ++i) {
            container->getEngine()->needDrawing();
            test::container::tick(*container);
        }
    }
    ~ContainerWorld() {
        container.reset();
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
};

void BM_ContainerTickEngineWithoutViews(benchmark::State& state) {
    ContainerWorld world(false);
    if (!world.container) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    for (auto _ : state) {
        test::container::tick(*world.container);
    }
}
BENCHMARK(BM_ContainerTickEngineWithoutViews)->UseRealTime();

void BM_ContainerTickOneClearingView(benchmark::State& state) {
    ContainerWorld world(true);
    if (!world.container) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    auto const engine = world.container->getEngine();
    for (auto _ : state) {
        engine->needDrawing();
        test::container::tick(*world.container);
    }
}
BENCHMARK(BM_ContainerTickOneClearingView)->UseRealTime();

// The floor: the same surface's framebuffer cleared and finished by hand.
void BM_BareClearAndFinish(benchmark::State& state) {
    ContainerWorld world(false);
    if (!world.container) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    world.container->surface()->makeCurrent();
    glBindFramebuffer(GL_FRAMEBUFFER, world.container->mainFrameBufferObject());
    glViewport(0, 0, int(kSide), int(kSide));
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glFinish();
    }
}
BENCHMARK(BM_BareClearAndFinish)->UseRealTime();

// A rendering Metal container with manual frame ticks and one built view,
// ticked until its mask has gone (its post-render listener removed).
struct MetalContainerWorld {
    std::filesystem::path home;
    std::shared_ptr<MTLMapContainer> container;
    std::shared_ptr<test::engine::CountingViewInfo> view;
    std::string error;

    MetalContainerWorld() {
        home = useBenchHome();
        container = MTLMapContainer::create({{0.0, 0.0}, {kSide, kSide}}, std::string(), false);
        container->startEngine();
        container->startRendering();
        auto const clearing = addMetalClearingView(*container->getEngine());
        if (!clearing) {
            error = "no Metal device behind the view";
            return;
        }
        view = buildView(*container->getEngine(), clearing);
        for (int i = 0; i < 20; ++i) {
            container->getEngine()->needDrawing();
            tick();
        }
        if (container->isMasked() || container->hasPostRenderListener() || container->layer()->presentedCount() == 0) {
            error = "the mask did not go";
        }
    }
    ~MetalContainerWorld() {
        container.reset();
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
    void tick() {
        if (auto* timer = dynamic_cast<platform::ManualFrameTimer*>(container->frameTimer())) {
            timer->tick();
        }
    }
};

void BM_MetalContainerTickMaskGone(benchmark::State& state) {
    MetalContainerWorld world;
    if (!world.error.empty()) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    auto const engine = world.container->getEngine();
    for (auto _ : state) {
        engine->needDrawing();
        world.tick();
    }
}
BENCHMARK(BM_MetalContainerTickMaskGone)->UseRealTime();

// The peer: the OpenGL ES container's tick with the same built view clearing
// its layer.
void BM_GlContainerTickBuiltView(benchmark::State& state) {
    ContainerWorld world(false);
    if (!world.container) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    auto const engine = world.container->getEngine();
    auto const clearing = test::container::addClearingView(*engine, "clear", {0, 0, int(kSide), int(kSide)},
                                                           image::Color(0.0f, 1.0f, 0.0f, 1.0f));
    auto const view = buildView(*engine, clearing);
    for (int i = 0; i < 20; ++i) {
        engine->needDrawing();
        test::container::tick(*world.container);
    }
    for (auto _ : state) {
        engine->needDrawing();
        test::container::tick(*world.container);
    }
}
BENCHMARK(BM_GlContainerTickBuiltView)->UseRealTime();

// Input commands pile up in the engine until a frame runs them: a frame
// outside the timing every so many callbacks keeps the queue short.
constexpr int kDrainEvery = 256;

void BM_TenFingerMovedToItsCommand(benchmark::State& state) {
    ContainerWorld world(false);
    if (!world.container) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    platform::TouchEvent began{platform::TouchPhase::Began, {}, {}};
    for (std::uint64_t id = 1; id <= 10; ++id) {
        platform::HostTouch touch{id, platform::TouchPhase::Began, {10.0 * id, 20.0}, 0.0};
        began.touches.push_back(touch);
    }
    began.allTouches = began.touches;
    world.container->touchEvent(began);
    platform::TouchEvent moved = began;
    moved.phase = platform::TouchPhase::Moved;
    for (auto& touch : moved.touches) {
        touch.phase = platform::TouchPhase::Moved;
    }
    moved.allTouches = moved.touches;
    int sent = 0;
    for (auto _ : state) {
        for (auto& touch : moved.touches) {
            touch.position.y += 0.5;
        }
        moved.allTouches = moved.touches;
        world.container->touchEvent(moved);
        if (++sent % kDrainEvery == 0) {
            state.PauseTiming();
            test::container::tick(*world.container);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_TenFingerMovedToItsCommand);

// The floor: one empty command posted to the same engine.
void BM_PostOneEmptyCommand(benchmark::State& state) {
    ContainerWorld world(false);
    if (!world.container) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    auto const engine = world.container->getEngine();
    int sent = 0;
    for (auto _ : state) {
        engine->invokeInputCommand(base::command::MakeCommand([] {}));
        if (++sent % kDrainEvery == 0) {
            state.PauseTiming();
            test::container::tick(*world.container);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_PostOneEmptyCommand);

}  // namespace
