// The extruded-polygon and polygon-mesh chunks of vector-mesh tiles, read
// from bytes the fixture writer makes (and damages), into the buffers and
// batches of the vector-mesh builder.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/Corruptors.h"
#include "fixtures/W8q.h"
#include "geometry/serialization/ImporterTestSupport.h"
#include "geometry/serialization/VectorTileSupport.h"
#include "support/LogCapture.h"
#include "varmo/geometry/factory/SerializationFactory.h"
#include "varmo/geometry/factory/StyleFactory.h"
#include "varmo/geometry/serialization/IImporter.h"
#include "varmo/geometry/serialization/w8q/ExtrudedPolygonChunkT.h"
#include "varmo/geometry/serialization/w8q/PolygonMeshChunkT.h"
#include "varmo/geometry/serialization/w8q/TileShapeDataBase.h"

// Named inside: the file shares a unity batch with the vector tests, whose
// aliases carry the same names.
namespace {
namespace mesh_chunk_test {

namespace fx = varmo::fixtures;
using fx::CoordinateType;
using fx::ExtrudedFeature;
using fx::ExtrudedPolygonChunk;
using fx::Point2;
using fx::PolygonMeshChunk;
using fx::PolygonMeshFeature;
using varmo::geometry::builder::VectorMeshDataT;
using varmo::geometry::serialization::w8q::ChunkOption;
using varmo::geometry::serialization::w8q::ExtrudedPolygonChunkT;
using varmo::geometry::serialization::w8q::PolygonMeshChunkT;
using varmo::geometry::serialization::w8q::VectorMeshShapeData;
using varmo::test::LogCapture;
using varmo::test::serialization::byteArrayOf;
using varmo::test::serialization::everyLevel;

using Input = VectorMeshDataT<float>;
using Position = varmo::math::algebra::Vector4T<float, float>;
using Vertex = varmo::geometry::buffer::VectorMeshVertexT<float>;

// The fixtures name their chunks and the style group with this string. Its eight characters also
// count in the byte offsets that the damaging tests patch, which take strlen of it, so a new
// length needs no change there.
constexpr char kName[] = "building";

// A valid set "tile" with the group "building" of four styles.
std::shared_ptr<varmo::geometry::style::IStylesSet> meshStylesSet() {
    using varmo::geometry::factory::StyleFactory;
    auto set = StyleFactory::CreateStylesSet();
    // The same name is handed to the importer in VectorMeshTileTest::import, so the two strings
    // must change together.
    set->setName("tile");
    set->initialize();
    auto building = StyleFactory::CreatePalletePerLevelStyles(kName, 0, 20, {});
    for (unsigned id = 0; id < 4; ++id) {
        // The id goes into the top byte, so the four styles get different values: id 0 gives
        // 0x404040FF and id 3 gives 0x434040FF.
        building->addStyle(id, everyLevel(0x404040FFu + (id << 24), 1.0f));
    }
    set->addStyles(building);
    return set;
}

// The first point is repeated at the end, so a square has five points and four edges. The expected
// batch size of 21 used below rests on this: 5 roof vertices plus 4 walls of 4 vertices each.
fx::Ring closedSquare(double x, double y, double side) {
    return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}};
}

// With no ranges given, the feature is written without wall ranges and the reader has to supply
// one. The height of 10 is what the coordinate test expects back as the z of the roof.
ExtrudedFeature building(fx::Ring ring, std::vector<fx::PointRun> ranges = {}) {
    ExtrudedFeature f;
    f.height = 10;
    f.rings = {std::move(ring)};
    f.wallRanges = std::move(ranges);
    return f;
}

// A triangle of three vertices (x, y, z, w as stored), pointing up.
PolygonMeshFeature triangle(std::vector<fx::Point4> vertices, std::vector<std::uint16_t> indices = {0, 1, 2}) {
    PolygonMeshFeature f;
    // The normals are sized before the vertices are moved on the next line; the other way round
    // the moved-from vector could no longer give the count.
    f.normals.assign(vertices.size(), {0, 0, 127});
    f.vertices = std::move(vertices);
    f.indices = std::move(indices);
    return f;
}

