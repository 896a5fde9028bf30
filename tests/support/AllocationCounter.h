#pragma once

#include <cstddef>
#include <utility>
#include <vector>

// Counts the allocations of the calling thread. A test executable that links
// varmo_allocation_counter has its global operator new and delete replaced
// by counting ones; only such executables may include this header.
namespace varmo::test {

// Allocations made by the calling thread since it started.
std::size_t threadAllocations() noexcept;

// Bytes held in blocks from operator new that are not deleted yet, by every
// thread (what the allocator gives, so a little over what was asked). Memory
// that C libraries take with malloc is not in it.
std::size_t liveHeapBytes() noexcept;
// The most liveHeapBytes reached since the last reset, which answers what
// it starts from.
std::size_t resetPeakHeapBytes() noexcept;
std::size_t peakHeapBytes() noexcept;

// How many allocations the calling thread made while running f.
template <class F>
std::size_t AllocationsOf(F&& f) {
    std::size_t const before = threadAllocations();
    std::forward<F>(f)();
    return threadAllocations() - before;
}

// One block the calling thread allocated: where it starts and what was asked.
struct AllocatedBlock {
    void const* address = nullptr;
    std::size_t size = 0;

    // Whether the size bytes from p lie inside the block.
    bool holds(void const* p, std::size_t bytes) const noexcept;
};

namespace detail {
// Starts or stops recording the calling thread's blocks; stopping answers
// them (a test that asks for more than the record holds fails there).
void startBlockRecord() noexcept;
std::vector<AllocatedBlock> stopBlockRecord();
}  // namespace detail

// The blocks the calling thread allocated while running f, in order.
template <class F>
std::vector<AllocatedBlock> BlocksOf(F&& f) {
    detail::startBlockRecord();
    try {
        std::forward<F>(f)();
    } catch (...) {
        detail::stopBlockRecord();
        throw;
    }
    return detail::stopBlockRecord();
}

}  // namespace varmo::test
