#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <limits>
#include <string>

#include "varmo/platform/DeviceInfo.h"

namespace varmo::platform {
namespace {

constexpr char kMeminfo[] =
    "MemTotal:       16318480 kB\n"
    "MemFree:         1022332 kB\n"
    "MemAvailable:        123 kB\n"
    "Buffers:          452140 kB\n";

TEST(DeviceInfoParsers, MemAvailable) {
    struct Case {
        std::string text;
        std::optional<std::uint64_t> bytes;
    } const cases[] = {
        {kMeminfo, 125952},
        {"MemAvailable: 123 kB", 125952},
        {"MemAvailable:\t0 kB\n", 0},
        {"MemFree: 5 kB\n", std::nullopt},                       // no such line
        {"XMemAvailable: 5 kB\n", std::nullopt},                 // only at a line's start
        {"MemAvailable: kB\n", std::nullopt},                    // no number
        {"MemAvailable: 12 MB\n", std::nullopt},                 // unknown unit
        {"MemAvailable: 12\n", std::nullopt},                    // no unit
        {"MemAvailable: 18014398509481984 kB\n", std::nullopt},  // × 1024 does not fit 64 bits
        {"MemAvailable: 18014398509481983 kB\n", 18014398509481983ull * 1024},
        {"", std::nullopt},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(parseMemAvailable(c.text), c.bytes) << c.text;
    }
}

TEST(DeviceInfoParsers, OsRelease) {
    struct Case {
        char const* text;
        OsVersion version;
    } const cases[] = {
        {"6.1.0-18-amd64\n", {6, 1, 0}},
        {"5.10", {5, 10, 0}},
        {"5.15.90.1-microsoft-standard-WSL2", {5, 15, 90}},
        {"4", {4, 0, 0}},
        {"6.", {6, 0, 0}},
        {"6.x.1", {6, 0, 0}},
        {"6.2-rc3", {6, 2, 0}},
        {"garbage", {0, 0, 0}},
        {"", {0, 0, 0}},
        {"-6.1.0", {0, 0, 0}},
        {"99999999999.1.0", {0, 0, 0}},  // does not fit an int
        {"2147483647.0.1", {2147483647, 0, 1}},
    };
    for (auto const& c : cases) {
        OsVersion const v = parseOsRelease(c.text);
        EXPECT_EQ(v, c.version) << "'" << c.text << "' gave " << v.major << "." << v.minor << "." << v.patch;
    }
}

TEST(DeviceInfoParsers, HardwareIdentifierPrefersTheDmiName) {
    EXPECT_EQ(hardwareIdentifierFrom(std::string("ThinkPad X1\n"), "x86_64"), "ThinkPad X1");
    EXPECT_EQ(hardwareIdentifierFrom(std::string(""), "x86_64"), "x86_64");
    EXPECT_EQ(hardwareIdentifierFrom(std::string(" \n"), "aarch64"), "aarch64");
    EXPECT_EQ(hardwareIdentifierFrom(std::nullopt, "x86_64"), "x86_64");
}

TEST(DeviceInfoParsers, AssemblesFromSourcesWithFallbacks) {
    DeviceSources sources;
    sources.meminfo = kMeminfo;
    sources.availablePages = 10;
    sources.pageSize = 4096;
    sources.osRelease = "6.1.0-18-amd64";
    sources.dmiProductName = "";
    sources.machine = "x86_64";
    sources.freeDiskSpace = 5000;
    sources.hardwareThreads = 8;
    sources.pixelsPerInch = 96.0;

    DeviceInfo const info = DeviceInfo::from(sources);
    EXPECT_EQ(info.freeMemory, 125952u);
    EXPECT_EQ(info.freeDiskSpace, 5000u);
    EXPECT_EQ(info.hardwareThreads, 8);
    EXPECT_EQ(info.osVersion, (OsVersion{6, 1, 0}));
    EXPECT_EQ(info.hardwareIdentifier, "x86_64");
    EXPECT_EQ(info.modelCode, 0);
    EXPECT_FALSE(info.simulator);
    EXPECT_EQ(info.deviceVersion, (DeviceVersion{0, 0}));
    EXPECT_EQ(info.pixelsPerInch, 96.0);

    // Nothing readable: free pages instead of MemAvailable, one thread, 0.0.0.
    sources.meminfo = std::nullopt;
    sources.osRelease = std::nullopt;
    sources.hardwareThreads = 0;
    DeviceInfo const fallback = DeviceInfo::from(sources);
    EXPECT_EQ(fallback.freeMemory, 40960u);
    EXPECT_EQ(fallback.hardwareThreads, 1);
    EXPECT_EQ(fallback.osVersion, (OsVersion{0, 0, 0}));

    sources.meminfo = "MemAvailable: lots\n";
    sources.availablePages = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(DeviceInfo::from(sources).freeMemory, std::numeric_limits<std::uint64_t>::max());
}

TEST(DeviceInfoLive, ReadsThisMachine) {
    DeviceInfo const info = DeviceInfo::query();
    EXPECT_GT(info.freeMemory, 0u);
    EXPECT_GT(info.freeDiskSpace, 0u);
    EXPECT_GE(info.hardwareThreads, 1);
    EXPECT_GT(info.osVersion.major, 0);
    EXPECT_FALSE(info.hardwareIdentifier.empty());
    EXPECT_EQ(info.pixelsPerInch, 0.0);  // headless: the default screen
}

}  // namespace
}  // namespace varmo::platform