// Reads chunk payloads of one encoding straight into a group's input.
class ChunkReader {
public:
    ChunkReader() : set(meshStylesSet()) {}

    // Encodes the chunk, then reads it back with the reader class whose coordinate type matches
    // the encoding; the chunk's own type picks the readAs overload. Repeated calls append to the
    // same input, so one reader can stand for several chunks of a tile.
    template <class Chunk>
    void read(Chunk const& chunk, CoordinateType coords) {
        auto bytes = byteArrayOf(fx::encodePayload(chunk, coords));
        switch (coords) {
            case CoordinateType::Int8: readAs<std::int8_t>(chunk, *bytes); break;
            case CoordinateType::Int16: readAs<std::int16_t>(chunk, *bytes); break;
            case CoordinateType::Float32: readAs<float>(chunk, *bytes); break;
        }
        // The reader must consume its payload to the last byte, also when it drops a feature on
        // the way, since whatever follows a dropped feature is found only if its bytes were
        // stepped over.
        EXPECT_EQ(bytes->getAvailLength(), 0u) << "the chunk left bytes of its payload";
    }

    // Uses at(), so a name for which the reads made no entry throws instead of giving an empty
    // list.
    std::vector<varmo::geometry::buffer::VectorMeshBufferT<float>> const& list() const {
        return input.buffers.at(kName);
    }

    // The set has to exist before the first read, because readAs dereferences it; the constructor
    // sees to that.
    std::shared_ptr<varmo::geometry::style::IStylesSet> set;
    ChunkOption option;
    // Collects the results of successive reads. The chunk objects get a pointer to it and last for
    // one statement, so the buffers must live here.
    Input input;

private:
    // The unnamed chunk parameter serves just to select the overload; the data comes from the
    // bytes.
    template <class Coordinate>
    void readAs(ExtrudedPolygonChunk const&, varmo::base::container::ByteArray& bytes) {
        ExtrudedPolygonChunkT<Coordinate, float>(&option, &input, nullptr).fromByteArray(&bytes, *set);
    }
    template <class Coordinate>
    void readAs(PolygonMeshChunk const&, varmo::base::container::ByteArray& bytes) {
        PolygonMeshChunkT<Coordinate, float>(&option, &input, nullptr).fromByteArray(&bytes, *set);
    }
};

// Tiles through the importer, as the tile reader runs it.
class VectorMeshTileTest : public ::testing::Test {
protected:
    // Registers the styles under the fixture's geometry before a test can import, so that the
    // importer works against a geometry that already holds the set "tile".
    VectorMeshTileTest() { fixture.geometry->getStyleManager()->addStylesSet(meshStylesSet()); }

    // Runs a fresh importer for each call, so no importer state passes from one file to the next.
    // The result is null when the import leaves no shape data or data of another type, which the
    // prefix test relies on.
    std::shared_ptr<VectorMeshShapeData> import(fx::Bytes const& file) {
        auto importer =
            varmo::geometry::factory::SerializationFactory::CreateW8qImporter(fixture.view(), {5, 3, 4}, "tile");
        importer->import(byteArrayOf(file), nullptr);
        return std::dynamic_pointer_cast<VectorMeshShapeData>(importer->getShapeData());
    }

    // The vertex counts of the name's batches.
    static std::vector<std::uint32_t> batches(VectorMeshShapeData const& data) {
        std::vector<std::uint32_t> counts;
        // A missing name gives an empty vector, so a test that expected batches fails on a
        // comparison and not on an exception.
        auto const found = data.getMeshes().find(kName);
        if (found != data.getMeshes().end()) {
            for (auto const& mesh : found->second) {
                counts.push_back(mesh->bufferSet.vertexCount);
            }
        }
        return counts;
    }

