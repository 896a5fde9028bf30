/*
 * Gives the map engine a GL surface, a framebuffer and a frame timer, and moves it through start,
 * rendering, pause and release. Creation builds the surface, buffers and engine; startEngine then
 * starts the engine, and startRendering starts the timer, whose tick runs drawView and, after a
 * drawn frame, swapBuffers. The flags active_ (engine started), animating_ (rendering started) and
 * canRender_ (not paused for another container) decide what may happen, and updateHalt passes
 * their sum to the timer. Rendering must stop before the engine does, because a pause is ignored
 * once active_ is false. Size changes go from layoutSubviews to makeBuffer at once, or wait in
 * preResized_ until the next resume.
 */
#include "varmo/bridge/container/GLMapContainer.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <mutex>
#include <string>

#include "varmo/api/QMException.h"
#include "varmo/app/AppEngine.h"
#include "varmo/app/input/touch/ITouchEventReceiver.h"
#include "varmo/app/input/touch/TouchEventConverter.h"
#include "varmo/bridge/AppInfoFill.h"
#include "varmo/bridge/container/ContainerSupport.h"
#include "varmo/common/Log.h"
#include "varmo/platform/HostApplication.h"
#include "varmo/platform/MainLoop.h"
#include "varmo/platform/PlatformCaps.h"
#include "varmo/platform/Screen.h"
#include "varmo/platform/egl/GlBindings.h"
#include "varmo/platform/egl/HeadlessGlSurface.h"

