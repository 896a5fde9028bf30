// The raster-mesh builder: collision vertices and per-entity collision
// indices read from the mesh bytes, draw ranges with texture references, and
// textures and labels carried into the shape data.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "varmo/base/container/ByteArray.h"
#include "varmo/geometry/builder/RasterMeshDataBuilder.h"
#include "varmo/geometry/serialization/w8q/TileShapeDataBase.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/image/ImageData.h"
#include "varmo/scene/label/Labels.h"

// Named inside: the file shares a unity batch with the other builder tests.
namespace {
namespace raster_builder_test {

using varmo::base::container::ByteArray;
using varmo::geometry::builder::MeshVertexData;
using varmo::geometry::builder::RasterMeshData;
using varmo::geometry::builder::RasterMeshDataBuilder;
using varmo::geometry::serialization::w8q::RasterMeshShapeData;

std::shared_ptr<ByteArray> arrayOf(void const* data, std::size_t size) {
    auto array = std::make_shared<ByteArray>(static_cast<unsigned>(size));
    array->writeBuffer(data, static_cast<unsigned>(size));
    // Writing leaves the position behind the data, so it is set back to 0. Tests check that a
    // build leaves it there too.
    array->setPosition(0);
    return array;
}

// `count` 12-byte records: four 16-bit position values 10i + 1 .. 10i + 4,
// then two texture coordinates that the collision read must not see.
MeshVertexData mesh(unsigned count, std::vector<std::uint16_t> const& indices) {
    std::vector<std::int16_t> records;
    for (unsigned i = 0; i < count; ++i) {
        for (int k = 1; k <= 4; ++k) {
            // Record 0 holds 1 to 4, record 1 holds 11 to 14, and so on, so each value names both
            // its record and its place in it.
            records.push_back(static_cast<std::int16_t>(10 * i + k));
        }
        // Negative markers in place of texture coordinates: a read with the wrong stride would
        // bring them in among positions, which are all positive.
        records.push_back(-1);
        records.push_back(-2);
    }
    MeshVertexData m;
    m.vertexSize = 12;
    m.vertexCount = count;
    m.indexCount = static_cast<std::uint32_t>(indices.size());
    // Array sizes are in bytes, hence the factor 2 for 16-bit elements, here and for the indices.
    m.vertices = arrayOf(records.data(), records.size() * 2);
    m.indices = arrayOf(indices.data(), indices.size() * 2);
    return m;
}

RasterMeshData input() {
    RasterMeshData in;
    in.vertexLayout = varmo::graphics::buffer::VertexComponentPreset::GetPs4Ts2Vertex();
    // Tests compare this key with the one in the shape data, so a change here has to be made there
    // as well.
    in.tileKey = {9, 1, 2};
    return in;
}

// `T` is the type in which collision positions are read from the vertex bytes, with short matching
// the records of mesh(). Exceptions from the builder pass through to the caller.
template <class T = short>
std::shared_ptr<RasterMeshShapeData> build(RasterMeshData const& in) {
    return std::dynamic_pointer_cast<RasterMeshShapeData>(RasterMeshDataBuilder<T>::BuildRasterMeshData(in));
}

TEST(RasterMeshDataBuilder, SixteenBitMemberReadsCollisionVerticesFromEachRecordsStart) {
    auto in = input();
    std::vector<std::uint16_t> indices(12);
    for (std::uint16_t i = 0; i < 12; ++i) {
        // Twelve indices running 0, 1, 2, 3 three times, so an index value differs from its
        // position from 4 on and the two cannot be confused.
        indices[i] = static_cast<std::uint16_t>(i % 4);
    }
    auto m = mesh(4, indices);
    m.boundMin = {1, 2, 3};
    m.boundMax = {4, 5, 6};
    // The third entity wraps in 16 bits: 65530 + 10 is 65540, which becomes 4. That end lies below
    // the offset, so nothing is read and the build does not throw, although the offset is far past
    // the twelve indices.
    m.entities = {{0, 3, {0, 0, 0}, {1, 1, 1}, {}}, {6, 3, {}, {}, {}}, {65530, 10, {}, {}, {}}};
    in.meshes["terrain"] = {m};
    auto data = build(in);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->getTileKey(), (varmo::scene::terrain::TileKey{9, 1, 2}));
    auto const& made = data->getMeshes().at("terrain").at(0);
    EXPECT_EQ(made.bufferSet.vertexCount, 4u);
    EXPECT_EQ(made.bufferSet.indexCount, 12u);
    // Compares pointers: the shape data holds the same array as the input, so changing its bytes
    // or position through one is seen through the other.
    EXPECT_EQ(made.bufferSet.vertices, m.vertices) << "shared, not copied";
    EXPECT_EQ(made.boundMin.y, 2.0f);
    EXPECT_EQ(made.boundMax.z, 6.0f);
    auto const& entities = made.bufferSet.entities;
    ASSERT_EQ(entities.size(), 3u);
    auto const& vertices = *entities[0].collisionVertices;
    ASSERT_EQ(vertices.size(), 4u);
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(vertices[i], (varmo::math::algebra::Vector4T<float, float>(10.0f * i + 1, 10.0f * i + 2,
                                                                              10.0f * i + 3, 10.0f * i + 4)))
            << i;
    }
    // Also a pointer comparison. The vertices are read once for a mesh and each entity refers to
    // that list, while collision indices belong to the entity.
    EXPECT_EQ(entities[1].collisionVertices, entities[0].collisionVertices) << "one list per mesh";
    EXPECT_EQ(entities[0].collisionIndices, (std::vector<std::uint16_t>{0, 1, 2}));
    // Positions 6 to 8 of the indices.
    EXPECT_EQ(entities[1].collisionIndices, (std::vector<std::uint16_t>{2, 3, 0}));
    // The end wraps below the offset.
    EXPECT_TRUE(entities[2].collisionIndices.empty());
    EXPECT_EQ(entities[0].boundMax, (varmo::math::algebra::Vector3T<float, float>(1, 1, 1)));
    // The collision reads must not show in the shared arrays' positions.
    EXPECT_EQ(m.vertices->getPosition(), 0u);
    EXPECT_EQ(m.indices->getPosition(), 0u);
}

