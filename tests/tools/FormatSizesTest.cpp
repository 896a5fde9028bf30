// Byte counts that the format tables state for their own examples; each is
// checked against what the writer produces.
#include <gtest/gtest.h>

#include "fixtures/M6g.h"
#include "fixtures/W8q.h"

namespace {

using namespace varmo::fixtures;

ExtrudedPolygonChunk extrudedExample() {
    ExtrudedFeature f;
    f.styleId = 3;
    f.baseHeight = 0;
    f.height = 10;
    f.rings = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
    return {"a", {}, {f}};
}

TEST(FixtureFormatSizes, ExtrudedPolygonExampleInEachEncoding) {
    struct Case {
        CoordinateType coords;
        std::size_t bytes;
    };
    for (auto [coords, bytes] : {Case{CoordinateType::Float32, 54}, Case{CoordinateType::Int16, 38},
                                 Case{CoordinateType::Int8, 30}}) {
        EXPECT_EQ(encodePayload(extrudedExample(), coords).size(), bytes) << static_cast<int>(coords);
    }
}

TEST(FixtureFormatSizes, PolygonMeshExampleSplitsIntoHeaderAndFeature) {
    PolygonMeshChunk chunk{"m", 3, 1.0f, {}, {}, {}, {}};
    EXPECT_EQ(encodePayload(chunk, CoordinateType::Float32).size(), 35u);

    PolygonMeshFeature f;
    f.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    f.normals = {{0, 0, 127}, {0, 0, 127}, {0, 0, 127}};
    f.indices = {0, 1, 2};
    chunk.features.push_back(f);
    EXPECT_EQ(encodePayload(chunk, CoordinateType::Float32).size(), 121u);
}

TEST(FixtureFormatSizes, TagBlockSizes) {
    // Raster-mesh tag with one text entry of 5 bytes: count, key, type,
    // length, text.
    RasterMeshTag text;
    text.add(1, TagValue::text("hello"));
    EXPECT_EQ(text.size(), 10u);
    ByteWriter w;
    text.write(w, "tag");
    EXPECT_EQ(w.size(), 10u);

    // Inside a raster-mesh chunk the block takes those bytes in place of the
    // one byte of an empty block.
    RasterMeshChunk plain;
    RasterMeshChunk tagged;
    tagged.tag = text;
    EXPECT_EQ(encodePayload(tagged).size() - encodePayload(plain).size(), 9u);

    VectorMeshTag empty;
    ByteWriter e;
    empty.write(e, "tag");
    EXPECT_EQ(e.size(), 1u);

    VectorMeshTag oneU16;
    oneU16.add(9, TagValue::uint16(7));
    EXPECT_EQ(oneU16.size() - 1, 4u);  // key, type, u16 value
}

TEST(FixtureFormatSizes, RasterHeaderPayloadIs65Bytes) { EXPECT_EQ(encodePayload(RasterHeader{}).size(), 65u); }

TEST(FixtureFormatSizes, ModelRecordSizes) {
    EXPECT_EQ(M6gWriter().bytes().size(), 16u);

    M6gMesh mesh;
    mesh.setVertices(std::vector<Ps4>{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
    mesh.indices = {0, 1, 2, 2};
    EXPECT_EQ(encodeBody(mesh).size(), 126u + 24 + 8);

    // The entity list has 6 bytes before its records; each record is 30 + E.
    M6gEntityList list;
    list.entities = {M6gEntity{}, M6gEntity{0, 0, {}, {}, Bytes(7)}};
    EXPECT_EQ(encodeBody(list).size(), 6u + 30 + (30 + 7));

    M6gMaterial material{0, {{1, 0.5f}, {2, 1.0f}, {3, 0.0f}}, {{0, 1}, {1, 2}}};
    EXPECT_EQ(encodeBody(material).size(), 6u + 8 * 3 + 4 * 2);

    M6gTexture texture{0, "albedo", 1, Bytes(13)};
    EXPECT_EQ(encodeBody(texture).size(), 16u + 13);

    EXPECT_EQ(encodeBody(M6gRenderable{}).size(), 10u);
}

}  // namespace