    // Where the first feature of chunk `chunk` starts: after the name, the
    // components byte, the empty chunk tag and the feature count, and for
    // polygon meshes the z scale and the two float triples as well.
    static std::size_t firstFeature(fx::W8qWriter const& writer, std::size_t chunk, bool mesh) {
        // For "building" this is 2 + 8 + 1 + 1 + 2 = 14 bytes into an extruded payload and 28
        // more, 42, into a mesh payload. It holds only for chunks named kName with an empty tag;
        // anything else shifts the features.
        return writer.payloadOffset(chunk) + 2 + std::strlen(kName) + 1 + (mesh ? 4 + 24 : 0) + 1 + 2;
    }

    varmo::test::serialization::ImporterFixture fixture;
};

TEST(VectorMeshChunk, IntegerCoordinatesArriveAsExactFloats) {
    struct Case {
        CoordinateType coords;
        double x, y;
    };
    // The second and third cases sit at the ends of their types. The ring built from them goes 20
    // up in x and 20 down in y, so its other points stay in range: -128 becomes -108 and 127
    // becomes 107.
    for (auto const& c : {Case{CoordinateType::Int16, -3, 7}, Case{CoordinateType::Int8, -128, 127},
                          Case{CoordinateType::Int16, -32768, 32767}}) {
        SCOPED_TRACE(static_cast<int>(c.coords));
        ChunkReader reader;
        reader.read(ExtrudedPolygonChunk{kName, {}, {building({{c.x, c.y}, {c.x + 20, c.y}, {c.x, c.y - 20}})}},
                    c.coords);
        ASSERT_EQ(reader.list().size(), 1u);
        // The roof vertices come first in the buffer, in ring order, so vertex 0 is the ring's
        // first point. Comparing without tolerance is sound because 8-bit and 16-bit integers fit
        // a float exactly.
        auto const& roof = reader.list()[0].vertices[0].position;
        EXPECT_EQ(roof.x, static_cast<float>(c.x));
        EXPECT_EQ(roof.y, static_cast<float>(c.y));
        EXPECT_EQ(roof.z, 10.0f);
    }
}

TEST(VectorMeshChunk, MeshComponentsAndZScaleMakeFourFloatPositions) {
    struct Case {
        std::uint8_t components;
        fx::Point4 stored;
        Position expected;
    };
    // With a scale of 0.5, a stored z of 3 becomes 1.5 and a stored w of 4 becomes 2, so the scale
    // reaches both; x and y stay as stored. Components that are not stored come out as 0.
    std::vector<Case> const cases{{3, {1, 2, 3, 0}, {1, 2, 1.5f, 0}},
                                  {4, {1, 2, 3, 4}, {1, 2, 1.5f, 2}},
                                  {2, {1, 2, 0, 0}, {1, 2, 0, 0}}};
    for (auto coords : {CoordinateType::Int8, CoordinateType::Int16, CoordinateType::Float32}) {
        for (auto const& c : cases) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(coords) << " " << int(c.components));
            PolygonMeshChunk chunk;
            chunk.name = kName;
            chunk.components = c.components;
            chunk.zScale = 0.5f;
            auto feature = triangle({c.stored, {5, 0, 0, 0}, {0, 5, 0, 0}});
            // The outline has a vertex list of its own and starts with the same stored point, so
            // the checks below show that it gets the same component and scale handling as the
            // surface.
            feature.outlineVertices = {c.stored, {5, 0, 0, 0}};
            feature.outlineIndices = {0, 1};
            chunk.features = {feature};
            ChunkReader reader;
            reader.read(chunk, coords);
            ASSERT_EQ(reader.list().size(), 1u);
            EXPECT_EQ(reader.list()[0].vertices[0].position, c.expected);
            EXPECT_EQ(reader.list()[0].outlineVertices[0].position, c.expected);
            // The normal keeps its stored 127, untouched by the z scale, and gets a fourth
            // component of 0.
            EXPECT_EQ(reader.list()[0].vertices[0].normal, (varmo::math::algebra::Vector4T<char, float>(0, 0, 127, 0)));
            EXPECT_EQ(reader.list()[0].outlineIndices, (std::vector<std::uint16_t>{0, 1}));
        }
    }
}

