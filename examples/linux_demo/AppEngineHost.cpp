// The demo's engine calls: the generic OpenGL ES engine made from the host's
// description, one map view of the view-information service, and the
// lifecycle calls the container makes.
#include <cstdio>
#include <memory>
#include <string>

#include "HostEngine.h"
#include "varmo/app/AppEngine.h"
#include "varmo/app/api/controller/ConstraintorFunc.h"
#include "varmo/app/config/ViewInfoBase.h"
#include "varmo/app/config/ViewInfoData.h"
#include "varmo/app/factory/ViewInfoFactory.h"
#include "varmo/base/event/Event.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/base/io/net/Http2Stream.h"
#include "varmo/common/Log.h"
#include "varmo/content/ContentManagerOption.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/content/asset/FileAssetAccessor.h"
#include "varmo/platform/DeviceInfo.h"
#include "varmo/platform/HostBundle.h"
#include "varmo/platform/HostPaths.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/view/IRenderView.h"

namespace varmo::demo {

namespace {

using common::kTagBridge;
using common::log2Error;
using common::log2Info;

// The view is created under this name, and every later call finds it again by the same name
// instead of keeping a pointer.
constexpr char kViewName[] = "map";
// View events: the view was built from its view information, or could not be.
constexpr unsigned int kViewBuilt = 3;
// Both numbers are the event types that createConfigs() listens for.
constexpr unsigned int kViewBuildFailed = 4;

// Takes two or three numbers: a pattern with two conversions ignores c, so "%d.%d" with 22 and 4
// gives "22.4". Longer text is cut at 63 characters, not written past the buffer.
std::string format(char const* pattern, int a, int b, int c = 0) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

// The application description of an OpenGL ES container on this host.
app::AppInfo describeHost(SurfaceDescription const& surface, DemoOptions const& options) {
    // Filled from three sources: the device query, the surface the window or headless host made,
    // and the two bundles. create() hands the result to the engine's constructor.
    app::AppInfo info;
    auto const device = platform::DeviceInfo::query();
    auto& system = info.systemInfo;
    system.cpuCount = device.hardwareThreads;
    system.osType = 1;
    system.osVersion = format("os:%d.%d.%d", device.osVersion.major, device.osVersion.minor, device.osVersion.patch);
    system.freeDiskSpace = device.freeDiskSpace;
    system.freeMemory = device.freeMemory;
    // A device without a model code is named by its hardware identifier.
    system.deviceName = device.modelCode != 0 ? device.modelName : device.hardwareIdentifier;
    system.deviceKind = device.simulator ? 3 : 0;
    system.deviceVersion = format("%d.%d", device.deviceVersion.major, device.deviceVersion.minor);

    using namespace graphics::device;
    auto& graphics = info.graphicsDeviceInfo;
    graphics.deviceType = 0;
    graphics.bitCount = 24;
    // Colour goes to a texture, so it can be sampled later; the two render buffer attachments
    // share the combined depth and stencil format.
    graphics.renderTargetDescriptor =
        RenderTargetDescriptor{RenderTargetType::Texture2D,         kTextureAttachment,      DevicePixelFormat::RGBA,
                               kRenderBufferAttachment,             DevicePixelFormat::Depth24Stencil8,
                               kRenderBufferAttachment,             DevicePixelFormat::Depth24Stencil8};
    graphics.defaultFramebuffer = surface.framebuffer;
    graphics.shaderPrefix = "precision highp float;";
    graphics.rendererName = surface.rendererName;
    graphics.density = static_cast<float>(surface.screenScale);
    graphics.referenceDensity = 2.0f;
    // A screen scale of 1 gives 0.5, a scale of 2 gives 1.
    graphics.densityRatio = graphics.density / graphics.referenceDensity;
    // A surface that knows no pixel density reports zero or less, and 100 is used in its place.
    graphics.ppi = surface.pixelsPerInch > 0.0 ? static_cast<float>(surface.pixelsPerInch) : 100.0f;
    // A Linux host has no model code, which gives the high level.
    info.performanceLevel = 2;

    auto const bundle = platform::HostBundle::main();
    info.appName = bundle.appId;
    info.appVersion = bundle.shortVersion + "(" + bundle.buildNumber + ")";
    auto const sdk = platform::SdkBundle::main();
    // Version 1.2 with the suffix "beta" becomes "1.2-beta"; without a suffix there is no trailing
    // dash.
    info.sdkVersion = sdk.versionSuffix.empty() ? sdk.shortVersion : sdk.shortVersion + "-" + sdk.versionSuffix;
    log2Info(kTagBridge, "Version : %s", info.sdkVersion.c_str());

    // A directory from the options replaces the bundle's own.
    std::string const resources = options.resourceDir.empty() ? sdk.resourceDirectory : options.resourceDir;
    platform::HostPaths const paths(bundle.appId);
    info.paths.documentPath = paths.documentsDirectory();
    info.paths.cachePath = paths.cachesDirectory();
    info.paths.assetPath = resources + "/assets/";
    std::string const cache = paths.cachesDirectory() + "/vectormap";
    // Zero means success here and in the next call. The exclusion is tried only on a folder that
    // exists, and its failure is logged without stopping the start.
    if (platform::HostPaths::createDirectories(cache) == 0) {
        if (int const error = platform::HostPaths::excludeFromBackup(cache)) {
            log2Error(kTagBridge, "Error excluding %s from backup %d", "vectormap", error);
        }
    }
    info.assetManager = std::make_shared<content::asset::AssetManager>();
    info.assetManager->setAssetAccessor(std::make_shared<content::asset::FileAssetAccessor>());
    return info;
}

// create() has to come first, because the other calls use engine_ without a test, and
// releaseSingletons() last, because it drops the engine. The view is reached by name through the
// engine, so the calls that need it cope with its absence.
class AppEngineHost final : public HostEngine {
public:
    explicit AppEngineHost(DemoOptions options) : options_(std::move(options)) {}

