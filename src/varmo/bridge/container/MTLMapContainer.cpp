/*
 * Runs the Metal-drawn map of one view: it builds the layer, device and engine, draws on the ticks
 * of a frame timer and feeds touches to the engine. Two flags steer it: active_ says the engine is
 * started, animating_ that rendering is on, and rendering can begin only on a started engine. Each
 * tick enters drawView(), which renders one frame and posts how it went. A mask stays up until
 * post-render events have covered the layer's drawables. A resize of a rendering container stops
 * rendering, hands over the new size and starts again.
 */
#include "varmo/bridge/container/MTLMapContainer.h"

#include <cstdio>

#include "varmo/app/MTLAppEngine.h"
#include "varmo/app/input/touch/ITouchEventReceiver.h"
#include "varmo/app/input/touch/TouchEventConverter.h"
#include "varmo/bridge/AppInfoFill.h"
#include "varmo/bridge/container/ContainerSupport.h"
#include "varmo/bridge/container/GLMapContainer.h"
#include "varmo/common/Log.h"
#include "varmo/platform/HostApplication.h"
#include "varmo/platform/NotificationCenter.h"
#include "varmo/platform/PlatformCaps.h"
#include "varmo/platform/Screen.h"
#include "varmo/platform/metal/CAMetalLayer.h"
#include "varmo/platform/metal/MTLDevice.h"

