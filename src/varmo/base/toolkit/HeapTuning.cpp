#include "varmo/base/toolkit/HeapTuning.h"

#include <malloc.h>

#include <atomic>

namespace varmo::base::toolkit {

namespace {

std::atomic<bool>& keeping() {
    static std::atomic<bool> on{false};
    return on;
}

constexpr int kMiB = 1024 * 1024;
// Blocks up to this size come from the heap, not from a mapping of their own
// that is unmapped when freed; 32 MiB is the most glibc accepts on 64 bits and
// is above any tile buffer (at most 65534 vertices).
constexpr int kMmapThreshold = 32 * kMiB;
// Free memory at the top of a heap is handed back only beyond this.
constexpr int kTrimThreshold = 128 * kMiB;
// A heap that grows takes this much more, so the next tile finds it ready.
constexpr int kTopPad = 64 * kMiB;
// The allocator's defaults for the two above.
constexpr int kDefaultTrimThreshold = 128 * 1024;
constexpr int kDefaultTopPad = 0;

}  // namespace

bool KeepFreedHeapMemory() {
#if defined(__GLIBC__)
    bool const mmap = mallopt(M_MMAP_THRESHOLD, kMmapThreshold) == 1;
    bool const trim = mallopt(M_TRIM_THRESHOLD, kTrimThreshold) == 1;
    bool const pad = mallopt(M_TOP_PAD, kTopPad) == 1;
    keeping().store(mmap && trim && pad);
    return mmap && trim && pad;
#else
    return false;
#endif
}

void StopKeepingFreedHeapMemory() {
#if defined(__GLIBC__)
    // Blocks up to the mapping threshold still come from the heap: that
    // setting keeps nothing once freed.
    mallopt(M_TRIM_THRESHOLD, kDefaultTrimThreshold);
    mallopt(M_TOP_PAD, kDefaultTopPad);
#endif
    keeping().store(false);
}

bool KeepsFreedHeapMemory() { return keeping().load(); }

void HandBackFreedHeapMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace varmo::base::toolkit
