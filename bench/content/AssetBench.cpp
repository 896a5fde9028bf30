// A cached image lookup of the asset manager (one lock, one map search)
// beside the bare map search, and packing a 1024 x 1024 RGBA8888 bitmap to
// RGBA4444 beside copying its bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "varmo/content/asset/AssetManager.h"
#include "varmo/image/PixelFormatConverter.h"

namespace {

using varmo::content::asset::AssetManager;
using varmo::image::ImageData;
using varmo::image::PixelFormat;

struct CachedAssets {
    CachedAssets() {
        // Cached as a loaded asset would be: both forms under the path.
        manager.addImageDataResource("icon.png", std::make_shared<ImageData>(64u, 64u, PixelFormat::RGBA8888));
        for (int i = 0; i < 200; ++i) {
            manager.addImageDataResource("api://filler/" + std::to_string(i),
                                         std::make_shared<ImageData>(1u, 1u, PixelFormat::Gray));
        }
    }
    AssetManager manager;
};

CachedAssets& assets() {
    static CachedAssets instance;
    return instance;
}

void BM_CachedImageHit(benchmark::State& state) {
    AssetManager& manager = assets().manager;
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.getImageDataResource("icon.png", true));
    }
}
BENCHMARK(BM_CachedImageHit)->Threads(1)->Threads(4)->UseRealTime();

// Reference: the same key built and looked up in a plain map, no lock.
void BM_PlainMapHit(benchmark::State& state) {
    std::map<std::string, std::shared_ptr<ImageData>> table;
    for (int i = 0; i < 200; ++i) {
        table["api://filler/" + std::to_string(i) + "_0"] = nullptr;
    }
    table["icon.png_1"] = std::make_shared<ImageData>(1u, 1u, PixelFormat::Gray);
    std::string const path = "icon.png";
    for (auto _ : state) {
        auto found = table.find(path + "_1");
        std::shared_ptr<ImageData> copy = found->second;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_PlainMapHit)->Threads(1)->Threads(4)->UseRealTime();

void BM_PackRgbaTo4444(benchmark::State& state) {
    ImageData source(1024, 1024, PixelFormat::RGBA8888);
    std::memset(source.getBuffer(), 0x5A, source.getLength());
    ImageData target(1024, 1024, PixelFormat::RGBA4444);
    for (auto _ : state) {
        varmo::image::PixelFormatConverter::RGBAtoRGBA4444(&target, source);
        benchmark::DoNotOptimize(target.getBuffer());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{source.getLength()});
}
BENCHMARK(BM_PackRgbaTo4444);

// Reference: copying the same 4 MiB source.
void BM_MemcpyRgba(benchmark::State& state) {
    std::vector<unsigned char> source(1024 * 1024 * 4, 0x5A);
    std::vector<unsigned char> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_MemcpyRgba);

}  // namespace
