#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "varmo/base/toolkit/RectangleT.h"
#include "varmo/bridge/container/ContainerSupport.h"
#include "varmo/bridge/container/IMapContainer.h"
#include "varmo/platform/FrameTimer.h"
#include "varmo/platform/GlSurface.h"
#include "varmo/platform/NotificationCenter.h"
#include "varmo/platform/egl/GlBindings.h"

namespace varmo::app {
class AppEngine;
struct AppInfo;
namespace input::touch {
class TouchEventConverter;
}
}  // namespace varmo::app

namespace varmo::platform {
class MainLoop;
}

namespace varmo::bridge {

// The OpenGL ES back end of a QMViewContainer: a context and layer of the
// host's GlSurface, the framebuffer the generic engine draws into, a frame
// timer calling drawView, and the engine's lifecycle around them. Several may
// live in one process (their contexts share objects); only one draws at a
// time: one that starts or resumes safety-pauses the others. The frame timer
// and the notification observer hold the container weakly. Main thread only.
class GLMapContainer final : public detail::MapContainerBase, public std::enable_shared_from_this<GLMapContainer> {
public:
    using PixelSize = platform::GlSurface::PixelSize;
    using PixelRect = base::toolkit::RectangleT<int>;

    // Makes the surface of a new container for its layer's pixel size; null
    // (or a surface that cannot be made current) when there is no context.
    using SurfaceFactory = std::function<std::shared_ptr<platform::GlSurface>(PixelSize const& layerPixels)>;
    // Makes the frame timer of a rendering start: a display-synchronised one
    // when `displayLink`, else one that ticks every frameInterval sixtieths of
    // a second.
    using FrameTimerFactory =
        std::function<std::unique_ptr<platform::FrameTimer>(bool displayLink, int frameInterval)>;

    // What the process's containers take from their host; read when a GL
    // container is made (surfaces) and at each rendering start (timers, also
    // those of the Metal containers).
    struct HostServices {
        SurfaceFactory makeSurface;
        FrameTimerFactory makeFrameTimer;
    };
    // Defaults: headless surfaces and no frame timer: the host draws each
    // frame itself (QMViewContainer::drawFrame).
    static void setHostServices(HostServices services);
    static HostServices hostServices();
    // Headless surfaces on the process's EGL display.
    static SurfaceFactory headlessSurfaces();
    // SteadyFrameTimer or FixedIntervalTimer on the loop, which must outlive
    // the timers.
    static FrameTimerFactory frameTimersOn(platform::MainLoop& loop);

    // A zero width or height becomes 2 points. Makes the context, the
    // framebuffer and, with a usable context, the engine.
    static std::shared_ptr<GLMapContainer> create(platform::Rect const& frame, std::string resourcePath,
                                                  bool highRefreshDisplay);
    // Releases the engine and the GL objects; does not post the stop
    // notifications of stopRendering and stopEngine.
    ~GLMapContainer() override;
    GLMapContainer(GLMapContainer const&) = delete;
    GLMapContainer& operator=(GLMapContainer const&) = delete;

    // IMapContainer
    void initEngine() override;
    // Throws sdk::QMInitializeException ("Failed to create RenderBuffer",
    // "Failed to create GLContext") when no complete buffer can be made or
    // the context cannot be made current; the container stays inactive.
    void startEngine() override;
    void stopEngine() override;
    void startRendering() override;
    void stopRendering() override;
    std::shared_ptr<app::IAppEngine> getEngine() const override;
    std::string describeDrawable() const override;
    // A layer of no pixels, or one with a side beyond the driver's largest
    // renderbuffer or viewport, is refused: no framebuffer could be made
    // for it. Nothing is refused while the driver's limits are unknown (no
    // context).
    std::optional<std::string> refusedSize(platform::Size points, double scale) const override;
    void layoutSubviews() override;
    void touchEvent(platform::TouchEvent const& event) override;
    void recognizerEvent(platform::RecognizerEvent const& event) override;

