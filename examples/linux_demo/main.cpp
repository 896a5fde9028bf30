// The Linux demo host: one map view of the generic OpenGL ES engine in a
// window (or headless), drawn at the display rate. See demoUsage().
#include <SDL.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "DemoOptions.h"
#include "DemoSession.h"
#include "GlContainer.h"
#include "HostEngine.h"
#include "varmo/common/Log.h"
#include "varmo/platform/FrameTimer.h"
#include "varmo/platform/MainLoop.h"
#include "varmo/platform/Screen.h"
#include "varmo/platform/egl/HeadlessGlSurface.h"
#include "varmo/platform/sdl/SdlWindowGlSurface.h"

namespace {

using namespace varmo;
using demo::PixelExtent;

// Window events, quit requests and signals are looked at this often, also
// while the frame timer is stopped.
constexpr auto kPumpInterval = std::chrono::milliseconds(10);

// SIGINT and SIGTERM arrive through a descriptor read on the main loop, so
// quitting always runs the engine's teardown on the main thread. Blocked
// before any thread starts, so every thread inherits the mask.
int openQuitSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

bool quitSignalled(int fd) {
    signalfd_siginfo info{};
    return fd >= 0 && read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info);
}

int run(demo::DemoOptions const& options) {
    int const signals = openQuitSignals();
    platform::MainLoop loop;

    auto engine = demo::makeAppEngine(options);
    if (!engine) {
        std::fprintf(stderr, "varmo-demo: this build has no map engine\n");
        return 3;
    }

    std::unique_ptr<platform::GlSurface> surface;
    platform::egl::HeadlessGlSurface* headless = nullptr;
    platform::sdl::SdlWindowGlSurface* window = nullptr;
    try {
        if (options.offscreen) {
            auto made = std::make_unique<platform::egl::HeadlessGlSurface>(platform::GlSurface::PixelSize{
                static_cast<unsigned>(options.size.width), static_cast<unsigned>(options.size.height)});
            headless = made.get();
            surface = std::move(made);
        } else {
            platform::sdl::SdlWindowGlSurface::Options windowOptions;
            windowOptions.title = "varmo demo";
            windowOptions.width = options.size.width;
            windowOptions.height = options.size.height;
            auto made = std::make_unique<platform::sdl::SdlWindowGlSurface>(windowOptions);
            window = made.get();
            platform::Screen::setMain(window->screen());
            surface = std::move(made);
        }
    } catch (std::exception const& error) {
        std::fprintf(stderr, "varmo-demo: no OpenGL ES surface: %s\n", error.what());
        return 1;
    }

    platform::SteadyFrameTimer timer(loop);
    int exitCode = 0;
    {
        demo::GlContainer container(*surface, timer, *engine);

        demo::DemoSession::Hooks hooks;
        hooks.resizeLayer = [&](PixelExtent size) {
            if (headless != nullptr) {
                headless->setPixelSize({static_cast<unsigned>(size.width), static_cast<unsigned>(size.height)});
                container.layout();
            } else {
                // The window manager may refuse or adjust; the pump lays out
                // at whatever size the drawable then has.
                SDL_SetWindowSize(window->window(), size.width, size.height);
            }
        };
        hooks.finished = [&] {
            if (options.readyFile.empty()) {
                loop.quit();
                return;
            }
            std::ofstream(options.readyFile, std::ios::trunc).flush();
            std::printf("varmo-demo: ready; waiting to be told to quit\n");
            std::fflush(stdout);
        };
        demo::DemoSession session(options, container, *surface, *engine, hooks);
        container.setFrameObserver([&](demo::FrameRecord const& record) { session.onFrame(record); });

        if (!container.initialize()) {
            std::fprintf(stderr, "varmo-demo: the container could not be initialised (context %s)\n",
                         container.glContextOK() ? "usable" : "unusable");
            return 1;
        }
        try {
            container.startEngine();
        } catch (demo::ContainerStartError const& error) {
            std::fprintf(stderr, "varmo-demo: the engine did not start: %s\n", error.what());
            return 1;
        }
        container.startRendering();

        std::function<void()> pump = [&] {
            if (quitSignalled(signals)) {
                loop.quit();
                return;
            }
            if (window != nullptr) {
                SDL_Event event;
                while (SDL_PollEvent(&event) != 0) {
                    if (event.type == SDL_QUIT) {
                        loop.quit();
                        return;
                    }
                    container.windowEvent(platform::sdl::windowEventFromSdl(event));
                }
                auto const pixels = window->pixelSize();
                PixelExtent const drawable{static_cast<int>(pixels.width), static_cast<int>(pixels.height)};
                if (drawable != container.layerSize()) {
                    container.layout();
                }
            }
            loop.scheduleAt(base::time::steadyNow() + kPumpInterval, pump);
        };
        loop.post(pump);
        loop.run();

        if (!options.frameLog.empty() && !session.frameLog().write(options.frameLog)) {
            std::fprintf(stderr, "varmo-demo: cannot write %s\n", options.frameLog.c_str());
            exitCode = 1;
        }
        std::printf("%s", session.frameLog().summary().c_str());
        for (auto const& path : session.written()) {
            std::printf("varmo-demo: wrote %s\n", path.c_str());
        }
        for (auto const& failure : session.failures()) {
            std::fprintf(stderr, "varmo-demo: %s\n", failure.c_str());
            exitCode = 1;
        }
        if (options.frames > 0 && !session.done()) {
            std::fprintf(stderr, "varmo-demo: told to quit before the last frame\n");
            exitCode = 1;
        }
        container.releaseEngine();
    }
    surface.reset();
    engine->releaseSingletons();
    if (signals >= 0) {
        close(signals);
    }
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    demo::DemoOptions options;
    try {
        options = demo::parseDemoOptions(argc, argv);
    } catch (demo::UsageError const& error) {
        std::fprintf(stderr, "varmo-demo: %s\n%s", error.what(), demo::demoUsage());
        return 2;
    }
    if (options.help) {
        std::printf("%s", demo::demoUsage());
        return 0;
    }
    // As the README says: engine logs on standard output instead of syslog.
    if (std::getenv("DEBUG_CONSOLE") != nullptr) {
        common::setUseDebugConsole(true);
    }
    return run(options);
}
