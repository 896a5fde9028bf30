// A dense vector tile through the importer on one core (chunk reading, line
// buffering, ear clipping and packing), beside the ear clipping of its
// polygons alone; a tile of 2,000 extruded buildings through the importer
// (roofs, walls, outlines and batching) beside the ear clipping of its roofs
// alone; a 64k-vertex tile becoming a shape on the render thread beside
// what the render thread pays at least: copying the bytes and handing them to
// the driver; the 512 x 512 JPEG texture chunk of a raster-mesh tile read
// (decoded and packed into RGB565) beside TurboJPEG decoding its image
// alone; and the raster texture upload of toShape beside a bare
// glTexImage2D of the same image.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/Generators.h"
#include "fixtures/W8q.h"
#include "geometry/serialization/ImporterTestSupport.h"
#include "geometry/serialization/VectorTileSupport.h"
#include "MeshCounters.h"
#include "varmo/common/Log.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/geometry/factory/SerializationFactory.h"
#include "varmo/geometry/factory/StyleFactory.h"
#include "varmo/geometry/polygon/processing/TriangulatorT.h"
#include "varmo/geometry/serialization/IImporter.h"
#include "varmo/geometry/serialization/w8q/RasterMeshChunkT.h"
#include "varmo/geometry/serialization/w8q/TileMeshes.h"
#include "varmo/geometry/serialization/w8q/TileShapeDataBase.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/gles/GraphicsDevice.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/ImageDecoder.h"
#include "varmo/platform/egl/EglHost.h"
#include "varmo/common/SystemLog.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/shape/IShape.h"

namespace {

using namespace varmo;
namespace fx = fixtures;

// A caller that asks isEnabled first has nothing to format, and a message that still arrives is
// dropped. The benchmarks install it before their timed loops, which keeps log output out of the
// times.
class QuietLog final : public common::SystemLog {
public:
    bool isEnabled(common::LogLevel) const override { return false; }
    void write(common::LogLevel, std::string const&, std::string const&) override {}
};

constexpr int kLines = 300;
constexpr int kLinePoints = 5000;
constexpr int kPolygons = 300;

// A ring of `n` points on a wobbly circle, counter-clockwise for the outer
// ring and clockwise for a hole.
fx::Ring ring(double cx, double cy, double radius, int n, bool hole) {
    // The radius swings between 0.85 and 1.15 of `radius` in waves, which makes the outer outline
    // concave in places. Points are rounded because the tile stores whole 16-bit coordinates, and
    // the first point is not repeated at the end.
    fx::Ring out;
    for (int i = 0; i < n; ++i) {
        double const a = (hole ? -1.0 : 1.0) * 2.0 * M_PI * i / n;
        double const r = radius * (1.0 + 0.15 * std::sin(5.0 * a));
        out.push_back({std::round(cx + r * std::cos(a)), std::round(cy + r * std::sin(a))});
    }
    return out;
}

// 300 lines sharing 5,000 points, 300 polygons of 40 points with a hole of
// 12, spread over a 16-bit tile.
struct DenseTile {
    fx::Bytes bytes;
    std::vector<std::vector<math::algebra::Vector2T<float, float>>> polygonPoints;
    std::vector<std::vector<std::uint16_t>> polygonRings;

