#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local std::size_t tAllocations = 0;

// Out of line, so the compiler does not see free() paired with a pointer
// that came from operator new once delete is inlined into a caller.
[[gnu::noinline]] void releaseBlock(void* p) noexcept {
    std::free(p);
}
}  // namespace

namespace varmo::test {
std::size_t threadAllocations() noexcept {
    return tAllocations;
}
}  // namespace varmo::test

void* operator new(std::size_t size) {
    ++tAllocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
// The non-throwing forms too (the standard library's temporary buffers use
// them): a block from the sanitizer's own new freed here is a mismatch.
void* operator new(std::size_t size, std::nothrow_t const&) noexcept {
    ++tAllocations;
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept {
    releaseBlock(p);
}
void operator delete(void* p, std::size_t) noexcept {
    releaseBlock(p);
}
void operator delete(void* p, std::nothrow_t const&) noexcept {
    releaseBlock(p);
}
