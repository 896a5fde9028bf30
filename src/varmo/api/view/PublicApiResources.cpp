#include "varmo/api/view/PublicApiResources.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "varmo/platform/HostBundle.h"

namespace fs = std::filesystem;

namespace varmo::sdk {

namespace {

std::mutex gResourcesMutex;
std::string gApplicationResourceDirectory;

std::string defaultApplicationResourceDirectory() {
    std::string const sdk = platform::SdkBundle::main().resourceDirectory;
    if (sdk.empty()) {
        return {};
    }
    // "a/b/" names the directory b as "a/b" does.
    fs::path path = fs::path(sdk).lexically_normal();
    if (!path.has_filename()) {
        path = path.parent_path();
    }
    return path.parent_path().string();
}

}  // namespace

std::string PublicApiResources::applicationResourceDirectory() {
    {
        std::lock_guard<std::mutex> lock(gResourcesMutex);
        if (!gApplicationResourceDirectory.empty()) {
            return gApplicationResourceDirectory;
        }
    }
    return defaultApplicationResourceDirectory();
}

void PublicApiResources::setApplicationResourceDirectory(std::string directory) {
    std::lock_guard<std::mutex> lock(gResourcesMutex);
    gApplicationResourceDirectory = std::move(directory);
}

std::optional<std::string> PublicApiResources::resourceBundleWithOpen(bool /*open*/) {
    std::string const root = applicationResourceDirectory();
    if (root.empty()) {
        return std::nullopt;
    }
    std::error_code error;
    fs::directory_iterator entries(root, error);
    if (error) {
        return std::nullopt;
    }
    std::vector<fs::path> bundles;
    for (fs::directory_iterator const end; entries != end; entries.increment(error)) {
        if (error) {
            break;
        }
        std::error_code statusError;
        if (entries->is_directory(statusError)) {
            bundles.push_back(entries->path());
        }
    }
    std::sort(bundles.begin(), bundles.end(), [](fs::path const& a, fs::path const& b) {
        return a.filename().string() < b.filename().string();
    });
    for (fs::path const& bundle : bundles) {
        std::error_code statusError;
        if (fs::is_regular_file(bundle / kMarkerResource, statusError)) {
            return bundle.string();
        }
    }
    return std::nullopt;
}

}  // namespace varmo::sdk
