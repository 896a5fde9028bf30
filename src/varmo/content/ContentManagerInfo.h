#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "varmo/base/concurrency/Spinlock.h"
#include "varmo/content/ContentType.h"

namespace varmo::content {

// Counters of content loading, per content type and in total, and their text
// report. Byte counts are 64-bit and every counter stops at its maximum
// instead of wrapping. Not locked: ContentManagerInfo guards its own record.
class ContentLogInfo {
public:
    using CountMap = std::map<ContentType, std::int32_t>;
    using ByteMap = std::map<ContentType, std::int64_t>;

    ContentLogInfo() = default;
    // Copies every counter but not the report text: a copy starts with empty
    // text and an assigned record keeps its own.
    ContentLogInfo(ContentLogInfo const& other);
    ContentLogInfo& operator=(ContentLogInfo const& other);

    void addDownloadBytes(ContentType const& type, unsigned int bytes);
    void addDownloadCount(ContentType const& type);
    void addCancelCount();
    void addTryDownloadCount(ContentType const& type);
    void addMemoryCachingHitCount(ContentType const& type);
    void addFileCachingHitCount(ContentType const& type);
    void addDoneCount(ContentType const& type);

    // Builds the report into the record's text and returns a copy of it.
    // Looking up a type's done count, bytes and memory hits creates zero
    // entries for types those maps lack.
    std::string toString();

    ByteMap downloadBytes;
    CountMap doneCounts;
    std::int32_t totalDone = 0;
    std::int64_t totalDownloadBytes = 0;
    std::int32_t cancelCount = 0;
    CountMap downloadCounts;
    std::int32_t totalDownloadCount = 0;
    CountMap tryCounts;
    std::int32_t totalTryCount = 0;
    CountMap memoryHits;
    std::int32_t totalMemoryHits = 0;
    CountMap fileHits;
    std::int32_t totalFileHits = 0;
    std::string text;
};

// Process-wide loading statistics. The counting and reading operations may be
// called from any thread. GetInstance and Release are serialised with each
// other; a pointer obtained before Release must not be used after it.
class ContentManagerInfo {
public:
    static ContentManagerInfo* GetInstance();
    static void Release();

    void addDownloadBytes(ContentType const& type, unsigned int bytes);
    void addDownloadCount(ContentType const& type);
    void addCancelCount();
    void addTryDownloadCount(ContentType const& type);
    void addMemoryCachingHitCount(ContentType const& type);
    void addFileCachingHitCount(ContentType const& type);
    void addDoneCount(ContentType const& type);
    // Nothing resets the counters; this only takes and releases the lock.
    void reset();

    // A per-type getter for a type without an entry creates a zero entry.
    std::int64_t getDownloadBytes(ContentType const& type);
    std::int64_t getDownloadBytes();
    int getDownloadCount(ContentType const& type);
    int getDownloadCount();
    int getTryDownloadCount(ContentType const& type);
    int getTryDownloadCount();
    int getCancelCount();
    int getMomeryCachingHitCount(ContentType const& type);
    int getMomeryCachingHitCount();
    int getFileCachingHitCount(ContentType const& type);
    int getFileCachingHitCount();
    int getDoneCount(ContentType const& type);
    int getDonCount();
    // A copy of the counters, without the report text.
    ContentLogInfo getLogInfo();

private:
    ContentManagerInfo() = default;

    base::concurrency::Spinlock _lock{200};
    ContentLogInfo _info;
};

// Maps keyed by the identity of a content type, not its name.
using ContentLogMap = std::map<std::shared_ptr<ContentType const>, int>;

// For every entry of `a`, result[key] = a[key] + b[key] (or a[key] when `b`
// lacks the key). Keys only `b` has are ignored; other entries of `result`
// stay as they are.
void PlusLogMap(ContentLogMap& result, ContentLogMap const& a, ContentLogMap const& b);
// The same with a[key] - b[key].
void MinusLogMap(ContentLogMap& result, ContentLogMap const& a, ContentLogMap const& b);

}  // namespace varmo::content
