/*
 * Checks what ShapeFactory hands out, above all which objects are new and which are shared. Shared
 * pointers compare by address, so EXPECT_EQ on them means the same object and EXPECT_NE a separate
 * one. Chunks and partition nodes made from a bound type take their volume from BoundFactory.
 * Index lists are taken over from the caller, while vertex lists are either taken over or shared
 * between chunks.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "varmo/graphics/renderable/RenderableMeshpart.h"
#include "varmo/physics/bound/AxisAlignedBoundingBox.h"
#include "varmo/physics/chunk/Chunk.h"
#include "varmo/physics/factory/BoundFactory.h"
#include "varmo/scene/factory/ShapeFactory.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/mesh/Mesh.h"
#include "varmo/scene/node/shape/Shape.h"
#include "varmo/scene/terrain/TileNodeBase.h"

namespace varmo::scene {
namespace {

using factory::ShapeFactory;
using Vertex = math::algebra::Vector4T<float, float>;

TEST(ShapeFactory, EveryCallMakesAFreshEmptyObject) {
    auto shape = ShapeFactory::CreateShape();
    auto otherShape = ShapeFactory::CreateShape();
    EXPECT_NE(shape, otherShape);
    EXPECT_NE(std::dynamic_pointer_cast<node::shape::Shape>(shape), nullptr);
    EXPECT_TRUE(shape->getMeshes().empty());

    auto mesh = ShapeFactory::CreateMesh();
    EXPECT_NE(mesh, ShapeFactory::CreateMesh());
    EXPECT_NE(std::dynamic_pointer_cast<mesh::Mesh>(mesh), nullptr);
    EXPECT_TRUE(mesh->getChunks().empty());
    EXPECT_TRUE(mesh->getRenderables().empty());

    auto renderable = ShapeFactory::CreateRenderable();
    auto otherRenderable = ShapeFactory::CreateRenderable();
    EXPECT_NE(renderable, otherRenderable);
    EXPECT_NE(std::dynamic_pointer_cast<graphics::renderable::RenderableMeshpart>(renderable), nullptr);
    // A renderable comes with a material of its own, so recolouring one leaves the other alone. It
    // belongs to no mesh until it is added to one.
    ASSERT_NE(renderable->getMaterial(), nullptr);
    EXPECT_NE(renderable->getMaterial(), otherRenderable->getMaterial());
    EXPECT_EQ(renderable->getMesh(), nullptr);
}

TEST(ShapeFactory, ChunksOfABoundTypeTakeTheBoundFactoryVolume) {
    auto first = ShapeFactory::CreateChunk(0);
    // For type 0 BoundFactory returns the same volume on each call, so the two chunks differ but
    // their bound does not. Changing that bound through one chunk would therefore reach the other.
    // Type 2 below yields a new box each time.
    auto second = ShapeFactory::CreateChunk(0);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->getBound(), second->getBound());
    EXPECT_EQ(first->getBound(), physics::factory::BoundFactory::CreateBoundingVolume(0));

    auto box = ShapeFactory::CreateChunk(2);
    auto otherBox = ShapeFactory::CreateChunk(2);
    EXPECT_NE(std::dynamic_pointer_cast<physics::bound::AxisAlignedBoundingBox>(box->getBound()), nullptr);
    EXPECT_NE(box->getBound(), otherBox->getBound());
    EXPECT_TRUE(box->getVertices().empty());
    EXPECT_TRUE(box->getIndices().empty());
}

TEST(ShapeFactory, ArrayChunksTakeOverTheGivenLists) {
    ShapeFactory::VertexList vertices{Vertex(1, 2, 3, 4), Vertex(5, 6, 7, 0)};
    ShapeFactory::IndexList indices{0, 1, 0};
    // The buffer address is noted before the call, because a moved vector keeps its buffer while a
    // copy would have another.
    auto const vertexData = vertices.data();
    auto bound = physics::factory::BoundFactory::CreateBoundingVolume(2);

    // The lists go in by pointer and come back empty, so a caller that still needs their content
    // must copy it first. The bound is shared, not copied.
    auto chunk = ShapeFactory::CreateChunk(&vertices, &indices, bound);
    EXPECT_NE(std::dynamic_pointer_cast<physics::chunk::Chunk>(chunk), nullptr);
    EXPECT_TRUE(vertices.empty());
    EXPECT_TRUE(indices.empty());
    ASSERT_EQ(chunk->getVertices().size(), 2u);
    // Taken over, not copied.
    EXPECT_EQ(chunk->getVertices().data(), vertexData);
    EXPECT_EQ(chunk->getIndices(), (ShapeFactory::IndexList{0, 1, 0}));
    EXPECT_EQ(chunk->getBound(), bound);
}

TEST(ShapeFactory, SharedVerticesChunksShareTheVertexList) {
    auto shared = std::make_shared<ShapeFactory::VertexList>(ShapeFactory::VertexList{Vertex(1, 1, 0, 0)});
    ShapeFactory::IndexList firstIndices{0, 0, 0};
    ShapeFactory::IndexList secondIndices{0};
    auto bound = physics::factory::BoundFactory::CreateBoundingVolume(2);

    // Only the index lists are emptied here. The vertex list stays in the hands of the caller and
    // both chunks, which is why the addresses below are equal.
    auto first = ShapeFactory::CreateSharedVerticesChunk(shared, &firstIndices, bound);
    auto second = ShapeFactory::CreateSharedVerticesChunk(shared, &secondIndices, bound);
    EXPECT_NE(std::dynamic_pointer_cast<physics::chunk::SharedVerticesChunk>(first), nullptr);
    EXPECT_EQ(&first->getVertices(), shared.get());
    EXPECT_EQ(&second->getVertices(), shared.get());
    EXPECT_TRUE(firstIndices.empty());
    EXPECT_TRUE(secondIndices.empty());
    EXPECT_EQ(first->getIndices().size(), 3u);
    EXPECT_EQ(second->getIndices().size(), 1u);
    EXPECT_EQ(first->getBound(), bound);
    // A vertex added through the caller's pointer shows up in the chunk at once, since the chunk
    // refers to the list and holds no copy.
    shared->push_back(Vertex(2, 2, 0, 0));
    EXPECT_EQ(second->getVertices().size(), 2u);
}

TEST(ShapeFactory, PartitionNodesWrapAFreshVolume) {
    auto node = ShapeFactory::CreatePartitionNode(2);
    auto other = ShapeFactory::CreatePartitionNode(2);
    EXPECT_NE(std::dynamic_pointer_cast<terrain::DefaultTileNode>(node), nullptr);
    EXPECT_TRUE(node->isLeaf());
    EXPECT_NE(std::dynamic_pointer_cast<physics::bound::AxisAlignedBoundingBox>(node->getBound()), nullptr);
    EXPECT_NE(node->getBound(), other->getBound());
    // Type 0 again gives the one shared volume, so two nodes of that type do not have separate
    // bounds.
    EXPECT_EQ(ShapeFactory::CreatePartitionNode(0)->getBound(),
              physics::factory::BoundFactory::CreateBoundingVolume(0));
}

}  // namespace
}  // namespace varmo::scene