    DenseTile() {
        fx::PolylineChunk roads{"road", {}, {}};
        int remaining = kLinePoints;
        for (int l = 0; l < kLines; ++l) {
            // Dividing what remains by the lines still to come spends the points exactly: 5000 /
            // 300 gives 16 for the first 100 lines, then 3400 / 200 gives 17 for the other 200.
            int const n = remaining / (kLines - l);
            remaining -= n;
            fx::PolylineFeature f;
            f.styleId = static_cast<std::uint16_t>(l % 2);
            f.cap = 3;
            double const y = -3000.0 + 20.0 * l;
            for (int i = 0; i < n; ++i) {
                // x runs from -3000 to 3000 and y steps through -15, 0 and +15 around the line's
                // height, so the line bends at its inner points. With n at 16 or 17 the divisor n
                // - 1 cannot be zero.
                f.points.push_back({-3000.0 + 6000.0 * i / (n - 1), y + 15.0 * ((i % 3) - 1)});
            }
            roads.features.push_back(std::move(f));
        }
        fx::PolygonChunk areas{"area", {}, {}};
        for (int p = 0; p < kPolygons; ++p) {
            // The grid has 18 columns and 17 rows, the last one holding 12 polygons. An outline
            // reaches at most 150 * 1.15 = 172.5 from its centre, so neighbours 350 apart do not
            // touch, and the farthest coordinate, about 3123, fits in 16 bits.
            double const cx = -3000.0 + 350.0 * (p % 18), cy = -3000.0 + 350.0 * (p / 18);
            fx::PolygonFeature f;
            // The hole reaches at most 60 * 1.15 = 69 from the centre and the outline comes no
            // nearer than 150 * 0.85 = 127.5, so the hole stays inside.
            f.rings = {ring(cx, cy, 150.0, 40, false), ring(cx, cy, 60.0, 12, true)};
            f.tag.add(fx::vector_tag_key::Entity, fx::TagValue::text("e"));
            std::vector<math::algebra::Vector2T<float, float>> points;
            // Both rings go into one flat list, outer ring first, because EarCut takes the points
            // together with the size of each ring.
            for (auto const& r : f.rings) {
                for (auto const& pt : r) {
                    points.emplace_back(static_cast<float>(pt.x), static_cast<float>(pt.y));
                }
            }
            polygonPoints.push_back(std::move(points));
            // These sizes must match the point counts given to ring() above. They tell EarCut that
            // points 0 to 39 are the outline and 40 to 51 the hole.
            polygonRings.push_back({40, 12});
            areas.features.push_back(std::move(f));
        }
        bytes = fx::W8qWriter(fx::TileKind::Vector, fx::CoordinateType::Int16).add(areas).add(roads).bytes();
    }

    static DenseTile const& Get() {
        // Built at the first call and shared from then on. The benchmarks call Get() before their
        // timed loops, so generating the tile is not timed.
        static DenseTile const tile;
        return tile;
    }
};

void BM_DecodeAndBuildDenseTile(benchmark::State& state) {
    common::SystemLog::install(std::make_shared<QuietLog>());
    test::serialization::ImporterFixture fixture;
    // The set's name must equal the last argument of CreateW8qImporter below, which is how the
    // importer is told which styles to use.
    fixture.geometry->getStyleManager()->addStylesSet(test::serialization::makeVectorStylesSet("dense"));
    auto const bytes = test::serialization::byteArrayOf(DenseTile::Get().bytes);
    auto importer = geometry::factory::SerializationFactory::CreateW8qImporter(fixture.view(), {14, 3, 4}, "dense");
    for (auto _ : state) {
        // The same byte array is read in each iteration, so its read position has to go back to
        // the start first.
        bytes->setPosition(0);
        importer->import(bytes, nullptr);
        benchmark::DoNotOptimize(importer->getShapeData().get());
    }
    auto data = std::dynamic_pointer_cast<geometry::serialization::w8q::VectorShapeData>(importer->getShapeData());
    // Checked after the loop, so that an import which gave up early is reported as an error and
    // not as a fast time. The two entries expected are the "area" and "road" chunks.
    if (!data || data->getMeshes().size() != 2) {
        state.SkipWithError("the tile did not build");
        return;
    }
    bench::reportMeshCounters(state, *data);
}
BENCHMARK(BM_DecodeAndBuildDenseTile)->Unit(benchmark::kMillisecond);

// The ear clipping of the same polygons, alone.
void BM_EarCutOfTheDenseTile(benchmark::State& state) {
    auto const& tile = DenseTile::Get();
    std::vector<std::uint16_t> indices;
    std::vector<math::algebra::Vector2T<float, float>> added;
    for (auto _ : state) {
        for (std::size_t p = 0; p < tile.polygonPoints.size(); ++p) {
            // clear() keeps the capacity, so after the first rounds the index list needs no new
            // memory and the time is that of the clipping.
            indices.clear();
            geometry::polygon::processing::TriangulatorT<float>::EarCut(&indices, tile.polygonPoints[p],
                                                                        tile.polygonRings[p], &added);
            benchmark::DoNotOptimize(indices.data());
        }
    }
}
BENCHMARK(BM_EarCutOfTheDenseTile)->Unit(benchmark::kMillisecond);

// The writer's generator: 2,000 rectangular and L-shaped footprints, closed
// rings, in one 16-bit extruded-polygon chunk "building"; and their roofs as
// the chunk reader hands them to the builder.
struct ExtrudedTile {
    fx::Bytes bytes;
    std::vector<std::vector<math::algebra::Vector2T<float, float>>> roofs;

