/*
 * Adds up tries, downloads, bytes, completions, cancellations and cache hits, per content type and
 * in total, for the whole process. Callers fetch the shared object through GetInstance; its
 * counting calls take a spinlock and pass the work to the plain record inside. For a report,
 * getLogInfo copies that record under the lock and toString formats the copy without it. A
 * separate mutex guards only the instance pointer. The map helpers at the end touch none of this
 * state.
 */
#include "varmo/content/ContentManagerInfo.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <sstream>

namespace varmo::content {

namespace {

// Compares the amount with the room left instead of forming the sum first, so nothing wraps on the
// way. A 32-bit counter at 2147483645 has room for 2: adding 2 gives 2147483647, and adding 5
// gives the same.
template <class T>
void saturatingAdd(T& counter, std::uint64_t amount) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
    // A negative counter counts as 0; converted to unsigned it would look full and jump to the
    // maximum.
    std::uint64_t const current = counter < 0 ? 0 : static_cast<std::uint64_t>(counter);
    counter = (current >= kMax || amount > kMax - current) ? std::numeric_limits<T>::max()
                                                           : static_cast<T>(current + amount);
}

std::string megabytes(std::int64_t bytes) {
    double x = static_cast<double>(bytes) / 1048576.0;
    if (x < 0) {
        x = std::ceil(x * 1000.0 - 0.5);
    } else if (x > 0) {
        x = std::floor(x * 1000.0 + 0.5);
    }
    std::ostringstream out;
    out << x * 0.001;
    return out.str();
}

std::mutex gInstanceMutex;
ContentManagerInfo* gInstance = nullptr;

}  // namespace

// Lists the counters by hand, so one added to the class must be added here and in operator= too,
// or the snapshots of getLogInfo would show it at its initial value.
ContentLogInfo::ContentLogInfo(ContentLogInfo const& other)
    : downloadBytes(other.downloadBytes),
      doneCounts(other.doneCounts),
      totalDone(other.totalDone),
      totalDownloadBytes(other.totalDownloadBytes),
      cancelCount(other.cancelCount),
      downloadCounts(other.downloadCounts),
      totalDownloadCount(other.totalDownloadCount),
      tryCounts(other.tryCounts),
      totalTryCount(other.totalTryCount),
      memoryHits(other.memoryHits),
      totalMemoryHits(other.totalMemoryHits),
      fileHits(other.fileHits),
      totalFileHits(other.totalFileHits) {}

ContentLogInfo& ContentLogInfo::operator=(ContentLogInfo const& other) {
    if (this != &other) {
        downloadBytes = other.downloadBytes;
        doneCounts = other.doneCounts;
        totalDone = other.totalDone;
        totalDownloadBytes = other.totalDownloadBytes;
        cancelCount = other.cancelCount;
        downloadCounts = other.downloadCounts;
        totalDownloadCount = other.totalDownloadCount;
        tryCounts = other.tryCounts;
        totalTryCount = other.totalTryCount;
        memoryHits = other.memoryHits;
        totalMemoryHits = other.totalMemoryHits;
        fileHits = other.fileHits;
        totalFileHits = other.totalFileHits;
    }
    return *this;
}

void ContentLogInfo::addDownloadBytes(ContentType const& type, unsigned int bytes) {
    saturatingAdd(totalDownloadBytes, bytes);
    saturatingAdd(downloadBytes[type], bytes);
}

void ContentLogInfo::addDownloadCount(ContentType const& type) {
    saturatingAdd(totalDownloadCount, 1);
    saturatingAdd(downloadCounts[type], 1);
}

void ContentLogInfo::addCancelCount() { saturatingAdd(cancelCount, 1); }

// tryCounts picks the rows of toString's first table: a type with bytes or completions but no
// entry here gets no row, and a mere getTryDownloadCount for a type adds one of zero tries.
void ContentLogInfo::addTryDownloadCount(ContentType const& type) {
    saturatingAdd(totalTryCount, 1);
    saturatingAdd(tryCounts[type], 1);
}

void ContentLogInfo::addMemoryCachingHitCount(ContentType const& type) {
    saturatingAdd(totalMemoryHits, 1);
    saturatingAdd(memoryHits[type], 1);
}

void ContentLogInfo::addFileCachingHitCount(ContentType const& type) {
    saturatingAdd(totalFileHits, 1);
    saturatingAdd(fileHits[type], 1);
}

void ContentLogInfo::addDoneCount(ContentType const& type) {
    saturatingAdd(totalDone, 1);
    saturatingAdd(doneCounts[type], 1);
}

std::string ContentLogInfo::toString() {
    text = "\n*********************************";
    text += "\n\t\t시도\t완료\t용량\n";
    // The lookups may insert into doneCounts and downloadBytes, which leaves the walk over
    // tryCounts undisturbed. Three tries, two completions and 1572864 bytes give 3, 2 and 1.5.
    for (auto const& [type, tries] : tryCounts) {
        text += type.getName();
        text += "\t" + std::to_string(tries);
        text += "\t" + std::to_string(doneCounts[type]);
        text += "\t" + megabytes(downloadBytes[type]);
        text += "\r";
    }
    text += "\ttotal\n";
    text += "\t시도: " + std::to_string(totalTryCount) + "\n";
    text += "\t완료: " + std::to_string(totalDownloadCount) + "\n";
    text += "\t용량: " + megabytes(totalDownloadBytes) + "\n\n";
    text += "\nhit a cache\n";
    text += "\tmemory\tdisk\n";
    for (auto const& [type, hits] : fileHits) {
        text += "\t" + type.getName() + ": " + std::to_string(memoryHits[type]) + "\t" + std::to_string(hits) + "\n";
    }
    return text;
}

