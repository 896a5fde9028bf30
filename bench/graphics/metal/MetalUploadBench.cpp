// Uploads of the Metal back end against the memory copies they cannot beat:
// a 1 MiB streaming-buffer upload plus the catch-up copy of the next slot
// against two plain memcpy of 1 MiB, and a 2048 x 2048 RGB888 texture upload
// (widening, staging copy, blit on the upload queue until it has landed)
// against widening plus one memcpy into a buffer.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "graphics/metal/MetalEngineHarness.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/graphics/buffer/VertexComponent.h"
#include "varmo/graphics/metal/MetalBuffers.h"
#include "varmo/graphics/metal/MetalTexture2D.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/PixelFormatConverter.h"

namespace {

using varmo::image::ImageData;
using varmo::image::PixelFormat;
using varmo::test::metal::MetalEngineHarness;
using namespace varmo::graphics;

constexpr unsigned kBufferBytes = 1u << 20;
constexpr unsigned kSide = 2048;

std::shared_ptr<varmo::base::container::ByteArray> bufferBytes() {
    auto data = std::make_shared<varmo::base::container::ByteArray>(kBufferBytes);
    std::vector<unsigned char> pattern(kBufferBytes, 0x5A);
    data->writeBuffer(pattern.data(), kBufferBytes);
    return data;
}

std::shared_ptr<ImageData> rgbImage() {
    auto image = std::make_shared<ImageData>(kSide, kSide, PixelFormat::RGB888);
    std::memset(image->getBuffer(), 0x5A, image->getLength());
    return image;
}

// Upload in one slot, catch-up in the next. The rendering manager is left
// uninitialised so that moving to the next slot costs nothing but the move.
void BM_StreamUploadAndCatchUp1MiB(benchmark::State& state) {
    MetalEngineHarness engine;
    auto layout = std::make_shared<buffer::VertexComponent const>(16, std::vector<buffer::VertexAttribute>{});
    auto vertices = engine.device->createVertexBuffer(layout, BufferUsageType::StreamDraw, kBufferBytes / 16, false);
    auto data = bufferBytes();
    for (auto _ : state) {
        vertices->upload(data, 0, kBufferBytes / 16);
        engine.manager().nextFrame();
        vertices->makeSync();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBufferBytes);
}
BENCHMARK(BM_StreamUploadAndCatchUp1MiB)->Unit(benchmark::kMicrosecond);

// Reference: the same two copies of 1 MiB in plain memory.
void BM_MemcpyTwice1MiB(benchmark::State& state) {
    std::vector<unsigned char> source(kBufferBytes, 0x5A);
    std::vector<unsigned char> first(kBufferBytes);
    std::vector<unsigned char> second(kBufferBytes);
    for (auto _ : state) {
        std::memcpy(first.data(), source.data(), kBufferBytes);
        std::memcpy(second.data(), first.data(), kBufferBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBufferBytes);
}
BENCHMARK(BM_MemcpyTwice1MiB)->Unit(benchmark::kMicrosecond);

void BM_TextureUploadRGB2048(benchmark::State& state) {
    MetalEngineHarness engine;
    engine.start();
    auto image = rgbImage();
    auto texture = engine.device->createTexture2D(kSide, kSide, PixelFormat::RGB888, SamplerFilterType::Linear,
                                                  SamplerFilterType::Linear, SamplerWrapType::ClampToEdge,
                                                  SamplerWrapType::ClampToEdge, false, true, false);
    for (auto _ : state) {
        texture->upload(image);
        // The upload has landed only once the blit has run.
        engine.mtlDevice->drainTimeline();
    }
    if (!engine.mtlDevice->validationErrors().empty()) {
        state.SkipWithError("the uploads left validation errors");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(BM_TextureUploadRGB2048)->Unit(benchmark::kMillisecond);

// The floor: widening to RGBA and one copy of the result.
void BM_WidenAndMemcpyRGB2048(benchmark::State& state) {
    auto image = rgbImage();
    std::vector<unsigned char> target(std::size_t{kSide} * kSide * 4);
    for (auto _ : state) {
        ImageData rgba(kSide, kSide, PixelFormat::RGBA8888);
        varmo::image::PixelFormatConverter::RGBtoRGBA(&rgba, *image);
        std::memcpy(target.data(), rgba.getConstBuffer(), target.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(BM_WidenAndMemcpyRGB2048)->Unit(benchmark::kMillisecond);

}  // namespace
