// The raster-mesh and texture chunks of raster-mesh tiles, read from bytes
// the fixture writer makes (and damages): the builder input they fill, the
// pixel formats their textures take, and the tiles they refuse.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/ByteWriter.h"
#include "fixtures/Images.h"
#include "fixtures/W8q.h"
#include "geometry/serialization/ImporterTestSupport.h"
#include "support/LogCapture.h"
#include "varmo/geometry/factory/SerializationFactory.h"
#include "varmo/geometry/factory/StyleFactory.h"
#include "varmo/geometry/serialization/IImporter.h"
#include "varmo/geometry/serialization/w8q/RasterMeshChunkT.h"
#include "varmo/geometry/serialization/w8q/TileShapeDataBase.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/image/Color.h"
#include "varmo/image/ImageData.h"

// Named inside: the file shares a unity batch with the other chunk tests.
namespace {
namespace raster_chunk_test {

namespace fx = varmo::fixtures;
using fx::CoordinateType;
using fx::TileKind;
using fx::W8qWriter;
using varmo::geometry::builder::MeshVertexData;
using varmo::geometry::builder::RasterMeshData;
using varmo::geometry::serialization::w8q::ChunkOption;
using varmo::geometry::serialization::w8q::RasterMeshChunk;
using varmo::geometry::serialization::w8q::RasterMeshShapeData;
using varmo::geometry::serialization::w8q::RasterMeshTag;
using varmo::geometry::serialization::w8q::TextureChunk;
using varmo::image::ImageData;
using varmo::image::PixelFormat;
using varmo::test::LogCapture;
using varmo::test::serialization::byteArrayOf;

// A 64 x 64 square of four vertices with texture coordinates 0..1 stored as
// 0..32767, two triangles and one draw over them naming `textureIds`.
fx::RasterMeshChunk square(std::string name, std::vector<std::uint8_t> textureIds = {3}) {
    fx::RasterMeshChunk c;
    c.name = std::move(name);
    // Each record is 12 bytes: four 16-bit position values, then two 16-bit texture coordinates.
    // The second coordinate runs against y, so the corner at y 0 stores 32767 and the corner at y
    // 64 stores 0.
    std::vector<fx::Ps4Ts2> const v = {
        {0, 0, 0, 0, 0, 32767}, {64, 0, 0, 0, 32767, 32767}, {64, 64, 0, 0, 32767, 0}, {0, 64, 0, 0, 0, 0}};
    c.setVertices(v);
    // The triangles share the edge from vertex 0 to vertex 2. With four vertices the largest index
    // allowed is 3, so a test that wants a bad index only has to raise one of these.
    c.indices = {0, 1, 2, 0, 2, 3};
    // One draw from index 0 over all six indices, without parameters. Entities stay unset here;
    // tests that need them add their own.
    c.renderables = {{0, 0, 6, {}, std::move(textureIds)}};
    return c;
}

// `image` is an encoded file such as a PNG or JPEG, or deliberate rubbish, and not raw pixels. The
// parameters keep the fixture's defaults unless a test sets them.
fx::TextureChunk texture(std::uint8_t id, fx::Bytes image, std::uint8_t kind = 1) {
    fx::TextureChunk t;
    t.id = id;
    t.kind = kind;
    t.image = std::move(image);
    return t;
}

// A 64 x 64 picture whose every pixel tells where it is.
fx::Image pattern(std::uint8_t channels) {
    fx::Image image{64, 64, channels, {}};
    for (std::uint32_t y = 0; y < 64; ++y) {
        for (std::uint32_t x = 0; x < 64; ++x) {
            // None of the four values leaves the byte range for coordinates 0..63: x * 4 and y * 4
            // end at 252, 200 - x at 137 and 255 - y at 192. The casts therefore lose nothing, and
            // expected pixels can be computed from x and y alone.
            std::uint8_t const values[4] = {static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 4),
                                            static_cast<std::uint8_t>(200 - x), static_cast<std::uint8_t>(255 - y)};
            // Takes the first `channels` values, so one channel holds x * 4 and two hold x * 4 and
            // y * 4. More than four channels would read past the array.
            image.pixels.insert(image.pixels.end(), values, values + channels);
        }
    }
    return image;
}

std::uint16_t pixel16(ImageData const& image, unsigned x, unsigned y) {
    // Rows are found through the line byte length, not width * 2, so padding at the end of a row
    // does no harm. The two bytes of a pixel are joined low byte first.
    unsigned char const* p = image.getConstBuffer() + y * image.getLineByteLength() + x * 2;
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Reads payloads straight into a group's input, as one of the two members.
class ChunkReader {
public:
    ChunkReader() {
        // The layout has to be in place before the first read, because a mesh whose vertex size
        // differs from it is skipped. This one describes the 12-byte records that square() makes.
        input.vertexLayout = varmo::graphics::buffer::VertexComponentPreset::GetPs4Ts2Vertex();
        set->initialize();
    }

    // `Value` selects the reader's instantiation, int16_t or float. Results land in `input` and
    // outlive the local reader, so several calls on one ChunkReader build up a single input, which
    // the tests on gathering and replacing rely on.
    template <class Value>
    void readMesh(fx::RasterMeshChunk const& chunk) {
        auto bytes = byteArrayOf(fx::encodePayload(chunk));
        RasterMeshChunk<Value, Value> reader(&option, &input, nullptr);
        reader.fromByteArray(bytes.get(), *set);
        EXPECT_EQ(reader.getName(), chunk.name);
        // Nothing may be left over: a field that was skipped or read with the wrong width shows up
        // here even when no other expectation looks at it.
        EXPECT_EQ(bytes->getAvailLength(), 0u) << "the chunk left bytes of its payload";
    }
    void readTexture(fx::TextureChunk const& chunk) {
        auto bytes = byteArrayOf(fx::encodePayload(chunk));
        TextureChunk<std::int16_t, std::int16_t>(&option, &input, nullptr).fromByteArray(bytes.get(), *set);
        EXPECT_EQ(bytes->getAvailLength(), 0u) << "the chunk left bytes of its payload";
    }

    std::shared_ptr<varmo::geometry::style::IStylesSet> set =
        varmo::geometry::factory::StyleFactory::CreateStylesSet();
    ChunkOption option;
    // Shared by all reads of this object and open to the tests, which check it directly after
    // reading.
    RasterMeshData input;
};

std::vector<std::uint8_t> bytesOf(varmo::base::container::ByteArray const& array) {
    // Copies the whole array from its beginning, whatever its read position, and leaves that
    // position alone. Position checks made after a comparison therefore still see what the reader
    // left.
    return {array.getBegin(), array.getBegin() + array.getLength()};
}

TEST(RasterMeshChunk, MeshChunkFillsOneMeshOfItsName) {
    ChunkReader reader;
    auto chunk = square("terrain", {1, 1});
    // These draw parameters are not compared below. They are here so that the reader has to step
    // over them correctly to reach the second draw and the end of the payload.
    chunk.renderables[0].parameters = {{7, {1, 2, 3, 4}}, {8, {5, 6, 7, 8}}};
    chunk.renderables.push_back({9, 3, 3, {}, {}});
    // The entities split the six indices in two: the first covers positions 0 to 2, the second 3
    // to 5.
    chunk.entities = {{0, 3, {0, 0, 0}, {64, 64, 0}, {}}, {3, 3, {1, 2, 3}, {4, 5, 6}, {}}};
    // Tags on an entity and on the chunk are read past but not kept: the entity's tag list is
    // expected empty below, and readMesh checks that their bytes were consumed.
    chunk.entities[0].tag.add(1, fx::TagValue::text("ignored"));
    chunk.tag.add(2, fx::TagValue::int32(5));
    reader.readMesh<std::int16_t>(chunk);
    ASSERT_EQ(reader.input.meshes.count("terrain"), 1u);
    ASSERT_EQ(reader.input.meshes.at("terrain").size(), 1u);
    MeshVertexData const& mesh = reader.input.meshes.at("terrain")[0];
    // Four position values and two texture coordinates of 2 bytes each make 12.
    EXPECT_EQ(mesh.vertexSize, 12u);
    EXPECT_EQ(mesh.vertexCount, 4u);
    EXPECT_EQ(mesh.indexCount, 6u);
    EXPECT_EQ(mesh.boundMax.x, 64.0f);
    EXPECT_EQ(bytesOf(*mesh.vertices), chunk.vertices);
    EXPECT_EQ(bytesOf(*mesh.indices), fx::indexBytes(chunk.indices));
    // Both arrays must be handed on rewound, ready to be read from their first byte.
    EXPECT_EQ(mesh.vertices->getPosition(), 0u);
    EXPECT_EQ(mesh.indices->getPosition(), 0u);
    ASSERT_EQ(mesh.entities.size(), 2u);
    EXPECT_EQ(mesh.entities[1].indexOffset, 3u);
    EXPECT_EQ(mesh.entities[1].boundMin.y, 2.0f);
    EXPECT_EQ(mesh.entities[1].boundMax.z, 6.0f);
    EXPECT_TRUE(mesh.entities[0].tags.empty());
    ASSERT_EQ(mesh.renderables.size(), 2u);
    // Repeated ids stay repeated.
    EXPECT_EQ(mesh.renderables[0].textureIds, (std::vector<std::uint16_t>{1, 1}));
    EXPECT_EQ(mesh.renderables[1].indexOffset, 3u);
    EXPECT_EQ(mesh.renderables[1].indexLength, 3u);
    EXPECT_TRUE(mesh.renderables[1].textureIds.empty());
}

TEST(RasterMeshChunk, MeshesOfOneNameGatherInChunkOrderEvenWithoutEntitiesOrDraws) {
    ChunkReader reader;
    auto bare = square("terrain");
    // Without draws this mesh can be told from the first one, so the sizes below also prove the
    // order of the list.
    bare.renderables.clear();
    reader.readMesh<std::int16_t>(square("terrain"));
    reader.readMesh<std::int16_t>(bare);
    ASSERT_EQ(reader.input.meshes.size(), 1u);
    auto const& list = reader.input.meshes.at("terrain");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].renderables.size(), 1u);
    EXPECT_TRUE(list[1].renderables.empty());
    EXPECT_TRUE(list[1].entities.empty());
    // Four vertices of 12 bytes: the geometry is kept although nothing draws it.
    EXPECT_EQ(list[1].vertices->getLength(), 48u);
}

