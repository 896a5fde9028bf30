// The Linux demo host: one map view through the map container and its
// controller, in a window or headless, drawn at the display rate. See
// demoUsage().
//
// It is built with the SDK, not on the installed package: it runs the
// engine's own frame timers on its main loop, reads the engine's per-frame
// timings for its frame log and switches between window and headless
// surfaces, none of which the public API offers. examples/window_host is the
// window host a developer writes on the installed headers alone.
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "DemoHost.h"
#include "DemoOptions.h"

namespace {

using namespace varmo;

// SIGINT and SIGTERM arrive through a descriptor a watcher thread waits on;
// it posts the quit to the main loop, so quitting always runs the engine's
// teardown on the main thread. Blocked
// before any thread starts, so every thread inherits the mask.
int openQuitSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

// Waits on its own thread for a quit signal or the end of the run, so that
// the main loop sleeps until something happens.
class QuitWatch {
public:
    QuitWatch(int signals, demo::DemoHost& host) : stop_(eventfd(0, EFD_CLOEXEC)) {
        if (signals < 0 || stop_ < 0) {
            return;
        }
        thread_ = std::thread([this, signals, &host] {
            pollfd fds[2] = {{signals, POLLIN, 0}, {stop_, POLLIN, 0}};
            while (poll(fds, 2, -1) < 0 && errno == EINTR) {
            }
            signalfd_siginfo info{};
            if ((fds[0].revents & POLLIN) != 0 &&
                read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                host.requestQuitFromAnyThread();
            }
        });
    }
    ~QuitWatch() {
        if (thread_.joinable()) {
            std::uint64_t const one = 1;
            [[maybe_unused]] auto const written = write(stop_, &one, sizeof one);
            thread_.join();
        }
        if (stop_ >= 0) {
            close(stop_);
        }
    }
    QuitWatch(QuitWatch const&) = delete;
    QuitWatch& operator=(QuitWatch const&) = delete;

private:
    int stop_;
    std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
    demo::DemoOptions options;
    try {
        options = demo::parseDemoOptions(argc, argv);
    } catch (demo::UsageError const& error) {
        std::fprintf(stderr, "varmo-demo: %s\n%s", error.what(), demo::demoUsage());
        return demo::kExitStartError;
    }
    if (options.help) {
        std::printf("%s", demo::demoUsage());
        return demo::kExitDone;
    }
    int const signals = openQuitSignals();
    int status = demo::kExitStartError;
    {
        demo::DemoHost host(options);
        status = host.start();
        if (status == demo::kExitDone) {
            QuitWatch const watch(signals, host);
            status = host.run();
        }
    }
    if (signals >= 0) {
        close(signals);
    }
    switch (status) {
        case demo::kExitDone:
            std::printf("varmo-demo: done\n");
            break;
        case demo::kExitViewFailed:
            std::fprintf(stderr, "varmo-demo: exit 2: the map view could not be built\n");
            break;
        case demo::kExitTimeout:
            std::fprintf(stderr, "varmo-demo: exit 3: time-out\n");
            break;
        default:
            std::fprintf(stderr, "varmo-demo: exit %d: start-up or run error\n", status);
            break;
    }
    return status;
}
