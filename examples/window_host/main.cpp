// An interactive desktop host of the installed SDK: an SDL2 window with an
// OpenGL ES 2 context the map draws into, at the scale of the screen the
// window is on, fed with the window's mouse, wheel and keys. It uses the
// installed public headers only.
//
//   window_host --service <address> --center <lon>,<lat> --level <n>
//               [--ca-file <pem>] [--size <w>x<h>] [--png <file>] [--seconds <n>]
//
// Drag with the left button to move the map, turn the wheel to zoom; keys:
// + and - change the level by one, the arrows move the map, r turns it north
// again, q or Escape quits. Each time the map is drawn and idle the host
// prints "window_host: drawn and idle <n> centre <lon>,<lat>"; with --png the
// first complete frame is written there. It quits by itself after --seconds
// and prints its frames per second and its first complete frame.
//
// Exit status: 0 done, 1 bad command line or start-up error, 2 the view
// failed, 4 the PNG could not be written.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <varmo/api/QMException.h>
#include <varmo/api/view/CameraValues.h>
#include <varmo/api/view/EngineLog.h>
#include <varmo/api/view/Failure.h>
#include <varmo/api/view/MapPoint.h>
#include <varmo/api/view/VarmoMap.h>
#include <varmo/api/view/ViewInfo.h>
#include <varmo/bridge/container/HostWindow.h>
#include <varmo/bridge/container/QMViewContainer.h>
#include <varmo/bridge/controller/MapControllerDelegate.h>
#include <varmo/bridge/controller/QMController.h>
#include <varmo/platform/HostInput.h>

namespace {

using Clock = std::chrono::steady_clock;

// The longest the loop sleeps on a still map without a reason to wake.
constexpr int kLongestWait = 60'000;
constexpr char kTitle[] = "varmo window host";

struct Options {
    std::string service;
    std::string caFile;
    std::string png;
    double longitude = 0, latitude = 0;
    long level = -1;
    int width = 640, height = 480;
    double seconds = 0;  // 0: until the window is closed
};

bool parsePair(std::string const& text, char separator, double& first, double& second) {
    auto const at = text.find(separator);
    if (at == std::string::npos) {
        return false;
    }
    char* end = nullptr;
    first = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + at) {
        return false;
    }
    second = std::strtod(text.c_str() + at + 1, &end);
    return end != text.c_str() + at + 1 && *end == '\0' && std::isfinite(first) && std::isfinite(second);
}

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string const name = argv[i];
        std::string const value = argv[i + 1];
        char* end = nullptr;
        bool ok = true;
        if (name == "--service") {
            options.service = value;
        } else if (name == "--ca-file") {
            options.caFile = value;
        } else if (name == "--png") {
            options.png = value;
        } else if (name == "--center") {
            ok = parsePair(value, ',', options.longitude, options.latitude);
        } else if (name == "--level") {
            options.level = std::strtol(value.c_str(), &end, 10);
            ok = !value.empty() && *end == '\0' && options.level >= 0 && options.level <= 30;
        } else if (name == "--size") {
            double width = 0, height = 0;
            ok = parsePair(value, 'x', width, height) && width >= 64 && height >= 64 && width <= 4096 &&
                 height <= 4096;
            options.width = static_cast<int>(width);
            options.height = static_cast<int>(height);
        } else if (name == "--seconds") {
            options.seconds = std::strtod(value.c_str(), &end);
            ok = !value.empty() && *end == '\0' && options.seconds > 0 && options.seconds < 3600;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "window_host: bad %s %s\n", name.c_str(), value.c_str());
            return false;
        }
    }
    return argc % 2 == 1 && !options.service.empty() && options.level >= 0;
}

