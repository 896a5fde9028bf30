// The font manager's per-label lookup and the text field's overhead over the
// renderer it uses.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "support/ScopedTempDir.h"
#include "support/TestEngine.h"
#include "varmo/app/EngineFontHost.h"
#include "varmo/geometry/font/FontManager.h"
#include "varmo/geometry/font/TextField.h"
#include "varmo/image/ImageData.h"

namespace {

using namespace varmo::geometry::font;

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kLabel = "Hauptbahnhof Nord";

struct Setup {
    Setup() {
        namespace fs = std::filesystem;
        fs::create_directories(assets.file("svc/fonts"));
        fs::copy_file(kFont, assets.file("svc/fonts/NotoSans-Regular.ttf"));
        engine = std::make_unique<varmo::test::TestEngine>(assets.path(), cache.path());
        manager = std::make_shared<FontManager>(varmo::app::EngineFontHost(*engine), "http://127.0.0.1:9",
                                                FontCacheOption{});
        manager->initialize();
    }
    varmo::test::ScopedTempDir assets{"varmo-font-bench"};
    varmo::test::ScopedTempDir cache{"varmo-font-bench-cache"};
    std::unique_ptr<varmo::test::TestEngine> engine;
    std::shared_ptr<FontManager> manager;
};

Setup& setup() {
    static Setup instance;
    return instance;
}

void BM_GetFont(benchmark::State& state) {
    auto& manager = *setup().manager;
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.getFont("Unknown Family"));
    }
}
BENCHMARK(BM_GetFont)->Threads(1)->Threads(8)->UseRealTime();

// The reference: one uncontended mutex-guarded lookup of a shared pointer.
void BM_MutexMapLookup(benchmark::State& state) {
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<int>> const table = [] {
        std::map<std::string, std::shared_ptr<int>> made;
        for (int i = 0; i < 8; ++i) made.emplace("Family " + std::to_string(i), std::make_shared<int>(i));
        return made;
    }();
    for (auto _ : state) {
        std::shared_ptr<int> found;
        {
            std::lock_guard<std::mutex> guard(lock);
            auto const it = table.find("Family 3");
            if (it != table.end()) found = it->second;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_MutexMapLookup);

void BM_TextFieldSizeAndDraw(benchmark::State& state) {
    TextField field(setup().manager);
    field.setSize(16);
    varmo::image::ImageData image(256, 32, varmo::image::PixelFormat::RGBA8888);
    for (auto _ : state) {
        field.setText(kLabel);
        auto const size = field.getPixelSize(-1);
        field.drawBitmap(&image, {0, 0}, -1);
        benchmark::DoNotOptimize(size);
    }
}
BENCHMARK(BM_TextFieldSizeAndDraw);

// The same layout and draw through the renderer directly.
void BM_RendererLayoutAndDraw(benchmark::State& state) {
    auto renderer = setup().manager->getFont("");
    varmo::image::ImageData image(256, 32, varmo::image::PixelFormat::RGBA8888);
    RenderGlyphOption layout;
    layout.size = 16;
    RenderBitmapOption draw;
    draw.color = varmo::image::Color(0xFFFFFFFFu);
    for (auto _ : state) {
        TextGlyphsInfo info;
        renderer->renderTextGlyphs(&info, kLabel, layout);
        renderer->glyphToBitmap(&image, {1, 1}, info, draw);
        renderer->returnTextGlyphsInfo(&info);
        benchmark::DoNotOptimize(info.bounds);
    }
}
BENCHMARK(BM_RendererLayoutAndDraw);

}  // namespace
