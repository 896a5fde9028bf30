// One small file of each kind, written out here byte by byte from the format
// tables and compared with the writer's output.
#include <gtest/gtest.h>

#include "fixtures/M6g.h"
#include "fixtures/W8q.h"
#include "tools/Hex.h"

namespace {

using namespace varmo::fixtures;
using varmo::test::fromHex;
using varmo::test::toHex;

TEST(FixtureGoldenBytes, VectorTile) {
    PolygonFeature polygon;
    polygon.styleId = 0;
    polygon.rings = {{{0, 0}, {10, 0}, {0, 10}}, {{1, 1}, {2, 1}, {1, 2}}};
    polygon.tag.add(vector_tag_key::Entity, TagValue::text("e"));
    PolygonChunk polygons{"g", {}, {polygon}};
    polygons.tag.add(vector_tag_key::Dropped, TagValue::int8(-1));

    PolylineFeature line;
    line.styleId = 1;
    line.cap = 3;
    line.startDistance = 0.5;
    line.points = {{1, -2}, {300, 4}};
    line.tag.add(vector_tag_key::Value, TagValue::float32(2.0f));

    auto const bytes =
        W8qWriter(TileKind::Vector, CoordinateType::Int16).add(polygons).add(PolylineChunk{"r", {}, {line}}).bytes();

    auto const expected = fromHex(
        // "W8", version 1, kind 10, reserved, coordinate type 2, two chunks
        "57 38 01 0A 00 02 02 00"
        // polygon chunk 2040, 56 payload bytes
        "F8 07 38 00 00 00"
        "01 00 67"          // name "g"
        "02"                // components
        "01 03 01 FF"       // chunk tag: key 3, int8 -1
        "01 00"             // one feature
        "00 00"             // style 0
        "02 03 00 03 00"    // two rings of 3
        "02 00 00 03 00 03 00 03 00"  // outline runs (0, 3) and (3, 3)
        "00 00 00 00 0A 00 00 00 00 00 0A 00"
        "01 00 01 00 02 00 01 00 01 00 02 00"
        "01 06 0B 01 00 65"  // tag: entity "e"
        // polyline chunk 2010, 35 payload bytes
        "DA 07 23 00 00 00"
        "01 00 72 02 00 01 00"    // name "r", components, empty tag, one feature
        "01 00 03"                // style 1, both caps
        "00 00 00 00 00 00 E0 3F"  // start distance 0.5
        "02 00 01 00 FE FF 2C 01 04 00"  // two points (1, -2), (300, 4)
        "01 04 05 00 00 00 40");         // tag: value, float 2.0
    EXPECT_EQ(toHex(bytes), toHex(expected));
}

TEST(FixtureGoldenBytes, VectorMeshTile) {
    ExtrudedFeature building;
    building.styleId = 2;
    building.baseHeight = 0;
    building.height = 10;
    building.rings = {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}};
    building.tag.add(9, TagValue::uint16(7));

    PolygonMeshFeature mesh;
    mesh.styleId = 1;
    mesh.firstVector = {1, 0, 0};
    mesh.vertices = {{0, 0, 0}, {5, 0, 1}, {0, 5, -1}};
    mesh.normals = {{0, 0, 127}, {0, 0, 127}, {0, 0, 127}};
    mesh.indices = {0, 1, 2};
    mesh.outlineVertices = {{0, 0, 0}, {5, 0, 1}};
    mesh.outlineIndices = {0, 1};

    auto const bytes = W8qWriter(TileKind::VectorMesh, CoordinateType::Int8)
                           .add(ExtrudedPolygonChunk{"b", {}, {building}})
                           .add(PolygonMeshChunk{"m", 3, 0.5f, {}, {}, {}, {mesh}})
                           .bytes();

    auto const expected = fromHex(
        "57 38 01 14 00 01 02 00"
        // extruded polygon 2210, 34 payload bytes
        "A2 08 22 00 00 00"
        "01 00 62 02 00 01 00"
        "02 00"                    // style 2
        "00 00 00 00 00 00 20 41"  // base 0, height 10
        "01 04 00"                 // one ring of 4
        "00"                       // no wall range
        "00 00 04 00 04 04 00 04"  // points, one byte per coordinate
        "01 09 08 07 00"           // tag: key 9, u16 7
        // polygon mesh 2220, 104 payload bytes
        "AC 08 68 00 00 00"
        "01 00 6D 03"   // name "m", 3 components
        "00 00 00 3F"   // z scale 0.5
        "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
        "00 01 00"      // empty tag, one feature
        "01 00"         // style 1
        "00 00 80 3F 00 00 00 00 00 00 00 00"  // first vector (1, 0, 0)
        "00 00 00 00 00 00 00 00 00 00 00 00"
        "03 00 03 00 02 00 02 00"              // counts
        "00 00 00 05 00 01 00 05 FF"           // vertices
        "00 00 7F 00 00 7F 00 00 7F"           // normals
        "00 00 01 00 02 00"                    // indices
        "00 00 00 05 00 01"                    // outline vertices
        "00 00 01 00"                          // outline indices
        "00");
    EXPECT_EQ(toHex(bytes), toHex(expected));
}

