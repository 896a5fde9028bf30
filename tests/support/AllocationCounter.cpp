#include "support/AllocationCounter.h"

#include <malloc.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <stdexcept>

namespace {
thread_local std::size_t tAllocations = 0;
// Bytes in blocks from operator new not yet deleted, over all threads.
std::atomic<std::size_t> gLiveBytes{0};
// The most gLiveBytes reached since the last reset.
std::atomic<std::size_t> gPeakLiveBytes{0};

// The record lives in fixed storage: operator new cannot allocate for it.
constexpr std::size_t kRecordCapacity = 256;
struct BlockRecord {
    bool on = false;
    std::size_t count = 0;
    std::array<varmo::test::AllocatedBlock, kRecordCapacity> blocks{};
};
thread_local BlockRecord tRecord;

void count(void* p, std::size_t size) noexcept {
    ++tAllocations;
    if (p != nullptr) {
        std::size_t const block = malloc_usable_size(p);
        std::size_t const live = gLiveBytes.fetch_add(block, std::memory_order_relaxed) + block;
        std::size_t peak = gPeakLiveBytes.load(std::memory_order_relaxed);
        while (live > peak && !gPeakLiveBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
        }
    }
    if (tRecord.on && p != nullptr) {
        if (tRecord.count < kRecordCapacity) {
            tRecord.blocks[tRecord.count] = {p, size};
        }
        ++tRecord.count;
    }
}

// Out of line, so the compiler does not see free() paired with a pointer
// that came from operator new once delete is inlined into a caller.
[[gnu::noinline]] void releaseBlock(void* p) noexcept {
    if (p != nullptr) {
        gLiveBytes.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    }
    std::free(p);
}
}  // namespace

namespace varmo::test {
std::size_t threadAllocations() noexcept {
    return tAllocations;
}

std::size_t liveHeapBytes() noexcept {
    return gLiveBytes.load(std::memory_order_relaxed);
}

std::size_t resetPeakHeapBytes() noexcept {
    std::size_t const live = gLiveBytes.load(std::memory_order_relaxed);
    gPeakLiveBytes.store(live, std::memory_order_relaxed);
    return live;
}

std::size_t peakHeapBytes() noexcept {
    return gPeakLiveBytes.load(std::memory_order_relaxed);
}

bool AllocatedBlock::holds(void const* p, std::size_t bytes) const noexcept {
    std::less_equal<> const notAfter;
    auto const* begin = static_cast<unsigned char const*>(address);
    auto const* first = static_cast<unsigned char const*>(p);
    return notAfter(begin, first) && notAfter(first + bytes, begin + size);
}

namespace detail {
void startBlockRecord() noexcept {
    tRecord.on = true;
    tRecord.count = 0;
}

std::vector<AllocatedBlock> stopBlockRecord() {
    tRecord.on = false;
    if (tRecord.count > kRecordCapacity) {
        throw std::length_error("more blocks allocated than the record holds");
    }
    return {tRecord.blocks.begin(), tRecord.blocks.begin() + static_cast<std::ptrdiff_t>(tRecord.count)};
}
}  // namespace detail
}  // namespace varmo::test

void* operator new(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    count(p, size);
    return p;
}
// The non-throwing forms too (the standard library's temporary buffers use
// them): a block from the sanitizer's own new freed here is a mismatch.
void* operator new(std::size_t size, std::nothrow_t const&) noexcept {
    void* p = std::malloc(size == 0 ? 1 : size);
    count(p, size);
    return p;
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
