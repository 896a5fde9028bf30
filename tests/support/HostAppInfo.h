#pragma once

#include <string>

#include "varmo/app/AppInfo.h"
#include "varmo/base/toolkit/SizeT.h"

namespace varmo::platform::egl {
class EglHost;
}

namespace varmo::test {

// Where the engine's files go and what the host's graphics surface is.
struct HostAppInfoSources {
    // The assembled asset root; "/assets/"-terminated or not.
    std::string assetRoot;
    // The documents and caches directories.
    std::string documentPath;
    std::string cachePath;
    base::toolkit::SizeT<unsigned int> viewSize;
};

// The application description an OpenGL ES container on this Linux host
// fills: machine facts from DeviceInfo, identity from HostBundle and
// SdkBundle, the screen from Screen, the device settings from the EGL host
// (device type 0, the shader prefix, the renderer name and the host's
// framebuffer), performance level 2, base scale 2.0, OS type 1, device kind
// 0, and an asset manager reading files under the asset root.
app::AppInfo MakeHostAppInfo(platform::egl::EglHost const& host, HostAppInfoSources const& sources);

}  // namespace varmo::test
