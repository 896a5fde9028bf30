#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DemoOptions.h"
#include "DemoSession.h"
#include "FrameLog.h"
#include "varmo/base/time/Clock.h"
#include "varmo/platform/GlSurface.h"
#include "varmo/platform/MainLoop.h"

struct SDL_Window;

namespace varmo::bridge {
class QMController;
class QMViewContainer;
}  // namespace varmo::bridge

namespace varmo::sdk {
class DisposableEventHandler;
class VarmoMap;
}  // namespace varmo::sdk

namespace varmo::platform::sdl {
class SdlInputAdapter;
class SdlWindowGlSurface;
}  // namespace varmo::platform::sdl

namespace varmo::demo {

// How a run ended, as the program's exit status.
enum ExitStatus : int { kExitDone = 0, kExitStartError = 1, kExitViewFailed = 2, kExitTimeout = 3 };

// Ticks in a row without a drawn frame after which a run of a fixed frame
// count (whose timer never rests) takes the map as settled.
inline constexpr int kIdleTicksComplete = 30;

class CountingSurface;
class DemoDelegate;

// The demo as a host application: a window (or a headless surface), the map
// container and its controller, one map view of the options' service, the
// window's input, and the run the options ask for. Main thread only; one per
// process (the container's host services are the process's).
class DemoHost {
public:
    explicit DemoHost(DemoOptions options);
    // Stops what start() started.
    ~DemoHost();
    DemoHost(DemoHost const&) = delete;
    DemoHost& operator=(DemoHost const&) = delete;

    // Opens the surface, makes the container and the controller, starts the
    // engine and rendering. kExitDone, or kExitStartError after a line on
    // standard error saying why.
    int start();
    // Runs the main loop until the run ends or the host is told to quit,
    // prints the frame figures and what was written, stops, and answers the
    // exit status. A headless run without a frame count ends with a
    // snapshot at the map's first drawn-and-idle event, or at the time-out
    // (exit status 3).
    int run();
    // One pass of the main loop: the window's events, then what is due,
    // waiting up to maxWait for work (in the window toolkit when there is a
    // window). A map drawn and still lets the thread sleep: its frame timer
    // rests unless the run has a frame count.
    void runOnce(std::chrono::milliseconds maxWait);
    // Pauses and resets the engine, then drops the controller and the
    // container in that order. Idempotent.
    void stop();

    // From any thread (a signal watcher): requestQuit on the main loop.
    void requestQuitFromAnyThread();
    // The user asked to quit (Esc, the window closed, a signal). An
    // interactive window with a PNG path writes its last frame there first.
    void requestQuit();

    // The next tick draws and what it shows is written to path.
    void requestSnapshot(std::string path);

    bool done() const { return done_; }
    int exitStatus() const { return exitStatus_; }
    bool windowed() const { return window_ != nullptr; }
    bool viewBuilt() const { return viewBuilt_; }
    bool viewFailed() const { return viewFailed_; }
    // Ticks in a row that drew nothing since the view was built.
    int idleTicks() const { return idleTicks_; }
    // Ticks with a drawn frame so far.
    int drawnFrames() const { return drawnFrames_; }
    // When the first frame with the built view was shown.
    std::optional<base::time::TimePoint> firstViewFrameAt() const { return firstViewFrameAt_; }
    // When the latest drawn frame was shown.
    std::optional<base::time::TimePoint> lastDrawnAt() const { return lastDrawnAt_; }
    // When the first frame whose picture is more than the background was
    // shown (frames are read back until then).
    std::optional<base::time::TimePoint> firstContentAt() const { return firstContentAt_; }
    // When the first complete map was shown: the last frame drawn before the
    // view's first drawn-and-idle event (or, in a run of a frame count,
    // before it stayed idle for kIdleTicksComplete ticks).
    std::optional<base::time::TimePoint> firstCompleteAt() const { return firstCompleteAt_; }
    // When the view's first drawn-and-idle event came.
    std::optional<base::time::TimePoint> drawnAndIdleAt() const { return drawnAndIdleAt_; }
    // The map is built and nothing is left to draw: its timer rests, or it
    // stayed idle for kIdleTicksComplete ticks.
    bool settled() const;
    base::time::TimePoint startedAt() const { return startedAt_; }
    // PNG files written so far, and those that could not be.
    std::vector<std::string> const& written() const { return written_; }
    std::vector<std::string> const& failures() const { return failures_; }
    FrameLog const& frameLog() const;
    platform::GlSurface* surface() const;
    bridge::QMViewContainer* container() const { return container_.get(); }
    // The map view once built, for a host that moves its camera; null before.
    std::shared_ptr<sdk::VarmoMap> mapView() const;
    SDL_Window* window() const;
    // The size of the buffers the container draws into.
    PixelExtent bufferSize() const;

private:
    friend class DemoDelegate;
    friend class ObservedFrameTimer;

