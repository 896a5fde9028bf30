#include "support/HostAppInfo.h"

#include <stdexcept>

#include "varmo/bridge/AppInfoFill.h"
#include "varmo/platform/SettingsStore.h"
#include "varmo/platform/egl/EglHost.h"

namespace varmo::test {

namespace {

// The resource directory that holds the asset root "<directory>/assets";
// without an asset root, a directory that holds no assets.
std::string resourceDirectoryOf(std::string assetRoot, std::string const& cachePath) {
    if (assetRoot.empty()) {
        return cachePath + "/no-resources";
    }
    while (!assetRoot.empty() && assetRoot.back() == '/') {
        assetRoot.pop_back();
    }
    std::string const leaf = "/assets";
    if (assetRoot.size() < leaf.size() ||
        assetRoot.compare(assetRoot.size() - leaf.size(), leaf.size(), leaf) != 0) {
        throw std::invalid_argument("an asset root ends in /assets: " + assetRoot);
    }
    return assetRoot.substr(0, assetRoot.size() - leaf.size());
}

app::AppInfo hostAppInfo(bridge::ContainerDescription const& container, HostAppInfoSources const& sources) {
    bridge::HostValues values;
    values.device = platform::DeviceInfo::query();
    values.screen = platform::Screen::main();
    values.bundle = platform::HostBundle::main();
    values.sdk = platform::SdkBundle::main();
    values.documentPath = sources.documentPath;
    values.cachePath = sources.cachePath;

    // The test's settings stay below its caches directory.
    platform::SettingsStore settings(
        "varmo-test", platform::SettingsStore::Environment{sources.cachePath + "/settings", {}});
    app::AppInfo info = bridge::FillAppInfo(
        container, resourceDirectoryOf(sources.assetRoot, sources.cachePath), values, settings);
    info.graphicsDeviceInfo.viewSize = sources.viewSize;
    return info;
}

}  // namespace

app::AppInfo MakeHostAppInfo(platform::egl::EglHost const& host, HostAppInfoSources const& sources) {
    bridge::ContainerDescription container;
    container.kind = bridge::ContainerKind::OpenGLES;
    container.rendererName = host.getRendererName();
    container.defaultFramebuffer = host.getDefaultFramebuffer();
    container.logPrefix = "[MapContainer(test)] ";
    return hostAppInfo(container, sources);
}

app::AppInfo MakeMetalHostAppInfo(std::shared_ptr<platform::metal::CAMetalLayer> const& layer,
                                  HostAppInfoSources const& sources) {
    bridge::ContainerDescription container;
    container.kind = bridge::ContainerKind::Metal;
    container.layer = layer;
    container.logPrefix = "[MapContainer(test)] ";
    return hostAppInfo(container, sources);
}

}  // namespace varmo::test