namespace varmo::bridge {

using common::kTagBridge;
using common::log2Info;
using common::log2Warn;

namespace {

// The cover's colour: the map's background tone, so the first frames do not
// flash.
constexpr platform::Color kMaskColor{0.949, 1.0, 0.968, 1.0};

// The slowest rate the frame timer may fall to under load.
constexpr int kMinimumFramesPerSecond = 30;

}  // namespace

// ---- creation and release ----

std::shared_ptr<MTLMapContainer> MTLMapContainer::create(platform::Rect const& frame, std::string resourcePath,
                                                         bool highRefreshDisplay) {
    // The constructor is private, so std::make_shared cannot reach it. initEngine() has to wait
    // until the shared_ptr exists: inside the constructor weak_from_this() would be empty, and the
    // post-render listener could never find its container.
    std::shared_ptr<MTLMapContainer> container(
        new MTLMapContainer(frame, std::move(resourcePath), highRefreshDisplay));
    container->initEngine();
    return container;
}

MTLMapContainer::MTLMapContainer(platform::Rect const& frame, std::string resourcePath, bool highRefreshDisplay)
    : MapContainerBase(frame),
      bundlePath_(std::move(resourcePath)),
      highRefreshDisplay_(highRefreshDisplay),
      recognizersEnabled_(platform::PlatformCaps::current().indirectRecognizers),
      logPrefix_(detail::containerLogPrefix("MTLMapContainer", this)) {}

MTLMapContainer::~MTLMapContainer() {
    // Rendering stops before the engine, because doStopRendering() does nothing once active_ is
    // false.
    stopRendering();
    stopEngine();
    post(kEngineWillDestroy, nullptr);
    if (engine_) {
        removePostRenderListener();
        postRenderListener_.reset();
        // getEngine() hands out shared references, so dropping this one may not destroy the
        // engine; release() is therefore called explicitly, after the listener is gone.
        engine_->release();
        engine_.reset();
    }
    log2Info(kTagBridge, "%sdealloc", prefix());
    post(kEngineDidDestroy, nullptr);
}

// May be called again: the layer, the engine and the listener are made only when absent, and the
// listener is registered only while the mask is still up.
void MTLMapContainer::initEngine() {
    initializeViewWithPath(bundlePath_);
    if (!engine_) {
        return;
    }
    if (!postRenderListener_) {
        // The container owns the listener and shares the engine that keeps it. A strong capture
        // would close a cycle and the destructor would never run.
        std::weak_ptr<MTLMapContainer> weak = weak_from_this();
        postRenderListener_ = base::functional::MakeDelegate<void(base::event::Event const&)>(
            [weak](base::event::Event const&) {
                if (auto self = weak.lock()) {
                    self->onPostRender();
                }
            });
    }
    if (masking_) {
        addPostRenderListener();
    }
}

void MTLMapContainer::initializeViewWithPath(std::string const& path) {
    log2Info(kTagBridge, "%sinitializeView", prefix());
    // Made again under a running engine: it stops first, as a reset does.
    stopRendering();
    stopEngine();
    // Needed besides stopRendering(): if the engine was stopped earlier while rendering, active_
    // is already false and doStopRendering() returned early with the timer still going. This call
    // looks at animating_ alone.
    stopAnimation();
    active_ = false;
    animating_ = false;

    if (!layer_) {
        device_ = platform::metal::createSystemDefaultDevice();
        layer_ = std::make_shared<platform::metal::CAMetalLayer>();
        layer_->setPixelFormat(platform::metal::MTLPixelFormatBGRA8Unorm);
        layer_->setMaximumDrawableCount(kMaximumDrawableCount);
        layer_->setDevice(device_);
    }
    double const scale = platform::Screen::main().scale;
    contentScale_ = scale;

    surfaceSize_ = {};
    app::AppInfo const info = makeAppInfo(path);
    int const width = detail::sidePixels(frame_.size.width, scale);
    int const height = detail::sidePixels(frame_.size.height, scale);
    if (!engine_) {
        engine_ = std::make_shared<app::MTLAppEngine>(info, detail::fontServiceLocation());
        engine_->setViewSize({static_cast<unsigned>(width), static_cast<unsigned>(height)});
        engine_->initialize();
    }
    surfaceSize_ = {static_cast<double>(width), static_cast<double>(height)};
}

// Needs layer_ and device_ in place, since both are handed to the engine through this description.
app::AppInfo MTLMapContainer::makeAppInfo(std::string const& path) {
    ContainerDescription description;
    description.kind = ContainerKind::Metal;
    description.layer = layer_;
    description.device = device_;
    description.logPrefix = logPrefix_;
    return detail::fillContainerAppInfo(description, path, HostValues::fromHost());
}

std::shared_ptr<app::IAppEngine> MTLMapContainer::getEngine() const {
    return engine_;
}

std::string MTLMapContainer::describeDrawable() const {
    char text[96];
    // Reports the recorded surfaceSize_; the layer itself is not asked.
    std::snprintf(text, sizeof text, "the Metal layer is %g x %g pixels", surfaceSize_.width,
                  surfaceSize_.height);
    return text;
}

// ---- the mask ----

MTLMapContainer::MaskLayer MTLMapContainer::makeMaskingLayer(platform::Rect const& rect) {
    return MaskLayer{rect, kMaskColor, kMaskColor, 1.0};
}

// Uses engine_ without a test: both callers have already returned when it is empty.
void MTLMapContainer::addPostRenderListener() {
    // Never twice: a listener added twice would count each frame twice.
    engine_->removeEventListener(app::IAppEngine::kEventPostRender, postRenderListener_);
    engine_->addEventListener(app::IAppEngine::kEventPostRender, postRenderListener_);
    postRenderListenerAdded_ = true;
}

// Accepts a missing engine or listener; the flag is cleared either way.
void MTLMapContainer::removePostRenderListener() {
    if (engine_ && postRenderListener_) {
        engine_->removeEventListener(app::IAppEngine::kEventPostRender, postRenderListener_);
    }
    postRenderListenerAdded_ = false;
}

void MTLMapContainer::onPostRender() {
    // Keeps renderCount_ fixed at its final value if an event still arrives after the mask went.
    if (!masking_) {
        return;
    }
    ++renderCount_;
    common::log2Debug(kTagBridge, "%sinit render : %d", prefix(), static_cast<int>(renderCount_));
    std::uint64_t const drawables = layer_ ? layer_->maximumDrawableCount() : kMaximumDrawableCount;
    // With 3 drawables the first event gives 2 <= 3 and the second 3 <= 3, so the mask stays; the
    // third gives 4 <= 3, which fails, and the mask goes.
    if (renderCount_ + 1 <= drawables) {
        return;
    }
    removeMask();
}

void MTLMapContainer::removeMask() {
    // Nothing sets this back to true, so the mask is shown once in a container's life, and a
    // restarted engine does not bring it back.
    masking_ = false;
    maskLayer_.reset();
    // Safe inside the engine's own dispatch: the change applies after it.
    removePostRenderListener();
    log2Info(kTagBridge, "%sremove mask", prefix());
}

// ---- layout and resize ----

void MTLMapContainer::layoutSubviews() {
    log2Info(kTagBridge, "%slayoutSubviews", prefix());
    if (masking_) {
        // Starts at (0, 0) because the mask lies in the view's own coordinates; the frame's origin
        // belongs to the parent.
        maskLayer_ = makeMaskingLayer({{0.0, 0.0}, frame_.size});
    }
    setScreenInfo(false);
}

// Passes the current pixel size to the engine if it changed. A layout of a stopped engine is
// ignored here; doStartEngine() passes `starting` as true and so picks up the size that was
// missed.
void MTLMapContainer::setScreenInfo(bool starting) {
    auto const scale = static_cast<float>(platform::Screen::main().scale);
    double const width = layer_ ? frame_.size.width * scale : 0.0;
    double const height = layer_ ? frame_.size.height * scale : 0.0;
    if (!engine_ || (!starting && !active_)) {
        return;
    }
    platform::Size const size{static_cast<float>(width), static_cast<float>(height)};
    // A repeated layout ends here. For example, 320 x 480 points at scale 2 give 640 x 960; laying
    // out again at that size neither interrupts rendering nor posts kViewResized.
    if (surfaceSize_ == size) {
        return;
    }
    // Remembered first, because stopRendering() clears animating_. When called from
    // doStartEngine(), active_ is still false, so both the stop and the restart do nothing and a
    // timer left running keeps going.
    bool const wasAnimating = animating_;
    stopRendering();
    // Reset before the new size is handed over, so that touch state gathered at the old size is
    // not carried into the new one.
    if (auto* receiver = engine_->getTouchEventReceiver()) {
        receiver->resetAll();
    }
    surfaceSize_ = size;
    log2Info(kTagBridge, "%sNew Size : %f, %f", prefix(), size.width, size.height);
    // Negative values cannot be cast to unsigned, so a side that is not above 0 becomes 0.
    // Fractions are cut: 301.5 is sent as 301, while surfaceSize_ keeps 301.5 for the next
    // comparison.
    engine_->setViewSize({size.width > 0.0 ? static_cast<unsigned>(size.width) : 0u,
                          size.height > 0.0 ? static_cast<unsigned>(size.height) : 0u});
    post(kViewResized, notificationObject());
    // Restarted only after kViewResized, so observers hear of the new size before the next
    // kEngineRenderingStarted.
    if (wasAnimating) {
        startRendering();
    }
}

// ---- engine and rendering control ----

void MTLMapContainer::startEngine() {
    doStartEngine();
}

void MTLMapContainer::stopEngine() {
    doStopEngine();
}

void MTLMapContainer::startRendering() {
    doStartRendering();
}

void MTLMapContainer::stopRendering() {
    doStopRendering();
}

void MTLMapContainer::doStartEngine() {
    // A second start is ignored, so kEngineStarted is posted once per run of the engine.
    if (!engine_ || active_) {
        return;
    }
    engine_->start();
    post(kEngineStarted, notificationObject());
    log2Info(kTagBridge, "%sStartEngine", prefix());
    // The engine's stop drops its listeners: a container stopped before its
    // mask went would otherwise keep the mask for good.
    if (masking_ && postRenderListener_) {
        addPostRenderListener();
    }
    setScreenInfo(true);
    active_ = true;
    if (animating_) {
        // Stopped while rendering: the frame timer went on, and the started
        // engine draws at once, with the host asked for its views again.
        post(kEngineCreateConfigs, notificationObject());
        engine_->needDrawing();
    }
}

// Leaves animating_ and the timer alone. Ticks that follow return early in drawView(), and the
// next doStartEngine() sees animating_ still set and resumes drawing without a startRendering()
// call.
void MTLMapContainer::doStopEngine() {
    if (!active_) {
        return;
    }
    // Posted before stop(), while observers can still use the running engine.
    post(kEngineWillStop, notificationObject());
    engine_->stop();
    // The stop emptied the engine's listener lists.
    postRenderListenerAdded_ = false;
    log2Info(kTagBridge, "%sStopEngine", prefix());
    post(kEngineDidStop, notificationObject());
    active_ = false;
}

// A call before startEngine() is dropped and not remembered, so the host has to start the engine
// first.
void MTLMapContainer::doStartRendering() {
    if (!active_ || animating_) {
        return;
    }
    engine_->resume();
    log2Info(kTagBridge, "%sStartDrawing", prefix());
    post(kEngineCreateConfigs, notificationObject());
    // Made anew for each run of rendering. canPassInput() requires it, so input reaches the engine
    // only while a run lasts, and doStopRendering() drops it with whatever state it held.
    touchEventConverter_ = std::make_unique<app::input::touch::TouchEventConverter>(engine_.get());
    // Asked for before the timer starts, so the first tick already has a frame to draw.
    engine_->needDrawing();
    startAnimation();
    post(kEngineRenderingStarted, notificationObject());
}

void MTLMapContainer::doStopRendering() {
    if (!active_ || !animating_) {
        return;
    }
    // The timer goes first, so no tick can ask a paused engine for a frame. It also clears
    // animating_, which makes a second stop return at the top.
    stopAnimation();
    engine_->pause();
    touchEventConverter_.reset();
    log2Info(kTagBridge, "%sStopRendering", prefix());
    post(kEngineRenderingStopped, notificationObject());
}

void MTLMapContainer::post(char const* name, void const* sender) {
    platform::NotificationCenter::defaultCenter().post(name, sender);
}

// ---- frame timer ----

void MTLMapContainer::startAnimation() {
    if (animating_) {
        return;
    }
    // Read at every start, so a timer factory replaced between two runs is used from the next run
    // on.
    auto const makeTimer = GLMapContainer::hostServices().makeFrameTimer;
    // The timer belongs to this container, so its callback holds it weakly; a tick after
    // destruction finds nothing and ends.
    std::weak_ptr<MTLMapContainer> weak = weak_from_this();
    auto tick = [weak](base::time::TimePoint) {
        if (auto self = weak.lock()) {
            self->drawView();
        }
    };
    int const preferred = preferredFramesPerSecond_;
    // Where the platform takes a range, a preferred 60 is sent with a minimum of 30; elsewhere
    // both are 60, which fixes the rate.
    int const minimum = platform::PlatformCaps::current().frameRateRange ? kMinimumFramesPerSecond : preferred;
    if (!timer_.start(makeTimer ? makeTimer(true, 1) : nullptr, tick, preferred, minimum)) {
        common::log2Error(kTagBridge, "%sno frame timer: the host gave none", prefix());
    }
    animating_ = true;
}

void MTLMapContainer::stopAnimation() {
    if (!animating_) {
        return;
    }
    timer_.stop();
    animating_ = false;
}

void MTLMapContainer::drawView() {
    // Frames skipped here or below post neither kFrameDrawn nor kFrameNotDrawn, so an observer
    // must not expect one per tick.
    if (!platform::HostApplication::isActive()) {
        log2Warn(common::kTagCore, "%sSkip rendering because the application is not in active state.", prefix());
        return;
    }
    // A stopped engine keeps its timer ticking but does no work.
    if (!engine_ || !active_) {
        return;
    }
    // Paired with frameEnded(), which also learns whether a frame was drawn; both returns above
    // come before the pair opens.
    timer_.frameBegins();
    bool const drawn = detail::renderFrame(*engine_, "MTLMapContainer", this, lastRenderFailure_);
    timer_.frameEnded(*engine_, drawn);
    // Last: an observer may let go of this container.
    post(drawn ? kFrameDrawn : kFrameNotDrawn, notificationObject());
}

// ---- touches and recognisers ----

bool MTLMapContainer::canPassInput() const {
    // The engine's own readiness counts as well as this container's state. A false answer holds
    // back engine input only; direct touches still reach the delegate.
    return touchEventConverter_ != nullptr && engine_ && engine_->isDrawingReady() && animating_;
}

void MTLMapContainer::touchEvent(platform::TouchEvent const& event) {
    using platform::TouchPhase;
    if (event.phase == TouchPhase::Stationary || touchOwner_ == TouchOwner::Recognizer) {
        return;
    }
    // Ownership is settled before canPassInput() is asked, so a touch that begins while nothing is
    // rendering still keeps the recognisers out until it ends. Moves leave the owner as it is.
    if (event.phase == TouchPhase::Began) {
        touchOwner_ = TouchOwner::Direct;
    } else if (event.phase == TouchPhase::Ended || event.phase == TouchPhase::Cancelled) {
        touchOwner_ = TouchOwner::Nobody;
    }
    if (canPassInput()) {
        timer_.wake(true);
        touchEventConverter_->dispatchConvertEvent(event);
    }
    // Told after the engine and whether or not the engine took the event. Events turned away at
    // the top never get here. The lock yields nothing once the host has dropped its delegate.
    if (auto const delegate = delegate_.lock()) {
        detail::notifyDelegate(*delegate, event);
    }
}

void MTLMapContainer::recognizerEvent(platform::RecognizerEvent const& event) {
    if (!recognizersEnabled_ || touchOwner_ == TouchOwner::Direct) {
        return;
    }
    // Phase 0 takes the stream, 1 keeps the owner, and any other value frees it. A negative phase
    // therefore ends ownership too, but is not sent on to the engine.
    int const phase = detail::recognizerPhase(event.state, true);
    if (phase == 0) {
        touchOwner_ = TouchOwner::Recognizer;
    } else if (phase != 1) {
        touchOwner_ = TouchOwner::Nobody;
    }
    if (phase < 0 || !canPassInput()) {
        return;
    }
    timer_.wake(true);
    // The size is passed in points, unlike the pixel size given to the engine.
    detail::dispatchRecognizer(*touchEventConverter_, event, phase, frame_.size, scrollPointID_);
}

}  // namespace varmo::bridge