// The mutex is taken on each call, so two threads asking first at once still create one instance.
// After Release the next call makes a new one with its counters at zero.
ContentManagerInfo* ContentManagerInfo::GetInstance() {
    std::lock_guard<std::mutex> guard(gInstanceMutex);
    if (gInstance == nullptr) {
        gInstance = new ContentManagerInfo();
    }
    return gInstance;
}

// Deleting and clearing under one lock keeps GetInstance from returning the pointer in between.
// Without an instance this does nothing.
void ContentManagerInfo::Release() {
    std::lock_guard<std::mutex> guard(gInstanceMutex);
    delete gInstance;
    gInstance = nullptr;
}

using Guard = base::concurrency::LockGuard<base::concurrency::Spinlock>;

void ContentManagerInfo::addDownloadBytes(ContentType const& type, unsigned int bytes) {
    Guard guard(_lock);
    _info.addDownloadBytes(type, bytes);
}

void ContentManagerInfo::addDownloadCount(ContentType const& type) {
    Guard guard(_lock);
    _info.addDownloadCount(type);
}

void ContentManagerInfo::addCancelCount() {
    Guard guard(_lock);
    _info.addCancelCount();
}

void ContentManagerInfo::addTryDownloadCount(ContentType const& type) {
    Guard guard(_lock);
    _info.addTryDownloadCount(type);
}

void ContentManagerInfo::addMemoryCachingHitCount(ContentType const& type) {
    Guard guard(_lock);
    _info.addMemoryCachingHitCount(type);
}

void ContentManagerInfo::addFileCachingHitCount(ContentType const& type) {
    Guard guard(_lock);
    _info.addFileCachingHitCount(type);
}

void ContentManagerInfo::addDoneCount(ContentType const& type) {
    Guard guard(_lock);
    _info.addDoneCount(type);
}

void ContentManagerInfo::reset() { Guard guard(_lock); }

// operator[] may insert, so even this reader can change the map and needs the lock like a writer.
std::int64_t ContentManagerInfo::getDownloadBytes(ContentType const& type) {
    Guard guard(_lock);
    return _info.downloadBytes[type];
}

std::int64_t ContentManagerInfo::getDownloadBytes() {
    Guard guard(_lock);
    return _info.totalDownloadBytes;
}

int ContentManagerInfo::getDownloadCount(ContentType const& type) {
    Guard guard(_lock);
    return _info.downloadCounts[type];
}

int ContentManagerInfo::getDownloadCount() {
    Guard guard(_lock);
    return _info.totalDownloadCount;
}

int ContentManagerInfo::getTryDownloadCount(ContentType const& type) {
    Guard guard(_lock);
    return _info.tryCounts[type];
}

int ContentManagerInfo::getTryDownloadCount() {
    Guard guard(_lock);
    return _info.totalTryCount;
}

int ContentManagerInfo::getCancelCount() {
    Guard guard(_lock);
    return _info.cancelCount;
}

int ContentManagerInfo::getMomeryCachingHitCount(ContentType const& type) {
    Guard guard(_lock);
    return _info.memoryHits[type];
}

int ContentManagerInfo::getMomeryCachingHitCount() {
    Guard guard(_lock);
    return _info.totalMemoryHits;
}

int ContentManagerInfo::getFileCachingHitCount(ContentType const& type) {
    Guard guard(_lock);
    return _info.fileHits[type];
}

int ContentManagerInfo::getFileCachingHitCount() {
    Guard guard(_lock);
    return _info.totalFileHits;
}

int ContentManagerInfo::getDoneCount(ContentType const& type) {
    Guard guard(_lock);
    return _info.doneCounts[type];
}

int ContentManagerInfo::getDonCount() {
    Guard guard(_lock);
    return _info.totalDone;
}

// The return value is copied before the guard goes out of scope. The caller can format its copy
// without holding up the counting threads, and the zero entries toString adds stay in that copy.
ContentLogInfo ContentManagerInfo::getLogInfo() {
    Guard guard(_lock);
    return _info;
}

namespace {

// Overwrites the entry in `result` for each key of `a`; nothing accumulates across calls. `b` is
// read for a key before `result` is written for it, so `result` may be the same map as `a` or `b`.
template <class Op>
void combine(ContentLogMap& result, ContentLogMap const& a, ContentLogMap const& b, Op op) {
    for (auto const& [key, value] : a) {
        auto const found = b.find(key);
        result[key] = found == b.end() ? value : op(value, found->second);
    }
}

}  // namespace

void PlusLogMap(ContentLogMap& result, ContentLogMap const& a, ContentLogMap const& b) {
    // Plain int addition: unlike with the counters above, the sum must fit in an int.
    combine(result, a, b, [](int x, int y) { return x + y; });
}

void MinusLogMap(ContentLogMap& result, ContentLogMap const& a, ContentLogMap const& b) {
    combine(result, a, b, [](int x, int y) { return x - y; });
}

}  // namespace varmo::content