namespace varmo::bridge {

using common::kTagBridge;
using common::log2Error;
using common::log2Info;
using common::log2Warn;
using detail::recognizerPhase;
using detail::shortAddress;
using platform::egl::GlBindingScope;

namespace {

// Guards the object behind services(). The factories are copied out under the lock and run after
// it is released, so a factory may itself ask for the host services.
std::mutex servicesMutex;

// Allocated on first use and never deleted, so containers that go away during static destruction
// at exit can still reach it.
GLMapContainer::HostServices& services() {
    static GLMapContainer::HostServices& current =
        *new GLMapContainer::HostServices{GLMapContainer::headlessSurfaces(), nullptr};
    return current;
}

}  // namespace

// ---- host services ----

void GLMapContainer::setHostServices(HostServices services) {
    // The parameter hides the function of the same name, hence the fully qualified call below.
    std::lock_guard<std::mutex> lock(servicesMutex);
    ::varmo::bridge::services() = std::move(services);
}

GLMapContainer::HostServices GLMapContainer::hostServices() {
    std::lock_guard<std::mutex> lock(servicesMutex);
    return ::varmo::bridge::services();
}

GLMapContainer::SurfaceFactory GLMapContainer::headlessSurfaces() {
    return [](PixelSize const& layerPixels) -> std::shared_ptr<platform::GlSurface> {
        // A layer too small to have storage still gets a context.
        PixelSize const size{layerPixels.width > 0 ? layerPixels.width : 1u,
                             layerPixels.height > 0 ? layerPixels.height : 1u};
        return std::make_shared<platform::egl::HeadlessGlSurface>(size);
    };
}

GLMapContainer::FrameTimerFactory GLMapContainer::frameTimersOn(platform::MainLoop& loop) {
    // The loop is captured by reference, and the frame interval has no effect on the display-link
    // branch.
    return [&loop](bool displayLink, int frameInterval) -> std::unique_ptr<platform::FrameTimer> {
        if (displayLink) {
            return std::make_unique<platform::SteadyFrameTimer>(loop);
        }
        return std::make_unique<platform::FixedIntervalTimer>(loop, frameInterval);
    };
}

// ---- creation and release ----

std::shared_ptr<GLMapContainer> GLMapContainer::create(platform::Rect const& frame, std::string resourcePath,
                                                       bool highRefreshDisplay) {
    // Just an exact zero is replaced, each side on its own: 0 x 300 becomes 2 x 300, while a
    // negative side passes through unchanged.
    platform::Rect sized = frame;
    if (sized.size.width == 0.0) {
        sized.size.width = 2.0;
    }
    if (sized.size.height == 0.0) {
        sized.size.height = 2.0;
    }
    // The constructor is private, so make_shared cannot be used. A shared owner must exist before
    // rendering or observing starts: both take weak_from_this(), which would be empty without one,
    // and their callbacks would do nothing.
    std::shared_ptr<GLMapContainer> container(
        new GLMapContainer(sized, std::move(resourcePath), highRefreshDisplay));
    container->initEngine();
    return container;
}

GLMapContainer::GLMapContainer(platform::Rect const& frame, std::string resourcePath, bool highRefreshDisplay)
    : MapContainerBase(frame),
      bundlePath_(std::move(resourcePath)),
      highRefreshDisplay_(highRefreshDisplay),
      recognizersEnabled_(platform::PlatformCaps::current().indirectRecognizers) {}

// By now weak_from_this() has expired, so a late tick or notification finds no container. The
// engine pointer is dropped last because doReleaseEngine still calls into it; a caller that kept
// the result of getEngine() keeps the object alive beyond this point.
GLMapContainer::~GLMapContainer() {
    log2Info(kTagBridge, "[MapContainer(%x)] dealloc", shortAddress(this));
    if (observerAdded_) {
        removeObservers();
    }
    doReleaseEngine();
    engine_.reset();
}

void GLMapContainer::initEngine() {
    initializeViewWithPath(bundlePath_);
}

void GLMapContainer::initializeViewWithPath(std::string const& path) {
    log2Info(kTagBridge, "[MapContainer(%x)] initializeView", shortAddress(this));
    // Made again under a running engine: it stops first, as a reset does,
    // so that whoever follows the lifecycle lets go of it.
    stopRendering();
    // Must follow stopRendering: doPauseEngine returns early once active_ is false, and the engine
    // would then be stopped without having been paused.
    stopEngine();
    glContextOK_ = true;
    // Cleared so that makeBuffer below cannot take its early return and keep the buffers of the
    // earlier setup.
    bufferCreated_ = false;
    active_ = false;
    safetyPause_ = false;
    preResized_ = false;
    canRender_ = true;
    animationFrameInterval_ = 1;
    // Catches the case that stopRendering skips: an engine stopped while rendering leaves
    // animating_ set and the timer in place.
    stopAnimation();
    bufferSize_ = {0, 0, 0, 0};
    displayLinkSupported_ = platform::PlatformCaps::current().displayLink;

    double const scale = platform::Screen::main().scale;
    layerSize_ = {0, 0, detail::sidePixels(frame_.size.width, scale), detail::sidePixels(frame_.size.height, scale)};

    // A surface from an earlier setup is kept. If the factory is missing, returns null or throws,
    // surface_ stays null, makeContextCurrent answers false and no engine is made.
    if (!surface_) {
        auto const makeSurface = hostServices().makeSurface;
        try {
            if (makeSurface) {
                surface_ = makeSurface(
                    {static_cast<unsigned>(layerSize_.width), static_cast<unsigned>(layerSize_.height)});
            }
        } catch (std::exception const& error) {
            log2Error(kTagBridge, "[MapContainer(%x)] no OpenGL ES context: %s", shortAddress(this), error.what());
        }
    }
    if (!makeContextCurrent()) {
        glContextOK_ = false;
    }
    std::string rendererName;
    if (glContextOK_) {
        if (layerSize_.width > 0 && layerSize_.height > 0) {
            surface_->layerResized(
                {static_cast<unsigned>(layerSize_.width), static_cast<unsigned>(layerSize_.height)});
        }
        // Framebuffer name 0 is the window's own in GL, so a surface that draws to it keeps
        // framebuffer_ at 0 and nothing is generated.
        if (framebuffer_ == 0 && !surface_->drawsToDefaultFramebuffer()) {
            GLuint framebuffer = 0;
            glGenFramebuffers(1, &framebuffer);
            framebuffer_ = framebuffer;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        GLint renderbuffer = 0;
        GLint viewport[2] = {0, 0};
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
        glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
        // The tighter of the two limits counts for each side: a renderbuffer limit of 8192 with a
        // viewport limit of 16384 x 4096 gives 8192 x 4096. This must be known before makeBuffer,
        // which refuses larger layers by it.
        largestWidth_ = std::max(0, std::min(renderbuffer, viewport[0]));
        largestHeight_ = std::max(0, std::min(renderbuffer, viewport[1]));
        makeBuffer();
        if (auto const* renderer = glGetString(GL_RENDERER)) {
            rendererName = reinterpret_cast<char const*>(renderer);
        }
    }

    app::AppInfo const info = makeAppInfo(path, rendererName);
    // An engine from an earlier setup is kept, and the info just made is then not passed to it.
    if (glContextOK_ && !engine_) {
        engine_ = std::make_shared<app::AppEngine>(info, detail::fontServiceLocation());
        engine_->initialize();
    }
}

app::AppInfo GLMapContainer::makeAppInfo(std::string const& path, std::string const& rendererName) {
    ContainerDescription description;
    description.kind = ContainerKind::OpenGLES;
    description.rendererName = rendererName;
    // Tells the engine which framebuffer to draw into, so framebuffer_ has to be generated before
    // this is called.
    description.defaultFramebuffer = framebuffer_;
    description.logPrefix = detail::containerLogPrefix("MapContainer", this);

    HostValues const host = HostValues::fromHost();
    log2Info(kTagBridge, "[MapContainer(%x)] free disk space %llu bytes", shortAddress(this),
             static_cast<unsigned long long>(host.device.freeDiskSpace));
    return detail::fillContainerAppInfo(description, path, host);
}

void GLMapContainer::doReleaseEngine() {
    log2Info(kTagBridge, "[MapContainer(%x)] Release engine", shortAddress(this));
    // Made current first, since both stopping the engine and deleting the GL names below need this
    // container's context. The answer is kept because GL calls without a current context have no
    // effect.
    bool const current = makeContextCurrent();
    if (active_) {
        post(kEngineWillDestroy);
        // The timer goes before the engine stops, so no tick can ask a stopped engine for a frame.
        stopAnimation();
        if (engine_) {
            engine_->stop();
        }
        active_ = false;
    }
    // The converter was given a raw pointer to the engine, so it goes while engine_ still holds
    // the object.
    touchEventConverter_.reset();
    if (current) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        renderbuffers_.remove();
        if (framebuffer_ != 0) {
            GLuint const framebuffer = framebuffer_;
            glDeleteFramebuffers(1, &framebuffer);
            framebuffer_ = 0;
        }
    }
    // The surface's context goes with its last owner; a host's window keeps
    // its own.
    surface_.reset();
    glContextOK_ = false;
    bufferCreated_ = false;
    if (engine_) {
        engine_->release();
    }
    // Posted for an inactive engine too, so an observer can receive this without a
    // kEngineWillDestroy before it.
    post(kEngineDidDestroy);
}

// ---- context and buffers ----

bool GLMapContainer::makeContextCurrent() {
    // The current context is tested first to spare a switch. A true answer also proves that
    // surface_ is not null, which callers rely on when they use it afterwards.
    return surface_ != nullptr && (surface_->isCurrent() || surface_->makeCurrent());
}

// No value means the size is accepted. With limits of 4096 x 4096, a layer of 5000 x 300 is
// refused with both sizes in the text, while an empty layer is refused with its own size alone,
// even when the limits are still unknown.
std::optional<std::string> GLMapContainer::refusedLayer(int width, int height) const {
    bool const empty = width <= 0 || height <= 0;
    bool const known = largestWidth_ > 0 && largestHeight_ > 0;
    if (!empty && (!known || (width <= largestWidth_ && height <= largestHeight_))) {
        return std::nullopt;
    }
    std::string reason =
        "the layer would be " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
    if (!empty) {
        reason += "; the driver draws at most " + std::to_string(largestWidth_) + " x " +
                  std::to_string(largestHeight_);
    }
    return reason;
}

std::optional<std::string> GLMapContainer::refusedSize(platform::Size points, double scale) const {
    // Converts points with the same sidePixels as layoutSubviews, so a size tested here is judged
    // by the pixels a layout at that scale would give.
    return refusedLayer(detail::sidePixels(points.width, scale), detail::sidePixels(points.height, scale));
}

bool GLMapContainer::makeBuffer() {
    if (!makeContextCurrent()) {
        glContextOK_ = false;
        needResizeViewport_ = false;
        bufferFailure_ = "the GL context cannot be made current";
        return false;
    }
    // Cleared before the early return below, so that resizeFromLayer sees it set only when this
    // call really made new buffers.
    needResizeViewport_ = false;
    if (bufferCreated_ && layerSize_.width == bufferSize_.width && layerSize_.height == bufferSize_.height) {
        return true;
    }
    // Asked of the driver, a layer beyond its limits fails in several
    // places at once, and again at every frame. A window's drawable is its
    // storage: an empty layer there still draws (at the engine's smallest
    // view).
    bool const emptyWindowLayer =
        surface_->drawsToDefaultFramebuffer() && (layerSize_.width <= 0 || layerSize_.height <= 0);
    if (auto const refused = emptyWindowLayer ? std::nullopt : refusedLayer(layerSize_.width, layerSize_.height)) {
        bufferFailure_ = *refused;
        bufferCreated_ = false;
        return false;
    }
    GlBindingScope keep;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    log2Info(kTagBridge, "[MapContainer(%x)] Trying to create new buffer: (%f, %f)", shortAddress(this),
             static_cast<double>(layerSize_.width), static_cast<double>(layerSize_.height));
    bool stored = true;
    if (surface_->drawsToDefaultFramebuffer()) {
        // The window is the colour, depth and stencil storage.
        // A drawable larger than the driver can draw at is no drawable: the
        // engine would size its viewport by it.
        auto const drawable = surface_->pixelSize();
        GLint limits[2] = {0, 0};
        glGetIntegerv(GL_MAX_VIEWPORT_DIMS, limits);
        // A negative limit is raised to 0 before the cast; as an unsigned number it would become
        // huge and let every drawable pass.
        bool const drawableFits = drawable.width <= static_cast<unsigned>(std::max(limits[0], 0)) &&
                                  drawable.height <= static_cast<unsigned>(std::max(limits[1], 0));
        backBufferWidth_ = drawableFits ? static_cast<int>(drawable.width) : 0;
        backBufferHeight_ = drawableFits ? static_cast<int>(drawable.height) : 0;
        if (!drawableFits) {
            bufferFailure_ = "a drawable larger than the driver draws at (at most " + std::to_string(limits[0]) +
                             " x " + std::to_string(limits[1]) + " pixels)";
            bufferCreated_ = false;
            return false;
        }
    } else {
        // An empty layer has no storage: the framebuffer stays incomplete.
        renderbuffers_.remake(*surface_, layerSize_.width > 0 && layerSize_.height > 0, keep);
        stored = renderbuffers_.stored;
        backBufferWidth_ = renderbuffers_.width;
        backBufferHeight_ = renderbuffers_.height;
    }
    GLenum const status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // The status is not enough by itself: the storage must have been made and both sides must be
    // above zero, or bufferSize_ would describe a buffer nobody can draw into.
    bool const complete =
        stored && backBufferWidth_ > 0 && backBufferHeight_ > 0 && status == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        // Takes the size actually obtained, not the one asked for. Where a window's drawable
        // differs from the layer, the test at the top does not match, and the next call reads the
        // drawable's size afresh.
        bufferSize_.width = backBufferWidth_;
        bufferSize_.height = backBufferHeight_;
        bufferFailure_.clear();
    } else {
        char text[160];
        std::snprintf(text, sizeof text, "no complete framebuffer object (status 0x%x) for %d x %d pixels", status,
                      backBufferWidth_, backBufferHeight_);
        bufferFailure_ = text;
    }
    bufferCreated_ = complete;
    needResizeViewport_ = complete;
    return complete;
}

