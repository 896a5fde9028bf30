#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "varmo/app/AppInfo.h"
#include "varmo/base/time/Clock.h"
#include "varmo/bridge/AppInfoFill.h"
#include "varmo/bridge/container/IMapContainer.h"
#include "varmo/platform/FrameTimer.h"
#include "varmo/platform/HostInput.h"

namespace varmo::app {
class IAppEngine;
}
namespace varmo::app::input::touch {
class TouchEventConverter;
}

// What the inner containers do alike. Not part of the containers' interface.
namespace varmo::bridge::detail {

// A container's frame timer while it animates, and its rest while the map
// is idle. The timer stopped last is kept until the next stop, as a stop may
// run inside the timer's own tick. Main thread, but for the wake-ups of a
// rest, which come from whichever thread brings work.
class ContainerFrameTimer {
public:
    // Frames go on this long after the last input: a tap waits for a second
    // one, a long press for its time, with nothing drawn meanwhile.
    static constexpr std::chrono::milliseconds kInputGrace{1000};

    ContainerFrameTimer();
    ~ContainerFrameTimer();
    ContainerFrameTimer(ContainerFrameTimer const&) = delete;
    ContainerFrameTimer& operator=(ContainerFrameTimer const&) = delete;

    // Gives `timer` the tick and starts it at the rates; false (nothing
    // runs) without a timer.
    bool start(std::unique_ptr<platform::FrameTimer> timer, platform::FrameTimer::TickCallback tick,
               int preferredFps, int minFps);
    void stop();
    // Null while stopped; the timer also while it rests.
    platform::FrameTimer* running() const { return timer_.get(); }

    // Around every frame the container runs, from its timer's tick or from a
    // host that draws its own frames. After a frame that drew nothing, with
    // the engine idle and no input within kInputGrace, the map rests: a
    // timer on a main loop stops until work arrives (then it starts again
    // on that loop), and a host that draws its own frames waits in
    // waitForFrame. A rest also ends when the engine has work again on its
    // own (IAppEngine::nextWake: a tile's back-off ended). A timer without a
    // loop (a test's) never rests.
    void frameBegins();
    void frameEnded(app::IAppEngine const& engine, bool drawn);
    // The host's input reached the engine (`input`), or it changed what is
    // shown: the rest ends at once.
    void wake(bool input);
    bool resting() const;

    // For a host that draws its own frames: waits until the next frame is
    // due (one period of the preferred rate after the last one while there
    // is work; when work arrives or the engine's wake comes while resting;
    // never while halted, but at once when the halt ends) or `longest` has
    // passed; answers whether a frame is due.
    bool waitForFrame(std::chrono::nanoseconds longest, int preferredFps);
    // How long until that frame is due, at most `longest` (all of it while
    // halted, and while resting with no work arrived but for the engine's
    // wake).
    std::chrono::nanoseconds frameDueIn(std::chrono::nanoseconds longest, int preferredFps) const;
    // A container whose engine does not render (not started, paused, reset,
    // or stood down for another container) owes no frame: a host waiting
    // for one waits until the halt ends, which wakes it and calls the
    // frame-due handler. Halted until the first call with false.
    void setHalted(bool halted);
    // Called on the thread that brings work to a resting map.
    void setFrameDueHandler(std::function<void()> handler);

private:
    struct Rest;
    // The timer ticks again unless `restart` is false.
    void endRest(bool restart = true);

