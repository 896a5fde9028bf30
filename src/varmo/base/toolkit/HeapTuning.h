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

}  // namespace varmo::base::toolkit