TEST(VectorMeshChunk, TwoChunksOfOneNameAppendToOneListInChunkOrder) {
    ChunkReader reader;
    reader.read(ExtrudedPolygonChunk{kName, {}, {building(closedSquare(0, 0, 10))}}, CoordinateType::Int16);
    // A mesh chunk stands between two extruded ones, so the test covers both kinds sharing one
    // list. The first x values 0, 7 and 50 tell the three entries apart.
    reader.read(PolygonMeshChunk{kName, 3, 1, {}, {}, {}, {triangle({{7, 0, 0, 0}, {9, 0, 0, 0}, {7, 2, 0, 0}})}},
                CoordinateType::Int16);
    reader.read(ExtrudedPolygonChunk{kName, {}, {building(closedSquare(50, 0, 10))}}, CoordinateType::Int16);
    auto const& list = reader.list();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].vertices[0].position.x, 0.0f);
    EXPECT_EQ(list[1].vertices[0].position.x, 7.0f);
    EXPECT_EQ(list[2].vertices[0].position.x, 50.0f);
}

// Without a range one spans all points (four walls of the closed square);
// given ranges are kept as they are.
TEST(VectorMeshChunk, ExtrudedFeatureWithoutWallRangesGetsOneOverAllItsPoints) {
    ChunkReader reader;
    reader.read(ExtrudedPolygonChunk{kName, {}, {building(closedSquare(0, 0, 10)),
                                                 building(closedSquare(0, 0, 10), {{0, 3}}),
                                                 building(closedSquare(0, 0, 10), {{0, 2}, {2, 3}})}},
                CoordinateType::Int8);
    auto const& list = reader.list();
    ASSERT_EQ(list.size(), 3u);
    // A run is a first point and a point count, and n points make n - 1 walls of four vertices. No
    // range acts as {0, 5} and gives four walls.
    EXPECT_EQ(list[0].vertices.size(), 5u + 4u * 4u);
    EXPECT_EQ(list[1].vertices.size(), 5u + 2u * 4u);
    // {0, 2} gives one wall and {2, 3} gives two. The edge from point 1 to point 2 lies in neither
    // run and gets no wall, hence three and not four.
    EXPECT_EQ(list[2].vertices.size(), 5u + 3u * 4u);
}

// The second feature stores no vertices but three indices: nothing of the
// first feature's positions is left to make them valid.
TEST(VectorMeshChunk, MeshFeatureWithoutVerticesCarriesNothingOver) {
    ChunkReader reader;
    // The capture has to be in place before the read, or the line it is to count would be missed.
    LogCapture log;
    PolygonMeshFeature empty;
    // These indices would all be valid against the three vertices of the first feature, so the
    // feature would slip through if those were still held.
    empty.indices = {0, 1, 2};
    reader.read(PolygonMeshChunk{kName, 3, 1, {}, {}, {}, {triangle({{0, 0, 0, 0}, {4, 0, 0, 0}, {0, 4, 0, 0}}), empty}},
                CoordinateType::Float32);
    EXPECT_EQ(reader.list().size(), 1u);
    EXPECT_EQ(log.count("building, w8q chunk 2220: 1 of 2 features dropped, the first for indices past its vertices"),
              1u);
}

TEST_F(VectorMeshTileTest, UnknownChunkIsReportedAndTheNextIsRead) {
    LogCapture log;
    // The 40 filler bytes are no valid chunk content, so the building behind them is found only if
    // the importer steps over the whole unknown payload.
    auto const data = import(fx::W8qWriter(fx::TileKind::VectorMesh, CoordinateType::Int16)
                                 .raw(2100, fx::Bytes(40, 0xAB))
                                 .add(ExtrudedPolygonChunk{kName, {}, {building(closedSquare(0, 0, 10))}})
                                 .bytes());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(log.count("Not supported"), 1u);
    // One closed square: 5 roof vertices and 4 walls of 4 make 21.
    EXPECT_EQ(batches(*data), (std::vector<std::uint32_t>{21}));
}

