#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "LineTestSupport.h"
#include "support/LogCapture.h"
#include "varmo/geometry/buffer/DFVertexT.h"
#include "varmo/geometry/line/processing/DfPolylineBufferingT.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"

namespace varmo::test::line {
namespace {

using geometry::buffer::DFVertexT;
using geometry::buffer::P3T2VertexT;
using Buffering = geometry::line::processing::DfPolylineBufferingT<float>;
using Vertex = DFVertexT<float>;

struct Built {
    std::vector<Vertex> vertices;
    std::vector<std::uint16_t> indices;
    Buffering::Param param;
    bool accepted = true;

    Built() {
        param.vertices = &vertices;
        param.indices = &indices;
    }
    Built(Built const&) = delete;

    void add(Line const& line) { accepted = Buffering::MakeVertices(&param, line); }
};

TEST(DfVertexLayout, MatchesTheGraphicsPresets) {
    auto const df = graphics::buffer::VertexComponentPreset::GetDFVertex();
    EXPECT_EQ(sizeof(Vertex), static_cast<std::size_t>(df->getVertexSize()));
    std::vector<std::size_t> const offsets{offsetof(Vertex, position), offsetof(Vertex, normal),
                                           offsetof(Vertex, uv), offsetof(Vertex, line), offsetof(Vertex, flag)};
    ASSERT_EQ(df->getVertexAttributes().size(), offsets.size());
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        EXPECT_EQ(df->getVertexAttributes()[i].offset, offsets[i]) << "attribute " << i;
    }
    EXPECT_EQ(offsets, (std::vector<std::size_t>{0, 16, 20, 24, 40}));
    auto const pt = graphics::buffer::VertexComponentPreset::GetPT();
    EXPECT_EQ(sizeof(P3T2VertexT<float>), static_cast<std::size_t>(pt->getVertexSize()));
    EXPECT_EQ(sizeof(P3T2VertexT<float>), 20u);
    EXPECT_EQ(offsetof(P3T2VertexT<float>, uv), pt->getVertexAttributes()[1].offset);
}

TEST(TesselatedLine, AccumulatesScaledDistancesAndRepeatsTheFirstDirection) {
    std::vector<Vector2f> const points{{0, 0}, {3, 4}, {3, 10}};
    Line line;
    Line::MakeTesselatedLine(&line, 100.0, 2.0, 0.5f, points.begin(), 3);
    ASSERT_EQ(line.points.size(), 3u);
    EXPECT_FLOAT_EQ(line.points[0].distance, 100.0f);
    EXPECT_FLOAT_EQ(line.points[1].distance, 110.0f);
    EXPECT_FLOAT_EQ(line.points[2].distance, 122.0f);
    EXPECT_FLOAT_EQ(line.points[0].direction.x, 0.6f);
    EXPECT_FLOAT_EQ(line.points[0].direction.y, 0.8f);
    EXPECT_FLOAT_EQ(line.points[2].direction.y, 1.0f);
    for (auto const& p : line.points) {
        EXPECT_FLOAT_EQ(p.attribute, 0.5f);
        EXPECT_FLOAT_EQ(p.height, 0.0f);
    }
    EXPECT_THROW(Line::MakeTesselatedLine(&line, 0.0, 1.0, 0.0f, points.begin(), 1), std::out_of_range);
}

TEST(TesselatedLine, ZeroLengthSegmentKeepsAZeroDirectionAndDistance) {
    std::vector<Vector2f> const points{{0, 0}, {5, 0}, {5, 0}};
    Line line;
    Line::MakeTesselatedLine(&line, 0.0, 1.0, 0.0f, points.begin(), 3);
    EXPECT_FLOAT_EQ(line.points[2].distance, 5.0f);
    EXPECT_FLOAT_EQ(line.points[2].direction.x, 0.0f);
    EXPECT_FLOAT_EQ(line.points[2].direction.y, 0.0f);
}

struct BufferCase {
    std::string name;
    std::vector<Vector2f> points;
    LineStyleOptions style;
    bool startCap;
    bool endCap;
    std::size_t vertices;
    std::size_t indices;
};

TEST(DfPolylineBuffering, CountsPerLineShape) {
    std::vector<Vector2f> const two{{0, 0}, {10, 0}};
    std::vector<Vector2f> const rightAngle{{0, 0}, {10, 0}, {10, 10}};
    std::vector<Vector2f> const gentle{{0, 0}, {10, 0}, {20, 0.3f}};
    std::vector<BufferCase> const cases{
        {"rounded, both caps", two, {0}, true, true, 8, 18},
        {"no cap flags", two, {0}, false, false, 4, 6},
        {"cap code 2 draws no cap", two, {2}, true, true, 4, 6},
        {"square start only", two, {1}, true, false, 6, 12},
        {"square end only", two, {1}, false, true, 8, 12},
        {"arrow end only (3)", two, {3}, false, true, 16, 30},
        {"arrow end only (4)", two, {4}, false, true, 16, 30},
        {"unknown code: square start, no end", two, {7}, true, true, 6, 12},
        {"right angle, solid", rightAngle, {0}, false, false, 10, 18},
        {"gentle joint adds nothing", gentle, {0}, false, false, 6, 12},
        {"dashed, sharp joint", rightAngle, {0, true}, false, false, 10, 18},
        {"dashed has no caps", two, {0, true}, true, true, 4, 6},
    };
    for (auto const& c : cases) {
        auto const style = lineStyle(c.style);
        Built b;
        b.add(makeLine(c.points, style.get(), c.startCap, c.endCap));
        EXPECT_TRUE(b.accepted) << c.name;
        EXPECT_EQ(b.vertices.size(), c.vertices) << c.name;
        EXPECT_EQ(b.indices.size(), c.indices) << c.name;
        EXPECT_EQ(static_cast<std::size_t>(b.param.indexBase), c.vertices) << c.name;
    }
}

TEST(DfPolylineBuffering, JointDotProductThreshold) {
    // A turn of 0.040 rad has a dot product of 0.9992, one of 0.050 rad 0.99875.
    auto const style = lineStyle({0});
    for (auto [angle, vertices] : {std::pair{0.040f, 6u}, std::pair{0.050f, 10u}, std::pair{0.030f, 6u}}) {
        Vector2f const turned(std::cos(angle), std::sin(angle));
        Built b;
        b.add(makeLine({{0, 0}, {10, 0}, Vector2f(10, 0) + turned * 10.0f}, style.get(), false, false));
        EXPECT_EQ(b.vertices.size(), vertices) << angle;
    }
}

// With the threshold of a line 2 pixels wide each side (turns up to about
// 39.6 degrees go unjoined), a smaller turn, solid or dashed, shares one pair
// across the bisector, pushed out by 1 / cos(half the turn) so both sides
// keep their width; a larger one keeps its joint.
TEST(DfPolylineBuffering, TurnsUnderTheWidthsThresholdShareAMitredPair) {
    float const dot = Buffering::JointDot(2.0f);
    EXPECT_NEAR(std::acos(dot), 2.0f * std::acos(2.0f / (2.0f + Buffering::kJointGap)), 1e-5f);
    // However wide the line, no looser than the default.
    EXPECT_FLOAT_EQ(Buffering::JointDot(1e6f), Buffering::Param{}.jointDot);
    struct Case {
        const char* name;
        bool dashed;
        float degrees;
        std::size_t vertices;
        std::size_t indices;
    } const cases[] = {
        {"solid, 20 degrees", false, 20.0f, 6, 12},
        {"solid, 60 degrees", false, 60.0f, 10, 18},
        {"dashed, 20 degrees", true, 20.0f, 6, 12},
        {"dashed, 60 degrees", true, 60.0f, 10, 18},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const style = lineStyle({0, c.dashed});
        float const turn = c.degrees * 3.14159265f / 180.0f;
        Built b;
        b.param.jointDot = dot;
        b.add(makeLine({{0, 0}, {10, 0}, Vector2f(10, 0) + Vector2f(std::cos(turn), std::sin(turn)) * 10.0f},
                       style.get(), false, false));
        ASSERT_EQ(b.vertices.size(), c.vertices);
        EXPECT_EQ(b.indices.size(), c.indices);
        if (c.vertices != 6) {
            continue;
        }
        // The middle pair: the bisector's normal, reaching past the width.
        Vertex const& right = b.vertices[2];
        Vertex const& left = b.vertices[3];
        float const half = turn / 2.0f;
        EXPECT_NEAR(right.normal.x / 16384.0f, std::sin(half), 1e-3f);
        EXPECT_NEAR(right.normal.y / 16384.0f, -std::cos(half), 1e-3f);
        EXPECT_NEAR(left.normal.x / 16384.0f, -std::sin(half), 1e-3f);
        EXPECT_NEAR(right.line.x, 1.0f / std::cos(half), 1e-5f);
        EXPECT_FLOAT_EQ(right.line.y, 10.0f);
        EXPECT_EQ(b.indices, (std::vector<std::uint16_t>{0, 3, 1, 0, 2, 3, 2, 5, 3, 2, 4, 5}));
    }
}

// A ring comes back to its first point: that point is turned like any
// other (a joint at a sharp turn, a shared mitre under the threshold), with
// no caps; the same points as an open line keep both caps and leave the
// closing turn unjoined.
TEST(DfPolylineBuffering, ClosedLineTurnsAtItsFirstPointWithoutCaps) {
    std::vector<Vector2f> const square{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    // Twelve sides: a 30-degree turn at every point, the closing one too.
    std::vector<Vector2f> dodecagon;
    for (int k = 0; k <= 12; ++k) {
        float const a = static_cast<float>(k % 12) * 3.14159265f / 6.0f;
        dodecagon.emplace_back(10.0f * std::cos(a), 10.0f * std::sin(a));
    }
    float const mitreUpTo40 = Buffering::JointDot(2.0f);
    struct Case {
        const char* name;
        std::vector<Vector2f> const& points;
        bool closed;
        float jointDot;
        std::size_t vertices;
        std::size_t indices;
    } const cases[] = {
        // Start cap (4 vertices, 2 quads), 4 segments, 3 joints, end cap.
        {"open square: caps, closing turn unjoined", square, false, 0.999f, 26, 54},
        // 4 segments and 4 joints, the last at the closing point.
        {"closed square: joined at every corner", square, true, 0.999f, 24, 48},
        // A joint at each of 11 inner points, caps at the ends.
        {"open dodecagon, 30-degree joints", dodecagon, false, 0.999f, 74, 150},
        {"closed dodecagon, 30-degree joints", dodecagon, true, 0.999f, 72, 144},
        // Every turn mitred: one pair a point, and no cap.
        {"open dodecagon, mitred", dodecagon, false, mitreUpTo40, 30, 84},
        {"closed dodecagon, mitred", dodecagon, true, mitreUpTo40, 26, 72},
    };
    auto const style = lineStyle({0});
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Line line = makeLine(c.points, style.get(), true, true);
        line.closed = c.closed;
        Built b;
        b.param.jointDot = c.jointDot;
        b.add(line);
        ASSERT_TRUE(b.accepted);
        EXPECT_EQ(b.vertices.size(), c.vertices);
        EXPECT_EQ(b.indices.size(), c.indices);
        EXPECT_EQ(static_cast<std::size_t>(b.param.indexBase), c.vertices);
        if (!c.closed || c.jointDot != mitreUpTo40) {
            continue;
        }
        // The first and the last pair are the same mitre at the closing
        // point: the bisector of the last and the first side, reaching
        // 1 / cos(15 degrees).
        Vertex const& firstRight = b.vertices.front();
        Vertex const& lastRight = b.vertices[b.vertices.size() - 2];
        EXPECT_EQ(firstRight.normal.x, lastRight.normal.x);
        EXPECT_EQ(firstRight.normal.y, lastRight.normal.y);
        EXPECT_NEAR(firstRight.normal.x / 16384.0f, 1.0f, 1e-3f);
        EXPECT_NEAR(firstRight.line.x, 1.0f / std::cos(3.14159265f / 12.0f), 1e-5f);
        EXPECT_FLOAT_EQ(lastRight.line.x, firstRight.line.x);
    }
}

// An area's edge band: a turn whose outer side the area's fill covers gets
// no joint, only the pair the next segment starts from; the other turns keep
// their rounded joint, or with bevelJoints one triangle across the outer side.
TEST(DfPolylineBuffering, AnAreaEdgeBandJoinsOnlyTheTurnsItsFillLeavesOpen) {
    // Anticlockwise: every corner turns left, its outer side is the right.
    std::vector<Vector2f> const square{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    // A left turn, then a right one.
    std::vector<Vector2f> const step{{0, 0}, {10, 0}, {10, 10}, {20, 10}};
    struct Case {
        const char* name;
        std::vector<Vector2f> const& points;
        bool closed;
        std::int8_t fillSide;
        bool bevel;
        std::size_t vertices;
        std::size_t indices;
    } const cases[] = {
        // 4 sides, 4 rounded joints.
        {"square, no fill", square, true, 0, false, 24, 48},
        {"square, fill inside", square, true, 1, false, 24, 48},
        // Two pairs a corner and no joint.
        {"square, fill outside", square, true, -1, false, 16, 24},
        {"square, no fill, bevelled", square, true, 0, true, 16, 36},
        {"square, fill outside, bevelled", square, true, -1, true, 16, 24},
        // 3 sides and 2 joints, uncapped.
        {"step, no fill", step, false, 0, false, 16, 30},
        {"step, fill left", step, false, 1, false, 14, 24},
        {"step, fill right", step, false, -1, false, 14, 24},
        {"step, fill left, bevelled", step, false, 1, true, 12, 21},
    };
    auto const style = lineStyle({0});
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Line line = makeLine(c.points, style.get(), false, false);
        line.closed = c.closed;
        Built b;
        b.param.fillSide = c.fillSide;
        b.param.bevelJoints = c.bevel;
        b.add(line);
        ASSERT_TRUE(b.accepted);
        EXPECT_EQ(b.vertices.size(), c.vertices);
        EXPECT_EQ(b.indices.size(), c.indices);
        EXPECT_EQ(static_cast<std::size_t>(b.param.indexBase), c.vertices);
        for (auto index : b.indices) {
            ASSERT_LT(index, b.vertices.size());
        }
    }
    // The bevel at the square's first corner: the right vertex of the pair
    // ending the first side, the right vertex of the pair starting the
    // second, and the first pair's left vertex, across the point from the
    // first.
    Line line = makeLine(square, style.get(), false, false);
    line.closed = true;
    Built b;
    b.param.bevelJoints = true;
    b.add(line);
    ASSERT_EQ(b.indices.size(), 36u);
    EXPECT_EQ(std::vector<std::uint16_t>(b.indices.begin() + 6, b.indices.begin() + 9),
              (std::vector<std::uint16_t>{2, 4, 3}));
    EXPECT_EQ(b.vertices[2].flag.z, 2);
    EXPECT_EQ(b.vertices[4].flag.z, 2);
    EXPECT_EQ(b.vertices[3].flag.z, -2);
    // The closing corner's bevel runs from the last pair back to the first.
    EXPECT_EQ(std::vector<std::uint16_t>(b.indices.end() - 3, b.indices.end()),
              (std::vector<std::uint16_t>{14, 0, 15}));
}

TEST(DfPolylineBuffering, RoundedTwoPointLineVertexContents) {
    auto const style = lineStyle({0});
    Built b;
    Line line = makeLine({{0, 0}, {10, 0}}, style.get(), true, true);
    line.points[1].attribute = 3.0f;
    b.add(line);
    ASSERT_EQ(b.vertices.size(), 8u);
    EXPECT_EQ(b.indices, (std::vector<std::uint16_t>{0, 3, 1, 0, 2, 3, 2, 5, 3, 2, 4, 5, 4, 7, 5, 4, 6, 7}));
    struct Expect {
        short nx, ny;
        float factor;
        char yDir, xDir;
    };
    // Direction (1, 0): n_r = (0, -1), n_l = (0, 1).
    std::vector<Expect> const expected{
        {-11585, -11585, 1.41421354f, 2, 2}, {-11585, 11585, 1.41421354f, -2, 2}, {0, -16384, 1.0f, 2, 0},
        {0, 16384, 1.0f, -2, 0},             {0, -16384, 1.0f, 2, 0},             {0, 16384, 1.0f, -2, 0},
        {11585, -11585, 1.41421354f, 2, 2},  {11585, 11585, 1.41421354f, -2, 2}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        Vertex const& v = b.vertices[i];
        EXPECT_EQ(v.normal.x, expected[i].nx) << i;
        EXPECT_EQ(v.normal.y, expected[i].ny) << i;
        EXPECT_FLOAT_EQ(v.line.x, expected[i].factor) << i;
        EXPECT_EQ(v.flag.z, expected[i].yDir) << i;
        EXPECT_EQ(v.flag.w, expected[i].xDir) << i;
        EXPECT_EQ(v.flag.x, 0) << i;
        EXPECT_EQ(v.flag.y, 0) << i;
        EXPECT_FLOAT_EQ(v.line.w, 0.0f) << i;
        EXPECT_EQ(v.uv.x, 4608) << i;
        EXPECT_EQ(v.uv.y, 9216) << i;
        EXPECT_FLOAT_EQ(v.position.x, i < 4 ? 0.0f : 10.0f) << i;
        EXPECT_FLOAT_EQ(v.line.y, i < 4 ? 0.0f : 10.0f) << i;
        EXPECT_FLOAT_EQ(v.line.z, i < 4 ? 0.0f : 3.0f) << i;
    }
}

TEST(DfPolylineBuffering, SquareStartMarksCornerAndStartPairs) {
    for (std::uint8_t code : {1, 3, 4}) {
        auto const style = lineStyle({code});
        Built b;
        b.add(makeLine({{0, 0}, {10, 0}}, style.get(), true, false));
        ASSERT_EQ(b.vertices.size(), 6u) << int(code);
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_FLOAT_EQ(b.vertices[i].line.w, i < 4 ? 1.0f : 0.0f) << int(code) << " vertex " << i;
        }
    }
}

