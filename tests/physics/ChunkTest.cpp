#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "varmo/physics/bound/AxisAlignedBoundingBox.h"
#include "varmo/physics/chunk/Chunk.h"

namespace {

using varmo::physics::bound::AxisAlignedBoundingBox;
using varmo::physics::chunk::Chunk;
using varmo::physics::chunk::IChunk;
using varmo::physics::chunk::SharedVerticesChunk;
using V3 = varmo::math::algebra::Vector3T<double, double>;
using Vertex = IChunk::Vertex;

// A mesh pointer is only stored, never followed.
varmo::physics::ICollisionMesh const* someMesh() {
    static int placeholder;
    return reinterpret_cast<varmo::physics::ICollisionMesh const*>(&placeholder);
}

TEST(ChunkTest, ResetForgetsPlacementButKeepsIdGeometryAndBound) {
    auto bound = std::make_shared<AxisAlignedBoundingBox>();
    Chunk chunk(bound);
    chunk.setVertices({Vertex(1, 1, 1, 0)});
    chunk.setIndices({0, 0, 0});
    chunk.setMesh(someMesh());
    chunk.setIndexOffset(30);
    chunk.setIndexLength(9);
    chunk.setTagInfo(0, "zone");
    chunk.setTagInfo(7, "link");
    chunk.setName("building");
    chunk.setId("b-17");

    chunk.reset();
    EXPECT_EQ(chunk.getMesh(), nullptr);
    EXPECT_EQ(chunk.getIndexOffset(), 0u);
    EXPECT_EQ(chunk.getIndexLength(), 0u);
    EXPECT_EQ(chunk.getName(), "");
    EXPECT_EQ(chunk.getTagInfo(0), "");
    EXPECT_EQ(chunk.getTagInfo(7), "");
    EXPECT_EQ(chunk.getId(), "b-17");
    EXPECT_EQ(chunk.getVertices().size(), 1u);
    EXPECT_EQ(chunk.getIndices().size(), 3u);
    EXPECT_EQ(chunk.getBound(), bound);
    EXPECT_EQ(bound->getMax(), V3(1, 1, 1));
}

TEST(ChunkTest, TagsStoreReplaceAndAnswerEmptyForMissingKeys) {
    Chunk chunk(std::make_shared<AxisAlignedBoundingBox>());
    std::string const& missing = chunk.getTagInfo(3);
    EXPECT_EQ(missing, "");
    chunk.setTagInfo(1, "a");
    chunk.setTagInfo(1, "b");
    EXPECT_EQ(chunk.getTagInfo(1), "b");
    // A lookup inserts nothing: every missing key shares one empty text.
    EXPECT_EQ(&chunk.getTagInfo(3), &missing);
    EXPECT_EQ(&chunk.getTagInfo(4), &missing);
}

TEST(ChunkTest, MadeFromVectorsTakesThemOverAndLeavesTheBoundUntilSetVertices) {
    auto bound = std::make_shared<AxisAlignedBoundingBox>();
    bound->fromExtremes(V3(-5, -5, -5), V3(5, 5, 5));
    std::vector<Vertex> vertices{Vertex(1, 2, 3, 4), Vertex(-1, 0, 0, 0)};
    std::vector<std::uint16_t> indices{0, 1, 1};
    Chunk chunk(&vertices, &indices, bound);
    EXPECT_TRUE(vertices.empty());
    EXPECT_TRUE(indices.empty());
    ASSERT_EQ(chunk.getVertices().size(), 2u);
    EXPECT_EQ(chunk.getIndices().size(), 3u);
    EXPECT_EQ(bound->getMin(), V3(-5, -5, -5));
    EXPECT_EQ(bound->getMax(), V3(5, 5, 5));

    // Given its own list, it still rebuilds the bound; w is a height on z.
    chunk.setVertices(chunk.getVertices());
    EXPECT_EQ(chunk.getVertices().size(), 2u);
    EXPECT_EQ(bound->getMin(), V3(-1, 0, 0));
    EXPECT_EQ(bound->getMax(), V3(1, 2, 7));
}

TEST(ChunkTest, SetVerticesRebuildsAndClearResetsTheBound) {
    auto bound = std::make_shared<AxisAlignedBoundingBox>();
    Chunk chunk(bound);
    chunk.setVertices({Vertex(1, 2, 3, 4)});
    EXPECT_EQ(bound->getMin(), V3(1, 2, 7));
    EXPECT_EQ(bound->getMax(), V3(1, 2, 7));
    chunk.setVertices({Vertex(0, 0, 0, 0), Vertex(2, 2, 2, -1)});
    EXPECT_EQ(bound->getMin(), V3(0, 0, 0));
    EXPECT_EQ(bound->getMax(), V3(2, 2, 1));

    chunk.clearVertices();
    EXPECT_TRUE(chunk.getVertices().empty());
    EXPECT_EQ(bound->getCenter(), V3(0, 0, 0));
    EXPECT_FALSE(bound->containPoint(V3(0, 0, 0)));

    chunk.setIndices({1, 2, 3});
    chunk.setIndices(chunk.getIndices());
    EXPECT_EQ(chunk.getIndices().size(), 3u);
    chunk.clearIndices();
    EXPECT_TRUE(chunk.getIndices().empty());
}

TEST(SharedVerticesChunkTest, SetVerticesChangesNothing) {
    auto shared = std::make_shared<std::vector<Vertex>>(std::vector<Vertex>{Vertex(1, 1, 1, 0)});
    auto bound = std::make_shared<AxisAlignedBoundingBox>();
    bound->fromExtremes(V3(0, 0, 0), V3(1, 1, 1));
    SharedVerticesChunk chunk(bound, shared);
    chunk.setVertices({Vertex(9, 9, 9, 9), Vertex(8, 8, 8, 8)});
    ASSERT_EQ(chunk.getVertices().size(), 1u);
    EXPECT_EQ(&chunk.getVertices(), shared.get());
    EXPECT_EQ(bound->getMax(), V3(1, 1, 1));
}

TEST(SharedVerticesChunkTest, ClearVerticesEmptiesTheListForEverySharerButResetsOnlyItsBound) {
    auto shared =
        std::make_shared<std::vector<Vertex>>(std::vector<Vertex>{Vertex(0, 0, 0, 0), Vertex(4, 4, 4, 0)});
    auto firstBound = std::make_shared<AxisAlignedBoundingBox>();
    firstBound->fromExtremes(V3(0, 0, 0), V3(4, 4, 4));
    auto secondBound = std::make_shared<AxisAlignedBoundingBox>();
    secondBound->fromExtremes(V3(0, 0, 0), V3(2, 2, 2));
    std::vector<std::uint16_t> indices{0, 1, 0};
    SharedVerticesChunk first(firstBound, shared);
    SharedVerticesChunk second(shared, &indices, secondBound);
    EXPECT_TRUE(indices.empty());
    EXPECT_EQ(second.getIndices().size(), 3u);

    first.clearVertices();
    EXPECT_TRUE(first.getVertices().empty());
    EXPECT_TRUE(second.getVertices().empty());
    EXPECT_FALSE(firstBound->containPoint(V3(1, 1, 1)));
    EXPECT_EQ(secondBound->getMax(), V3(2, 2, 2));
    EXPECT_TRUE(secondBound->containPoint(V3(1, 1, 1)));
}

}  // namespace

#include "varmo/physics/pick/Collision.h"

namespace {

// Pickers start every query from a new record and compare distances with it.
TEST(CollisionTest, NewRecordIsZeroAndEmpty) {
    varmo::physics::pick::Collision const c;
    EXPECT_EQ(c.triangle[0] + c.triangle[1] + c.triangle[2], 0u);
    EXPECT_EQ(c.distance, 0.0);
    EXPECT_EQ(c.position, V3(0, 0, 0));
    EXPECT_EQ(c.pixelOffset.x, 0.0f);
    EXPECT_EQ(c.pixelOffset.y, 0.0f);
    EXPECT_EQ(c.chunk, nullptr);
    EXPECT_TRUE(c.id.empty() && c.type.empty() && c.groupId.empty());
}

}  // namespace
