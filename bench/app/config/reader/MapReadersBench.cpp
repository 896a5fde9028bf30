// The document readers of map views on llvmpipe, each next to the work it
// wraps: the view-information reader (document, terrain and OpenGL ES
// technique, shaders included) beside the document rules with an empty
// technique, and the style reader beside the style builder alone on the same
// document.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "DataPaths.h"
#include "graphics/gles/OffscreenBenchSupport.h"
#include "varmo/app/config/builder/ViewDocument.h"
#include "varmo/app/config/builder/ViewResult.h"
#include "varmo/app/config/factory/MapReaderFactory.h"
#include "varmo/common/Log.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/content/asset/FileAssetAccessor.h"
#include "varmo/content/reader/ITypeReader.h"
#include "varmo/geometry/builder/StyleBuilder.h"
#include "varmo/geometry/factory/GeometryFactory.h"
#include "varmo/graphics/device/GraphicsDeviceInfo.h"
#include "varmo/graphics/device/IRenderTarget.h"
#include "varmo/graphics/gles/EffectTechnique.h"
#include "varmo/graphics/gles/GraphicsDevice.h"
#include "varmo/platform/egl/EglHost.h"
#include "varmo/view/RenderView.h"
#include "varmo/view/factory/RenderViewFactory.h"

namespace {

using namespace varmo;

// One initialised view over a real OpenGL ES device reading the project's
// packaged description files.
struct World {
    // Declared first and so destroyed last: the EGL host outlives the device, the render target
    // and the view, whose clean-up may still need it.
    std::unique_ptr<platform::egl::EglHost> host;
    graphics::device::GraphicsDeviceInfo info;
    std::shared_ptr<content::asset::AssetManager> assets;
    std::shared_ptr<graphics::device::GraphicsDevice> device;
    std::shared_ptr<graphics::device::IRenderTarget> screen;
    std::shared_ptr<view::RenderView> view;
    std::string error;

    // Builds in order of dependence: host, assets, device, offscreen target, view. If the host
    // fails, the constructor returns early with view still null, which is what the benchmarks test
    // before they use anything else.
    World() {
        ::setenv("LP_NUM_THREADS", "2", 0);
        common::setUseDebugConsole(false);
        try {
            host = std::make_unique<platform::egl::EglHost>();
        } catch (std::exception const& e) {
            error = e.what();
            return;
        }
        // The process id in the name keeps two runs at the same time from sharing a directory.
        // Documents and cache both point there, away from the project's own assets.
        auto const dir = std::filesystem::temp_directory_path() /
                         ("varmo-map-readers-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        assets = std::make_shared<content::asset::AssetManager>();
        assets->setAssetAccessor(std::make_shared<content::asset::FileAssetAccessor>());
        assets->setRootPath(VARMO_PROJECT_ASSETS);
        assets->setDocumentDirectoryPath(dir.string());
        assets->setCacheDirectoryPath(dir.string());
        info = varmo::bench::gles::OffscreenDeviceInfo();
        // Has to be set before the device is constructed from info two steps further on.
        info.densityRatio = 1.5f;
        device = std::make_shared<graphics::device::GraphicsDevice>(info, assets);
        device->setViewSize({256u, 256u});
        device->initialize();
        // With no window to draw to, a texture of the same 256 by 256 pixels as the view serves as
        // the colour target.
        auto texture = device->createTexture2D(
            256, 256, image::PixelFormat::RGBA8888, graphics::SamplerFilterType::Nearest,
            graphics::SamplerFilterType::Nearest, graphics::SamplerWrapType::ClampToEdge,
            graphics::SamplerWrapType::ClampToEdge, false, true, false);
        screen = device->createRenderTarget2D(texture, info.renderTargetDescriptor);
        // Done before the view is created, so the view never meets the device without its default
        // target.
        device->setDefaultRenderTarget(screen);
        view = view::factory::CreateRenderView(
            "map", device.get(), content::ContentManagerOption{2, 1, 1, 16, 0, 0, 0, 1}, nullptr, assets,
            geometry::factory::CreateRenderViewScene());
        view->initialize();
        view->setViewport({0, 0, 256, 256});
    }
    // Releases the view while its device still works, drops the target, and releases the device
    // last. After a failed start both pointers are null and the checks skip them.
    ~World() {
        if (view) {
            view->release();
        }
        view.reset();
        screen.reset();
        if (device) {
            device->release();
        }
    }
};

World& world() {
    // One world serves every benchmark that needs a view, so programs linked by one remain on the
    // device for the next. This is why the order in which the view benchmarks are registered
    // matters.
    static World w;
    return w;
}

// Copies the text into a byte array. Sizes are cast to unsigned, so a text has to stay below 4
// GiB.
std::shared_ptr<base::container::ByteArray> bytesOf(std::string const& text) {
    auto bytes = std::make_shared<base::container::ByteArray>(static_cast<unsigned>(text.size()));
    bytes->writeBuffer(text.data(), static_cast<unsigned>(text.size()));
    // Puts the position back at the first byte, so that reading starts at the beginning of the
    // text and not where writing ended.
    bytes->setPosition(0);
    return bytes;
}

// The project's map view: its terrain and technique, a base map of the four
// layer kinds and an overlay.
std::string const kViewDocument = R"({
  "terrain": {"system": "map"},
  "technique": "map",
  "languages": ["ko", "en"],
  "maps": {
    "basemap": {"name": "base", "layers": [
      {"id": "raster", "type": "raster", "tile": "https://t.example/[z]/[x]/[y]", "minLevel": 0, "maxLevel": 19},
      {"id": "vector", "type": "vector", "tile": "https://v.example/[z]/[x]/[y]",
       "styles": [{"key": "day", "url": "https://s.example/day"}]},
      {"id": "building", "type": "building", "tile": "https://b.example/[z]/[x]/[y]"},
      {"id": "poi", "type": "label", "tile": "https://p.example/[z]/[x]/[y]"}]},
    "overlays": [{"name": "traffic", "layers": [{"id": "flow", "type": "vector"}]}]
  }
})";