    int startFailed(std::string const& why);
    void addMapView();
    // The start's heading and tilt, once the view is built (the view
    // information gives the place and level only).
    void applyStartOrientation();
    // Tilts the map view by `degrees` within 0..85, keeping its heading.
    void tiltBy(double degrees);
    double containerPointsPerWindowPoint() const;
    void onTick(base::time::TimePoint scheduled, base::time::TimePoint began, int presentsBefore);
    void onDrawnAndIdle();
    // The time-out of a run that ends by itself.
    void onDeadline();
    void handleWindowEvents();
    void layoutToWindow();
    void resizeTo(PixelExtent size);
    void needDrawing();
    void finish(int status);
    // Ends the run with status once the snapshot of the next drawn frame is
    // written.
    void endWithSnapshot(int status);
    std::string snapshotPath() const;
    void emptyCaches();
    // Prints the camera each time it comes to rest.
    void watchCamera();
    void printCamera();
    // N (north up), Home (the start camera of the options), + and - (a level
    // in or out).
    void cameraKey(std::int32_t key, bool repeated);

    DemoOptions options_;
    double scale_ = 1.0;
    platform::MainLoop loop_;
    std::shared_ptr<platform::sdl::SdlWindowGlSurface> window_;
    std::shared_ptr<CountingSurface> surface_;
    std::shared_ptr<bridge::QMViewContainer> container_;
    std::shared_ptr<DemoDelegate> delegate_;
    std::unique_ptr<bridge::QMController> controller_;
    std::unique_ptr<platform::sdl::SdlInputAdapter> input_;
    std::unique_ptr<DemoSession> session_;
    std::shared_ptr<sdk::DisposableEventHandler> cameraStopped_;
    std::shared_ptr<sdk::DisposableEventHandler> drawnAndIdle_;
    int drawnAndIdleCount_ = 0;
    PixelExtent laidOut_{};

    bool started_ = false;
    bool stopped_ = false;
    bool done_ = false;
    int exitStatus_ = kExitDone;
    bool viewBuilt_ = false;
    bool viewFailed_ = false;
    int idleTicks_ = 0;
    int drawnFrames_ = 0;
    bool ending_ = false;
    int endStatus_ = kExitDone;
    std::optional<std::string> pendingSnapshot_;
    int snapshotWaits_ = 0;
    base::time::TimePoint startedAt_{};
    base::time::TimePoint deadline_{};
    std::optional<base::time::TimePoint> firstViewFrameAt_;
    std::optional<base::time::TimePoint> lastDrawnAt_;
    std::optional<base::time::TimePoint> firstContentAt_;
    std::optional<base::time::TimePoint> firstCompleteAt_;
    std::optional<base::time::TimePoint> drawnAndIdleAt_;
    std::uint32_t wakeEvent_ = 0;
    std::vector<std::string> written_;
    std::vector<std::string> failures_;
};

}  // namespace varmo::demo