// Needs a surface and a current context, which drawView has checked before it calls this. Depth
// and stencil are discarded before presenting because just the colour image is shown. A window
// surface has no colour renderbuffer, so there is none to bind.
void GLMapContainer::swapBuffers() {
    GlBindingScope const keep;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    platform::egl::discardDepthStencil(surface_->drawsToDefaultFramebuffer());
    if (renderbuffers_.color != 0) {
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_.color);
    }
    surface_->present();
}

// ---- engine start and stop ----

std::shared_ptr<app::IAppEngine> GLMapContainer::getEngine() const {
    return engine_;
}

std::string GLMapContainer::describeDrawable() const {
    if (surface_ && surface_->drawsToDefaultFramebuffer()) {
        return "the window's drawable is " + surface_->describeSize();
    }
    return "the layer is " + std::to_string(layerSize_.width) + " x " + std::to_string(layerSize_.height) +
           " pixels";
}

// The observer is registered before the engine starts. It stays registered if the start throws,
// and observerAdded_ keeps a second attempt from adding another.
void GLMapContainer::startEngine() {
    if (!observerAdded_) {
        addObserver();
    }
    doStartEngine();
}

void GLMapContainer::stopEngine() {
    // Once stopped, the container no longer hears that others start drawing, so it is not
    // safety-paused while it has no running engine.
    if (observerAdded_) {
        removeObservers();
    }
    doStopEngine();
}

