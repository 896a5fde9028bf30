/*
 * Raises two glibc malloc thresholds for the whole process, once, and remembers the outcome. The
 * environment is consulted first; if it already tunes malloc, nothing is changed and the answer is
 * false. Later calls return the stored result without looking at the environment again.
 */
#include "varmo/platform/DrawingHeap.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "varmo/common/Log.h"

namespace varmo::platform {

bool allocatorTunedByEnvironment(char const* tunables, char const* trimThreshold, char const* mmapThreshold) {
    return (tunables != nullptr && std::strstr(tunables, "glibc.malloc.") != nullptr) || trimThreshold != nullptr ||
           mmapThreshold != nullptr;
}

bool keepDrawingHeap() {
    static std::once_flag once;
    static bool kept = false;
    // Concurrent first callers wait here until one has finished, so none reads the flag before it
    // is settled.
    std::call_once(once, [] {
        if (allocatorTunedByEnvironment(std::getenv("GLIBC_TUNABLES"), std::getenv("MALLOC_TRIM_THRESHOLD_"),
                                        std::getenv("MALLOC_MMAP_THRESHOLD_"))) {
            common::log2Info(common::kTagBridge, "the environment tunes the allocator: drawing heap left as it is");
            return;
        }
        // The trim threshold alone would fix the mmap threshold at its
        // 128 KB default: set both.
        kept = mallopt(M_MMAP_THRESHOLD, static_cast<int>(kDrawingHeapMmapFloor)) == 1 &&
               mallopt(M_TRIM_THRESHOLD, static_cast<int>(kDrawingHeapKept)) == 1;
        if (!kept) {
            common::log2Error(common::kTagBridge, "the allocator refused the drawing heap's thresholds");
        }
    });
    return kept;
}

}  // namespace varmo::platform
