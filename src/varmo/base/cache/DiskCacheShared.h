#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace varmo::base::cache {

// Process-wide state shared by every disk cache of the process and by the
// parts each one is made of.
extern std::atomic<std::int32_t> InstanceCount;  // constructed caches not yet released
extern std::atomic<bool> DaoInit;                // the shared database has been set up
// Slot a/b of the most recently stored normal entry; changed only under the
// database lock.
extern std::uint32_t slot1;
extern std::uint32_t slot2;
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