    // One frame, as the frame timer calls it; answers whether a frame was
    // presented (false when the engine had nothing to draw or could not).
    // After a frame that drew nothing with the engine idle, the map rests
    // (detail::ContainerFrameTimer) until work arrives.
    bool drawView();
    // For a host that draws its own frames (QMViewContainer::drawFrame).
    ///@{
    bool waitForFrame(std::chrono::nanoseconds longest);
    std::chrono::nanoseconds frameDueIn(std::chrono::nanoseconds longest) const;
    void setFrameDueHandler(std::function<void()> handler);
    bool resting() const { return timer_.resting(); }
    ///@}
    // Makes the framebuffer's buffers for the layer's size when they are
    // missing or of another size; false when none complete could be made,
    // with the reason in bufferFailure() (the caller tells it: a start that
    // is refused, a frame that cannot be drawn).
    bool makeBuffer();
    std::string const& bufferFailure() const { return bufferFailure_; }
    void swapBuffers();
    // The layer changed size: new buffers, and the engine told. False when
    // the context cannot be made current.
    // `viewChanged`: the engine's view size changed, so the map is drawn
    // again even when the framebuffer stays (a window's drawable keeps its
    // size while the container's frame changes).
    bool resizeFromLayer(bool viewChanged = false);

    // Values below 1 are ignored; otherwise the frame timer is started again
    // with it (also when it was not running).
    void setAnimationFrameInterval(int frameInterval);
    int animationFrameInterval() const { return animationFrameInterval_; }

    bool glContextOK() const { return glContextOK_; }
    bool bufferCreated() const { return bufferCreated_; }
    std::uint32_t mainFrameBufferObject() const { return framebuffer_; }
    PixelRect bufferSize() const { return bufferSize_; }
    // The layer's bounds in pixels at the last layout.
    PixelRect layerSize() const { return layerSize_; }
    bool highRefreshDisplay() const { return highRefreshDisplay_; }
    std::string const& resourcePath() const { return bundlePath_; }
    bool safetyPaused() const { return safetyPause_; }
    // Null when none could be made, and once released.
    std::shared_ptr<platform::GlSurface> const& surface() const { return surface_; }

    // Another container started drawing: frames are skipped and the engine
    // pauses until safetyResume.
    void safetyPause();
    void safetyResume();

private:
    // Tells the frame timer whether a frame can be owed at all.
    void updateHalt();
    GLMapContainer(platform::Rect const& frame, std::string resourcePath, bool highRefreshDisplay);

    void initializeViewWithPath(std::string const& path);
    app::AppInfo makeAppInfo(std::string const& path, std::string const& rendererName);
    bool makeContextCurrent();
    void initializeEngine();
    void doStartEngine();
    void doStopEngine();
    void doPauseEngine();
    void doResumeEngine();
    void doReleaseEngine();
    // True when the engine's view size changed.
    bool setScreenInfo(bool force);
    std::optional<std::string> refusedLayer(int width, int height) const;
    // Why a frame could not be drawn, told once until the reason changes or
    // a frame is drawn: a host's loop may ask for frames all the while.
    void reportFrameFailure(bool warning, std::string const& reason);
    void startAnimation();
    void stopAnimation();
    void addObserver();
    void removeObservers();
    void onWillPause(platform::Notification const& notification);
    void post(char const* name);
    bool canPassInput() const;

    std::string bundlePath_;
    bool highRefreshDisplay_ = false;
    bool recognizersEnabled_ = true;

    std::shared_ptr<platform::GlSurface> surface_;
    std::shared_ptr<app::AppEngine> engine_;
    // The last failure of a frame that escaped the engine (reported once).
    std::string lastRenderFailure_;
    // Why the framebuffer could not be made; the last frame failure told.
    std::string bufferFailure_;
    std::string reportedFrameFailure_;
    // The driver's largest renderbuffer side and viewport, 0 while unknown.
    int largestWidth_ = 0;
    int largestHeight_ = 0;
    std::unique_ptr<app::input::touch::TouchEventConverter> touchEventConverter_;
    platform::NotificationCenter::Token observer_ = 0;

    bool displayLinkSupported_ = false;
    int animationFrameInterval_ = 1;
    std::uint32_t framebuffer_ = 0;
    platform::egl::LayerRenderbuffers renderbuffers_;
    int backBufferWidth_ = 0;
    int backBufferHeight_ = 0;
    PixelRect bufferSize_{0, 0, 0, 0};
    PixelRect layerSize_{0, 0, 0, 0};
    std::uint32_t scrollPointID_ = 0;

    bool glContextOK_ = true;
    bool bufferCreated_ = false;
    bool observerAdded_ = false;
    bool canRender_ = true;
    bool safetyPause_ = false;
    bool preResized_ = false;
    bool needResizeViewport_ = false;
};

}  // namespace varmo::bridge
