/*
 * Holds a chunk's vertices in two ways, as its own list or as one shared with other holders, and
 * keeps the bound in step when an own list is set or either is cleared. The constructors take the
 * bound as given and do not fit it to the vertices.
 */
#include "varmo/physics/chunk/Chunk.h"

#include <utility>

#include "varmo/physics/bound/IBoundingVolume.h"

namespace varmo::physics::chunk {

namespace {

// Swapping avoids a copy and leaves the caller's list empty; null gives an empty list.
IChunk::IndexList takeIndices(IChunk::IndexList* indices) {
    IChunk::IndexList taken;
    if (indices != nullptr) {
        taken.swap(*indices);
    }
    return taken;
}

}  // namespace

void MeshChunkBase::reset() {
    _forgetPlacement();
    _name.clear();
}

Chunk::Chunk(std::shared_ptr<bound::IBoundingVolume> bound) : MeshChunkBase(std::move(bound)) {}

Chunk::Chunk(VertexList* vertices, IndexList* indices, std::shared_ptr<bound::IBoundingVolume> bound)
    : MeshChunkBase(takeIndices(indices), std::move(bound)) {
    if (vertices != nullptr) {
        _vertices.swap(*vertices);
    }
}

void Chunk::setVertices(VertexList const& vertices) {
    // Passing the chunk's own list is allowed and just fits the bound again.
    if (&vertices != &_vertices) {
        _vertices = vertices;
    }
    if (!_bound) {
        return;
    }
    _bound->reset();
    for (Vertex const& v : _vertices) {
        _bound->extendPoint({v.x, v.y, double(v.z) + double(v.w)});
    }
}

void Chunk::clearVertices() {
    _vertices.clear();
    if (_bound) {
        _bound->reset();
    }
}

// A null list is replaced by a new empty one, so clearVertices can use the pointer unchecked.
SharedVerticesChunk::SharedVerticesChunk(std::shared_ptr<bound::IBoundingVolume> bound,
                                         SharedVertexList vertices)
    : MeshChunkBase(std::move(bound)),
      _vertices(vertices ? std::move(vertices) : std::make_shared<VertexList>()) {}

SharedVerticesChunk::SharedVerticesChunk(SharedVertexList vertices, IndexList* indices,
                                         std::shared_ptr<bound::IBoundingVolume> bound)
    : MeshChunkBase(takeIndices(indices), std::move(bound)),
      _vertices(vertices ? std::move(vertices) : std::make_shared<VertexList>()) {}

// The argument is ignored, which leaves the shared list to its other holders.
void SharedVerticesChunk::setVertices(VertexList const&) {}

void SharedVerticesChunk::clearVertices() {
    // Empties the list for all who share it, though only this chunk's bound is reset.
    _vertices->clear();
    if (_bound) {
        _bound->reset();
    }
}

}  // namespace varmo::physics::chunk
