#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "varmo/base/cache/DiskCacheItem.h"

namespace varmo::base::cache {

class DiskCacheDao;
class DiskCacheIndex;
class DiskCacheJournal;
class DiskCachePaths;

// What the disk cache may hold and what goes first: each type of entry has a
// size limit, the sizes are those the index records, and the least recently
// accessed entries go first, in one deletion, their files after it.
class DiskCacheEviction {
public:
    static constexpr std::int64_t kNormalLimit = 500000000;
    static constexpr std::int64_t kLongTermLimit = 100000000;
    static constexpr std::int64_t kCompactNormalLimit = 300000000;
    static constexpr std::int64_t kCompactLongTermLimit = 50000000;
    // At most this much free space after a temp write starts an eviction.
    static constexpr std::uint64_t kLowFreeSpace = 9999999;

    using FreeSpaceQuery = std::uint64_t (*)(std::string const& path);

    DiskCacheEviction(DiskCachePaths const& paths, DiskCacheJournal& journal, DiskCacheIndex& index);

    void setCompact(bool compact);
    bool compact() const { return _compact.load(std::memory_order_relaxed); }
    void setLimits(std::int64_t normal, std::int64_t longTerm);
    std::int64_t limit(DiskCacheType type) const;
    void setFreeSpaceQuery(FreeSpaceQuery query) { _freeSpace.store(query, std::memory_order_relaxed); }

    // Deletes the least recently accessed entries of `type` whose sizes add
    // up to at most `amount` bytes, and at least the oldest one.
    void reduce(DiskCacheDao& dao, std::int64_t amount, DiskCacheType type);
    // As reduce, when `type` holds more than its limit.
    void reduceIfOver(DiskCacheDao& dao, std::int64_t amount, DiskCacheType type);
    // At start: back under the normal limit.
    void reduceToLimit(DiskCacheDao& dao);
    // After bytes were written under `directory`: a tenth of the normal
    // limit goes when the file system is nearly full.
    void checkFreeSpace(DiskCacheDao& dao, std::string const& directory);
    // The amount one size check frees of `type`.
    std::int64_t tenth(DiskCacheType type) const;

private:
    DiskCachePaths const& _paths;
    DiskCacheJournal& _journal;
    DiskCacheIndex& _index;
    std::atomic<std::int64_t> _normalLimit{kNormalLimit};
    std::atomic<std::int64_t> _longTermLimit{kLongTermLimit};
    std::atomic<bool> _compact{false};
    std::atomic<bool> _reducing{false};
    std::atomic<FreeSpaceQuery> _freeSpace;
};

}  // namespace varmo::base::cache
