#include "varmo/geometry/builder/BlockStore.h"

#include <bit>
#include <cstdlib>
#include <new>

namespace varmo::geometry::builder {

BlockStore::BlockStore(std::size_t boundBytes) : _bound(boundBytes) {}

BlockStore::~BlockStore() { clear(); }

BlockStore::Array BlockStore::take(std::size_t bytes) {
    std::size_t const size = bytes < kMinBytes ? bytes : std::bit_ceil(bytes);
    if (size >= kMinBytes) {
        std::lock_guard<std::mutex> lock(_mutex);
        // The class asked for, else the one above: at most twice the room.
        for (std::size_t const capacity : {size, size * 2}) {
            auto const kept = _kept.find(capacity);
            if (kept == _kept.end()) {
                continue;
            }
            void* const data = kept->second.back();
            kept->second.pop_back();
            if (kept->second.empty()) {
                _kept.erase(kept);
            }
            _keptBytes -= capacity;
            return Array{data, capacity};
        }
    }
    void* const data = std::malloc(size == 0 ? 1 : size);
    if (data == nullptr) {
        throw std::bad_alloc();
    }
    return Array{data, size};
}

void BlockStore::give(Array array) {
    if (array.data == nullptr) {
        return;
    }
    // Only arrays of a class are kept: a smaller one, or one this store did
    // not round, would never be asked for again.
    if (array.capacity >= kMinBytes && std::has_single_bit(array.capacity)) {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_keptBytes + array.capacity <= _bound) {
            _kept[array.capacity].push_back(array.data);
            _keptBytes += array.capacity;
            return;
        }
    }
    std::free(array.data);
}

void BlockStore::clear() {
    std::map<std::size_t, std::vector<void*>> kept;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        kept.swap(_kept);
        _keptBytes = 0;
    }
    for (auto const& [capacity, arrays] : kept) {
        for (void* const data : arrays) {
            std::free(data);
        }
    }
}

std::size_t BlockStore::keptBytes() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _keptBytes;
}

std::size_t BlockStore::keptArrays() const {
    std::lock_guard<std::mutex> lock(_mutex);
    std::size_t count = 0;
    for (auto const& [capacity, arrays] : _kept) {
        count += arrays.size();
    }
    return count;
}

BlockStore& BlockStore::Shared() {
    // Never destroyed: a tile's arrays may be given back by whatever is
    // torn down last.
    static BlockStore* const store = new BlockStore(kSharedBoundBytes);
    return *store;
}

}  // namespace varmo::geometry::builder
