#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "varmo/base/container/ByteArray.h"

namespace varmo::base::cache {

// Kind of a disk-cache entry. Directory and size-limit choices treat every
// non-zero value as long-term.
enum class DiskCacheType : std::int32_t {
    Normal = 0,    // in a slot directory a/b, counted against the normal limit
    LongTerm = 1,  // flat in the long-term directory, counted against its own limit
};

// The engine's performance level; it only sizes the disk cache's in-memory
// entry buffer.
enum class DiskCacheSpec : std::int32_t {
    Low = 0,
    Medium = 1,
    High = 2,
};

// Entries the disk cache keeps in its in-memory buffer for a performance level.
constexpr int DiskCacheBufferCapacity(DiskCacheSpec level) {
    switch (level) {
        case DiskCacheSpec::Low:
            return 2500;
        case DiskCacheSpec::High:
            return 8000;
        default:
            return 5000;
    }
}

// One disk-cache entry as the cache hands it out and takes it in. Times are
// seconds since 1970-01-01 UTC. A default item (no data) means "nothing".
struct DiskCacheItem {
    DiskCacheItem() = default;
    DiskCacheItem(long ctime, long atime, long long maxage, DiskCacheType type, std::string dir,
                  std::shared_ptr<container::ByteArray> data)
        : ctime(ctime), atime(atime), maxage(maxage), type(type), dir(std::move(dir)), data(std::move(data)) {}

    std::int64_t ctime = 0;        // content modification time (Last-Modified); -1 when not known
    std::int64_t atime = 0;        // last store or refresh; eviction removes the smallest first
    std::int64_t requestTime = 0;  // set by the requester, never persisted
    std::int64_t maxage = 0;       // freshness lifetime in seconds
    DiskCacheType type = DiskCacheType::Normal;
    std::string dir;  // slot directory "a/b" of a normal entry, empty for long-term
    // The size of the entry's file as the index records it; -1 when not
    // known. A file of another size is not the entry's content.
    std::int64_t fileSize = -1;
    std::shared_ptr<container::ByteArray> data;  // bytes as received; null when none
    // The server's entity tag of the bytes, as sent (quotes included); empty
    // when it sent none. A revalidation names it in If-None-Match.
    std::string etag;
};

// The size an index row records for the item: the body's length, or, once
// the body is in its temp file, the length noted then; within the row's
// 32-bit column.
inline int RowSize(DiskCacheItem const& item) {
    std::int64_t const length = item.data ? std::int64_t{item.data->getLength()} : item.fileSize;
    if (length <= 0) {
        return 0;
    }
    return length > std::int64_t{INT_MAX} ? INT_MAX : static_cast<int>(length);
}

}  // namespace varmo::base::cache
