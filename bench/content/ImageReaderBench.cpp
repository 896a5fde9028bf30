// The image and raster tile readers beside their floors. A 256 x 256 PNG,
// JPEG and WebP tile decoded (and, with pack, converted to 16 bits) through
// the image reader's read, its work on a content worker and its completion,
// beside the bare decoder (and converter) on the same bytes on this thread.
// Both run under the heap settings the engine makes at start-up, and both
// report the CPU time of the whole process (the CPU column), so the reader's
// figure holds its work on every thread; the wall time (the Time column)
// adds the worker's wake-up and this thread's own wait for it.
// And one decoded tile made on the render thread (texture creation, upload
// and the shape objects of the raster tile reader) beside a bare
// glTexImage2D of the same bitmap. Every run is warmed up first, as llvmpipe
// faults in its memory over the first frames.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "../geometry/RatioReporter.h"
#include "fixtures/Images.h"
#include "geometry/serialization/ImporterTestSupport.h"
#include "support/ScopedTempDir.h"
#include "varmo/base/command/Command.h"
#include "varmo/base/toolkit/HeapTuning.h"
#include "varmo/common/Log.h"
#include "varmo/content/AsyncContentManager.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/content/reader/ImageTypeReaderToImageData.h"
#include "varmo/geometry/reader/ImageTypeReaderToTileShape.h"
#include "varmo/graphics/gles/GraphicsDevice.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/ImageDecoder.h"
#include "varmo/image/PixelFormatConverter.h"
#include "varmo/platform/egl/EglHost.h"
#include "varmo/common/SystemLog.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/reader/ImageTypeReaderToTexture2d.h"

namespace {

using namespace varmo;
namespace fx = fixtures;
using ObjectPtr = std::shared_ptr<base::object::IObject>;
using image::ImageData;
using image::PixelFormat;

class SilentImageLog final : public common::SystemLog {
public:
    bool isEnabled(common::LogLevel) const override { return false; }
    void write(common::LogLevel, std::string const&, std::string const&) override {}
};

constexpr double kImageWarmUpSeconds = 0.5;
constexpr char const* kKinds[] = {"png", "jpeg", "webp"};

// A 256 x 256 RGB tile of each kind (the kind a raster layer serves).
std::shared_ptr<base::container::ByteArray> tileBytes(int kind) {
    static std::vector<fx::Bytes> const tiles = [] {
        auto const image = fx::syntheticImage(256, 256, 3, 42);
        return std::vector<fx::Bytes>{fx::encodePng(image), fx::encodeJpeg(image), fx::encodeWebpLossy(image)};
    }();
    return test::serialization::byteArrayOf(tiles[static_cast<std::size_t>(kind)]);
}

// A surfaceless context, a device, a view with a terrain and a content
// manager with one worker.
struct ImageBenchWorld {
    std::unique_ptr<platform::egl::EglHost> host;
    std::shared_ptr<graphics::device::GraphicsDevice> device;
    std::unique_ptr<test::serialization::ImporterFixture> fixture;
    std::unique_ptr<test::ScopedTempDir> dir;
    std::shared_ptr<content::AsyncContentManager> manager;
    std::string error;

    ImageBenchWorld() {
        ::setenv("LP_NUM_THREADS", "2", 0);
        base::toolkit::KeepFreedHeapMemory();
        common::setUseDebugConsole(false);
        common::SystemLog::install(std::make_shared<SilentImageLog>());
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
        fixture = std::make_unique<test::serialization::ImporterFixture>();
        fixture->tiles.view.setGraphicsDevice(device.get());
        dir = std::make_unique<test::ScopedTempDir>("varmo-image-reader-bench");
        auto assets = std::make_shared<content::asset::AssetManager>();
        assets->setRootPath(dir->path());
        assets->setDocumentDirectoryPath(dir->path());
        assets->setCacheDirectoryPath(dir->path());
        manager = std::make_shared<content::AsyncContentManager>(
            content::ContentManagerOption{2, 1, 1, 10, 5, 5, 0, 1}, assets);
        manager->initialize();
        manager->setExcutionTime(1000);
    }

