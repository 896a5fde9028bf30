/*
 * Keeps the identities of the host program and the SDK in two process-wide values under one mutex,
 * handing out copies. The host's missing app id is filled in at each read, while the SDK's values
 * are worked out at the first read and then kept. The resource directory search depends on where
 * the module with this code was loaded from.
 */
#include "varmo/platform/HostBundle.h"

#include <dlfcn.h>
#include <errno.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>

#include "DataPaths.h"
#include "varmo/platform/SdkVersion.h"

namespace varmo::platform {

namespace {

std::mutex gMutex;
// Held by reference to a heap object that is not destroyed, so code running during static
// destruction can still read it.
HostBundle& gHost = *new HostBundle();
std::optional<SdkBundle>& gSdk = *new std::optional<SdkBundle>();

std::string executableName() {
    std::string const path = executablePath();
    if (!path.empty()) {
        return std::filesystem::path(path).filename().string();
    }
    if (program_invocation_short_name != nullptr && *program_invocation_short_name != '\0') {
        return program_invocation_short_name;
    }
    return "varmo_map";
}

bool isDirectory(std::string const& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

SdkBundle builtSdkBundle() {
    SdkBundle sdk;
    sdk.shortVersion = generated::kSdkShortVersion;
    sdk.versionSuffix = generated::kSdkVersionSuffix;
    sdk.resourceDirectory = findSdkResourceDirectory(std::getenv(kSdkResourceDirVariable), sdkModulePath(),
                                                     VARMO_BUILD_RESOURCE_DIR);
    return sdk;
}

}  // namespace

HostBundle HostBundle::main() {
    HostBundle bundle;
    {
        // The lock covers just the copy; the executable's name is looked up after it is released,
        // and the stored app id stays empty.
        std::lock_guard<std::mutex> lock(gMutex);
        bundle = gHost;
    }
    if (bundle.appId.empty()) {
        bundle.appId = executableName();
    }
    return bundle;
}

void HostBundle::setMain(HostBundle bundle) {
    std::lock_guard<std::mutex> lock(gMutex);
    gHost = std::move(bundle);
}

SdkBundle SdkBundle::main() {
    std::lock_guard<std::mutex> lock(gMutex);
    // A setMain before the first read skips the search altogether; after it, changes to the
    // environment variable have no effect.
    if (!gSdk) {
        gSdk = builtSdkBundle();
    }
    return *gSdk;
}

void SdkBundle::setMain(SdkBundle bundle) {
    std::lock_guard<std::mutex> lock(gMutex);
    gSdk = std::move(bundle);
}

std::string findSdkResourceDirectory(char const* environmentValue, std::string const& modulePath,
                                     std::string const& buildTreeDirectory) {
    // Taken as given, without checking that the directory exists.
    if (environmentValue != nullptr && *environmentValue != '\0') {
        return environmentValue;
    }
    if (!modulePath.empty()) {
        // For /opt/x/lib/libvarmo.so this gives /opt/x/share/varmo; the ".." is resolved in the
        // text alone.
        std::filesystem::path const installed =
            (std::filesystem::path(modulePath).parent_path() / ".." / "share" / "varmo")
                .lexically_normal();
        if (isDirectory(installed.string())) {
            return installed.string();
        }
    }
    return buildTreeDirectory;
}

std::string executablePath() {
    std::error_code error;
    std::filesystem::path const path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

std::string sdkModulePath() {
    Dl_info info{};
    link_map* module = nullptr;
    // The main program's link map has an empty name; its file is the
    // executable's.
    if (::dladdr1(reinterpret_cast<void const*>(&sdkModulePath), &info, reinterpret_cast<void**>(&module),
                  RTLD_DL_LINKMAP) == 0 ||
        module == nullptr || module->l_name == nullptr || module->l_name[0] == '\0') {
        return executablePath();
    }
    // Symbolic links are resolved first, so the search for "../share/varmo" starts beside the real
    // file.
    std::error_code error;
    std::filesystem::path const path = std::filesystem::canonical(module->l_name, error);
    return error ? std::string(module->l_name) : path.string();
}

}  // namespace varmo::platform