    ExtrudedTile() : bytes(fx::denseExtrudedTile({})) {
        // The array takes a pointer to non-const bytes, hence the cast. The loop below only reads
        // through it.
        base::container::ByteArray file(const_cast<unsigned char*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                                         true);
        // Steps over the file header and the 6 bytes in front of the chunk's payload: a 16-bit
        // type and a 32-bit length, the same layout RasterTexture walks below.
        file.setPosition(fx::kW8qHeaderSize + 6);
        std::string name;
        file.readUTF8(&name);
        // The fields that the roofs do not need are still read, here and in the loop, because each
        // read moves the position on to the next field.
        file.readUint8();
        file.readUint8();
        unsigned const features = file.readUint16();
        for (unsigned f = 0; f < features; ++f) {
            file.readUint16();
            file.readFloat32();
            file.readFloat32();
            // The ring count is read once, in the loop's initialiser, followed by one 16-bit size
            // per ring. Only the sum is kept, so rings of 5 and 4 points would give one roof of 9.
            unsigned total = 0;
            for (unsigned r = file.readUint8(); r > 0; --r) {
                total += file.readUint16();
            }
            // Each range takes 4 bytes, so 3 ranges move the position 12 bytes on, to the first
            // coordinate.
            unsigned const ranges = file.readUint8();
            file.setPosition(file.getPosition() + 4u * ranges);
            auto& roof = roofs.emplace_back();
            for (unsigned i = 0; i < total; ++i) {
                // x is read in its own statement because C++ does not fix the order in which
                // function arguments are evaluated. With both reads inside emplace_back, x and y
                // could change places.
                float const x = file.readInt16();
                roof.emplace_back(x, static_cast<float>(file.readInt16()));
            }
            // This last byte belongs to the feature. Without reading it the next feature would
            // start one byte early and all its fields would be shifted.
            file.readUint8();
        }
    }