// Each fault below drops its feature with one line for the chunk; the
// conforming feature beside it is built as before.

TEST_F(VectorMeshTileTest, ExtrudedChunkWithOtherThanTwoComponentsIsRefused) {
    fx::W8qWriter writer(fx::TileKind::VectorMesh, CoordinateType::Int16);
    // The second chunk holds a triangle and not another square, so the batch size tells which
    // chunk survived: 16 vertices for the triangle, 21 for the square.
    writer.add(ExtrudedPolygonChunk{kName, {}, {building(closedSquare(0, 0, 10))}})
        .add(ExtrudedPolygonChunk{kName, {}, {building(fx::Ring{{0, 0}, {10, 0}, {0, 10}, {0, 0}})}});
    // The components byte follows the two-byte name length and the eight characters, 10 bytes into
    // the payload.
    auto const components = writer.payloadOffset(0) + 2 + std::strlen(kName);
    // Two is left out because it is the one valid count for this chunk.
    for (std::uint8_t count : {1, 3, 4}) {
        LogCapture log;
        // Only the count byte changes, so the payload no longer fits what it announces. The second
        // chunk must still be found behind it.
        auto const data = import(fx::setByte(writer.bytes(), components, count));
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(log.count("components per point skipped"), 1u);
        EXPECT_EQ(batches(*data), (std::vector<std::uint32_t>{4 + 3 * 4}));
    }
}

// In 8-bit tiles a vertex takes one byte per component and three normal
// bytes, so a feature of 2 vertices of 2 components takes the bytes of 1
// vertex of 7, and one of 3 vertices those of 5 vertices of 0: the damaged
// chunk still lines up and only its component count is wrong.
TEST_F(VectorMeshTileTest, MeshComponentsOutsideTwoToFourDropTheFeatures) {
    struct Case {
        std::uint8_t components;
        std::vector<fx::Point4> vertices;
        std::uint16_t vertexCount;
    };
    // The byte sums behind this: 2 x (2 + 3) = 10 = 1 x (7 + 3), and 3 x (2 + 3) = 15 = 5 x (0 +
    // 3). The last number is the vertex count patched into the file.
    std::vector<Case> const cases{{7, {{0, 0, 0, 0}, {5, 0, 0, 0}}, 1},
                                  {0, {{0, 0, 0, 0}, {5, 0, 0, 0}, {0, 5, 0, 0}}, 5}};
    for (auto const& c : cases) {
        SCOPED_TRACE(int(c.components));
        // The indices stay below 2, so they are valid for both the two-vertex and the three-vertex
        // feature and the undamaged chunk is accepted.
        PolygonMeshChunk chunk{kName, 2, 1, {}, {}, {}, {triangle(c.vertices, {0, 1, 0})}};
        fx::W8qWriter writer(fx::TileKind::VectorMesh, CoordinateType::Int8);
        writer.add(chunk).add(ExtrudedPolygonChunk{kName, {}, {building(closedSquare(0, 0, 10))}});
        {
            // First the undamaged file, to show that the later drop comes from the patch. Mesh and
            // building share one batch here, of 2 + 21 = 23 or 3 + 21 = 24 vertices.
            auto const whole = import(writer.bytes());
            ASSERT_NE(whole, nullptr);
            EXPECT_EQ(batches(*whole), (std::vector<std::uint32_t>{std::uint32_t(c.vertices.size()) + 21}));
        }
        auto file = fx::setByte(writer.bytes(), writer.payloadOffset(0) + 2 + std::strlen(kName), c.components);
        // The vertex count lies 26 bytes into the feature. Both patches overwrite bytes in place,
        // so the offsets taken from the writer still fit the changed file.
        file = fx::setU16(file, firstFeature(writer, 0, true) + 2 + 24, c.vertexCount);
        LogCapture log;
        auto const data = import(file);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(log.count("building, w8q chunk 2220: 1 of 1 features dropped, the first for its component count"),
                  1u);
        EXPECT_EQ(batches(*data), (std::vector<std::uint32_t>{21}));
    }
}