TEST(DfPolylineBuffering, DashedJointRestartsWithABackwardQuad) {
    auto const style = lineStyle({0, true});
    Built b;
    b.add(makeLine({{0, 0}, {10, 0}, {10, 10}}, style.get(), true, true));
    ASSERT_EQ(b.vertices.size(), 10u);
    for (Vertex const& v : b.vertices) {
        EXPECT_EQ(v.flag.y, 1);
        EXPECT_FLOAT_EQ(v.line.x, 1.0f);
    }
    // Vertices 4 and 5 are the backward pair at the joint, outgoing (0, 1):
    // -d' + n_r(d') = (1, -1) and -d' + n_l(d') = (-1, -1).
    EXPECT_EQ(b.vertices[4].normal.x, 11585);
    EXPECT_EQ(b.vertices[4].normal.y, -11585);
    EXPECT_EQ(b.vertices[5].normal.x, -11585);
    EXPECT_EQ(b.vertices[5].normal.y, -11585);
    EXPECT_EQ(b.vertices[4].flag.w, 2);
    std::vector<std::uint16_t> const joint(b.indices.begin() + 6, b.indices.begin() + 12);
    EXPECT_EQ(joint, (std::vector<std::uint16_t>{4, 7, 5, 4, 6, 7}));
}

TEST(DfPolylineBuffering, ArrowEndVerticesAsTabled) {
    auto const style = lineStyle({3});
    Built b;
    b.add(makeLine({{0, 0}, {0, 10}}, style.get(), false, true));
    ASSERT_EQ(b.vertices.size(), 16u);
    ASSERT_EQ(b.indices.size(), 30u);
    // Direction (0, 1): n_r = (1, 0), n_l = (-1, 0). Normals are the
    // normalised vectors times 16384, truncated.
    struct Row {
        short nx, ny;
        float factor;
        char yDir, xDir;
        float cap;
    };
    float const k = 2.236068f;
    std::vector<Row> const table{
        {-14654, -7327, k, 2, 2, 1},       // -d + 2 n_l
        {-14654, 7327, k / 2, 2, 0, 1},    // d + 2 n_l
        {0, 0, 0, 0, 2, 1},                // zero
        {0, 0, 0, 0, 0, 1},                // zero
        {0, 16384, 1, 1, 0, 1},            // d
        {0, 16384, 2, 2, 2, 1},            // d, the tip
        {14654, 7327, k / 2, 2, 0, 1},     // d + 2 n_r
        {14654, -7327, k, 2, 2, 1},        // -d + 2 n_r
        {16384, 0, 1, 2, 0, 1},            // n_r
        {-16384, 0, 1, -2, 0, 1},          // n_l
        {14654, 7327, k / 2, 2, 2, 1},     // d + 2 n_r
        {-14654, 7327, k / 2, -2, 2, 1}};  // d + 2 n_l
    for (std::size_t i = 0; i < table.size(); ++i) {
        Vertex const& v = b.vertices[4 + i];
        EXPECT_EQ(v.normal.x, table[i].nx) << i;
        EXPECT_EQ(v.normal.y, table[i].ny) << i;
        EXPECT_FLOAT_EQ(v.line.x, table[i].factor) << i;
        EXPECT_EQ(v.flag.z, table[i].yDir) << i;
        EXPECT_EQ(v.flag.w, table[i].xDir) << i;
        EXPECT_FLOAT_EQ(v.line.w, table[i].cap) << i;
        EXPECT_FLOAT_EQ(v.position.y, 10.0f) << i;
    }
    std::vector<std::uint16_t> const head(b.indices.begin() + 6, b.indices.end());
    EXPECT_EQ(head, (std::vector<std::uint16_t>{4, 6, 5, 5, 7, 8, 5, 8, 9, 6, 11, 10, 8, 7, 10, 8, 10, 9, 12,
                                                15, 13, 12, 14, 15}));

    // Edge flag 0 shows on the two wing tips and the tip only.
    auto const flat = lineStyle({4});
    Built f;
    f.add(makeLine({{0, 0}, {0, 10}}, flat.get(), false, true));
    for (std::size_t i = 0; i < 12; ++i) {
        bool const edge = i == 0 || i == 5 || i == 7;
        EXPECT_FLOAT_EQ(f.vertices[4 + i].line.w, edge ? 0.0f : 1.0f) << i;
    }
}