    static ExtrudedTile const& Get() {
        static ExtrudedTile const tile;
        return tile;
    }
};

// The group must be called "building", like the tile's chunk, and the set must carry the name
// later given to the importer. Style ids 0 to 3 all get the same look.
std::shared_ptr<geometry::style::IStylesSet> buildingStylesSet(std::string const& name) {
    auto set = geometry::factory::StyleFactory::CreateStylesSet();
    set->setName(name);
    set->initialize();
    auto group = geometry::factory::StyleFactory::CreatePalletePerLevelStyles("building", 0, 20, {});
    for (unsigned id = 0; id < 4; ++id) {
        group->addStyle(id, test::serialization::everyLevel(0x808080FFu, 1.0f));
    }
    set->addStyles(group);
    return set;
}

void BM_DecodeAndBuildExtrudedTile(benchmark::State& state) {
    common::SystemLog::install(std::make_shared<QuietLog>());
    test::serialization::ImporterFixture fixture;
    fixture.geometry->getStyleManager()->addStylesSet(buildingStylesSet("city"));
    auto const bytes = test::serialization::byteArrayOf(ExtrudedTile::Get().bytes);
    auto importer = geometry::factory::SerializationFactory::CreateW8qImporter(fixture.view(), {14, 3, 4}, "city");
    for (auto _ : state) {
        bytes->setPosition(0);
        importer->import(bytes, nullptr);
        benchmark::DoNotOptimize(importer->getShapeData().get());
    }
    auto data = std::dynamic_pointer_cast<geometry::serialization::w8q::VectorMeshShapeData>(importer->getShapeData());
    // The meshes are looked up by chunk name. This test also protects the at("building") below,
    // which throws for a missing key.
    if (!data || data->getMeshes().count("building") == 0) {
        state.SkipWithError("the tile did not build");
        return;
    }
    // Summed over all batches of the chunk, as the importer may spread the buildings over several.
    // They are doubles because benchmark counters are.
    double vertices = 0, batches = 0;
    for (auto const& batch : data->getMeshes().at("building")) {
        vertices += batch->bufferSet.vertexCount;
        ++batches;
    }
    double points = 0;
    for (auto const& roof : ExtrudedTile::Get().roofs) {
        points += static_cast<double>(roof.size());
    }
    // These two counters come from the roofs that ExtrudedTile parsed itself, not from the
    // importer's result, so they describe the input while the next two describe the output.
    state.counters["buildings"] = static_cast<double>(ExtrudedTile::Get().roofs.size());
    state.counters["points_per_building"] = points / static_cast<double>(ExtrudedTile::Get().roofs.size());
    state.counters["vertices"] = vertices;
    state.counters["batches"] = batches;
}
BENCHMARK(BM_DecodeAndBuildExtrudedTile)->Unit(benchmark::kMillisecond);

// The ear clipping of the same roofs, alone: the triangulation floor.
void BM_EarCutOfTheExtrudedRoofs(benchmark::State& state) {
    auto const& tile = ExtrudedTile::Get();
    std::vector<std::uint16_t> indices;
    std::vector<math::algebra::Vector2T<float, float>> added;
    for (auto _ : state) {
        for (auto const& roof : tile.roofs) {
            indices.clear();
            // The whole roof is passed as a single outer ring, which suits footprints without
            // holes. The ring size is 16 bits wide, so a roof must stay below 65,536 points.
            geometry::polygon::processing::TriangulatorT<float>::EarCut(
                &indices, roof, {static_cast<std::uint16_t>(roof.size())}, &added);
            benchmark::DoNotOptimize(indices.data());
        }
    }
}
BENCHMARK(BM_EarCutOfTheExtrudedRoofs)->Unit(benchmark::kMillisecond);

// One surfaceless context and a device for the render-thread pair.
struct World {
    // Declared before the device on purpose of order: members are destroyed in reverse, so the
    // device goes while the host still exists.
    std::unique_ptr<platform::egl::EglHost> host;
    std::shared_ptr<graphics::device::GraphicsDevice> device;
    // Text of an exception caught during the set-up. The GL benchmarks hand it to SkipWithError
    // when there is no host.
    std::string error;

    World() {
        ::setenv("LP_NUM_THREADS", "2", 0);
        common::setUseDebugConsole(false);
        common::SystemLog::install(std::make_shared<QuietLog>());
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
        device = std::make_shared<graphics::device::GraphicsDevice>(info,
                                                                    std::make_shared<content::asset::AssetManager>());
        device->setViewSize({64, 64});
        device->initialize();
    }