TEST(RasterMeshChunk, BothMembersReadAPayloadToTheSameInput) {
    auto chunk = square("terrain", {2, 5});
    chunk.entities = {{0, 6, {0, 0, 0}, {64, 64, 0}, {}}};
    ChunkReader shorts;
    ChunkReader floats;
    // The same payload goes through both instantiations. Vertices are carried as raw bytes, so the
    // value type must not change them; it matters only later, when the builder reads collision
    // positions.
    shorts.readMesh<std::int16_t>(chunk);
    floats.readMesh<float>(chunk);
    auto const& a = shorts.input.meshes.at("terrain")[0];
    auto const& b = floats.input.meshes.at("terrain")[0];
    EXPECT_EQ(bytesOf(*a.vertices), bytesOf(*b.vertices));
    EXPECT_EQ(bytesOf(*a.indices), bytesOf(*b.indices));
    EXPECT_EQ(a.boundMin, b.boundMin);
    EXPECT_EQ(a.boundMax, b.boundMax);
    EXPECT_EQ(a.entities[0].indexLength, b.entities[0].indexLength);
    EXPECT_EQ(a.renderables[0].textureIds, b.renderables[0].textureIds);
}

TEST(RasterMeshChunk, TagEntryOfTextConsumesItsLengthAndBytes) {
    fx::ByteWriter w;
    fx::RasterMeshTag tag;
    tag.add(1, fx::TagValue::text("abcde"));
    tag.write(w, "tag");
    // A byte after the tag, so that reading too far is possible without running out of data. The
    // position must stop at 10, of which five bytes are the letters of the text.
    w.u8(0xEE);
    auto bytes = byteArrayOf(w.take());
    RasterMeshTag::fromByteArray(bytes.get());
    EXPECT_EQ(bytes->getPosition(), 10u);
    // An unknown value type has no value bytes.
    fx::ByteWriter u;
    fx::RasterMeshTag unknown;
    // The uint16 entry after the unknown one is the real check: if the reader assumed value bytes
    // for the unknown type, it would start the second entry in the wrong place and miss the end of
    // the array.
    unknown.add(1, fx::TagValue::unknown(12)).add(2, fx::TagValue::uint16(7));
    unknown.write(u, "tag");
    bytes = byteArrayOf(u.take());
    RasterMeshTag::fromByteArray(bytes.get());
    EXPECT_EQ(bytes->getAvailLength(), 0u);
}

