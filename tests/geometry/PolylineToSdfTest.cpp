#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "LineTestSupport.h"
#include "support/LogCapture.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/geometry/line/renderable/PolylineToSDF.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"

namespace varmo::test::line {
namespace {

using geometry::buffer::DFVertexT;
using geometry::line::renderable::PolylineToSDF;
using base::container::ByteArray;

TEST(PolylineToSdf, NothingBuiltForNoLines) {
    PolylineToSDF sdf;
    EXPECT_EQ(sdf.getVertexComponent(), graphics::buffer::VertexComponentPreset::GetDFVertex());
    sdf.makeVertices({}, 0);
    EXPECT_EQ(sdf.getVertexCount(), 0);
    EXPECT_EQ(sdf.getIndexCount(), 0);
    ByteArray vertexBytes(64);
    ByteArray indexBytes(64);
    sdf.fillVertices(&vertexBytes, &indexBytes);
    EXPECT_EQ(vertexBytes.getPosition(), 0u);
    EXPECT_EQ(indexBytes.getPosition(), 0u);
}

TEST(PolylineToSdf, StrokePassPrecedesBodyPass) {
    auto const stroked = lineStyle({0, false, true});
    std::vector<Line> const lines{makeLine({{0, 0}, {10, 0}}, stroked.get(), false, false)};
    PolylineToSDF sdf;
    sdf.makeVertices(lines, 1);
    ASSERT_EQ(sdf.getVertexCount(), 8);
    ASSERT_EQ(sdf.getIndexCount(), 12);

    ByteArray vertexBytes(8 * 44);
    ByteArray indexBytes(12 * 2);
    sdf.fillVertices(&vertexBytes, &indexBytes);
    ASSERT_EQ(vertexBytes.getPosition(), 8u * 44u);
    ASSERT_EQ(indexBytes.getPosition(), 24u);
    vertexBytes.setPosition(0);
    indexBytes.setPosition(0);
    std::vector<DFVertexT<float>> vertices(8);
    std::memcpy(vertices.data(), vertexBytes.getBuffer(), 8 * 44);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(vertices[i].flag.x, i < 4 ? 0 : 1) << i;
        EXPECT_EQ(vertices[i].uv.x, 4608) << i;
    }
    EXPECT_FLOAT_EQ(vertices[6].position.x, 10.0f);
    std::vector<std::uint16_t> indices;
    unsigned char const* raw = indexBytes.getBuffer();
    for (std::size_t i = 0; i < 12; ++i) {
        indices.push_back(static_cast<std::uint16_t>(raw[2 * i] | (raw[2 * i + 1] << 8)));
    }
    EXPECT_EQ(indices, (std::vector<std::uint16_t>{0, 3, 1, 0, 2, 3, 4, 7, 5, 4, 6, 7}));
}

TEST(PolylineToSdf, InvisibleLinesAndRebuildsLeaveNothingStale) {
    auto const stroked = lineStyle({0, false, true});
    auto const plain = lineStyle({0});
    auto const hidden = invisibleStyle();
    std::vector<Line> const lines{makeLine({{0, 0}, {10, 0}, {10, 10}}, stroked.get(), true, true),
                                  makeLine({{0, 0}, {10, 0}}, hidden.get(), true, true),
                                  makeLine({{0, 5}, {10, 5}}, plain.get(), false, false)};
    PolylineToSDF sdf;
    sdf.makeVertices(lines, 3);
    // Stroke: the stroked line (3 points, rounded joint and caps: 14); body:
    // it again and the plain line (4).
    EXPECT_EQ(sdf.getVertexCount(), 14 + 14 + 4);
    sdf.makeVertices(lines, 2);
    EXPECT_EQ(sdf.getVertexCount(), 28);
    sdf.makeVertices(std::vector<Line>{lines[1]}, 1);
    EXPECT_EQ(sdf.getVertexCount(), 0);
    EXPECT_EQ(sdf.getIndexCount(), 0);
    ByteArray vertexBytes(16);
    ByteArray indexBytes(16);
    sdf.fillVertices(&vertexBytes, &indexBytes);
    EXPECT_EQ(vertexBytes.getPosition(), 0u);

    // Asking for more lines than there are fails at the first missing one.
    EXPECT_THROW(sdf.makeVertices(lines, 4), std::out_of_range);
}

TEST(PolylineToSdf, FillFailsWithoutRoom) {
    auto const plain = lineStyle({0});
    PolylineToSDF sdf;
    sdf.makeVertices({makeLine({{0, 0}, {10, 0}}, plain.get(), false, false)}, 1);
    ByteArray vertexBytes(44);
    ByteArray indexBytes(12);
    EXPECT_THROW(sdf.fillVertices(&vertexBytes, &indexBytes), std::out_of_range);
}

// A route past 65,536 vertices stops at the first line that does not fit
// and says so once.
TEST(PolylineToSdf, StopsAtTheSixteenBitLimit) {
    auto const stroked = lineStyle({0, false, true});
    std::vector<Vector2f> straight;
    for (int i = 0; i < 5000; ++i) {
        straight.emplace_back(static_cast<float>(i), 0.0f);
    }
    // Ten lines of 10,000 vertices per pass: six stroke lines fit, then the
    // build stops.
    std::vector<Line> lines(10, makeLine(straight, stroked.get(), false, false));
    LogCapture log;
    PolylineToSDF sdf;
    sdf.makeVertices(lines, 10);
    EXPECT_EQ(sdf.getVertexCount(), 60000);
    EXPECT_EQ(log.count("route buffer full"), 1u);
    ByteArray vertexBytes(60000 * 44);
    ByteArray indexBytes(static_cast<unsigned int>(sdf.getIndexCount()) * 2);
    sdf.fillVertices(&vertexBytes, &indexBytes);
    indexBytes.setPosition(0);
    unsigned char const* raw = indexBytes.getBuffer();
    for (int i = 0; i < sdf.getIndexCount(); ++i) {
        ASSERT_LT(raw[2 * i] | (raw[2 * i + 1] << 8), 60000);
    }
}

}  // namespace
}  // namespace varmo::test::line