    static World& Get() {
        // One world serves all GL benchmarks of the program. Those that make bare GL calls must
        // call Get() first, since GL calls need the context it sets up.
        static World world;
        return world;
    }
};

// Just under 65,536, so that a 16-bit index can reach each vertex.
constexpr std::uint32_t kVertices = 65534;
constexpr std::uint32_t kIndices = 48000;

void BM_ToShape64kVertices(benchmark::State& state) {
    auto& world = World::Get();
    if (!world.host) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    test::serialization::ImporterFixture fixture;
    fixture.tiles.view.setGraphicsDevice(world.device.get());
    auto styles = test::serialization::makeVectorStylesSet("big");
    auto data = std::make_shared<geometry::serialization::w8q::VectorShapeData>();
    data->setTileKey({14, 3, 4});
    data->setScale({1, 1, 1});
    auto block = std::make_shared<geometry::serialization::w8q::VectorData>(
        graphics::buffer::VertexComponentPreset::GetDFVertex(), kVertices, kIndices);
    block->styles = styles->getStyles("road");
    // Each vertex takes 44 bytes, which makes 65,534 * 44 = 2,883,496 bytes. The values do not
    // matter here, as nothing is drawn.
    std::vector<unsigned char> vertexBytes(std::size_t(kVertices) * 44, 1);
    block->bufferSet.vertices->writeBuffer(vertexBytes.data(), static_cast<unsigned>(vertexBytes.size()));
    for (std::uint32_t i = 0; i < kIndices; ++i) {
        // As kIndices is smaller than kVertices, the remainder is i itself and the indices run
        // from 0 to 47,999. The modulo keeps them in range should the constants change.
        block->bufferSet.indices->writeUint16(static_cast<std::uint16_t>(i % kVertices));
    }
    geometry::serialization::w8q::RenderableData renderable;
    renderable.indexLength = kIndices;
    // A plain pointer, so the styles must outlive the renderable. The block holds on to both.
    renderable.styles = block->styles.get();
    renderable.textures.push_back({0, 0});
    block->bufferSet.renderables.push_back(renderable);
    data->getMeshes()["road"] = {block};
    auto* scene = fixture.view().getSceneManager().get();
    for (auto _ : state) {
        // The same data becomes a shape again in each iteration. The shape is let go at the end of
        // the loop body, so giving it up is part of the time.
        auto shape = data->toShape(scene, nullptr, nullptr);
        benchmark::DoNotOptimize(shape.get());
    }
    styles->release(world.device.get());
    // The byte count is the same formula as in BM_MemcpyAndBufferData, 2,979,496 per iteration, so
    // the two throughputs can be compared directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (kVertices * 44 + kIndices * 2));
}
BENCHMARK(BM_ToShape64kVertices)->Unit(benchmark::kMicrosecond);

// The floor: copying the same bytes and one glBufferData for each buffer.
void BM_MemcpyAndBufferData(benchmark::State& state) {
    auto& world = World::Get();
    if (!world.host) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    std::vector<unsigned char> vertices(std::size_t(kVertices) * 44, 1), indices(std::size_t(kIndices) * 2, 0);
    // The targets are allocated once, before the loop, so the floor holds the copying but no
    // allocation.
    std::vector<unsigned char> vertexCopy(vertices.size()), indexCopy(indices.size());
    GLuint buffers[2];
    glGenBuffers(2, buffers);
    for (auto _ : state) {
        std::memcpy(vertexCopy.data(), vertices.data(), vertices.size());
        std::memcpy(indexCopy.data(), indices.data(), indices.size());
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        // glBufferData gives the buffer new storage each time, under a name that is reused. No
        // glFinish follows, so the time is what the calls cost this thread and not when the driver
        // is done.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCopy.size()), vertexCopy.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCopy.size()), indexCopy.data(),
                     GL_STATIC_DRAW);
        benchmark::ClobberMemory();
    }
    glDeleteBuffers(2, buffers);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (kVertices * 44 + kIndices * 2));
}
BENCHMARK(BM_MemcpyAndBufferData)->Unit(benchmark::kMicrosecond);

// The texture chunk of the writer's raster-mesh generator: a 512 x 512 RGB
// JPEG at quality 85, and where its image starts in the payload.
struct RasterTexture {
    fx::Bytes payload;
    std::size_t imageOffset = 11;