double secondsOf(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Asks for the one map view once rendering starts and hears how it went.
class Delegate final : public varmo::bridge::MapControllerDelegate {
public:
    explicit Delegate(std::function<void()> addViews) : addViews_(std::move(addViews)) {}

    void addViews() override { addViews_(); }
    void addViewSucceeded(std::string const&, std::string const&) override { built = true; }
    void addViewFailedWithReason(std::string const& viewName, std::string const&,
                                 varmo::sdk::Failure const& failure) override {
        std::fprintf(stderr, "window_host: the view %s could not be built (%s): %s\n", viewName.c_str(),
                     varmo::sdk::failureCodeName(failure.code), failure.message.c_str());
        failed = true;
    }

    bool built = false;
    bool failed = false;

private:
    std::function<void()> addViews_;
};

// What the map view's drawn-and-idle events leave for the loop.
struct IdleState {
    int count = 0;
    bool pending = false;
};

// The SDL window and its OpenGL ES 2 context; SDL quit on destruction.
class Window {
public:
    Window(int width, int height) {
        // EGL under X11 as under Wayland: the SDK's context is an EGL one.
        SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
        SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            throw std::runtime_error(std::string("SDL: ") + SDL_GetError());
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (window_ == nullptr) {
            SDL_Quit();
            throw std::runtime_error(std::string("SDL window: ") + SDL_GetError());
        }
        context_ = SDL_GL_CreateContext(window_);
        if (context_ == nullptr) {
            SDL_DestroyWindow(window_);
            SDL_Quit();
            throw std::runtime_error(std::string("SDL context: ") + SDL_GetError());
        }
        SDL_GL_MakeCurrent(window_, context_);
        // The loop paces itself; a swap that waits for the display would
        // halve the rate on a virtual one.
        SDL_GL_SetSwapInterval(0);
    }
    ~Window() {
        SDL_GL_DeleteContext(context_);
        SDL_DestroyWindow(window_);
        SDL_Quit();
    }
    Window(Window const&) = delete;
    Window& operator=(Window const&) = delete;

    varmo::bridge::HostGlContext glContext() const {
        SDL_Window* const window = window_;
        SDL_GLContext const context = context_;
        return {[window, context] { return SDL_GL_MakeCurrent(window, context) == 0; },
                [context] { return SDL_GL_GetCurrentContext() == context; },
                [window] {
                    int width = 0, height = 0;
                    SDL_GL_GetDrawableSize(window, &width, &height);
                    return varmo::platform::Size{static_cast<double>(width), static_cast<double>(height)};
                },
                [window] { SDL_GL_SwapWindow(window); }};
    }

    // Points, as the container's frame is given.
    varmo::platform::Size size() const {
        int width = 0, height = 0;
        SDL_GetWindowSize(window_, &width, &height);
        return {static_cast<double>(width), static_cast<double>(height)};
    }

    // Pixels per point: the drawable's width over the window's.
    double scale() const {
        int width = 0, height = 0, drawable = 0, unused = 0;
        SDL_GetWindowSize(window_, &width, &height);
        SDL_GL_GetDrawableSize(window_, &drawable, &unused);
        return width > 0 && drawable > 0 ? static_cast<double>(drawable) / width : 1.0;
    }

    int refreshRate() const {
        SDL_DisplayMode mode{};
        int const display = SDL_GetWindowDisplayIndex(window_);
        return display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0
                   ? mode.refresh_rate
                   : 60;
    }

private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

// The mouse's left button as one finger on the map.
varmo::platform::TouchEvent touchOf(varmo::platform::TouchPhase phase, double x, double y) {
    varmo::platform::HostTouch touch;
    touch.id = 1;
    touch.phase = phase;
    touch.position = {x, y};
    // Touch times are seconds on the steady clock the engine reads.
    touch.timestamp = secondsOf(Clock::now().time_since_epoch());
    return {phase, {touch}, {touch}};
}

// One wheel notch as a pinch of 1.25 (or its inverse) about the pointer.
void pinchAt(varmo::bridge::QMViewContainer& container, double x, double y, double notches) {
    using varmo::platform::RecognizerEvent;
    using varmo::platform::RecognizerKind;
    using varmo::platform::RecognizerState;
    double const scale = std::pow(1.25, notches);
    for (auto const state : {RecognizerState::Began, RecognizerState::Changed, RecognizerState::Ended}) {
        RecognizerEvent event;
        event.kind = RecognizerKind::Pinch;
        event.state = state;
        event.scale = state == RecognizerState::Began ? 1.0 : scale;
        event.location = {x, y};
        container.recognizerEvent(event);
    }
}

std::string centreOf(varmo::sdk::VarmoMap& map) {
    auto const rect = map.viewRect();
    auto const position = map.getPosition({rect.size.width * 0.5, rect.size.height * 0.5});
    if (!position || !position->hasWgsCoord()) {
        return "none";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.6f,%.6f", position->wgsCoord().longitude, position->wgsCoord().latitude);
    return text;
}

int run(Options const& options) {
    using namespace varmo;
    auto const start = Clock::now();
    // Warnings and errors of the engine go to this program's standard error.
    sdk::EngineLog::setHandler(
        [](sdk::LogLevel level, std::string const& tag, std::string const& message) {
            std::fprintf(stderr, "window_host: engine %s [%s] %s\n", level == sdk::LogLevel::Error ? "error" : "warning",
                         tag.c_str(), message.c_str());
        },
        sdk::LogLevel::Warning);
    if (!options.caFile.empty() && !bridge::QMController::setTrustedCaFile(options.caFile)) {
        std::fprintf(stderr, "window_host: cannot read the CA file %s\n", options.caFile.c_str());
        return 1;
    }
    bridge::QMController::setServiceAddress(options.service);

    Window window(options.width, options.height);
    bridge::HostWindow::setScreen(window.scale(), window.refreshRate());
    bridge::HostWindow::setGlContext(window.glContext());
    bridge::QMViewContainer::setUseGL(true);

    auto container = std::make_shared<bridge::QMViewContainer>(platform::Rect{{0.0, 0.0}, window.size()});
    int status = 0;
    {
        bridge::QMController controller(container);
        auto const delegate = std::make_shared<Delegate>([&] {
            controller.addView(sdk::MapviewInfo::create("map", "varmomap", "map",
                                                        sdk::MapPoint::create(options.longitude, options.latitude),
                                                        options.level, true));
        });
        controller.setDelegate(delegate);
        try {
            if (!controller.prepareEngine()) {
                std::fprintf(stderr, "window_host: the engine was not prepared\n");
                return 1;
            }
        } catch (sdk::QMException const& error) {
            std::fprintf(stderr, "window_host: the engine did not start: %s\n", error.what());
            return 1;
        }
        controller.activateEngine();

        auto const idle = std::make_shared<IdleState>();
        std::shared_ptr<sdk::VarmoMap> map;
        std::shared_ptr<sdk::DisposableEventHandler> idleHandler;
        double firstComplete = -1;
        long frames = 0;
        Clock::time_point firstFrameAt{};
        bool dragging = false;
        bool quit = false;
        // Work for a still map may come from any thread: an event of our own
        // wakes the loop's wait.
        Uint32 const frameDue = SDL_RegisterEvents(1);
        container->setFrameDueHandler([frameDue] {
            SDL_Event due{};
            due.type = frameDue;
            SDL_PushEvent(&due);
        });
        while (!quit && status == 0) {
            SDL_Event event;
            while (SDL_PollEvent(&event) != 0) {
                switch (event.type) {
                    case SDL_QUIT:
                        quit = true;
                        break;
                    case SDL_WINDOWEVENT:
                        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                            bridge::HostWindow::setScreen(window.scale(), window.refreshRate());
                            container->setFrame({{0.0, 0.0}, window.size()});
                        } else if (event.window.event == SDL_WINDOWEVENT_MINIMIZED ||
                                   event.window.event == SDL_WINDOWEVENT_HIDDEN) {
                            bridge::HostWindow::setActive(false);
                        } else if (event.window.event == SDL_WINDOWEVENT_RESTORED ||
                                   event.window.event == SDL_WINDOWEVENT_SHOWN) {
                            bridge::HostWindow::setActive(true);
                        }
                        break;
                    case SDL_MOUSEBUTTONDOWN:
                        if (event.button.button == SDL_BUTTON_LEFT) {
                            dragging = true;
                            container->touchEvent(
                                touchOf(platform::TouchPhase::Began, event.button.x, event.button.y));
                        }
                        break;
                    case SDL_MOUSEMOTION:
                        if (dragging) {
                            container->touchEvent(
                                touchOf(platform::TouchPhase::Moved, event.motion.x, event.motion.y));
                        }
                        break;
                    case SDL_MOUSEBUTTONUP:
                        if (event.button.button == SDL_BUTTON_LEFT && dragging) {
                            dragging = false;
                            container->touchEvent(touchOf(platform::TouchPhase::Ended, event.button.x, event.button.y));
                        }
                        break;
                    case SDL_MOUSEWHEEL: {
                        int x = 0, y = 0;
                        SDL_GetMouseState(&x, &y);
                        pinchAt(*container, x, y, event.wheel.y);
                        break;
                    }
                    case SDL_KEYDOWN: {
                        auto const key = event.key.keysym.sym;
                        if (key == SDLK_q || key == SDLK_ESCAPE) {
                            quit = true;
                        } else if (map && (key == SDLK_PLUS || key == SDLK_EQUALS || key == SDLK_KP_PLUS ||
                                           key == SDLK_MINUS || key == SDLK_KP_MINUS)) {
                            bool const in = key == SDLK_PLUS || key == SDLK_EQUALS || key == SDLK_KP_PLUS;
                            map->animateCamera(sdk::CameraUpdate::makeWithZoomLevel(map->zoomLevel() + (in ? 1 : -1), map),
                                               sdk::CameraAnimationOptions{});
                        } else if (map && key == SDLK_r) {
                            map->resetCameraOrientation(sdk::CameraAnimationOptions{});
                        } else if (map && (key == SDLK_LEFT || key == SDLK_RIGHT || key == SDLK_UP ||
                                           key == SDLK_DOWN)) {
                            // A tenth of the view per press, through the
                            // position under the point it moves to.
                            auto const rect = map->viewRect();
                            double const dx = key == SDLK_LEFT ? -0.1 : key == SDLK_RIGHT ? 0.1 : 0.0;
                            double const dy = key == SDLK_UP ? -0.1 : key == SDLK_DOWN ? 0.1 : 0.0;
                            auto const target =
                                map->getPosition({rect.size.width * (0.5 + dx), rect.size.height * (0.5 + dy)});
                            if (target && target->hasWgsCoord()) {
                                map->animateCamera(sdk::CameraUpdate::makeWithTarget(target, map),
                                                   sdk::CameraAnimationOptions{});
                            }
                        }
                        break;
                    }
                    default:
                        break;
                }
            }
            if (delegate->failed) {
                status = 2;
                break;
            }
            if (delegate->built && !map) {
                map = std::dynamic_pointer_cast<sdk::VarmoMap>(controller.getView("map"));
                if (map) {
                    idleHandler = map->addDrawnAndIdleEventHandler<IdleState>(
                        idle, [](IdleState& state, std::shared_ptr<sdk::VarmoMap> const&) {
                            ++state.count;
                            state.pending = true;
                        });
                    // The PNG is the first complete frame: read back until then.
                    container->setReadsBackFrames(!options.png.empty());
                }
            }
            if (container->drawFrame()) {
                if (frames++ == 0) {
                    firstFrameAt = Clock::now();
                }
            }
            if (idle->pending && map) {
                idle->pending = false;
                if (firstComplete < 0) {
                    firstComplete = secondsOf(Clock::now() - start) * 1000.0;
                    if (!options.png.empty()) {
                        auto const frame = container->lastFrame();
                        if (!frame || !frame->writePng(options.png)) {
                            std::fprintf(stderr, "window_host: no frame written to %s\n", options.png.c_str());
                            status = 4;
                        }
                        container->setReadsBackFrames(false);
                    }
                }
                std::printf("window_host: drawn and idle %d centre %s\n", idle->count, centreOf(*map).c_str());
                std::fflush(stdout);
            }
            if (options.seconds > 0 && secondsOf(Clock::now() - start) >= options.seconds) {
                quit = true;
            }
            // Sleep in the toolkit until input comes or a frame is due: a
            // still map has none due until work reaches it, and then the
            // frame-due handler's event wakes this wait.
            auto longest = std::chrono::milliseconds(kLongestWait);
            if (options.seconds > 0) {
                auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::duration<double>(options.seconds) - (Clock::now() - start));
                longest = std::clamp(left + std::chrono::milliseconds(1), std::chrono::milliseconds(0), longest);
            }
            auto const wait = container->frameDueIn(longest);
            if (wait.count() > 0) {
                SDL_WaitEventTimeout(nullptr, static_cast<int>(wait.count()));
            }
        }
        if (frames > 1) {
            std::printf("window_host: %.1f frames per second drawn, first complete frame %.1f ms after start\n",
                        (frames - 1) / secondsOf(Clock::now() - firstFrameAt), firstComplete);
        }
        container->setFrameDueHandler(nullptr);
        if (idleHandler) {
            idleHandler->dispose();
        }
        map.reset();
        controller.pauseEngine();
        controller.resetEngine();
    }
    container.reset();
    bridge::HostWindow::clearGlContext();
    sdk::EngineLog::removeHandler();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: window_host --service <address> --center <lon>,<lat> --level <n>\n"
                     "                   [--ca-file <pem>] [--size <w>x<h>] [--png <file>] [--seconds <n>]\n");
        return 1;
    }
    try {
        return run(options);
    } catch (std::exception const& error) {
        std::fprintf(stderr, "window_host: %s\n", error.what());
        return 1;
    }
}
