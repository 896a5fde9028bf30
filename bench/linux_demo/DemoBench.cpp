// The demo host, headless at 1280x720, each figure beside its floor in this
// binary:
//  - a start of the demo program in a new process, as scripts/demo.sh starts
//    it: on the sample coast (the sample-data tool's tiles and documents)
//    served by nginx over TLS, at the dataset's start camera; from its
//    launch to the engine's drawn-and-idle event, cold (an empty disk cache
//    at every start) and warm (the cache the previous start filled), with
//    launch to the first drawn frame and to the first frame with map content
//    beside it as counters, against making a bare EGL context and
//    framebuffer of the same size, clearing it and reading it back once;
//  - one frame of a scripted pan (a touch moving four points a frame) on
//    the fixture writer's small sample map, its drawing and showing as the
//    host's frame log measures them, against a bare clear and read-back of
//    the same size.

#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "DemoHost.h"
#include "ServedDemoHome.h"
#include "WorldOfMain.h"
#include "fixtures/MapSample.h"
#include "geometry/RatioReporter.h"
#include "graphics/gles/OffscreenBenchSupport.h"
#include "sampledata/Documents.h"
#include "sampledata/SampleCoast.h"
#include "support/ChildProcess.h"
#include "support/NginxServer.h"
#include "support/ScopedTempDir.h"
#include "varmo/bridge/container/GLMapContainer.h"
#include "varmo/bridge/container/QMViewContainer.h"
#include "varmo/platform/HostInput.h"
#include "varmo/platform/egl/HeadlessGlSurface.h"

namespace {

using namespace varmo;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// The site of the starts: the sample coast, as scripts/demo.sh serves it.
constexpr char kCoastFolder[] = "coast/";

// The served sample maps and the host's folders, for the whole run: the
// fixture writer's small map at the root, and the sample coast with its
// start camera (dataset.json) under kCoastFolder.
struct World : bench::ServedDemoHome {
    std::string startCentre;
    std::string startLevel;

