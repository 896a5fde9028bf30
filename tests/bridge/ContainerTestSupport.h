#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/OutsideService.h"
#include "support/ScopedTempDir.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/bridge/container/GLMapContainer.h"
#include "varmo/content/ContentManagerOption.h"
#include "varmo/graphics/effect/RenderPass.h"
#include "varmo/graphics/factory/EffectFactory.h"
#include "varmo/graphics/gles/EffectTechnique.h"
#include "varmo/image/ImageData.h"
#include "varmo/platform/FrameTimer.h"
#include "varmo/platform/GlSurface.h"
#include "varmo/platform/HostApplication.h"
#include "varmo/platform/NotificationCenter.h"
#include "varmo/platform/Screen.h"
#include "varmo/platform/egl/EglHost.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test::container {

// A real surface with two switches a driver cannot be asked to flip: refuse
// to make the context current, refuse colour storage. Counts presents.
class HookedSurface : public platform::GlSurface {
public:
    explicit HookedSurface(std::shared_ptr<platform::GlSurface> real) : real_(std::move(real)) {}

    platform::GlSurfaceKind kind() const override { return real_->kind(); }
    bool makeCurrent() override { return !refuseCurrent && real_->makeCurrent(); }
    bool isCurrent() const override { return !refuseCurrent && real_->isCurrent(); }
    PixelSize pixelSize() const override { return real_->pixelSize(); }
    bool drawsToDefaultFramebuffer() const override { return real_->drawsToDefaultFramebuffer(); }
    void layerResized(PixelSize const& pixels) override { real_->layerResized(pixels); }
    bool allocateColorStorage() override { return !refuseStorage && real_->allocateColorStorage(); }
    void present() override {
        ++presents;
        real_->setReadBack(readBack());
        real_->present();
        keepPresentedFrame(real_->lastPresentedFrame());
    }
    void release() override { real_->release(); }

    platform::GlSurface& real() { return *real_; }

    bool refuseCurrent = false;
    bool refuseStorage = false;
    int presents = 0;

private:
    std::shared_ptr<platform::GlSurface> real_;
};

// Installs GL container host services for one test: surfaces from `make`
// wrapped in HookedSurface (the last one kept), manual frame timers unless
// the test gives its own timer factory. Restores the previous services.
class ScopedContainerServices {
public:
    using MakeReal = std::function<std::shared_ptr<platform::GlSurface>(platform::GlSurface::PixelSize const&)>;

    explicit ScopedContainerServices(MakeReal make, bridge::GLMapContainer::FrameTimerFactory timers = nullptr)
        : previous_(bridge::GLMapContainer::hostServices()) {
        bridge::GLMapContainer::HostServices services;
        services.makeSurface = [this, make = std::move(make)](platform::GlSurface::PixelSize const& size)
            -> std::shared_ptr<platform::GlSurface> {
            auto real = make(size);
            if (!real) {
                return nullptr;
            }
            lastSurface = std::make_shared<HookedSurface>(std::move(real));
            lastSurface->refuseCurrent = refuseCurrent;
            lastSurface->refuseStorage = refuseStorage;
            return lastSurface;
        };
        services.makeFrameTimer = timers ? std::move(timers) : [](bool, int) -> std::unique_ptr<platform::FrameTimer> {
            return std::make_unique<platform::ManualFrameTimer>();
        };
        bridge::GLMapContainer::setHostServices(std::move(services));
    }
    ~ScopedContainerServices() { bridge::GLMapContainer::setHostServices(previous_); }
    ScopedContainerServices(ScopedContainerServices const&) = delete;
    ScopedContainerServices& operator=(ScopedContainerServices const&) = delete;

    // What the next surfaces start with.
    bool refuseCurrent = false;
    bool refuseStorage = false;
    std::shared_ptr<HookedSurface> lastSurface;

private:
    bridge::GLMapContainer::HostServices previous_;
};