    // Walks the chunks from the end of the file header and keeps the payload of the first texture
    // chunk. If there is none the payload stays empty, which OrSkip turns into a skipped
    // benchmark.
    RasterTexture() {
        fx::Bytes const file = fx::denseRasterTile({});
        std::size_t at = fx::kW8qHeaderSize;
        // A chunk header is 6 bytes, so one is read only if it lies wholly inside the file.
        while (at + 6 <= file.size()) {
            unsigned const type = file[at] | (file[at + 1] << 8);
            // Little-endian: bytes 10 27 00 00 (hex) mean 10,000. The top byte is widened before
            // its shift because as an int a value from 0x80 up would run into the sign bit.
            std::size_t const length = file[at + 2] | (file[at + 3] << 8) | (file[at + 4] << 16) |
                                       (std::size_t(file[at + 5]) << 24);
            if (type == fx::chunk_type::Texture) {
                payload.assign(file.begin() + at + 6, file.begin() + at + 6 + length);
                return;
            }
            // The length does not include the header, so a chunk of 10,000 bytes moves the
            // position on by 10,006.
            at += 6 + length;
        }
    }

    static RasterTexture const& Get() {
        static RasterTexture const texture;
        return texture;
    }
    // Everything from imageOffset to the end counts as the image. The subtraction is unsigned, so
    // the payload must be at least imageOffset bytes long.
    unsigned imageLength() const { return static_cast<unsigned>(payload.size() - imageOffset); }
    // The texture, or null with the benchmark skipped.
    static RasterTexture const* OrSkip(benchmark::State& state) {
        if (Get().payload.empty()) {
            state.SkipWithError("no texture chunk");
            return nullptr;
        }
        return &Get();
    }
};

void BM_RasterTextureChunk512Jpeg(benchmark::State& state) {
    common::SystemLog::install(std::make_shared<QuietLog>());
    auto const* const found = RasterTexture::OrSkip(state);
    if (!found) {
        return;
    }
    auto const& texture = *found;
    auto const bytes = test::serialization::byteArrayOf(texture.payload);
    auto set = geometry::factory::StyleFactory::CreateStylesSet();
    geometry::serialization::w8q::ChunkOption const option;
    geometry::builder::RasterMeshData input;
    // The option and the input are declared first because the chunk is given their addresses, and
    // they have to outlive it.
    geometry::serialization::w8q::TextureChunk<std::int16_t, std::int16_t> chunk(&option, &input, nullptr);
    for (auto _ : state) {
        // Starts at the beginning of the payload, so the fields before the image are parsed too.
        // The two decoder benchmarks below begin at imageOffset.
        bytes->setPosition(0);
        chunk.fromByteArray(bytes.get(), *set);
        benchmark::DoNotOptimize(input.textures.at(0).image.get());
    }
    auto const& image = input.textures.at(0).image;
    // Makes sure that the time stands for the intended work: a full-size image that was also
    // packed into 16 bits per pixel.
    if (!image || image->getPixelFormat() != image::PixelFormat::RGB565 || image->getWidth() != 512) {
        state.SkipWithError("the texture did not decode to RGB565");
    }
}
BENCHMARK(BM_RasterTextureChunk512Jpeg)->Unit(benchmark::kMicrosecond);