    World() : ServedDemoHome("varmo-demo-bench") {
        if (!server) {
            return;
        }
        fixtures::writeMapSampleSet(server->docRoot(), site);
        try {
            auto const set = sampledata::buildSampleSet(sampledata::findDataFolder());
            auto files = sampledata::outputFiles(set);
            auto const icons = sampledata::readFile(std::filesystem::path(VARMO_DEMO_RESOURCES) /
                                                    "assets/svc/images/symbols/poi_icons.png");
            for (auto& file : sampledata::documentFiles(sampledata::sampleDocuments(
                     site + kCoastFolder, icons, sampledata::defaultDocumentTemplates()))) {
                files.push_back(std::move(file));
            }
            auto const root = std::filesystem::path(server->docRoot()) / kCoastFolder;
            sampledata::writeOutput(files, root);
            // The start camera, read back as the script reads it.
            std::ifstream in(root / "dataset.json");
            std::string const dataset{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            std::smatch camera;
            std::regex const pattern(R"re("camera": \{[^}]*"lon": ([-0-9.]+), "lat": ([-0-9.]+), "level": ([0-9]+))re");
            if (!std::regex_search(dataset, camera, pattern)) {
                throw std::runtime_error("dataset.json names no start camera");
            }
            startCentre = camera[1].str() + "," + camera[2].str();
            startLevel = camera[3].str();
        } catch (std::exception const& e) {
            error = std::string("the sample coast: ") + e.what();
            server.reset();
        }
    }

    demo::DemoOptions options() const { return offscreenOptions(kWidth, kHeight, "v1/view/Z4Rv2/"); }
};

bench::WorldOfMain<World> theWorld;

World& world() {
    return theWorld.get();
}

bool ready(benchmark::State& state) {
    if (!world().server) {
        state.SkipWithError(world().error.c_str());
        return false;
    }
    return true;
}

// Runs the host's loop until `done` or 30 s.
bool pumpUntil(demo::DemoHost& host, auto const& done) {
    auto const end = Clock::now() + std::chrono::seconds(30);
    while (!done() && !host.done() && Clock::now() < end) {
        host.runOnce(std::chrono::milliseconds(2));
    }
    return done();
}

// The figure a line of the demo's output ends in ("... <figure> ms after
// start"), after `label`; negative when the line is missing.
double figureAfter(std::string const& out, std::string const& label) {
    auto const at = out.find(label);
    return at == std::string::npos ? -1.0 : std::strtod(out.c_str() + at + label.size(), nullptr);
}

// One start of the demo program in a process of its own, headless, until
// the engine's drawn-and-idle event ends it: what a user waits for, from the
// process's launch. The manual time is launch to drawn and idle; counters
// say launch to the first drawn frame of the map and to the first frame with
// map content (more than the background).
void timeStarts(benchmark::State& state, bool cold) {
    if (!ready(state)) {
        return;
    }
    auto const cache = world().home.file("cache");
    auto const emptyCache = [&] {
        std::error_code ignored;
        std::filesystem::remove_all(cache, ignored);
        std::filesystem::create_directories(cache, ignored);
    };
    // scripts/demo.sh's arguments, but for the window and the frame log.
    std::vector<std::string> const argv{VARMO_DEMO_PROGRAM,
                                        "--offscreen",
                                        "--size",
                                        std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                        "--service",
                                        world().site + kCoastFolder + sampledata::kViewService,
                                        "--ca-file",
                                        world().server->caFile(),
                                        "--resources",
                                        VARMO_DEMO_RESOURCES,
                                        "--center",
                                        world().startCentre,
                                        "--level",
                                        world().startLevel,
                                        "--png",
                                        world().home.file("start.png")};
    struct Figures {
        double firstDrawnMs = 0.0;
        double contentMs = 0.0;
        double idleMs = 0.0;
    };
    auto const startOnce = [&](Figures& figures) {
        auto const launched = Clock::now();
        auto const run = test::runProcess(argv);
        if (run.exitCode != 0) {
            state.SkipWithError(("the demo exited " + std::to_string(run.exitCode) + ": " + run.err).c_str());
            return false;
        }
        double const startedNs = figureAfter(run.out, "varmo-demo: started at ");
        double const firstDrawn = figureAfter(run.out, "varmo-demo: first frame of the map ");
        double const content = figureAfter(run.out, "varmo-demo: first frame with map content ");
        double const idle = figureAfter(run.out, "varmo-demo: drawn and idle ");
        if (startedNs < 0.0 || firstDrawn < 0.0 || content < 0.0 || idle < 0.0) {
            state.SkipWithError(("the demo did not tell its figures: " + run.out).c_str());
            return false;
        }
        // Launch to the host's own start: loading, linking, static set-up.
        double const launchMs =
            (startedNs -
             static_cast<double>(
                 std::chrono::duration_cast<std::chrono::nanoseconds>(launched.time_since_epoch()).count())) /
            1e6;
        figures = {launchMs + firstDrawn, launchMs + content, launchMs + idle};
        return true;
    };
    Figures figures;
    if (!cold) {
        // Fills the disk cache once; every timed start then reads it.
        emptyCache();
        if (!startOnce(figures)) {
            return;
        }
    }
    Figures total;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            emptyCache();
            state.ResumeTiming();
        }
        if (!startOnce(figures)) {
            return;
        }
        total.firstDrawnMs += figures.firstDrawnMs;
        total.contentMs += figures.contentMs;
        state.SetIterationTime(figures.idleMs / 1000.0);
    }
    state.counters["first_drawn_ms"] =
        benchmark::Counter(total.firstDrawnMs, benchmark::Counter::kAvgIterations);
    state.counters["first_content_ms"] =
        benchmark::Counter(total.contentMs, benchmark::Counter::kAvgIterations);
}

