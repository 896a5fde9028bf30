#pragma once

#include <cstdint>
#include <string>

namespace varmo::app {

// The kind of device the application runs on, from its system description:
// 0 by default (a Linux host), 1 a watch, 3 the simulator. Not the graphics
// device type.
using DeviceType = std::int32_t;

// What the host knows of the machine it runs on.
struct SystemInfo {
    std::int32_t cpuCount = 1;
    std::uint64_t freeDiskSpace = 1073741824;
    std::uint64_t freeMemory = 1073741824;
    // 1 iOS, 2 Android, 3 OS X, 4 Windows.
    std::int32_t osType = 0;
    DeviceType deviceKind = 0;
    std::string deviceName;
    std::string deviceVersion;
    std::string osVersion = "0.0.0";
};

// The application description the engine is created from.
struct AppInfo {
    // 0 low, 1 normal, 2 high; content-loading limits follow it.
    std::int32_t performanceLevel = 2;
    SystemInfo systemInfo;
};

}  // namespace varmo::app
