// The GUI bridge's conversion of a sprite GUI's tree holding one 512 x 512
// RGBA host image (what every create and update pays: the image goes to PNG
// and back) beside libpng encoding and decoding the same pixels directly
// (the road's own overhead) and beside copying the pixels into an engine
// bitmap (what handing them over directly would cost).

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bridge/LibpngRoundTrip.h"
#include "geometry/RatioReporter.h"
#include "varmo/api/gui/GuiComponents.h"
#include "varmo/api/gui/SpriteGui.h"
#include "varmo/bridge/MapAppModule.h"
#include "varmo/bridge/managers/GuiComponentConverter.h"
#include "varmo/image/ImageData.h"

namespace {

using namespace varmo;

constexpr double kWarmUpSeconds = 0.2;
constexpr int kSide = 512;

// Some transparency, so the road keeps it RGBA throughout.
std::vector<std::uint8_t> const& pixels() {
    static std::vector<std::uint8_t> const made = [] {
        std::vector<std::uint8_t> bytes(std::size_t{kSide} * kSide * 4);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 11));
        }
        return bytes;
    }();
    return made;
}

void BM_GuiTreeConvert512(benchmark::State& state) {
    auto const gui = sdk::SpriteGui::create("panel");
    auto const image = sdk::GuiImage::create("picture");
    image->setImage(platform::Image::fromPixels(kSide, kSide, pixels()));
    gui->addChild(image);
    bridge::MapAppModule const module(nullptr);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            bridge::GuiComponentConverter::convertGuiComponent(gui->main().get(), "map", &module));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GuiTreeConvert512)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUpSeconds);

void BM_LibpngEncodeDecode512(benchmark::State& state) {
    auto const& source = pixels();
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench::libpngRoundTrip(source, kSide, kSide));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LibpngEncodeDecode512)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUpSeconds);

void BM_PixelCopy512(benchmark::State& state) {
    auto const& source = pixels();
    for (auto _ : state) {
        auto bitmap = std::make_shared<image::ImageData>(kSide, kSide, image::PixelFormat::RGBA8888);
        std::memcpy(bitmap->getBuffer(), source.data(), source.size());
        benchmark::DoNotOptimize(bitmap);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PixelCopy512)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUpSeconds);

}  // namespace

int main(int argc, char** argv) {
    return varmo::bench::runWithRatios(
        argc, argv,
        {{"BM_GuiTreeConvert512", "BM_LibpngEncodeDecode512"}, {"BM_GuiTreeConvert512", "BM_PixelCopy512"}});
}