TEST(DfPolylineBuffering, InvisibleStyleAndShortLinesAddNothing) {
    auto const hidden = invisibleStyle();
    auto const shown = lineStyle({0});
    Built b;
    b.add(makeLine({{0, 0}, {10, 0}}, hidden.get(), true, true));
    EXPECT_TRUE(b.vertices.empty());
    Line single;
    single.points.resize(1);
    single.style = shown.get();
    b.add(single);
    Line unstyled = makeLine({{0, 0}, {10, 0}}, nullptr, true, true);
    b.add(unstyled);
    EXPECT_TRUE(b.vertices.empty());
    EXPECT_TRUE(b.indices.empty());
    EXPECT_EQ(b.param.indexBase, 0);
}

TEST(DfPolylineBuffering, LinesAppendToOneBuffer) {
    auto const style = lineStyle({0});
    Built b;
    b.add(makeLine({{0, 0}, {10, 0}}, style.get(), false, false));
    b.add(makeLine({{0, 5}, {10, 5}}, style.get(), false, false));
    EXPECT_EQ(b.vertices.size(), 8u);
    EXPECT_EQ(b.param.indexBase, 8);
    std::vector<std::uint16_t> const second(b.indices.begin() + 6, b.indices.end());
    EXPECT_EQ(second, (std::vector<std::uint16_t>{4, 7, 5, 4, 6, 7}));
}

