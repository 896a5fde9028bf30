#pragma once

namespace varmo::base::toolkit {

// Keeps freed heap memory in the process for reuse instead of handing it back
// to the system at once. Tile building allocates and frees megabytes per tile,
// much of it on a content worker's arena and freed on the render thread; with
// the allocator's defaults every tile maps and faults those pages in again,
// which on a virtual machine costs many times the work itself. Process-wide;
// true when the allocator took every setting (an allocator other than glibc's,
// such as a sanitizer's, keeps its own).
bool KeepFreedHeapMemory();

// Gives the system back the freed memory of every arena, which the settings
// above keep for the next tile: a map that is drawn and still builds none, and
// without this each arena would hold the most it ever held for the rest of
// the process, so that a long session of moves grows in steps with its
// busiest moments. Costs a walk of the heap (milliseconds): for a map at
// rest, or on a content worker after documents of megabytes, never a frame.
// It reaches free blocks inside every arena and the top of the main one, not
// the free top of a worker thread's arena, which under the settings above
// only a process that stops keeping gives back (below).
void HandBackFreedHeapMemory();

// Whether the settings of KeepFreedHeapMemory are in force: taken by the
// allocator, and not undone by StopKeepingFreedHeapMemory since.
bool KeepsFreedHeapMemory();

// The allocator's own trimming again, after KeepFreedHeapMemory: memory freed
// at the top of any arena goes back to the system as it is freed. For a
// process whose last map is going, before its tiles are freed: each worker's
// arena would otherwise keep the most it ever held (tens of megabytes for a
// dense map) until a map starts again, and one that starts takes new memory
// beside it. KeepFreedHeapMemory keeps again.
void StopKeepingFreedHeapMemory();

}  // namespace varmo::base::toolkit