TEST_F(VectorMeshTileTest, ExtrudedFeatureWithoutPointsIsDropped) {
    // Two ways to have no points: no ring at all, and one ring of size 0. The valid building is
    // placed between them, so reading must also stay in step after a dropped feature.
    ExtrudedFeature ringless;
    ExtrudedFeature emptyRing;
    emptyRing.rings = {{}};
    LogCapture log;
    auto const data = import(fx::W8qWriter(fx::TileKind::VectorMesh, CoordinateType::Int16)
                                 .add(ExtrudedPolygonChunk{kName, {}, {ringless, building(closedSquare(0, 0, 10)),
                                                                       emptyRing}})
                                 .bytes());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(log.count("building, w8q chunk 2210: 2 of 3 features dropped, the first for no points"), 1u);
    EXPECT_EQ(batches(*data), (std::vector<std::uint32_t>{21}));
}

// Ring sizes 65535 and 10 add up to 9 in 16 bits, the 9 points stored: the
// bytes line up, the rings do not describe them.
TEST_F(VectorMeshTileTest, RingSizesSummingPast65535AreDropped) {
    // Five points of the square and four of the second ring make the 9 points stored, with true
    // ring sizes of 5 and 4.
    auto twoRings = building(closedSquare(0, 0, 10));
    twoRings.rings.push_back({{2, 2}, {2, 4}, {4, 4}, {2, 2}});
    fx::W8qWriter writer(fx::TileKind::VectorMesh, CoordinateType::Int16);
    writer.add(ExtrudedPolygonChunk{kName, {}, {twoRings, building(closedSquare(20, 0, 10))}});
    // The ring sizes start 11 bytes into the feature, as neighbouring 16-bit values, so the second
    // is 2 bytes on.
    auto const sizes = firstFeature(writer, 0, false) + 2 + 8 + 1;
    // 65535 + 10 is 65545, which is 9 after wrapping at 65536. The mismatch shows only if the sum
    // is taken in more than 16 bits.
    auto file = fx::setU16(fx::setU16(writer.bytes(), sizes, 65535), sizes + 2, 10);
    LogCapture log;
    auto const data = import(file);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(log.count("2210: 1 of 2 features dropped, the first for ring sizes not matching the points"), 1u);
    EXPECT_EQ(batches(*data), (std::vector<std::uint32_t>{21}));
}

TEST_F(VectorMeshTileTest, WallRangesOutsideThePointsAreDropped) {
    LogCapture log;
    // Of five points, {3, 10} runs past the end, {65535, 2} would end at 1 if added in 16 bits,
    // and {4, 1} and {0, 0} hold too few points for a wall. One bad range drops the whole feature,
    // even beside the valid {0, 5}.
    auto const data = import(fx::W8qWriter(fx::TileKind::VectorMesh, CoordinateType::Int16)
                                 .add(ExtrudedPolygonChunk{kName, {}, {building(closedSquare(0, 0, 10), {{3, 10}}),
                                                                       building(closedSquare(0, 0, 10), {{0, 5}, {65535, 2}}),
                                                                       building(closedSquare(0, 0, 10), {{4, 1}}),
                                                                       building(closedSquare(0, 0, 10), {{0, 0}}),
                                                                       building(closedSquare(0, 0, 10))}})
                                 .bytes());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(log.count("2210: 4 of 5 features dropped, the first for a wall range outside the points"), 1u);
    EXPECT_EQ(batches(*data), (std::vector<std::uint32_t>{21}));
}