// 60 categories (lines, areas and labels) with per-level styles over 20 levels.
std::string styleDocument() {
    std::string categories;
    std::string styles;
    for (int i = 0; i < 60; ++i) {
        std::string const id = "c" + std::to_string(i);
        // Every third category is a label: 0, 3, 6 and so on up to 57, which makes 20 labels and
        // 40 meshes.
        bool const label = i % 3 == 0;
        // The comma goes before each entry but the first, so the joined text has no trailing
        // comma, which strict JSON forbids.
        categories += std::string(i ? "," : "") + R"({"id": ")" + id + R"(", "type": ")" +
                      (label ? "label" : "vector-mesh") + R"(", "group": "L2", "z_order": )" +
                      std::to_string(i) + R"(, "visible_on_tilt": "top-view-only"})";
        std::string levels;
        // Steps by two: levels 0, 2, ... 18 give 10 entries, each holding from its level on as far
        // as the document itself says.
        for (int level = 0; level < 20; level += 2) {
            levels +=
                std::string(level ? "," : "") + R"({"level": )" + std::to_string(level) +
                (label
                     ? R"(, "size": 12, "font_id": 1, "stroke_size": 1.5, "stroke_color": "ffffffff"})"
                     : R"(, "color": "336699ff", "size": 5, "stroke_size": 2, "stroke_color": "000000ff"})");
        }
        // The same level list is written under both "1" and "2", so a category carries 20 entries
        // and the whole document 60 * 20 = 1200. Categories that are not labels are "vector-mesh"
        // in the category list but "line" here.
        styles += std::string(i ? "," : "") + R"({"category_id": ")" + id +
                  R"(", "type": "LOD_set", "category_type": ")" + (label ? "label" : "line") +
                  R"(", "dash_set": {}, "styles": {"1": [)" + levels + "], \"2\": [" + levels + "]}}";
    }
    // The label entries' font_id 1 matches the key "1" of this font set.
    return R"({"font_set": {"1": "Noto Sans", "2": "DejaVu Sans"}, "category_list": [)" + categories +
           R"(], "style_set": [)" + styles + "]}";
}

void readOnce(content::reader::ITypeReader& reader, std::shared_ptr<base::container::ByteArray> const& bytes,
              benchmark::State& state) {
    // The callback stores into this local by reference, so the reader has to answer before read()
    // returns; the check below relies on that too.
    std::shared_ptr<base::object::IObject> answer;
    auto callback = std::make_shared<content::reader::ITypeReader::Callback>(
        [&answer](std::shared_ptr<base::object::IObject> result) { answer = std::move(result); });
    reader.read(bytes, nullptr, callback);
    // Two failures end here: no answer at all, and the reader's null data, recognised by comparing
    // pointers. Without the check a rejected document would pass for a very fast read.
    if (!answer || answer == reader.getNullData()) {
        state.SkipWithError("the document gave the null data");
    }
    benchmark::DoNotOptimize(answer);
}

