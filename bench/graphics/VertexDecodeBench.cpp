/*
 * Times three ways of walking the same vertex bytes, each run for three layouts picked by the
 * benchmark argument. The first use of a layout fills a buffer with pseudo-random bytes outside
 * the timed loops, and the three benchmarks then share it, so their rates compare like with like.
 * The reader benchmark moves the buffer's read position before each attribute, while the two
 * memcpy benchmarks work from its raw start pointer. Item rates count vertices and byte rates
 * count whole strides in all three.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "varmo/base/container/ByteArray.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"

// Decoding a million vertices' attributes through the layout readers, against
// plain memcpy of the same bytes: once as one block, once attribute by
// attribute (the copy a decoder without conversion would do).

namespace {

using namespace varmo::graphics::buffer;
using varmo::base::container::ByteArray;

constexpr unsigned kVertices = 1'000'000;

struct Layout {
    const char* name;
    std::shared_ptr<const VertexComponent> (*get)();
};

Layout const kLayouts[] = {
    {"P (3 floats)", &VertexComponentPreset::GetP},
    {"PsTb (3 int16, 2 int8)", &VertexComponentPreset::GetPsTb},
    {"DFVertex (5 mixed attributes)", &VertexComponentPreset::GetDFVertex},
};

// One filled buffer per layout, made on first use and kept for every run.
std::shared_ptr<ByteArray> const& vertexData(VertexComponent const& layout) {
    // The key is the vertex size, so two layouts of equal stride would share one buffer; that
    // works because the bytes are random and belong to no layout. References into a std::map stay
    // valid when other keys are added, so the returned reference stays good.
    static std::map<int, std::shared_ptr<ByteArray>> buffers;
    auto& buffer = buffers[layout.getVertexSize()];
    if (!buffer) {
        auto const size = static_cast<unsigned>(layout.getVertexSize()) * kVertices;
        buffer = std::make_shared<ByteArray>(size);
        // The fixed seed gives the same bytes in each process, so separate runs decode the same
        // values.
        std::mt19937 random(7);
        std::vector<unsigned char> bytes(size);
        for (auto& b : bytes) {
            b = static_cast<unsigned char>(random());
        }
        buffer->writeBuffer(bytes.data(), size);
    }
    return buffer;
}

void BM_DecodeWithReaders(benchmark::State& state) {
    Layout const& which = kLayouts[state.range(0)];
    auto const layout = which.get();
    auto const& data = vertexData(*layout);
    auto const stride = static_cast<unsigned>(layout->getVertexSize());
    auto const& attributes = layout->getVertexAttributes();
    for (auto _ : state) {
        double sum = 0;
        Vector4d value;
        for (unsigned v = 0; v < kVertices; ++v) {
            unsigned const start = v * stride;
            for (VertexAttribute const& attribute : attributes) {
                // Offsets count from the start of the vertex: with a stride of 12, vertex 2's
                // attribute at offset 0 is read from byte 24.
                data->setPosition(start + attribute.offset);
                attribute.reader(data, &value);
                // Adding up one component keeps the decoded value in use until DoNotOptimize takes
                // the sum.
                sum += value.x;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel(which.name);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kVertices);
    // The cast comes first so that the product is 64-bit: at 12 bytes a vertex, 358 iterations
    // already pass 32 bits.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kVertices * stride);
}
BENCHMARK(BM_DecodeWithReaders)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_MemcpyBlock(benchmark::State& state) {
    Layout const& which = kLayouts[state.range(0)];
    auto const layout = which.get();
    auto const& data = vertexData(*layout);
    auto const stride = static_cast<unsigned>(layout->getVertexSize());
    std::vector<unsigned char> target(data->getLength());
    for (auto _ : state) {
        std::memcpy(target.data(), data->getBegin(), data->getLength());
        benchmark::ClobberMemory();
    }
    state.SetLabel(which.name);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kVertices);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kVertices * stride);
}
BENCHMARK(BM_MemcpyBlock)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_MemcpyPerAttribute(benchmark::State& state) {
    Layout const& which = kLayouts[state.range(0)];
    auto const layout = which.get();
    auto const& data = vertexData(*layout);
    auto const stride = static_cast<unsigned>(layout->getVertexSize());
    auto const& attributes = layout->getVertexAttributes();
    unsigned char const* bytes = data->getBegin();
    for (auto _ : state) {
        // This bounds componentCount times elementSize: four floats just fit, and a layout with a
        // wider attribute would need a larger array.
        unsigned char scratch[16];
        unsigned sum = 0;
        for (unsigned v = 0; v < kVertices; ++v) {
            unsigned char const* vertex = bytes + static_cast<std::size_t>(v) * stride;
            for (VertexAttribute const& attribute : attributes) {
                std::memcpy(scratch, vertex + attribute.offset,
                            attribute.componentCount * attribute.elementSize);
                // Makes the compiler treat the whole array as read, although only its first byte
                // enters the sum.
                benchmark::DoNotOptimize(scratch);
                sum += scratch[0];
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel(which.name);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kVertices);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kVertices * stride);
}
BENCHMARK(BM_MemcpyPerAttribute)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