TEST_F(VectorMeshTileTest, MeshIndicesPastTheirVerticesAreDropped) {
    std::vector<fx::Point4> const three{{0, 0, 0, 0}, {5, 0, 0, 0}, {0, 5, 0, 0}};
    auto outlinePast = triangle(three);
    outlinePast.outlineVertices = {{0, 0, 0, 0}, {5, 0, 0, 0}};
    // Index 2 would be valid among the three surface vertices but not among the two outline
    // vertices, so each index list must be checked against its own vertices.
    outlinePast.outlineIndices = {0, 2};
    LogCapture log;
    // The first feature fails on its surface, where 3 is one past the last index. The log gives
    // both drops in one line with the reason of the first, and the third feature alone makes the
    // batch of 3.
    auto const data = import(fx::W8qWriter(fx::TileKind::VectorMesh, CoordinateType::Int16)
                                 .add(PolygonMeshChunk{kName, 3, 1, {}, {}, {},
                                                       {triangle(three, {0, 1, 3}), outlinePast, triangle(three)}})
                                 .bytes());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(log.count("2220: 2 of 3 features dropped, the first for indices past its vertices"), 1u);
    EXPECT_EQ(batches(*data), (std::vector<std::uint32_t>{3}));
}

// Two meshes of 40,000 vertices need two batches; one of 65,535 vertices
// fits no mesh.
TEST_F(VectorMeshTileTest, BatchesStayWithinTheVerticesAMeshUploads) {
    // Makes n points that fit 8-bit coordinates: x runs from -100 to 99, and the integer division
    // keeps y at 63 or below even for 65,535 points. The indices stay at the default single
    // triangle, so only the vertex count is put to the test.
    auto big = [](std::size_t n) {
        std::vector<fx::Point4> vertices(n);
        for (std::size_t i = 0; i < n; ++i) {
            vertices[i] = {static_cast<double>(i % 200) - 100, static_cast<double>(i / 400) - 100, 0, 0};
        }
        return triangle(std::move(vertices));
    };
    LogCapture log;
    auto const data = import(fx::W8qWriter(fx::TileKind::VectorMesh, CoordinateType::Int8)
                                 .add(PolygonMeshChunk{kName, 3, 1, {}, {}, {}, {big(40000), big(65535), big(40000)}})
                                 .bytes());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(log.count("2220: 1 of 3 features dropped, the first for more vertices than a mesh holds"), 1u);
    // The oversized mesh is dropped without disturbing its neighbours. Together these would need
    // 80,000 vertices, so the second opens a new batch instead of being split.
    EXPECT_EQ(batches(*data), (std::vector<std::uint32_t>{40000, 40000}));
    for (auto const& mesh : data->getMeshes().at(kName)) {
        // The length is in bytes, so each vertex buffer must hold exactly the vertices of its own
        // batch.
        EXPECT_EQ(mesh->bufferSet.vertices->getLength(), 40000u * sizeof(Vertex));
    }
}

// Every proper prefix of a tile of both chunk kinds fails into the null
// result with a log line; none crashes.
TEST_F(VectorMeshTileTest, EveryPrefixOfAMeshTileGivesNothing) {
    // The outline is filled in too, so that some cuts fall inside the outline data at the end of
    // the feature.
    auto feature = triangle({{0, 0, 1, 0}, {5, 0, 1, 0}, {0, 5, 1, 0}});
    feature.outlineVertices = {{0, 0, 1, 0}, {5, 0, 1, 0}};
    feature.outlineIndices = {0, 1};
    for (auto coords : {CoordinateType::Int8, CoordinateType::Float32}) {
        auto const file = fx::W8qWriter(fx::TileKind::VectorMesh, coords)
                              .add(ExtrudedPolygonChunk{kName, {}, {building(closedSquare(0, 0, 10))}})
                              .add(PolygonMeshChunk{kName, 4, 2, {}, {}, {}, {feature}})
                              .bytes();
        // The whole file must import, or the null results below would prove nothing.
        ASSERT_NE(import(file), nullptr);
        // The cuts run from 5 bytes to one byte short of the file. Some fall behind the complete
        // first chunk, and these too must give null and not a tile with just the building.
        for (std::size_t n = 5; n < file.size(); ++n) {
            // A new capture for each cut keeps the count to that one import, which must log the
            // overflow exactly once.
            LogCapture log;
            EXPECT_EQ(import(fx::truncateAt(file, n)), nullptr) << n;
            EXPECT_EQ(log.count("buffer overflow"), 1u) << n;
        }
    }
}

}  // namespace mesh_chunk_test
}  // namespace