// Runs one frame of the container's manual frame timer; false when it is not
// animating or its timer is not a manual one.
inline bool tick(bridge::IMapContainer& container) {
    auto* timer = dynamic_cast<platform::ManualFrameTimer*>(container.frameTimer());
    return timer != nullptr && timer->tick();
}

// The names of the container notifications posted by one sender, in order.
class NotificationRecord {
public:
    explicit NotificationRecord(void const* sender) {
        for (char const* name :
             {bridge::kEngineStopDrawingOthers, bridge::kEngineStarted, bridge::kEngineCreateConfigs,
              bridge::kEngineRenderingStarted, bridge::kEngineRenderingStopped, bridge::kEngineWillStop,
              bridge::kEngineDidStop, bridge::kEngineWillDestroy, bridge::kEngineDidDestroy,
              bridge::kViewResized}) {
            tokens_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
                name, sender, [this](platform::Notification const& n) { names_.emplace_back(n.name()); }));
        }
    }
    ~NotificationRecord() {
        for (auto token : tokens_) {
            platform::NotificationCenter::defaultCenter().removeObserver(token);
        }
    }
    NotificationRecord(NotificationRecord const&) = delete;
    NotificationRecord& operator=(NotificationRecord const&) = delete;

    // The names since the last take.
    std::vector<std::string> take() { return std::exchange(names_, {}); }

private:
    std::vector<platform::NotificationCenter::Token> tokens_;
    std::vector<std::string> names_;
};

// A render view of the engine over `rect` whose technique clears the
// default target to `color` in its one pass.
inline std::shared_ptr<view::IRenderView> addClearingView(app::IAppEngine& engine, std::string const& name,
                                                          app::IAppEngine::Rectangle const& rect,
                                                          image::Color color) {
    content::ContentManagerOption const option{2, 1, 1, 16, 0, 0, 0, 1};
    auto view = engine.createRenderView(name, rect, option);
    if (!view) {
        return nullptr;
    }
    auto technique = std::dynamic_pointer_cast<graphics::effect::EffectTechnique>(
        graphics::factory::EffectFactory::CreateEffectTechnique(view.get()));
    if (!technique) {
        return nullptr;
    }
    technique->addRenderPass(std::make_shared<graphics::effect::RenderPass>());
    technique->addCommand(graphics::factory::EffectFactory::CreateClearAllBufferCommand(view.get(), color, 1.0f, 0),
                          0);
    technique->setRenderer(view.get());
    view->setEffectTechnique(technique);
    engine.needDrawing();
    return view;
}

// RGBA bytes of pixel (x, y), row 0 at the top.
inline std::uint32_t rgbaAt(image::ImageData const& frame, unsigned x, unsigned y) {
    unsigned char const* p = frame.getConstBuffer() + static_cast<std::size_t>(y) * frame.getLineByteLength() + x * 4;
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The container's host directories (caches, documents, settings) in a
// temporary folder for the whole run.
inline void useTemporaryHostDirectories() {
    static ScopedTempDir const home("varmo-container-home");
    setenv("XDG_CACHE_HOME", home.file("cache").c_str(), 1);
    setenv("XDG_DATA_HOME", home.file("data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.file("config").c_str(), 1);
}

// Puts the host where every container test starts (temporary host
// directories, an active application, the default screen) and opens the
// process's EGL display: empty, or why there is no OpenGL ES here.
inline std::string startContainerHost() {
    useTemporaryHostDirectories();
    platform::HostApplication::setState(platform::ApplicationState::Active);
    platform::Screen::setMain({});
    try {
        platform::egl::EglDisplay::Process();
    } catch (platform::egl::EglUnavailableError const& error) {
        return error.what();
    }
    return {};
}

// In a SetUp: fails on CI and skips elsewhere when startContainerHost
// answered a reason.
#define VARMO_REQUIRE_CONTAINER_HOST()                                            \
    if (std::string const why = ::varmo::test::container::startContainerHost(); \
        !why.empty()) {                                                          \
        VARMO_SERVICE_MISSING("OpenGL ES", why);                                 \
    }

}  // namespace varmo::test::container
