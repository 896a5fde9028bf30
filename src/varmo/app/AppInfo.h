#pragma once

#include <cstdint>

namespace varmo::app {

// The kind of device the application runs on, from its system description:
// 0 by default (a Linux host), 1 a watch, 3 the simulator. Not the graphics
// device type.
using DeviceType = std::int32_t;

// The application description the engine is created from.
struct AppInfo {
    // 0 low, 1 normal, 2 high; content-loading limits follow it.
    std::int32_t performanceLevel = 2;
    // From the system information: 0 by default, 3 on the simulator family.
    DeviceType deviceType = 0;
};

}  // namespace varmo::app
