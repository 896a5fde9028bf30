#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <vector>

namespace varmo::geometry::builder {

// The large vertex and index arrays of the tile importer, handed back once a
// tile's meshes are made from them and given to the next import that asks
// for as much. An array the allocator gives fresh costs a page fault at the
// first touch of each page, on a loaded machine most of a dense tile's
// import, and the allocator hands large arrays back to the system when they
// are freed; a kept array has its pages in already. Any thread may take and
// give.
//
// Arrays from kMinBytes up come in size classes, powers of two, so that
// tiles of about the same density take each other's; smaller ones are the
// allocator's own business and are never kept. What is kept stays within
// the bound given, counted by the arrays' whole sizes (their pages in or
// not); past it a given array is freed.
class BlockStore {
public:
    static constexpr std::size_t kMinBytes = std::size_t(64) * 1024;
    // The bound of the shared store: the densest tile of the sample coast
    // (5.8 MB of vertices and indices) twice over, with room for the size
    // classes' rounding.
    static constexpr std::size_t kSharedBoundBytes = std::size_t(16) * 1024 * 1024;

    struct Array {
        void* data = nullptr;
        std::size_t capacity = 0;
    };

    explicit BlockStore(std::size_t boundBytes);
    ~BlockStore();
    BlockStore(BlockStore const&) = delete;
    BlockStore& operator=(BlockStore const&) = delete;

    // An array of at least `bytes`: below kMinBytes a new one of that size;
    // else a kept one of the size class of `bytes`, or of the class above,
    // or a new one of the class. Throws std::bad_alloc when there is no
    // memory.
    Array take(std::size_t bytes);
    // Hands back an array from take: kept while the kept arrays stay within
    // the bound, else freed. An empty array is ignored.
    void give(Array array);
    // Frees every kept array.
    void clear();

    std::size_t keptBytes() const;
    std::size_t keptArrays() const;

    // The store the tile importers share (kSharedBoundBytes). It lives as
    // long as the process, so that arrays still held at exit can be given
    // back.
    static BlockStore& Shared();

private:
    std::size_t const _bound;
    mutable std::mutex _mutex;
    // By capacity; the last given first, its pages the likeliest in.
    std::map<std::size_t, std::vector<void*>> _kept;
    std::size_t _keptBytes = 0;
};

}  // namespace varmo::geometry::builder
