// Reading a tile's container and tag records against copying the same bytes:
// the walk skips 2,000 chunks of a 1 MB tile by their lengths (an invalid
// styles set, so nothing is decoded and nothing logged), and the tag reader
// takes 100,000 entries through the typed value reader.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "fixtures/Generators.h"
#include "geometry/serialization/ImporterTestSupport.h"
#include "varmo/geometry/factory/SerializationFactory.h"
#include "varmo/geometry/serialization/IImporter.h"
#include "varmo/geometry/serialization/w8q/VectorTag.h"

namespace {

using namespace varmo;
using test::serialization::byteArrayOf;

fixtures::Bytes const& Tile() {
    static fixtures::Bytes const tile = fixtures::opaqueChunkTile({});
    return tile;
}

fixtures::TagRecords const& Tags() {
    static fixtures::TagRecords const records = fixtures::tagRecords({});
    return records;
}

void BM_ContainerWalk(benchmark::State& state) {
    test::serialization::ImporterFixture fixture;
    fixture.geometry->addSet("opaque", false);
    auto const bytes = byteArrayOf(Tile());
    auto importer = geometry::factory::SerializationFactory::CreateW8qImporter(fixture.view(), {5, 3, 4}, "opaque");
    for (auto _ : state) {
        bytes->setPosition(0);
        importer->import(bytes, nullptr);
        benchmark::DoNotOptimize(importer->getShapeData().get());
    }
    if (importer->getShapeData() == nullptr) {
        state.SkipWithError("the tile did not import");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Tile().size()));
}
BENCHMARK(BM_ContainerWalk);

void BM_TagRecords(benchmark::State& state) {
    auto const bytes = byteArrayOf(Tags().bytes);
    for (auto _ : state) {
        bytes->setPosition(0);
        for (std::size_t b = 0; b < Tags().blocks; ++b) {
            geometry::serialization::w8q::VectorTag tag;
            tag.fromByteArray(bytes.get());
            benchmark::DoNotOptimize(tag.value);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 100000));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Tags().bytes.size()));
}
BENCHMARK(BM_TagRecords);

// The floor of both: copying the same bytes.
void BM_CopyBytes(benchmark::State& state) {
    auto const& source = state.range(0) == 0 ? Tile() : Tags().bytes;
    std::vector<std::uint8_t> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_CopyBytes)->Arg(0)->Arg(1)->ArgName("tags");

}  // namespace