    bool create(SurfaceDescription const& surface) override {
        // The CA file and the addresses are static settings, so they are in place before the
        // engine is made and can start a request.
        if (!options_.caFile.empty()) {
            base::io::net::Http2Stream::SetCaFile(options_.caFile);
        }
        if (!options_.service.empty()) {
            app::config::ViewInfoBase::SetDevConfigAddress(options_.service);
            app::config::ViewInfoBase::SetSvcConfigAddress(options_.service);
        }
        engine_ = std::make_shared<app::AppEngine>(describeHost(surface, options_));
        engine_->initialize();
        return true;
    }
    void setViewSize(int width, int height) override {
        engine_->setViewSize({static_cast<unsigned>(width), static_cast<unsigned>(height)});
    }
    void start() override { engine_->start(); }

    // May be called again: once the view exists it does nothing, so neither the view nor its
    // listeners are doubled.
    void createConfigs(PixelExtent drawable) override {
        if (engine_->getRenderView(kViewName)) {
            return;
        }
        auto view = engine_->createRenderView(
            kViewName, {0, 0, drawable.width, drawable.height},
            content::MakePerformanceContentManagerOption(engine_->getAppInfo().performanceLevel));
        if (!view) {
            log2Error(kTagBridge, "demo: the map view could not be made");
            return;
        }
        // The view's camera is set up while the view is built: placed after
        // that, before the next frame.
        built_ = base::functional::MakeDelegate<void(base::event::Event const&)>([this](base::event::Event const&) {
            log2Info(kTagBridge, "demo: the map view is built");
            // Only a flag is set here; render() does the move. Without a camera in the options the
            // view keeps the one it was built with.
            cameraPending_ = options_.camera.has_value();
        });
        failed_ = base::functional::MakeDelegate<void(base::event::Event const&)>([](base::event::Event const&) {
            log2Error(kTagBridge, "demo: the map view could not be built from its view information");
        });
        // Both listeners are added before makeView() starts the build, so an outcome reported
        // early is not missed.
        view->addEventListener(kViewBuilt, built_);
        view->addEventListener(kViewBuildFailed, failed_);
        engine_->makeView(view, app::factory::CreateMapViewInfo(app::config::ViewInfoData{}, engine_->getAppInfo()));
    }

    // Before createConfigs() there is no view and the size is dropped; the view is then created
    // with the extent passed to that call.
    void viewResized(PixelExtent drawable) override {
        if (auto view = engine_->getRenderView(kViewName)) {
            view->setViewport({0, 0, drawable.width, drawable.height});
        }
    }
    void resume() override { engine_->resume(); }
    void pause() override { engine_->pause(); }
    void needDrawing() override { engine_->needDrawing(); }
    bool render() override {
        // Cleared before the move, so the camera is placed once per build and an early return in
        // placeCamera() is not tried again on each frame.
        if (cameraPending_) {
            cameraPending_ = false;
            placeCamera();
        }
        return engine_->render();
    }
    void stop() override { engine_->stop(); }
    void release() override { engine_->release(); }
    // The listeners and the engine go before the shared instance is released. After this no call
    // that uses engine_ may follow.
    void releaseSingletons() override {
        built_.reset();
        failed_.reset();
        engine_.reset();
        app::AppEngineBase::ReleaseSingltonInstance();
    }

private:
    // Straight down from the asked height onto the asked point.
    void placeCamera() {
        auto view = engine_->getRenderView(kViewName);
        if (!view || !options_.camera) {
            return;
        }
        auto const& camera = view->getSceneManager()->getCamera();
        if (!camera) {
            return;
        }
        auto const& place = *options_.camera;
        // Eye and target share x and y, so the view runs along the z axis; the up vector is
        // therefore y, since one parallel to the view would leave the rotation undefined.
        camera->lookAt({place.x, place.y, place.height}, {place.x, place.y, 0.0}, {0.0, 1.0, 0.0});
        // The planes for the new height, as every camera move gets them.
        app::api::controller::ConstraintorFunc::ConstraintCameraNearFar(engine_.get(), view.get(), camera);
        // Comes after the position and the planes, so that the frame render() is about to draw
        // uses both.
        camera->updateTransform();
        engine_->needDrawing();
    }

    DemoOptions options_;
    std::shared_ptr<app::AppEngine> engine_;
    base::event::EventListenerPtr built_;
    base::event::EventListenerPtr failed_;
    // Set by the built event and taken back by the next render().
    bool cameraPending_ = false;
};

}  // namespace

// The host keeps its own copy of the options, so the caller's need not outlive this call.
std::unique_ptr<HostEngine> makeAppEngine(DemoOptions const& options) {
    return std::make_unique<AppEngineHost>(options);
}

}  // namespace varmo::demo
