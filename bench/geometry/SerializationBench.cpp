// Reading a tile's container and tag records against copying the same bytes:
// the walk skips 2,000 chunks of a 1 MB tile by their lengths (an invalid
// styles set, so nothing is decoded and nothing logged), and the tag reader
// takes 100,000 entries through the typed value reader. Each prints its ratio
// to the copy (x_floor). A 50,000-vertex textured model is imported against
// copying its bytes and against decoding its embedded image alone
// (x_image).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "fixtures/Generators.h"
#include "geometry/serialization/ImporterTestSupport.h"
#include "varmo/geometry/factory/SerializationFactory.h"
#include "varmo/geometry/serialization/IImporter.h"
#include "varmo/geometry/serialization/w8q/VectorTag.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/ImageDecoder.h"

namespace {

using namespace varmo;
using test::serialization::byteArrayOf;

fixtures::Bytes const& Tile() {
    static fixtures::Bytes const tile = fixtures::opaqueChunkTile({});
    return tile;
}

using Clock = std::chrono::steady_clock;

double nanosPerIteration(benchmark::State const& state, Clock::time_point start) {
    auto const iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / iterations;
}

// The ratio of a run to the median of its floor's repetitions, when the floor
// ran before it.
void ratioToFloor(benchmark::State& state, double nanos, std::vector<double> floorNanos) {
    if (floorNanos.empty()) {
        return;
    }
    auto const middle = floorNanos.begin() + static_cast<std::ptrdiff_t>(floorNanos.size() / 2);
    std::nth_element(floorNanos.begin(), middle, floorNanos.end());
    state.counters["x_floor"] = nanos / *middle;
}

fixtures::TagRecords const& Tags() {
    static fixtures::TagRecords const records = fixtures::tagRecords({});
    return records;
}

// The writer's 50,000-vertex model in meshes of 10,000 Ps4Ts vertices, with
// one 512 x 512 RGBA PNG texture.
fixtures::Bytes const& Model() {
    static fixtures::Bytes const model = fixtures::denseModel({1, 50000, 512});
    return model;
}

// The texture chunk comes first: header (16), chunk id (2), then 12 bytes of
// fixed fields before the u32 image length and the image.
constexpr std::size_t kModelImageLengthAt = 16 + 2 + 12;

fixtures::Bytes const& sources(std::int64_t which) {
    switch (which) {
        case 0: return Tile();
        case 1: return Tags().bytes;
        default: return Model();
    }
}

// The floor of all: copying the same bytes. Runs first, so that the readers
// after it can print their ratio to it.
std::vector<double> copyNanos[3];

void BM_CopyBytes(benchmark::State& state) {
    auto const& source = sources(state.range(0));
    std::vector<std::uint8_t> target(source.size());
    auto const start = Clock::now();
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    copyNanos[state.range(0)].push_back(nanosPerIteration(state, start));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_CopyBytes)->Arg(0)->Arg(1)->ArgName("tags");
BENCHMARK(BM_CopyBytes)->Name("BM_ModelCopy")->Arg(2);

void BM_ContainerWalk(benchmark::State& state) {
    test::serialization::ImporterFixture fixture;
    fixture.geometry->addSet("opaque", false);
    auto const bytes = byteArrayOf(Tile());
    auto importer = geometry::factory::SerializationFactory::CreateW8qImporter(fixture.view(), {5, 3, 4}, "opaque");
    auto const start = Clock::now();
    for (auto _ : state) {
        bytes->setPosition(0);
        importer->import(bytes, nullptr);
        benchmark::DoNotOptimize(importer->getShapeData().get());
    }
    ratioToFloor(state, nanosPerIteration(state, start), copyNanos[0]);
    if (importer->getShapeData() == nullptr) {
        state.SkipWithError("the tile did not import");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Tile().size()));
}
BENCHMARK(BM_ContainerWalk);

// Each record also gives its five texts, as a polygon feature takes them.
void BM_TagRecords(benchmark::State& state) {
    auto const bytes = byteArrayOf(Tags().bytes);
    auto const start = Clock::now();
    for (auto _ : state) {
        bytes->setPosition(0);
        for (std::size_t b = 0; b < Tags().blocks; ++b) {
            geometry::serialization::w8q::VectorTag tag;
            tag.fromByteArray(bytes.get());
            benchmark::DoNotOptimize(tag.value);
            for (auto const& text :
                 {tag.id(), tag.type(), tag.zoneInfo(), tag.zoneLinkingInfo(), tag.entity()}) {
                benchmark::DoNotOptimize(text.data());
            }
        }
    }
    ratioToFloor(state, nanosPerIteration(state, start), copyNanos[1]);
    state.counters["per_entry"] = benchmark::Counter(
        100000, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 100000));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Tags().bytes.size()));
}
BENCHMARK(BM_TagRecords);

// The model's image alone: header, bitmap and decode, as the import does it
// before packing the pixels. Counted in the model's bytes, so that the
// three model figures compare.
std::vector<double> imageNanos;

void BM_ModelImageDecode(benchmark::State& state) {
    auto const bytes = byteArrayOf(Model());
    bytes->setPosition(kModelImageLengthAt);
    unsigned const length = bytes->readUint32();
    unsigned const start = bytes->getPosition();
    image::ImageDecoder const decoder;
    auto const begin = Clock::now();
    for (auto _ : state) {
        bytes->setPosition(start);
        auto const header = decoder.decodeHeader(*bytes, length);
        image::ImageData decoded(header.width, header.height, header.pixelFormat);
        if (!decoder.decode(&decoded, *bytes, header.imageFormat, length)) {
            state.SkipWithError("the image did not decode");
            break;
        }
        benchmark::DoNotOptimize(decoded.getBuffer());
    }
    imageNanos.push_back(nanosPerIteration(state, begin));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Model().size()));
}
BENCHMARK(BM_ModelImageDecode);

void BM_ModelImport(benchmark::State& state) {
    auto const bytes = byteArrayOf(Model());
    auto importer = geometry::factory::SerializationFactory::CreateM6gImporter(true, false);
    auto const start = Clock::now();
    for (auto _ : state) {
        bytes->setPosition(0);
        importer->import(bytes, nullptr);
        benchmark::DoNotOptimize(importer->getShapeData().get());
    }
    double const nanos = nanosPerIteration(state, start);
    ratioToFloor(state, nanos, copyNanos[2]);
    if (!imageNanos.empty()) {
        std::vector<double> image = imageNanos;
        std::nth_element(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(image.size() / 2), image.end());
        state.counters["x_image"] = nanos / image[image.size() / 2];
    }
    if (importer->getShapeData() == nullptr) {
        state.SkipWithError("the model did not import");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Model().size()));
}
BENCHMARK(BM_ModelImport);

}  // namespace
