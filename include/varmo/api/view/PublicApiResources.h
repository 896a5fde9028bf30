#pragma once

#include <optional>
#include <string>

namespace varmo::sdk {

/// Finds the resource bundle holding the SDK's assets: the first bundle, in
/// name order, of the application resource directory that holds
/// "assets/VarmoMapsSDKBundle.plist". A bundle is a sub-directory; plain
/// files are skipped. Every call searches again.
class PublicApiResources {
public:
    PublicApiResources() = delete;

    /// The marker a bundle must hold, relative to the bundle directory.
    static constexpr char kMarkerResource[] = "assets/VarmoMapsSDKBundle.plist";

    /// The bundle directory's path, or none. The open flag does not change
    /// the answer.
    static std::optional<std::string> resourceBundleWithOpen(bool open);

    /// The directory whose sub-directories are the bundles. By default (or
    /// after setting an empty one) the directory that holds the SDK's own
    /// resource directory.
    ///@{
    static std::string applicationResourceDirectory();
    static void setApplicationResourceDirectory(std::string directory);
    ///@}
};

}  // namespace varmo::sdk
