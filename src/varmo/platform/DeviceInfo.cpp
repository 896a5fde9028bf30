/*
 * Builds the device description in two steps: one gathers raw text and numbers from the system,
 * the other turns them into final values without touching the system. A source that fails does not
 * stop the gathering: an unreadable file stays nullopt and a failed call leaves 0 or an empty
 * string. The second step then settles on a fallback, such as free pages for memory or the machine
 * name for the hardware. The parsers work on views that shrink as text is consumed, so what
 * remains after a number can be checked next.
 */
#include "varmo/platform/DeviceInfo.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <thread>

#include "varmo/platform/HostPaths.h"
#include "varmo/platform/Screen.h"

namespace varmo::platform {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Digits at the front of text, consumed; nullopt when there are none or the
// value exceeds `limit`.
std::optional<std::uint64_t> takeNumber(std::string_view& text, std::uint64_t limit) {
    if (text.empty() || !isDigit(text.front())) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    while (!text.empty() && isDigit(text.front())) {
        std::uint64_t const digit = static_cast<std::uint64_t>(text.front() - '0');
        // Tests the next value before computing it, so the multiplication cannot wrap. With limit
        // 100 and value 10, digit 1 gives (100 - 1) / 10 = 9 and is refused, while digit 0 gives
        // 10 and 100 is accepted. The limit must be at least 9, or the subtraction itself would
        // wrap.
        if (value > (limit - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
        text.remove_prefix(1);
    }
    return value;
}

std::uint64_t saturatingProduct(std::uint64_t a, std::uint64_t b) {
    // Dividing the maximum by a shows whether a * b would overflow without multiplying; the zero
    // test keeps the division valid.
    if (a != 0 && b > kMax / a) {
        return kMax;
    }
    return a * b;
}

// The whole of a small system file; nullopt when it cannot be read. /proc
// files report a size of 0, so this reads until the end, up to a cap.
std::optional<std::string> readSmallFile(char const* path) {
    constexpr std::size_t kCap = 256 * 1024;
    int const fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t const n = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before any data arrived, so the same read is tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        // A block that would pass the cap is dropped whole and the text read so far is returned,
        // so an oversized file comes back cut short rather than as nullopt.
        if (n == 0 || text.size() + static_cast<std::size_t>(n) > kCap) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

}  // namespace

std::optional<std::uint64_t> parseMemAvailable(std::string_view meminfo) {
    constexpr std::string_view kKey = "MemAvailable:";
    while (!meminfo.empty()) {
        std::size_t const end = meminfo.find('\n');
        std::string_view line = meminfo.substr(0, end);
        // The rest is advanced before the line is examined, so the continue below cannot loop on
        // the same line. A last line without a newline leaves the rest empty and ends the loop.
        meminfo = end == std::string_view::npos ? std::string_view() : meminfo.substr(end + 1);
        if (line.substr(0, kKey.size()) != kKey) {
            continue;
        }
        line.remove_prefix(kKey.size());
        line = trimmed(line);
        // The limit leaves room for the conversion to bytes below: "MemAvailable:  2048 kB" gives
        // 2048 * 1024 = 2097152. The number is consumed, so the line then holds just the unit.
        std::optional<std::uint64_t> const kibibytes = takeNumber(line, kMax / 1024);
        if (!kibibytes || trimmed(line) != "kB") {
            return std::nullopt;
        }
        return *kibibytes * 1024;
    }
    return std::nullopt;
}

OsVersion parseOsRelease(std::string_view release) {
    constexpr auto kLimit = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    release = trimmed(release);
    int parts[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        // The first part needs no dot. "5.15-rc1" yields 5 and 15, then stops at the '-' and
        // leaves the patch at 0; "6." stops at the dot because no digit follows.
        if (i > 0) {
            // Another part only when a dot is followed by a digit.
            if (release.size() < 2 || release.front() != '.' || !isDigit(release[1])) {
                break;
            }
            release.remove_prefix(1);
        }
        std::optional<std::uint64_t> const part = takeNumber(release, kLimit);
        if (!part) {
            // This also discards parts already parsed, so a minor number that is too large gives
            // 0.0.0 and not a half-filled version.
            return OsVersion{};  // no leading number, or one that does not fit
        }
        parts[i] = static_cast<int>(*part);
    }
    return OsVersion{parts[0], parts[1], parts[2]};
}

std::string hardwareIdentifierFrom(std::optional<std::string> const& dmiProductName,
                                   std::string const& machine) {
    if (dmiProductName) {
        // A sysfs value normally ends in a newline, which must not become part of the identifier.
        std::string_view const name = trimmed(*dmiProductName);
        if (!name.empty()) {
            return std::string(name);
        }
    }
    return machine;
}

DeviceSources DeviceSources::fromSystem() {
    DeviceSources sources;
    sources.meminfo = readSmallFile("/proc/meminfo");
    long const pages = ::sysconf(_SC_AVPHYS_PAGES);
    long const pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf answers -1 on failure; cast directly to unsigned, that would become an enormous page
    // count.
    sources.availablePages = pages > 0 ? static_cast<std::uint64_t>(pages) : 0;
    sources.pageSize = pageSize > 0 ? static_cast<std::uint64_t>(pageSize) : 0;
    sources.osRelease = readSmallFile("/proc/sys/kernel/osrelease");
    sources.dmiProductName = readSmallFile("/sys/class/dmi/id/product_name");
    struct utsname names {};
    if (::uname(&names) == 0) {
        sources.machine = names.machine;
    }
    char const* homeVariable = std::getenv("HOME");
    std::string const home =
        HostPaths::homeDirectory(homeVariable ? std::optional<std::string>(homeVariable) : std::nullopt);
    struct statvfs fs {};
    if (!home.empty() && ::statvfs(home.c_str(), &fs) == 0) {
        // f_bavail counts the blocks open to unprivileged users, in units of f_frsize, so the
        // product is in bytes.
        sources.freeDiskSpace = saturatingProduct(fs.f_bavail, fs.f_frsize);
    }
    // The library may answer 0 when it cannot tell; the conversion to DeviceInfo turns that into
    // 1.
    sources.hardwareThreads = std::thread::hardware_concurrency();
    sources.pixelsPerInch = Screen::main().pixelsPerInch;
    return sources;
}

DeviceInfo DeviceInfo::from(DeviceSources const& sources) {
    DeviceInfo info;
    std::optional<std::uint64_t> const available =
        sources.meminfo ? parseMemAvailable(*sources.meminfo) : std::nullopt;
    // The page count steps in both when meminfo could not be read and when its line did not parse.
    info.freeMemory = available ? *available : saturatingProduct(sources.availablePages, sources.pageSize);
    info.freeDiskSpace = sources.freeDiskSpace;
    info.hardwareThreads =
        sources.hardwareThreads == 0
            ? 1
            : static_cast<int>(std::min<unsigned>(sources.hardwareThreads, std::numeric_limits<int>::max()));
    info.osVersion = sources.osRelease ? parseOsRelease(*sources.osRelease) : OsVersion{};
    info.hardwareIdentifier = hardwareIdentifierFrom(sources.dmiProductName, sources.machine);
    info.pixelsPerInch = sources.pixelsPerInch;
    return info;
}

}  // namespace varmo::platform
