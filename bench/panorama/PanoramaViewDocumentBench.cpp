// One panorama view document from its bytes to a valid view result through
// the OpenGL ES panorama reader on Mesa's llvmpipe: parsing, the packaged
// terrain "sphere" made into the sphere terrain, the technique "pano" with
// its three effect files (the programs are linked later, when the view
// gets the technique) and the layer entries. Each iteration reads through a
// fresh view and asset manager, so every asset file is read from disk as on
// a view's first document. The floor is parsing the same bytes alone.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "DataPaths.h"
#include "varmo/app/config/builder/PanoramaViewResult.h"
#include "varmo/app/config/builder/ViewDocument.h"
#include "varmo/app/config/factory/PanoramaViewReaderFactory.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/common/Log.h"
#include "varmo/content/ContentManagerOption.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/content/asset/FileAssetAccessor.h"
#include "varmo/content/reader/ITypeReader.h"
#include "varmo/geometry/factory/GeometryFactory.h"
#include "varmo/graphics/gles/GraphicsDevice.h"
#include "varmo/platform/egl/EglHost.h"
#include "varmo/common/SystemLog.h"
#include "varmo/view/RenderView.h"
#include "varmo/view/factory/RenderViewFactory.h"

namespace {

using namespace varmo;

// The three base layers cover an entry without levels, one with both min_level and max_level, and
// one with max_level alone. None goes past the terrain's max_level of 2, and the overlay list adds
// no work.
constexpr const char* kDocument = R"({
  "terrain": {"system": "sphere", "tile_resolution": 256, "max_level": 2},
  "technique": "pano",
  "default_search_range": 100, "extended_search_range": 400,
  "request_uris": [{"type": "wayscope_info", "uri": "https://pano.test/info"},
                   {"type": "wayscope_search", "uri": "https://pano.test/search"},
                   {"type": "depthmap", "uri": "https://pano.test/depth/"}],
  "panorama": {
    "basepanorama": {"name": "base", "layers": [
      {"name": "preview", "tile": "https://pano.test/[path]_P.jpg", "layer": "pano_preview", "effect": "sphere"},
      {"name": "tile", "tile": "https://pano.test/[path]_[z]_[y]_[x].jpg", "layer": "pano_tile",
       "effect": "sphere", "min_level": 1, "max_level": 2},
      {"name": "masking", "tile": "https://pano.test/[path]_B_[x].jpg", "layer": "pano_masking",
       "effect": "sphere", "max_level": 1}]},
    "overlaypanorama": []}})";

class MuteLog final : public common::SystemLog {
public:
    bool isEnabled(common::LogLevel) const override { return false; }
    void write(common::LogLevel, std::string const&, std::string const&) override {}
};

// Ends up with either a host or the text of the error that prevented one, so a machine without a
// usable EGL skips the benchmark instead of ending the program.
struct GlesHost {
    std::unique_ptr<platform::egl::EglHost> host;
    std::string error;

    // The last argument 0 leaves a value already in the environment alone, so both settings can be
    // overridden from the shell. They are set before the EglHost is built because Mesa reads them
    // while it starts up.
    GlesHost() {
        ::setenv("LP_NUM_THREADS", "2", 0);
        ::setenv("EGL_PLATFORM", "surfaceless", 0);
        common::setUseDebugConsole(false);
        common::SystemLog::install(std::make_shared<MuteLog>());
        try {
            host = std::make_unique<platform::egl::EglHost>();
        } catch (std::exception const& e) {
            error = e.what();
        }
    }
};

// Builds the host on the first call and keeps it for the rest of the process. The library may
// enter a benchmark function several times while it settles the iteration count, and those entries
// share one host.
GlesHost& glesHost() {
    static GlesHost instance;
    return instance;
}

std::shared_ptr<base::container::ByteArray> documentBytes() {
    std::string const text = kDocument;
    auto bytes = std::make_shared<base::container::ByteArray>(static_cast<unsigned>(text.size()));
    bytes->writeBuffer(text.data(), static_cast<unsigned>(text.size()));
    // Rewinds to the first byte after the write, so that a reader starts at the opening brace.
    bytes->setPosition(0);
    return bytes;
}

void BM_PanoramaViewDocumentGles(benchmark::State& state) {
    auto& gles = glesHost();
    if (!gles.host) {
        state.SkipWithError(gles.error.c_str());
        return;
    }
    graphics::device::GraphicsDeviceInfo info;
    info.deviceType = 0;
    info.shaderPrefix = "precision highp float;\n";
    auto device = std::make_shared<graphics::device::GraphicsDevice>(info, nullptr);
    device->setViewSize({320u, 240u});
    device->initialize();
    auto const bytes = documentBytes();
    // The callback writes here by reference. The check straight after read() relies on the object
    // having been delivered by the time that call returns.
    std::shared_ptr<base::object::IObject> delivered;
    auto callback = std::make_shared<content::reader::ITypeReader::Callback>(
        [&delivered](std::shared_ptr<base::object::IObject> object) { delivered = std::move(object); });
    for (auto _ : state) {
        state.PauseTiming();
        auto assets = std::make_shared<content::asset::AssetManager>();
        assets->setAssetAccessor(std::make_shared<content::asset::FileAssetAccessor>());
        assets->setRootPath(VARMO_ASSET_ROOT);
        // The view gets the device as a raw pointer, and the reader gets the view the same way,
        // which sets the order of teardown: reader, view, and the device after the loop.
        auto const view = view::factory::CreateRenderView("pano", device.get(),
                                                          content::ContentManagerOption{2, 1, 1, 16, 0, 0, 0, 1},
                                                          nullptr, assets,
                                                          geometry::factory::CreateRenderViewScene());
        view->initialize();
        view->setViewport({0, 0, 320, 240});
        auto const reader =
            app::config::factory::PanoramaViewReaderFactory::CreateJsonTypeReaderToPanoramaViewResult(
                view.get(), "wayscope");
        state.ResumeTiming();

        reader->read(bytes, nullptr, callback);

        state.PauseTiming();
        // The clock is stopped for the check and the teardown. The cast gives null both when
        // nothing was delivered and when the object is of another type, and either case ends the
        // run with an error.
        auto const result = std::dynamic_pointer_cast<app::config::builder::PanoramaViewResult>(delivered);
        if (!result || !result->isValid()) {
            state.SkipWithError("no valid view result");
            break;
        }
        // Without this reset, an iteration that delivered nothing would pass the check on the
        // result of the one before.
        delivered.reset();
        reader->release();
        view->release();
        // The timer has to be running again here, because the next iteration begins with
        // PauseTiming().
        state.ResumeTiming();
    }
    device->release();
}

void BM_PanoramaViewDocumentParseFloor(benchmark::State& state) {
    auto const bytes = documentBytes();
    for (auto _ : state) {
        Json::Value root;
        // The return value and the tree both go to DoNotOptimize, so that the parse is not removed
        // as unused work.
        benchmark::DoNotOptimize(app::config::builder::detail::ParseViewDocument(*bytes, root));
        benchmark::DoNotOptimize(root);
    }
}

BENCHMARK(BM_PanoramaViewDocumentGles)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PanoramaViewDocumentParseFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