void GLMapContainer::doStartEngine() {
    // Posted before the tests below, so the other containers pause even when this one is already
    // active or has no engine.
    post(kEngineStopDrawingOthers);
    if (!engine_ || active_) {
        return;
    }
    // Tries again when an earlier attempt left no buffer. Each failing path of makeBuffer sets
    // bufferFailure_, so the exception carries the present reason.
    if (!bufferCreated_ && !makeBuffer()) {
        throw sdk::QMInitializeException("Failed to create RenderBuffer: " + bufferFailure_);
    }
    log2Info(kTagBridge, "[MapContainer(%x)] initializing engine", shortAddress(this));
    initializeEngine();
    // Set after initializeEngine, which can throw; the container then stays inactive and may be
    // started again.
    active_ = true;
    updateHalt();
    if (animating_) {
        // Stopped while rendering: the frame timer went on, and the started
        // engine draws at once, with the host asked for its views again as
        // after a resume.
        post(kEngineCreateConfigs);
        engine_->needDrawing();
        timer_.wake(false);
    }
}

void GLMapContainer::initializeEngine() {
    if (!makeContextCurrent()) {
        throw sdk::QMInitializeException("Failed to create GLContext");
    }
    double const scale = platform::Screen::main().scale;
    // Computed from the frame and not from layerSize_, so a frame changed since the last layout
    // already counts. It is set before start() so that the engine begins with its real size.
    engine_->setViewSize({static_cast<unsigned>(detail::sidePixels(frame_.size.width, scale)),
                          static_cast<unsigned>(detail::sidePixels(frame_.size.height, scale))});
    engine_->start();
    log2Info(kTagBridge, "[MapContainer(%x)] Engine started", shortAddress(this));
    post(kEngineStarted);
    log2Info(kTagBridge, "[MapContainer(%x)] Engine initializing squence completed", shortAddress(this));
}