TEST(RasterMeshChunk, TextureChunkStoresTheMeshType) {
    ChunkReader reader;
    TextureChunk<std::int16_t, std::int16_t> chunk(&reader.option, &reader.input, nullptr);
    // A texture chunk reports the same number as a mesh chunk, so getType() cannot be used to tell
    // the two apart.
    EXPECT_EQ(chunk.getType(), 2100u);
    EXPECT_TRUE(chunk.getName().empty());
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument.
    EXPECT_EQ((RasterMeshChunk<float, float>(&reader.option, &reader.input, nullptr).getType()), 2100u);
}

TEST(RasterMeshChunk, RgbaPngBecomesRgba4444AndRgbJpegRgb565) {
    ChunkReader reader;
    auto chunk = texture(3, fx::encodePng(pattern(4)));
    chunk.parameters = {1, 2, 3, 4};
    reader.readTexture(chunk);
    reader.readTexture(texture(4, fx::encodeJpeg(pattern(3))));
    ASSERT_EQ(reader.input.textures.size(), 2u);
    auto const& png = reader.input.textures.at(3);
    EXPECT_EQ(png.kind, 1u);
    EXPECT_EQ(png.parameters, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
    ASSERT_NE(png.image, nullptr);
    EXPECT_EQ(png.image->getPixelFormat(), PixelFormat::RGBA4444);
    EXPECT_EQ(png.image->getWidth(), 64u);
    EXPECT_EQ(png.image->getHeight(), 64u);
    // Samples three pixels on the diagonal from (0, 63) to (63, 0), so x and y differ and swapped
    // axes would be noticed.
    for (unsigned const at : {0u, 17u, 63u}) {
        unsigned const x = at;
        unsigned const y = 63 - at;
        // Packs red into the highest byte and alpha into the lowest. For `at` 17, x is 17 and y is
        // 46, giving 68, 184, 183 and 209, which is 0x44B8B7D1 before the conversion to 4 bits a
        // channel.
        unsigned const rgba = (x * 4u) << 24 | (y * 4u) << 16 | (200u - x) << 8 | (255u - y);
        EXPECT_EQ(pixel16(*png.image, x, y), varmo::image::Color::ConvertRGBAtoRGBA4444(rgba)) << at;
    }
    auto const& jpeg = reader.input.textures.at(4);
    ASSERT_NE(jpeg.image, nullptr);
    // JPEG is lossy, so only format and size are compared, not exact pixels.
    EXPECT_EQ(jpeg.image->getPixelFormat(), PixelFormat::RGB565);
    EXPECT_EQ(jpeg.image->getWidth(), 64u);
}

TEST(RasterMeshChunk, LaterTextureOfAnIdReplacesTheEarlierOne) {
    ChunkReader reader;
    reader.readTexture(texture(3, fx::encodePng(pattern(4))));
    // Differs from the first texture in both kind and image format, so the checks show that the
    // whole entry was replaced and not just one field.
    reader.readTexture(texture(3, fx::encodeJpeg(pattern(3)), 0));
    ASSERT_EQ(reader.input.textures.size(), 1u);
    EXPECT_EQ(reader.input.textures.at(3).kind, 0u);
    EXPECT_EQ(reader.input.textures.at(3).image->getPixelFormat(), PixelFormat::RGB565);
}

// Images that are neither RGB nor RGBA are kept as decoded, with their
// pixels; images the decoder cannot place in a bitmap leave the texture
// without an image, and the chunk still ends where its payload does.
TEST(RasterMeshChunk, TextureFormatsOtherThanRgbAndRgbaKeepTheirDecodedPixels) {
    ChunkReader reader;
    auto const grey = pattern(1);
    reader.readTexture(texture(1, fx::encodePng(grey)));
    reader.readTexture(texture(2, fx::encodePng(pattern(2))));
    auto const& gray = reader.input.textures.at(1).image;
    ASSERT_NE(gray, nullptr);
    EXPECT_EQ(gray->getPixelFormat(), PixelFormat::Gray);
    // Steps of 9 and 7 both end exactly on 63, so the last row and the last column are among the
    // samples.
    for (std::uint32_t y = 0; y < 64; y += 9) {
        for (std::uint32_t x = 0; x < 64; x += 7) {
            EXPECT_EQ(gray->getConstBuffer()[y * gray->getLineByteLength() + x], grey.pixels[y * 64 + x]);
        }
    }
    ASSERT_NE(reader.input.textures.at(2).image, nullptr);
    EXPECT_EQ(reader.input.textures.at(2).image->getPixelFormat(), PixelFormat::GrayAlpha);
    auto const& ga = *reader.input.textures.at(2).image;
    // Two bytes a pixel, so bytes 2 and 3 of row 5 are the pixel at x 1: grey 1 * 4 = 4 and alpha
    // 5 * 4 = 20.
    EXPECT_EQ(ga.getConstBuffer()[5 * ga.getLineByteLength() + 2], 4u);
    EXPECT_EQ(ga.getConstBuffer()[5 * ga.getLineByteLength() + 3], 20u);
}

TEST(RasterMeshChunk, ImagesThatDoNotDecodeLeaveTheTextureWithoutAnImage) {
    struct Case {
        const char* what;
        fx::Bytes image;
    };
    // The causes range from unsupported formats through rubbish and no bytes at all to a truncated
    // file. The picture for the side cap is a single row of 4097 pixels, so it is large in one
    // direction only and its area stays small.
    std::vector<Case> const cases = {
        {"16-bit PNG", fx::encodePng16(pattern(4))},
        {"CMYK JPEG", fx::encodeJpegCmyk(pattern(4))},
        {"no image", {1, 2, 3, 4, 5, 6}},
        {"empty", {}},
        {"beyond the side cap", fx::encodePng(fx::Image{4097, 1, 1, fx::Bytes(4097, 9)})},
        {"cut short", [] {
             auto png = fx::encodePng(pattern(4));
             png.resize(png.size() / 2);
             return png;
         }()},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // A new reader for each case, so the entry with id 6 can only come from this image.
        ChunkReader reader;
        LogCapture log;
        // A bad image is no failure of the chunk: the texture entry is still made, with its image
        // null, and readTexture checks that the payload was consumed to its end.
        EXPECT_NO_THROW(reader.readTexture(texture(6, c.image)));
        ASSERT_EQ(reader.input.textures.count(6), 1u);
        EXPECT_EQ(reader.input.textures.at(6).image, nullptr);
        EXPECT_FALSE(log.lines().empty()) << "says why";
    }
}

// Whole tiles through the importer: what is refused is said once, and a
// refused chunk is skipped by its length so the chunks after it are read.
class RasterTileImport : public ::testing::Test {
protected:
    RasterTileImport() { fixture.geometry->addSet("aerial", true); }

    // Failures come back as a null result and a log line, not as an exception. The cast also gives
    // null if the importer made shape data of another type.
    std::shared_ptr<RasterMeshShapeData> import(fx::Bytes const& file) {
        // The key and set name reappear in failure messages: {5, 3, 4} and "aerial" are logged as
        // "aerial L:5, R:3, C:4". Change them together with the expected texts below.
        auto importer = varmo::geometry::factory::SerializationFactory::CreateW8qImporter(fixture.view(),
                                                                                         {5, 3, 4}, "aerial");
        importer->import(byteArrayOf(file), nullptr);
        return std::dynamic_pointer_cast<RasterMeshShapeData>(importer->getShapeData());
    }
    // Returns a fresh writer that already holds the raster header, so chunks added by a test
    // follow it.
    static W8qWriter tile(CoordinateType coordinates = CoordinateType::Int16) {
        W8qWriter writer(TileKind::RasterMesh, coordinates);
        writer.add(fx::RasterHeader{});
        return writer;
    }

    varmo::test::serialization::ImporterFixture fixture;
};

TEST_F(RasterTileImport, TileBecomesMeshesAndTexturesOfItsShapeData) {
    LogCapture log;
    auto data = import(tile().add(texture(3, fx::encodePng(pattern(4)))).add(square("terrain")).bytes());
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->getMeshes().count("terrain"), 1u);
    EXPECT_EQ(data->getMeshes().at("terrain").at(0).bufferSet.vertexCount, 4u);
    ASSERT_EQ(data->getTextures().count(3), 1u);
    EXPECT_EQ(data->getTextures().at(3).image->getPixelFormat(), PixelFormat::RGBA4444);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(RasterTileImport, MeshWhoseVertexSizeIsNotTheLayoutsIsSkipped) {
    // One size above the layout's 12 and two below it, since any difference must cause the skip.
    for (std::uint8_t size : {16, 8, 1}) {
        SCOPED_TRACE(static_cast<int>(size));
        auto odd = square("odd");
        odd.vertexSize = size;
        // Four vertices of the declared size keep the payload consistent, so the mismatch with the
        // layout is its only fault and the chunk's length still leads to the next one.
        odd.vertices.assign(std::size_t(size) * 4, 0);
        LogCapture log;
        auto data = import(tile().add(odd).add(square("terrain")).bytes());
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->getMeshes().count("odd"), 0u);
        EXPECT_EQ(data->getMeshes().count("terrain"), 1u);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.count("odd, w8q raster mesh with " + std::to_string(size) +
                            "-byte vertices skipped (the layout has 12)"),
                  1u);
    }
}

