#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "varmo/geometry/builder/BlockStore.h"

namespace varmo::base::container {
class ByteArray;
}
namespace varmo::geometry::buffer {
struct DFEntity;
}

namespace varmo::geometry::builder {

// The blocks of one styles name, filled as its buffers are filed: each
// buffer's vertices and indices are written once, straight into the arrays
// its mesh uploads, instead of being kept per feature until the tile is
// packed. A fresh worker heap pays for every page it touches first (on a
// loaded machine that, not the arithmetic, is most of a dense tile's
// import), so the tile's vertices are touched once where they stay, in
// arrays from a block store that has them back once the meshes are made.
//
// A buffer joins the open block while the block keeps within the limits,
// else it opens the next block: the greedy packing of the buffers in filing
// order. A new block takes room for what was announced (for a tile's chunk,
// what it can bring at most; for a shape, exactly what it brings), and grows
// only past that; the room it does not fill is never touched.
class PackedBuffers {
public:
    // An array taken from a store, given back when dropped.
    template <class T>
    class Held {
    public:
        Held() = default;
        Held(BlockStore* store, BlockStore::Array array) : _store(store), _array(array) {}
        Held(Held&& other) noexcept : _store(other._store), _array(other.release()) {}
        Held& operator=(Held&& other) noexcept {
            if (this != &other) {
                reset();
                _store = other._store;
                _array = other.release();
            }
            return *this;
        }
        ~Held() { reset(); }

        T* get() const { return static_cast<T*>(_array.data); }
        std::size_t bytes() const { return _array.capacity; }
        // The array, no longer given back by this.
        BlockStore::Array release() {
            BlockStore::Array const array = _array;
            _array = {};
            return array;
        }
        void reset() {
            if (_array.data != nullptr) {
                _store->give(release());
            }
        }

    private:
        BlockStore* _store = nullptr;
        BlockStore::Array _array;
    };

    struct Block {
        Held<unsigned char> vertices;
        Held<std::uint16_t> indices;
        std::size_t vertexCapacity = 0;
        std::size_t indexCapacity = 0;
        std::uint32_t vertexCount = 0;
        std::uint32_t indexCount = 0;
        // Each pickable buffer's entity, its offset in the block's indices set.
        std::vector<std::shared_ptr<buffer::DFEntity>> entities;
    };

    // Blocks of vertices of `vertexSize` bytes, within the limits, in arrays
    // of `store` (the shared one when none is given).
    PackedBuffers(std::size_t vertexSize, std::uint32_t maxBlockVertices, std::uint32_t maxBlockIndices,
                  BlockStore* store = nullptr);

    // About how many vertices and indices the buffers filed next bring: the
    // next block takes room for them at once (within a block's limits)
    // rather than growing piece by piece.
    void expect(std::size_t vertices, std::size_t indices);

    // Files `vertexCount` vertices and `indexCount` indices (each below
    // `vertexCount`, numbered from the buffer's first vertex). The caller
    // keeps a buffer beyond the limits away.
    void add(void const* vertices, std::uint32_t vertexCount, std::uint16_t const* indices, std::uint32_t indexCount,
             std::shared_ptr<buffer::DFEntity> const& entity);

    // Files the buffers of `other`, in their order, after this one's: the
    // same blocks as filing them here one by one would make.
    void append(PackedBuffers&& other);

    bool empty() const { return _blocks.empty(); }

    // Where one filed buffer lies: its block, its vertices there and its
    // indices there (numbered from the block's first vertex).
    struct Filed {
        std::uint32_t block = 0;
        std::uint32_t firstVertex = 0;
        std::uint32_t vertexCount = 0;
        std::uint32_t firstIndex = 0;
        std::uint32_t indexCount = 0;
        std::shared_ptr<buffer::DFEntity> entity;
    };
    // Every buffer filed, in filing order.
    std::vector<Filed> const& filed() const { return _records; }
    std::vector<Block> const& blocks() const { return _blocks; }

    // The blocks, each trimmed to its contents, as arrays a mesh uploads.
    // Leaves this empty.
    struct Taken {
        std::shared_ptr<base::container::ByteArray> vertices;
        std::shared_ptr<base::container::ByteArray> indices;
        std::vector<std::shared_ptr<buffer::DFEntity>> entities;
        std::uint32_t vertexCount = 0;
        std::uint32_t indexCount = 0;
    };
    // Each array goes back to the store when its byte array is dropped.
    std::vector<Taken> take();

private:
    void _reserve(Block& block, std::uint32_t vertices, std::uint32_t indices);

    BlockStore* _store;
    std::size_t _vertexSize;
    std::uint32_t _maxBlockVertices;
    std::uint32_t _maxBlockIndices;
    std::vector<Block> _blocks;
    // Kept so that another packer can take the buffers over one by one.
    std::vector<Filed> _records;
    std::size_t _expectedVertices = 0;
    std::size_t _expectedIndices = 0;
};

}  // namespace varmo::geometry::builder
