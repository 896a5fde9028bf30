// The vector data builder: line and polygon buffers, packing into 16-bit
// blocks, entities and the draw ranges the shaders need.

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geometry/serialization/VectorTileSupport.h"
#include "varmo/geometry/builder/VectorDataBuilder.h"
#include "varmo/geometry/factory/StyleFactory.h"
#include "varmo/geometry/polygon/processing/TriangulatorT.h"
#include "varmo/geometry/serialization/w8q/TileShapeDataBase.h"
#include "varmo/geometry/style/IStyle.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"

namespace {

using varmo::geometry::buffer::DFBufferT;
using varmo::geometry::buffer::DFEntity;
using varmo::geometry::builder::PolygonDataT;
using varmo::geometry::builder::PolylineDataT;
using varmo::geometry::builder::VectorDataT;
using varmo::geometry::serialization::w8q::VectorShapeData;
using varmo::test::serialization::indicesOf;
using varmo::test::serialization::kPlainRoad;
using varmo::test::serialization::kStrokedRoad;
using varmo::test::serialization::makeVectorStylesSet;
using varmo::test::serialization::sameBytes;
using varmo::test::serialization::Vertex;
using varmo::test::serialization::verticesOf;

using Builder = varmo::geometry::builder::VectorDataBuilder<float>;
using Point = varmo::math::algebra::Vector2T<float, float>;
using Buffer = DFBufferT<float>;

class VectorDataBuilderTest : public ::testing::Test {
protected:
    VectorDataBuilderTest() : set(makeVectorStylesSet("tile")) {
        input.stylesSet = set;
        input.vertexLayout = varmo::graphics::buffer::VertexComponentPreset::GetDFVertex();
        input.tileKey = {14, 5, 6};
    }

    std::shared_ptr<varmo::geometry::style::IStyle> style(std::string const& group, unsigned id) const {
        return set->getStyles(group)->getStyle(id);
    }
    PolylineDataT<float> road(std::uint16_t id, std::vector<Point> points) const {
        PolylineDataT<float> record;
        record.points = std::move(points);
        record.style = style("road", id);
        record.scale = 2.0f;
        return record;
    }
    PolygonDataT<float> area(std::vector<Point> points, std::vector<std::uint16_t> rings) const {
        PolygonDataT<float> record;
        record.points = std::move(points);
        record.rings = std::move(rings);
        record.style = style("area", 0);
        record.tags = {{"entity", "x"}, {"id", "a"}};
        return record;
    }
    std::shared_ptr<VectorShapeData> build() {
        return std::dynamic_pointer_cast<VectorShapeData>(Builder::BuildVectorData(input));
    }

    std::shared_ptr<varmo::geometry::style::IStylesSet> set;
    VectorDataT<float> input;
};

std::vector<Point> const kSquare{{0, 0}, {10, 0}, {10, 10}, {0, 10}};

TEST_F(VectorDataBuilderTest, StrokedLineGivesAStrokeAndAnIdenticalBodyUnstrokedOnlyABody) {
    std::vector<Buffer> list, bodies;
    ASSERT_TRUE(Builder::FillPolyline(&list, &bodies, road(kStrokedRoad, {{0, 0}, {20, 0}, {20, 20}})));
    ASSERT_EQ(list.size(), 1u);
    ASSERT_EQ(bodies.size(), 1u);
    auto const& stroke = list[0];
    auto const& body = bodies[0];
    ASSERT_FALSE(stroke.vertices.empty());
    ASSERT_EQ(body.vertices.size(), stroke.vertices.size());
    EXPECT_EQ(body.indices, stroke.indices);
    for (std::size_t i = 0; i < stroke.vertices.size(); ++i) {
        EXPECT_EQ(stroke.vertices[i].flag.x, 0);
        Vertex expected = stroke.vertices[i];
        expected.flag.x = 1;
        ASSERT_TRUE(sameBytes(body.vertices[i], expected)) << "vertex " << i;
    }

    ASSERT_TRUE(Builder::FillPolyline(&list, &bodies, road(kPlainRoad, {{0, 0}, {20, 0}})));
    EXPECT_EQ(list.size(), 1u);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[1].vertices.front().flag.x, 1);
}

TEST_F(VectorDataBuilderTest, TooFewPointsAddNothing) {
    std::vector<Buffer> list, bodies;
    EXPECT_FALSE(Builder::FillPolyline(&list, &bodies, road(kStrokedRoad, {{3, 4}})));
    auto record = area({{0, 0}, {10, 0}}, {2});
    record.outlineRuns = {{0, 2}};
    EXPECT_FALSE(Builder::FillPolygon(&list, record));
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(bodies.empty());
}