// Would wrap the 16-bit indices: refused, logged, buffer untouched.
TEST(DfPolylineBuffering, RefusesALinePastIndex65535) {
    auto const style = lineStyle({0});
    // A zig-zag: every joint is sharp, 4 vertices per point.
    std::vector<Vector2f> zigzag;
    for (int i = 0; i < 8000; ++i) {
        zigzag.emplace_back(static_cast<float>(i), static_cast<float>(i % 2));
    }
    Line const longLine = makeLine(zigzag, style.get(), true, true);
    Line const shortLine = makeLine({{0, 0}, {10, 0}}, style.get(), false, false);

    LogCapture log;
    Built b;
    b.add(longLine);
    ASSERT_TRUE(b.accepted);
    std::size_t const vertices = b.vertices.size();
    std::size_t const indices = b.indices.size();
    std::int32_t const base = b.param.indexBase;
    b.add(longLine);
    EXPECT_FALSE(b.accepted);
    EXPECT_EQ(b.vertices.size(), vertices);
    EXPECT_EQ(b.indices.size(), indices);
    EXPECT_EQ(b.param.indexBase, base);
    EXPECT_EQ(log.count("16-bit indices"), 1u);

    // Far too long to try at all.
    std::vector<Vector2f> huge(40000, Vector2f(1, 1));
    for (std::size_t i = 0; i < huge.size(); ++i) {
        huge[i].x = static_cast<float>(i);
    }
    b.add(makeLine(huge, style.get(), false, false));
    EXPECT_FALSE(b.accepted);
    EXPECT_EQ(b.vertices.size(), vertices);

    // What still fits goes in, and every index stays below the count.
    b.add(shortLine);
    EXPECT_TRUE(b.accepted);
    EXPECT_EQ(b.vertices.size(), vertices + 4);
    for (std::uint16_t i : b.indices) {
        ASSERT_LT(i, b.vertices.size());
    }
}