// Leaves animating_ and the timer as they are; updateHalt at the end stops frames from falling
// due. A later start finds animating_ still set and goes on drawing without a new startRendering.
void GLMapContainer::doStopEngine() {
    if (!active_) {
        return;
    }
    post(kEngineWillStop);
    // The engine lets go of its GL objects here: in this container's context.
    makeContextCurrent();
    engine_->stop();
    log2Info(kTagBridge, "[MapContainer(%x)] engine Stopped", shortAddress(this));
    post(kEngineDidStop);
    active_ = false;
    updateHalt();
}

// ---- rendering start and stop ----

void GLMapContainer::startRendering() {
    doResumeEngine();
}

void GLMapContainer::stopRendering() {
    doPauseEngine();
}

// The timer stops before the engine pauses, so no frame is asked of a paused engine. Dropping the
// converter makes canPassInput refuse touches until the next resume.
void GLMapContainer::doPauseEngine() {
    if (!active_ || !animating_) {
        return;
    }
    log2Info(kTagBridge, "[MapContainer(%x)] Pause engine", shortAddress(this));
    stopAnimation();
    engine_->pause();
    touchEventConverter_.reset();
    post(kEngineRenderingStopped);
}

void GLMapContainer::doResumeEngine() {
    if (active_ && !animating_) {
        log2Info(kTagBridge, "[MapContainer(%x)] Resume engine", shortAddress(this));
        post(kEngineStopDrawingOthers);
        // A layout that came while nothing was rendering is applied here, before the engine
        // resumes, so that the first frame has the new size.
        if (preResized_) {
            setScreenInfo(true);
            resizeFromLayer();
            preResized_ = false;
        }
        post(kEngineCreateConfigs);
        // Takes a raw pointer, so the converter must not outlive engine_: pausing and releasing
        // both reset it while the engine is still held.
        touchEventConverter_ = std::make_unique<app::input::touch::TouchEventConverter>(engine_.get());
        engine_->resume();
        engine_->needDrawing();
        startAnimation();
        post(kEngineRenderingStarted);
    }
    // Outside the branch on purpose: a safety-paused container is still active and animating, so
    // the branch is skipped and this call alone lets it draw again.
    safetyResume();
}

