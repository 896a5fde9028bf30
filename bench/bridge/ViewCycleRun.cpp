// A host adding and removing views, or restarting its engine, again and
// again: one engine on the test harness's headless container (256x256, the
// sample map over TLS). Not a Google Benchmark: one run per process, so that
// its resident memory is the engine's. It prints the resident set (after
// malloc_trim) and the heap in use at the start and after every tenth of
// the cycles.
//
//   varmo_view_cycle_run [N] [view|views|restart|engines]
//
// view (the default, N 10,000): the view "v2" is added, its
// addViewSucceeded awaited and the view removed. views (N 100): ten map
// views are added, all awaited and all removed. restart (N 500): the engine
// is reset, prepared and activated again and one view added and awaited,
// as a host that stops its map when it is hidden does. engines (N 500): a
// container and its controller are made beside the harness's, their engine
// prepared and activated, one view added and awaited, and both destroyed.
#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/ContainerTestSupport.h"
#include "support/ControllerHarness.h"
#include "varmo/base/time/Clock.h"

namespace {

long residentKb() {
    malloc_trim(0);
    std::ifstream in("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    in >> pages >> resident;
    return resident * 4;
}

// What the program's allocations hold: the resident set less what the
// allocator keeps free and the driver's and the files' own mappings.
long heapKb() {
    struct mallinfo2 const info = mallinfo2();
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

}  // namespace

// Adds the map views of these names and frames until each is built.
bool addAndAwait(varmo::test::ControllerHarness& harness, std::vector<std::string> const& names) {
    auto& delegate = harness.delegate();
    delegate.take();
    for (auto const& name : names) {
        harness.controller().addView(harness.mapViewInfo(name, "map", 14));
    }
    return harness.pumpUntil([&] {
        std::size_t told = 0;
        for (auto const& call : delegate.calls) {
            told += call.rfind("addView", 0) == 0 ? 1 : 0;
        }
        return told == names.size();
    }) && std::count_if(delegate.calls.begin(), delegate.calls.end(), [](std::string const& call) {
        return call.rfind("addViewSucceeded", 0) == 0;
    }) == static_cast<std::ptrdiff_t>(names.size());
}

// A host's second map beside the harness's: container, controller and a
// delegate of its own, one view built, then all of it destroyed.
bool anotherEngine(varmo::test::ControllerHarness& harness) {
    auto container = std::make_shared<varmo::bridge::QMViewContainer>(varmo::platform::Rect{{0.0, 0.0}, {256.0, 256.0}});
    auto delegate = std::make_shared<varmo::test::RecordingControllerDelegate>();
    bool built = false;
    {
        varmo::bridge::QMController controller(container);
        controller.setDelegate(delegate);
        if (controller.prepareEngine()) {
            controller.activateEngine();
            controller.addView(harness.mapViewInfo("v2", "map", 14));
            for (int frame = 0; frame < 20000 && !delegate->toldOfView(); ++frame) {
                varmo::base::time::ManualClock::advance(std::chrono::milliseconds(16));
                varmo::test::container::tick(*container->renderView());
                std::this_thread::yield();
            }
            built = delegate->saw("addViewSucceeded v2");
        }
    }
    container.reset();
    return built;
}

int main(int argc, char** argv) {
    std::string const mode = argc > 2 ? argv[2] : "view";
    int const defaultCycles = mode == "views" ? 100 : mode == "restart" || mode == "engines" ? 500 : 10000;
    int const cycles = argc > 1 ? std::atoi(argv[1]) : defaultCycles;
    varmo::test::ControllerHarness harness;
    varmo::test::ControllerHarness::Options options;
    options.frame = {{0.0, 0.0}, {256.0, 256.0}};
    options.addMapView = false;
    std::string why;
    bool const known = mode == "view" || mode == "views" || mode == "restart" || mode == "engines";
    if (cycles <= 0 || !known || !harness.start(options, why)) {
        std::fprintf(stderr, "%s: %s\n", argv[0],
                     cycles <= 0 || !known ? "usage: varmo_view_cycle_run [N] [view|views|restart|engines]" : why.c_str());
        return 1;
    }
    auto& controller = harness.controller();
    std::vector<std::string> names;
    for (int v = 0; v < (mode == "views" ? 10 : 1); ++v) {
        names.push_back(mode == "views" ? "v" + std::to_string(v) : "v2");
    }
    if (mode == "restart" && !addAndAwait(harness, names)) {
        std::fprintf(stderr, "%s: the first view was not made\n", argv[0]);
        return 1;
    }
    std::printf("cycles 0 resident_mb %.1f heap_mb %.1f\n", residentKb() / 1024.0, heapKb() / 1024.0);
    auto const report = [cycles](int i) {
        if (i % (cycles >= 10 ? cycles / 10 : 1) == 0) {
            std::printf("cycles %d resident_mb %.1f heap_mb %.1f\n", i, residentKb() / 1024.0, heapKb() / 1024.0);
            std::fflush(stdout);
        }
    };
    for (int i = 1; i <= cycles; ++i) {
        if (mode == "engines") {
            if (!anotherEngine(harness)) {
                std::fprintf(stderr, "%s: cycle %d: the other engine's view was not made\n", argv[0], i);
                return 1;
            }
            harness.pumpFrames(1);
            report(i);
            continue;
        }
        if (mode == "restart") {
            controller.pauseEngine();
            controller.resetEngine();
            if (!controller.prepareEngine()) {
                std::fprintf(stderr, "%s: cycle %d: the engine did not start again\n", argv[0], i);
                return 1;
            }
            controller.activateEngine();
        }
        if (!addAndAwait(harness, names)) {
            std::fprintf(stderr, "%s: cycle %d: the views were not made\n", argv[0], i);
            return 1;
        }
        if (mode != "restart") {
            for (auto const& name : names) {
                controller.removeView(name);
            }
            harness.drainCommands();
            harness.pumpFrames(1);
        }
        report(i);
    }
    return 0;
}