TEST(DfPolylineBuffering, FillsExactlyUpToIndex65535) {
    auto const style = lineStyle({0});
    // Straight lines of n points without caps take 2n vertices.
    Built b;
    for (int k = 0; k < 16; ++k) {
        std::vector<Vector2f> straight;
        for (int i = 0; i < 2048; ++i) {
            straight.emplace_back(static_cast<float>(i), static_cast<float>(k));
        }
        b.add(makeLine(straight, style.get(), false, false));
        ASSERT_TRUE(b.accepted) << k;
    }
    EXPECT_EQ(b.vertices.size(), 65536u);
    EXPECT_EQ(*std::max_element(b.indices.begin(), b.indices.end()), 65535);
    b.add(makeLine({{0, 0}, {1, 0}}, style.get(), false, false));
    EXPECT_FALSE(b.accepted);
}

TEST(DfPolylineBuffering, CorpusIndicesStayWithinEachBuffer) {
    std::vector<std::shared_ptr<geometry::style::IStyle>> styles;
    for (std::uint8_t cap : {0, 1, 2, 3, 4}) {
        styles.push_back(lineStyle({cap}));
        styles.push_back(lineStyle({cap, true}));
    }
    std::size_t lines = 0;
    for (auto const& style : styles) {
        for (bool caps : {false, true}) {
            Built b;
            for (auto const& polyline : corpus().polylines) {
                std::size_t const before = b.vertices.size();
                std::size_t indexStart = b.indices.size();
                b.add(makeLine(toVectors(polyline.points), style.get(), caps, caps));
                if (!b.accepted) {
                    // The buffer is full: start the next one, as a tile builder does.
                    ASSERT_EQ(b.vertices.size(), before);
                    b.vertices.clear();
                    b.indices.clear();
                    b.param.indexBase = 0;
                    indexStart = 0;
                    b.add(makeLine(toVectors(polyline.points), style.get(), caps, caps));
                    ASSERT_TRUE(b.accepted) << polyline.set;
                }
                ASSERT_EQ(static_cast<std::size_t>(b.param.indexBase), b.vertices.size()) << polyline.set;
                ASSERT_LE(b.vertices.size(), 65536u);
                for (std::size_t k = indexStart; k < b.indices.size(); ++k) {
                    ASSERT_LT(b.indices[k], b.vertices.size()) << polyline.set;
                }
                ASSERT_EQ(b.indices.size() % 3, 0u);
                ++lines;
            }
        }
    }
    EXPECT_GT(lines, 2000u);
}

}  // namespace
}  // namespace varmo::test::line
