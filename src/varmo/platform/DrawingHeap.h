#pragma once

#include <cstddef>

namespace varmo::platform {

// Mesa's software drivers take their per-frame scratch (vertex and binning
// blocks, tens of megabytes a frame at 20,000 label quads) from the heap of
// the thread that draws, and free it when the frame is done. glibc's default
// gives the top of a heap back to the system once more than 128 KB of it is
// free, so every frame grew the heap again and faulted the same pages back
// in: ten times the drawing thread's own GL time. The heap keeps up to
// kDrawingHeapKept bytes of freed memory, and blocks under
// kDrawingHeapMmapFloor bytes come from it (the values glibc's own dynamic
// thresholds stop at).
inline constexpr std::size_t kDrawingHeapKept = std::size_t{64} << 20;
inline constexpr std::size_t kDrawingHeapMmapFloor = std::size_t{32} << 20;

// Whether the process's environment tunes the allocator itself (glibc's
// malloc tunables, or the older MALLOC_TRIM_THRESHOLD_ and
// MALLOC_MMAP_THRESHOLD_): then its choice stands. Null means unset.
bool allocatorTunedByEnvironment(char const* tunables, char const* trimThreshold, char const* mmapThreshold);

// Sets the two thresholds above once per process, unless the environment
// tunes the allocator; answers whether this process keeps the drawing heap.
// Called where a drawing context is first made.
bool keepDrawingHeap();

}  // namespace varmo::platform
