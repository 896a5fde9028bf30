#pragma once

#include <cstdint>

namespace varmo::content {

// How a content manager is sized.
struct ContentManagerOption {
    std::int32_t maxDownloadCount = 0;
    std::int32_t downloadThreadCount = 0;
    // Processing worker threads; at least 1.
    std::int32_t workerCount = 0;
    // Memory-cache capacity in entries.
    std::int32_t memoryCacheCapacity = 0;
    std::int32_t reserved1 = 0;
    std::int32_t reserved2 = 0;
    // Disk-cache commit frequency; -1 selects the disk cache's default.
    std::int32_t cacheSaveFrequency = 0;
    // Size class of the disk cache's in-memory entry buffer.
    std::int32_t diskCacheSpec = 0;
};

}  // namespace varmo::content
