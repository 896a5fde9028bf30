// The GUI bridge's conversion of a sprite GUI's tree holding one 512 x 512
// RGBA host image (what every create and update pays: the image goes to PNG
// and back) beside libpng encoding and decoding the same pixels directly
// (the road's own overhead) and beside copying the pixels into an engine
// bitmap (what handing them over directly would cost).

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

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
        png_image write;
        std::memset(&write, 0, sizeof write);
        write.version = PNG_IMAGE_VERSION;
        write.width = kSide;
        write.height = kSide;
        write.format = PNG_FORMAT_RGBA;
        // One encode into a buffer of the largest size it can take: asking
        // for the size first would encode twice.
        png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(write);
        std::vector<std::uint8_t> encoded(size);
        png_image_write_to_memory(&write, encoded.data(), &size, 0, source.data(), 0, nullptr);

        png_image read;
        std::memset(&read, 0, sizeof read);
        read.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&read, encoded.data(), size);
        read.format = PNG_FORMAT_RGBA;
        auto bitmap = std::make_shared<image::ImageData>(kSide, kSide, image::PixelFormat::RGBA8888);
        png_image_finish_read(&read, nullptr, bitmap->getBuffer(), 0, nullptr);
        benchmark::DoNotOptimize(bitmap);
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
