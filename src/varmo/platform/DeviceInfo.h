#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varmo::platform {

struct OsVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
    bool operator==(OsVersion const&) const = default;
};

struct DeviceVersion {
    int major = 0;
    int minor = 0;
    bool operator==(DeviceVersion const&) const = default;
};

// What the system tells about the device, as raw text and numbers; fromSystem
// reads /proc, sysfs and the system calls, tests give fixtures.
struct DeviceSources {
    std::optional<std::string> meminfo;  // /proc/meminfo
    std::uint64_t availablePages = 0;    // free pages, the fallback for memory
    std::uint64_t pageSize = 0;
    std::optional<std::string> osRelease;       // /proc/sys/kernel/osrelease
    std::optional<std::string> dmiProductName;  // /sys/class/dmi/id/product_name
    std::string machine;                        // uname's machine
    std::uint64_t freeDiskSpace = 0;            // available bytes on the home directory's file system
    unsigned hardwareThreads = 0;
    double pixelsPerInch = 0.0;  // the main screen's; 0 headless

    static DeviceSources fromSystem();
};

// The device description the engine's application record is filled from.
struct DeviceInfo {
    std::uint64_t freeMemory = 0;     // bytes
    std::uint64_t freeDiskSpace = 0;  // bytes
    int hardwareThreads = 1;          // at least 1
    OsVersion osVersion;
    std::string hardwareIdentifier;
    // A Linux host has no model table, no simulator and no device generation.
    int modelCode = 0;
    std::string modelName;
    bool simulator = false;
    DeviceVersion deviceVersion;
    double pixelsPerInch = 0.0;

    static DeviceInfo from(DeviceSources const& sources);
    static DeviceInfo query() { return from(DeviceSources::fromSystem()); }
};

// "MemAvailable:" of /proc/meminfo in bytes; nullopt when the line is missing,
// malformed or too large.
std::optional<std::uint64_t> parseMemAvailable(std::string_view meminfo);

// The leading "major.minor.patch" of a kernel release ("6.1.0-18-amd64" →
// 6.1.0); missing parts are 0, text that does not start with a number or a
// number that does not fit gives 0.0.0.
OsVersion parseOsRelease(std::string_view release);

// The DMI product name without surrounding blanks, or the machine when the
// name is missing or blank.
std::string hardwareIdentifierFrom(std::optional<std::string> const& dmiProductName,
                                   std::string const& machine);

}  // namespace varmo::platform