// Long winding lines are filled in pieces that each fit a block: every
// point reaches a block, the far end included, and the distance along the
// line runs on across the cuts.
TEST_F(VectorDataBuilderTest, LongLinesAreFilledWholeInPiecesThatFitBlocks) {
    for (std::size_t const count : {std::size_t{5000}, std::size_t{12000}, std::size_t{100000}}) {
        SCOPED_TRACE(count);
        std::vector<Point> points;
        points.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            points.push_back({static_cast<float>(i % 2000) * 0.5f, static_cast<float>(i / 2000) * 8.0f +
                                                                      ((i % 2 == 0) ? 0.0f : 3.0f)});
        }
        double length = 0.0;
        for (std::size_t i = 1; i < count; ++i) {
            length += static_cast<double>((points[i] - points[i - 1]).length());
        }
        std::vector<Buffer> list, bodies;
        ASSERT_TRUE(Builder::FillPolyline(&list, &bodies, road(kStrokedRoad, points)));
        ASSERT_EQ(list.size(), bodies.size());
        std::size_t const pieces = (count - 1 + Builder::kMaxPiecePoints - 2) / (Builder::kMaxPiecePoints - 1);
        EXPECT_EQ(bodies.size(), pieces);

        input.buffers.clear();
        auto& filed = input.buffers["road"];
        filed = bodies;
        std::size_t indices = 0;
        for (auto const& b : filed) {
            indices += b.indices.size();
        }
        auto data = build();
        std::size_t drawn = 0;
        float farthest = 0.0f;
        bool farEnd = false;
        for (auto const& block : data->getMeshes().at("road")) {
            drawn += block->bufferSet.indexCount;
            for (auto const& v : verticesOf(*block->bufferSet.vertices)) {
                farthest = std::max(farthest, v.line.y);
                farEnd = farEnd || (v.position.x == points.back().x && v.position.y == points.back().y);
            }
        }
        EXPECT_EQ(drawn, indices) << "no piece is left out of the blocks";
        EXPECT_TRUE(farEnd);
        // The road's scale is 2.
        EXPECT_NEAR(farthest, 2.0 * length, 2.0 * length * 1e-5);
    }
}

TEST_F(VectorDataBuilderTest, PolygonFillTakesThePaletteCornerAndBecomesAnEntity) {
    std::vector<Buffer> list;
    auto record = area({{1, 2}, {9, 2}, {9, 7}, {1, 7}}, {4});
    record.outlineRuns = {{0, 4}};
    ASSERT_TRUE(Builder::FillPolygon(&list, record));
    ASSERT_EQ(list.size(), 2u);
    auto const& fill = list[0];
    EXPECT_EQ(fill.indices.size(), 6u);
    auto const& uv = record.style->getLeftTopUv();
    ASSERT_GT(uv.x, 0.0f) << "the style sits away from the palette corner, so truncation shows";
    for (auto const& v : fill.vertices) {
        EXPECT_EQ(v.uv.x, static_cast<short>(std::trunc(uv.x * 16384.0f)));
        EXPECT_EQ(v.uv.y, static_cast<short>(std::trunc(uv.y * 16384.0f)));
        EXPECT_EQ(v.line.z, 1.0f);
        EXPECT_EQ(v.flag.x, 1);
        EXPECT_EQ(v.normal.x, 0);
    }
    ASSERT_TRUE(fill.entity);
    EXPECT_EQ(fill.entity->collisionIndices, fill.indices);
    EXPECT_EQ(fill.entity->collisionVertices->size(), 4u);
    EXPECT_EQ(fill.entity->boundMin, (varmo::math::algebra::Vector3T<float, float>(1, 2, 0)));
    EXPECT_EQ(fill.entity->boundMax, (varmo::math::algebra::Vector3T<float, float>(9, 7, 0)));
    EXPECT_FALSE(list[1].vertices.empty()) << "the outline";
    EXPECT_EQ(list[1].vertices.front().flag.x, 0);

    record.tags = {{"id", "no entity key"}};
    ASSERT_TRUE(Builder::FillPolygon(&list, record));
    EXPECT_FALSE(list[2].entity);
}

// Twice the area the triangles cover, each triangle counted once.
double coveredTwice(std::vector<Point> const& vertices, std::vector<std::uint16_t> const& indices) {
    double sum = 0.0;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        Point const& a = vertices.at(indices[t]);
        Point const& b = vertices.at(indices[t + 1]);
        Point const& c = vertices.at(indices[t + 2]);
        sum += std::abs((double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y));
    }
    return sum;
}

