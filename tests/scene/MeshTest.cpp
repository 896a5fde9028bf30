/*
 * Checks what a mesh stores, what it reports about its owner and when it counts as visible, for
 * the ordinary mesh and for the label container, which stores no geometry. A shape lends its
 * placement to a mesh through a plain pointer, and the physics side reads that placement through
 * the collision interface, with the identity standing in when there is no owner. Visibility goes
 * through the physics model's bound, so a mesh without a model is out of view. The chunk and
 * renderable counts are kept apart from the lists and can be smaller than them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "scene/ShapeTestSupport.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/renderable/RenderableMeshpart.h"
#include "varmo/physics/chunk/Chunk.h"
#include "varmo/physics/factory/BoundFactory.h"
#include "varmo/physics/ICollisionMesh.h"
#include "varmo/scene/label/Labels.h"
#include "varmo/scene/mesh/LabelContainerMesh.h"
#include "varmo/scene/mesh/Mesh.h"
#include "varmo/scene/node/shape/Shape.h"

namespace varmo::scene {
namespace {

using graphics::buffer::VertexComponentPreset;
using graphics::buffer::VertexSemantic;
using mesh::LabelContainerMesh;
using mesh::Mesh;
using testing::MakeBoxMesh;
using testing::Vector3d;
auto const& kIdentity = math::algebra::Matrix4T<double, double>::Identity();

std::shared_ptr<physics::chunk::IChunk> MakeChunk() {
    return std::make_shared<physics::chunk::Chunk>(physics::factory::BoundFactory::CreateBoundingVolume(2));
}

// A null layout is accepted on purpose; one test uses it to hand the mesh a buffer it cannot file.
std::shared_ptr<graphics::buffer::IVertexBuffer> MakeBuffer(
    std::shared_ptr<graphics::buffer::VertexComponent const> layout) {
    return std::make_shared<test::LayoutVertexBuffer>(std::move(layout));
}

TEST(Mesh, VertexBuffersAreFiledUnderEverySemanticOfTheirLayout) {
    Mesh mesh;
    auto positionAndUv = MakeBuffer(VertexComponentPreset::GetPT());
    auto colour = MakeBuffer(VertexComponentPreset::GetC());
    auto position = MakeBuffer(VertexComponentPreset::GetP());

    mesh.setVertices(positionAndUv);
    EXPECT_EQ(mesh.getVertices(VertexSemantic::Position), positionAndUv);
    EXPECT_EQ(mesh.getVertices(VertexSemantic::Uv), positionAndUv);

    // A later buffer replaces only the semantics it carries.
    mesh.setVertices(colour);
    EXPECT_EQ(mesh.getVertices(VertexSemantic::Color), colour);
    EXPECT_EQ(mesh.getVertices(VertexSemantic::Position), positionAndUv);
    // The buffer with position and uv loses its position entry but stays filed under uv, so after
    // a partial replacement two buffers that both carry positions are in use at once.
    mesh.setVertices(position);
    EXPECT_EQ(mesh.getVertices(VertexSemantic::Position), position);
    EXPECT_EQ(mesh.getVertices(VertexSemantic::Uv), positionAndUv);

    EXPECT_EQ(mesh.getVertices(VertexSemantic::Normal), nullptr);
    // Nothing to file: no buffer, or a buffer without a layout.
    mesh.setVertices(nullptr);
    mesh.setVertices(MakeBuffer(nullptr));
    EXPECT_EQ(mesh.getVertices(VertexSemantic::Position), position);
}

TEST(Mesh, ChunksAndRenderablesPointBackAndSetTheCounts) {
    Mesh mesh;
    auto chunks = std::vector{MakeChunk(), MakeChunk(), MakeChunk()};
    mesh.setChunks(chunks);
    for (auto const& chunk : chunks) {
        EXPECT_EQ(chunk->getMesh(), &mesh);
    }
    EXPECT_EQ(mesh.getChunkCount(), 3);

    struct CountCase {
        int limit;
        int expected;
    };
    // The count is the smaller of the limit and the list size: 10 gives 3, and 2 gives 2. Going
    // from 0 back up to 3 shows that each limit is measured against the list and not against the
    // previous count.
    for (auto const& c : {CountCase{10, 3}, CountCase{2, 2}, CountCase{0, 0}, CountCase{3, 3}}) {
        mesh.setChunkMaxCount(c.limit);
        EXPECT_EQ(mesh.getChunkCount(), c.expected) << "limit " << c.limit;
        EXPECT_EQ(mesh.getChunks().size(), 3u);
    }

    auto extra = MakeChunk();
    // Adding a chunk discards the limit of 1 and sets the count to the full list size, 3 + 1 = 4.
    mesh.setChunkMaxCount(1);
    mesh.addChunk(extra);
    EXPECT_EQ(extra->getMesh(), &mesh);
    EXPECT_EQ(mesh.getChunkCount(), 4);
    // The mesh's own list is kept as it is.
    mesh.setChunkMaxCount(1);
    // The argument may be a reference to the mesh's own list, so an implementation that cleared
    // its list before copying would lose all four chunks. The count returns to the full size here
    // as well.
    mesh.setChunks(mesh.getChunks());
    EXPECT_EQ(mesh.getChunks().size(), 4u);
    EXPECT_EQ(mesh.getChunkCount(), 4);

    std::vector<std::shared_ptr<graphics::renderable::IRenderable>> renderables;
    for (int i = 0; i < 3; ++i) {
        renderables.push_back(std::make_shared<graphics::renderable::RenderableMeshpart>());
    }
    mesh.setRenderables(renderables);
    EXPECT_EQ(mesh.getRenderableCount(), 3);
    mesh.setRenderableMaxCount(10);
    EXPECT_EQ(mesh.getRenderableCount(), 3);
    // The limit of 1 is again undone by the next add, which makes the count 3 + 1 = 4.
    mesh.setRenderableMaxCount(1);
    EXPECT_EQ(mesh.getRenderableCount(), 1);
    auto added = std::make_shared<graphics::renderable::RenderableMeshpart>();
    mesh.addRenderable(added);
    EXPECT_EQ(mesh.getRenderableCount(), 4);
    for (auto const& renderable : mesh.getRenderables()) {
        EXPECT_EQ(renderable->getMesh(), &mesh);
    }
}

TEST(Mesh, ExtractRenderableAddsEveryRenderableWhateverTheCount) {
    Mesh mesh;
    for (int i = 0; i < 3; ++i) {
        mesh.addRenderable(std::make_shared<graphics::renderable::RenderableMeshpart>());
    }
    // The count drops to 1, yet extraction walks the whole list and keeps its order. Limiting the
    // count is no way to hide renderables from a collector.
    mesh.setRenderableMaxCount(1);
    traverser::ShapeCollector collector;
    mesh.extractRenderable(&collector);
    ASSERT_EQ(collector.getRenderableCount(), 3);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(collector.getRenderables()[i], mesh.getRenderables()[i]);
    }
}

TEST(Mesh, ResetKeepsNameOwnerAndCounts) {
    node::shape::Shape shape;
    auto mesh = MakeBoxMesh(0, 0);
    shape.addMesh(mesh);
    mesh->setName("road");
    mesh->setVertices(MakeBuffer(VertexComponentPreset::GetP()));
    mesh->setIndices(nullptr);
    mesh->setChunks({MakeChunk(), MakeChunk(), MakeChunk()});
    mesh->addRenderable(std::make_shared<graphics::renderable::RenderableMeshpart>());
    // Has to come after the chunks are set, since setting them puts the count back to 3.
    mesh->setChunkMaxCount(2);

    mesh->reset();
    EXPECT_TRUE(mesh->getChunks().empty());
    EXPECT_TRUE(mesh->getRenderables().empty());
    EXPECT_EQ(mesh->getVertices(VertexSemantic::Position), nullptr);
    EXPECT_EQ(mesh->getIndices(), nullptr);
    EXPECT_EQ(mesh->getPhysicsModel(), nullptr);
    EXPECT_EQ(mesh->getName(), "road");
    EXPECT_EQ(mesh->getShape(), &shape);
    // Reset empties the lists without touching the counts, so 2 and 1 stand beside empty lists.
    // Code that runs over a mesh after a reset has to go by the size of the list.
    EXPECT_EQ(mesh->getChunkCount(), 2);
    EXPECT_EQ(mesh->getRenderableCount(), 1);
}

TEST(Mesh, FrustumTestGoesThroughThePhysicsModelBound) {
    auto camera = testing::MakeDownLookingCamera();
    auto mesh = MakeBoxMesh(0, 0);
    EXPECT_EQ(mesh->getPhysicsModel()->getMesh(), mesh.get());
    EXPECT_TRUE(mesh->isInFrustum(camera->getFrustum()));
    // Moving the model's bound away moves the mesh out of view.
    mesh->getPhysicsModel()->getBound()->fromExtremes(Vector3d(4000, 0, 0), Vector3d(4100, 100, 10));
    EXPECT_FALSE(mesh->isInFrustum(camera->getFrustum()));
    // The unbounded volume is always in view.
    mesh->setPhysicsModel(
        std::make_shared<test::BoundPhysicsModel>(physics::factory::BoundFactory::CreateBoundingVolume(0)));
    EXPECT_TRUE(mesh->isInFrustum(camera->getFrustum()));
}

TEST(Mesh, WithoutPhysicsModelOrOwnerItIsOutOfViewAtTheIdentity) {
    auto camera = testing::MakeDownLookingCamera();
    Mesh mesh;
    EXPECT_FALSE(mesh.isInFrustum(camera->getFrustum()));
    // With neither a model nor an owner there is nothing to refresh, and the call must still be
    // harmless. Setting a null model is allowed too.
    mesh.updateTransform();
    mesh.setPhysicsModel(nullptr);
    EXPECT_FALSE(mesh.isInFrustum(camera->getFrustum()));
    EXPECT_EQ(mesh.getModelTransform(), kIdentity);

    // A model that drops away after a reset takes the frustum test with it.
    auto boxed = MakeBoxMesh(0, 0);
    boxed->reset();
    EXPECT_FALSE(boxed->isInFrustum(camera->getFrustum()));
}

TEST(Mesh, UpdateTransformRefreshesThePhysicsBound) {
    auto mesh = MakeBoxMesh(0, 0);
    // The cast is unchecked and relies on MakeBoxMesh giving its mesh this kind of model.
    auto& model = static_cast<test::BoundPhysicsModel&>(*mesh->getPhysicsModel());
    // Nothing changes between the two calls, yet both reach the model: the refresh is not skipped
    // for an unmoved mesh.
    mesh->updateTransform();
    mesh->updateTransform();
    EXPECT_EQ(model.boundUpdates, 2);
}

// The physics model places its bound and its hits where the mesh's owner
// stands; a mesh without one must read as the identity placement, or bounds
// of unowned meshes collapse to a point.
TEST(Mesh, PhysicsSeesTheOwningShapesPlacementOrTheIdentity) {
    std::vector<std::pair<char const*, std::shared_ptr<mesh::IMesh>>> const meshes = {
        {"mesh", std::make_shared<Mesh>()},
        {"label container",
         std::make_shared<LabelContainerMesh>(std::make_shared<scene::label::Labels>())},
    };
    for (auto const& [kind, made] : meshes) {
        SCOPED_TRACE(kind);
        // Looks at the mesh through the interface that physics uses, so both mesh kinds are held
        // to the same answers.
        physics::ICollisionMesh const& seen = *made;
        EXPECT_FALSE(seen.hasOwner());
        EXPECT_EQ(seen.getOwnerPosition(), Vector3d::Zero());
        EXPECT_EQ(seen.getOwnerOrientation(), (math::algebra::QuaternionT<double, double>::Identity()));
        EXPECT_EQ(seen.getOwnerScale(), Vector3d(1, 1, 1));
        EXPECT_EQ(seen.getOwnerZOrder(), 0);

        node::shape::Shape shape;
        shape.setPosition(Vector3d(10, -20, 30));
        shape.setScale(Vector3d(2, 3, 4));
        // The components give 0.36 + 0.64 = 1, so this is already a unit quaternion.
        shape.setOrientation(math::algebra::QuaternionT<double, double>(0, 0, 0.6, 0.8));
        shape.setZOrder(7);
        // The setters change the local placement; this carries it into the absolute values that
        // the mesh hands on.
        shape.updateTransform();
        made->setShape(&shape);
        EXPECT_TRUE(seen.hasOwner());
        // Addresses are compared because the mesh must return the shape's own values by reference.
        // A copy would stop following the shape once it moves.
        EXPECT_EQ(&seen.getOwnerPosition(), &shape.getAbsolutePosition());
        EXPECT_EQ(&seen.getOwnerOrientation(), &shape.getAbsoluteOrientation());
        EXPECT_EQ(&seen.getOwnerScale(), &shape.getAbsoluteScale());
        EXPECT_EQ(seen.getOwnerZOrder(), 7);
        // The shape dies at the end of this pass while the mesh lives on in the list, so the plain
        // owner pointer has to be cleared first.
        made->setShape(nullptr);
    }
}

TEST(LabelContainerMesh, IgnoresEverySetterAndAnswersTheSharedEmptyValues) {
    auto labels = std::make_shared<scene::label::Labels>();
    LabelContainerMesh mesh(labels);
    LabelContainerMesh other(labels);

    std::vector<std::function<void(mesh::IMesh&)>> const setters = {
        [](mesh::IMesh& m) { m.setChunks({MakeChunk()}); },
        [](mesh::IMesh& m) { m.addChunk(MakeChunk()); },
        [](mesh::IMesh& m) {
            m.setRenderables({std::make_shared<graphics::renderable::RenderableMeshpart>()});
        },
        [](mesh::IMesh& m) { m.addRenderable(std::make_shared<graphics::renderable::RenderableMeshpart>()); },
        [](mesh::IMesh& m) { m.setVertices(MakeBuffer(VertexComponentPreset::GetPT())); },
        [](mesh::IMesh& m) {
            m.setPhysicsModel(std::make_shared<test::BoundPhysicsModel>(
                physics::factory::BoundFactory::CreateBoundingVolume(0)));
        },
        [](mesh::IMesh& m) { m.setChunkMaxCount(5); },
        [](mesh::IMesh& m) { m.setRenderableMaxCount(5); },
        [](mesh::IMesh& m) { m.updateTransform(); },
    };
    // All setters run on one mesh before anything is checked, so a single one that stored its
    // argument would show up below.
    for (auto const& set : setters) {
        set(mesh);
    }

    auto camera = testing::MakeDownLookingCamera();
    EXPECT_FALSE(mesh.isInFrustum(camera->getFrustum()));
    EXPECT_EQ(mesh.getChunkCount(), 0);
    EXPECT_EQ(mesh.getRenderableCount(), 0);
    // In front of the :: a name is looked up only among namespaces and types, so this means the
    // namespace although a local variable is also called mesh. The getters return references, and
    // the shared empty objects give them something lasting to refer to.
    EXPECT_EQ(&mesh.getChunks(), &mesh::_chunks);
    EXPECT_EQ(&mesh.getRenderables(), &other.getRenderables());
    EXPECT_TRUE(mesh.getChunks().empty());
    EXPECT_TRUE(mesh.getRenderables().empty());
    EXPECT_EQ(&mesh.getVertices(VertexSemantic::Uv), &mesh::_vertices);
    EXPECT_EQ(mesh.getVertices(VertexSemantic::Position), nullptr);
    EXPECT_EQ(&mesh.getIndices(), &other.getIndices());
    EXPECT_EQ(mesh.getIndices(), nullptr);
    EXPECT_EQ(&mesh.getPhysicsModel(), &mesh::_physicsModel);
    EXPECT_EQ(mesh.getPhysicsModel(), nullptr);

    traverser::ShapeCollector collector;
    // Turns the frustum test off, so that the empty result shows there is nothing to extract and
    // not merely nothing in view.
    collector.checkFrustum(false);
    mesh.extractRenderable(&collector);
    EXPECT_EQ(collector.getRenderableCount(), 0);
}

TEST(LabelContainerMesh, KeepsNameAndOwnerAndResetForgetsTheName) {
    LabelContainerMesh mesh(std::make_shared<scene::label::Labels>());
    EXPECT_EQ(mesh.getModelTransform(), kIdentity);
    node::shape::Shape shape;
    mesh.setShape(&shape);
    mesh.setName("labels");
    EXPECT_EQ(mesh.getShape(), &shape);
    // Once owned, the mesh returns the shape's own matrix by reference; before that it answered
    // with the identity.
    EXPECT_EQ(&mesh.getModelTransform(), &shape.getAbsoluteModelTransform());
    // Unlike the ordinary mesh, which keeps its name through a reset, this one clears it. The
    // owner stays in both kinds.
    mesh.reset();
    EXPECT_EQ(mesh.getName(), "");
    EXPECT_EQ(mesh.getShape(), &shape);
}

}  // namespace
}  // namespace varmo::scene
