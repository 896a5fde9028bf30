#pragma once

#include <cstddef>

namespace varmo::base::toolkit {

// Asks for the cache lines of `bytes` bytes from `object` ahead of their use.
// A loop over thousands of objects that live apart on the heap waits on
// memory at each one; asking for the objects a few steps ahead lets those
// waits overlap. It never faults, whatever the address; a missing object
// (a label part without a chunk) asks for nothing, so that no offset is ever
// added to a null pointer.
inline void prefetch(void const* object, std::size_t bytes = 64) {
    constexpr std::size_t kLine = 64;
    if (object == nullptr) {
        return;
    }
    auto const* const first = static_cast<char const*>(object);
    for (std::size_t offset = 0; offset < bytes; offset += kLine) {
        __builtin_prefetch(first + offset);
    }
}

}  // namespace varmo::base::toolkit