TEST(RasterMeshDataBuilder, DrawRangesReferToTheirTexturesInOrder) {
    auto in = input();
    auto m = mesh(3, {0, 1, 2});
    // Textures 2 and 5 are not in the input's texture map. The references are made from the ids
    // alone, so a draw may name a texture that the tile does not hold.
    m.renderables = {{0, 3, {2, 5}}, {1, 2, {}}};
    in.meshes["terrain"] = {m};
    auto const data = build(in);
    auto const& renderables = data->getMeshes().at("terrain").at(0).bufferSet.renderables;
    ASSERT_EQ(renderables.size(), 2u);
    ASSERT_EQ(renderables[0].textures.size(), 2u);
    EXPECT_EQ(renderables[0].textures[0].kind, 0);
    EXPECT_EQ(renderables[0].textures[0].id, 2u);
    EXPECT_EQ(renderables[0].textures[1].kind, 0);
    EXPECT_EQ(renderables[0].textures[1].id, 5u);
    EXPECT_EQ(renderables[0].indexLength, 3u);
    EXPECT_EQ(renderables[1].indexOffset, 1u);
    EXPECT_TRUE(renderables[1].textures.empty());
    // The input's draws carry just offset, length and texture ids, so parameters and styles stay
    // empty in the result.
    EXPECT_TRUE(renderables[0].parameters.empty());
    EXPECT_EQ(renderables[0].styles, nullptr);
}

TEST(RasterMeshDataBuilder, TexturesLabelsAndMeshOrderAreCarried) {
    auto in = input();
    auto image = std::make_shared<varmo::image::ImageData>(2u, 2u, varmo::image::PixelFormat::RGB565);
    in.textures[7] = {image, 1, {1, 2, 3, 4}};
    // A texture without an image, as left by one that could not be decoded, must still arrive as
    // an entry.
    in.textures[2] = {nullptr, 0, {0, 0, 0, 0}};
    in.labels["poi"] = std::make_shared<varmo::scene::label::Labels>();
    in.meshes["b"] = {mesh(1, {0, 0, 0})};
    // Two meshes of one name with different vertex counts, 2 and 3, so the checks below can see
    // that their order is kept.
    in.meshes["a"] = {mesh(2, {0, 1, 1}), mesh(3, {0, 1, 2})};
    auto const data = build(in);
    ASSERT_EQ(data->getTextures().size(), 2u);
    auto const& texture = data->getTextures().at(7);
    EXPECT_EQ(texture.image, image);
    EXPECT_EQ(texture.kind, 1u);
    // The parameters are bytes in the input and 16-bit values in the shape data; widening must
    // keep their values and order.
    EXPECT_EQ(texture.parameters, (std::array<std::uint16_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(data->getTextures().at(2).image, nullptr);
    EXPECT_EQ(data->getLabels().at("poi"), in.labels.at("poi"));
    ASSERT_EQ(data->getMeshes().size(), 2u);
    auto const& a = data->getMeshes().at("a");
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].bufferSet.vertexCount, 2u);
    EXPECT_EQ(a[1].bufferSet.vertexCount, 3u);
    EXPECT_EQ(data->getMeshes().at("b").size(), 1u);
}

TEST(RasterMeshDataBuilder, EmptyInputGivesEmptyShapeDataWithItsKey) {
    auto const data = build(input());
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->getMeshes().empty());
    EXPECT_TRUE(data->getTextures().empty());
    EXPECT_EQ(data->getTileKey(), (varmo::scene::terrain::TileKey{9, 1, 2}));
}

// Reads past a mesh's bytes end the build the way reading past a tile does.
TEST(RasterMeshDataBuilder, CollisionReadsPastTheMeshBytesThrowOutOfRange) {
    {
        auto in = input();
        auto m = mesh(3, {0, 1, 2});
        // Covers positions 1 to 3 of an index list that ends at position 2, so the third read runs
        // out of bytes.
        m.entities = {{1, 3, {}, {}, {}}};
        in.meshes["terrain"] = {m};
        EXPECT_THROW(build(in), std::out_of_range) << "entity past the indices";
    }
    {
        // Four floats do not fit the last 12-byte record.
        auto in = input();
        // Three records make 36 bytes. The last starts at 24 and four floats from there would end
        // at 40. No entity is needed for this to throw, because the vertices are read for the mesh
        // itself.
        in.meshes["terrain"] = {mesh(3, {0, 1, 2})};
        EXPECT_THROW(build<float>(in), std::out_of_range) << "float member";
        // Replaces the list from the case above, leaving one mesh with neither vertices nor
        // indices.
        in.meshes["terrain"] = {mesh(0, {})};
        EXPECT_NO_THROW(build<float>(in)) << "no vertex, nothing to read";
    }
}

}  // namespace raster_builder_test
}  // namespace
