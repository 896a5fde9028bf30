#include "varmo/geometry/builder/PackedBuffers.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "varmo/base/container/ByteArray.h"
#include "varmo/geometry/buffer/DFEntity.h"

namespace varmo::geometry::builder {

namespace {

// The first room a block takes: small names stay small, and a dense one
// doubles a handful of times.
constexpr std::uint32_t kFirstVertices = 1024;

// The room a block grows to for `needed` elements. A block's first room is
// what was announced, when that covers the need: a shape's few buffers,
// announced whole, get arrays of their size, where the first room would
// leave most of each array empty and strew the heap with them for as long as
// the shape lives. Else, and whenever a block grows, the room at least
// doubles, from `first` up, so that a block filled piece by piece is copied
// a few times only.
std::size_t grownRoom(std::size_t have, std::size_t announced, std::size_t needed, std::size_t first) {
    if (have == 0 && announced >= needed) {
        return announced;
    }
    return std::max({have * 2, first, announced, needed});
}

// An array from a store: given back to it when the byte array goes.
class StoreBytes final : public base::container::ByteArray {
public:
    StoreBytes(BlockStore* store, BlockStore::Array array, unsigned int size)
        : ByteArray(array.data, size, true), _store(store), _array(array) {}
    ~StoreBytes() override { _store->give(_array); }

private:
    BlockStore* _store;
    BlockStore::Array _array;
};

// Room for at least `elements` of `elementSize` bytes in `array`, keeping its
// first `used` bytes.
template <class T>
void regrow(BlockStore& store, PackedBuffers::Held<T>& array, std::size_t used, std::size_t elements) {
    PackedBuffers::Held<T> fresh(&store, store.take(elements * sizeof(T)));
    if (used != 0) {
        std::memcpy(fresh.get(), array.get(), used);
    }
    array = std::move(fresh);
}

}  // namespace

PackedBuffers::PackedBuffers(std::size_t vertexSize, std::uint32_t maxBlockVertices, std::uint32_t maxBlockIndices,
                             BlockStore* store)
    : _store(store != nullptr ? store : &BlockStore::Shared()),
      _vertexSize(vertexSize),
      _maxBlockVertices(maxBlockVertices),
      _maxBlockIndices(maxBlockIndices) {}

void PackedBuffers::expect(std::size_t vertices, std::size_t indices) {
    _expectedVertices += vertices;
    _expectedIndices += indices;
}

void PackedBuffers::_reserve(Block& block, std::uint32_t vertices, std::uint32_t indices) {
    std::size_t const needVertices = std::size_t(block.vertexCount) + vertices;
    if (needVertices > block.vertexCapacity) {
        std::size_t const announced = std::size_t(block.vertexCount) + _expectedVertices;
        std::size_t capacity = grownRoom(block.vertexCapacity, announced, needVertices, kFirstVertices);
        capacity = std::min<std::size_t>(capacity, _maxBlockVertices);
        // Vertices are bytes here: the store's array is asked for in them.
        regrow(*_store, block.vertices, std::size_t(block.vertexCount) * _vertexSize, capacity * _vertexSize);
        // The store may give more than asked: the room is the block's.
        block.vertexCapacity = std::min<std::size_t>(block.vertices.bytes() / _vertexSize, _maxBlockVertices);
    }
    std::size_t const needIndices = std::size_t(block.indexCount) + indices;
    if (needIndices > block.indexCapacity) {
        std::size_t const announced = std::size_t(block.indexCount) + _expectedIndices;
        std::size_t capacity = grownRoom(block.indexCapacity, announced, needIndices, kFirstVertices * 2);
        capacity = std::min<std::size_t>(capacity, _maxBlockIndices);
        regrow(*_store, block.indices, std::size_t(block.indexCount) * 2, capacity);
        block.indexCapacity = std::min<std::size_t>(block.indices.bytes() / 2, _maxBlockIndices);
    }
}

void PackedBuffers::add(void const* vertices, std::uint32_t vertexCount, std::uint16_t const* indices,
                        std::uint32_t indexCount, std::shared_ptr<buffer::DFEntity> const& entity) {
    if (_blocks.empty() || _blocks.back().indexCount + indexCount > _maxBlockIndices ||
        _blocks.back().vertexCount + vertexCount > _maxBlockVertices) {
        _blocks.emplace_back();
    }
    Block& block = _blocks.back();
    _reserve(block, vertexCount, indexCount);
    std::memcpy(block.vertices.get() + std::size_t(block.vertexCount) * _vertexSize, vertices,
                std::size_t(vertexCount) * _vertexSize);
    auto const base = static_cast<std::uint16_t>(block.vertexCount);
    std::uint16_t* const out = block.indices.get() + block.indexCount;
    for (std::uint32_t i = 0; i < indexCount; ++i) {
        out[i] = static_cast<std::uint16_t>(indices[i] + base);
    }
    if (entity) {
        entity->indexOffset = block.indexCount;
        entity->indexLength = indexCount;
        block.entities.push_back(entity);
    }
    _records.push_back(Filed{static_cast<std::uint32_t>(_blocks.size() - 1), block.vertexCount, vertexCount,
                              block.indexCount, indexCount, entity});
    block.vertexCount += vertexCount;
    block.indexCount += indexCount;
    _expectedVertices -= std::min<std::size_t>(_expectedVertices, vertexCount);
    _expectedIndices -= std::min<std::size_t>(_expectedIndices, indexCount);
}

void PackedBuffers::append(PackedBuffers&& other) {
    if (other._blocks.empty()) {
        return;
    }
    if (_blocks.empty()) {
        // Filed from nothing, the other's blocks are the ones filing its
        // buffers here would make.
        _blocks = std::move(other._blocks);
        _records = std::move(other._records);
        other._blocks.clear();
        other._records.clear();
        return;
    }
    std::vector<std::uint16_t> local;
    for (Filed const& r : other._records) {
        Block const& from = other._blocks[r.block];
        local.resize(r.indexCount);
        std::uint16_t const* const source = from.indices.get() + r.firstIndex;
        for (std::uint32_t i = 0; i < r.indexCount; ++i) {
            local[i] = static_cast<std::uint16_t>(source[i] - r.firstVertex);
        }
        add(from.vertices.get() + std::size_t(r.firstVertex) * _vertexSize, r.vertexCount, local.data(),
            r.indexCount, r.entity);
    }
    other._blocks.clear();
    other._records.clear();
}

std::vector<PackedBuffers::Taken> PackedBuffers::take() {
    std::vector<Taken> out;
    out.reserve(_blocks.size());
    for (Block& block : _blocks) {
        Taken taken;
        std::size_t const vertexBytes = std::size_t(block.vertexCount) * _vertexSize;
        std::size_t const indexBytes = std::size_t(block.indexCount) * 2;
        // The room past the contents stays, never touched, and the array
        // goes back to the store when its last holder lets it go: a tile's
        // mesh once it uploaded the block, a batched line's source only
        // with the line (hence a shape's arrays of its size).
        taken.vertices = std::make_shared<StoreBytes>(_store, block.vertices.release(),
                                                      static_cast<unsigned int>(vertexBytes));
        taken.indices =
            std::make_shared<StoreBytes>(_store, block.indices.release(), static_cast<unsigned int>(indexBytes));
        // Where a reader of the written bytes would stand.
        taken.vertices->setPosition(taken.vertices->getLength());
        taken.indices->setPosition(taken.indices->getLength());
        taken.entities = std::move(block.entities);
        taken.vertexCount = block.vertexCount;
        taken.indexCount = block.indexCount;
        out.push_back(std::move(taken));
    }
    _blocks.clear();
    _records.clear();
    return out;
}

}  // namespace varmo::geometry::builder
