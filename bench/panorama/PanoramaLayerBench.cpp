// The panorama tile loading road beside its floors.
// - A 512 x 512 tile JPEG through the panorama tile reader (the decode on a
//   content worker, the texture and the shape made on this thread in the
//   completion) beside TurboJPEG decoding the same bytes on this thread with
//   the flags the engine's decoder uses. Both report the CPU time of the
//   whole process (CPU column), so the reader's figure holds its work on
//   every thread; the wall time adds the worker's hand-over.
// - The tile policy's per-frame extraction of 160 tile shapes (the 32 of
//   level 1 and the 128 of level 2) with its z-order sort, beside the base
//   policy's extraction of the same shapes into a plain collector, unsorted.
// Every run is warmed up first (llvmpipe faults in its memory over the first
// frames).
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/Images.h"
#include "fixtures/PanoramaSample.h"
#include "support/ScopedTempDir.h"
#include "support/TestRenderView.h"
#include "varmo/base/command/Command.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/base/toolkit/HeapTuning.h"
#include "varmo/common/Log.h"
#include "varmo/content/AsyncContentManager.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/content/reader/ImageTypeReaderToImageData.h"
#include "varmo/graphics/gles/GraphicsDevice.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/ImageDecoder.h"
#include "varmo/platform/egl/EglHost.h"
#include "varmo/common/SystemLog.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/factory/PanoramaLayerFactory.h"
#include "varmo/scene/factory/PanoramaTerrainFactory.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/layer/PanoramaLayer.h"
#include "varmo/scene/layer/policy/PanoramaLayerPolicy.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/reader/ImageTypeReaderToPanoramaTileShape.h"
#include "varmo/scene/reader/ImageTypeReaderToTexture2d.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/traverser/PanoramaTileShapeCollector.h"
#include "varmo/scene/traverser/ShapeCollector.h"

namespace {

using namespace varmo;
using ObjectPtr = std::shared_ptr<base::object::IObject>;

class SilentPanoramaLog final : public common::SystemLog {
public:
    bool isEnabled(common::LogLevel) const override { return false; }
    void write(common::LogLevel, std::string const&, std::string const&) override {}
};

constexpr double kPanoramaWarmUpSeconds = 0.5;

// A 512 x 512 crop of the sample panorama picture, as a tile server sends it.
fixtures::Bytes const& tileJpeg() {
    static fixtures::Bytes const bytes = [] {
        auto const picture = fixtures::panoramaPicture(2048, 1024);
        fixtures::Image tile{512, 512, 3, {}};
        for (std::uint32_t y = 0; y < 512; ++y) {
            auto const* row = &picture.pixels[(std::size_t(y + 256) * picture.width + 512) * 3];
            tile.pixels.insert(tile.pixels.end(), row, row + 512 * 3);
        }
        return fixtures::encodeJpeg(tile, 92);
    }();
    return bytes;
}

// A surfaceless context, a device, a view with the panorama sphere terrain
// and a content manager with one worker.
struct PanoramaBenchWorld {
    std::unique_ptr<platform::egl::EglHost> host;
    std::shared_ptr<graphics::device::GraphicsDevice> device;
    std::unique_ptr<test::TestRenderView> view;
    std::shared_ptr<scene::terrain::ITerrain> terrain;
    std::unique_ptr<test::ScopedTempDir> dir;
    std::shared_ptr<content::AsyncContentManager> manager;
    std::string error;

    PanoramaBenchWorld() {
        ::setenv("LP_NUM_THREADS", "2", 0);
        base::toolkit::KeepFreedHeapMemory();
        common::setUseDebugConsole(false);
        common::SystemLog::install(std::make_shared<SilentPanoramaLog>());
        try {
            host = std::make_unique<platform::egl::EglHost>();
            host->resize({64u, 64u});
        } catch (std::exception const& e) {
            error = e.what();
            return;
        }
        graphics::device::GraphicsDeviceInfo info;
        info.deviceType = 0;
        info.shaderPrefix = "precision highp float;";
        device = std::make_shared<graphics::device::GraphicsDevice>(
            info, std::make_shared<content::asset::AssetManager>());
        device->setViewSize({64, 64});
        device->initialize();
        view = std::make_unique<test::TestRenderView>("pano");
        view->setGraphicsDevice(device.get());
        terrain = scene::factory::PanoramaTerrainFactory::CreatePanoramaSphereTerrain(*view);
        view->getSceneManager()->setTerrain(terrain);
        terrain->initialize();
        dir = std::make_unique<test::ScopedTempDir>("varmo-panorama-bench");
        auto assets = std::make_shared<content::asset::AssetManager>();
        assets->setRootPath(dir->path());
        assets->setDocumentDirectoryPath(dir->path());
        assets->setCacheDirectoryPath(dir->path());
        manager = std::make_shared<content::AsyncContentManager>(
            content::ContentManagerOption{2, 1, 1, 10, 5, 5, 0, 1}, assets);
        manager->initialize();
        manager->setExcutionTime(1000);
    }