// A ring that crosses itself is filled by the even-odd rule with a point
// added at the crossing, which the fill's and the entity's vertices carry
// after the record's own. Where that point would not fit a block the ring is
// filled with its own points: no index may reach past the vertices.
TEST_F(VectorDataBuilderTest, SelfCrossingPolygonFillsWithItsCrossingPoint) {
    std::vector<Buffer> list;
    ASSERT_TRUE(Builder::FillPolygon(&list, area({{0, 0}, {10, 10}, {10, 0}, {0, 10}}, {4})));
    auto const& fill = list.front();
    ASSERT_EQ(fill.vertices.size(), 5u);
    EXPECT_EQ(fill.vertices[4].position, (varmo::math::algebra::Vector4T<float, float>(5, 5, 0, 0)));
    std::vector<Point> positions;
    for (auto const& v : fill.vertices) {
        positions.emplace_back(v.position.x, v.position.y);
    }
    EXPECT_DOUBLE_EQ(coveredTwice(positions, fill.indices), 100.0);
    ASSERT_TRUE(fill.entity);
    EXPECT_EQ(fill.entity->collisionIndices, fill.indices);
    ASSERT_EQ(fill.entity->collisionVertices->size(), 5u);
    EXPECT_EQ(fill.entity->collisionVertices->back(), (varmo::math::algebra::Vector4T<float, float>(5, 5, 0, 0)));

    // A bow tie with as many points as a block holds vertices, most of them
    // on an arc that bulges out its right side.
    float const side = 65536.0f;
    std::vector<Point> full{{0, 0}, {side, side}};
    std::size_t const between = Builder::kMaxBlockVertices - 4;
    for (std::size_t k = 1; k <= between; ++k) {
        double const t = static_cast<double>(k) / static_cast<double>(between + 1);
        full.emplace_back(static_cast<float>(side + side / 4 * std::sin(3.14159265358979 * t)),
                          static_cast<float>(side * (1 - t)));
    }
    full.insert(full.end(), {{side, 0}, {0, side}});
    std::vector<std::uint16_t> alone;
    std::vector<Point> added;
    varmo::geometry::polygon::processing::TriangulatorT<float>::EarCut(
        &alone, full, {static_cast<std::uint16_t>(full.size())}, &added);
    ASSERT_EQ(added.size(), 1u) << "the crossing is found";
    list.clear();
    ASSERT_TRUE(Builder::FillPolygon(&list, area(full, {static_cast<std::uint16_t>(full.size())})));
    EXPECT_EQ(list.front().vertices.size(), full.size());
    for (std::uint16_t i : list.front().indices) {
        ASSERT_LT(i, full.size());
    }
}

// Runs outside the points, or too short to be a line, draw nothing; the rest
// of the outline is still made.
TEST_F(VectorDataBuilderTest, OutlineRunsOutsideThePointsAreSkipped) {
    std::vector<Buffer> good, bad;
    auto record = area(kSquare, {4});
    record.outlineRuns = {{0, 4}};
    ASSERT_TRUE(Builder::FillPolygon(&good, record));
    record.outlineRuns = {{3, 2}, {0, 4}, {65535, 2}, {2, 1}, {1, 0}};
    ASSERT_TRUE(Builder::FillPolygon(&bad, record));
    ASSERT_EQ(bad.size(), 2u);
    ASSERT_EQ(bad[1].vertices.size(), good[1].vertices.size());
    for (std::size_t i = 0; i < good[1].vertices.size(); ++i) {
        ASSERT_TRUE(sameBytes(bad[1].vertices[i], good[1].vertices[i]));
    }
}

