/*
 * Stores the parts of a drawable mesh and ties them back to it: chunks, renderables and the
 * physics model are each told that this is their mesh when they are set. Vertex buffers are filed
 * by semantic, so one buffer may sit in several slots. The frustum test reads the bound taken from
 * the current model, and updateTransform has that model refresh it. The counts follow the lists on
 * each set or add, but can be lowered separately.
 */
#include "varmo/scene/mesh/Mesh.h"

#include <algorithm>

#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/buffer/VertexComponent.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/physics/IPhysicsModel.h"
#include "varmo/physics/bound/IBoundingVolume.h"
#include "varmo/physics/chunk/IChunk.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/scene/traverser/IShapeCollector.h"

namespace varmo::scene::mesh {

namespace {

// getVertices returns a reference, so its null answer needs an object that outlives the call; a
// temporary would dangle.
std::shared_ptr<graphics::buffer::IVertexBuffer> const kNoVertices;

}  // namespace

void Mesh::extractRenderable(traverser::IShapeCollector* collector) {
    for (auto const& renderable : _renderables) {
        collector->addRenderable(renderable);
    }
}

void Mesh::updateTransform() {
    if (_physicsModel) {
        _physicsModel->updateModelBound();
    }
}

bool Mesh::isInFrustum(math::primitive::FrustumT<double, double> const& frustum) const {
    return _bound && _bound->isInFrustum(frustum);
}

void Mesh::setChunks(ChunkList const& chunks) {
    // A caller may pass back the list from getChunks(); then only the mesh links and the count are
    // renewed. The entries must not be null, as each is dereferenced below.
    if (&chunks != &_chunks) {
        _chunks = chunks;
    }
    for (auto const& chunk : _chunks) {
        chunk->setMesh(this);
    }
    _chunkCount = static_cast<int>(_chunks.size());
}

void Mesh::setRenderables(RenderableList const& renderables) {
    if (&renderables != &_renderables) {
        _renderables = renderables;
    }
    for (auto const& renderable : _renderables) {
        renderable->setMesh(this);
    }
    _renderableCount = static_cast<int>(_renderables.size());
}

// Limits the reported count without touching the list. With 5 renderables, a count of 3 gives 3
// and a count of 9 gives 5. The limit does not last: the next setRenderables or addRenderable puts
// the count back to the full size.
void Mesh::setRenderableMaxCount(int count) {
    _renderableCount = std::min(count, static_cast<int>(_renderables.size()));
}

void Mesh::setChunkMaxCount(int count) {
    _chunkCount = std::min(count, static_cast<int>(_chunks.size()));
}

void Mesh::addChunk(std::shared_ptr<physics::chunk::IChunk> const& chunk) {
    _chunks.push_back(chunk);
    chunk->setMesh(this);
    _chunkCount = static_cast<int>(_chunks.size());
}

void Mesh::addRenderable(std::shared_ptr<graphics::renderable::IRenderable> const& renderable) {
    _renderables.push_back(renderable);
    renderable->setMesh(this);
    _renderableCount = static_cast<int>(_renderables.size());
}

std::shared_ptr<graphics::buffer::IVertexBuffer> const& Mesh::getVertices(
    graphics::buffer::VertexSemantic semantic) const {
    auto const slot = static_cast<std::size_t>(semantic);
    return slot < _vertices.size() ? _vertices[slot] : kNoVertices;
}

// A buffer holding two semantics lands in both slots and is shared by them. A null buffer, or one
// without a layout, changes nothing, so slots are emptied through dropBuffers or reset instead.
void Mesh::setVertices(std::shared_ptr<graphics::buffer::IVertexBuffer> const& buffer) {
    if (!buffer || !buffer->getVertexComponent()) {
        return;
    }
    for (auto const& attribute : buffer->getVertexComponent()->getVertexAttributes()) {
        // A semantic no program input can have is never asked for.
        auto const slot = static_cast<std::size_t>(attribute.semantic);
        if (slot < _vertices.size()) {
            _vertices[slot] = buffer;
        }
    }
}

math::algebra::Matrix4T<double, double> const& Mesh::getModelTransform() const {
    if (_shape == nullptr) {
        return math::algebra::Matrix4T<double, double>::Identity();
    }
    return _shape->getAbsoluteModelTransform();
}

void Mesh::setPhysicsModel(std::shared_ptr<physics::IPhysicsModel> const& model) {
    _physicsModel = model;
    // Dropped before the null test, so that clearing the model also clears the bound and the mesh
    // stops passing the frustum test.
    _bound.reset();
    if (_physicsModel) {
        _bound = _physicsModel->getBound();
        _physicsModel->setMesh(this);
    }
}

void Mesh::reset() {
    _physicsModel.reset();
    _bound.reset();
    _indices.reset();
    _renderables.clear();
    _chunks.clear();
    _vertices.fill(nullptr);
}

}  // namespace varmo::scene::mesh
