// GUI components beside their floors, OpenGL ES on Mesa:
// - one animation step uploading a 128 x 128 frame into its packed
//   rectangle, beside ITexture::uploadPartially of the same frame called
//   directly (the step's own cost is the rest);
// - a text box rebuilt from 10 lines of 3 runs each, beside the same 30 text
//   fields made, measured and drawn into a bitmap of the box's size alone
//   (the cost of splitting the runs, measuring the lines and compositing);
// - the scale bar's update with the camera height changing on every call,
//   within one level and across two (label swap and rebuild), beside the
//   tile system's level lookup, the ground point under the bar and one
//   projection called alone on the same view and camera.
// Fonts: DejaVu Sans placed as the default font of a temporary asset root.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/gui/GuiBenchWorld.h"
#include "scene/TileFixture.h"
#include "support/ScopedTempDir.h"
#include "support/TestEngine.h"
#include "support/TestRenderView.h"
#include "varmo/app/api/gui/ScaleBar.h"
#include "varmo/app/api/gui/SpriteGuiBase.h"
#include "varmo/app/api/gui/SpriteLayer.h"
#include "varmo/app/api/gui/component/AnimationBitmap.h"
#include "varmo/app/api/gui/component/TextLabel.h"
#include "varmo/app/EngineFontHost.h"
#include "varmo/base/event/Event.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/geometry/font/FontManager.h"
#include "varmo/geometry/font/TextField.h"
#include "varmo/graphics/gles/GraphicsDevice.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/image/Color.h"
#include "varmo/image/ImageData.h"
#include "varmo/scene/layer/ILayer.h"