// A host's polygon ring is closed whether or not it repeats its first point:
// its fill covers the closing edge, so its outline must draw it too. A tile's
// run that does not come back is a stretch the tile edge cut, and stays open.
TEST_F(VectorDataBuilderTest, AWholeRingIsOutlinedRoundToItsFirstPointWhetherOrNotItRepeatsIt) {
    auto outlineOf = [this](std::vector<Point> points, bool rings) {
        std::vector<Buffer> list;
        auto const count = static_cast<std::uint16_t>(points.size());
        auto record = area(std::move(points), {count});
        record.outlineRuns = {{0, count}};
        record.outlineRunsAreRings = rings;
        EXPECT_TRUE(Builder::FillPolygon(&list, record));
        return list.size() == 2 ? list[1] : Buffer{};
    };
    std::vector<Point> repeated = kSquare;
    repeated.push_back(kSquare.front());
    Buffer const closed = outlineOf(repeated, false);
    ASSERT_FALSE(closed.vertices.empty());
    struct Case {
        char const* name;
        std::vector<Point> points;
        bool rings;
        bool sameAsClosed;
    } const cases[] = {
        {"a host ring given open", kSquare, true, true},
        {"a host ring that repeats its first point", repeated, true, true},
        {"a tile stretch that does not come back", kSquare, false, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer const outline = outlineOf(c.points, c.rings);
        bool same = outline.vertices.size() == closed.vertices.size() && outline.indices == closed.indices;
        for (std::size_t i = 0; same && i < closed.vertices.size(); ++i) {
            same = sameBytes(outline.vertices[i], closed.vertices[i]);
        }
        EXPECT_EQ(same, c.sameAsClosed);
    }
}

// An area whose outline is only its fill's anti-aliased edge joins its
// outline, with a bevel, at the sharp corners that stick out of the area, not
// at those the fill covers, whichever way its rings run: the outer ring's
// reflex corner and a hole's convex ones go unjoined. An outline with a
// width of its own keeps a rounded joint at every sharp corner.
TEST_F(VectorDataBuilderTest, AnEdgeOutlineIsJoinedOnlyWhereTheFillLeavesACorner) {
    using varmo::geometry::factory::StyleFactory;
    auto edge = StyleFactory::CreatePalletePerLevelStyles("edge", 0, 20, {});
    edge->addStyle(0, varmo::test::serialization::everyLevel(varmo::test::serialization::kAreaFill, 0.0f));
    set->addStyles(edge);
    // An arrowhead anticlockwise: three convex corners and one reflex, each
    // turning by more than 140 degrees.
    std::vector<Point> const arrow{{0, 0}, {40, 10}, {0, 20}, {30, 10}};
    std::vector<Point> const arrowClockwise(arrow.rbegin(), arrow.rend());
    std::vector<Point> const frame{{-10, -10}, {50, -10}, {50, 30}, {-10, 30}};
    // The outline's indices past a quad a side.
    auto jointIndices = [&](std::string const& group, std::vector<Point> const& ring, bool asHole) {
        std::vector<Point> points = asHole ? frame : std::vector<Point>{};
        points.insert(points.end(), ring.begin(), ring.end());
        auto const size = static_cast<std::uint16_t>(ring.size());
        auto record = area(points, asHole ? std::vector<std::uint16_t>{4, size} : std::vector<std::uint16_t>{size});
        record.style = style(group, 0);
        record.outlineRuns = {{static_cast<std::uint16_t>(asHole ? 4 : 0), size}};
        record.outlineRunsAreRings = true;
        std::vector<Buffer> list;
        EXPECT_TRUE(Builder::FillPolygon(&list, record));
        // An edge band shares its fill's buffer, behind the fill's triangles.
        std::vector<std::uint16_t> triangles;
        varmo::geometry::polygon::processing::TriangulatorT<float>::EarCut(&triangles, record.points, record.rings,
                                                                             nullptr);
        int outline = -static_cast<int>(triangles.size());
        for (auto const& buffer : list) {
            outline += static_cast<int>(buffer.indices.size());
        }
        return outline - 6 * static_cast<int>(size);
    };
    struct Case {
        char const* name;
        std::string group;
        std::vector<Point> const& ring;
        bool asHole;
        int jointIndices;
    } const cases[] = {
        {"outer ring anticlockwise: three bevels", "edge", arrow, false, 9},
        {"outer ring clockwise", "edge", arrowClockwise, false, 9},
        {"hole anticlockwise: one bevel", "edge", arrow, true, 3},
        {"hole clockwise", "edge", arrowClockwise, true, 3},
        {"outline one pixel wide: four rounded joints", "area", arrow, false, 24},
        {"outline one pixel wide, hole", "area", arrow, true, 24},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jointIndices(c.group, c.ring, c.asHole), c.jointIndices);
    }
}

// Where the vertex stage puts a vertex, in units of the band's width: the
// outline reaches half of it.
Point extruded(Vertex const& v) {
    return {v.position.x + v.normal.x / 16384.0f * v.line.x, v.position.y + v.normal.y / 16384.0f * v.line.x};
}

