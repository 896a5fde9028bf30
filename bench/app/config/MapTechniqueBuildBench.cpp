// Start-up of the shipped techniques ("map" and "pano") on either back end,
// in one run: the view readers build them from the asset files on a fresh
// device and view each time, so file reads, JSON parsing and every shader
// (GLSL compiled and linked on Mesa's llvmpipe when the technique gets its
// renderer; Metal parsed, reflected and turned into pipelines through the
// project's Metal layer) are included.
//
// llvmpipe generates machine code for a program when it is first drawn
// with, not at link time, so the OpenGL ES figure covers the compiler front
// end and linker only; the Metal layer generates no code at all.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "DataPaths.h"
#include "graphics/metal/MetalEngineHarness.h"
#include "varmo/app/config/reader/JsonTypeReaderToMetalMapViewResult.h"
#include "varmo/app/config/reader/JsonTypeReaderToViewResult.h"
#include "varmo/common/Log.h"
#include "varmo/content/ContentManagerOption.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/content/asset/FileAssetAccessor.h"
#include "varmo/geometry/factory/GeometryFactory.h"
#include "varmo/graphics/effect/IEffectTechnique.h"
#include "varmo/graphics/gles/EffectTechnique.h"
#include "varmo/graphics/gles/GraphicsDevice.h"
#include "varmo/platform/egl/EglHost.h"
#include "varmo/common/SystemLog.h"
#include "varmo/view/RenderView.h"
#include "varmo/view/factory/RenderViewFactory.h"

namespace {

using namespace varmo;

class MuteLog final : public common::SystemLog {
public:
    bool isEnabled(common::LogLevel) const override { return false; }
    void write(common::LogLevel, std::string const&, std::string const&) override {}
};

// Opens the readers' technique makers to the benchmark.
class GlesTechniqueReader : public app::config::reader::JsonTypeReaderToViewResult {
public:
    using JsonTypeReaderToViewResult::_makeTechniqueGL;
    using JsonTypeReaderToViewResult::JsonTypeReaderToViewResult;
};

class MetalTechniqueReader : public app::config::reader::JsonTypeReaderToMetalMapViewResult {
public:
    using JsonTypeReaderToMetalMapViewResult::_makeTechnique;
    using JsonTypeReaderToMetalMapViewResult::JsonTypeReaderToMetalMapViewResult;
};

content::ContentManagerOption const kViewOption{2, 1, 1, 16, 0, 0, 0, 1};

std::shared_ptr<content::asset::AssetManager> sourceAssets() {
    auto assets = std::make_shared<content::asset::AssetManager>();
    assets->setAssetAccessor(std::make_shared<content::asset::FileAssetAccessor>());
    assets->setRootPath(VARMO_SOURCE_ASSETS);
    return assets;
}

struct GlesHost {
    std::unique_ptr<platform::egl::EglHost> host;
    std::string error;

    GlesHost() {
        ::setenv("LP_NUM_THREADS", "2", 0);
        ::setenv("EGL_PLATFORM", "surfaceless", 0);
        ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        common::setUseDebugConsole(false);
        common::SystemLog::install(std::make_shared<MuteLog>());
        try {
            host = std::make_unique<platform::egl::EglHost>();
        } catch (std::exception const& e) {
            error = e.what();
        }
    }
};

GlesHost& glesHost() {
    static GlesHost instance;
    return instance;
}

void BM_BuildTechniqueGles(benchmark::State& state, std::string const& name) {
    auto& gles = glesHost();
    if (!gles.host) {
        state.SkipWithError(gles.error.c_str());
        return;
    }
    auto const assets = sourceAssets();
    graphics::device::GraphicsDeviceInfo info;
    info.deviceType = 0;
    info.shaderPrefix = "precision highp float;\n";
    std::size_t passes = 0;
    for (auto _ : state) {
        auto device = std::make_shared<graphics::device::GraphicsDevice>(info, nullptr);
        device->setViewSize({320u, 240u});
        device->initialize();
        auto const view = view::factory::CreateRenderView("gles", device.get(), kViewOption, nullptr, assets,
                                                          geometry::factory::CreateRenderViewScene());
        view->initialize();
        view->setViewport({0, 0, 320, 240});
        auto reader = std::make_shared<GlesTechniqueReader>(view.get(), "ViewManager_gles");
        auto technique =
            std::dynamic_pointer_cast<graphics::effect::EffectTechnique>(reader->_makeTechniqueGL(name));
        if (!technique) {
            state.SkipWithError("no technique");
            break;
        }
        // The programs are compiled and linked here.
        technique->setRenderer(view.get());
        passes += technique->getOperations(0).size();
        technique->release();
        reader->release();
        view->release();
        device->release();
    }
    state.counters["operations"] =
        benchmark::Counter(static_cast<double>(passes), benchmark::Counter::kAvgIterations);
}

void BM_BuildTechniqueMetal(benchmark::State& state, std::string const& name) {
    glesHost();  // the same quiet log for both
    auto const assets = sourceAssets();
    std::size_t passes = 0;
    for (auto _ : state) {
        test::metal::MetalEngineHarness engine({320u, 240u});
        engine.start();
        auto const view =
            view::factory::CreateRenderView("metal", engine.device.get(), kViewOption, nullptr, assets,
                                            geometry::factory::CreateRenderViewScene());
        view->initialize();
        view->setViewport({0, 0, 320, 240});
        auto reader = std::make_shared<MetalTechniqueReader>(view.get(), "ViewManager_metal");
        auto technique = reader->_makeTechnique(name);
        if (!technique || technique->getRenderPassCount() == 0) {
            state.SkipWithError("no technique");
            break;
        }
        passes += technique->getOperations(0).size();
        technique->release();
        reader->release();
        view->release();
    }
    state.counters["operations"] =
        benchmark::Counter(static_cast<double>(passes), benchmark::Counter::kAvgIterations);
}

BENCHMARK_CAPTURE(BM_BuildTechniqueGles, map, std::string("map"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildTechniqueMetal, map, std::string("map"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildTechniqueGles, pano, std::string("pano"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildTechniqueMetal, pano, std::string("pano"))->Unit(benchmark::kMillisecond);

}  // namespace