    std::unique_ptr<platform::FrameTimer> timer_;
    std::unique_ptr<platform::FrameTimer> retired_;
    int preferredFps_ = 60;
    int minFps_ = 60;
    std::shared_ptr<Rest> rest_;
    // The loop timer that ends the rest when the engine has work again on
    // its own.
    platform::MainLoop* wakeLoop_ = nullptr;
    platform::MainLoop::TimerId wakeTimer_ = 0;
    std::uint64_t seen_ = 0;
    base::time::TimePoint inputGraceEnds_{};
    std::chrono::steady_clock::time_point lastFrame_{};
};

// What both inner containers keep alike: the frame, the preferred rate, the
// delegate, whether the engine runs and the frame timer ticks, and that
// timer.
class MapContainerBase : public IMapContainer {
public:
    bool isActive() const override { return active_; }
    bool isAnimating() const override { return animating_; }
    void setPreferredFPS(int framesPerSecond) override { preferredFramesPerSecond_ = framesPerSecond; }
    int preferredFramesPerSecond() const override { return preferredFramesPerSecond_; }
    void setDelegate(std::weak_ptr<MapContainerDelegate> delegate) override { delegate_ = std::move(delegate); }
    platform::Rect frame() const override { return frame_; }
    void setFrame(platform::Rect const& frame) override { frame_ = frame; }
    platform::FrameTimer* frameTimer() const override { return timer_.running(); }

protected:
    explicit MapContainerBase(platform::Rect const& frame) : frame_(frame) {}

    platform::Rect frame_;
    int preferredFramesPerSecond_ = 60;
    std::weak_ptr<MapContainerDelegate> delegate_;
    bool active_ = false;
    bool animating_ = false;
    ContainerFrameTimer timer_;
};

// The low 32 bits of an address: how the log lines name a container (a
// pointer itself must not go through "%x").
unsigned int shortAddress(void const* object);

// "[<className>(<low 32 bits of the address>)] ", the start of a container's
// log lines.
std::string containerLogPrefix(char const* className, void const* object);

// Runs the engine's frame for a container's drawing. The engine drops what
// one of its views or steps throws; whatever still escapes the frame (outside
// data that slipped past every reader) ends here, with a line naming the
// container (the same text twice in a row is reported once, kept in
// `lastFailure`),
// and the frame counts as not drawn: the host's drawing loop never sees an
// exception.
void reportRenderFailure(char const* className, void const* container, char const* what,
                         std::string& lastFailure) noexcept;
template <class Engine>
bool renderFrame(Engine& engine, char const* className, void const* container, std::string& lastFailure) noexcept {
    try {
        return engine.render();
    } catch (std::exception const& error) {
        reportRenderFailure(className, container, error.what(), lastFailure);
    } catch (...) {
        reportRenderFailure(className, container, "an exception of unknown type", lastFailure);
    }
    return false;
}
// A side's length in pixels: bridge::truncatedPixels, with 0 for an empty
// or negative side.
int sidePixels(double points, double scale);

// The converter's phase of a recogniser state: 0 began, 1 changed, 2 ended;
// -1 passes nothing on. `cancelledEnds`: a cancelled gesture ends (2) rather
// than being dropped.
int recognizerPhase(platform::RecognizerState state, bool cancelledEnds);

// Passes one recogniser event on to the converter at `phase` (0 to 2). The
// pan's point is the centre of a view of `viewSize` points moved by the
// translation, and at the end one 60 Hz frame of velocity further; pinch and
// rotation go at the location times the screen scale, in pixels. `panId` is
// the caller's store of the pan's point id.
void dispatchRecognizer(app::input::touch::TouchEventConverter& converter, platform::RecognizerEvent const& event,
                        int phase, platform::Size const& viewSize, std::uint32_t& panId);

// Why no container alive could draw its frame at `scale` pixels per point
// (IMapContainer::refusedSize, naming the container's size); nothing when
// every one can. Main thread.
std::optional<std::string> refusedScreenScale(double scale);

// Calls the delegate's method for the event's phase with its touches; a
// stationary event has none.
void notifyDelegate(MapContainerDelegate& delegate, platform::TouchEvent const& event);

// The application description a container makes its engine from, with the
// host's values and settings. Without a resource bundle (an empty path) there
// is no asset root either, rather than one at the top of the file system.
app::AppInfo fillContainerAppInfo(ContainerDescription const& description, std::string const& path,
                                  HostValues const& host);

// The base address of downloadable fonts the containers give the engines
// they make: the host's own (QMController::setFontServiceAddress, kept
// without trailing "/"), else the view-information service address
// followed by "font", else empty (no downloads). Any thread.
std::string fontServiceLocation();
void setFontServiceLocation(std::string location);

}  // namespace varmo::bridge::detail