// The view's first build: shaders are compiled and linked here, later builds
// find their programs on the device.
void BM_ViewReaderFirstBuild(benchmark::State& state) {
    auto& w = world();
    if (!w.view) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    // Created outside the loop, so the time covers reading the document and not making the reader.
    auto reader = app::config::factory::MapReaderFactory::CreateJsonTypeReaderToViewResult(w.view.get(),
                                                                                           "ViewManager_map");
    auto const bytes = bytesOf(kViewDocument);
    for (auto _ : state) {
        readOnce(*reader, bytes, state);
    }
    reader->release();
}
// Exactly one iteration, because a second would find the programs already linked and blend the two
// costs. It is registered ahead of BM_ViewReaderToViewResult, as benchmarks run in the order of
// registration.
BENCHMARK(BM_ViewReaderFirstBuild)->Iterations(1)->Unit(benchmark::kMillisecond);

// The repeated build, with programs already on the shared device. If a filter runs it alone, its
// own first iteration pays for compiling and linking.
void BM_ViewReaderToViewResult(benchmark::State& state) {
    auto& w = world();
    if (!w.view) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    auto reader = app::config::factory::MapReaderFactory::CreateJsonTypeReaderToViewResult(w.view.get(),
                                                                                           "ViewManager_map");
    auto const bytes = bytesOf(kViewDocument);
    for (auto _ : state) {
        readOnce(*reader, bytes, state);
    }
    reader->release();
}
BENCHMARK(BM_ViewReaderToViewResult)->Unit(benchmark::kMillisecond);

// Reference: the same document with a technique that costs nothing.
void BM_ViewDocumentRulesOnly(benchmark::State& state) {
    auto& w = world();
    if (!w.view) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    // Swaps only the technique maker: the lambda ignores its view and name and returns an empty
    // technique, so no technique files are read and no shaders compiled. The gap to
    // BM_ViewReaderToViewResult is mainly the cost of the technique.
    auto const makers =
        app::config::builder::MapViewDocumentMakers([](view::IRenderView*, std::string const&) {
            return std::make_shared<graphics::effect::EffectTechnique>();
        });
    auto const bytes = bytesOf(kViewDocument);
    for (auto _ : state) {
        // Calls the document rules directly, with no reader or callback in between.
        auto result = app::config::builder::ReadViewDocument(*bytes, w.view.get(), makers);
        if (!result) {
            state.SkipWithError("the document was not usable");
        }
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ViewDocumentRulesOnly)->Unit(benchmark::kMillisecond);

// Measures parsing and building together through the reader; the two references below time each
// part alone, so what exceeds their sum is the reader's own share.
void BM_StyleReader(benchmark::State& state) {
    auto& w = world();
    if (!w.view) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    auto reader = app::config::factory::MapReaderFactory::CreateJsonTypeReaderToStyleResult(w.view.get(),
                                                                                            "styleReader", 0);
    // The text is generated once before the loop, so putting the strings together is not timed.
    auto const bytes = bytesOf(styleDocument());
    for (auto _ : state) {
        readOnce(*reader, bytes, state);
    }
    reader->release();
}
BENCHMARK(BM_StyleReader)->Unit(benchmark::kMillisecond);

// Reference: parsing the style document alone.
void BM_StyleDocumentParseOnly(benchmark::State& state) {
    std::string const text = styleDocument();
    // A plain counter without flags, shown as it is and not divided by iterations: the size of the
    // document, for relating parse time to bytes.
    state.counters["bytes"] = static_cast<double>(text.size());
    for (auto _ : state) {
        // A new value per iteration, so parsing never reuses an old tree; freeing the tree falls
        // inside the measured time as well.
        Json::Value document;
        benchmark::DoNotOptimize(
            app::config::builder::detail::ParseJson(text.data(), text.data() + text.size(), document));
    }
}
BENCHMARK(BM_StyleDocumentParseOnly)->Unit(benchmark::kMillisecond);

// Reference: the style builder alone on the parsed document.
void BM_BuildStylesSetAlone(benchmark::State& state) {
    // The builder takes the view by reference, so unlike the parse-only case this one needs a
    // working world.
    auto& w = world();
    if (!w.view) {
        state.SkipWithError(w.error.c_str());
        return;
    }
    std::string const text = styleDocument();
    Json::Value document;
    // Parsed once ahead of the loop, so only building is timed. A parse failure ends the benchmark
    // here, before the builder could be timed on an unusable document.
    if (!app::config::builder::detail::ParseJson(text.data(), text.data() + text.size(), document)) {
        state.SkipWithError("the style document is no JSON");
        return;
    }
    for (auto _ : state) {
        // Every iteration builds from the same parsed document, and the result is destroyed at the
        // end of the body, so its destruction is part of the time.
        auto sets = geometry::builder::StyleBuilder::BuildStylesSet(*w.view, document, 1.0f);
        benchmark::DoNotOptimize(sets);
    }
}
BENCHMARK(BM_BuildStylesSetAlone)->Unit(benchmark::kMillisecond);

}  // namespace