// An area without a stroke gets one strip outside its fill: one vertex a
// point of the outline (mitred at its corners) whose fill-side partners are
// the fill's own vertices, in the fill's buffer, and no cap where a run ends
// at a tile's cut. What the band covers is the ring pushed out by half its
// width, less the fill.
TEST_F(VectorDataBuilderTest, AnEdgeBandIsOneStripOnTheFillsOwnVertices) {
    using varmo::geometry::factory::StyleFactory;
    auto edge = StyleFactory::CreatePalletePerLevelStyles("edge", 0, 20, {});
    edge->addStyle(0, varmo::test::serialization::everyLevel(varmo::test::serialization::kAreaFill, 0.0f));
    set->addStyles(edge);
    std::vector<Point> const clockwise(kSquare.rbegin(), kSquare.rend());
    std::vector<Point> closedSquare = kSquare;
    closedSquare.push_back(kSquare.front());
    std::vector<Point> const frame{{-10, -10}, {20, -10}, {20, 20}, {-10, 20}};
    struct Case {
        char const* name;
        std::vector<Point> points;
        std::vector<std::uint16_t> rings;
        std::vector<std::pair<std::uint16_t, std::uint16_t>> runs;
        bool asRings;
        std::size_t bandVertices;
        std::size_t bandIndices;
        // Twice the area the band covers: a 10-unit square's sides pushed
        // out by half a unit, mitred, are 11 units long.
        double coveredTwice;
    } const cases[] = {
        {"a whole ring", kSquare, {4}, {{0, 4}}, true, 4, 24, 2 * (11.0 * 11.0 - 100.0)},
        {"clockwise", clockwise, {4}, {{0, 4}}, true, 4, 24, 2 * (11.0 * 11.0 - 100.0)},
        {"a ring that repeats its first point", closedSquare, {5}, {{0, 5}}, false, 4, 24,
         2 * (11.0 * 11.0 - 100.0)},
        // Three sides, the fourth the tile's cut: square ends on its line.
        {"a run cut by the tile edge", closedSquare, {5}, {{0, 4}}, false, 4, 18, 2 * (3 * 5.0 + 2 * 0.25)},
        // Inside the hole: its sides pulled in by half a unit, 9 long.
        {"a hole", [&] {
             std::vector<Point> points = frame;
             points.insert(points.end(), kSquare.begin(), kSquare.end());
             return points;
         }(),
         {4, 4}, {{4, 4}}, true, 4, 24, 2 * (100.0 - 9.0 * 9.0)},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        PolygonDataT<float> record = area(c.points, c.rings);
        record.style = style("edge", 0);
        record.outlineRuns = c.runs;
        record.outlineRunsAreRings = c.asRings;
        std::vector<Buffer> list;
        ASSERT_TRUE(Builder::FillPolygon(&list, record));
        ASSERT_EQ(list.size(), 1u) << "the band is in the fill's buffer";
        auto const& buffer = list.front();
        std::vector<std::uint16_t> triangles;
        varmo::geometry::polygon::processing::TriangulatorT<float>::EarCut(&triangles, record.points, record.rings,
                                                                             nullptr);
        ASSERT_EQ(buffer.vertices.size(), c.points.size() + c.bandVertices);
        ASSERT_EQ(buffer.indices.size(), triangles.size() + c.bandIndices);
        EXPECT_TRUE(std::equal(triangles.begin(), triangles.end(), buffer.indices.begin())) << "the fill first";
        std::vector<Point> positions;
        for (auto const& v : buffer.vertices) {
            positions.push_back(extruded(v));
        }
        std::vector<std::uint16_t> const band(buffer.indices.begin() + static_cast<std::ptrdiff_t>(triangles.size()),
                                              buffer.indices.end());
        EXPECT_NEAR(coveredTwice(positions, band), c.coveredTwice, 1e-3);
        for (std::size_t t = 0; t < band.size(); t += 3) {
            auto const fillCorners = std::count_if(band.begin() + static_cast<std::ptrdiff_t>(t),
                                                   band.begin() + static_cast<std::ptrdiff_t>(t + 3),
                                                   [&](std::uint16_t i) { return i < c.points.size(); });
            EXPECT_TRUE(fillCorners == 1 || fillCorners == 2) << "triangle " << t / 3;
        }
    }
}

// A buffer of `indices` indices over `vertices` vertices.
Buffer sized(std::uint32_t indices, std::uint32_t vertices = 3) {
    Buffer b;
    b.indices.assign(indices, 0);
    b.vertices.resize(vertices);
    return b;
}

std::vector<std::uint32_t> blockIndexCounts(VectorShapeData const& data, std::string const& name) {
    std::vector<std::uint32_t> out;
    for (auto const& block : data.getMeshes().at(name)) {
        out.push_back(block->bufferSet.indexCount);
    }
    return out;
}

