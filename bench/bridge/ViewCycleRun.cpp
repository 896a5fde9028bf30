// A host adding and removing a view again and again on one engine: the
// view "v2" (256x256, headless, the sample map over TLS) is added, its
// addViewSucceeded awaited and the view removed, N times (default 10,000).
// Not a Google Benchmark: one run per process, so that its resident memory
// is the engine's. It prints the resident set (after malloc_trim) at the
// start and after every tenth of the cycles.
//
//   varmo_view_cycle_run [N]
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/ControllerHarness.h"

namespace {

long residentKb() {
    malloc_trim(0);
    std::ifstream in("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    in >> pages >> resident;
    return resident * 4;
}

}  // namespace

int main(int argc, char** argv) {
    int const cycles = argc > 1 ? std::atoi(argv[1]) : 10000;
    varmo::test::ControllerHarness harness;
    varmo::test::ControllerHarness::Options options;
    options.frame = {{0.0, 0.0}, {256.0, 256.0}};
    std::string why;
    if (cycles <= 0 || !harness.start(options, why)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], cycles <= 0 ? "usage: varmo_view_cycle_run [N]" : why.c_str());
        return 1;
    }
    auto& controller = harness.controller();
    auto& delegate = harness.delegate();
    std::printf("cycles 0 resident_mb %.1f\n", residentKb() / 1024.0);
    for (int i = 1; i <= cycles; ++i) {
        delegate.take();
        controller.addView(harness.mapViewInfo("v2", "map", 14));
        if (!harness.pumpUntil([&] { return delegate.toldOfView(); }) || !delegate.saw("addViewSucceeded v2")) {
            std::fprintf(stderr, "%s: cycle %d: the view was not made\n", argv[0], i);
            return 1;
        }
        controller.removeView("v2");
        harness.drainCommands();
        harness.pumpFrames(1);
        if (i % (cycles >= 10 ? cycles / 10 : 1) == 0) {
            std::printf("cycles %d resident_mb %.1f\n", i, residentKb() / 1024.0);
            std::fflush(stdout);
        }
    }
    return 0;
}
