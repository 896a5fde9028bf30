/*
 * Shows a map in an SDL window or on a headless surface and ends with an exit status, snapshots
 * and a timing report. start() builds the surface, container, controller and session, run() pumps
 * one loop until finish() sets done_, and stop() takes everything down. A frame goes from the
 * observed timer through the container to the counting surface, and onTick() compares present
 * counts to learn whether it drew. Controller callbacks, map events, the deadline and quit
 * requests change the same state, and the first call of finish() settles the exit status.
 */
#include "DemoHost.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <system_error>

#include "varmo/api/QMException.h"
#include "varmo/api/view/CameraValues.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/PublicApiResources.h"
#include "varmo/api/view/ViewBase.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/api/view/ViewInfo.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/app/config/ViewInfoBase.h"
#include "varmo/base/io/net/Http2Stream.h"
#include "varmo/bridge/container/GLMapContainer.h"
#include "varmo/bridge/container/QMViewContainer.h"
#include "varmo/bridge/controller/MapControllerDelegate.h"
#include "varmo/bridge/controller/QMController.h"
#include "varmo/image/ImageData.h"
#include "varmo/platform/FrameTimer.h"
#include "varmo/platform/HostApplication.h"
#include "varmo/platform/HostBundle.h"
#include "varmo/platform/HostPaths.h"
#include "varmo/platform/Screen.h"
#include "varmo/platform/egl/EglHost.h"
#include "varmo/platform/sdl/SdlInputAdapter.h"
#include "varmo/platform/sdl/SdlWindowGlSurface.h"