TEST_F(VectorDataBuilderTest, PackingIntoBlocksOfAtMost48000Indices) {
    struct Case {
        char const* what;
        std::vector<std::uint32_t> buffers;
        std::vector<std::uint32_t> blocks;
    };
    std::vector<Case> const cases{
        {"exactly the limit", {48000}, {48000}},
        {"the limit after others starts a block", {10, 48000}, {10, 48000}},
        {"one past the limit is dropped", {48001}, {}},
        {"dropped between others", {100, 48001, 200}, {300}},
        {"30000 + 20000", {30000, 20000}, {30000, 20000}},
        {"20000 + 28000", {20000, 28000}, {48000}},
        {"greedy in filing order", {40000, 10000, 5000}, {40000, 15000}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        input.buffers.clear();
        auto& list = input.buffers["road"];
        for (auto n : c.buffers) {
            list.push_back(sized(n));
        }
        auto data = build();
        ASSERT_EQ(data->getMeshes().count("road"), 1u) << "a name whose buffers all drop keeps its entry";
        EXPECT_EQ(blockIndexCounts(*data, "road"), c.blocks);
    }
}

// Empty buffers (an invisible style, outlines too short to draw) add nothing;
// a block never holds more vertices than a mesh uploads.
TEST_F(VectorDataBuilderTest, EmptyBuffersAndVertexOverflowDoNotReachABlock) {
    auto& list = input.buffers["road"];
    list.push_back(sized(0, 0));
    list.push_back(sized(6, 4));
    list.push_back(sized(0, 5));
    list.push_back(sized(3, 0));
    list.push_back(sized(3, 40000));
    list.push_back(sized(3, 30000));
    list.push_back(sized(3, 65535));
    auto data = build();
    auto const& blocks = data->getMeshes().at("road");
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0]->bufferSet.vertexCount, 40004u);
    EXPECT_EQ(blocks[0]->bufferSet.indexCount, 9u);
    EXPECT_EQ(blocks[1]->bufferSet.vertexCount, 30000u);
    EXPECT_EQ(indicesOf(*blocks[0]->bufferSet.indices), (std::vector<std::uint16_t>{0, 0, 0, 0, 0, 0, 4, 4, 4}));
}

TEST_F(VectorDataBuilderTest, BlocksConcatenateRebasedBuffersWithEntitiesAndOneRenderable) {
    auto& list = input.buffers["area"];
    ASSERT_TRUE(Builder::FillPolygon(&list, area(kSquare, {4})));
    auto second = area({{20, 0}, {30, 0}, {25, 8}}, {3});
    second.outlineRuns = {{0, 3}};
    ASSERT_TRUE(Builder::FillPolygon(&list, second));
    ASSERT_EQ(list.size(), 3u);
    std::vector<std::uint16_t> expected;
    std::vector<Vertex> expectedVertices;
    std::uint16_t base = 0;
    for (auto const& b : list) {
        for (auto i : b.indices) {
            expected.push_back(static_cast<std::uint16_t>(i + base));
        }
        expectedVertices.insert(expectedVertices.end(), b.vertices.begin(), b.vertices.end());
        base = static_cast<std::uint16_t>(base + b.vertices.size());
    }
    std::uint32_t const firstLength = static_cast<std::uint32_t>(list[0].indices.size());

    auto data = build();
    EXPECT_EQ(data->getTileKey(), (varmo::scene::terrain::TileKey{14, 5, 6}));
    auto const& blocks = data->getMeshes().at("area");
    ASSERT_EQ(blocks.size(), 1u);
    auto const& set = blocks[0]->bufferSet;
    EXPECT_EQ(indicesOf(*set.indices), expected);
    auto const vertices = verticesOf(*set.vertices);
    ASSERT_EQ(vertices.size(), expectedVertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        ASSERT_TRUE(sameBytes(vertices[i], expectedVertices[i])) << i;
    }
    EXPECT_EQ(set.vertices->getLength(), set.vertices->getCapacity()) << "allocated once at its final size";

    ASSERT_EQ(set.entities.size(), 2u);
    EXPECT_EQ(set.entities[0].indexOffset, 0u);
    EXPECT_EQ(set.entities[0].indexLength, firstLength);
    EXPECT_EQ(set.entities[1].indexOffset, firstLength) << "what precedes it in the block";
    EXPECT_EQ(set.entities[1].indexLength, 3u);
    EXPECT_EQ(set.entities[1].tags.at("id"), "a");

    auto const styles = this->set->getStyles("area");
    EXPECT_EQ(blocks[0]->styles, styles);
    ASSERT_EQ(set.renderables.size(), 1u);
    auto const& r = set.renderables[0];
    EXPECT_EQ(r.indexOffset, 0u);
    EXPECT_EQ(r.indexLength, expected.size());
    EXPECT_EQ(r.styles, styles.get());
    ASSERT_EQ(r.parameters.size(), 1u);
    EXPECT_EQ(r.parameters[0].kind, varmo::graphics::effect::EffectParameterType::PaletteInfo);
    auto const& pixel = styles->getPixelUv();
    ASSERT_GT(pixel.x, 0.0f);
    EXPECT_EQ(r.parameters[0].value, (varmo::math::algebra::Vector4T<float, float>(pixel.x, pixel.y, 0, 1)));
    ASSERT_EQ(r.textures.size(), 1u);
    EXPECT_EQ(r.textures[0].kind, 0);
    EXPECT_EQ(r.textures[0].id, 0u);
}

