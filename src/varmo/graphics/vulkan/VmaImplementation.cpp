// The memory allocator is header only; this is its one implementation unit.

#include <cinttypes>

#include "varmo/common/Log.h"

// Allocations still alive when the allocator goes are reported in the log
// rather than ending the process: the host keeps running, and tests fail on
// the line.
#define VMA_LEAK_LOG_FORMAT(format, ...) \
    ::varmo::common::log2Error(::varmo::common::kTagCore, "Unfreed Vulkan memory: " format, __VA_ARGS__)
#define VMA_ASSERT_LEAK(expr)                                                                      \
    do {                                                                                           \
        if (!(expr)) {                                                                             \
            ::varmo::common::log2Error(::varmo::common::kTagCore, "Unfreed Vulkan memory: %s", #expr); \
        }                                                                                          \
    } while (false)

#define VMA_IMPLEMENTATION
#include <vk_mem_alloc.h>
