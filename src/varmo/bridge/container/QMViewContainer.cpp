/*
 * Gives the host one map view and hides whether Metal or OpenGL ES draws it. Construction chooses
 * the back end, creates it and lists the container among the live ones; later calls are forwarded
 * through IMapContainer. Calls that may run engine work first pass the main-thread check, then
 * hold a HostCall, so a container destroyed from a callback is torn down only after the call
 * returns. Frame pacing and read-back exist for OpenGL ES alone and are reached by a cast. A new
 * frame is checked first, and a refused one leaves the last good one in place.
 */
#include "varmo/bridge/container/QMViewContainer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "varmo/api/view/PublicApiResources.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/bridge/container/ContainerSupport.h"
#include "varmo/bridge/container/GLMapContainer.h"
#include "varmo/bridge/container/IMapContainer.h"
#include "varmo/bridge/container/MTLMapContainer.h"
#include "varmo/common/Log.h"
#include "varmo/platform/HostCall.h"
#include "varmo/platform/MainThread.h"
#include "varmo/platform/Screen.h"
#include "varmo/platform/log/SyslogSink.h"
#include "varmo/platform/metal/MTLDevice.h"

namespace varmo::bridge {

using common::kTagBridge;

namespace {

// The containers alive, for a screen change that none of them could draw
// at. Main thread.
std::vector<QMViewContainer const*>& liveContainers() {
    // Allocated once and never deleted, so a container destroyed during static destruction at exit
    // still finds the list.
    static auto& containers = *new std::vector<QMViewContainer const*>();
    return containers;
}

}  // namespace

namespace detail {

// Returns the first refusal, trying each live container at its current frame. With no containers
// alive every scale passes.
std::optional<std::string> refusedScreenScale(double scale) {
    for (auto const* container : liveContainers()) {
        // A container is listed before its back end exists, so an empty one is possible and counts
        // as no objection.
        auto const& inner = container->renderView();
        auto const frame = container->frame();
        if (auto refused = inner ? inner->refusedSize(frame.size, scale) : std::nullopt) {
            char size[64];
            std::snprintf(size, sizeof size, "a container of %g x %g points: ", frame.size.width,
                          frame.size.height);
            // Puts the container's size before the reason, as in "a container of 320 x 480 points:
            // " followed by the back end's words.
            return size + *refused;
        }
    }
    return std::nullopt;
}

}  // namespace detail

// Atomic, so it can be set from any thread. It is read when a container is constructed; changing
// it later does not switch a container that already has its back end.
std::atomic<bool> QMViewContainer::useGL_{false};
std::atomic<bool> QMViewContainer::keepsFreedHeapMemory_{false};

// One point by one point rather than empty, since setFrame() accepts only sides above 0. The host
// gives the real size later.
QMViewContainer::QMViewContainer() : QMViewContainer(platform::Rect{{0.0, 0.0}, {1.0, 1.0}}) {}

QMViewContainer::QMViewContainer(platform::Rect const& frame) : frame_(frame) {
    initialize(frame);
}

QMViewContainer::~QMViewContainer() {
    // Unlisted at once and not in the deferred part: a screen change in between would otherwise
    // reach a destroyed object through the list.
    std::erase(liveContainers(), this);
    // Destroyed from a callback, the inner container and its engine may be
    // drawing the frame that delivered it: they go once that call returns.
    platform::HostCall::deferTeardown([inner = std::move(renderView_)]() mutable {
        // The back end goes before containerGone(), so the engine is torn down while this
        // container still counts for the main-thread rule set up by containerMade().
        inner.reset();
        platform::MainThread::containerGone();
    });
}

void QMViewContainer::setUseGL(bool useGL) {
    useGL_.store(useGL);
}

bool QMViewContainer::useGL() {
    return useGL_.load();
}

void QMViewContainer::setKeepsFreedHeapMemory(bool on) {
    keepsFreedHeapMemory_.store(on);
}

bool QMViewContainer::keepsFreedHeapMemory() {
    return keepsFreedHeapMemory_.load();
}

bool QMViewContainer::checkHighRefreshDisplay() {
    // 60 gives false, 61 and 120 give true. The result is stored at construction, so a later
    // HostWindow::setScreen() does not change it for an existing container.
    return platform::Screen::main().maximumFramesPerSecond >= 61;
}

// Has to run before initialize() makes the back end, which is chosen by renderMode_. An explicit
// wish for OpenGL ES wins without a Metal device being looked for.
void QMViewContainer::checkRenderAPI() {
    if (useGL()) {
        renderMode_ = kRenderModeGL;
        return;
    }
    // A Metal container needs a device that can show its frames; without one
    // the OpenGL ES container draws the map instead.
    if (!platform::metal::createPresentingDevice()) {
        common::log2Info(kTagBridge, "QMViewContainer: no Metal device, using OpenGL ES");
        renderMode_ = kRenderModeGL;
        return;
    }
    renderMode_ = kRenderModeMetal;
}

void QMViewContainer::initialize(platform::Rect const& frame) {
    // The host's first call into the engine: from here on the engine's lines
    // reach the system log unless the host installed a handler.
    platform::log::registerSystemLog();
    // The engine made below is used from this thread only.
    platform::MainThread::containerMade();
    liveContainers().push_back(this);
    checkRenderAPI();
    std::string resourcePath;
    // A missing bundle is logged but does not stop construction: the back end is still made, with
    // an empty path.
    if (auto bundle = sdk::PublicApiResources::resourceBundleWithOpen(true)) {
        resourcePath = std::move(*bundle);
    } else {
        common::log2Error(kTagBridge, "QMViewContainer: the SDK resource bundle was not found under %s",
                          sdk::PublicApiResources::applicationResourceDirectory().c_str());
    }
    // Only the variable's presence counts, so DEBUG_CONSOLE=0 turns the console on as well.
    if (std::getenv("DEBUG_CONSOLE") != nullptr) {
        common::setUseDebugConsole(true);
    }
    highRefreshDisplay_ = checkHighRefreshDisplay();
    if (renderMode_ == kRenderModeMetal) {
        renderView_ = MTLMapContainer::create(frame, resourcePath, highRefreshDisplay_);
    } else {
        renderView_ = GLMapContainer::create(frame, resourcePath, highRefreshDisplay_);
    }
    // The inner container fills this one: its frame is this one's bounds.
    renderView_->setFrame({{0.0, 0.0}, frame_.size});
}

void QMViewContainer::initEngine() {
    if (!platform::MainThread::admits("QMViewContainer::initEngine")) {
        return;
    }
    // Lives until this function returns. Should a callback destroy the container meanwhile, the
    // teardown waits for the end of the call, so the back end is not freed while its own code is
    // on the stack. The same guard in the methods below serves the same purpose.
    platform::HostCall const call;
    if (renderView_) {
        renderView_->initEngine();
    }
}

void QMViewContainer::startEngine() {
    if (!platform::MainThread::admits("QMViewContainer::startEngine")) {
        return;
    }
    platform::HostCall const call;
    if (renderView_) {
        renderView_->startEngine();
    }
}

void QMViewContainer::stopEngine() {
    if (!platform::MainThread::admits("QMViewContainer::stopEngine")) {
        return;
    }
    platform::HostCall const call;
    if (renderView_) {
        renderView_->stopEngine();
    }
}

// Needs a started engine: the Metal back end ignores the call before startEngine().
void QMViewContainer::startRendering() {
    if (!platform::MainThread::admits("QMViewContainer::startRendering")) {
        return;
    }
    platform::HostCall const call;
    if (renderView_) {
        renderView_->startRendering();
    }
}

void QMViewContainer::stopRendering() {
    if (!platform::MainThread::admits("QMViewContainer::stopRendering")) {
        return;
    }
    platform::HostCall const call;
    // Stops drawing only; the engine stays started, so startRendering() can follow directly.
    if (renderView_) {
        renderView_->stopRendering();
    }
}

bool QMViewContainer::engineStarted() const {
    return renderView_ && renderView_->isActive();
}

bool QMViewContainer::rendering() const {
    return renderView_ && renderView_->isAnimating();
}

void QMViewContainer::setPreferredFPS(int framesPerSecond) {
    if (!platform::MainThread::admits("QMViewContainer::setPreferredFPS")) {
        return;
    }
    if (framesPerSecond < 1) {
        // The frame timers and a host's pacing divide by it.
        common::log2Warn(kTagBridge,
                         "QMViewContainer::setPreferredFPS refused: %d frames per second (1 or more wanted); %d "
                         "stays",
                         framesPerSecond, renderView_ ? renderView_->preferredFramesPerSecond() : 60);
        return;
    }
    if (renderView_) {
        renderView_->setPreferredFPS(framesPerSecond);
    }
}

// For a host that paces frames itself. It draws only with the OpenGL ES back end, while animating
// and without a frame timer; with a timer running, the frame would be drawn in addition to the
// timer's own.
bool QMViewContainer::drawFrame() {
    if (!platform::MainThread::admits("QMViewContainer::drawFrame")) {
        return false;
    }
    platform::HostCall const call;
    auto* gl = dynamic_cast<GLMapContainer*>(renderView_.get());
    if (gl == nullptr || !gl->isAnimating() || gl->frameTimer() != nullptr) {
        return false;
    }
    return gl->drawView();
}

bool QMViewContainer::waitForFrame(std::chrono::milliseconds longest) {
    if (!platform::MainThread::admits("QMViewContainer::waitForFrame")) {
        return false;
    }
    auto* gl = dynamic_cast<GLMapContainer*>(renderView_.get());
    // With the Metal back end this returns false at once and does not wait, so a host loop must
    // not rely on it for pacing.
    return gl != nullptr && gl->waitForFrame(longest);
}

// Without the OpenGL ES back end no frame is ever due here, so the host may wait its full
// `longest`; a negative value becomes 0. Otherwise the back end's answer is rounded up to whole
// milliseconds, 3.2 ms to 4 ms.
std::chrono::milliseconds QMViewContainer::frameDueIn(std::chrono::milliseconds longest) const {
    auto const* gl = dynamic_cast<GLMapContainer const*>(renderView_.get());
    if (gl == nullptr) {
        return std::max(longest, std::chrono::milliseconds::zero());
    }
    // Rounded up: a host that waits this long finds the frame due.
    return std::chrono::ceil<std::chrono::milliseconds>(gl->frameDueIn(longest));
}

void QMViewContainer::setFrameDueHandler(std::function<void()> handler) {
    // With the Metal back end the handler is dropped and will not be called.
    if (auto* gl = dynamic_cast<GLMapContainer*>(renderView_.get())) {
        gl->setFrameDueHandler(std::move(handler));
    }
}

void QMViewContainer::setReadsBackFrames(bool on) {
    if (!platform::MainThread::admits("QMViewContainer::setReadsBackFrames")) {
        return;
    }
    auto* gl = dynamic_cast<GLMapContainer*>(renderView_.get());
    if (gl == nullptr || !gl->surface()) {
        return;
    }
    // Read before the change, because only a switch from off to on needs a new frame. Setting it
    // on again leaves a settled map alone.
    bool const was = gl->surface()->readBack();
    gl->surface()->setReadBack(on);
    // A settled map draws nothing more by itself: the snapshot asked for now
    // would never come. The next frame draws the map again for it.
    if (on && !was) {
        if (auto const engine = gl->getEngine()) {
            engine->needDrawing();
        }
    }
}

platform::ImagePtr QMViewContainer::lastFrame() const {
    auto const* gl = dynamic_cast<GLMapContainer const*>(renderView_.get());
    // The image gets the screen's scale at the time of this call, which may differ from the one it
    // was drawn at. Null for Metal and while there is no surface.
    return gl != nullptr && gl->surface() ? gl->surface()->lastPresentedImage(platform::Screen::main().scale)
                                          : nullptr;
}

std::shared_ptr<app::IAppEngine> QMViewContainer::getEngine() const {
    return renderView_ ? renderView_->getEngine() : nullptr;
}

void QMViewContainer::setDelegate(std::weak_ptr<MapContainerDelegate> delegate) {
    if (!platform::MainThread::admits("QMViewContainer::setDelegate")) {
        return;
    }
    if (renderView_) {
        renderView_->setDelegate(std::move(delegate));
    }
}

void QMViewContainer::setFrame(platform::Rect const& frame) {
    if (!platform::MainThread::admits("QMViewContainer::setFrame")) {
        return;
    }
    platform::HostCall const call;
    // NaN and infinity are caught here, before the size reaches the back end's own rule. The
    // origin may be negative; the sides must be above 0.
    bool const sound = std::isfinite(frame.origin.x) && std::isfinite(frame.origin.y) &&
                       std::isfinite(frame.size.width) && std::isfinite(frame.size.height) &&
                       frame.size.width > 0.0 && frame.size.height > 0.0;
    // The engine's start refuses a size its driver cannot draw; a frame
    // changed to one afterwards would fail every frame instead.
    std::optional<std::string> const refused =
        !sound       ? std::optional<std::string>("a side is not a finite value above 0")
        : renderView_ ? renderView_->refusedSize(frame.size, platform::Screen::main().scale)
                      : std::nullopt;
    if (refused) {
        // A minimised window reports 0 x 0 at every layout: one line per run
        // of such frames, and the map keeps drawing at its last size.
        if (!badFrameReported_) {
            common::log2Warn(kTagBridge,
                             "QMViewContainer: frame (%g, %g, %g x %g) refused: %s; the last good one stays",
                             frame.origin.x, frame.origin.y, frame.size.width, frame.size.height, refused->c_str());
            badFrameReported_ = true;
        }
        return;
    }
    // A good frame ends the run of bad ones: bad, bad, good, bad logs two lines, not three.
    badFrameReported_ = false;
    // Stored before the layout below, so an observer told of the resize already finds the new
    // frame here.
    frame_ = frame;
    if (renderView_) {
        // Both calls are needed: the frame alone does not resize the engine, the layout does. If
        // only the origin moved, the pixel size is unchanged and a Metal back end leaves the
        // engine alone.
        renderView_->setFrame({{0.0, 0.0}, frame.size});
        renderView_->layoutSubviews();
    }
}

// Lays out again at the same frame. After HostWindow::setScreen() this is how a started Metal
// container takes up the new scale.
void QMViewContainer::layoutSubviews() {
    if (!platform::MainThread::admits("QMViewContainer::layoutSubviews")) {
        return;
    }
    platform::HostCall const call;
    if (renderView_) {
        renderView_->layoutSubviews();
    }
}

void QMViewContainer::touchEvent(platform::TouchEvent const& event) {
    if (!platform::MainThread::admits("QMViewContainer::touchEvent")) {
        return;
    }
    // Touches are also passed to the host's delegate, which may drop this container from inside
    // its callback; the guard keeps the back end alive until the event is finished.
    platform::HostCall const call;
    if (renderView_) {
        renderView_->touchEvent(event);
    }
}

void QMViewContainer::recognizerEvent(platform::RecognizerEvent const& event) {
    if (!platform::MainThread::admits("QMViewContainer::recognizerEvent")) {
        return;
    }
    platform::HostCall const call;
    if (renderView_) {
        // The back end may ignore the gesture: the Metal one does so while a direct touch owns the
        // stream or when the platform has no indirect input.
        renderView_->recognizerEvent(event);
    }
}

}  // namespace varmo::bridge
