#include "support/HostAppInfo.h"

#include <cstdio>

#include "varmo/content/asset/AssetManager.h"
#include "varmo/content/asset/FileAssetAccessor.h"
#include "varmo/platform/DeviceInfo.h"
#include "varmo/platform/HostBundle.h"
#include "varmo/platform/Screen.h"
#include "varmo/platform/egl/EglHost.h"

namespace varmo::test {

namespace {

std::string format(const char* pattern, int a, int b, int c = 0) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

}  // namespace

app::AppInfo MakeHostAppInfo(platform::egl::EglHost const& host, HostAppInfoSources const& sources) {
    platform::DeviceInfo const device = platform::DeviceInfo::query();
    app::AppInfo info;

    info.systemInfo.cpuCount = device.hardwareThreads;
    info.systemInfo.osType = 1;
    info.systemInfo.osVersion =
        format("os:%d.%d.%d", device.osVersion.major, device.osVersion.minor, device.osVersion.patch);
    info.systemInfo.freeDiskSpace = device.freeDiskSpace;
    info.systemInfo.freeMemory = device.freeMemory;
    info.systemInfo.deviceName = device.modelCode != 0 ? device.modelName : device.hardwareIdentifier;
    info.systemInfo.deviceKind = device.simulator ? 3 : 0;
    info.systemInfo.deviceVersion = format("%d.%d", device.deviceVersion.major, device.deviceVersion.minor);

    auto& graphics = info.graphicsDeviceInfo;
    host.fillDeviceInfo(graphics);
    graphics.viewSize = sources.viewSize;
    platform::Screen const screen = platform::Screen::main();
    graphics.ppi = static_cast<float>(device.pixelsPerInch);
    graphics.density = static_cast<float>(screen.scale);
    graphics.referenceDensity = 2.0f;
    graphics.densityRatio = graphics.density / graphics.referenceDensity;
    if (graphics.ppi == 0.0f) {
        graphics.ppi = 100.0f;
    }

    platform::HostBundle const bundle = platform::HostBundle::main();
    platform::SdkBundle const sdk = platform::SdkBundle::main();
    info.appName = bundle.appId;
    info.appVersion = bundle.shortVersion + "(" + bundle.buildNumber + ")";
    info.sdkVersion = sdk.versionSuffix.empty() ? sdk.shortVersion : sdk.shortVersion + "-" + sdk.versionSuffix;
    info.performanceLevel = 2;

    info.assetManager = std::make_shared<content::asset::AssetManager>();
    info.assetManager->setAssetAccessor(std::make_shared<content::asset::FileAssetAccessor>());
    info.paths.documentPath = sources.documentPath;
    info.paths.cachePath = sources.cachePath;
    info.paths.assetPath = sources.assetRoot;
    return info;
}

}  // namespace varmo::test
