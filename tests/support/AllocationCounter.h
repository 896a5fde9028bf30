#pragma once

#include <cstddef>
#include <utility>

// Counts the allocations of the calling thread. A test executable that links
// varmo_allocation_counter has its global operator new and delete replaced
// by counting ones; only such executables may include this header.
namespace varmo::test {

// Allocations made by the calling thread since it started.
std::size_t threadAllocations() noexcept;

// How many allocations the calling thread made while running f.
template <class F>
std::size_t AllocationsOf(F&& f) {
    std::size_t const before = threadAllocations();
    std::forward<F>(f)();
    return threadAllocations() - before;
}

}  // namespace varmo::test