namespace varmo::demo {

namespace {

// Names the main bundle and the folders that emptyCaches() removes, so both uses must stay on one
// id.
constexpr char kAppId[] = "varmo-demo";
// addMapView() creates the view under this name, and each later lookup uses it.
constexpr char kViewName[] = "map";
constexpr char kViewInfoName[] = "map";
constexpr char kAppName[] = "varmomap";
// The longest a pass of the loop waits: a still map has nothing due.
constexpr auto kLongestWait = std::chrono::seconds(60);
// A snapshot waits this many ticks for a frame that draws before it writes
// what was shown last.
constexpr int kSnapshotTicks = 10;
// Degrees a Page Up or Page Down tilts the map view by.
constexpr double kTiltStep = 5.0;

// The host speaks degrees (options, keys); the SDK camera takes and answers
// radians.
constexpr double radians(double degrees) {
    // One tilt step of 5 degrees is about 0.087 radians.
    return degrees * std::numbers::pi / 180.0;
}

// A window to open the map in: a display to show it on, or an SDL video
// driver chosen by the caller.
bool displayAvailable() {
    // Only the environment is read, and a variable set to nothing counts as unset. A display that
    // is named but cannot be opened shows up later, when start() creates the window.
    for (char const* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        char const* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

// A frame of one colour: nothing but the background shows.
bool uniform(image::ImageData const& frame) {
    // The visible bytes of a line, four to a pixel: 1280 for a width of 320. Lines are stepped by
    // their stored length, so padding after the last pixel is not compared.
    std::size_t const row = std::size_t{frame.getWidth()} * 4;
    unsigned char const* first = frame.getConstBuffer();
    for (unsigned y = 0; y < frame.getHeight(); ++y) {
        unsigned char const* line = first + std::size_t{y} * frame.getLineByteLength();
        for (std::size_t x = 0; x < row; x += 4) {
            // Compares with the frame's first pixel and stops at the first that differs, so a
            // frame with content usually ends the search early.
            if (!std::equal(line + x, line + x + 4, first)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// The container's surface, passed through, with the presents counted and
// timed for the frame log.
class CountingSurface final : public platform::GlSurface {
public:
    // The wrapped surface may be the host's own window, which the host also holds.
    explicit CountingSurface(std::shared_ptr<platform::GlSurface> real) : real_(std::move(real)) {}

    platform::GlSurfaceKind kind() const override { return real_->kind(); }
    bool makeCurrent() override { return real_->makeCurrent(); }
    bool isCurrent() const override { return real_->isCurrent(); }
    PixelSize pixelSize() const override { return real_->pixelSize(); }
    bool drawsToDefaultFramebuffer() const override { return real_->drawsToDefaultFramebuffer(); }
    void layerResized(PixelSize const& pixels) override { real_->layerResized(pixels); }
    bool allocateColorStorage() override { return real_->allocateColorStorage(); }
    // The read-back flag lives on this wrapper and is passed on before each present, since the
    // host switches it on and off between frames. The frame is then kept here as well, so
    // lastPresentedFrame() can be asked of the wrapper. The measured time includes the copying.
    void present() override {
        auto const began = base::time::steadyNow();
        real_->setReadBack(readBack());
        real_->present();
        if (readBack()) {
            keepPresentedFrame(real_->lastPresentedFrame());
        }
        lastPresent = base::time::steadyNow() - began;
        ++presents;
    }
    void release() override { real_->release(); }

    // Only grows. onTick() looks for a change across one tick, not at the value itself.
    int presents = 0;
    base::time::SteadyClock::duration lastPresent{};

private:
    // Shared with window_ in a windowed run, so releasing this wrapper alone does not destroy the
    // window.
    std::shared_ptr<platform::GlSurface> real_;
};

// The container's frame timer: a display-rate timer on the host's loop whose
// ticks are measured and reported to the host after the container's frame.
class ObservedFrameTimer final : public platform::FrameTimer {
public:
    // Keeps references to the loop and the host, so it must not outlive them; stop() drops the
    // container that uses it.
    ObservedFrameTimer(platform::MainLoop& loop, DemoHost& host) : inner_(loop), host_(host) {}

private:
    void onStart() override {
        inner_.setTickCallback([this](base::time::TimePoint scheduled) {
            auto const began = base::time::steadyNow();
            // Read before the tick is delivered, because the container's frame presents inside
            // deliverTick(). Reading it afterwards would make each tick look as if nothing had
            // been drawn.
            int const presentsBefore = host_.surface_ ? host_.surface_->presents : 0;
            deliverTick(scheduled);
            // Reported last, so that the host sees the finished frame and may end the run from
            // here.
            host_.onTick(scheduled, began, presentsBefore);
        });
        // The inner timer takes over the rates that this timer was given.
        inner_.start(preferredFps(), minFps());
    }
    void onStop() override { inner_.stop(); }
    // A run of a fixed frame count ticks every frame; otherwise the timer
    // rests on the loop while the map is drawn and still.
    platform::MainLoop* loop() const override { return host_.options_.frames > 0 ? nullptr : inner_.loop(); }

    // Does the actual timing; this class only wraps its callback.
    platform::SteadyFrameTimer inner_;
    DemoHost& host_;
};

// What the controller tells the host: the first view is asked for, and
// whether it was built; a new container size reaches the view.
class DemoDelegate final : public bridge::MapControllerDelegate {
public:
    explicit DemoDelegate(DemoHost& host) : host_(host) {}

    void addViews() override { host_.addMapView(); }
    void addViewSucceeded(std::string const& viewName, std::string const& viewInfoName) override {
        std::printf("varmo-demo: addViewSucceeded: view \"%s\" from view information \"%s\"\n", viewName.c_str(),
                    viewInfoName.c_str());
        std::fflush(stdout);
        // Set first, because mapView() and tiltBy() answer or act only once it is true, and
        // onTick() starts to count frames as the map's from here.
        host_.viewBuilt_ = true;
        host_.applyStartOrientation();
        host_.watchCamera();
    }
    void addViewFailed(std::string const& viewName, std::string const& viewInfoName) override {
        std::fprintf(stderr, "varmo-demo: addViewFailed: view \"%s\" from view information \"%s\"\n",
                     viewName.c_str(), viewInfoName.c_str());
        // Nothing ends here. A headless run without a frame count stops at its next tick; a window
        // stays open until it is told to quit.
        host_.viewFailed_ = true;
    }
    void containerDidResized(platform::Size size) override {
        // The container exists before the controller in start() and after it in stop(), so a
        // resize can arrive without one.
        if (!host_.controller_) {
            return;
        }
        if (auto view = host_.controller_->getView(kViewName)) {
            host_.controller_->resizeSubView(view, {{0.0, 0.0}, size});
        }
    }

private:
    DemoHost& host_;
};

DemoHost::DemoHost(DemoOptions options) : options_(std::move(options)) {
    // Clamped here rather than left to the camera, which would hold it
    // silently: the person who asked for more is told, and Home goes back
    // to the tilt the map really started at.
    if (options_.tilt > kEngineTiltLimit) {
        std::fprintf(stderr, "varmo-demo: a start tilt of %g degrees is past the camera's limit of %g; it starts at %g\n",
                     options_.tilt, kEngineTiltLimit, kEngineTiltLimit);
        options_.tilt = kEngineTiltLimit;
    }
}

DemoHost::~DemoHost() {
    // Does nothing if the host never started or was already stopped, so an explicit stop() before
    // destruction is fine.
    stop();
}

// Can be called from an early step of start(): stop() tests or resets each part, and resetting an
// empty pointer has no effect. The returned status is meant to be passed straight on by start().
int DemoHost::startFailed(std::string const& why) {
    std::fprintf(stderr, "varmo-demo: %s\n", why.c_str());
    stop();
    return kExitStartError;
}

// Process-wide settings come first, then the display, the container's services, the container, and
// the controller with its engine; each step relies on those before it. kExitDone means that the
// host is ready for run(), not that the run is over.
int DemoHost::start() {
    started_ = true;
    // Every reported figure counts from here, so opening the window and starting the engine are
    // part of it.
    startedAt_ = base::time::steadyNow();
    // The option may hold fractions: 2.5 becomes 2500 ms, where a cast to whole seconds would lose
    // the half.
    deadline_ = startedAt_ + std::chrono::duration_cast<base::time::SteadyClock::duration>(
                                 std::chrono::duration<double>(options_.timeoutSeconds));

    platform::HostBundle bundle;
    bundle.appId = kAppId;
    platform::HostBundle::setMain(bundle);
    if (!options_.resourceDir.empty()) {
        // Changed in a copy and set again, so the bundle's other fields stay as they were.
        auto sdk = platform::SdkBundle::main();
        sdk.resourceDirectory = options_.resourceDir;
        platform::SdkBundle::setMain(sdk);
    }
    // Asked after the directory from the options is set, and before the caches are emptied, so a
    // start that fails here removes nothing.
    if (!sdk::PublicApiResources::resourceBundleWithOpen(true)) {
        return startFailed("no SDK resources found (a directory holding " +
                           std::string(sdk::PublicApiResources::kMarkerResource) + ") under " +
                           sdk::PublicApiResources::applicationResourceDirectory());
    }
    if (options_.fresh) {
        // No engine exists yet, so none of its files are in use while the folders go.
        emptyCaches();
    }
    if (!options_.caFile.empty()) {
        base::io::net::Http2Stream::SetCaFile(options_.caFile);
    }
    if (!options_.service.empty()) {
        app::config::ViewInfoBase::SetDevConfigAddress(options_.service);
        app::config::ViewInfoBase::SetSvcConfigAddress(options_.service);
    }

    // The off-screen option wins even where a display exists.
    bool const windowed = !options_.offscreen && displayAvailable();
    if (!options_.offscreen && !windowed) {
        std::printf("varmo-demo: no display: drawing headless\n");
    }
    platform::Screen screen;
    // The asked size holds for a headless run. A window replaces it with its drawable's size,
    // which can be larger: 800 x 600 window points may have 1600 x 1200 pixels.
    PixelExtent pixels = options_.size;
    try {
        if (windowed) {
            platform::sdl::SdlWindowGlSurface::Options windowOptions;
            windowOptions.title = "varmo demo";
            windowOptions.width = options_.size.width;
            windowOptions.height = options_.size.height;
            window_ = std::make_shared<platform::sdl::SdlWindowGlSurface>(windowOptions);
            screen = window_->screen();
            auto const drawable = window_->pixelSize();
            pixels = {static_cast<int>(drawable.width), static_cast<int>(drawable.height)};
        } else {
            // Opened now, so that a missing display throws inside this try and ends in a plain
            // start error.
            platform::egl::EglDisplay::Process();
        }
    } catch (std::exception const& error) {
        return startFailed(std::string("no EGL display or OpenGL ES surface: ") + error.what());
    }
    // A scale from the options overrides the one the window reported; scale_ below is read back
    // from the main screen, so both agree.
    if (options_.scale) {
        screen.scale = *options_.scale;
    }
    platform::Screen::setMain(screen);
    scale_ = platform::Screen::main().scale;
    platform::HostApplication::setState(platform::ApplicationState::Active);

    bridge::GLMapContainer::HostServices services;
    // Called by the container when it needs a surface. The window is used as it is, whatever layer
    // size is asked for; without one a headless surface of that size is made. surface_ is set as a
    // side effect, and the session below takes a reference to it.
    services.makeSurface = [this](platform::GlSurface::PixelSize const& layer) -> std::shared_ptr<platform::GlSurface> {
        std::shared_ptr<platform::GlSurface> real = window_;
        if (!real) {
            real = bridge::GLMapContainer::headlessSurfaces()(layer);
        }
        surface_ = std::make_shared<CountingSurface>(std::move(real));
        return surface_;
    };
    // The arguments go unused: the timer gets its rates when it is started.
    services.makeFrameTimer = [this](bool, int) -> std::unique_ptr<platform::FrameTimer> {
        return std::make_unique<ObservedFrameTimer>(loop_, *this);
    };
    // Static settings, so they have to be in place before the container below is made. They
    // capture this host, and stop() replaces them.
    bridge::GLMapContainer::setHostServices(std::move(services));

    bridge::QMViewContainer::setUseGL(true);
    // This host often draws through a software driver, whose per-frame
    // scratch comes from this process's heap: kept when freed, it is not
    // handed back and faulted in again every frame.
    bridge::QMViewContainer::setKeepsFreedHeapMemory(true);
    // Remembered so that layoutToWindow() leaves the container alone until the drawable's size
    // really changes.
    laidOut_ = pixels;
    // The container counts in points: 1600 pixels at a scale of 2 are 800.
    container_ = std::make_shared<bridge::QMViewContainer>(
        platform::Rect{{0.0, 0.0}, {pixels.width / scale_, pixels.height / scale_}});
    if (!container_->getEngine()) {
        return startFailed("the map container has no OpenGL ES context or engine");
    }
    delegate_ = std::make_shared<DemoDelegate>(*this);
    controller_ = std::make_unique<bridge::QMController>(container_);
    // Set before the engine is prepared and activated, so that the request for views finds a
    // listener.
    controller_->setDelegate(delegate_);

    DemoSession::Hooks hooks;
    hooks.resizeLayer = [this](PixelExtent size) { resizeTo(size); };
    hooks.finished = [this] {
        // Creating the empty file is the signal to whoever waits for it. The host then keeps
        // running until it is told to quit.
        if (!options_.readyFile.empty()) {
            std::ofstream(options_.readyFile, std::ios::trunc).flush();
            std::printf("varmo-demo: ready; waiting to be told to quit\n");
            std::fflush(stdout);
            return;
        }
        // A run that drew its full number of frames still reports a view that was never built.
        finish(viewFailed_ ? kExitViewFailed : kExitDone);
    };
    hooks.needDrawing = [this] { needDrawing(); };
    hooks.bufferSize = [this] { return bufferSize(); };
    // The session holds the surface by reference, so stop() drops the session before surface_.
    session_ = std::make_unique<DemoSession>(options_, *surface_, std::move(hooks));

    try {
        if (!controller_->prepareEngine()) {
            return startFailed("the engine was not prepared: the container has no size");
        }
    } catch (sdk::QMInitializeException const& error) {
        return startFailed("the engine did not start: " + error.reason());
    }
    if (!controller_->isEnginePrepared()) {
        return startFailed("the engine did not start");
    }

    if (window_) {
        // The adapter works in window points, not in drawable pixels, so the window's own size is
        // asked for.
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(window_->window(), &width, &height);
        input_ = std::make_unique<platform::sdl::SdlInputAdapter>(
            platform::Size{static_cast<double>(width), static_cast<double>(height)},
            SDL_GetWindowID(window_->window()),
            [this](platform::TouchEvent const& event) {
                if (!container_) {
                    return;
                }
                // Worked out for each event, since the window may have been resized since the last
                // one.
                double const factor = containerPointsPerWindowPoint();
                platform::TouchEvent scaled = event;
                // The two lists hold their own copies of the touches, so each has to be scaled.
                for (auto* touches : {&scaled.touches, &scaled.allTouches}) {
                    for (auto& touch : *touches) {
                        touch.position = {touch.position.x * factor, touch.position.y * factor};
                    }
                }
                container_->touchEvent(scaled);
            },
            [this](platform::RecognizerEvent const& event) {
                if (!container_) {
                    return;
                }
                double const factor = containerPointsPerWindowPoint();
                platform::RecognizerEvent scaled = event;
                scaled.location = {event.location.x * factor, event.location.y * factor};
                // The distance and the speed are scaled like the position: at a factor of 0.5 a
                // drag of 40 window points moves the map by 20.
                if (event.kind == platform::RecognizerKind::Pan) {
                    scaled.translation = {event.translation.x * factor, event.translation.y * factor};
                    scaled.velocity = {event.velocity.x * factor, event.velocity.y * factor};
                }
                container_->recognizerEvent(scaled);
            });
    }

    if (window_) {
        // Work posted to the loop (a resting map's wake-up from an engine
        // thread) ends the wait in the window toolkit.
        wakeEvent_ = SDL_RegisterEvents(1);
        // May run on an engine thread, so it captures the event type by value and only pushes an
        // event, which SDL allows from other threads.
        loop_.setWakeHandler([type = wakeEvent_] {
            SDL_Event wake{};
            wake.type = type;
            SDL_PushEvent(&wake);
        });
    }
    // Frames are read back until one shows more than the background.
    surface_->setReadBack(true);
    // Comes after the session, the input and the wake handler, because a tick uses session_
    // without testing it.
    controller_->activateEngine();
    // A window without a frame count belongs to a person and has no time limit.
    if (options_.frames > 0 || !window_) {
        // A run that ends by itself ends in time, with what it shows by then.
        loop_.scheduleAt(deadline_, [this] { onDeadline(); });
    }
    return kExitDone;
}

double DemoHost::containerPointsPerWindowPoint() const {
    // The window's points are the system's; the container's follow the
    // screen scale it was given.
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GetWindowSize(window_->window(), &windowWidth, &windowHeight);
    // A container 400 points wide in a window of 800 gives 0.5. A width of zero gives 1, so
    // nothing is divided by it.
    return windowWidth > 0 ? container_->frame().size.width / windowWidth : 1.0;
}

// Called through the delegate once the controller asks for views, so controller_ is set by then.
void DemoHost::addMapView() {
    auto const info = sdk::MapviewInfo::create(kViewName, kAppName, kViewInfoName,
                                               sdk::MapPoint::create(options_.center.longitude, options_.center.latitude),
                                               options_.level, true);
    controller_->addView(info);
}

// Null before the view is built and after stop(), so callers have to test it.
std::shared_ptr<sdk::VarmoMap> DemoHost::mapView() const {
    if (!viewBuilt_ || !controller_) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<sdk::VarmoMap>(controller_->getView(kViewName));
}

void DemoHost::applyStartOrientation() {
    // The view is created without a heading or tilt, so with both at zero no move is needed.
    if (options_.heading == 0.0 && options_.tilt == 0.0) {
        return;
    }
    auto const map = std::dynamic_pointer_cast<sdk::VarmoMap>(controller_->getView(kViewName));
    if (!map) {
        return;
    }
    // Repeats the centre and level of addMapView(), so only the orientation changes. The Home key
    // makes the same move.
    map->moveCamera(sdk::CameraUpdate::makeWithTarget(
        sdk::MapPoint::create(options_.center.longitude, options_.center.latitude), options_.level,
        radians(options_.heading), radians(options_.tilt), map));
}

void DemoHost::tiltBy(double degrees) {
    auto const map = viewBuilt_ ? std::dynamic_pointer_cast<sdk::VarmoMap>(controller_->getView(kViewName)) : nullptr;
    if (!map) {
        return;
    }
    // Clamped at both ends: from a tilt of 3 degrees, a step down by 5 stops at 0 and does not
    // turn negative. The rotation is passed back unchanged in the next call.
    double const tilt = std::clamp(map->tiltAngle() + radians(degrees), 0.0, radians(kEngineTiltLimit));
    map->moveCamera(sdk::CameraUpdate::makeWithRotation(map->rotationAngle(), tilt, map));
}

void DemoHost::watchCamera() {
    // Called from the delegate right after the build. Both handlers are kept as members so that
    // stop() can dispose them.
    auto const map = std::dynamic_pointer_cast<sdk::VarmoMap>(controller_ ? controller_->getView(kViewName) : nullptr);
    if (!map) {
        return;
    }
    // One line each time the camera comes to rest: what a person moved, for
    // whoever watches the run (scripts/demo-hand.sh reads it).
    cameraStopped_ = map->addCameraStoppedEventHandler<DemoDelegate>(
        delegate_, [this](DemoDelegate&, sdk::CameraActionEventParam const&) { printCamera(); });
    // And each time the map is drawn and idle, as the window host says it,
    // so that a run beside it is timed by the same signal.
    drawnAndIdle_ = map->addDrawnAndIdleEventHandler<DemoDelegate>(
        delegate_, [this](DemoDelegate&, std::shared_ptr<sdk::VarmoMap> const&) { onDrawnAndIdle(); });
}

void DemoHost::printCamera() {
    auto const map = controller_ ? controller_->getView(kViewName) : nullptr;
    if (!map) {
        return;
    }
    try {
        // The position is read from the map at this moment, not taken from the event.
        auto const camera = sdk::CameraUpdate::makeWithMapView(map)->cameraPosition();
        sdk::GeoCoordinate const target = camera->targetPoint()->wgsCoord();
        // Rotation and tilt are printed in radians, as the SDK answers them, although the options
        // take degrees.
        std::printf("varmo-demo: camera at rest: lon %.9f lat %.9f height %.4f rotation %.4f tilt %.4f\n",
                    target.longitude, target.latitude, camera->height(), camera->rotation(), camera->tilt());
        // Output to a pipe is buffered, and a program reading it would otherwise see the line
        // late.
        std::fflush(stdout);
    } catch (sdk::QMException const&) {
        // The engine went away between the event and the read.
    }
}

// The repeated flag separates two kinds of key: N and Home jump to a fixed state, so a held key
// would only restart the same move, while zoom steps add up. Keys not listed do nothing.
void DemoHost::cameraKey(std::int32_t key, bool repeated) {
    auto const map = std::dynamic_pointer_cast<sdk::VarmoMap>(controller_ ? controller_->getView(kViewName) : nullptr);
    if (!map) {
        return;
    }
    // The arrow keys pan through the input adapter, as the wheel does.
    try {
        switch (key) {
            case SDLK_n:
                if (!repeated) {
                    // North up; the tilt stays.
                    double const tilt = sdk::CameraUpdate::makeWithMapView(map)->cameraPosition()->tilt();
                    map->moveCamera(sdk::CameraUpdate::makeWithRotation(0.0, tilt, map));
                }
                return;
            case SDLK_HOME:
                if (!repeated) {
                    map->moveCamera(sdk::CameraUpdate::makeWithTarget(
                        sdk::MapPoint::create(options_.center.longitude, options_.center.latitude), options_.level,
                        radians(options_.heading), radians(options_.tilt), map));
                }
                return;
            case SDLK_PLUS:
            case SDLK_EQUALS:  // + without Shift on most layouts
            case SDLK_KP_PLUS:
                // The step starts from the level the map reports now, so a key pressed during a
                // move counts from where the camera has got to.
                map->moveCamera(sdk::CameraUpdate::makeWithZoomLevel(map->zoomLevel() + 1, map));
                return;
            case SDLK_MINUS:
            case SDLK_KP_MINUS:
                map->moveCamera(sdk::CameraUpdate::makeWithZoomLevel(map->zoomLevel() - 1, map));
                return;
            default:
                return;
        }
    } catch (sdk::QMException const& error) {
        std::fprintf(stderr, "varmo-demo: the camera key was not applied: %s\n", error.what());
    }
}

void DemoHost::emptyCaches() {
    platform::HostPaths const paths(kAppId);
    // Only this program's own folders, named after its app id.
    for (std::string const& folder : {paths.cachesDirectory(), paths.documentsDirectory()}) {
        // The result is an error number. A folder that does not exist is as good as an emptied
        // one, and other failures are printed without stopping the start.
        int const error = platform::HostPaths::removeTree(folder);
        if (error != 0 && error != ENOENT) {
            std::fprintf(stderr, "varmo-demo: could not empty %s: %s\n", folder.c_str(),
                         std::generic_category().message(error).c_str());
        }
    }
    std::printf("varmo-demo: caches emptied\n");
}

FrameLog const& DemoHost::frameLog() const {
    // Lets the method return a reference even before start() and after stop(), when there is no
    // session.
    static FrameLog const none;
    return session_ ? session_->frameLog() : none;
}

// The host keeps ownership; the pointer is null before the container has asked for a surface and
// must not be used after stop().
platform::GlSurface* DemoHost::surface() const {
    return surface_.get();
}

SDL_Window* DemoHost::window() const {
    return window_ ? window_->window() : nullptr;
}

PixelExtent DemoHost::bufferSize() const {
    auto const gl =
        container_ ? std::dynamic_pointer_cast<bridge::GLMapContainer>(container_->renderView()) : nullptr;
    // An empty extent tells the caller that there is no OpenGL ES container to measure.
    return gl ? PixelExtent{gl->bufferSize().width, gl->bufferSize().height} : PixelExtent{};
}

void DemoHost::needDrawing() {
    // Without a container or an engine the request is dropped.
    if (auto engine = container_ ? container_->getEngine() : nullptr) {
        engine->needDrawing();
    }
}

// Only arms the snapshot; onTick() writes the file. A second request before that replaces the
// path, so one file comes of the two.
void DemoHost::requestSnapshot(std::string path) {
    if (!surface_) {
        return;
    }
    pendingSnapshot_ = std::move(path);
    snapshotWaits_ = 0;
    // Switched on before the frame is asked for, so that its pixels are kept. The request itself
    // is needed because a still map would draw nothing.
    surface_->setReadBack(true);
    needDrawing();
}

std::string DemoHost::snapshotPath() const {
    return options_.png.empty() ? std::string("varmo-demo.png") : options_.png;
}

// The first caller decides the status, and the run ends once onTick() has dealt with the snapshot,
// written or not.
void DemoHost::endWithSnapshot(int status) {
    if (ending_) {
        return;
    }
    ending_ = true;
    endStatus_ = status;
    requestSnapshot(snapshotPath());
}

// Later calls change nothing, so the first reason to end gives the exit status. Quitting the loop
// ends a wait that is under way.
void DemoHost::finish(int status) {
    if (done_) {
        return;
    }
    done_ = true;
    exitStatus_ = status;
    loop_.quit();
}

void DemoHost::requestQuitFromAnyThread() {
    // Only the post happens on the calling thread; the rest runs on the loop, so the host's fields
    // need no lock.
    loop_.post([this] { requestQuit(); });
}

void DemoHost::requestQuit() {
    // Leaving a counted run early is an error, because its log would be short.
    if (options_.frames > 0 && session_ && !session_->done()) {
        std::fprintf(stderr, "varmo-demo: told to quit before the last frame\n");
        finish(kExitStartError);
        return;
    }
    // A second request while the closing snapshot is pending fails this test and finishes at once,
    // so a snapshot that never comes cannot hold the window open.
    if (windowed() && options_.frames == 0 && !options_.png.empty() && !ending_) {
        // An interactive window ends with what it shows: one more frame,
        // drawn even if the window is on its way out.
        platform::HostApplication::setState(platform::ApplicationState::Active);
        controller_->activateEngine();
        endWithSnapshot(kExitDone);
        return;
    }
    finish(session_ && session_->done() && viewFailed_ ? kExitViewFailed : kExitDone);
}

// Runs after each tick of the container's timer. It first records the frame, then the milestones,
// then serves a waiting snapshot, and only then tells the session, so a snapshot that ends the run
// returns before the session hears of the frame.
void DemoHost::onTick(base::time::TimePoint scheduled, base::time::TimePoint began, int presentsBefore) {
    if (done_ || !surface_ || !container_) {
        return;
    }
    FrameRecord record;
    record.scheduled = scheduled;
    record.began = began;
    record.drawn = surface_->presents != presentsBefore;
    record.present = record.drawn ? surface_->lastPresent : base::time::SteadyClock::duration{};
    // What is left after the present: a tick of 12 ms with a present of 4 ms counts 8 ms as
    // rendering.
    record.render = base::time::steadyNow() - began - record.present;
    // False while paused or in the background, where a tick without a frame says nothing about the
    // map being still.
    record.ran = platform::HostApplication::isActive() && container_->engineStarted();
    if (record.drawn) {
        ++drawnFrames_;
        lastDrawnAt_ = base::time::steadyNow();
        // Frames before the view is built show no map, so they do not count as its first.
        if (viewBuilt_ && !firstViewFrameAt_) {
            firstViewFrameAt_ = lastDrawnAt_;
        }
    }
    // A drawn frame starts the count again, a tick that ran without drawing adds one, and a tick
    // that did not run leaves it: drawn, still, still, paused, still gives 0, 1, 2, 2, 3.
    idleTicks_ = !viewBuilt_ || record.drawn ? 0 : (record.ran ? idleTicks_ + 1 : idleTicks_);
    if (!firstCompleteAt_ && firstViewFrameAt_ && idleTicks_ >= kIdleTicksComplete) {
        // The time of the last drawn frame, not of this tick: the still ticks only prove that the
        // map was complete then.
        firstCompleteAt_ = lastDrawnAt_;
    }
    if (record.drawn && viewBuilt_ && !firstContentAt_) {
        auto const frame = surface_->lastPresentedFrame();
        if (frame && !uniform(*frame)) {
            firstContentAt_ = lastDrawnAt_;
            // A waiting snapshot still needs the pixels, so read-back then stays on.
            if (!pendingSnapshot_) {
                surface_->setReadBack(false);
            }
        }
    }

    // The wait is counted only on ticks that draw nothing. After ten of them the eleventh writes
    // the frame shown last, so a map that is already still gives its picture too.
    if (pendingSnapshot_ && (record.drawn || ++snapshotWaits_ > kSnapshotTicks)) {
        // Copied out first, because the reset destroys the string.
        std::string const path = *pendingSnapshot_;
        pendingSnapshot_.reset();
        if (auto failure = writeFrameOfSize(*surface_, bufferSize(), path)) {
            // Kept for run(), which prints it and turns a good exit status into an error.
            failures_.push_back(std::move(*failure));
        } else {
            written_.push_back(path);
            std::printf("varmo-demo: snapshot %s\n", path.c_str());
            std::fflush(stdout);
        }
        surface_->setReadBack(false);
        if (ending_) {
            finish(endStatus_);
            return;
        }
    }

    // The session may call its finished hook in here and so end the run, which is why done_ is
    // tested again below.
    session_->onFrame(record);
    if (done_ || ending_ || options_.frames > 0 || windowed()) {
        return;
    }
    // A headless run without a frame count waits for the engine's
    // drawn-and-idle event.
    if (viewFailed_) {
        std::fprintf(stderr, "varmo-demo: the map view failed\n");
        finish(kExitViewFailed);
    }
}

void DemoHost::onDrawnAndIdle() {
    auto const now = base::time::steadyNow();
    std::printf("varmo-demo: drawn-and-idle event %d, %.1f ms after start\n", ++drawnAndIdleCount_,
                std::chrono::duration<double, std::milli>(now - startedAt_).count());
    std::fflush(stdout);
    if (!drawnAndIdleAt_) {
        drawnAndIdleAt_ = now;
        // In a run without a frame count the event replaces the guess made from still ticks. A
        // counted run keeps the guess.
        if (options_.frames == 0 && lastDrawnAt_) {
            firstCompleteAt_ = lastDrawnAt_;
        }
    }
    // Only the first event ends a run, and only a headless one without a frame count; in other
    // runs the event is just printed and timed.
    if (done_ || ending_ || options_.frames > 0 || windowed() || drawnAndIdleCount_ > 1) {
        return;
    }
    std::printf("varmo-demo: the map is drawn and idle after %d drawn frames\n", drawnFrames_);
    if (!options_.readyFile.empty()) {
        std::ofstream(options_.readyFile, std::ios::trunc).flush();
        std::printf("varmo-demo: ready; waiting to be told to quit\n");
        std::fflush(stdout);
        return;
    }
    endWithSnapshot(kExitDone);
}

void DemoHost::onDeadline() {
    // A session that has finished may be waiting, with its ready file written, to be told to quit.
    // That is no time-out, so the deadline leaves it alone.
    bool const finishedFrames = session_ && session_->done();
    if (done_ || finishedFrames || ending_) {
        return;
    }
    std::fprintf(stderr, "varmo-demo: time-out after %g s (view %s%s)\n", options_.timeoutSeconds,
                 viewBuilt_ ? "built" : (viewFailed_ ? "failed" : "not built"),
                 viewBuilt_ && !drawnAndIdleAt_ ? ", never drawn and idle" : "");
    // The picture of what was reached by now is still written, and the time-out status is returned
    // after it.
    endWithSnapshot(kExitTimeout);
}

// Two tests are needed: a resting timer sends no ticks, so the count of still ticks stops growing,
// while a run with a fixed frame count never rests and has only that count.
bool DemoHost::settled() const {
    if (!viewBuilt_ || !container_) {
        return false;
    }
    auto const gl = std::dynamic_pointer_cast<bridge::GLMapContainer>(container_->renderView());
    return (gl && gl->resting()) || idleTicks_ >= kIdleTicksComplete;
}

// Empties the queue on each pass. Apart from quit requests, an event goes on through the later
// steps after one has used it, so the adapter also sees the keys handled here.
void DemoHost::handleWindowEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (event.type == SDL_QUIT) {
            requestQuit();
            // The request may have only started the closing snapshot; then the remaining events
            // are still handled.
            if (done_) {
                return;
            }
            continue;
        }
        if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
            if (event.key.keysym.sym == SDLK_ESCAPE) {
                requestQuit();
                if (done_) {
                    return;
                }
                continue;
            }
            if (event.key.keysym.sym == SDLK_s) {
                requestSnapshot(snapshotPath());
            }
        }
        // Tilting goes on while the key is held.
        if (event.type == SDL_KEYDOWN && (event.key.keysym.sym == SDLK_PAGEUP || event.key.keysym.sym == SDLK_PAGEDOWN)) {
            tiltBy(event.key.keysym.sym == SDLK_PAGEUP ? kTiltStep : -kTiltStep);
        }
        if (event.type == SDL_KEYDOWN) {
            // Held down, the zoom keys step on with the key's repeats.
            cameraKey(event.key.keysym.sym, event.key.repeat != 0);
        }
        auto const windowEvent = platform::sdl::windowEventFromSdl(event);
        if (windowEvent != platform::WindowEvent::Other) {
            // The states before and after are compared, so the engine is paused or activated only
            // on a real change to or from the background, not on every window event.
            auto const before = platform::HostApplication::state();
            auto const after = platform::applicationStateAfter(before, windowEvent);
            platform::HostApplication::setState(after);
            // A hidden window stops drawing; shown again, it draws anew.
            if (after == platform::ApplicationState::Background && before != after) {
                controller_->pauseEngine();
            } else if (after == platform::ApplicationState::Active && before == platform::ApplicationState::Background) {
                controller_->activateEngine();
            }
        }
        if (input_) {
            input_->handleEvent(event);
        }
    }
    if (input_) {
        // Called on each pass, whether or not an event came.
        input_->poll();
    }
}

void DemoHost::layoutToWindow() {
    auto const drawable = window_->pixelSize();
    PixelExtent const pixels{static_cast<int>(drawable.width), static_cast<int>(drawable.height)};
    // A size of zero, as a minimised window may have, is skipped and the last layout stays.
    if (pixels == laidOut_ || pixels.width <= 0 || pixels.height <= 0) {
        return;
    }
    laidOut_ = pixels;
    container_->setFrame({{0.0, 0.0}, {pixels.width / scale_, pixels.height / scale_}});
    container_->layoutSubviews();
}

// Used by the session. A window is only asked to change, and laidOut_ stays as it was so that the
// next pass notices the new drawable; headless, the container is laid out at once.
void DemoHost::resizeTo(PixelExtent size) {
    if (window_) {
        // The window manager may refuse or adjust; the pump lays out at
        // whatever size the drawable then has.
        int windowWidth = 0;
        int windowHeight = 0;
        SDL_GetWindowSize(window_->window(), &windowWidth, &windowHeight);
        auto const drawable = window_->pixelSize();
        // SDL sizes windows in points: with 800 points over 1600 pixels the ratio is 0.5, and 1000
        // pixels become 500 points.
        double const ratio = drawable.width > 0 ? static_cast<double>(windowWidth) / drawable.width : 1.0;
        SDL_SetWindowSize(window_->window(), static_cast<int>(size.width * ratio),
                          static_cast<int>(size.height * ratio));
        return;
    }
    laidOut_ = size;
    container_->setFrame({{0.0, 0.0}, {size.width / scale_, size.height / scale_}});
    container_->layoutSubviews();
}

// One pass: window events, layout, due work, and then at most one wait of maxWait. It returns
// early once the run is done, so nothing is drawn after that.
void DemoHost::runOnce(std::chrono::milliseconds maxWait) {
    if (done_) {
        return;
    }
    if (window_) {
        handleWindowEvents();
        if (!done_) {
            layoutToWindow();
        }
    }
    if (done_) {
        return;
    }
    if (!window_) {
        // Without a window there is no second event source, so the loop does the waiting itself.
        loop_.runOnce(maxWait);
        return;
    }
    // What is due now first; then the window toolkit waits for input, the
    // loop's next deadline or work posted to the loop (its wake event).
    if (loop_.runOnce() > 0 || done_) {
        return;
    }
    auto wait = maxWait;
    if (auto const next = loop_.nextDeadline()) {
        // Rounded up, so that 0.4 ms waits 1 ms and does not become a busy loop at 0. A deadline
        // already past is clamped to no wait.
        wait = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(*next - base::time::steadyNow()),
                          std::chrono::milliseconds::zero(), maxWait);
    }
    if (wait.count() > 0) {
        // The null pointer leaves the event in the queue for handleWindowEvents() on the next
        // pass.
        SDL_WaitEventTimeout(nullptr, static_cast<int>(wait.count()));
    }
    loop_.runOnce();
}

// Call after start() has succeeded. The report is put together before stop(), because the frame
// log and the session's lists go with the session.
int DemoHost::run() {
    while (!done_) {
        runOnce(std::chrono::duration_cast<std::chrono::milliseconds>(kLongestWait));
    }
    if (!options_.frameLog.empty() && !frameLog().write(options_.frameLog)) {
        std::fprintf(stderr, "varmo-demo: cannot write %s\n", options_.frameLog.c_str());
        // Only a good status is replaced, so a time-out or a failed view stays visible to the
        // caller. The failures below follow the same rule.
        exitStatus_ = exitStatus_ == kExitDone ? kExitStartError : exitStatus_;
    }
    std::printf("%s", frameLog().summary().c_str());
    if (firstViewFrameAt_) {
        std::printf("varmo-demo: first frame of the map %.1f ms after start\n",
                    std::chrono::duration<double, std::milli>(*firstViewFrameAt_ - startedAt_).count());
    }
    if (firstContentAt_) {
        std::printf("varmo-demo: first frame with map content %.1f ms after start\n",
                    std::chrono::duration<double, std::milli>(*firstContentAt_ - startedAt_).count());
    }
    if (firstCompleteAt_) {
        std::printf("varmo-demo: first complete frame of the map %.1f ms after start\n",
                    std::chrono::duration<double, std::milli>(*firstCompleteAt_ - startedAt_).count());
    }
    if (drawnAndIdleAt_) {
        std::printf("varmo-demo: drawn and idle %.1f ms after start\n",
                    std::chrono::duration<double, std::milli>(*drawnAndIdleAt_ - startedAt_).count());
    }
    // Another process on this machine reads the same clock: what it started
    // us at plus the figures above is what a user waited.
    std::printf(
        "varmo-demo: started at %lld ns of the steady clock\n",
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(startedAt_.time_since_epoch()).count()));
    // The host's own snapshots first, then those of the session.
    std::vector<std::string> written = written_;
    std::vector<std::string> failures = failures_;
    if (session_) {
        written.insert(written.end(), session_->written().begin(), session_->written().end());
        failures.insert(failures.end(), session_->failures().begin(), session_->failures().end());
    }
    for (auto const& path : written) {
        std::printf("varmo-demo: wrote %s\n", path.c_str());
    }
    for (auto const& failure : failures) {
        std::fprintf(stderr, "varmo-demo: %s\n", failure.c_str());
        if (exitStatus_ == kExitDone) {
            exitStatus_ = kExitStartError;
        }
    }
    std::fflush(stdout);
    stop();
    return exitStatus_;
}

// Runs once, and also after a start that failed halfway. The order matters: what calls into other
// parts goes before the parts it calls.
void DemoHost::stop() {
    if (stopped_ || !started_) {
        return;
    }
    stopped_ = true;
    // Removed first, so that work posted during the teardown pushes no more events to SDL.
    loop_.setWakeHandler(nullptr);
    input_.reset();
    // Disposed while the controller and its map still exist. Their callbacks capture this host.
    for (auto* handler : {&cameraStopped_, &drawnAndIdle_}) {
        if (*handler) {
            (*handler)->dispose();
            handler->reset();
        }
    }
    if (controller_) {
        // Paused before it is reset, so no frame is under way when the engine goes.
        controller_->pauseEngine();
        controller_->resetEngine();
    }
    // The controller was made on the container and goes first; the surface and the window outlive
    // both, so the engine's objects can be freed while a context still exists.
    controller_.reset();
    container_.reset();
    delegate_.reset();
    session_.reset();
    surface_.reset();
    window_.reset();
    // The old services captured this host. Replacing them keeps a container made later from
    // calling into it.
    bridge::GLMapContainer::setHostServices({bridge::GLMapContainer::headlessSurfaces(), nullptr});
}

}  // namespace varmo::demo
