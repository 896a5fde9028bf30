#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace varmo::base::cache {

// Process-wide state shared by every disk cache of the process and by the
// parts each one is made of. What belongs to one cache folder (its index,
// whether that is set up, the slot of its last entry) lives with the
// folder's DiskCacheDao instead.
extern std::atomic<std::int32_t> InstanceCount;  // constructed caches not yet released
// Reading entry files, deleting replaced files, emptying the data directory.
extern std::recursive_mutex FileAccessLock;
// Writing, moving and deleting temp files.
extern std::recursive_mutex TempFileAccessLock;
// Held from a commit to the end of the file work that follows it, so file
// work happens in commit order while readers query the database meanwhile.
extern std::mutex FileMoveLock;

// Points in the commit sequence, for tests that end a process there.
enum class DiskCacheStage {
    BatchWritten,       // rows written and the journal down, before the commit
    BatchCommitted,     // after the commit, before any file moved
    FileMoved,          // after the index-th file of a commit is in place
    EvictionCommitted,  // rows of an eviction deleted, files not yet
};
using DiskCacheStageHook = void (*)(DiskCacheStage stage, int index);
void SetDiskCacheStageHook(DiskCacheStageHook hook);
void ReachDiskCacheStage(DiskCacheStage stage, int index);

}  // namespace varmo::base::cache
