/*
 * Stores the state that a mesh chunk has besides its vertices and bound, as a template over the
 * interface it implements. Getters return references into the chunk, so a later set shows through
 * a reference taken earlier. The index range and the index list are independent: setting one does
 * not adjust the other.
 */
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/physics/chunk/IChunk.h"

namespace varmo::physics::chunk {

// What every chunk kind keeps the same way: the owning mesh, the index
// range, the tags and the index list.
template <class I>
class ChunkCore : public base::object::ObjectBase<I> {
public:
    using IndexList = IChunk::IndexList;

    IndexList const& getIndices() const override { return _indices; }
    void setIndices(IndexList const& indices) override {
        // The caller may pass back the reference it got from getIndices; there is then nothing to
        // copy.
        if (&indices != &_indices) {
            _indices = indices;
        }
    }
    void clearIndices() override { _indices.clear(); }
    ICollisionMesh const* getMesh() const override { return _mesh; }
    void setMesh(ICollisionMesh const* mesh) override { _mesh = mesh; }
    std::uint32_t getIndexOffset() const override { return _indexOffset; }
    void setIndexOffset(std::uint32_t offset) override { _indexOffset = offset; }
    std::uint32_t getIndexLength() const override { return _indexLength; }
    void setIndexLength(std::uint32_t length) override { _indexLength = length; }
    std::string const& getTagInfo(std::uint32_t key) const override {
        auto const found = _tags.find(key);
        return found == _tags.end() ? NoChunkText() : found->second;
    }
    void setTagInfo(std::uint32_t key, std::string const& text) override { _tags[key] = text; }

protected:
    ChunkCore() { _tags.max_load_factor(1.0f); }
    explicit ChunkCore(IndexList&& indices) : _indices(std::move(indices)) { _tags.max_load_factor(1.0f); }

    // For a derived class's reset. The index list stays, but references handed out by getTagInfo
    // die with the tags.
    void _forgetPlacement() {
        _mesh = nullptr;
        _indexOffset = 0;
        _indexLength = 0;
        _tags.clear();
    }

    // Not owned: the chunk does not keep the mesh alive.
    ICollisionMesh const* _mesh = nullptr;
    std::uint32_t _indexOffset = 0;
    std::uint32_t _indexLength = 0;
    std::unordered_map<std::uint32_t, std::string> _tags;
    IndexList _indices;
};

}  // namespace varmo::physics::chunk
