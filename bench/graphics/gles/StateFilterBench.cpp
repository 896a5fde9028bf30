// The rendering context's state filter on llvmpipe: identical blend states
// set through the context reach the driver once, against the reference of
// issuing the same three calls straight to the driver every time.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "varmo/common/Log.h"
#include "varmo/graphics/gles/RenderingContextGLES2.h"
#include "varmo/platform/egl/EglHost.h"
#include "varmo/common/SystemLog.h"

namespace {

using namespace varmo::graphics;
using namespace varmo::graphics::device;

class QuietLog final : public varmo::common::SystemLog {
public:
    bool isEnabled(varmo::common::LogLevel) const override { return false; }
    void write(varmo::common::LogLevel, std::string const&, std::string const&) override {}
};

// Calls that reached the driver through the counting table.
std::uint64_t gDriverCalls = 0;

void CountedEnable(GLenum cap) {
    ++gDriverCalls;
    GlesFunctions::System().Enable(cap);
}
void CountedDisable(GLenum cap) {
    ++gDriverCalls;
    GlesFunctions::System().Disable(cap);
}
void CountedBlendEquationSeparate(GLenum rgb, GLenum alpha) {
    ++gDriverCalls;
    GlesFunctions::System().BlendEquationSeparate(rgb, alpha);
}
void CountedBlendFuncSeparate(GLenum sc, GLenum dc, GLenum sa, GLenum da) {
    ++gDriverCalls;
    GlesFunctions::System().BlendFuncSeparate(sc, dc, sa, da);
}

// One surfaceless context on llvmpipe for the whole run, and a rendering
// context over the driver whose blend entry points count their calls.
struct World {
    std::unique_ptr<varmo::platform::egl::EglHost> host;
    std::unique_ptr<RenderingContextGLES2> context;
    std::string error;

    World() {
        ::setenv("LP_NUM_THREADS", "2", 0);
        varmo::common::setUseDebugConsole(false);
        varmo::common::SystemLog::install(std::make_shared<QuietLog>());
        try {
            host = std::make_unique<varmo::platform::egl::EglHost>();
            host->resize({64u, 64u});
        } catch (std::exception const& e) {
            error = e.what();
            return;
        }
        GlesFunctions table = GlesFunctions::System();
        table.Enable = &CountedEnable;
        table.Disable = &CountedDisable;
        table.BlendEquationSeparate = &CountedBlendEquationSeparate;
        table.BlendFuncSeparate = &CountedBlendFuncSeparate;
        context = std::make_unique<RenderingContextGLES2>(table);
        context->initialize();
    }

    static World& Get() {
        static World world;
        return world;
    }
};

void SetAlphaBlending(RenderingContextGLES2& context) {
    context.setBlendFactors(BlendFactor::SourceAlpha, BlendFactor::OneMinusSourceAlpha, BlendFactor::One,
                            BlendFactor::OneMinusSourceAlpha, BlendMode::Add, BlendMode::Add);
}

void SetAdditiveBlending(RenderingContextGLES2& context) {
    context.setBlendFactors(BlendFactor::One, BlendFactor::One, BlendFactor::One, BlendFactor::One,
                            BlendMode::Add, BlendMode::Add);
}

// The same blend state set again and again: after the first call nothing
// reaches the driver.
void BM_FilteredSetBlendFactors(benchmark::State& state) {
    World& world = World::Get();
    if (!world.context) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    SetAlphaBlending(*world.context);
    std::uint64_t const before = gDriverCalls;
    for (auto _ : state) {
        SetAlphaBlending(*world.context);
    }
    std::uint64_t const issued = gDriverCalls - before;
    state.counters["driver_calls"] = static_cast<double>(issued);
    if (issued != 0) {
        state.SkipWithError("identical blend states reached the driver");
    }
}
BENCHMARK(BM_FilteredSetBlendFactors)->Iterations(1000000);
BENCHMARK(BM_FilteredSetBlendFactors);

// Reference: what a context without the filter would issue for each of
// those calls, straight to the driver.
void BM_UnfilteredBlendCalls(benchmark::State& state) {
    World& world = World::Get();
    if (!world.context) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    for (auto _ : state) {
        glEnable(GL_BLEND);
        glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    state.counters["driver_calls"] = benchmark::Counter(3.0 * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_UnfilteredBlendCalls)->Iterations(1000000);
BENCHMARK(BM_UnfilteredBlendCalls);

// Two states in turn: every call passes the filter and reaches the driver,
// so this is the filter's cost on top of the reference.
void BM_AlternatingSetBlendFactors(benchmark::State& state) {
    World& world = World::Get();
    if (!world.context) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    std::uint64_t const before = gDriverCalls;
    bool alpha = false;
    for (auto _ : state) {
        alpha = !alpha;
        if (alpha) {
            SetAlphaBlending(*world.context);
        } else {
            SetAdditiveBlending(*world.context);
        }
    }
    state.counters["driver_calls"] = static_cast<double>(gDriverCalls - before);
}
BENCHMARK(BM_AlternatingSetBlendFactors);

}  // namespace
