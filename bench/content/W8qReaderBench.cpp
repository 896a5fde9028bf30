// The w8q readers on the render thread's side. A 64 KB tile through the
// shape reader's read, its import on a content worker and its completion,
// beside the importer's import, toShape and the upload of what it built,
// called directly on the same bytes (the floor of its wall time) and beside uploading the tile's vertex
// and index bytes alone (the floor of its render-thread CPU time); the reader
// prints both ratios (x_floor, x_upload). And one empty tile of the tile-shape
// reader beside making the same shape, mesh, renderable, chunk and physics
// objects directly. The floors run first; every run is warmed up first, as
// llvmpipe faults in its memory over the first frames.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/W8q.h"
#include "geometry/serialization/ImporterTestSupport.h"
#include "geometry/serialization/VectorTileSupport.h"
#include "support/ScopedTempDir.h"
#include "varmo/base/command/Command.h"
#include "varmo/base/toolkit/HeapTuning.h"
#include "varmo/common/Log.h"
#include "varmo/content/AsyncContentManager.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/geometry/factory/SerializationFactory.h"
#include "varmo/geometry/reader/W8qTypeReaderToShape.h"
#include "varmo/geometry/reader/W8qTypeReaderToTileShape.h"
#include "varmo/geometry/serialization/IImporter.h"
#include "varmo/geometry/serialization/IShapeData.h"
#include "varmo/geometry/serialization/w8q/TileShapeDataBase.h"
#include "varmo/geometry/serialization/w8q/TileShapeRecords.h"
#include "varmo/graphics/gles/GraphicsDevice.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/material/MaterialType.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/graphics/texture/TextureLayer.h"
#include "varmo/physics/IPhysicsModel.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/physics/chunk/IChunk.h"
#include "varmo/physics/factory/PhysicsFactory.h"
#include "varmo/platform/egl/EglHost.h"
#include "varmo/common/SystemLog.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/layer/IW8qLayer.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"