// A block's draw is marked solid only when none of its vertices is dashed:
// areas with their edges and solid lines are; one dashed line anywhere in
// the block sends the whole draw through the dash test.
// A map shape keeps its build's arrays for as long as it lives (its layer's
// line batch draws from them): a shape's few buffers, filed whole, get
// arrays of their size, not the first room a tile's block starts from
// (1,024 vertices: 45 KB for a line of a few dozen), which strewed the heap
// with mostly empty arrays, one pair per shape.
TEST_F(VectorDataBuilderTest, AShapesBuffersGetArraysOfTheirSize) {
    std::vector<Buffer> strokes, bodies;
    ASSERT_TRUE(Builder::FillPolyline(&strokes, &bodies, road(kStrokedRoad, {{0, 0}, {20, 0}, {20, 20}})));
    auto& list = input.buffers["road"];
    list = strokes;
    list.insert(list.end(), bodies.begin(), bodies.end());
    std::size_t vertices = 0;
    for (auto const& buffer : list) {
        vertices += buffer.vertices.size();
    }
    ASSERT_LT(vertices, 200u) << "a line of three points";

    auto data = build();
    auto const& blocks = data->getMeshes().at("road");
    ASSERT_EQ(blocks.size(), 1u);
    auto const& set = blocks[0]->bufferSet;
    EXPECT_EQ(set.vertexCount, vertices);
    for (auto const& bytes : {set.vertices, set.indices}) {
        // The allocator rounds up to its own granule at most.
        EXPECT_LE(malloc_usable_size(bytes->getBegin()), std::size_t(bytes->getLength()) + 64);
    }
}

