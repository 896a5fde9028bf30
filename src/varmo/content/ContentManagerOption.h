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

    bool operator==(ContentManagerOption const&) const = default;
};

// The sizes of a map view's content manager by the device's performance
// level: 2 high, 1 normal, anything else low. The level also picks the disk
// cache's buffer size class.
constexpr ContentManagerOption MakePerformanceContentManagerOption(std::int32_t level) noexcept {
    if (level == 2) {
        return {8, 2, 2, 50, 5, 5, -1, 2};
    }
    if (level == 1) {
        return {8, 1, 2, 40, 5, 5, -1, 1};
    }
    return {6, 1, 2, 30, 5, 5, -1, 0};
}

// The font manager's content manager: one of everything, no memory cache,
// every disk-cache write committed at once.
constexpr ContentManagerOption MakeFontContentManagerOption(std::int32_t level) noexcept {
    return {1, 1, 1, 0, 1, 1, 1, level};
}

}  // namespace varmo::content
