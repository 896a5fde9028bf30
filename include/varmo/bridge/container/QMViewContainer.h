#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "varmo/platform/Geometry.h"
#include "varmo/platform/HostInput.h"
#include "varmo/platform/Image.h"

namespace varmo::app {
class IAppEngine;
}

namespace varmo::bridge {

class IMapContainer;
class MapContainerDelegate;

/// The view a host places in its window to show maps. It chooses its back end
/// once, at creation, owns that inner container, keeps the inner frame equal
/// to its own and passes every engine and rendering request on to it. Without
/// an inner container the queries answer false or empty and the operations do
/// nothing. Main thread only: the thread that made the first container
/// still alive is the engine's main thread, and a call of a container, a
/// controller or a view object from another thread is refused with one
/// error line naming it (a query answers false, empty or nothing).
class QMViewContainer {
public:
    /// The OpenGL ES back end.
    static constexpr std::uint64_t kRenderModeGL = 0;
    /// The Metal back end.
    static constexpr std::uint64_t kRenderModeMetal = 1;

    /// A container of frame `frame` (points in the host's window; (0, 0, 1, 1)
    /// when none is given), with its back end and, within it, the engine
    /// made; the engine starts at QMController::prepareEngine. Reads the
    /// SDK's resource bundle beside the library (an error line when it is
    /// missing).
    ///@{
    QMViewContainer();
    explicit QMViewContainer(platform::Rect const& frame);
    ///@}
    ~QMViewContainer();
    QMViewContainer(QMViewContainer const&) = delete;
    QMViewContainer& operator=(QMViewContainer const&) = delete;

    /// Read only while a container is made: containers that exist keep their
    /// back end.
    ///@{
    static void setUseGL(bool useGL);
    static bool useGL();
    ///@}
    /// Off by default. On, an engine a container makes from now on tunes the
    /// process's allocator when it starts, so that memory freed between tiles
    /// stays in the process instead of being handed back and faulted in
    /// again: a 32 MiB mmap threshold, a 128 MiB trim threshold and a 64 MiB
    /// top pad (glibc's mallopt), for every allocation of the host too.
    ///@{
    static void setKeepsFreedHeapMemory(bool on);
    static bool keepsFreedHeapMemory();
    ///@}

    /// The engine's and the frame timer's lifecycle, passed to the inner
    /// container; a host normally leaves them to QMController (prepareEngine,
    /// activateEngine, pauseEngine, resetEngine). Each posts the container's
    /// lifecycle notification the controller follows. What the inner
    /// container throws (sdk::QMInitializeException) reaches the caller.
    ///@{
    void initEngine();
    void startEngine();
    void stopEngine();
    void startRendering();
    void stopRendering();
    ///@}

    /// The inner container's isActive and isAnimating; false without one.
    ///@{
    bool engineStarted() const;
    bool rendering() const;
    ///@}
    /// The frame timer's rate, taken at its next start (startRendering). A
    /// rate below 1 is refused with a warning and the rate in use stays.
    void setPreferredFPS(int framesPerSecond);