namespace {

using namespace varmo;
namespace fx = fixtures;
using ObjectPtr = std::shared_ptr<base::object::IObject>;

// Refuses every level and drops whatever is written anyway, so log output adds nothing to the
// timings.
class QuietLog final : public common::SystemLog {
public:
    bool isEnabled(common::LogLevel) const override { return false; }
    void write(common::LogLevel, std::string const&, std::string const&) override {}
};

constexpr char kSet[] = "bench";
scene::terrain::TileKey const kKey{14, 3, 4};

// Lines of a 16-bit tile until the file holds about 64 KB.
fx::Bytes const& tile64k() {
    // Built on the first call and kept for the whole run, so the floors and the reader work on the
    // same bytes.
    static fx::Bytes const bytes = [] {
        fx::PolylineChunk roads{"road", {}, {}};
        fx::Bytes made;
        // The size tested here changes only when the file is rewritten, every 20 lines, so the
        // tile ends with a multiple of 20 lines, at the first rewrite that reaches 65536 bytes.
        for (int l = 0; made.size() < 64 * 1024; ++l) {
            fx::PolylineFeature f;
            f.cap = 3;
            // The row wraps after 800 lines, so y stays between -3000 and 2593 however many lines
            // are needed. With x running from -3000 to 2940 and the zigzag adding at most 9 either
            // way, each coordinate fits in 16 bits.
            double const y = -3000.0 + 7.0 * (l % 800);
            for (int i = 0; i < 100; ++i) {
                f.points.push_back({-3000.0 + 60.0 * i, y + 9.0 * ((i % 3) - 1)});
            }
            roads.features.push_back(std::move(f));
            if (l % 20 == 19) {
                made = fx::W8qWriter(fx::TileKind::Vector, fx::CoordinateType::Int16).add(roads).bytes();
            }
        }
        return made;
    }();
    return bytes;
}

using Clock = std::chrono::steady_clock;

// CPU time of the calling thread alone: time it spends asleep, and work done on other threads such
// as the content worker, does not count. Only differences between two calls on the same thread
// mean anything.
double threadCpuNanos() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

double perIteration(benchmark::State const& state, double total) {
    // At least 1 is used as the divisor, so a run without iterations gives a finite figure instead
    // of a division by zero.
    return total / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

// A floor's figure per tile in each of its repetitions; the reader run after
// it takes the median for its ratios.
struct Figure {
    // One entry per call of the floor's function that gets to its end. The benchmark library also
    // calls the function to warm up and to settle the iteration count, so there can be several
    // entries even without repetitions.
    std::vector<double> runs;

    // Gives 0 when the floor has not run, which the reader benchmark takes as a sign to leave the
    // ratio out.
    double median() const {
        if (runs.empty()) {
            return 0.0;
        }
        // Sorts a copy, as the method is const. Index size / 2 is the middle of an odd count
        // (index 1 of 3) and the upper of the two middle figures of an even one (index 2 of 4);
        // nothing is averaged.
        auto sorted = runs;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

struct Floors {
    // Wall time per tile of import, toShape and upload on one thread; the divisor of x_floor.
    Figure wallNanos;
    // CPU time per tile of the exact-size upload; the divisor of x_upload.
    Figure uploadCpuNanos;
};
// Carries the figures from the floor benchmarks to the reader benchmark within one process. It
// relies on benchmarks running in the order they are registered, so the floors must stay above the
// reader, and a filter that leaves them out also leaves out the ratios.
Floors floors;

constexpr double kWarmUpSeconds = 0.5;

// One surfaceless context, a device, the importer's world over it and a
// content manager with one worker.
struct World {
    // Declared first and so destroyed last: members go in reverse order, which keeps the host
    // alive until the manager, fixture and device are gone. It stays null when making the host
    // throws, and the benchmarks test it before they use anything else here.
    std::unique_ptr<platform::egl::EglHost> host;
    std::shared_ptr<graphics::device::GraphicsDevice> device;
    std::unique_ptr<test::serialization::ImporterFixture> fixture;
    std::unique_ptr<test::ScopedTempDir> dir;
    std::shared_ptr<content::AsyncContentManager> manager;
    // The exception's text when the host could not be made; the benchmarks pass it on as their
    // skip message.
    std::string error;

    // The thread count is put in the environment before the host is made, and without overwriting,
    // so a value already set by the caller wins.
    World() {
        ::setenv("LP_NUM_THREADS", "2", 0);
        // As the engine does at its start.
        base::toolkit::KeepFreedHeapMemory();
        common::setUseDebugConsole(false);
        common::SystemLog::install(std::make_shared<QuietLog>());
        try {
            host = std::make_unique<platform::egl::EglHost>();
            host->resize({64u, 64u});
        } catch (std::exception const& e) {
            // The failure is kept as text and the constructor ends normally. If it threw, the
            // static in Get would count as not made and each benchmark would try the whole set-up
            // again.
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
        // The view is handed a raw pointer. The device is declared before the fixture, so it is
        // destroyed after it.
        fixture->tiles.view.setGraphicsDevice(device.get());
        // The set is registered under the same name that the importers and the reader's option ask
        // for; the names have to stay equal for the tile to find its styles.
        fixture->geometry->getStyleManager()->addStylesSet(test::serialization::makeVectorStylesSet(kSet));
        dir = std::make_unique<test::ScopedTempDir>("varmo-reader-bench");
        auto assets = std::make_shared<content::asset::AssetManager>();
        // All three asset paths point at the run's temporary directory. It is declared before the
        // manager, so it is removed after the manager's member has let go.
        assets->setRootPath(dir->path());
        assets->setDocumentDirectoryPath(dir->path());
        assets->setCacheDirectoryPath(dir->path());
        manager = std::make_shared<content::AsyncContentManager>(
            content::ContentManagerOption{2, 1, 1, 10, 5, 5, 0, 1}, assets);
        manager->initialize();
        manager->setExcutionTime(1000);
    }

    // Needs a world whose set-up went through: the fixture is null when the constructor returned
    // early, hence the check of host before each call.
    view::IRenderView& view() { return fixture->tiles.view; }

    // The first benchmark to ask pays for the set-up, before its timed loop begins, and the later
    // ones share the same device, styles and worker.
    static World& Get() {
        static World world;
        return world;
    }
};

// The tile's vertex and index bytes uploaded into new buffers of their size,
// as the reader's completion does; answers the buffers made.
std::size_t uploadTileBytes(geometry::serialization::w8q::VectorShapeData const& data, std::vector<GLuint>& buffers) {
    // Forgets the old names without deleting the GL buffers behind them, so the caller must delete
    // them before calling again, as the floor's loop does.
    buffers.clear();
    for (auto const& [name, list] : data.getMeshes()) {
        for (auto const& block : list) {
            auto const& set = block->bufferSet;
            // Two buffers per block, vertices and then indices. The raw pointers stay valid
            // because the shape data still holds the blocks.
            for (auto const& [target, bytes] : {std::pair{GLenum{GL_ARRAY_BUFFER}, set.vertices.get()},
                                                std::pair{GLenum{GL_ELEMENT_ARRAY_BUFFER}, set.indices.get()}}) {
                GLuint buffer = 0;
                glGenBuffers(1, &buffer);
                glBindBuffer(target, buffer);
                // GL copies the bytes during the call, so the shape data may be dropped once this
                // returns.
                glBufferData(target, static_cast<GLsizeiptr>(bytes->getLength()), bytes->getBegin(), GL_STATIC_DRAW);
                buffers.push_back(buffer);
            }
        }
    }
    return buffers.size();
}

// The floor: a new importer, its import and toShape, and the upload of the
// bytes it built, all on this thread: the reader's whole path without the
// hand-over between threads.
void BM_ImportToShapeAndUploadDirectly64k(benchmark::State& state) {
    auto& world = World::Get();
    // SkipWithError marks the run as failed but does not leave the function, so the return is what
    // keeps the null members below from being used.
    if (!world.host) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    auto const bytes = test::serialization::byteArrayOf(tile64k());
    auto& view = world.view();
    // Kept outside the loop, so the previous shape is destroyed when the next one replaces it,
    // within the measured time. The reader benchmark likewise pays for dropping its last tile.
    std::shared_ptr<scene::node::shape::IShape> shape;
    std::vector<GLuint> buffers;
    double vertexBytes = 0.0;
    // The loop is timed here as well because the figure has to be handed to the reader benchmark,
    // and the state does not offer the library's own timing.
    auto const start = Clock::now();
    for (auto _ : state) {
        // The same byte array is imported on every iteration, so it is rewound before each one.
        bytes->setPosition(0);
        auto importer = geometry::factory::SerializationFactory::CreateW8qImporter(view, kKey, kSet);
        importer->import(bytes, nullptr);
        auto const data = importer->getShapeData();
        shape = data->toShape(view.getSceneManager().get(), view.getGraphicsDevice(), view.getGeometryManager().get());
        benchmark::DoNotOptimize(shape.get());
        // Vertex and index blocks are reached through VectorShapeData. With any other kind of data
        // the upload is passed over and MB_vertices shows 0.
        if (auto const vector = std::dynamic_pointer_cast<geometry::serialization::w8q::VectorShapeData>(data)) {
            uploadTileBytes(*vector, buffers);
            // Deleting within the iteration keeps buffers from piling up over the run, and its
            // cost is part of the floor.
            glDeleteBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
            // Summed on the first iteration that finds vertices; the tile never changes, so later
            // iterations skip the walk.
            if (vertexBytes == 0.0) {
                for (auto const& [name, list] : vector->getMeshes()) {
                    for (auto const& block : list) {
                        vertexBytes += block->bufferSet.vertices->getLength();
                    }
                }
            }
        }
    }
    floors.wallNanos.runs.push_back(
        perIteration(state, std::chrono::duration<double, std::nano>(Clock::now() - start).count()));
    state.counters["MB_vertices"] = vertexBytes / 1e6;
    state.counters["vertex_bytes_per_input_byte"] = vertexBytes / static_cast<double>(tile64k().size());
    // Counts the bytes of the input file, not those uploaded, so the throughput of the three 64 KB
    // benchmarks can be compared directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tile64k().size()));
}
BENCHMARK(BM_ImportToShapeAndUploadDirectly64k)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(kWarmUpSeconds);

// The floor of the render thread's share: the tile's vertex and index bytes,
// as the worker built them, uploaded into new buffers of their size and
// freed again. With "pow2", into buffers of the reader's sizes (a power of
// two of elements, at most 65535): what the upload costs in the reader's
// design, for comparison.
void BM_UploadTheTileAlone64k(benchmark::State& state) {
    auto& world = World::Get();
    if (!world.host) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    bool const powerOfTwo = state.range(0) != 0;
    auto const bytes = test::serialization::byteArrayOf(tile64k());
    auto& view = world.view();
    // Imported once, ahead of the loop, so that none of the import enters the upload's figure.
    auto importer = geometry::factory::SerializationFactory::CreateW8qImporter(view, kKey, kSet);
    importer->import(bytes, nullptr);
    auto const data =
        std::dynamic_pointer_cast<geometry::serialization::w8q::VectorShapeData>(importer->getShapeData());
    if (!data) {
        state.SkipWithError("the tile did not import");
        return;
    }
    // One buffer to fill. The bytes are borrowed from the shape data, which lives to the end of
    // the function; size is the space to reserve, which with pow2 can exceed the bytes' own
    // length.
    struct Upload {
        GLenum target;
        base::container::ByteArray const* bytes;
        GLsizeiptr size;
    };
    // Rounds an element count up to a power of two, starting at 2: 1 gives 2, 300 gives 512, and
    // 40000 passes 32768, reaches 65536 and is cut to 65535. The result covers the count only
    // while that is at most 65535.
    auto const roundUp = [](std::uint32_t count) {
        std::uint32_t power = 2;
        while (power < count && power < 65535) {
            power <<= 1;
        }
        return std::min<std::uint32_t>(power, 65535);
    };
    std::vector<Upload> uploads;
    double uploaded = 0.0;
    double allocated = 0.0;
    for (auto const& [name, list] : data->getMeshes()) {
        for (auto const& block : list) {
            auto const& set = block->bufferSet;
            auto const vertexSize = static_cast<std::uint32_t>(set.vertexLayout->getVertexSize());
            std::uint32_t const vertexBytes = set.vertices->getLength();
            std::uint32_t const indexBytes = set.indices->getLength();
            // Rounding is done in whole vertices and turned back into bytes. With 20-byte
            // vertices, 6000 bytes are 300 vertices, which become 512 and take 10240 bytes.
            std::uint32_t const vertexSpace =
                powerOfTwo ? roundUp(vertexBytes / vertexSize) * vertexSize : vertexBytes;
            // Indices take two bytes each: 900 bytes are 450 indices, which become 512 and take
            // 1024 bytes.
            std::uint32_t const indexSpace = powerOfTwo ? roundUp(indexBytes / 2) * 2 : indexBytes;
            uploads.push_back({GL_ARRAY_BUFFER, set.vertices.get(), static_cast<GLsizeiptr>(vertexSpace)});
            uploads.push_back(
                {GL_ELEMENT_ARRAY_BUFFER, set.indices.get(), static_cast<GLsizeiptr>(indexSpace)});
            // The first sum is what is copied and the second what is reserved; without pow2 the
            // two are equal.
            uploaded += vertexBytes + indexBytes;
            allocated += vertexSpace + indexSpace;
        }
    }
    // One name per upload, paired by index, so both lists must keep the same length and order.
    std::vector<GLuint> buffers(uploads.size());
    double cpu = 0.0;
    for (auto _ : state) {
        double const before = threadCpuNanos();
        glGenBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
        for (std::size_t i = 0; i < uploads.size(); ++i) {
            auto const& upload = uploads[i];
            auto const length = static_cast<GLsizeiptr>(upload.bytes->getLength());
            glBindBuffer(upload.target, buffers[i]);
            if (powerOfTwo) {
                // Null data reserves the space without filling it. The next call writes the real
                // bytes at the front, and the padding behind them stays undefined.
                glBufferData(upload.target, upload.size, nullptr, GL_STATIC_DRAW);
                glBufferSubData(upload.target, 0, length, upload.bytes->getBegin());
            } else {
                glBufferData(upload.target, length, upload.bytes->getBegin(), GL_STATIC_DRAW);
            }
        }
        glDeleteBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
        // The deletes are inside the measured span, while the library's own loop handling is
        // outside it.
        cpu += threadCpuNanos() - before;
    }
    // Only the exact-size variant serves as the floor. Adding the pow2 runs would mix two
    // different costs in one median.
    if (!powerOfTwo) {
        floors.uploadCpuNanos.runs.push_back(perIteration(state, cpu));
    }
    state.counters["buffers"] = static_cast<double>(buffers.size());
    // Megabytes of 1,000,000 bytes for one pass over the tile, not a total over the iterations.
    state.counters["MB_uploaded"] = uploaded / 1e6;
    state.counters["MB_allocated"] = allocated / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tile64k().size()));
}
BENCHMARK(BM_UploadTheTileAlone64k)
    ->Unit(benchmark::kMicrosecond)
    ->MinWarmUpTime(kWarmUpSeconds)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("pow2");

// Measures two things at once: wall time over the whole loop, worker included, and this thread's
// CPU time over just the spans where it works for the reader. Each is divided by its own floor at
// the end.
void BM_ShapeReaderReadAndCompletion64k(benchmark::State& state) {
    auto& world = World::Get();
    if (!world.host) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    auto reader = std::make_shared<geometry::reader::W8qTypeReaderToShape>(&world.view(), "bench_tiles");
    reader->setContentManager(world.manager.get());
    auto option = std::make_shared<content::LoadingOption>();
    // The same key and style set as the floors use, so the ratios compare the same tile built in
    // the same way.
    option->tileKey = kKey;
    option->group = kSet;
    auto const bytes = test::serialization::byteArrayOf(tile64k());
    ObjectPtr result;
    // One callback serves all the reads and writes to the local result. That reference stays good
    // because every iteration waits for its delivery before going on.
    auto callback =
        std::make_shared<content::reader::ITypeReader::Callback>([&](ObjectPtr r) { result = std::move(r); });
    double cpu = 0.0;
    auto const start = Clock::now();
    for (auto _ : state) {
        // The render thread's share: dropping the last tile, the read that
        // posts the import, and the completion.
        double before = threadCpuNanos();
        // This has to be empty before the read, as the wait below ends as soon as it is set; a
        // tile left from the last iteration would end it at once.
        result.reset();
        bytes->setPosition(0);
        reader->setOption(option);
        reader->read(bytes, std::make_shared<base::command::Command>(), callback);
        cpu += threadCpuNanos() - before;
        // The render thread would be drawing meanwhile: wait for the worker
        // (one thread, in order) without spinning on the manager, then run
        // the completion in one execute. The waiting is the benchmark's, not
        // the render thread's, and stays out of its figure.
        std::promise<void> reached;
        // The work refers to the local promise, which is safe to destroy at the end of the
        // iteration because the wait below does not return until the value is set.
        world.manager->requestProcessing(
            std::make_shared<content::IContentManager::Work>([&reached] { reached.set_value(); }), nullptr,
            base::invoke::PriorityNormal);
        reached.get_future().wait();
        // Restarts the count after the wait, so cpu gathers two spans per iteration: drop and
        // read, then completion.
        before = threadCpuNanos();
        while (!result) {
            world.manager->execute();
        }
        cpu += threadCpuNanos() - before;
    }
    double const wall = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    // Left out when no floor was recorded. A reader at 1200 microseconds per tile over a floor of
    // 1000 shows 1.2, the extra 0.2 being what the hand-over between threads and the reader add.
    if (double const floor = floors.wallNanos.median(); floor > 0.0) {
        state.counters["x_floor"] = perIteration(state, wall) / floor;
    }
    // The same kind of ratio for this thread's CPU time, with the bare upload of the tile's bytes
    // as 1.
    if (double const floor = floors.uploadCpuNanos.median(); floor > 0.0) {
        state.counters["x_upload"] = perIteration(state, cpu) / floor;
    }
    // A tile that fails arrives as the reader's null data object rather than as a null pointer, so
    // it ends the wait above like any other and has to be recognised here. The result tested is
    // that of the last iteration.
    if (result == reader->getNullData()) {
        state.SkipWithError("the tile did not build");
    }
    reader->release();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tile64k().size()));
}
BENCHMARK(BM_ShapeReaderReadAndCompletion64k)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(kWarmUpSeconds);

// Opens the empty-tile step to the benchmark.
class EmptyTileReader : public geometry::reader::W8qTypeReaderToTileShape {
public:
    using W8qTypeReaderToTileShape::W8qTypeReaderToTileShape;
    // Goes straight to the base's step, with no bytes to read and no content manager set on the
    // reader.
    void makeEmptyTile(scene::terrain::TileKey const& key, Callback const& callback) {
        _makeEmptyTile(key, callback);
    }
};

void BM_MakeEmptyTile(benchmark::State& state) {
    auto& world = World::Get();
    if (!world.host) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    auto layer = std::dynamic_pointer_cast<scene::layer::IW8qLayer>(
        scene::factory::LayerFactory::CreateW8qLayer("sea"));
    auto reader =
        std::make_shared<EmptyTileReader>(&world.view(), layer, "sea", "vector", image::Color(0x2060C0FFu));
    ObjectPtr result;
    // Replacing the result destroys the previous tile, so its teardown is timed here, just as the
    // direct benchmark's shape dies at the end of each iteration.
    content::reader::ITypeReader::Callback const callback = [&](ObjectPtr r) { result = std::move(r); };
    int column = 0;
    for (auto _ : state) {
        // The mask runs the last key part from 0 to 1023 and back to 0, so consecutive iterations
        // never make the same tile.
        reader->makeEmptyTile({14, 3, column++ & 1023}, callback);
        benchmark::DoNotOptimize(result.get());
    }
    reader->release();
}
BENCHMARK(BM_MakeEmptyTile)->Unit(benchmark::kMicrosecond);

// The same objects made and filled directly, from shared buffers and texture.
void BM_EmptyTileObjectsDirectly(benchmark::State& state) {
    auto& world = World::Get();
    if (!world.host) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    auto layer = std::dynamic_pointer_cast<scene::layer::IW8qLayer>(
        scene::factory::LayerFactory::CreateW8qLayer("sea"));
    auto reader =
        std::make_shared<EmptyTileReader>(&world.view(), layer, "sea", "vector", image::Color(0x2060C0FFu));
    // Borrow the reader's shared data for the direct build.
    std::shared_ptr<scene::node::shape::IShape> sample;
    // The sample is used right after this call, which relies on the callback having run before
    // makeEmptyTile returns.
    reader->makeEmptyTile(
        kKey, [&](ObjectPtr r) { sample = std::dynamic_pointer_cast<scene::node::shape::IShape>(r); });
    auto const& sampleMesh = sample->getMeshes().front();
    // Everything the shapes share is fetched once, before the loop, so the loop pays for making
    // and filling objects and not for looking up their data.
    auto const vertices = sampleMesh->getVertices(graphics::buffer::VertexSemantic::Position);
    auto const indices = sampleMesh->getIndices();
    auto const texture = reader->getEmptyTileTexture();
    auto const parameters = reader->getRenderableParameters();
    std::string const name = reader->getEmptyTileName();
    // Two triangles, 0-2-3 and 0-1-2, cover the square whose corners follow, both
    // counter-clockwise. Their six indices match the index length given to the chunk.
    std::vector<std::uint16_t> const collisionIndices{0, 2, 3, 0, 1, 2};
    std::vector<math::algebra::Vector4T<float, float>> const collisionVertices{
        {-1, -1, 0, 0}, {1, -1, 0, 0}, {1, 1, 0, 0}, {-1, 1, 0, 0}};
    auto* view = &world.view();
    auto const tiles = view->getSceneManager()->getTerrain()->getTileSystem();
    int column = 0;
    for (auto _ : state) {
        // The same run of keys as in the reader's benchmark, so both loops place their tiles
        // alike.
        scene::terrain::TileKey const key{14, 3, column++ & 1023};
        auto shape = scene::factory::ShapeFactory::CreateShape();
        auto mesh = scene::factory::ShapeFactory::CreateMesh();
        mesh->setName(name);
        shape->addMesh(mesh);
        mesh->setIndices(indices);
        mesh->setVertices(vertices);
        auto renderable = scene::factory::ShapeFactory::CreateRenderable();
        mesh->addRenderable(renderable);
        renderable->setIndexOffset(0);
        renderable->setIndexLength(6);
        renderable->getMaterial()->addTexture(graphics::texture::TextureLayer::Diffuse, texture);
        for (auto const& [kind, value] : parameters) {
            renderable->setParameter(kind, value);
        }
        renderable->getMaterial()->setParameter(graphics::material::MaterialType::DiffuseColor, {1, 1, 1, 1});
        auto chunk = scene::factory::ShapeFactory::CreateChunk(2);
        mesh->addChunk(chunk);
        chunk->setIndexOffset(0);
        chunk->setIndexLength(6);
        chunk->setIndices(collisionIndices);
        chunk->setVertices(collisionVertices);
        chunk->getBound()->fromExtremes({-0.5, -0.5, -0.05}, {0.5, 0.5, 0.05});
        auto model = physics::factory::PhysicsFactory::CreatePhysicsModel(0, 2);
        model->setRoot(physics::factory::PhysicsFactory::CreateBVH(view, 0, 2));
        mesh->setPhysicsModel(model);
        // The collision square runs from -1 to 1, two units wide, so half the tile's side is the
        // scale: a side of 2000 gives 1000, reaching 1000 either way from the tile's centre.
        double const side = tiles->getTileInfoPerLevel(14).tileSize;
        shape->setPosition(tiles->getTileCenter(key));
        shape->setScale({side / 2, side / 2, 1});
        shape->setOrientation(math::algebra::QuaternionT<double, double>::Identity());
        // Comes after position, scale and orientation are set, so that one update takes in all
        // three.
        shape->updateTransform();
        benchmark::DoNotOptimize(shape.get());
    }
    // Released after the loop because the shapes made there use buffers and a texture obtained
    // from this reader.
    reader->release();
}
BENCHMARK(BM_EmptyTileObjectsDirectly)->Unit(benchmark::kMicrosecond);

}  // namespace