TEST_F(RasterTileImport, MeshWithAnIndexPastItsVerticesIsSkipped) {
    auto bad = square("bad");
    // The first index out of range for four vertices: 3 would still be valid.
    bad.indices[4] = 4;
    LogCapture log;
    auto data = import(tile().add(bad).add(square("terrain")).bytes());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->getMeshes().count("bad"), 0u);
    EXPECT_EQ(data->getMeshes().count("terrain"), 1u);
    EXPECT_EQ(log.count("bad, w8q raster mesh with index 4 of 4 vertices skipped"), 1u);
}

// Float coordinates read four floats of collision position from each 12-byte
// record: the last record cannot hold them, and the tile is not read.
TEST_F(RasterTileImport, FloatTileWithAMeshFailsContained) {
    LogCapture log;
    // Records start every 12 bytes but four floats take 16. The fourth starts at 36 and would need
    // bytes up to 52, while the mesh has 48.
    EXPECT_EQ(import(tile(CoordinateType::Float32).add(square("terrain")).bytes()), nullptr);
    EXPECT_EQ(log.count("fail to import w8q tile aerial L:5, R:3, C:4: buffer overflow"), 1u);
    // Without a mesh there is nothing to read so.
    auto textured = import(tile(CoordinateType::Float32).add(texture(3, fx::encodePng(pattern(4)))).bytes());
    ASSERT_NE(textured, nullptr);
    EXPECT_EQ(textured->getTextures().count(3), 1u);
}