    /// Frames of a host that runs no frame timer for the container (a
    /// headless host: the default services give none) and draws each frame
    /// itself, on the main thread, at the rate it chooses. While rendering,
    /// the OpenGL ES back end draws a frame when the engine has something to
    /// draw; answers whether one was shown. False when not rendering, when
    /// the host's services run a frame timer (it draws by itself) and on the
    /// Metal back end.
    bool drawFrame();
    /// Such a host's pacing. While the engine has work, the next frame is
    /// due one period of the preferred rate (60 per second unless set)
    /// after the last drawFrame; once a frame drew nothing and the map is
    /// drawn and still (nothing animates, loads or waits to run, no input
    /// for a second), no frame is due until work arrives: a download's
    /// answer, a call of the host's through the API, input through this
    /// container, or the time something on the map waits for (a tile whose
    /// download timed out asked again, the scale bar's fade-out after its
    /// stay, an animated GUI image's next picture, a tap interval's end).
    /// While the engine does not render (before activateEngine, after
    /// pauseEngine or resetEngine, or while another container draws) no
    /// frame is due at all until it renders again, which makes one due at
    /// once. waitForFrame blocks the calling (main) thread until the next
    /// frame is due or `longest` has passed and answers whether one is due;
    /// a still or halted map waits all of `longest` without waking unless
    /// something is owed. frameDueIn
    /// answers how long a host may wait in its own event loop (at most
    /// `longest`), and the frame-due handler is called, on whichever thread
    /// brings the work, when a frame becomes due for a still map, so that
    /// such a loop can be woken (SDL_PushEvent); it must be thread-safe.
    /// Without the OpenGL ES back end: no frame is ever due.
    ///@{
    bool waitForFrame(std::chrono::milliseconds longest);
    std::chrono::milliseconds frameDueIn(std::chrono::milliseconds longest) const;
    void setFrameDueHandler(std::function<void()> handler);
    ///@}
    /// While on, every frame shown is copied back for lastFrame (off at
    /// first: the copy costs each frame). Turning it on draws the map again
    /// at the next frame, so that a map already drawn and idle hands its
    /// picture to lastFrame then (its drawn-and-idle event follows again).
    void setReadsBackFrames(bool on);
    /// The last frame shown while reading back: RGBA, top row first, at the
    /// main screen's scale. Null before one and on the Metal back end.
    platform::ImagePtr lastFrame() const;
    /// The engine the inner container made; empty when none could be made.
    /// Its type is declared only: a host passes it on and never reaches into it.
    std::shared_ptr<app::IAppEngine> getEngine() const;
    /// The receiver of the touches the container takes (weakly held); none
    /// is needed for the map to follow them.
    void setDelegate(std::weak_ptr<MapContainerDelegate> delegate);

    /// Setting the frame gives the inner container the same frame and lays it
    /// out. A frame not finite or with a side not above 0, or one the back
    /// end could not draw at the screen's scale (more pixels a side than the
    /// driver's largest framebuffer, as prepareEngine refuses), is refused:
    /// the last good frame stays, with one warning until a good one comes.
    ///@{
    platform::Rect frame() const { return frame_; }
    void setFrame(platform::Rect const& frame);
    ///@}
    /// Lays the inner container out again at the current frame, as a
    /// window's layout pass would after a resize.
    void layoutSubviews();

    /// The host's input, delivered to the inner container: direct touches
    /// (one host touch callback) and recognised pan, pinch and rotation.
    ///@{
    void touchEvent(platform::TouchEvent const& event);
    void recognizerEvent(platform::RecognizerEvent const& event);
    ///@}

    /// The inner container (the back end); a host has no use for it but to
    /// hand it to the engine's own tools. Setting one replaces the back end
    /// without stopping the old one's engine.
    ///@{
    std::shared_ptr<IMapContainer> const& renderView() const { return renderView_; }
    void setRenderView(std::shared_ptr<IMapContainer> renderView) { renderView_ = std::move(renderView); }
    ///@}
    /// kRenderModeGL or kRenderModeMetal: the back end chosen at creation.
    /// Setting it records another value and changes no back end.
    ///@{
    std::uint64_t renderMode() const { return renderMode_; }
    void setRenderMode(std::uint64_t renderMode) { renderMode_ = renderMode; }
    ///@}
    /// The main screen shows more than 60 frames per second.
    bool highRefreshDisplay() const { return highRefreshDisplay_; }

    /// True when the main screen's maximum rate is at least 61.
    static bool checkHighRefreshDisplay();

private:
    void initialize(platform::Rect const& frame);
    void checkRenderAPI();

    static std::atomic<bool> useGL_;
    static std::atomic<bool> keepsFreedHeapMemory_;

    platform::Rect frame_;
    bool highRefreshDisplay_ = false;
    bool badFrameReported_ = false;
    std::shared_ptr<IMapContainer> renderView_;
    std::uint64_t renderMode_ = kRenderModeGL;
};

}  // namespace varmo::bridge
