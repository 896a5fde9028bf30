#pragma once

#include <memory>
#include <string>

#include "varmo/app/AppInfo.h"
#include "varmo/base/toolkit/SizeT.h"

namespace varmo::platform::egl {
class EglHost;
}
namespace varmo::platform::metal {
class CAMetalLayer;
}

namespace varmo::test {

// Where the engine's files go and what the host's graphics surface is.
struct HostAppInfoSources {
    // The assembled asset root, "<resource directory>/assets" with or
    // without a final "/"; empty: no assets.
    std::string assetRoot;
    // The documents and caches directories.
    std::string documentPath;
    std::string cachePath;
    base::toolkit::SizeT<unsigned int> viewSize;
};

// The application description an OpenGL ES container on this Linux host
// fills, through the containers' own fill (bridge::FillAppInfo) with the
// host layer's values, the EGL host's renderer and framebuffer, and the
// test's directories; the settings it keeps stay below the caches directory.
app::AppInfo MakeHostAppInfo(platform::egl::EglHost const& host, HostAppInfoSources const& sources);
// The same for a Metal container drawing into `layer` (on the project's
// Metal layer, which records and does not rasterise).
app::AppInfo MakeMetalHostAppInfo(std::shared_ptr<platform::metal::CAMetalLayer> const& layer,
                                  HostAppInfoSources const& sources);

}  // namespace varmo::test
