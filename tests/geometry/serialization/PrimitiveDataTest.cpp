/*
 * Checks the exact bytes that PrimitiveData writes for planes, point lists and sprite quads, along
 * with its degree folding and its empty shape. Output goes either straight into a ByteArray or
 * through a recording buffer, whose upload() copies it into an Upload. floatsOf and shortsOf then
 * turn the bytes back into numbers to compare with literal lists. Exact comparison works for most
 * inputs because they are small integers, halves and quarters that float holds without rounding;
 * the rotated quad and the angles get a tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "varmo/base/container/ByteArray.h"
#include "varmo/base/object/ObjectBase.h"
#include "varmo/geometry/serialization/PrimitiveData.h"
#include "varmo/graphics/GraphicsEnums.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/image/Color.h"
#include "varmo/math/MathConstants.h"
#include "varmo/scene/node/shape/IShape.h"

namespace {

using varmo::base::container::ByteArray;
using varmo::geometry::serialization::getArcDegreeToRadian;
using varmo::geometry::serialization::PrimitiveData;
using Vector2 = PrimitiveData::Vector2;
using Vector4 = PrimitiveData::Vector4;

// What a buffer was last given: the bytes of `count` elements from `offset`.
struct Upload {
    std::vector<std::uint8_t> bytes;
    unsigned offset = 0;
    unsigned count = 0;
    int calls = 0;
};

// Copying starts at the array's first byte whatever its write position; offset is kept for the
// test to check and does not shift the source. The array must hold count * elementSize bytes, such
// as 4 * 20 = 80. A later upload replaces the bytes, while calls keeps counting.
void record(Upload& upload, ByteArray const& data, unsigned offset, unsigned count, unsigned elementSize) {
    upload.bytes.assign(data.getBegin(), data.getBegin() + std::size_t(count) * elementSize);
    upload.offset = offset;
    upload.count = count;
    ++upload.calls;
}

// Buffers that keep what is uploaded to them, in place of GPU storage.
class RecordingVertexBuffer : public varmo::base::object::ObjectBase<varmo::graphics::buffer::IVertexBuffer> {
public:
    RecordingVertexBuffer(std::uint32_t capacity, std::uint32_t vertexSize)
        : _capacity(capacity), _vertexSize(vertexSize) {}
    void upload(std::shared_ptr<ByteArray> data, unsigned offset, unsigned count) override {
        // A fatal assertion returns from upload(), so an oversized count fails the test and leaves
        // the record untouched.
        ASSERT_LE(count, _capacity);
        record(uploaded, *data, offset, count, _vertexSize);
    }
    void makeSync() override {}
    std::shared_ptr<varmo::graphics::buffer::VertexComponent const> const& getVertexComponent() const override {
        return _layout;
    }
    void setVertexComponent(std::shared_ptr<varmo::graphics::buffer::VertexComponent const> const&) override {}
    std::uint32_t getByteLength() const override { return _capacity * _vertexSize; }
    std::uint32_t getCount() const override { return _capacity; }
    varmo::graphics::BufferUsageType getUsageType() const override { return varmo::graphics::BufferUsageType{}; }
    void* getBuffer() const override { return nullptr; }

    Upload uploaded;

private:
    std::uint32_t _capacity;
    std::uint32_t _vertexSize;
    std::shared_ptr<varmo::graphics::buffer::VertexComponent const> _layout;
};

class RecordingIndexBuffer : public varmo::base::object::ObjectBase<varmo::graphics::buffer::IIndexBuffer> {
public:
    RecordingIndexBuffer(std::uint32_t capacity, std::uint32_t elementSize)
        : _capacity(capacity), _elementSize(elementSize) {}
    void upload(std::shared_ptr<ByteArray> data, unsigned offset, unsigned count) override {
        record(uploaded, *data, offset, count, _elementSize);
    }
    void makeSync() override {}
    void* getBuffer() const override { return nullptr; }
    varmo::graphics::DataType getDataType() const override {
        return _elementSize == 4 ? varmo::graphics::DataType::UInt32 : varmo::graphics::DataType::UInt16;
    }
    std::uint32_t getElementSize() const override { return _elementSize; }
    std::uint32_t getCount() const override { return _capacity; }
    std::uint32_t getByteLength() const override { return _capacity * _elementSize; }

    Upload uploaded;

private:
    std::uint32_t _capacity;
    std::uint32_t _elementSize;
};

std::vector<float> floatsOf(std::uint8_t const* bytes, std::size_t byteCount) {
    std::vector<float> out(byteCount / 4);
    // memcpy works at any alignment, where reading through a cast pointer might not. The division
    // above drops an incomplete last float: 18 bytes give 4 floats.
    std::memcpy(out.data(), bytes, out.size() * 4);
    return out;
}
std::vector<float> floatsOf(ByteArray const& array) { return floatsOf(array.getBegin(), array.getLength()); }
std::vector<float> floatsOf(Upload const& upload) { return floatsOf(upload.bytes.data(), upload.bytes.size()); }

std::vector<std::uint16_t> shortsOf(std::uint8_t const* bytes, std::size_t byteCount) {
    std::vector<std::uint16_t> out(byteCount / 2);
    std::memcpy(out.data(), bytes, out.size() * 2);
    return out;
}
std::vector<std::uint16_t> shortsOf(ByteArray const& array) { return shortsOf(array.getBegin(), array.getLength()); }
std::vector<std::uint16_t> shortsOf(Upload const& upload) { return shortsOf(upload.bytes.data(), upload.bytes.size()); }

// Corners run 0 to 3 around the plane; triangles (0, 2, 3) and (0, 1, 2) share the diagonal 0-2.
std::vector<std::uint16_t> const kPlane = {0, 2, 3, 0, 1, 2};
// The same triangles, then the edges 0-1, 1-2, 2-3 and 3-0 as pairs: 6 + 8 = 14 indices.
std::vector<std::uint16_t> const kPlaneWithOutline = {0, 2, 3, 0, 1, 2, 0, 1, 1, 2, 2, 3, 3, 0};

TEST(PrimitiveData, UnitPlaneInBothLayouts) {
    auto vertices = std::make_shared<ByteArray>(80);
    auto indices = std::make_shared<ByteArray>(12);
    // A side of 1 around (2, 3) spans x from 1.5 to 2.5 and y from 2.5 to 3.5. v runs against y: 1
    // at the lower corners, 0 at the upper.
    PrimitiveData::FillXYUnitPlaneVerticeAndIndices_PT(vertices, indices, 1.0f, Vector2(2, 3), false);
    EXPECT_EQ(floatsOf(*vertices),
              (std::vector<float>{1.5f, 2.5f, 0, 0, 1, 2.5f, 2.5f, 0, 1, 1, 2.5f, 3.5f, 0, 1, 0, 1.5f, 3.5f, 0, 0, 0}));
    EXPECT_EQ(shortsOf(*indices), kPlane);

    auto wide = std::make_shared<ByteArray>(96);
    auto outlined = std::make_shared<ByteArray>(28);
    // This layout adds w = 1, so a vertex has six floats. The 2.0f scales only the texture
    // coordinates, which now reach 2; the corners stay at plus and minus 0.5.
    PrimitiveData::FillXYUnitPlaneVerticeAndIndices_P4T2(wide, outlined, 2.0f, Vector2(0, 0), true);
    EXPECT_EQ(floatsOf(*wide), (std::vector<float>{-0.5f, -0.5f, 0, 1, 0, 2, 0.5f, -0.5f, 0, 1, 2, 2,
                                                   0.5f, 0.5f, 0, 1, 2, 0, -0.5f, 0.5f, 0, 1, 0, 0}));
    EXPECT_EQ(shortsOf(*outlined), kPlaneWithOutline);
}

TEST(PrimitiveData, UnitPlaneAppendsAtThePositionsAndOverflowsUndersizedArrays) {
    // Room for one extra float and one extra index, so a fill that restarted at byte 0 would
    // overwrite the 9s.
    auto vertices = std::make_shared<ByteArray>(84);
    auto indices = std::make_shared<ByteArray>(14);
    vertices->writeFloat32(9.0f);
    indices->writeUint16(9);
    PrimitiveData::FillXYUnitPlaneVerticeAndIndices_PT(vertices, indices, 1.0f, Vector2(2, 3), false);
    EXPECT_EQ(floatsOf(*vertices)[0], 9.0f);
    EXPECT_EQ(floatsOf(*vertices)[1], 1.5f);
    EXPECT_EQ(shortsOf(*indices), (std::vector<std::uint16_t>{9, 0, 2, 3, 0, 1, 2}));

    // Twelve bytes hold the six triangle indices but not the 28 bytes needed with the outline. The
    // vertex array has its full 96 bytes, so only the indices can overflow.
    auto small = std::make_shared<ByteArray>(12);
    EXPECT_THROW(PrimitiveData::FillXYUnitPlaneVerticeAndIndices_P4T2(std::make_shared<ByteArray>(96), small, 1.0f,
                                                                      Vector2(0, 0), true),
                 std::out_of_range);
}

TEST(PrimitiveData, UnitPlaneIntoBuffersUploadsFourVerticesAndItsIndices) {
    for (bool outline : {false, true}) {
        auto vertices = std::make_shared<RecordingVertexBuffer>(4, 20);
        // Both capacities exceed the 14 or 6 indices written, so the exact comparison below also
        // shows that the unused tail is not uploaded.
        auto indices = std::make_shared<RecordingIndexBuffer>(outline ? 16 : 8, 2);
        PrimitiveData::FillXYUnitPlaneVerticeAndIndices_PT(vertices, indices, 1.0f, Vector2(2, 3), outline);
        EXPECT_EQ(vertices->uploaded.count, 4u);
        EXPECT_EQ(vertices->uploaded.offset, 0u);
        EXPECT_EQ(floatsOf(vertices->uploaded)[5], 2.5f);
        EXPECT_EQ(shortsOf(indices->uploaded), outline ? kPlaneWithOutline : kPlane);
    }
    auto vertices = std::make_shared<RecordingVertexBuffer>(4, 24);
    auto indices = std::make_shared<RecordingIndexBuffer>(8, 2);
    PrimitiveData::FillXYUnitPlaneVerticeAndIndices_P4T2(vertices, indices, 1.0f, Vector2(0, 0), false);
    EXPECT_EQ(floatsOf(vertices->uploaded).size(), 24u);
    EXPECT_EQ(floatsOf(vertices->uploaded)[3], 1.0f);
}

TEST(PrimitiveData, TwoDimensionalVertices) {
    std::vector<Vector2> const points = {{1, 2}, {3, 4}, {5, 6}};
    RecordingVertexBuffer buffer(4, 20);
    // The single texture coordinate and the depth 7 are repeated for each point. The result is the
    // number of vertices written, not the capacity of 4.
    EXPECT_EQ(PrimitiveData::Write2dVerticesToVertexBufferPT(&buffer, points, Vector2(0.5f, 0.25f), 7.0f, true), 3u);
    EXPECT_EQ(floatsOf(buffer.uploaded),
              (std::vector<float>{1, 2, 7, 0.5f, 0.25f, 3, 4, 7, 0.5f, 0.25f, 5, 6, 7, 0.5f, 0.25f}));

    // Point by point texture coordinates; uneven ranges stop at the shorter.
    std::vector<Vector2> const uvs = {{0, 1}, {1, 0}};
    RecordingVertexBuffer paired(4, 20);
    EXPECT_EQ(PrimitiveData::Write2dVerticesToVertexBufferPT(&paired, points, uvs, 0.0f, true), 2u);
    EXPECT_EQ(floatsOf(paired.uploaded), (std::vector<float>{1, 2, 0, 0, 1, 3, 4, 0, 1, 0}));
    EXPECT_EQ(PrimitiveData::Write2dVerticesToVertexBufferPT(&paired, std::span(points).first(1), uvs, 0.0f, true),
              1u);

    // Without upload nothing reaches the buffer; past its size is an overflow.
    RecordingVertexBuffer untouched(4, 20);
    EXPECT_EQ(PrimitiveData::Write2dVerticesToVertexBufferPT(&untouched, points, uvs, 0.0f, false), 2u);
    EXPECT_EQ(untouched.uploaded.calls, 0);
    // Three vertices need 60 bytes; this buffer has 2 * 20 = 40.
    RecordingVertexBuffer tiny(2, 20);
    EXPECT_THROW(PrimitiveData::Write2dVerticesToVertexBufferPT(&tiny, points, Vector2(0, 0), 0.0f, true),
                 std::out_of_range);
}

TEST(PrimitiveData, TwoDimensionalIndices) {
    // 70000 does not fit in 16 bits, and the buffer's element size decides what becomes of it: two
    // bytes keep the low half, 70000 - 65536 = 4464, while four bytes keep the whole value.
    std::vector<PrimitiveData::Triangle> const triangles = {{0, 1, 2}, {2, 3, 70000}};
    RecordingIndexBuffer narrow(8, 2);
    EXPECT_EQ(PrimitiveData::Write2dTriangleIndicesToIndexBuffer(&narrow, triangles, true), 6u);
    EXPECT_EQ(shortsOf(narrow.uploaded), (std::vector<std::uint16_t>{0, 1, 2, 2, 3, 70000 & 0xFFFF}));
    RecordingIndexBuffer wide(8, 4);
    EXPECT_EQ(PrimitiveData::Write2dTriangleIndicesToIndexBuffer(&wide, triangles, true), 6u);
    std::vector<std::uint32_t> words(6);
    std::memcpy(words.data(), wide.uploaded.bytes.data(), 24);
    EXPECT_EQ(words, (std::vector<std::uint32_t>{0, 1, 2, 2, 3, 70000}));

    // A ring of n points gives 2n indices, the last point joined back to the first: 5-6, 6-7, 7-5.
    std::vector<std::uint32_t> const ring = {5, 6, 7};
    RecordingIndexBuffer lines(8, 2);
    EXPECT_EQ(PrimitiveData::Write2dLineIndicesToIndexBuffer(&lines, ring, true), 6u);
    EXPECT_EQ(shortsOf(lines.uploaded), (std::vector<std::uint16_t>{5, 6, 6, 7, 7, 5}));
    RecordingIndexBuffer none(8, 2);
    // Two points are too few for a ring, so nothing is written or uploaded.
    EXPECT_EQ(PrimitiveData::Write2dLineIndicesToIndexBuffer(&none, std::span(ring).first(2), true), 0u);
    EXPECT_EQ(none.uploaded.calls, 0);
}

TEST(PrimitiveData, SpriteQuads) {
    Vector2 const pa(1, 2), pb(3, 4), ta(0.25f, 0.5f), tb(0.75f, 1.0f);
    Vector4 const anchor(10, 20, 30, 1);
    // Four vertices of eight floats: the anchor, the corner x y, then u v. The corners go (pa.x,
    // pb.y), pa, (pb.x, pa.y), pb, and ta and tb are combined the same way.
    auto bytes = std::make_shared<ByteArray>(128);
    PrimitiveData::FillSpriteQuadVertices(bytes, anchor, pa, pb, ta, tb);
    EXPECT_EQ(floatsOf(*bytes), (std::vector<float>{10, 20, 30, 1, 1, 4, 0.25f, 1.0f,  //
                                                    10, 20, 30, 1, 1, 2, 0.25f, 0.5f,  //
                                                    10, 20, 30, 1, 3, 2, 0.75f, 0.5f,  //
                                                    10, 20, 30, 1, 3, 4, 0.75f, 1.0f}));

    // A quarter turn about z after scaling by (2, 1), then moved by (100, 0).
    float const h = std::sqrt(0.5f);
    auto turned = std::make_shared<ByteArray>(128);
    PrimitiveData::FillSpriteTransformQuadVertices(turned, anchor, pa, pb, ta, tb, Vector2(100, 0), Vector2(2, 1),
                                                   PrimitiveData::Quaternion(0, 0, h, h));
    auto const t = floatsOf(*turned);
    // Corner 0 is (1, 4): scaling gives (2, 4), the turn (-4, 2), the move (96, 2). Turning before
    // scaling would end at (92, 1), so the order matters.
    float const expected[4][2] = {{100 - 4, 2}, {100 - 2, 2}, {100 - 2, 6}, {100 - 4, 6}};
    for (int v = 0; v < 4; ++v) {
        EXPECT_NEAR(t[v * 8 + 4], expected[v][0], 1e-4f) << v;
        EXPECT_NEAR(t[v * 8 + 5], expected[v][1], 1e-4f) << v;
    }

    // There is no anchor here and the colour is four bytes, so a vertex takes 16 + 4 = 20 bytes.
    ByteArray coloured(80);
    EXPECT_EQ(PrimitiveData::FillSpriteQuadVertices_P4Cb4(&coloured, pa, pb, ta, tb, varmo::image::Color(0x11223344u)),
              4u);
    // Fatal, because the next lines read through raw pointers and need these bytes to exist.
    ASSERT_EQ(coloured.getLength(), 80u);
    EXPECT_EQ(floatsOf(coloured.getBegin(), 16), (std::vector<float>{1, 4, 0.25f, 1.0f}));
    // The colour follows vertex 0's four floats, highest byte first.
    EXPECT_EQ(std::vector<std::uint8_t>(coloured.getBegin() + 16, coloured.getBegin() + 20),
              (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44}));
}

TEST(PrimitiveData, SpriteQuadIndices) {
    auto bytes = std::make_shared<ByteArray>(24);
    PrimitiveData::FillSpriteQuadIndices(bytes, 2);
    EXPECT_EQ(shortsOf(*bytes), (std::vector<std::uint16_t>{0, 1, 2, 2, 0, 3, 4, 5, 6, 6, 4, 7}));
    auto empty = std::make_shared<ByteArray>(0);
    PrimitiveData::FillSpriteQuadIndices(empty, 0);
    EXPECT_EQ(empty->getLength(), 0u);
    // Quad 16384 starts at vertex 65536, which wraps to 0 in 16 bits.
    auto many = std::make_shared<ByteArray>(16385 * 12);
    PrimitiveData::FillSpriteQuadIndices(many, 16385);
    auto const all = shortsOf(*many);
    EXPECT_EQ(std::vector<std::uint16_t>(all.end() - 6, all.end()), (std::vector<std::uint16_t>{0, 1, 2, 2, 0, 3}));
}

TEST(PrimitiveData, ArcDegreesFoldAtHalfATurn) {
    float const pi = static_cast<float>(varmo::math::PI);
    // From 180 upwards a full turn is subtracted: 270 becomes -90. The bound itself folds, so 180
    // gives -pi, while 179 stays positive.
    EXPECT_FLOAT_EQ(getArcDegreeToRadian(270.0f), -pi / 2);
    EXPECT_FLOAT_EQ(getArcDegreeToRadian(180.0f), -pi);
    EXPECT_FLOAT_EQ(getArcDegreeToRadian(90.0f), pi / 2);
    EXPECT_FLOAT_EQ(getArcDegreeToRadian(179.0f), 179.0f * pi / 180.0f);
    EXPECT_TRUE(std::isnan(getArcDegreeToRadian(std::nanf(""))));
}

TEST(PrimitiveData, EmptyShapeHasNoMeshes) {
    auto shape = PrimitiveData::MakeEmptyShape(nullptr);
    ASSERT_NE(shape, nullptr);
    EXPECT_TRUE(shape->getMeshes().empty());
    // The first shape is still alive, so its address cannot be reused and a different pointer
    // proves a new object.
    EXPECT_NE(PrimitiveData::MakeEmptyShape(nullptr), shape);
}

}  // namespace
