// A GUI of 50 bitmap components re-laid out with `invalidate` while its
// packed size and quad count hold (the images stay, so the texture, chunks
// and buffers are re-used), beside its floor: the pack executor alone on the
// same 50 sizes, the 50 images copied into the packed bitmap and the bitmap
// uploaded once. OpenGL ES on Mesa; compare the ratio and the time against a
// 60 Hz frame (16.7 ms).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/gui/GuiBenchWorld.h"
#include "varmo/app/api/gui/SpriteGuiBase.h"
#include "varmo/app/api/gui/component/Bitmap.h"
#include "varmo/graphics/gles/GraphicsDevice.h"
#include "varmo/image/Color.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/packer/PackExecutor.h"

namespace {

using namespace varmo;

constexpr int kComponents = 50;

// 50 images from 8 to 64 pixels a side, the same every run.
std::vector<std::shared_ptr<image::ImageData>> const& images() {
    static auto const made = [] {
        std::vector<std::shared_ptr<image::ImageData>> list;
        for (int k = 0; k < kComponents; ++k) {
            unsigned const width = 8u + static_cast<unsigned>((k * 37) % 57);
            unsigned const height = 8u + static_cast<unsigned>((k * 23) % 57);
            auto image = std::make_shared<image::ImageData>(width, height, image::PixelFormat::RGBA8888);
            image->fillColor(image::Color(0x10203040u + static_cast<unsigned>(k)));
            list.push_back(image);
        }
        return list;
    }();
    return made;
}

class BenchGui : public app::api::gui::SpriteGuiBase {
public:
    using SpriteGuiBase::SpriteGuiBase;

protected:
    void _doInitialize() override {
        for (int k = 0; k < kComponents; ++k) {
            auto bitmap = std::make_shared<app::api::gui::component::Bitmap>(this, "c" + std::to_string(k));
            bitmap->setImage(images()[static_cast<std::size_t>(k)]);
            bitmap->setCollisionable(true);
            addRootComponent(bitmap);
        }
    }
    void _doRelease() override {}
    void _doShow() override {}
    void _doHide() override {}
};

void BM_GuiInvalidate50(benchmark::State& state) {
    auto* w = bench::gui::guiBenchWorld(state);
    if (w == nullptr) {
        return;
    }
    BenchGui gui(nullptr, w->view.get(), "bench");
    gui.initialize();
    auto const texture = gui.getTexture();
    auto const quads = gui.getAllocatedQuadCount();
    for (auto _ : state) {
        gui.invalidate();
    }
    if (gui.getTexture() != texture || gui.getAllocatedQuadCount() != quads) {
        state.SkipWithError("the packed size or the quad count changed");
    }
    state.counters["packed_width"] = static_cast<double>(gui.getPackedBitmap()->getWidth());
    state.counters["packed_height"] = static_cast<double>(gui.getPackedBitmap()->getHeight());
    gui.release();
}
BENCHMARK(BM_GuiInvalidate50)->Unit(benchmark::kMicrosecond);

void BM_GuiInvalidateFloor50(benchmark::State& state) {
    auto* w = bench::gui::guiBenchWorld(state);
    if (w == nullptr) {
        return;
    }
    // The atlas the GUI would make, made once as the GUI keeps it.
    image::packer::OrderedPackExecutor<image::packer::FlexiblePacker> packer(64, 64, 100);
    packer.setPadding(1);
    for (auto const& image : images()) {
        packer.addPackItem(image->getSize());
    }
    packer.execute();
    auto const size = packer.getSize();
    auto packed = std::make_shared<image::ImageData>(size.width, size.height, image::PixelFormat::RGBA8888);
    auto texture = w->device->createTexture2D(
        static_cast<int>(size.width), static_cast<int>(size.height), image::PixelFormat::RGBA8888,
        graphics::SamplerFilterType::Linear, graphics::SamplerFilterType::Linear,
        graphics::SamplerWrapType::ClampToEdge, graphics::SamplerWrapType::ClampToEdge, false, false, true);
    for (auto _ : state) {
        packer.reset();
        for (auto const& image : images()) {
            packer.addPackItem(image->getSize());
        }
        packer.execute();
        auto const& rects = packer.getRects();
        for (std::size_t k = 0; k < rects.size(); ++k) {
            packed->fillBitmap(*images()[k], image::ImageData::Point(rects[k].x, rects[k].y));
        }
        texture->upload(packed);
    }
    state.counters["packed_width"] = static_cast<double>(size.width);
    state.counters["packed_height"] = static_cast<double>(size.height);
}
BENCHMARK(BM_GuiInvalidateFloor50)->Unit(benchmark::kMicrosecond);

}  // namespace