namespace {

using namespace varmo;
using app::api::gui::component::AnimationBitmap;
using app::api::gui::component::TextBox;

constexpr unsigned kFrameSide = 128;

std::shared_ptr<image::ImageData> frameOf(std::uint32_t rgba) {
    auto image = std::make_shared<image::ImageData>(kFrameSide, kFrameSide, image::PixelFormat::RGBA8888);
    image->fillColor(image::Color(rgba));
    return image;
}

// Opens the rebuild of the text box to the benchmark.
class BenchTextBox : public TextBox {
public:
    using TextBox::TextBox;
    void rebuild() { _doUpdatingBitmap(); }
};

class ComponentGui : public app::api::gui::SpriteGuiBase {
public:
    using SpriteGuiBase::SpriteGuiBase;
    std::shared_ptr<AnimationBitmap> animation;

protected:
    void _doInitialize() override {
        animation = std::make_shared<AnimationBitmap>(this, "animation");
        animation->setAnimation({frameOf(0xFF0000FFu), frameOf(0x00FF00FFu), frameOf(0x0000FFFFu)});
        addRootComponent(animation);
    }
    void _doRelease() override {}
    void _doShow() override {}
    void _doHide() override {}
};

// 10 lines of text for 3 runs each.
std::string const& boxText() {
    static std::string const text = [] {
        std::string t;
        for (int line = 0; line < 10; ++line) {
            t += "Line " + std::to_string(line) + " first run, second run and the third run\n";
        }
        return t;
    }();
    return text;
}

std::vector<geometry::font::TextFormat> const& runFormats() {
    static auto const formats = [] {
        std::vector<geometry::font::TextFormat> list(3);
        list[0].size = 16;
        list[1].size = 22;
        list[1].color = image::Color(0x2040A0FFu);
        list[2].size = 14;
        list[2].stroke = 1;
        return list;
    }();
    return formats;
}

// The shared device and view, plus fonts.
struct World {
    bench::gui::GuiBenchWorld* gl = nullptr;
    std::unique_ptr<test::ScopedTempDir> assets;
    std::unique_ptr<test::TestEngine> engine;
    std::shared_ptr<geometry::font::FontManager> fonts;
    graphics::device::GraphicsDevice* device() const { return gl->device.get(); }
    test::TestRenderView* view() const { return gl->view.get(); }
};

World* world(benchmark::State& state) {
    auto* gl = bench::gui::guiBenchWorld(state);
    if (gl == nullptr) {
        return nullptr;
    }
    static World* made = [gl] {
        auto* w = new World;
        w->gl = gl;
        w->assets = std::make_unique<test::ScopedTempDir>("varmo-gui-bench");
        auto const font = std::filesystem::path(w->assets->path()) /
                          content::asset::RESOURCE_MAPPING_TABLE.at(content::asset::kDefaultFontResource);
        std::filesystem::create_directories(font.parent_path());
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", font);
        w->engine = std::make_unique<test::TestEngine>(w->assets->path(), w->assets->path());
        w->fonts = std::make_shared<geometry::font::FontManager>(
            app::EngineFontHost(*w->engine), "http://127.0.0.1:9", geometry::font::FontCacheOption{});
        w->fonts->initialize();
        w->engine->fontManager = w->fonts;
        return w;
    }();
    return made;
}

// A text box of 10 lines whose format changes at the start, a third and two
// thirds of each line: 30 runs.
void formatBox(TextBox& box) {
    box.setText(boxText());
    unsigned position = 0;
    for (auto const& line : box.getTokens()) {
        auto const length = static_cast<unsigned>(line.size());
        box.setTextFormat(position, runFormats()[0]);
        box.setTextFormat(position + length / 3, runFormats()[1]);
        box.setTextFormat(position + 2 * length / 3, runFormats()[2]);
        position += length;
    }
}

void BM_AnimationStep128(benchmark::State& state) {
    auto* w = world(state);
    if (w == nullptr) {
        return;
    }
    auto layer = app::api::MakeSpriteLayer(nullptr, w->view(), "animation_bench", {});
    ComponentGui gui(w->engine.get(), w->view(), "animation");
    gui.initialize();
    gui.setLayer(layer.get());
    gui.show();
    gui.invalidate();
    // Every update is due: each step uploads the next frame.
    gui.animation->setFrameInterval(0);
    gui.animation->setRepeatCount(0);
    gui.animation->start();
    base::event::Event const update(nullptr, 0);
    for (auto _ : state) {
        gui.animation->onUpdate(update);
    }
    w->device()->finish();
    gui.release();
}
BENCHMARK(BM_AnimationStep128)->Unit(benchmark::kMicrosecond);

void BM_AnimationStepFloor128(benchmark::State& state) {
    auto* w = world(state);
    if (w == nullptr) {
        return;
    }
    auto texture = w->device()->createTexture2D(
        256, 256, image::PixelFormat::RGBA8888, graphics::SamplerFilterType::Linear,
        graphics::SamplerFilterType::Linear, graphics::SamplerWrapType::ClampToEdge,
        graphics::SamplerWrapType::ClampToEdge, false, false, true);
    texture->upload(std::make_shared<image::ImageData>(256u, 256u, image::PixelFormat::RGBA8888));
    std::shared_ptr<image::ImageData const> const frames[3] = {frameOf(0xFF0000FFu), frameOf(0x00FF00FFu),
                                                               frameOf(0x0000FFFFu)};
    unsigned k = 0;
    for (auto _ : state) {
        texture->uploadPartially(frames[k], 1, 1);
        k = (k + 1) % 3;
    }
    w->device()->finish();
}
BENCHMARK(BM_AnimationStepFloor128)->Unit(benchmark::kMicrosecond);

void BM_TextBoxRebuild10x3(benchmark::State& state) {
    auto* w = world(state);
    if (w == nullptr) {
        return;
    }
    ComponentGui gui(w->engine.get(), w->view(), "text");
    BenchTextBox box(&gui, "box");
    formatBox(box);
    if (box.splitRuns().size() != 10 || box.splitRuns()[9].size() != 3) {
        state.SkipWithError("not 10 lines of 3 runs");
        return;
    }
    for (auto _ : state) {
        box.rebuild();
    }
    state.counters["width"] = box.getSize().x;
    state.counters["height"] = box.getSize().y;
}
BENCHMARK(BM_TextBoxRebuild10x3)->Unit(benchmark::kMicrosecond);

void BM_TextBoxFloor30Fields(benchmark::State& state) {
    auto* w = world(state);
    if (w == nullptr) {
        return;
    }
    ComponentGui gui(w->engine.get(), w->view(), "text");
    BenchTextBox box(&gui, "box");
    formatBox(box);
    auto const lines = box.splitRuns();
    box.rebuild();
    auto const width = static_cast<unsigned>(box.getSize().x);
    auto const height = static_cast<unsigned>(box.getSize().y);
    for (auto _ : state) {
        image::ImageData target(width, height, image::PixelFormat::RGBA8888);
        int y = 0;
        for (auto const& runs : lines) {
            int x = 0;
            for (auto const& run : runs) {
                geometry::font::TextField field(w->fonts);
                field.setTextFormat(run.format);
                field.setText(run.text);
                auto const size = field.getPixelSize(-1);
                field.drawBitmap(&target, {x, y}, -1);
                x += static_cast<int>(size.width);
            }
            y += 30;
        }
        benchmark::DoNotOptimize(target.getBuffer());
    }
}
BENCHMARK(BM_TextBoxFloor30Fields)->Unit(benchmark::kMicrosecond);


// A quadtree terrain of levels 2 to 17 under a 1080 x 1920 view on the
// shared device, and a scale bar with real label images on it.
struct BarWorld {
    std::unique_ptr<scene::testing::TileFixture> fixture;
    std::shared_ptr<app::api::gui::ScaleBarGui> bar;
};

BarWorld* barWorld(benchmark::State& state) {
    auto* w = world(state);
    if (w == nullptr) {
        return nullptr;
    }
    static BarWorld* made = [w] {
        auto* b = new BarWorld;
        b->fixture = std::make_unique<scene::testing::TileFixture>();
        b->fixture->view.setGraphicsDevice(w->device());
        b->bar = std::make_shared<app::api::gui::ScaleBarGui>(w->engine.get(), &b->fixture->view, "system_scale_bar");
        b->bar->initialize();
        return b;
    }();
    return made;
}

constexpr int kBarLevel = 12;

// Heights that change by whole metres on every call: within the level, or
// alternating between it and the next.
double barHeight(BarWorld const& b, std::int64_t call, bool crossLevels) {
    auto const& tiles = *b.fixture->tiles;
    if (crossLevels) {
        return tiles.getTileInfoPerLevel(kBarLevel + static_cast<int>(call & 1)).height * 0.75;
    }
    return tiles.getTileInfoPerLevel(kBarLevel).height * 0.75 + static_cast<double>(call % 7);
}

void placeBarCamera(BarWorld& b, double height) {
    auto& camera = b.fixture->camera();
    camera.setPosition({0.0, 0.0, height});
    camera.updateTransform();
}

void BM_ScaleBarUpdate(benchmark::State& state) {
    auto* b = barWorld(state);
    if (b == nullptr) {
        return;
    }
    bool const crossLevels = state.range(0) != 0;
    std::int64_t call = 0;
    for (int warm = 0; warm < 50; ++warm) {
        placeBarCamera(*b, barHeight(*b, ++call, crossLevels));
        b->bar->updateScaleBar();
    }
    for (auto _ : state) {
        placeBarCamera(*b, barHeight(*b, ++call, crossLevels));
        b->bar->updateScaleBar();
    }
    state.SetLabel(crossLevels ? "level change every call" : "same level");
}
BENCHMARK(BM_ScaleBarUpdate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same camera moves with the update's three queries of the view alone.
void BM_ScaleBarUpdateFloor(benchmark::State& state) {
    auto* b = barWorld(state);
    if (b == nullptr) {
        return;
    }
    auto& view = b->fixture->view;
    auto const& tiles = *b->fixture->tiles;
    bool const crossLevels = state.range(0) != 0;
    std::int64_t call = 0;
    test::TestRenderView::Vector2 const end(1080.0 - 25.0, 1920.0 - 25.0);
    for (auto _ : state) {
        double const height = barHeight(*b, ++call, crossLevels);
        placeBarCamera(*b, height);
        int const level = tiles.getLevelAtHeight(std::trunc(height));
        auto ground = view.getViewPosition(end);
        ground.x -= b->bar->getLengths()[static_cast<std::size_t>(level)].x;
        ground.z = 0.0;
        auto const projected = view.project(ground);
        benchmark::DoNotOptimize(projected);
    }
}
BENCHMARK(BM_ScaleBarUpdateFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