// ---- drawing ----

bool GLMapContainer::waitForFrame(std::chrono::nanoseconds longest) {
    return timer_.waitForFrame(longest, preferredFramesPerSecond_);
}

std::chrono::nanoseconds GLMapContainer::frameDueIn(std::chrono::nanoseconds longest) const {
    return timer_.frameDueIn(longest, preferredFramesPerSecond_);
}

void GLMapContainer::setFrameDueHandler(std::function<void()> handler) {
    timer_.setFrameDueHandler(std::move(handler));
}

void GLMapContainer::reportFrameFailure(bool warning, std::string const& reason) {
    // A loop that fails 60 times a second for one reason logs one line. Two reasons that alternate
    // are logged at each change, since just the last one is remembered.
    if (reason == reportedFrameFailure_) {
        return;
    }
    reportedFrameFailure_ = reason;
    if (warning) {
        log2Warn(kTagBridge, "[MapContainer(%x)] %s", shortAddress(this), reason.c_str());
    } else {
        log2Error(kTagBridge, "[MapContainer(%x)] %s", shortAddress(this), reason.c_str());
    }
}

bool GLMapContainer::drawView() {
    // Paced like every frame: one that cannot be drawn is tried again a
    // period later, so a host's waitForFrame never answers at once for it.
    timer_.frameBegins();
    if (!makeContextCurrent()) {
        reportFrameFailure(false, "Set glContext failed!!");
        return false;
    }
    if (!platform::HostApplication::isActive()) {
        reportFrameFailure(true, "Skip rendering because the application is not in active state.");
        return false;
    }
    // Not reported: being paused for another container is an expected state and not a failure.
    if (!canRender_) {
        return false;
    }
    if (!bufferCreated_ && !makeBuffer()) {
        reportFrameFailure(false, "RenderBuffer not created: " + bufferFailure_);
        return false;
    }
    if (!engine_) {
        return false;
    }
    // Every precondition holds, so the same failure is news again if it returns later.
    reportedFrameFailure_.clear();
    bool const drawn = detail::renderFrame(*engine_, "MapContainer", this, lastRenderFailure_);
    // Told of undrawn frames as well, since these are what lets the timer come to rest.
    timer_.frameEnded(*engine_, drawn);
    // Without a swap the image presented before stays on screen.
    if (!drawn) {
        post(kFrameNotDrawn);
        return false;
    }
    swapBuffers();
    // Last: an observer may let go of this container.
    post(kFrameDrawn);
    return true;
}

// ---- layout and resize ----