    static PanoramaBenchWorld& Get() {
        static PanoramaBenchWorld world;
        return world;
    }
};

// The tile's bytes as the content manager hands them to a reader.
std::shared_ptr<base::container::ByteArray> tileBytes() {
    auto const& encoded = tileJpeg();
    auto bytes = std::make_shared<base::container::ByteArray>(static_cast<unsigned>(encoded.size()));
    bytes->writeBuffer(encoded.data(), static_cast<unsigned>(encoded.size()));
    bytes->setPosition(0);
    return bytes;
}

// One read: the work on the worker (one thread, in order; this thread waits
// without spinning, as a render thread would draw meanwhile), then the
// completion in the frames after it. The reader's answer.
ObjectPtr readOnce(content::reader::ITypeReader& reader, std::shared_ptr<base::container::ByteArray> const& bytes,
                   content::AsyncContentManager& manager) {
    ObjectPtr result;
    bytes->setPosition(0);
    reader.read(bytes, std::make_shared<base::command::Command>(),
                std::make_shared<content::reader::ITypeReader::Callback>([&](ObjectPtr r) { result = std::move(r); }));
    std::promise<void> reached;
    manager.requestProcessing(std::make_shared<content::IContentManager::Work>([&reached] { reached.set_value(); }),
                              nullptr, static_cast<base::invoke::Priority>(reader.getPriority()));
    reached.get_future().wait();
    while (!result) {
        manager.execute();
    }
    return result;
}

// The floor: TurboJPEG on this thread, into a buffer kept between runs.
void BM_TurboJpegTile(benchmark::State& state) {
    auto const& bytes = tileJpeg();
    std::vector<unsigned char> out(512u * 512u * 3u);
    tjhandle const tj = tjInitDecompress();
    for (auto _ : state) {
        int w = 0, h = 0, sub = 0, cs = 0;
        bool const ok = tjDecompressHeader3(tj, bytes.data(), static_cast<unsigned long>(bytes.size()), &w, &h,
                                            &sub, &cs) == 0 &&
                        tjDecompress2(tj, bytes.data(), static_cast<unsigned long>(bytes.size()), out.data(), w,
                                      w * 3, h, TJPF_RGB, TJFLAG_FASTDCT | TJFLAG_LIMITSCANS) == 0;
        if (!ok) {
            state.SkipWithError("the tile did not decode");
            break;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    tjDestroy(tj);
}
BENCHMARK(BM_TurboJpegTile)
    ->Unit(benchmark::kMicrosecond)
    ->MinWarmUpTime(kPanoramaWarmUpSeconds)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The reader: read here, the decode on the worker, the completion (texture,
// upload, shape) in the frame after it.
void BM_PanoramaTileReader(benchmark::State& state) {
    auto& world = PanoramaBenchWorld::Get();
    if (!world.host) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    auto const bytes = tileBytes();
    scene::reader::ImageTypeReaderToPanoramaTileShape reader(world.view.get(), "bench_tile", true);
    reader.setContentManager(world.manager.get());
    for (auto _ : state) {
        if (readOnce(reader, bytes, *world.manager) == reader.getNullData()) {
            state.SkipWithError("the reader made a tile without its image");
            break;
        }
    }
    reader.release();
}
BENCHMARK(BM_PanoramaTileReader)
    ->Unit(benchmark::kMicrosecond)
    ->MinWarmUpTime(kPanoramaWarmUpSeconds)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The reader's parts: the decode alone through the image reader and the
// worker, and the texture made and uploaded from the decoded bitmap.
void BM_ImageReaderDecodeOnly(benchmark::State& state) {
    auto& world = PanoramaBenchWorld::Get();
    auto const bytes = tileBytes();
    content::reader::ImageTypeReaderToImageData reader(false);
    reader.setContentManager(world.manager.get());
    for (auto _ : state) {
        benchmark::DoNotOptimize(readOnce(reader, bytes, *world.manager).get());
    }
    reader.release();
}
BENCHMARK(BM_ImageReaderDecodeOnly)
    ->Unit(benchmark::kMicrosecond)
    ->MinWarmUpTime(kPanoramaWarmUpSeconds)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_TileTextureUpload(benchmark::State& state) {
    auto& world = PanoramaBenchWorld::Get();
    if (!world.host) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    auto const bytes = tileBytes();
    image::ImageDecoder const decoder;
    auto const header = decoder.decodeHeader(*bytes, bytes->getLength());
    auto decoded = std::make_shared<image::ImageData>(header);
    decoder.decode(decoded.get(), *bytes, header.imageFormat, bytes->getLength());
    for (auto _ : state) {
        auto texture = scene::reader::makeReaderTexture(*world.device, decoded);
        benchmark::DoNotOptimize(texture.get());
    }
    glFinish();
}
BENCHMARK(BM_TileTextureUpload)
    ->Unit(benchmark::kMicrosecond)
    ->MinWarmUpTime(kPanoramaWarmUpSeconds)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// A visible tile layer holding the 160 shapes of levels 1 and 2 with the
// tile layer's z-orders; the collector checks no frustum.
struct TileLayerFixture {
    std::shared_ptr<scene::layer::ILayer> layer;

    explicit TileLayerFixture(std::shared_ptr<scene::layer::policy::ILayerPolicy> const& policy) {
        layer = scene::factory::PanoramaLayerFactory::CreatePanoramaSphereTileLayer(nullptr, "tile");
        auto& base = static_cast<scene::layer::Layer<scene::layer::ILayer>&>(*layer);
        for (int level : {1, 2}) {
            int const rows = 1 << (level + 1);
            int const columns = 1 << (level + 2);
            for (int row = 0; row < rows; ++row) {
                for (int column = 0; column < columns; ++column) {
                    auto shape = scene::factory::ShapeFactory::CreateShape();
                    auto mesh = scene::factory::ShapeFactory::CreateMesh();
                    mesh->addRenderable(scene::factory::ShapeFactory::CreateRenderable());
                    shape->addMesh(mesh);
                    shape->setZOrder(level * 100 + row * 10 + column);
                    base.Layer::addShape({level, row, column}, shape);
                }
            }
        }
        layer->setLayerPolicy(policy);
        layer->setVisible(true);
    }
};

void BM_TilePolicyExtractAndSort(benchmark::State& state) {
    TileLayerFixture fixture(scene::factory::LayerFactory::CreatePanoramaTileLayerPolicy({}));
    auto* const collector = fixture.layer->getShapeCollector();
    collector->checkFrustum(false);
    for (auto _ : state) {
        collector->reset();
        fixture.layer->extractVisibleShape(collector);
        benchmark::DoNotOptimize(collector->getRenderables().data());
    }
    if (collector->getShapeCount() != 160 || collector->getShapes().front()->getZOrder() != 100) {
        state.SkipWithError("not the 160 shapes in z-order");
    }
}
BENCHMARK(BM_TilePolicyExtractAndSort)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(kPanoramaWarmUpSeconds);

// The floor: the base policy's extraction into a plain collector.
void BM_BasePolicyExtract(benchmark::State& state) {
    TileLayerFixture fixture(scene::factory::LayerFactory::CreateEmptyLayerPolicy());
    scene::traverser::ShapeCollector collector;
    collector.checkFrustum(false);
    for (auto _ : state) {
        collector.reset();
        fixture.layer->extractVisibleShape(&collector);
        benchmark::DoNotOptimize(collector.getRenderables().data());
    }
    if (collector.getShapeCount() != 160) {
        state.SkipWithError("not the 160 shapes");
    }
}
BENCHMARK(BM_BasePolicyExtract)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(kPanoramaWarmUpSeconds);

}  // namespace
