#pragma once

#include <cstdint>

namespace varmo::app {

// The application description the engine is created from.
struct AppInfo {
    // 0 low, 1 normal, 2 high; content-loading limits follow it.
    std::int32_t performanceLevel = 2;
};

}  // namespace varmo::app