TEST_F(VectorDataBuilderTest, ABlockIsSolidOnlyUnlessOneOfItsVerticesIsDashed) {
    using varmo::geometry::factory::StyleFactory;
    varmo::geometry::style::DashStyleData dash;
    dash.dashArray = {4, 2};
    dash.flag = 1;
    varmo::geometry::style::StyleData dashedData;
    dashedData.width = 2.0f;
    dashedData.dashId = 1;
    auto path = StyleFactory::CreatePalletePerLevelStyles("path", 0, 20, {dash});
    auto const dashedStyle =
        StyleFactory::CreatePalletePerLevelStyle(std::vector<varmo::geometry::style::StyleData>(21, dashedData));
    path->addStyle(0, dashedStyle);
    path->build();
    ASSERT_TRUE(dashedStyle->hasDash());

    struct Case {
        const char* what;
        bool area;
        bool solidLine;
        bool dashedLine;
        bool solidOnly;
    };
    std::vector<Case> const cases{
        {"an area and its edge", true, false, false, true},
        {"a stroked solid line", false, true, false, true},
        {"a dashed line", false, false, true, false},
        {"an area, a solid and a dashed line", true, true, true, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        input.buffers.clear();
        auto& list = input.buffers["mixed"];
        std::vector<Buffer> bodies;
        if (c.area) {
            auto record = area(kSquare, {4});
            record.outlineRuns = {{0, 4}};
            record.outlineRunsAreRings = true;
            ASSERT_TRUE(Builder::FillPolygon(&list, record));
        }
        if (c.solidLine) {
            ASSERT_TRUE(Builder::FillPolyline(&list, &bodies, road(kStrokedRoad, {{0, 0}, {20, 0}, {20, 20}})));
        }
        if (c.dashedLine) {
            auto record = road(kPlainRoad, {{0, 5}, {30, 5}});
            record.style = dashedStyle;
            ASSERT_TRUE(Builder::FillPolyline(&list, &bodies, record));
        }
        list.insert(list.end(), bodies.begin(), bodies.end());
        auto data = build();
        auto const& blocks = data->getMeshes().at("mixed");
        ASSERT_EQ(blocks.size(), 1u);
        ASSERT_EQ(blocks[0]->bufferSet.renderables.size(), 1u);
        EXPECT_EQ(blocks[0]->bufferSet.renderables[0].solidOnly, c.solidOnly);
    }
}

namespace packing {

using varmo::geometry::builder::PackedBuffers;

// A buffer of `vertices` four-byte vertices, each holding its own serial
// number, and `indices` indices running over them.
struct Piece {
    std::uint32_t vertices;
    std::uint32_t indices;
    bool pickable = false;
};

// Files `pieces` into `blocks`, numbering their vertices on from `serial`.
void file(PackedBuffers& blocks, std::vector<Piece> const& pieces, std::uint32_t& serial) {
    for (auto const& p : pieces) {
        std::vector<std::uint32_t> vertices(p.vertices);
        for (auto& v : vertices) v = serial++;
        std::vector<std::uint16_t> indices(p.indices);
        for (std::uint32_t i = 0; i < p.indices; ++i) indices[i] = static_cast<std::uint16_t>(i % p.vertices);
        blocks.add(vertices.data(), p.vertices, indices.data(), p.indices,
                   p.pickable ? std::make_shared<DFEntity>() : nullptr);
    }
}

struct Made {
    std::vector<std::vector<std::uint32_t>> vertices;
    std::vector<std::vector<std::uint16_t>> indices;
    std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> entities;
    bool operator==(Made const&) const = default;
};

Made taken(PackedBuffers& blocks) {
    Made out;
    for (auto const& block : blocks.take()) {
        auto& v = out.vertices.emplace_back(block.vertexCount);
        std::memcpy(v.data(), block.vertices->getBegin(), v.size() * 4);
        EXPECT_EQ(block.vertices->getLength(), block.vertexCount * 4u);
        out.indices.push_back(indicesOf(*block.indices));
        auto& e = out.entities.emplace_back();
        for (auto const& entity : block.entities) e.emplace_back(entity->indexOffset, entity->indexLength);
    }
    return out;
}

// Blocks of 10 vertices and 12 indices at most.
PackedBuffers small() { return PackedBuffers(4, 10, 12); }

}  // namespace packing

// A chunk's line bodies are filed into blocks of their own and appended to
// the name's blocks once the chunk is read: the blocks, their bytes, their
// rebased indices and their entities' offsets must be those of filing every
// buffer into the name's blocks in that order, whether the name's blocks are
// empty (taken over whole), have room left, or are full.
TEST(PackedBuffers, AppendedBlocksAreThoseOfFilingEveryBufferInOrder) {
    using packing::Piece;
    struct Case {
        char const* what;
        std::vector<Piece> first, then;
    };
    std::vector<Case> const cases{
        {"nothing filed before", {}, {{3, 6}, {4, 6, true}, {5, 3}}},
        {"room left in the open block", {{2, 3, true}}, {{3, 3}, {2, 3, true}, {6, 6}}},
        {"the open block full of vertices", {{10, 3}}, {{1, 3, true}, {9, 3}}},
        {"the open block full of indices", {{2, 12}}, {{2, 6}, {2, 6, true}, {2, 1}}},
        {"nothing to append", {{3, 3}}, {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint32_t serial = 0;
        auto whole = packing::small();
        packing::file(whole, c.first, serial);
        packing::file(whole, c.then, serial);

        serial = 0;
        auto blocks = packing::small();
        auto later = packing::small();
        packing::file(blocks, c.first, serial);
        packing::file(later, c.then, serial);
        blocks.append(std::move(later));
        EXPECT_TRUE(later.empty());

        auto const want = packing::taken(whole);
        EXPECT_EQ(packing::taken(blocks), want);
        EXPECT_FALSE(want.vertices.empty());
    }
}

// How much room a block takes first changes nothing in what it holds: less
// than arrives (the block grows), none, or more than a block's limits.
TEST(PackedBuffers, ExpectedRoomLeavesTheBlocksAsFiled) {
    using packing::Piece;
    std::vector<Piece> const pieces{{600, 900}, {700, 1200, true}, {2000, 3000}, {5, 5}};
    auto made = [&](std::size_t vertices, std::size_t indices) {
        varmo::geometry::builder::PackedBuffers blocks(4, 3000, 4000);
        blocks.expect(vertices, indices);
        std::uint32_t serial = 0;
        packing::file(blocks, pieces, serial);
        return packing::taken(blocks);
    };
    auto const plain = made(0, 0);
    ASSERT_EQ(plain.vertices.size(), 2u) << "2000 more vertices open the second block";
    EXPECT_EQ(plain.vertices[0].size(), 1300u);
    EXPECT_EQ(plain.entities[0], (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{900, 1200}}));
    EXPECT_EQ(plain.indices[1].back(), 2004u) << "the last piece's indices follow the 2000 before it";
    EXPECT_EQ(made(100, 100), plain);
    EXPECT_EQ(made(1u << 20, 1u << 20), plain);
}

}  // namespace
