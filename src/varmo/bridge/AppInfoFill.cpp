/*
 * Assembles the description an engine is created from, out of what the container knows, what the
 * host reports and the settings store. The short FillAppInfo gathers the host values, opens the
 * store under the app id and hands both to the full one. That one fills the system and graphics
 * fields, prepares the cache directories and then builds the asset manager and the version
 * strings.
 */
#include "varmo/bridge/AppInfoFill.h"

#include <cerrno>
#include <cstdio>

#include "varmo/bridge/AssetAccessorHost.h"
#include "varmo/common/Log.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/graphics/device/HostScreenTargets.h"
#include "varmo/platform/HostPaths.h"
#include "varmo/platform/SettingsStore.h"

namespace varmo::bridge {

using common::kTagBridge;

namespace {

// Serves patterns with two or three numbers: printf functions ignore surplus arguments, so c may
// stay at its default for "%d.%d". Text beyond 63 characters is cut.
std::string formatNumbers(const char* pattern, int a, int b, int c = 0) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

void fillGraphics(graphics::device::GraphicsDeviceInfo& graphics, ContainerDescription const& container,
                  HostValues const& host) {
    using namespace graphics::device;
    // The kind decides which container fields are read: layer and device for Metal, renderer name
    // and framebuffer for OpenGL ES. The other pair is left out of the description.
    bool const metal = container.kind == ContainerKind::Metal;
    graphics.deviceType = metal ? 3 : 0;
    graphics.renderTargetDescriptor = kHostScreenTargets;
    if (metal) {
        graphics.metalLayer = container.layer;
        graphics.metalDevice = container.device;
        graphics.fastMathEnabled = MetalFastMathForModel(host.device.modelCode);
    } else {
        graphics.shaderPrefix = "precision highp float;";
        graphics.rendererName = container.rendererName;
        graphics.defaultFramebuffer = container.defaultFramebuffer;
    }
    graphics.ppi = static_cast<float>(host.device.pixelsPerInch);
    graphics.density = static_cast<float>(host.screen.scale);
    // Kept as the engine expects it: its built-in pixel sizes are designed
    // for scale 2, so a scale-1 screen draws them at half size.
    graphics.densityRatio = graphics.density / graphics.referenceDensity;
    // Only an exact 0 is replaced, by 200 for Metal and 100 for OpenGL ES; any other reported
    // density is kept.
    if (graphics.ppi == 0.0f) {
        graphics.ppi = metal ? 200.0f : 100.0f;
    }
}

}  // namespace

HostValues HostValues::fromHost() {
    HostValues values;
    values.device = platform::DeviceInfo::query();
    values.screen = platform::Screen::main();
    values.bundle = platform::HostBundle::main();
    values.sdk = platform::SdkBundle::main();
    // The bundle has to be read before this, because the paths are built from its app id.
    platform::HostPaths const paths(values.bundle.appId);
    values.documentPath = paths.documentsDirectory();
    values.cachePath = paths.cachesDirectory();
    return values;
}

std::int32_t PerformanceLevelForModel(int modelCode) {
    // Codes above 55 leave here, so the switch only sorts 55 and below: 46 gives 0, 55 gives 1,
    // and 44 reaches the default and gives 2.
    if (modelCode > 55) {
        return 2;
    }
    switch (modelCode) {
        case 4:
        case 5:
        case 6:
        case 45:
        case 46:
            return 0;
        case 7:
        case 55:
            return 1;
        default:
            return 2;
    }
}

bool MetalFastMathForModel(int modelCode) {
    // The labels are offsets from 11, so the codes that turn fast math off are 11, 16, 17, 49, 66
    // and 68. A new model must be entered as its code minus 11.
    switch (modelCode - 11) {
        case 0:
        case 5:
        case 6:
        case 38:
        case 55:
        case 57:
            return false;
        default:
            return true;
    }
}

void ClearConfigCache(std::string const& logPrefix, std::string const& buildNumber,
                      std::string const& cacheDirectory, platform::SettingsStore& settings) {
    // Must be read before the write at the end replaces it. A missing key counts as a first run
    // and leaves the directory alone.
    std::optional<std::string> const last = settings.getString(kVersionOfLastRunKey);
    if (!last) {
        common::log2Info(kTagBridge, "%sFirst run.", logPrefix.c_str());
    } else if (*last == buildNumber) {
        common::log2Info(kTagBridge, "%sNot first run.", logPrefix.c_str());
    } else {
        // Nothing to remove is no failure: the older build cached nothing.
        int const error = platform::HostPaths::removeTree(cacheDirectory + "/config");
        if (error == 0 || error == ENOENT) {
            common::log2Info(kTagBridge, "%sClear config caches", logPrefix.c_str());
        } else {
            common::log2Info(kTagBridge, "%sClear config caches failed", logPrefix.c_str());
        }
    }
    // Stored even when the removal failed, so the next start of the same build takes the "Not
    // first run" branch and does not try the removal again.
    settings.setString(kVersionOfLastRunKey, buildNumber);
    settings.synchronize();
}

app::AppInfo FillAppInfo(ContainerDescription const& container, std::string const& resourcePath,
                         HostValues const& host, platform::SettingsStore& settings) {
    platform::DeviceInfo const& device = host.device;
    app::AppInfo info;

    info.systemInfo.cpuCount = device.hardwareThreads;
    info.systemInfo.osType = 1;
    info.systemInfo.osVersion =
        formatNumbers("os:%d.%d.%d", device.osVersion.major, device.osVersion.minor, device.osVersion.patch);
    info.systemInfo.freeDiskSpace = device.freeDiskSpace;
    info.systemInfo.freeMemory = device.freeMemory;
    // With model code 0 the raw hardware identifier is given in place of the model name.
    info.systemInfo.deviceName = device.modelCode != 0 ? device.modelName : device.hardwareIdentifier;
    if (device.simulator) {
        info.systemInfo.deviceKind = 3;
    }
    info.systemInfo.deviceVersion =
        formatNumbers("%d.%d", device.deviceVersion.major, device.deviceVersion.minor);

    fillGraphics(info.graphicsDeviceInfo, container, host);
    info.appName = host.bundle.appId;
    // Metal containers get level 2 whatever the model; the table of model codes counts for OpenGL
    // ES alone.
    info.performanceLevel =
        container.kind == ContainerKind::Metal ? 2 : PerformanceLevelForModel(device.modelCode);

    std::string const assetRoot = resourcePath + "/assets/";
    std::string const vectormap = host.cachePath + "/vectormap";
    // Made first, so that the exclusion from backup has a directory to apply to. A failed
    // exclusion is logged and the fill goes on.
    platform::HostPaths::createDirectories(vectormap);
    if (int const error = platform::HostPaths::excludeFromBackup(vectormap)) {
        common::log2Error(kTagBridge, "Error excluding %s from backup %d", "vectormap", error);
    }
    ClearConfigCache(container.logPrefix, host.bundle.buildNumber, host.cachePath, settings);

    auto accessor = std::make_shared<app::host::AssetAccessorHost>();
    accessor->setRootPath(assetRoot);
    info.assetManager = std::make_shared<content::asset::AssetManager>();
    info.assetManager->setAssetAccessor(accessor);

    info.paths.documentPath = host.documentPath;
    info.paths.cachePath = host.cachePath;
    info.paths.assetPath = assetRoot;

    // Short version 5.1 with build 204 reads "5.1(204)".
    info.appVersion = host.bundle.shortVersion + "(" + host.bundle.buildNumber + ")";
    info.sdkVersion = host.sdk.shortVersion;
    // A suffix "beta" turns "3.2" into "3.2-beta"; without one no hyphen is added.
    if (!host.sdk.versionSuffix.empty()) {
        info.sdkVersion += "-" + host.sdk.versionSuffix;
    }
    common::log2Info(kTagBridge, "Version : %s", info.sdkVersion.c_str());
    return info;
}

app::AppInfo FillAppInfo(ContainerDescription const& container, std::string const& resourcePath) {
    HostValues const host = HostValues::fromHost();
    platform::SettingsStore settings(host.bundle.appId);
    return FillAppInfo(container, resourcePath, host, settings);
}

}  // namespace varmo::bridge
