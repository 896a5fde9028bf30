#pragma once

#include <cstddef>
#include <memory>

#include "varmo/base/container/ByteArray.h"

namespace varmo::base::container {

// A block of bytes that grows in place: the address space for the most it
// may ever hold is set aside at once, unusable, and pages are made usable
// only as far as the bytes need them. Growing never moves what it holds, so
// a large body of unknown length costs what it received and no copy of
// itself on the way; it ends as a ByteArray over the same pages, with the
// room beyond its bytes given back.
class GrowingBlock {
public:
    GrowingBlock() = default;
    ~GrowingBlock() { reset(); }
    GrowingBlock(GrowingBlock const&) = delete;
    GrowingBlock& operator=(GrowingBlock const&) = delete;

    // Sets aside room for up to `limit` bytes, none of it usable yet; false
    // when the system refuses the address space.
    bool reserve(std::size_t limit);
    bool reserved() const { return _begin != nullptr; }
    // Makes the first `bytes` usable (whole pages, within the room); false
    // when the system refuses them or they pass the room.
    bool commit(std::size_t bytes);
    unsigned char* data() const { return _begin; }
    // The first `length` bytes (within what is usable) as an array that owns
    // their pages; the rest of the room goes back at once, and the block is
    // empty after. Null when nothing is held.
    std::shared_ptr<ByteArray> release(std::size_t length);
    // Gives everything back.
    void reset();

    static std::size_t PageSize();

private:
    unsigned char* _begin = nullptr;
    std::size_t _reserved = 0;
    std::size_t _committed = 0;
};

}  // namespace varmo::base::container
