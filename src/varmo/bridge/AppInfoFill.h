#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/app/AppInfo.h"
#include "varmo/platform/DeviceInfo.h"
#include "varmo/platform/HostBundle.h"
#include "varmo/platform/Screen.h"

namespace varmo::platform {
class SettingsStore;
}

namespace varmo::bridge {

// Which container fills the description: the two differ in the graphics
// fields, the pixel-density fallback and the performance level.
enum class ContainerKind { Metal, OpenGLES };

// What only the container knows.
struct ContainerDescription {
    ContainerKind kind = ContainerKind::OpenGLES;
    // The Metal container's layer and the device it gave the layer.
    std::shared_ptr<platform::metal::CAMetalLayer> layer;
    std::shared_ptr<platform::metal::MTLDevice> device;
    // The OpenGL ES container's renderer string and framebuffer.
    std::string rendererName;
    std::uint32_t defaultFramebuffer = 0;
    // Put in front of the container's log lines, e.g. "[MapContainer(1a2b)] ".
    std::string logPrefix;
};

// What the host layer tells about the machine, the program and its
// directories; fromHost() asks it, tests give their own.
struct HostValues {
    platform::DeviceInfo device;
    platform::Screen screen;
    platform::HostBundle bundle;
    platform::SdkBundle sdk;
    std::string documentPath;
    std::string cachePath;

    // The host's values; the directories are those of HostPaths for the
    // bundle's app id (throws as HostPaths does).
    static HostValues fromHost();
};

// The key under which the build number of the last run is kept.
inline constexpr char kVersionOfLastRunKey[] = "VersionOfLastRun";

// The performance level of the OpenGL ES container for a device model code
// (0 on a Linux host, which gives 2).
std::int32_t PerformanceLevelForModel(int modelCode);
// False for the device models whose Metal shaders must not use fast math.
bool MetalFastMathForModel(int modelCode);

// Compares the host's build number with the one stored by the last run:
// a new build removes "<cacheDirectory>/config", so that configuration
// cached by an older build is not read by this one. Stores the build in
// every case and writes the settings.
void ClearConfigCache(std::string const& logPrefix, std::string const& buildNumber,
                      std::string const& cacheDirectory, platform::SettingsStore& settings);

// The application description a container creates its engine from. Side
// effects: "<caches>/vectormap" is made and excluded from backup, the
// configuration cache is checked (ClearConfigCache), and a new asset manager
// reading "<resourcePath>/assets/" is made for this description alone.
app::AppInfo FillAppInfo(ContainerDescription const& container, std::string const& resourcePath,
                         HostValues const& host, platform::SettingsStore& settings);

// As above with the host's own values and settings.
app::AppInfo FillAppInfo(ContainerDescription const& container, std::string const& resourcePath);

}  // namespace varmo::bridge