TEST(FixtureGoldenBytes, RasterMeshTile) {
    RasterMeshChunk mesh;
    mesh.name = "t";
    mesh.setVertices(std::vector<Ps4Ts2>{{1, 2, 3, 0, 4, 5}});
    mesh.indices = {0, 0, 0};
    RasterEntity entity{0, 3, {0, 0, 0}, {1, 1, 1}, {}};
    entity.tag.add(1, TagValue::text("id"));
    mesh.entities = {entity};
    mesh.renderables = {RasterRenderable{0, 0, 3, {{7, {1, 0, 0, 0.5f}}}, {9}}};

    LabelRecord label;
    label.styleId = 5;
    label.lines = {{1, "A"}};
    label.points = {{-1, 2}};
    label.tag.add(label_tag_key::Id, TagValue::text("x"));
    LabelChunk labels{"p", 2, 1, {}, {label}};
    labels.tag.add(label_tag_key::IdType, TagValue::text("s"));

    auto const bytes = W8qWriter(TileKind::RasterMesh, CoordinateType::Int16)
                           .add(RasterHeader{{1, 2, 0}, {1, 1, 1}, {0, 0, 0, 1}, 2})
                           .add(mesh)
                           .add(TextureChunk{9, 1, {1, 2, 3, 4}, 0, {0xAA, 0xBB, 0xCC}})
                           .add(labels)
                           .bytes();

    auto const expected = fromHex(
        "57 38 01 1E 00 02 04 00"
        // header chunk 2001, 65 bytes
        "D1 07 41 00 00 00"
        "00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 00 40 00 00 00 00 00 00 00 00"
        "00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 F0 3F"
        "00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 3F"
        "02"
        // raster mesh 2100, 115 bytes
        "34 08 73 00 00 00"
        "01 00 74"        // name "t"
        "0C 01 00 03 00"  // vertex size 12, one vertex, three indices
        "00 00 80 3F 00 00 00 40 00 00 40 40"  // bound minimum (1, 2, 3)
        "00 00 80 3F 00 00 00 40 00 00 40 40"  // bound maximum
        "01 00 02 00 03 00 00 00 04 00 05 00"  // the vertex
        "00 00 00 00 00 00"                    // indices
        "00"                                   // mesh tag
        "01 00"                                // one entity
        "00 00 03 00"
        "00 00 00 00 00 00 00 00 00 00 00 00"
        "00 00 80 3F 00 00 80 3F 00 00 80 3F"
        "01 01 0B 02 00 69 64"                 // entity tag: key 1, "id"
        "01 00"                                // one renderable
        "00 00 00 03 00"                       // reserved, offset 0, length 3
        "01 07 00 00 80 3F 00 00 00 00 00 00 00 00 00 00 00 3F"  // parameter 7
        "01 09"                                // texture 9
        // texture 2110, 14 bytes
        "3E 08 0E 00 00 00"
        "09 01 01 02 03 04 00 03 00 00 00 AA BB CC"
        // label 2050, 34 bytes
        "02 08 22 00 00 00"
        "01 00 70 02 01"         // name "p", dimension 2, quantised
        "01 01 0B 01 00 73"      // chunk tag: id type "s"
        "01 00"                  // one label
        "05 00 00 00"            // style 5, score 0
        "01 01 01 00 41"         // one line, style 1, "A"
        "01 00 FF FF 02 00"      // one point (-1, 2) as int16
        "01 02 0B 01 00 78");    // tag: id "x"
    EXPECT_EQ(toHex(bytes), toHex(expected));
}

TEST(FixtureGoldenBytes, Model) {
    M6gMesh mesh;
    mesh.setVertices(std::vector<Ps4>{{1, 2, 3, 4}});

    auto const bytes = M6gWriter()
                           .headerWords(1, 2, 3)
                           .add(mesh)
                           .rawChunkId(-1)
                           .add(M6gEntityList{1, 0, {M6gEntity{0, 0, {0, 0, 0}, {1, 1, 1}, {0xDE, 0xAD}}}})
                           .add(M6gMaterial{0, {{7, 0.5f}}, {{2, 1}}})
                           .add(M6gTexture{0, "ab", 5, {0x01, 0x02}})
                           .add(M6gRenderable{1, 1, 3, 0, 0})
                           .bytes();

    std::string const zeros24 = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
    auto const expected = fromHex(
        "6D 36 67 68 01 00 00 00 02 00 00 00 03 00 00 00"
        // mesh
        "01 00"
        "00 00 04 00 08 00"          // reserved, layout Ps4, stride 8
        "08 00 00 00 00 00 00 00" +  // V 8, I 0
        zeros24 + zeros24 + zeros24 +  // two ignored vectors, position
        "00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 F0 3F"
        "00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 3F"
        "01 00 02 00 03 00 04 00"
        // skipped id
        "FF FF"
        // entity list
        "02 00 01 00 00 00 01 00"
        "00 00 00 00"
        "00 00 00 00 00 00 00 00 00 00 00 00"
        "00 00 80 3F 00 00 80 3F 00 00 80 3F"
        "02 00 DE AD"
        // material
        "03 00 00 00 01 00 07 00 00 00 00 00 00 3F 01 00 02 00 01 00"
        // texture
        "04 00 00 00 61 62 00 00 00 00 00 00 05 00 02 00 00 00 01 02"
        // renderable
        "05 00 01 00 01 00 03 00 00 00 00 00");
    EXPECT_EQ(toHex(bytes), toHex(expected));
}

}  // namespace
