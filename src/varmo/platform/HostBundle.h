#pragma once

#include <string>

namespace varmo::platform {

// The host program's identity, given by the host at start-up.
struct HostBundle {
    std::string appId;  // empty: the executable's name
    std::string shortVersion = "0.0.0";
    std::string buildNumber = "0";

    bool operator==(HostBundle const&) const = default;

    // What the host set, with an empty app id replaced by the executable's name.
    static HostBundle main();
    static void setMain(HostBundle bundle);
};

// The SDK's own identity and resources.
struct SdkBundle {
    std::string shortVersion;       // the project version, "major.minor.patch"
    std::string versionSuffix;      // the build's VERSION_SUFFIX; often empty
    std::string resourceDirectory;  // holds "assets/"

    bool operator==(SdkBundle const&) const = default;

    // The build's values and the resource directory found by
    // findSdkResourceDirectory, unless setMain replaced them.
    static SdkBundle main();
    static void setMain(SdkBundle bundle);
};

// The environment variable that names the SDK's resource directory.
inline constexpr char kSdkResourceDirVariable[] = "VARMO_RESOURCE_DIR";

// The SDK's resource directory: `environmentValue` when it is set and not
// empty; else "<directory of modulePath>/../share/varmo" when that is a
// directory; else `buildTreeDirectory`.
std::string findSdkResourceDirectory(char const* environmentValue, std::string const& modulePath,
                                     std::string const& buildTreeDirectory);

// The running program's file (/proc/self/exe); empty when unreadable.
std::string executablePath();

// The file holding the SDK's code: the shared library a host loaded it
// from (<prefix>/lib/libvarmo.so, beside <prefix>/share/varmo), or the
// program itself when the SDK is linked in statically.
std::string sdkModulePath();

}  // namespace varmo::platform
