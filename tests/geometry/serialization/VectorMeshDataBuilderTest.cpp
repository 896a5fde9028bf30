// The vector-mesh builder: building footprints extruded into roofs, walls and
// outline lines, ready-made meshes, and the packing of a tile's buffers into
// batches that one 16-bit indexed mesh draws.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "geometry/serialization/VectorTileSupport.h"
#include "varmo/geometry/builder/VectorMeshDataBuilder.h"
#include "varmo/geometry/factory/StyleFactory.h"
#include "varmo/geometry/polygon/processing/TriangulatorT.h"
#include "varmo/geometry/serialization/w8q/TileShapeDataBase.h"
#include "varmo/geometry/style/IStyle.h"
#include "varmo/geometry/style/ImageStyle.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/image/ImageData.h"

// Named inside: the file shares a unity batch with the vector tests, whose
// aliases carry the same names.
namespace {
namespace mesh_builder_test {

using varmo::geometry::buffer::VectorMeshBufferT;
using varmo::geometry::buffer::VectorMeshEdgeVertexT;
using varmo::geometry::buffer::VectorMeshVertexT;
using varmo::geometry::builder::ExtrudedPolygonDataT;
using varmo::geometry::builder::PolygonMeshDataT;
using varmo::geometry::builder::VectorMeshDataT;
using varmo::geometry::serialization::w8q::VectorMeshShapeData;
using varmo::test::serialization::everyLevel;
using varmo::test::serialization::indicesOf;

using Builder = varmo::geometry::builder::VectorMeshDataBuilder<float>;
using Buffer = VectorMeshBufferT<float>;
using Point = varmo::math::algebra::Vector2T<float, float>;
using Vertex = VectorMeshVertexT<float>;
using EdgeVertex = VectorMeshEdgeVertexT<float>;
using Position = varmo::math::algebra::Vector4T<float, float>;
using Indices = std::vector<std::uint16_t>;

// Copies a packed byte buffer into typed records so that tests can read fields back. The division
// rounds down, so a trailing partial record is ignored, and memcpy avoids assuming that the bytes
// are aligned for Record.
template <class Record>
std::vector<Record> recordsOf(varmo::base::container::ByteArray const& bytes) {
    std::vector<Record> out(bytes.getLength() / sizeof(Record));
    // data() of an empty vector may be null, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (!out.empty()) {
        std::memcpy(out.data(), bytes.getBegin(), out.size() * sizeof(Record));
    }
    return out;
}

// Builds a set with one palette, "building", holding a single style numbered 0. footprint() takes
// that style for its records, and the batch tests use the same name as the key into input.buffers,
// so the two must stay equal.
std::shared_ptr<varmo::geometry::style::IStylesSet> buildingStylesSet() {
    using varmo::geometry::factory::StyleFactory;
    auto set = StyleFactory::CreateStylesSet();
    set->setName("tile");
    set->initialize();
    auto building = StyleFactory::CreatePalletePerLevelStyles("building", 0, 20, {});
    building->addStyle(0, everyLevel(0xC04040FFu, 1.0f));
    set->addStyles(building);
    return set;
}

// Runs counter-clockwise from the origin. The closed form repeats the first point, giving 5 points
// and 4 walls; the open form has 4 points and therefore 3 walls, because walls join consecutive
// points and nothing joins the last back to the first.
std::vector<Point> unitSquare(bool closed) {
    std::vector<Point> points{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    if (closed) {
        points.emplace_back(0, 0);
    }
    return points;
}

// googletest constructs a new fixture for every test, so buffers put into input by one test do not
// reach the next. Within one test they stay until cleared or reassigned.
class VectorMeshBuilderTest : public ::testing::Test {
protected:
    VectorMeshBuilderTest() : set(buildingStylesSet()) {
        input.stylesSet = set;
        input.vertexLayout = varmo::graphics::buffer::VertexComponentPreset::GetVMVertex();
        input.outlineVertexLayout = varmo::graphics::buffer::VertexComponentPreset::GetVMOVertex();
        input.tileKey = {14, 5, 6};
    }

    // One ring and, unless given, the single range over it that the chunk
    // reader supplies.
    ExtrudedPolygonDataT<float> footprint(std::vector<Point> points, float base = 0.0f, float height = 10.0f) const {
        ExtrudedPolygonDataT<float> record;
        // The sizes are read here and in the next statement, before points is moved from; moving
        // first would leave them counting an emptied vector. The cast to 16 bits means a caller
        // must stay at or below 65,535 points.
        record.ringSizes = {static_cast<std::uint16_t>(points.size())};
        // A range is a start and a point count, not a start and an end: {5, 5} covers points 5 to
        // 9. A range of n points yields n - 1 walls.
        record.wallRanges = {{0, static_cast<std::uint16_t>(points.size())}};
        record.points = std::move(points);
        record.style = set->getStyles("building")->getStyle(0);
        record.baseHeight = base;
        record.height = height;
        return record;
    }

    // Runs the extrusion on a fresh list and hands back its buffer. A refusal is recorded as a
    // failure and returns an empty buffer, so callers check sizes with ASSERT before indexing.
    Buffer extruded(ExtrudedPolygonDataT<float> const& record) const {
        Builder::BufferList list;
        EXPECT_TRUE(Builder::FillExtrudedPolygon(&list, record));
        return list.empty() ? Buffer{} : list.front();
    }

    // The outline vertices that vertical lines start from (roof outline
    // vertices), in order.
    static Indices verticalLineRoots(Buffer const& b, std::size_t points) {
        // Outline indices come in pairs, one pair per line. The outline vertices start with one
        // roof vertex per footprint point and the base vertices follow, so a pair whose second
        // index is at least `points` is vertical. With 5 points, the pair 1, 5 adds root 1, while
        // 1, 2 is a roof edge and is skipped. `points` must therefore be the footprint's full
        // point count.
        Indices roots;
        // Written as i + 1 < size so that an empty list or an odd last index is never read past.
        for (std::size_t i = 0; i + 1 < b.outlineIndices.size(); i += 2) {
            if (b.outlineIndices[i + 1] >= points) {
                roots.push_back(b.outlineIndices[i]);
            }
        }
        return roots;
    }

    // A buffer of `vertices` vertices and `indices` indices (all 0), with
    // outline data when asked.
    static Buffer sized(std::size_t vertices, std::size_t indices, std::size_t outlineVertices = 0,
                        std::size_t outlineIndices = 0) {
        Buffer b;
        b.vertices.resize(vertices);
        // Index 0 is within range for any buffer with at least one vertex, so a test can choose
        // the index count freely without making the buffer invalid.
        b.indices.assign(indices, 0);
        b.outlineVertices.resize(outlineVertices);
        b.outlineIndices.assign(outlineIndices, 0);
        return b;
    }

    // Packs whatever input.buffers holds at the time of the call, so a test fills it first and
    // refills it before building again. The result is null if the builder returns nothing or
    // another type, and callers dereference it directly.
    std::shared_ptr<VectorMeshShapeData> build() {
        return std::dynamic_pointer_cast<VectorMeshShapeData>(Builder::BuildVectorMeshData(&input));
    }

    // Shared with input.stylesSet, which lets a test compare a built mesh's styles with this set's
    // palette by pointer.
    std::shared_ptr<varmo::geometry::style::IStylesSet> set;
    VectorMeshDataT<float> input;
};

TEST_F(VectorMeshBuilderTest, ClosedUnitSquareMakesRoofWallsAndOutlines) {
    auto const b = extruded(footprint(unitSquare(true)));
    // 21 vertices are 5 for the roof plus 4 for each of 4 walls. 30 indices are 2 roof triangles
    // of 3 plus 6 per wall. 9 outline vertices are 5 on the roof and 4 at the base, and 16 outline
    // indices are 4 roof edges and 4 vertical lines, two apiece.
    ASSERT_EQ(b.vertices.size(), 21u);
    ASSERT_EQ(b.indices.size(), 30u);
    ASSERT_EQ(b.outlineVertices.size(), 9u);
    ASSERT_EQ(b.outlineIndices.size(), 16u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(b.vertices[i].position.z, 10.0f);
        EXPECT_EQ(b.vertices[i].normal, (varmo::math::algebra::Vector4T<char, float>(0, 0, 127, 0)));
        EXPECT_EQ(b.outlineVertices[i].position.z, 10.0f);
    }
    // The roof triangles index only roof vertices.
    for (int i = 0; i < 6; ++i) {
        EXPECT_LT(b.indices[i], 5u);
    }
    // Wall vertices go start bottom, start top, end bottom, end top. Walls do not share vertices
    // with the roof or with each other, since each needs its own normal.
    std::vector<Position> const firstWall{{0, 0, 0, 0}, {0, 0, 10, 0}, {1, 0, 0, 0}, {1, 0, 10, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(b.vertices[5 + i].position, firstWall[i]) << i;
        // The normal is the edge direction turned a quarter counter-clockwise and scaled to 127:
        // an edge along (1, 0) gives (0, 127, 0).
        EXPECT_EQ(b.vertices[5 + i].normal, (varmo::math::algebra::Vector4T<char, float>(0, 127, 0, 0))) << i;
    }
    // The first wall begins at vertex 5, so these are the offsets 0, 2, 1 and 1, 2, 3. Both
    // triangles share the diagonal 6-7 and wind the same way.
    EXPECT_EQ(Indices(b.indices.begin() + 6, b.indices.begin() + 12), (Indices{5, 7, 6, 6, 7, 8}));
    // Four roof edges come first, then the verticals from points 1 to 4 down to base vertices 5 to
    // 8. Point 0 starts no vertical because closing point 4 stands on the same corner, which would
    // otherwise be drawn twice.
    EXPECT_EQ(b.outlineIndices, (Indices{0, 1, 1, 2, 2, 3, 3, 4, 1, 5, 2, 6, 3, 7, 4, 8}));
    for (int i = 5; i < 9; ++i) {
        EXPECT_EQ(b.outlineVertices[i].position.z, 0.0f);
    }
}

// A wall with no direction to face (no height, one point repeated, or
// numbers a float cannot measure) gets the zero normal; converting a NaN or
// an infinity to a byte would be undefined. The other walls keep theirs.
TEST_F(VectorMeshBuilderTest, DegenerateWallsGetTheZeroNormal) {
    using Normal = varmo::math::algebra::Vector4T<char, float>;
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const inf = std::numeric_limits<float>::infinity();
    // The difference between huge and -huge overflows a float to infinity, so a wall between them
    // has no measurable length although both of its ends are finite.
    float const huge = std::numeric_limits<float>::max();
    Normal const zero(0, 0, 0, 0);
    Normal const alongX(0, 127, 0, 0);
    struct Case {
        char const* name;
        std::vector<Point> points;
        float height;
        // The normal of each wall, in order.
        std::vector<Normal> walls;
    };
    // The zero normal belongs to a single wall, not to the whole footprint. The repeated point
    // spoils just the second of 5 walls, and in the last case the short side from (huge, 0) to
    // (huge, 1) still gets (-127, 0, 0).
    std::vector<Case> const cases{
        {"no height", unitSquare(true), 0.0f, {zero, zero, zero, zero}},
        {"NaN height", unitSquare(true), nan, {zero, zero, zero, zero}},
        {"infinite height", unitSquare(true), inf, {zero, zero, zero, zero}},
        {"repeated point", {{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, 10.0f,
         {alongX, zero, Normal(-127, 0, 0, 0), Normal(0, -127, 0, 0), Normal(127, 0, 0, 0)}},
        {"sides too long to measure", {{-huge, 0}, {huge, 0}, {huge, 1}, {-huge, 0}}, 10.0f,
         {zero, Normal(-127, 0, 0, 0), zero}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Builder::BufferList list;
        if (!Builder::FillExtrudedPolygon(&list, footprint(c.points, 0.0f, c.height))) {
            // Refusing such a footprint outright is as good.
            continue;
        }
        auto const& b = list.front();
        // ASSERT, because the loops below index by this layout: one roof vertex per point, then 4
        // vertices per wall in wall order.
        ASSERT_EQ(b.vertices.size(), c.points.size() + 4u * c.walls.size());
        for (std::size_t w = 0; w < c.walls.size(); ++w) {
            for (std::size_t k = 0; k < 4; ++k) {
                EXPECT_EQ(b.vertices[c.points.size() + 4 * w + k].normal, c.walls[w]) << "wall " << w;
            }
        }
    }
}

// A footprint that crosses itself gets a roof by the even-odd rule with a
// point added at the crossing: a roof vertex after the footprint's own, the
// walls' vertices after it. Where that point would not fit the mesh the roof
// uses the footprint's points alone.
TEST_F(VectorMeshBuilderTest, SelfCrossingFootprintRoofsWithItsCrossingPoint) {
    // The edges (0, 0)-(10, 10) and (10, 0)-(0, 10) cross at (5, 5), leaving a left and a right
    // triangle.
    std::vector<Point> const bowTie{{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}};
    auto const b = extruded(footprint(bowTie));
    std::size_t const roof = bowTie.size() + 1;
    ASSERT_EQ(b.vertices.size(), roof + 4u * 4u);
    EXPECT_EQ(b.vertices[bowTie.size()].position, Position(5, 5, 10, 0));
    // The roof's indices come first, and the last 24 belong to the 4 walls, so what remains is the
    // roof whatever number of triangles it was cut into.
    std::size_t const roofIndices = b.indices.size() - 4u * 6u;
    // Sums twice the area of each roof triangle. The two halves of the bow tie cover 25 each, so
    // the total is 2 * 50 = 100; a gap would make it smaller and an overlap larger. The absolute
    // value keeps triangles of opposite winding from cancelling out.
    double twice = 0.0;
    for (std::size_t t = 0; t < roofIndices; t += 3) {
        Position const& p = b.vertices.at(b.indices[t]).position;
        Position const& q = b.vertices.at(b.indices[t + 1]).position;
        Position const& r = b.vertices.at(b.indices[t + 2]).position;
        EXPECT_LT(b.indices[t], roof);
        twice += std::abs((double(q.x) - p.x) * (double(r.y) - p.y) - (double(r.x) - p.x) * (double(q.y) - p.y));
    }
    EXPECT_DOUBLE_EQ(twice, 100.0);
    std::vector<Position> const firstWall{{0, 0, 0, 0}, {0, 0, 10, 0}, {10, 10, 0, 0}, {10, 10, 10, 0}};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(b.vertices[roof + k].position, firstWall[k]) << k;
    }
    // The same wall pattern as for a plain footprint, but based on 6 rather than 5: the added roof
    // vertex moves the walls by one, and their indices must follow.
    EXPECT_EQ(Indices(b.indices.begin() + static_cast<std::ptrdiff_t>(roofIndices),
                      b.indices.begin() + static_cast<std::ptrdiff_t>(roofIndices) + 6),
              (Indices{6, 8, 7, 7, 8, 9}));
    EXPECT_EQ(b.outlineVertices.size(), bowTie.size() + 4u) << "the outline has no use for the added point";

    // Roof and one wall fill the mesh to the last of its 65,534 vertices.
    // A bow tie whose right side bulges out in an arc.
    float const side = 65536.0f;
    std::vector<Point> full{{0, 0}, {side, side}};
    // Leaves room for the 4 corner points and the 4 vertices of one wall: 65,526 + 4 = 65,530
    // points, and 65,534 vertices with the wall. One more roof vertex would exceed the limit.
    std::size_t const between = 65534 - 4 - 4;
    for (std::size_t k = 1; k <= between; ++k) {
        // t stays strictly between 0 and 1, so no arc point repeats a corner. y falls from side to
        // 0 while x bulges out to side + side / 4 halfway, which keeps the arc clear of the
        // crossing diagonals.
        double const t = static_cast<double>(k) / static_cast<double>(between + 1);
        full.emplace_back(static_cast<float>(side + side / 4 * std::sin(3.14159265358979 * t)),
                          static_cast<float>(side * (1 - t)));
    }
    full.insert(full.end(), {{side, 0}, {0, side}});
    Indices alone;
    std::vector<Point> added;
    // Triangulates the same points directly to show that the crossing is detected. Without this,
    // the vertex count checked below could also be met by a triangulator that missed the crossing.
    varmo::geometry::polygon::processing::TriangulatorT<float>::EarCut(
        &alone, full, {static_cast<std::uint16_t>(full.size())}, &added);
    ASSERT_EQ(added.size(), 1u) << "the crossing is found";
    auto record = footprint(full);
    // Two points make one wall. The default range over the whole ring would make over 65,000
    // walls, and the record would be refused.
    record.wallRanges = {{0, 2}};
    auto const filled = extruded(record);
    ASSERT_EQ(filled.vertices.size(), full.size() + 4u);
    // Catches a roof that still refers to the crossing point after it was left out of the
    // vertices.
    for (std::uint16_t i : filled.indices) {
        ASSERT_LT(i, filled.vertices.size());
    }
    EXPECT_EQ(filled.indices.back(), full.size() + 3u) << "the wall's last vertex";
}

TEST_F(VectorMeshBuilderTest, OpenSquareGetsNoClosingWallOrLine) {
    // Four points give 3 walls of 4 vertices and 6 indices, while the roof still spans the full
    // square with 2 triangles. Verticals stand at points 1 and 2 alone, since the ends of an open
    // outline have no turn to measure.
    auto const b = extruded(footprint(unitSquare(false)));
    EXPECT_EQ(b.vertices.size(), 4u + 3u * 4u);
    EXPECT_EQ(b.indices.size(), 6u + 3u * 6u);
    EXPECT_EQ(Indices(b.outlineIndices.begin(), b.outlineIndices.begin() + 6), (Indices{0, 1, 1, 2, 2, 3}));
    EXPECT_EQ(verticalLineRoots(b, 4), (Indices{1, 2}));
}

TEST_F(VectorMeshBuilderTest, BaseHeightLiftsWallsAndRoof) {
    auto const b = extruded(footprint(unitSquare(true), 5.0f, 10.0f));
    // The roof lies at base + height, 5 + 10 = 15. Vertices 5 and 6 are the bottom and top of the
    // first wall's start, and outline vertex 5 is the first one at the base.
    EXPECT_EQ(b.vertices[0].position.z, 15.0f);
    EXPECT_EQ(b.vertices[5].position.z, 5.0f);
    EXPECT_EQ(b.vertices[6].position.z, 15.0f);
    EXPECT_EQ(b.outlineVertices[5].position.z, 5.0f);
}

// Only the turn at point 1 is tested: the range covers points 0 to 2 and
// point 2 is not the first point.
TEST_F(VectorMeshBuilderTest, VerticalLinesStandWhereTheOutlineTurnsSharply) {
    // The angle is the change of direction at point 1, not the angle between the edges: 0 means
    // straight on. The cases place the threshold somewhere above 30 degrees and no higher than 45.
    struct Case {
        double degrees;
        bool line;
    };
    for (auto const c : {Case{45, true}, Case{30, false}, Case{0, false}, Case{90, true}}) {
        SCOPED_TRACE(c.degrees);
        double const a = c.degrees * 3.14159265358979 / 180.0;
        // Point 2 lies 10 units from point 1 in the turned direction, at about (17.07, 7.07) for
        // 45 degrees. The fourth point gives the roof an area even at 0 degrees, where the first
        // three are collinear and would yield no triangle.
        auto record = footprint({{0, 0},
                                 {10, 0},
                                 {static_cast<float>(10 + 10 * std::cos(a)), static_cast<float>(10 * std::sin(a))},
                                 {-5, 20}});
        record.wallRanges = {{0, 3}};
        auto const b = extruded(record);
        EXPECT_EQ(verticalLineRoots(b, 4), c.line ? Indices{1} : Indices{});
    }
}

TEST_F(VectorMeshBuilderTest, ClosedHoleRingGetsNoClosingLine) {
    std::vector<Point> points{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {3, 3}, {3, 7}, {7, 7}, {7, 3}, {3, 3}};
    // Both rings repeat their first point. Point 4 equals point 0, the first of the footprint, and
    // gets a vertical; point 9 equals point 5, the first of the hole, and gets none. The walls are
    // complete in both rings, 4 + 4, hence 10 + 8 * 4 vertices.
    auto record = footprint(points);
    record.ringSizes = {5, 5};
    record.wallRanges = {{0, 5}, {5, 5}};
    auto const b = extruded(record);
    EXPECT_EQ(verticalLineRoots(b, points.size()), (Indices{1, 2, 3, 4, 6, 7, 8}));
    EXPECT_EQ(b.vertices.size(), 10u + 8u * 4u);
}

TEST_F(VectorMeshBuilderTest, FeaturesWithoutATriangleOrAStyleAppendNothing) {
    // One list serves all three refusals, so the final check shows that none of them left a
    // partial buffer behind.
    Builder::BufferList list;
    EXPECT_FALSE(Builder::FillExtrudedPolygon(&list, footprint({{0, 0}, {1, 1}, {2, 2}})));
    auto styleless = footprint(unitSquare(true));
    styleless.style.reset();
    EXPECT_FALSE(Builder::FillExtrudedPolygon(&list, styleless));
    // Positions, normals and style are all present and matching, so the missing indices are the
    // reason for the refusal.
    PolygonMeshDataT<float> noIndices;
    noIndices.positions = {{0, 0, 0, 0}};
    noIndices.normals = {{0, 0, 127}};
    noIndices.style = set->getStyles("building")->getStyle(0);
    EXPECT_FALSE(Builder::FillPolygonMesh(&list, noIndices));
    EXPECT_TRUE(list.empty());
}

// Rings and ranges that do not describe the points, and features that no
// mesh holds, are refused before anything reads past the points.
TEST_F(VectorMeshBuilderTest, ExtrudedFeaturesOutsideTheirPointsAreRefused) {
    struct Case {
        char const* what;
        std::vector<std::uint16_t> rings;
        std::vector<std::pair<std::uint16_t, std::uint16_t>> ranges;
    };
    // Measured against the closed square's 5 points. Ring sizes must add up to exactly 5; {2, 4}
    // would end at 6; {4, 1} starts at the last point, which has no successor to form a wall with.
    std::vector<Case> const cases{
        {"rings past the points", {6}, {{0, 5}}},
        {"rings short of the points", {4}, {{0, 5}}},
        {"range past the end", {5}, {{2, 4}}},
        {"range starting at the last point", {5}, {{4, 1}}},
        {"empty range", {5}, {{0, 0}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto record = footprint(unitSquare(true));
        record.ringSizes = c.rings;
        record.wallRanges = c.ranges;
        // The check returns null for an acceptable record and otherwise a text giving the reason.
        // Filling must refuse the same records and leave the list untouched.
        EXPECT_NE(Builder::CheckExtrudedPolygon(record), nullptr);
        Builder::BufferList list;
        EXPECT_FALSE(Builder::FillExtrudedPolygon(&list, record));
        EXPECT_TRUE(list.empty());
    }
    // 13,108 points in one range: 13,108 roof and 52,428 wall vertices pass
    // the 65,534 a mesh uploads.
    std::vector<Point> many;
    for (int i = 0; i < 13108; ++i) {
        float const a = static_cast<float>(i) * 6.2831853f / 13108.0f;
        many.emplace_back(1000.0f * std::cos(a), 1000.0f * std::sin(a));
    }
    EXPECT_STREQ(Builder::CheckExtrudedPolygon(footprint(many)), "more vertices than a mesh holds");
    // 13,106 points need 13,106 + 13,105 * 4 = 65,526 vertices, which fits, whereas 13,108 need
    // 65,536.
    many.resize(13106);
    EXPECT_EQ(Builder::CheckExtrudedPolygon(footprint(many)), nullptr);
}

TEST_F(VectorMeshBuilderTest, PolygonMeshTakesItsDataAsItIsAndRefusesWhatPointsPastIt) {
    PolygonMeshDataT<float> mesh;
    mesh.positions = {{0, 0, 1, 0}, {4, 0, 1, 0}, {0, 4, 1, 0}};
    mesh.normals = {{0, 0, 127}, {0, 0, 127}, {0, 90, 90}};
    mesh.indices = {0, 1, 2};
    mesh.style = set->getStyles("building")->getStyle(0);
    // Kept across the refused cases below; its size must still be 1 at the end, which shows that a
    // refusal appends nothing.
    Builder::BufferList list;
    ASSERT_TRUE(Builder::FillPolygonMesh(&list, mesh));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].vertices[2].position, Position(0, 4, 1, 0));
    EXPECT_EQ(list[0].vertices[2].normal, (varmo::math::algebra::Vector4T<char, float>(0, 90, 90, 0)));
    EXPECT_EQ(list[0].indices, (Indices{0, 1, 2}));
    EXPECT_TRUE(list[0].outlineVertices.empty()) << "no outline data, empty outline lists";
    EXPECT_TRUE(list[0].outlineIndices.empty());

    struct Case {
        char const* what;
        void (*spoil)(PolygonMeshDataT<float>&);
    };
    Case const cases[] = {
        {"index past the vertices", [](PolygonMeshDataT<float>& m) { m.indices = {0, 1, 3}; }},
        {"fewer normals", [](PolygonMeshDataT<float>& m) { m.normals.pop_back(); }},
        {"outline index past the outline vertices",
         [](PolygonMeshDataT<float>& m) {
             m.outlinePositions = {{0, 0, 0, 0}};
             m.outlineIndices = {0, 1};
         }},
        {"indices without positions",
         [](PolygonMeshDataT<float>& m) {
             m.positions.clear();
             m.normals.clear();
         }},
        {"more vertices than a mesh holds",
         [](PolygonMeshDataT<float>& m) {
             // One more than the 65,534 allowed. The normals grow along with the positions, so the
             // counts still match and the size alone is at fault.
             m.positions.resize(65535);
             m.normals.resize(65535);
         }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case spoils its own copy, so faults do not add up from one case to the next.
        auto spoilt = mesh;
        c.spoil(spoilt);
        EXPECT_NE(Builder::CheckPolygonMesh(spoilt), nullptr);
        EXPECT_FALSE(Builder::FillPolygonMesh(&list, spoilt));
    }
    EXPECT_EQ(list.size(), 1u);
}

TEST_F(VectorMeshBuilderTest, StyleCornerBecomesFixedPointUvOfEveryVertex) {
    auto style = std::make_shared<varmo::geometry::style::ImageStyle>(varmo::geometry::style::StyleData{}, nullptr);
    // Texel centre (0, 0) of a 1 x 2 atlas.
    style->build(std::make_shared<varmo::image::ImageData>(1, 2, varmo::image::PixelFormat::RGBA8888), {0, 0, 1, 1});
    // The centre of texel (0, 0) is (0.5 / 1, 0.5 / 2). The two different values would reveal
    // swapped axes.
    ASSERT_EQ(style->getLeftTopUv(), Point(0.5f, 0.25f));
    auto record = footprint(unitSquare(true));
    record.style = style;
    auto const b = extruded(record);
    PolygonMeshDataT<float> mesh;
    mesh.positions = {{0, 0, 0, 0}};
    mesh.normals = {{0, 0, 127}};
    mesh.indices = {0, 0, 0};
    mesh.outlinePositions = {{0, 0, 0, 0}};
    mesh.style = style;
    Builder::BufferList meshes;
    ASSERT_TRUE(Builder::FillPolygonMesh(&meshes, mesh));
    std::vector<varmo::math::algebra::Vector2T<short, float>> uvs;
    // The cast gives both pointers the same type, which the braced list needs for its element type
    // to be deduced.
    for (Buffer const* buffer : {&b, static_cast<Buffer const*>(&meshes.front())}) {
        for (auto const& v : buffer->vertices) uvs.push_back(v.uv);
        for (auto const& v : buffer->outlineVertices) uvs.push_back(v.uv);
    }
    for (auto const& uv : uvs) {
        // Fixed point with 16,384 standing for 1.0: 0.5 becomes 8,192 and 0.25 becomes 4,096.
        EXPECT_EQ(uv.x, 8192);
        EXPECT_EQ(uv.y, 4096);
    }
}

TEST_F(VectorMeshBuilderTest, BatchesHoldAtMost48000IndicesAndDropALargerBuffer) {
    struct Case {
        std::vector<std::size_t> indices;
        std::vector<std::uint32_t> batches;
    };
    // 30,000 + 18,000 reaches the limit exactly and stays in one batch, so the next single index
    // opens another. An oversized buffer in between is skipped without closing the open batch.
    // When nothing is left the "building" entry still exists but holds no meshes, as at() would
    // throw otherwise.
    for (auto const& c : {Case{{30000, 18000, 1}, {48000, 1}}, Case{{30000, 48001, 18000, 1}, {48000, 1}},
                          Case{{48001}, {}}}) {
        input.buffers.clear();
        for (auto n : c.indices) {
            input.buffers["building"].push_back(sized(3, n));
        }
        auto const data = build();
        std::vector<std::uint32_t> batches;
        for (auto const& mesh : data->getMeshes().at("building")) {
            batches.push_back(mesh->bufferSet.indexCount);
            ASSERT_EQ(mesh->bufferSet.renderables.size(), 1u);
            EXPECT_EQ(mesh->bufferSet.renderables[0].indexLength, mesh->bufferSet.indexCount);
        }
        EXPECT_EQ(batches, c.batches);
    }
}

// A batch holds no more vertices than a mesh uploads, so its 16-bit indices
// never wrap; a single buffer above that is dropped.
TEST_F(VectorMeshBuilderTest, BatchesHoldAtMost65534VerticesAndDropALargerBuffer) {
    // The second buffer would bring the first batch to 80,000, so it opens a new one. The 65,535
    // buffer is dropped, and 25,534 then fills the second batch to exactly 65,534. The last buffer
    // has just 3 triangle vertices but too many outline vertices, and is dropped as a whole.
    auto& list = input.buffers["building"];
    list.push_back(sized(40000, 3));
    list.push_back(sized(40000, 3, 40000, 2));
    list.push_back(sized(65535, 3));
    list.push_back(sized(25534, 3));
    list.push_back(sized(3, 3, 65535, 2));
    auto const data = build();
    std::vector<std::uint32_t> vertices;
    for (auto const& mesh : data->getMeshes().at("building")) {
        vertices.push_back(mesh->bufferSet.vertexCount);
        EXPECT_LE(mesh->outlineBufferSet.vertexCount, 65534u);
    }
    EXPECT_EQ(vertices, (std::vector<std::uint32_t>{40000, 65534}));
}

// Outline lines are drawn by a 16-bit range too: their indices split batches
// at 48,000 like the triangles', and a buffer above that is dropped.
TEST_F(VectorMeshBuilderTest, OutlineIndicesSplitBatchesLikeTriangleIndices) {
    // Three triangle indices per buffer keep that limit out of play. The first and third buffers
    // would total 60,000 outline indices, so they land in separate batches.
    input.buffers["building"] = {sized(2, 3, 2, 30000), sized(2, 3, 2, 48001), sized(2, 3, 2, 30000)};
    auto const data = build();
    std::vector<std::uint32_t> lines;
    for (auto const& mesh : data->getMeshes().at("building")) {
        lines.push_back(mesh->outlineBufferSet.indexCount);
        EXPECT_EQ(mesh->outlineBufferSet.renderables.at(0).indexLength, mesh->outlineBufferSet.indexCount);
    }
    EXPECT_EQ(lines, (std::vector<std::uint32_t>{30000, 30000}));
}

TEST_F(VectorMeshBuilderTest, SecondBufferOfABatchIsRebasedOnBothLists) {
    // The two lists are shifted by different amounts. The first buffer has 4 vertices, so 0, 2, 5
    // become 4, 6, 9; it has 2 outline vertices, so 1, 2 become 3, 4. Using one offset for both
    // would break one of them.
    auto& list = input.buffers["building"];
    auto first = sized(4, 3, 2, 2);
    first.indices = {0, 1, 2};
    first.outlineIndices = {0, 1};
    auto second = sized(6, 3, 3, 2);
    second.indices = {0, 2, 5};
    second.outlineIndices = {1, 2};
    // Marks this vertex so that it can be recognised at position 4 of the merged buffer.
    second.vertices[0].position = {7, 8, 9, 0};
    list = {first, second};
    auto const data = build();
    auto const& meshes = data->getMeshes().at("building");
    ASSERT_EQ(meshes.size(), 1u);
    auto const& mesh = *meshes[0];
    EXPECT_EQ(indicesOf(*mesh.bufferSet.indices), (Indices{0, 1, 2, 4, 6, 9}));
    EXPECT_EQ(indicesOf(*mesh.outlineBufferSet.indices), (Indices{0, 1, 3, 4}));
    auto const vertices = recordsOf<Vertex>(*mesh.bufferSet.vertices);
    ASSERT_EQ(vertices.size(), 10u);
    EXPECT_EQ(vertices[4].position, Position(7, 8, 9, 0));
    EXPECT_EQ(recordsOf<EdgeVertex>(*mesh.outlineBufferSet.vertices).size(), 5u);
    EXPECT_EQ(mesh.bufferSet.vertexCount, 10u);
    EXPECT_EQ(mesh.outlineBufferSet.vertexCount, 5u);
    EXPECT_EQ(mesh.outlineBufferSet.renderables.size(), 1u);
    EXPECT_EQ(mesh.outlineBufferSet.renderables[0].indexLength, 4u);
    EXPECT_EQ(mesh.styles, set->getStyles("building"));
    auto const& renderable = mesh.bufferSet.renderables.at(0);
    auto const pixel = set->getStyles("building")->getPixelUv();
    EXPECT_EQ(renderable.parameters.at(0).value, (Position(pixel.x, pixel.y, 0, 1)));
    EXPECT_EQ(renderable.textures.at(0).kind, 0);
    EXPECT_EQ(data->getTileKey(), (varmo::scene::terrain::TileKey{14, 5, 6}));
}

// Outline vertices without outline indices draw nothing: the outline set
// holds no records and gets no draw range, and its counts say so.
TEST_F(VectorMeshBuilderTest, OutlineVerticesWithoutIndicesGiveAnOutlineSetWithoutRenderables) {
    input.buffers["building"] = {sized(4, 3, 4, 0), sized(4, 3, 2, 0)};
    auto const data = build();
    auto const& mesh = *data->getMeshes().at("building").at(0);
    EXPECT_TRUE(mesh.outlineBufferSet.renderables.empty());
    EXPECT_EQ(mesh.outlineBufferSet.vertexCount, 0u);
    EXPECT_EQ(mesh.outlineBufferSet.indexCount, 0u);
    // The vertex array exists even when empty, so it can be asked for its length.
    EXPECT_EQ(mesh.outlineBufferSet.vertices->getLength(), 0u);
    // A buffer lacking outline indices beside one with them adds nothing.
    input.buffers["building"] = {sized(4, 3, 4, 0), sized(4, 3, 2, 2)};
    auto const mixed = build();
    auto const& lines = mixed->getMeshes().at("building").at(0)->outlineBufferSet;
    // Counts the second buffer's 2 vertices and leaves out the first one's 4, matching the byte
    // length checked next.
    EXPECT_EQ(lines.vertexCount, 2u);
    EXPECT_EQ(lines.vertices->getLength(), 2u * sizeof(EdgeVertex));
    EXPECT_EQ(lines.renderables.size(), 1u);
}

}  // namespace mesh_builder_test
}  // namespace
