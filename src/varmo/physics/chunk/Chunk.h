#pragma once

#include <memory>
#include <string>

#include "varmo/physics/chunk/ChunkCore.h"

namespace varmo::physics::chunk {

// Name, id and bound of the mesh chunks; the two kinds differ only in how
// they hold their vertices.
class MeshChunkBase : public ChunkCore<IChunk> {
public:
    // Keeps the id, the geometry and the bound.
    void reset() override;
    std::shared_ptr<bound::IBoundingVolume> const& getBound() const override { return _bound; }
    void setName(std::string const& name) override { _name = name; }
    std::string const& getName() const override { return _name; }
    void setId(std::string const& id) override { _id = id; }
    std::string const& getId() const override { return _id; }

protected:
    explicit MeshChunkBase(std::shared_ptr<bound::IBoundingVolume> bound) : _bound(std::move(bound)) {}
    MeshChunkBase(IndexList&& indices, std::shared_ptr<bound::IBoundingVolume> bound)
        : ChunkCore<IChunk>(std::move(indices)), _bound(std::move(bound)) {}

    std::string _name;
    std::string _id;
    // Shared with whoever made the chunk.
    std::shared_ptr<bound::IBoundingVolume> _bound;
};

// A chunk that owns its vertices; setting them rebuilds the bound.
class Chunk : public MeshChunkBase {
public:
    explicit Chunk(std::shared_ptr<bound::IBoundingVolume> bound);
    // Takes over the contents of both vectors, leaving them empty. The bound
    // is kept as given: whoever makes a chunk this way fills it.
    Chunk(VertexList* vertices, IndexList* indices, std::shared_ptr<bound::IBoundingVolume> bound);

    VertexList const& getVertices() const override { return _vertices; }
    // Rebuilds the bound from the vertices, also when given the chunk's own
    // list.
    void setVertices(VertexList const& vertices) override;
    void clearVertices() override;

private:
    VertexList _vertices;
};

// A chunk that shares one vertex list with other chunks and owns only its
// indices. The shared list cannot be replaced through a chunk.
class SharedVerticesChunk : public MeshChunkBase {
public:
    using SharedVertexList = std::shared_ptr<VertexList>;

    SharedVerticesChunk(std::shared_ptr<bound::IBoundingVolume> bound, SharedVertexList vertices);
    // Takes over the contents of the index vector, leaving it empty.
    SharedVerticesChunk(SharedVertexList vertices, IndexList* indices,
                        std::shared_ptr<bound::IBoundingVolume> bound);

    VertexList const& getVertices() const override { return *_vertices; }
    // Does nothing.
    void setVertices(VertexList const& vertices) override;
    // Empties the shared list for every sharer; only this chunk's bound is
    // reset.
    void clearVertices() override;

private:
    SharedVertexList _vertices;
};

}  // namespace varmo::physics::chunk