    static ImageBenchWorld& Get() {
        static ImageBenchWorld world;
        return world;
    }
};

// The floor's work on one tile, on this thread: header, bitmap, decode
// and, when packing, the conversion to RGB565. Null when it does not decode.
std::shared_ptr<ImageData> bareDecode(image::ImageDecoder const& decoder, base::container::ByteArray const& bytes,
                                      bool pack) {
    auto const header = decoder.decodeHeader(bytes, bytes.getLength());
    auto decoded = std::make_shared<ImageData>(header);
    if (!decoder.decode(decoded.get(), bytes, header.imageFormat, bytes.getLength())) {
        return nullptr;
    }
    if (pack) {
        auto packed = std::make_shared<ImageData>(header.width, header.height, PixelFormat::RGB565);
        image::PixelFormatConverter::RGBtoRGB565(packed.get(), *decoded);
        return packed;
    }
    return decoded;
}

// The floor: one tile at a time.
void BM_BareDecode(benchmark::State& state) {
    ImageBenchWorld::Get();
    auto const bytes = tileBytes(static_cast<int>(state.range(0)));
    bool const pack = state.range(1) != 0;
    image::ImageDecoder const decoder;
    for (auto _ : state) {
        auto const image = bareDecode(decoder, *bytes, pack);
        if (!image) {
            state.SkipWithError("the tile did not decode");
            return;
        }
        benchmark::DoNotOptimize(image->getBuffer());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(kKinds[state.range(0)]);
}

// Waits for the worker (one thread, in order) to pass the reader's queued
// work without spinning on the manager, then runs completions until
// `delivered` answers true.
template <typename Delivered>
void completeReads(ImageBenchWorld& world, content::reader::ITypeReader const& reader, Delivered const& delivered) {
    std::promise<void> reached;
    world.manager->requestProcessing(
        std::make_shared<content::IContentManager::Work>([&reached] { reached.set_value(); }), nullptr,
        static_cast<base::invoke::Priority>(reader.getPriority()));
    reached.get_future().wait();
    while (!delivered()) {
        world.manager->execute();
    }
}

// The reader: read on this thread, the work on the content worker, the
// completion in the frame that follows it. This thread sleeps while the
// worker decodes, as a render thread would be drawing meanwhile; waking it
// is the benchmark's cost, not the reader's, and shows only in the wall time.
void BM_ImageReaderDecode(benchmark::State& state) {
    auto& world = ImageBenchWorld::Get();
    auto const bytes = tileBytes(static_cast<int>(state.range(0)));
    bool const pack = state.range(1) != 0;
    content::reader::ImageTypeReaderToImageData reader(pack);
    reader.setContentManager(world.manager.get());
    ObjectPtr result;
    auto callback =
        std::make_shared<content::reader::ITypeReader::Callback>([&](ObjectPtr r) { result = std::move(r); });
    for (auto _ : state) {
        result.reset();
        reader.read(bytes, std::make_shared<base::command::Command>(), callback);
        completeReads(world, reader, [&] { return result != nullptr; });
        if (result == reader.getNullData()) {
            state.SkipWithError("the reader answered its null image");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(kKinds[state.range(0)]);
    reader.release();
}

// The two side by side in one loop: each iteration decodes a batch on this
// thread and reads the same batch through the reader, in alternating order,
// so that a shift of the machine's speed (the clock, a neighbour's work) falls
// on both. The worker goes from tile to tile without waiting and this thread
// wakes once per part of a batch, so the reader's side is its work (read, hand-off,
// decode, completion) rather than a thread's wake-up. The time is the
// reader's batch; the counters give both sides per tile and the ratio of the
// reader's time to the floor's over all batches. Pin the process to one core
// (taskset -c N): the floor decodes on this thread and the reader on the
// worker, and two virtual cores of one machine can differ by 20 % in speed.
void BM_ImageReaderBesideBareDecode(benchmark::State& state) {
    constexpr int kBatch = 16;
    using Clock = std::chrono::steady_clock;
    auto& world = ImageBenchWorld::Get();
    auto const bytes = tileBytes(static_cast<int>(state.range(0)));
    bool const pack = state.range(1) != 0;
    content::reader::ImageTypeReaderToImageData reader(pack);
    reader.setContentManager(world.manager.get());
    image::ImageDecoder const decoder;
    int arrived = 0;
    bool nullImage = false;
    auto callback = std::make_shared<content::reader::ITypeReader::Callback>([&](ObjectPtr const& r) {
        nullImage = nullImage || r == reader.getNullData();
        ++arrived;
    });
    // Like the reader's, the floor's bitmaps of a batch all live until the
    // batch ends: decoding every tile into one hot buffer would flatter it.
    std::vector<std::shared_ptr<ImageData>> kept;
    kept.reserve(kBatch);
    auto bare = [&] {
        kept.clear();
        for (int i = 0; i < kBatch; ++i) {
            auto image = bareDecode(decoder, *bytes, pack);
            if (!image) {
                return false;
            }
            kept.push_back(std::move(image));
        }
        return true;
    };
    // The worker starts nothing while a few finished tiles per processing
    // slot wait for their completions, which only this thread runs: a whole
    // batch handed over at once would leave the marker behind it never
    // reached. The batch goes in parts the bound lets through, one wake each.
    constexpr int kPart = 4;
    static_assert(kBatch % kPart == 0);
    auto viaReader = [&] {
        arrived = 0;
        for (int part = kPart; part <= kBatch; part += kPart) {
            for (int i = 0; i < kPart; ++i) {
                reader.read(bytes, std::make_shared<base::command::Command>(), callback);
            }
            completeReads(world, reader, [&] { return arrived == part; });
        }
        return !nullImage;
    };
    double bareSeconds = 0;
    double readerSeconds = 0;
    bool readerFirst = false;
    for (auto _ : state) {
        bool ok = true;
        for (int side = 0; side < 2 && ok; ++side) {
            bool const readerSide = (side == 0) == readerFirst;
            auto const start = Clock::now();
            ok = readerSide ? viaReader() : bare();
            double const seconds = std::chrono::duration<double>(Clock::now() - start).count();
            (readerSide ? readerSeconds : bareSeconds) += seconds;
            if (readerSide) {
                state.SetIterationTime(seconds);
            }
        }
        if (!ok) {
            state.SkipWithError("a tile did not decode");
            return;
        }
        readerFirst = !readerFirst;
    }
    auto const tiles = static_cast<double>(state.iterations()) * kBatch;
    state.counters["bare_us"] = 1e6 * bareSeconds / tiles;
    state.counters["reader_us"] = 1e6 * readerSeconds / tiles;
    state.counters["ratio"] = readerSeconds / bareSeconds;
    state.SetLabel(kKinds[state.range(0)]);
    reader.release();
}

void kindsAndPacking(benchmark::internal::Benchmark* b) {
    b->ArgNames({"kind", "pack"});
    for (int kind = 0; kind < 3; ++kind) {
        for (int pack = 0; pack < 2; ++pack) {
            b->Args({kind, pack});
        }
    }
    b->Unit(benchmark::kMicrosecond)->MinWarmUpTime(kImageWarmUpSeconds);
}

void decodeArguments(benchmark::internal::Benchmark* b) {
    kindsAndPacking(b);
    b->MeasureProcessCPUTime()->UseRealTime();
}
BENCHMARK(BM_BareDecode)->Apply(decodeArguments);
BENCHMARK(BM_ImageReaderDecode)->Apply(decodeArguments);
BENCHMARK(BM_ImageReaderBesideBareDecode)->Apply(kindsAndPacking)->UseManualTime();

// The decoded tile the render thread receives.
std::shared_ptr<ImageData> decodedTile() {
    static std::shared_ptr<ImageData> const tile = bareDecode(image::ImageDecoder{}, *tileBytes(0), false);
    return tile;
}

// The floor: one texture name, a bare upload of the bitmap, and its deletion.
void BM_BareTexImage2D(benchmark::State& state) {
    auto& world = ImageBenchWorld::Get();
    if (!world.host) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    auto const image = decodedTile();
    if (!image) {
        state.SkipWithError("the tile did not decode");
        return;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (auto _ : state) {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 256, 256, 0, GL_RGB, GL_UNSIGNED_BYTE, image->getConstBuffer());
        glDeleteTextures(1, &name);
    }
    glFinish();
}
BENCHMARK(BM_BareTexImage2D)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(kImageWarmUpSeconds);

// What the raster tile reader's completion does with a decoded tile: the
// texture made and uploaded, then the tile shape made and placed.
class TileMaker : public geometry::reader::ImageTypeReaderToTileShape {
public:
    using ImageTypeReaderToTileShape::ImageTypeReaderToTileShape;
    void makeDecodedTile(std::shared_ptr<ImageData> const& image, Callback const& callback) {
        _makeTile(scene::reader::makeReaderTexture(*_renderView->getGraphicsDevice(), image), {14, 3, 4},
                  callback);
    }
};

void BM_RasterReaderMakeTile(benchmark::State& state) {
    auto& world = ImageBenchWorld::Get();
    if (!world.host) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    auto empty = std::make_shared<ImageData>(1u, 1u, PixelFormat::Gray);
    empty->fillColor(image::Color(0x808080FFu));
    TileMaker reader(&world.fixture->view(), empty, false, content::ContentType("bench_raster"));
    auto const image = decodedTile();
    if (!image) {
        state.SkipWithError("the tile did not decode");
        return;
    }
    ObjectPtr result;
    content::reader::ITypeReader::Callback const callback = [&](ObjectPtr r) { result = std::move(r); };
    for (auto _ : state) {
        result.reset();
        reader.makeDecodedTile(image, callback);
        benchmark::DoNotOptimize(result.get());
    }
    result.reset();
    glFinish();
    reader.release();
}
BENCHMARK(BM_RasterReaderMakeTile)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(kImageWarmUpSeconds);

}  // namespace

int main(int argc, char** argv) {
    return varmo::bench::runWithRatios(argc, argv,
                                       {{"BM_ImageReaderDecode", "BM_BareDecode"},
                                        {"BM_RasterReaderMakeTile", "BM_BareTexImage2D"}});
}
