#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstring>
#include <memory>
#include <vector>

#include "varmo/platform/metal/Metal.h"

namespace {

using namespace varmo::platform::metal;

constexpr int kDraws = 100000;

// Growing a 12 MB record vector maps fresh pages at every doubling, and on a
// sandboxed machine those page faults cost a hundred times what they do on
// bare metal, drowning what is measured here on both sides alike. Keeping
// freed memory in the process makes the figures about the recording itself.
bool const keepFreedMemory = [] {
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return true;
}();

struct DrawSetup {
    std::shared_ptr<MTLDevice> device = createSystemDefaultDevice();
    std::shared_ptr<MTLCommandQueue> queue = device->newCommandQueue();
    std::shared_ptr<MTLTexture> target;
    std::shared_ptr<MTLRenderPipelineState> pipeline = std::make_shared<MTLRenderPipelineState>();
    std::shared_ptr<MTLBuffer> vertices = device->newBufferWithLength(1 << 16, 0);
    std::shared_ptr<MTLBuffer> uniforms = device->newBufferWithLength(1 << 16, 0);
    std::shared_ptr<MTLBuffer> indices = device->newBufferWithLength(1 << 16, 0);
    MTLRenderPassDescriptor pass;

    DrawSetup() {
        auto d =
            MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(MTLPixelFormatBGRA8Unorm, 64, 64, false);
        d->setUsage(MTLTextureUsageRenderTarget);
        target = device->newTextureWithDescriptor(*d);
        pass.colorAttachments()[0].setTexture(target);
    }
};

// Recording and validating draws the way a screen pass encodes them: the
// bindings set once, then one indexed draw per renderable.
void BM_RecordIndexedDraws(benchmark::State& state) {
    DrawSetup s;
    for (auto _ : state) {
        auto cb = s.queue->commandBuffer();
        auto e = cb->renderCommandEncoderWithDescriptor(s.pass);
        e->setRenderPipelineState(s.pipeline);
        e->setVertexBuffer(s.vertices, 0, 0);
        e->setVertexBuffer(s.uniforms, 0, 1);
        e->setFragmentBuffer(s.uniforms, 0, 0);
        for (int i = 0; i < kDraws; ++i) {
            e->drawIndexedPrimitives(MTLPrimitiveTypeTriangle, 6, MTLIndexTypeUInt16, s.indices,
                                     (i % 1024) * 12);
        }
        e->endEncoding();
        benchmark::DoNotOptimize(cb->commandLog().data());
    }
    state.counters["per_draw"] = benchmark::Counter(
        kDraws, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RecordIndexedDraws)->Unit(benchmark::kMillisecond);

// The floor: appending the same records to a plain vector.
void BM_AppendDrawRecordsToVector(benchmark::State& state) {
    CommandRecord record;
    record.kind = CommandKind::DrawIndexedPrimitives;
    record.encoder = 1;
    record.draw = CommandRecord::DrawArgs{};
    record.draw.primitiveType = MTLPrimitiveTypeTriangle;
    record.draw.count = 6;
    for (auto _ : state) {
        std::vector<CommandRecord> records;
        for (int i = 0; i < kDraws; ++i) {
            record.draw.indexBufferOffset = (i % 1024) * 12;
            records.push_back(record);
        }
        benchmark::DoNotOptimize(records.data());
    }
    state.counters["per_draw"] = benchmark::Counter(
        kDraws, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AppendDrawRecordsToVector)->Unit(benchmark::kMillisecond);

// The same draws with a per-draw uniform block chosen by moving the buffer
// offset before each draw, as the screen pass does from its second draw on.
void BM_RecordDrawsWithOffsetMoves(benchmark::State& state) {
    DrawSetup s;
    for (auto _ : state) {
        auto cb = s.queue->commandBuffer();
        auto e = cb->renderCommandEncoderWithDescriptor(s.pass);
        e->setRenderPipelineState(s.pipeline);
        e->setVertexBuffer(s.vertices, 0, 0);
        e->setVertexBuffer(s.uniforms, 0, 1);
        for (int i = 0; i < kDraws; ++i) {
            e->setVertexBufferOffset((i % 1024) * 64, 1);
            e->drawIndexedPrimitives(MTLPrimitiveTypeTriangle, 6, MTLIndexTypeUInt16, s.indices, 0);
        }
        e->endEncoding();
        benchmark::DoNotOptimize(cb->commandLog().data());
    }
    state.counters["per_draw"] = benchmark::Counter(
        kDraws, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RecordDrawsWithOffsetMoves)->Unit(benchmark::kMillisecond);

void BM_AppendOffsetAndDrawRecordsToVector(benchmark::State& state) {
    CommandRecord offset;
    offset.kind = CommandKind::SetVertexBufferOffset;
    offset.encoder = 1;
    offset.object = {nullptr, 0, 1};
    CommandRecord draw;
    draw.kind = CommandKind::DrawIndexedPrimitives;
    draw.encoder = 1;
    draw.draw = CommandRecord::DrawArgs{};
    draw.draw.count = 6;
    for (auto _ : state) {
        std::vector<CommandRecord> records;
        for (int i = 0; i < kDraws; ++i) {
            offset.object.offset = (i % 1024) * 64;
            records.push_back(offset);
            records.push_back(draw);
        }
        benchmark::DoNotOptimize(records.data());
    }
    state.counters["per_draw"] = benchmark::Counter(
        kDraws, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AppendOffsetAndDrawRecordsToVector)->Unit(benchmark::kMillisecond);

constexpr std::uint64_t kSide = 2048;
constexpr std::uint64_t kBytes = kSide * kSide * 4;

// A full-screen upload: a 2048 x 2048 BGRA8 copy recorded, committed, run on
// the timeline thread and waited for.
void BM_Blit2048BgraOnTimeline(benchmark::State& state) {
    auto device = createSystemDefaultDevice();
    auto queue = device->newCommandQueue();
    auto source = device->newBufferWithLength(kBytes, 0);
    std::memset(source->contents(), 0x5A, kBytes);
    auto d = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(MTLPixelFormatBGRA8Unorm, kSide, kSide,
                                                                      false);
    d->setStorageMode(MTLStorageModePrivate);
    auto texture = device->newTextureWithDescriptor(*d);
    for (auto _ : state) {
        auto cb = queue->commandBuffer();
        auto e = cb->blitCommandEncoder();
        e->copyFromBuffer(source, 0, kSide * 4, kBytes, MTLSizeMake(kSide, kSide, 1), texture, 0, 0,
                          MTLOriginMake(0, 0, 0));
        e->endEncoding();
        cb->commit();
        cb->waitUntilCompleted();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_Blit2048BgraOnTimeline)->Unit(benchmark::kMicrosecond)->UseRealTime();

// What any command buffer costs: the hand-over to the timeline thread and
// back, with no work in between.
void BM_EmptyCommandBufferRoundTrip(benchmark::State& state) {
    auto device = createSystemDefaultDevice();
    auto queue = device->newCommandQueue();
    for (auto _ : state) {
        auto cb = queue->commandBuffer();
        cb->commit();
        cb->waitUntilCompleted();
    }
}
BENCHMARK(BM_EmptyCommandBufferRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The floor: one memcpy of the same bytes on the calling thread.
void BM_Memcpy2048Bgra(benchmark::State& state) {
    std::vector<std::uint8_t> source(kBytes, 0x5A);
    std::vector<std::uint8_t> target(kBytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), kBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_Memcpy2048Bgra)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
