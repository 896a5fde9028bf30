// The OpenGL ES device on llvmpipe: 2048 × 2048 RGBA and RGB texture uploads in
// bytes per second against a plain memcpy of the same bytes, and program
// requests answered from the device's cache.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "varmo/common/Log.h"
#include "varmo/graphics/gles/GraphicsDevice.h"
#include "varmo/graphics/gles/ShaderProgram.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/image/ImageData.h"
#include "varmo/platform/egl/EglHost.h"
#include "varmo/common/SystemLog.h"

namespace {

using namespace varmo::graphics;
using namespace varmo::graphics::device;
using varmo::image::ImageData;
using varmo::image::PixelFormat;

constexpr unsigned kSide = 2048;

// Installed by World before the EGL host starts. It reports all levels as disabled and drops
// whatever is written, so logging adds no output or formatting cost to the timings.
class QuietLog final : public varmo::common::SystemLog {
public:
    bool isEnabled(varmo::common::LogLevel) const override { return false; }
    void write(varmo::common::LogLevel, std::string const&, std::string const&) override {}
};

// Members are destroyed in reverse order, so the device goes before the host it was created under.
// A null device means the host failed to start and error holds the reason; each benchmark that
// uses the device checks this first.
struct World {
    std::unique_ptr<varmo::platform::egl::EglHost> host;
    GraphicsDeviceInfo info;
    std::shared_ptr<GraphicsDevice> device;
    std::string error;

    // The thread count is set before the host exists because llvmpipe reads it when its screen is
    // created. The final 0 keeps a value already in the environment, so a caller can choose
    // another count.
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
        info.deviceType = 0;
        info.shaderPrefix = "precision highp float;";
        device = std::make_shared<GraphicsDevice>(info, nullptr);
        device->setViewSize({64u, 64u});
        device->initialize();
        // Registers the same default sources under 32 names and requests each pair once, so
        // program building happens here and not in a timed loop. The names and the count must
        // match those in BM_ProgramCacheLookup.
        for (int i = 0; i < 32; ++i) {
            std::string const name = "effect" + std::to_string(i);
            device->addVertexShader(name, GraphicsDevice::_GetDefaultVertexShader());
            device->addFragmentShader(name, GraphicsDevice::_GetDefaultFragmentShader());
            device->getShaderProgram(name, name);
        }
    }

    // Built on the first call and shared by the benchmarks after that, so setup is paid for once
    // per process.
    static World& Get() {
        static World world;
        return world;
    }
};

// Filling the buffer also touches its memory, so page faults on the source don't land in the first
// timed pass.
std::shared_ptr<ImageData> makeImage() {
    auto image = std::make_shared<ImageData>(kSide, kSide, PixelFormat::RGBA8888);
    std::memset(image->getBuffer(), 0x5A, image->getLength());
    return image;
}

void BM_TextureUpload2048(benchmark::State& state) {
    World& world = World::Get();
    if (!world.device) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    auto image = makeImage();
    // Created once outside the loop: iterations replace the contents of one texture and don't time
    // its creation.
    auto texture = world.device->createTexture2D(
        kSide, kSide, PixelFormat::RGBA8888, SamplerFilterType::Linear, SamplerFilterType::Linear,
        SamplerWrapType::ClampToEdge, SamplerWrapType::ClampToEdge, false, true, false);
    for (auto _ : state) {
        texture->upload(image);
        // The upload has landed only once the driver is done with it.
        world.device->finish();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * image->getLength());
}
BENCHMARK(BM_TextureUpload2048)->Unit(benchmark::kMillisecond);

// The same 2048 x 2048 RGB888 image the Metal upload benchmark sends.
void BM_TextureUploadRGB2048(benchmark::State& state) {
    World& world = World::Get();
    if (!world.device) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    auto image = std::make_shared<ImageData>(kSide, kSide, PixelFormat::RGB888);
    std::memset(image->getBuffer(), 0x5A, image->getLength());
    auto texture = world.device->createTexture2D(
        kSide, kSide, PixelFormat::RGB888, SamplerFilterType::Linear, SamplerFilterType::Linear,
        SamplerWrapType::ClampToEdge, SamplerWrapType::ClampToEdge, false, true, false);
    for (auto _ : state) {
        texture->upload(image);
        world.device->finish();
    }
    // Counts four bytes a pixel, 16,777,216 per iteration, so equal rates here and in
    // BM_TextureUpload2048 mean equal time per image.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(BM_TextureUploadRGB2048)->Unit(benchmark::kMillisecond);

// Reference: copying the same bytes once in memory.
void BM_MemcpyReference2048(benchmark::State& state) {
    auto image = makeImage();
    std::vector<unsigned char> target(image->getLength());
    for (auto _ : state) {
        std::memcpy(target.data(), image->getConstBuffer(), target.size());
        // The barrier tells the compiler that memory may be read here, to keep repeated copies
        // from being dropped as dead stores.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * image->getLength());
}
BENCHMARK(BM_MemcpyReference2048)->Unit(benchmark::kMillisecond);

void BM_ProgramCacheLookup(benchmark::State& state) {
    World& world = World::Get();
    if (!world.device) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    // Names are built ahead so that string construction stays out of the lookup time.
    std::vector<std::string> names;
    for (int i = 0; i < 32; ++i) {
        names.push_back("effect" + std::to_string(i));
    }
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index without a division: 31 is followed by 32 & 31 = 0. It works
        // only while the number of names is a power of two.
        auto const& name = names[i++ & 31];
        benchmark::DoNotOptimize(world.device->getShaderProgram(name, name));
    }
}
BENCHMARK(BM_ProgramCacheLookup);

}  // namespace