// Every start with an empty disk cache: everything is downloaded.
void BM_DemoStartCold(benchmark::State& state) { timeStarts(state, true); }
BENCHMARK(BM_DemoStartCold)->UseManualTime()->Unit(benchmark::kMillisecond);

// Every start over the cache the previous start filled.
void BM_DemoStartWarm(benchmark::State& state) { timeStarts(state, false); }
BENCHMARK(BM_DemoStartWarm)->UseManualTime()->Unit(benchmark::kMillisecond);

// A bare framebuffer of the demo's size on its own context.
struct BareTarget {
    std::shared_ptr<platform::GlSurface> surface;
    GLuint framebuffer = 0;
    GLuint colour = 0;
    std::vector<unsigned char> pixels = std::vector<unsigned char>(std::size_t(kWidth) * kHeight * 4);

    BareTarget() : surface(bridge::GLMapContainer::headlessSurfaces()({kWidth, kHeight})) {
        surface->makeCurrent();
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, kWidth, kHeight);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0.95f, 0.94f, 0.91f, 1.0f);
    }
    ~BareTarget() {
        surface->makeCurrent();
        glDeleteRenderbuffers(1, &colour);
        glDeleteFramebuffers(1, &framebuffer);
    }
    void clearAndReadBack() {
        glClear(GL_COLOR_BUFFER_BIT);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
};

// The floor of the start: a context and framebuffer made, cleared and read
// back once.
void BM_BareFirstClearAndReadBack(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    for (auto _ : state) {
        auto const began = Clock::now();
        BareTarget target;
        target.clearAndReadBack();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - began).count());
    }
}
BENCHMARK(BM_BareFirstClearAndReadBack)->UseManualTime()->Unit(benchmark::kMillisecond);

platform::TouchEvent touch(platform::TouchPhase phase, double x, double y) {
    platform::HostTouch one;
    one.id = 1;
    one.phase = phase;
    one.position = {x, y};
    return {phase, {one}, {one}};
}

void BM_DemoScriptedPanFrame(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    demo::DemoHost host(world().options());
    if (host.start() != demo::kExitDone || !pumpUntil(host, [&] { return host.settled(); })) {
        state.SkipWithError("the map was not drawn");
        return;
    }
    auto& container = *host.container();
    double x = kWidth / 2.0;
    double const y = kHeight / 2.0;
    double step = 4.0;
    container.touchEvent(touch(platform::TouchPhase::Began, x, y));
    for (auto _ : state) {
        // Back and forth, so that the site stays in view.
        if (x > kWidth * 0.75 || x < kWidth * 0.25) {
            step = -step;
        }
        x += step;
        container.touchEvent(touch(platform::TouchPhase::Moved, x, y));
        int const drawn = host.drawnFrames();
        if (!pumpUntil(host, [&] { return host.drawnFrames() > drawn; })) {
            state.SkipWithError("the pan drew no frame");
            break;
        }
        auto const& last = host.frameLog().entries().back();
        state.SetIterationTime((last.renderMs + last.presentMs) / 1000.0);
    }
    container.touchEvent(touch(platform::TouchPhase::Ended, x, y));
}
BENCHMARK(BM_DemoScriptedPanFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor of a frame: a bare clear and read-back of the same size.
void BM_BareClearAndReadBack(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    BareTarget target;
    for (int i = 0; i < 10; ++i) {
        target.clearAndReadBack();
    }
    for (auto _ : state) {
        auto const began = Clock::now();
        target.clearAndReadBack();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - began).count());
    }
}
BENCHMARK(BM_BareClearAndReadBack)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    varmo::bench::RatioReporter reporter({{"BM_DemoStartCold", "BM_BareFirstClearAndReadBack"},
                                          {"BM_DemoStartWarm", "BM_BareFirstClearAndReadBack"},
                                          {"BM_DemoScriptedPanFrame", "BM_BareClearAndReadBack"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    theWorld.end();
    benchmark::Shutdown();
    return 0;
}