void GLMapContainer::layoutSubviews() {
    if (surface_) {
        double const scale = platform::Screen::main().scale;
        layerSize_ = {0, 0, detail::sidePixels(frame_.size.width, scale),
                      detail::sidePixels(frame_.size.height, scale)};
        // An empty layer is not passed on to the surface, though layerSize_ records it and
        // makeBuffer will refuse it unless the surface is a window.
        if (layerSize_.width > 0 && layerSize_.height > 0) {
            surface_->layerResized(
                {static_cast<unsigned>(layerSize_.width), static_cast<unsigned>(layerSize_.height)});
        }
    } else {
        layerSize_ = {0, 0, 0, 0};
    }
    if (active_ && animating_) {
        bool const viewChanged = setScreenInfo(false);
        resizeFromLayer(viewChanged);
    } else {
        // Nothing is rebuilt while rendering is stopped; several layouts in that time cost one
        // resize at the next resume.
        preResized_ = true;
    }
}

bool GLMapContainer::setScreenInfo(bool force) {
    // force skips the test for an active engine, but an engine must exist in either case.
    if ((!active_ && !force) || !engine_) {
        return false;
    }
    // The engine gets at least 4 pixels a side: 0, 3 and 4 all become 4, while 5 stays 5.
    auto side = [](int pixels) { return static_cast<unsigned>(pixels < 5 ? 4 : pixels); };
    auto const before = engine_->getViewSize();
    engine_->setViewSize({side(layerSize_.width), side(layerSize_.height)});
    // Read back from the engine rather than compared with the request, so the answer reflects the
    // size the engine really uses.
    auto const after = engine_->getViewSize();
    return before.width != after.width || before.height != after.height;
}

bool GLMapContainer::resizeFromLayer(bool viewChanged) {
    if (!makeContextCurrent()) {
        // The display can go away under a desktop host: nothing to resize.
        log2Error(kTagBridge, "[MapContainer(%x)] resize skipped: the GL context cannot be made current",
                  shortAddress(this));
        return false;
    }
    // The result is not needed: needResizeViewport_ is set when new buffers were made and stays
    // false when the old ones fit or none could be made.
    makeBuffer();
    if (needResizeViewport_ || viewChanged) {
        post(kViewResized);
        if (engine_) {
            engine_->needDrawing();
        }
        // A resting map draws again now, not at the next input.
        timer_.wake(false);
    }
    // Done even when neither the buffers nor the view changed, so a layout during a gesture ends
    // the touches the receiver was following.
    if (engine_) {
        if (auto* receiver = engine_->getTouchEventReceiver()) {
            receiver->resetAll();
        }
    }
    return true;
}

// ---- frame timer ----

void GLMapContainer::startAnimation() {
    if (animating_) {
        return;
    }
    // Read at each start, so a newly set factory takes effect at the next start and not on a
    // running timer.
    auto const makeTimer = hostServices().makeFrameTimer;
    // The container owns timer_, which holds the tick; a strong pointer here would form a cycle
    // and keep both alive. Locked within the tick, it keeps the container alive until drawView
    // returns, even if an observer drops the last other owner.
    std::weak_ptr<GLMapContainer> weak = weak_from_this();
    auto tick = [weak](base::time::TimePoint) {
        if (auto self = weak.lock()) {
            self->drawView();
        }
    };
    if (!timer_.start(makeTimer ? makeTimer(displayLinkSupported_, animationFrameInterval_) : nullptr, tick,
                      preferredFramesPerSecond_, preferredFramesPerSecond_)) {
        // A headless host without a loop of its own draws each frame itself.
        log2Info(kTagBridge, "[MapContainer(%x)] no frame timer: the host draws the frames", shortAddress(this));
    }
    // Set without a timer too: it means that rendering is on, whoever calls drawView, and input
    // and resizing depend on it.
    animating_ = true;
    updateHalt();
}

void GLMapContainer::stopAnimation() {
    if (!animating_) {
        return;
    }
    timer_.stop();
    animating_ = false;
    updateHalt();
}

void GLMapContainer::updateHalt() {
    // The timer does not watch these flags, so this must run after one of them changes. For
    // example, an active and animating container that is safety-paused has canRender_ false and is
    // halted.
    timer_.setHalted(!active_ || !animating_ || !canRender_);
}