// Between the two: the engine's decoder into a new RGB888 bitmap, without
// the packing into RGB565.
void BM_ImageDecoder512Jpeg(benchmark::State& state) {
    auto const* const found = RasterTexture::OrSkip(state);
    if (!found) {
        return;
    }
    auto const& texture = *found;
    auto const bytes = test::serialization::byteArrayOf(texture.payload);
    auto const length = texture.imageLength();
    image::ImageDecoder const decoder;
    for (auto _ : state) {
        bytes->setPosition(static_cast<unsigned>(texture.imageOffset));
        auto const header = decoder.decodeHeader(*bytes, length);
        // A new bitmap in each iteration keeps its allocation in the time, which the TurboJPEG
        // floor with its single buffer does not have.
        auto decoded = std::make_shared<image::ImageData>(header);
        if (!decoder.decode(decoded.get(), *bytes, header.imageFormat, length)) {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(decoded.get());
    }
}
BENCHMARK(BM_ImageDecoder512Jpeg)->Unit(benchmark::kMicrosecond);

// The floor: TurboJPEG decoding the chunk's image into a buffer it keeps,
// with the decoder's flags and one handle for all iterations.
void BM_TurboJpegDecode512(benchmark::State& state) {
    auto const* const found = RasterTexture::OrSkip(state);
    if (!found) {
        return;
    }
    auto const& texture = *found;
    unsigned char const* const jpeg = texture.payload.data() + texture.imageOffset;
    unsigned long const size = texture.imageLength();
    // Room for 512 * 512 * 3 = 786,432 bytes. The decoder writes h rows of w * 3 bytes with the
    // size found in the header, so a larger image needs a larger buffer.
    std::vector<unsigned char> pixels(512 * 512 * 3);
    tjhandle const tj = tjInitDecompress();
    // Keep these in step with the engine's decoder, or the two times differ for a reason other
    // than overhead. With TJFLAG_STOPONWARNING a damaged image counts as a failure.
    int const flags = TJFLAG_FASTDCT | TJFLAG_LIMITSCANS | TJFLAG_STOPONWARNING;
    for (auto _ : state) {
        int w = 0, h = 0, sub = 0, cs = 0;
        // The header is read each time, as the engine's decoder does. Because || evaluates left to
        // right, w and h are filled before the second call uses them.
        if (tjDecompressHeader3(tj, jpeg, size, &w, &h, &sub, &cs) != 0 ||
            tjDecompress2(tj, jpeg, size, pixels.data(), w, w * 3, h, TJPF_RGB, flags) != 0) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    // A failed decode breaks out of the loop instead of returning, so the handle is released on
    // that path too.
    tjDestroy(tj);
}
BENCHMARK(BM_TurboJpegDecode512)->Unit(benchmark::kMicrosecond);

// The chunk's image as the tile keeps it.
std::shared_ptr<image::ImageData> rasterTextureImage() {
    auto const& texture = RasterTexture::Get();
    auto const bytes = test::serialization::byteArrayOf(texture.payload);
    bytes->setPosition(static_cast<unsigned>(texture.imageOffset));
    return geometry::serialization::w8q::DecodeTileTexture(*bytes, texture.imageLength());
}

// toShape's texture step: one colour texture made and uploaded (and let go
// with the map, as toShape does).
void BM_RasterTextureUpload512(benchmark::State& state) {
    auto& world = World::Get();
    if (!world.host) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    test::serialization::ImporterFixture fixture;
    fixture.tiles.view.setGraphicsDevice(world.device.get());
    std::map<std::uint16_t, geometry::serialization::w8q::TextureData> textures;
    textures[0] = {rasterTextureImage(), 1, {0, 0, 0, 0}};
    if (!textures[0].image) {
        state.SkipWithError("no texture image");
        return;
    }
    auto* view = &fixture.view();
    for (auto _ : state) {
        auto made = geometry::serialization::w8q::MakeTexture(view, textures);
        benchmark::DoNotOptimize(made.size());
        // Waits for the driver, so the upload itself is timed and not just its queuing. The map is
        // destroyed after this call, at the end of the body, while the bare version deletes its
        // texture before glFinish.
        glFinish();
    }
}
BENCHMARK(BM_RasterTextureUpload512)->Unit(benchmark::kMicrosecond);

// The floor: a bare texture object with the same sampler state, one
// glTexImage2D of the same RGB565 pixels, and its deletion.
void BM_BareTexImage2D512(benchmark::State& state) {
    auto& world = World::Get();
    if (!world.host) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    auto const image = rasterTextureImage();
    if (!image) {
        state.SkipWithError("no texture image");
        return;
    }
    // Pixel store state belongs to the context, which other benchmarks share, so it is set here. A
    // row is 512 * 2 = 1024 bytes, a multiple of 4, and needs no padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (auto _ : state) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        // The default minifying filter expects mipmaps, and with only level 0 present the texture
        // would be incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // In OpenGL ES 2.0 the internal format must equal the format, so GL_RGB appears twice and
        // the type alone says 5-6-5. The call reads 512 * 512 * 2 = 524,288 bytes from the image.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 512, 512, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
                     image->getConstBuffer());
        glDeleteTextures(1, &texture);
        glFinish();
    }
}
BENCHMARK(BM_BareTexImage2D512)->Unit(benchmark::kMicrosecond);

}  // namespace