TEST_F(RasterTileImport, DamagedPayloadsFailContained) {
    struct Case {
        const char* what;
        fx::Bytes file;
    };
    auto pastIndices = square("terrain");
    // Starts at 3 and takes 6, so it would end at 9 where the mesh has 6 indices.
    pastIndices.entities = {{3, 6, {0, 0, 0}, {1, 1, 1}, {}}};
    auto const png = fx::encodePng(pattern(4));
    // The image length, after id, kind, four parameters and a reserved byte.
    auto withImageLength = [&](std::uint32_t length) {
        auto payload = fx::encodePayload(texture(3, png));
        // Writes the length low byte first into payload bytes 7 to 10. The image bytes themselves
        // stay as they were, so only the stated length is wrong.
        for (int k = 0; k < 4; ++k) {
            payload[7 + k] = static_cast<std::uint8_t>(length >> (8 * k));
        }
        return tile().raw(fx::chunk_type::Texture, payload).bytes();
    };
    std::vector<Case> const cases = {
        {"entity past the indices", tile().add(pastIndices).bytes()},
        {"image longer than the tile", withImageLength(static_cast<std::uint32_t>(png.size() + 1))},
        {"image length of 4 GB", withImageLength(0xFFFFFFFFu)},
        {"vertex count past the tile", [] {
             auto payload = fx::encodePayload(square("terrain"));
             // The name takes 2 length bytes and 7 letters, the vertex size is byte 9 and the
             // count is bytes 10 and 11. Setting byte 11 turns the count 4 into 0xFF04, or 65284
             // vertices of 12 bytes. Another mesh name would move this offset.
             payload[2 + 7 + 2] = 0xFF;  // the vertex count's high byte, after the name and vertex size
             return tile().raw(fx::chunk_type::RasterMesh, payload).bytes();
         }()},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        EXPECT_EQ(import(c.file), nullptr);
        // Every kind of damage ends in the same message, logged once, and the whole tile is given
        // up, unlike a mesh that is merely skipped.
        EXPECT_EQ(log.count("fail to import w8q tile aerial L:5, R:3, C:4: buffer overflow"), 1u);
    }
}

}  // namespace raster_chunk_test
}  // namespace