void GLMapContainer::setAnimationFrameInterval(int frameInterval) {
    if (frameInterval < 1) {
        return;
    }
    animationFrameInterval_ = frameInterval;
    // The interval is handed over when a timer is made, so a new value needs a new timer.
    stopAnimation();
    startAnimation();
}

// ---- one drawing container at a time ----

void GLMapContainer::post(char const* name) {
    platform::NotificationCenter::defaultCenter().post(name, notificationObject());
}

// Listens to any sender, so the container also receives its own posts; onWillPause sorts them out.
void GLMapContainer::addObserver() {
    std::weak_ptr<GLMapContainer> weak = weak_from_this();
    observer_ = platform::NotificationCenter::defaultCenter().addObserver(
        kEngineStopDrawingOthers, platform::NotificationCenter::kAnySender,
        [weak](platform::Notification const& notification) {
            if (auto self = weak.lock()) {
                self->onWillPause(notification);
            }
        });
    observerAdded_ = true;
}

void GLMapContainer::removeObservers() {
    platform::NotificationCenter::defaultCenter().removeObserver(observer_);
    observer_ = 0;
    observerAdded_ = false;
}

void GLMapContainer::onWillPause(platform::Notification const& notification) {
    // With containers A and B, a start of B pauses A, while B ignores its own notice. A notice
    // without a sender pauses nobody.
    if (notification.sender() != nullptr && notification.sender() != notificationObject()) {
        safetyPause();
    }
}

// Lighter than stopRendering: the timer, the converter and animating_ stay, and just canRender_
// holds frames and input back. safetyPause_ makes repeated notices pause the engine once, matched
// by one resume in safetyResume.
void GLMapContainer::safetyPause() {
    canRender_ = false;
    updateHalt();
    if (!safetyPause_) {
        log2Info(kTagBridge, "[MapContainer(%x)] SafetyPause enabled.", shortAddress(this));
        safetyPause_ = true;
        if (engine_) {
            engine_->pause();
        }
    }
}

void GLMapContainer::safetyResume() {
    canRender_ = true;
    updateHalt();
    if (safetyPause_) {
        log2Info(kTagBridge, "[MapContainer(%x)] SafetyPause disabled.", shortAddress(this));
        safetyPause_ = false;
        if (engine_) {
            engine_->resume();
        }
        // The map may have come to rest before or during the pause, so the timer is woken to draw
        // a fresh frame.
        timer_.wake(false);
    }
}

// ---- touches and recognisers ----

bool GLMapContainer::canPassInput() const {
    // The converter exists from a resume until the next pause. The other two flags cover a safety
    // pause, during which the converter is still there but input must not reach the engine.
    return touchEventConverter_ != nullptr && canRender_ && animating_;
}

void GLMapContainer::touchEvent(platform::TouchEvent const& event) {
    using platform::TouchPhase;
    // Stationary touches carry no change; they neither wake the timer nor reach the delegate.
    if (event.phase == TouchPhase::Stationary) {
        return;
    }
    if (canPassInput()) {
        // Woken before the event is handed over, so that a resting map draws what the touch
        // changes.
        timer_.wake(true);
        touchEventConverter_->dispatchConvertEvent(event);
    } else {
        log2Warn(kTagBridge, "Touch event ignored");
    }
    // The delegate hears of the touch even when the engine was not given it. It is held weakly, so
    // it may be gone by now.
    if (auto const delegate = delegate_.lock()) {
        detail::notifyDelegate(*delegate, event);
    }
}

void GLMapContainer::recognizerEvent(platform::RecognizerEvent const& event) {
    if (!recognizersEnabled_ || !canPassInput()) {
        return;
    }
    // A cancelled pan is dropped, not ended.
    int const phase = recognizerPhase(event.state, event.kind != platform::RecognizerKind::Pan);
    // A negative phase means that the engine has no use for this state; leaving here also keeps a
    // resting map asleep.
    if (phase < 0) {
        return;
    }
    timer_.wake(true);
    detail::dispatchRecognizer(*touchEventConverter_, event, phase, frame_.size, scrollPointID_);
}

}  // namespace varmo::bridge
