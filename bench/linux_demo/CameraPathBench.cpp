// A fixed camera path over the sample coast (the sample-data tool's tiles and
// documents, centred on its national-grid square), replayed by the demo host
// headless at 1280x720 (nginx over TLS, llvmpipe): at levels 12, 15 and 17,
// with the map turned by 30° and tilted by 40°, a pan of `kPanFrames` frames east
// and as many back, then a zoom out by one level and back in over
// `kZoomFrames` frames. The camera is set once a frame, so every frame of
// the path draws. Each row's first pass loads what the path shows and is not
// timed; every iteration after it is one pass.
//
// The time is a frame's drawing and showing as the host's frame log
// measures them (p50_ms is the median frame); the counters are per drawn
// frame:
//  - cpu_ms: the render thread's CPU time (its thread clock, host loop
//    included), split by the engine's frame profile into its stages
//    (commands, scene_update, content_delivery, collection, label_placement,
//    label_building, passes, other, each "<stage>_ms");
//  - gl_ms: the render thread's CPU time inside the GL calls in which the
//    driver works (its thread clock around each draw, upload, clear, flush
//    and read-back of the profile's driver table: llvmpipe shades vertices
//    and bins triangles on this thread; state calls are counted in gl_calls
//    but their time is the engine's), engine_ms the stages' sum without it:
//    the engine's own work; present_ms the host's swap and read-back (wall
//    time);
//  - llvmpipe_ms: CPU time of llvmpipe's rasteriser threads (their schedstat);
//  - draws, indices (each index runs the vertex shader once at most),
//    buffer_kb and texture_kb uploaded, and the same by the stage that
//    uploaded ("<stage>_buffer_kb", "<stage>_texture_kb", where not zero);
//  - zoom256: the zoom of 256-pixel tiles the level draws at (its scale at
//    the view's centre, untilted), the zoom a peer is set to.
// The floor is a bare clear and read-back of the same size in this binary.
//
// VARMO_PATH_LAYERS=1 prints after each level, to standard error, where its
// GL work comes from: per collection a pass drew, its draws, indices and the
// screens its meshes' ground extents cover (an upper bound of the fragments
// its fills shade per screen pixel), and per tile layer the tiles it drew by
// level and its stand-ins for loading tiles, all per frame.
//
// VARMO_PATH_FRAMES shortens the pan and the zoom (the smoke run uses it);
// VARMO_PATH_PNG=<folder> writes, after the loading pass, the frame at the
// path's start as level-<n>.png there, at the pan's far end as
// level-<n>-pan.png and one level out as level-<n>-out.png, for a read-back
// comparison of two builds; VARMO_FRAME_PROFILE=0 leaves the frame profile off (for a sampling
// profiler's run: the stage counters are then zero).

#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DataPaths.h"
#include "DemoHost.h"
#include "FrameSplitCounters.h"
#include "ServedDemoHome.h"
#include "WorldOfMain.h"
#include "geometry/RatioReporter.h"
#include "graphics/gles/OffscreenBenchSupport.h"
#include "sampledata/Documents.h"
#include "sampledata/SampleCoast.h"
#include "support/NginxServer.h"
#include "support/ScopedTempDir.h"
#include "varmo/api/view/CameraValues.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/base/time/FrameProfile.h"
#include "varmo/bridge/container/GLMapContainer.h"
#include "varmo/platform/egl/HeadlessGlSurface.h"

namespace {

using namespace varmo;
using Clock = std::chrono::steady_clock;
using base::time::FrameProfile;
using base::time::FrameStage;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// The camera's rotation and tilt (radians, as the SDK camera takes them).
constexpr double kHeading = 30.0 * 3.14159265358979323846 / 180.0;
constexpr double kTilt = 40.0 * 3.14159265358979323846 / 180.0;
// Screen pixels the pan moves a frame, at 256 pixels a tile.
constexpr double kPanPixelsPerFrame = 8.0;

int pathFrames(int full) {
    char const* text = std::getenv("VARMO_PATH_FRAMES");
    int const asked = text != nullptr ? std::atoi(text) : 0;
    return asked > 0 ? std::min(asked, full) : full;
}

struct World : bench::ServedDemoHome {
    demo::GeoPlace centre;

    World() : ServedDemoHome("varmo-camera-path") {
        if (!server) {
            return;
        }
        try {
            auto const set = sampledata::buildSampleSet(sampledata::findDataFolder());
            auto files = sampledata::outputFiles(set);
            auto const icons = sampledata::readFile(std::filesystem::path(VARMO_ASSET_ROOT) /
                                                    "svc/images/symbols/poi_icons.png");
            for (auto& file : sampledata::documentFiles(
                     sampledata::sampleDocuments(site, icons, sampledata::defaultDocumentTemplates()))) {
                files.push_back(std::move(file));
            }
            sampledata::writeOutput(files, server->docRoot());
            // The square's centre, as the dataset's start camera.
            double const x = (set.boxMin.x + set.boxMax.x) / 2.0;
            double const y = (set.boxMin.y + set.boxMax.y) / 2.0;
            double const pi = std::acos(-1.0);
            centre = {x / 6378137.0 * 180.0 / pi, (2.0 * std::atan(std::exp(y / 6378137.0)) - pi / 2.0) * 180.0 / pi};
        } catch (std::exception const& e) {
            error = std::string("the sample coast: ") + e.what();
            server.reset();
        }
    }

    demo::DemoOptions options(int level) const {
        demo::DemoOptions made = offscreenOptions(kWidth, kHeight, sampledata::kViewService);
        made.center = centre;
        // The repetitions, not the host, end the run.
        made.timeoutSeconds = 24.0 * 3600.0;
        made.level = level;
        return made;
    }
};

bench::WorldOfMain<World> theWorld;

World& world() {
    return theWorld.get();
}

bool pumpUntil(demo::DemoHost& host, auto const& done) {
    auto const end = Clock::now() + std::chrono::seconds(30);
    while (!done() && !host.done() && Clock::now() < end) {
        host.runOnce(std::chrono::milliseconds(2));
    }
    return done();
}

std::uint64_t threadCpuNs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::uint64_t(now.tv_sec) * 1'000'000'000u + std::uint64_t(now.tv_nsec);
}

// CPU time of this process's llvmpipe rasteriser threads.
std::uint64_t llvmpipeCpuNs() {
    std::uint64_t sum = 0;
    std::error_code ignored;
    for (auto const& task : std::filesystem::directory_iterator("/proc/self/task", ignored)) {
        std::string name;
        std::ifstream(task.path() / "comm") >> name;
        if (name.rfind("llvmpipe", 0) != 0) {
            continue;
        }
        std::uint64_t runNs = 0;
        std::ifstream(task.path() / "schedstat") >> runNs;
        sum += runNs;
    }
    return sum;
}

// One camera of the path.
struct Pose {
    double longitude = 0.0;
    double latitude = 0.0;
    double height = 0.0;
};

std::vector<Pose> makePath(demo::GeoPlace centre, int level, double height) {
    int const pan = pathFrames(60);
    int const zoom = pathFrames(30);
    double const degreesPerPixel = 360.0 / (256.0 * std::exp2(level));
    std::vector<Pose> path;
    for (int i = 1; i <= pan; ++i) {
        path.push_back({centre.longitude + i * kPanPixelsPerFrame * degreesPerPixel, centre.latitude, height});
    }
    for (int i = pan - 1; i >= 0; --i) {
        path.push_back({centre.longitude + i * kPanPixelsPerFrame * degreesPerPixel, centre.latitude, height});
    }
    for (int i = 1; i <= zoom; ++i) {
        path.push_back({centre.longitude, centre.latitude, height * std::exp2(double(i) / zoom)});
    }
    for (int i = zoom - 1; i >= 0; --i) {
        path.push_back({centre.longitude, centre.latitude, height * std::exp2(double(i) / zoom)});
    }
    return path;
}

// The zoom of 256-pixel tiles whose scale the view draws at its centre,
// before the path turns and tilts it: what a peer is set to for the same
// picture (bench/peer/qt_location_peer.py takes it).
double tileZoom(sdk::VarmoMap& map) {
    platform::Rect const rect = map.viewRect();
    double const x = rect.size.width / 2.0;
    double const y = rect.size.height / 2.0;
    double const span = rect.size.width / 10.0;
    auto const west = map.getPosition({x - span / 2.0, y});
    auto const east = map.getPosition({x + span / 2.0, y});
    if (!west || !east || rect.size.width <= 0.0) {
        return 0.0;
    }
    double const pixels = span * kWidth / rect.size.width;
    double const degreesPerPixel = (east->wgsCoord().longitude - west->wgsCoord().longitude) / pixels;
    return std::log2(360.0 / (256.0 * degreesPerPixel));
}

struct PassFigures {
    int frames = 0;
    double frameMsSum = 0.0;
    double presentMsSum = 0.0;
    std::vector<double> frameMs;
    std::uint64_t threadNs = 0;
    std::uint64_t llvmpipeNs = 0;
    FrameProfile::Totals profile;
    FrameProfile::LayerTable layers;
};

void addLayers(FrameProfile::LayerTable& total, FrameProfile::LayerTable const& pass) {
    for (auto const& [name, figures] : pass) {
        auto& row = total[name];
        row.draws += figures.draws;
        row.indices += figures.indices;
        row.screens += figures.screens;
        row.standIns += figures.standIns;
        for (std::size_t i = 0; i < row.tiles.size(); ++i) {
            row.tiles[i] += figures.tiles[i];
        }
    }
}

void printLayers(int level, FrameProfile::LayerTable const& layers, double frames) {
    std::fprintf(stderr, "level %d, per frame: collection draws indices screens | tiles by level, stand-ins\n", level);
    double screens = 0.0;
    for (auto const& [name, row] : layers) {
        std::string tiles;
        for (std::size_t i = 0; i < row.tiles.size(); ++i) {
            if (row.tiles[i] != 0) {
                tiles += " L" + std::to_string(i) + ":" + std::to_string(double(row.tiles[i]) / frames).substr(0, 5);
            }
        }
        if (row.standIns != 0) {
            tiles += " held:" + std::to_string(double(row.standIns) / frames).substr(0, 5);
        }
        screens += row.screens;
        std::fprintf(stderr, "  %-28s %8.1f %10.0f %7.2f |%s\n", name.c_str(), double(row.draws) / frames,
                     double(row.indices) / frames, row.screens / frames, tiles.c_str());
    }
    std::fprintf(stderr, "  screens covered by all tile meshes' extents: %.2f\n", screens / frames);
}

void setCamera(sdk::VarmoMap& map, Pose const& pose) {
    map.moveCamera(sdk::CameraUpdate::makeWithCameraPosition(sdk::CameraPosition::createWithHeight(
        sdk::MapPoint::create(pose.longitude, pose.latitude), pose.height, kHeading, kTilt)));
}

// Sets each camera of the path and waits for the frame that shows it.
bool runPath(demo::DemoHost& host, sdk::VarmoMap& map, std::vector<Pose> const& path, PassFigures* figures) {
    auto const profileBefore = FrameProfile::snapshot();
    auto const layersBefore = FrameProfile::layerSnapshot();
    std::uint64_t const threadBefore = threadCpuNs();
    std::uint64_t const llvmpipeBefore = llvmpipeCpuNs();
    for (Pose const& pose : path) {
        setCamera(map, pose);
        int const drawn = host.drawnFrames();
        if (!pumpUntil(host, [&] { return host.drawnFrames() > drawn; })) {
            return false;
        }
        auto const& last = host.frameLog().entries().back();
        figures->frameMs.push_back(last.renderMs + last.presentMs);
        figures->frameMsSum += last.renderMs + last.presentMs;
        figures->presentMsSum += last.presentMs;
        ++figures->frames;
    }
    figures->threadNs = threadCpuNs() - threadBefore;
    figures->llvmpipeNs = llvmpipeCpuNs() - llvmpipeBefore;
    figures->profile = FrameProfile::snapshot().since(profileBefore);
    figures->layers = FrameProfile::layersSince(FrameProfile::layerSnapshot(), layersBefore);
    return true;
}

void BM_CameraPath(benchmark::State& state) {
    if (!world().server) {
        state.SkipWithError(world().error.c_str());
        return;
    }
    int const level = static_cast<int>(state.range(0));
    // Before the engine makes its rendering context, which then takes the
    // profiling driver table.
    char const* profile = std::getenv("VARMO_FRAME_PROFILE");
    FrameProfile::setEnabled(profile == nullptr || std::string(profile) != "0");
    demo::DemoHost host(world().options(level));
    if (host.start() != demo::kExitDone || !pumpUntil(host, [&] { return host.settled(); })) {
        FrameProfile::setEnabled(false);
        state.SkipWithError("the map was not drawn");
        return;
    }
    auto const map = host.mapView();
    double const height = sdk::CameraUpdate::makeWithMapView(map)->cameraPosition()->height();
    double const zoom = tileZoom(*map);
    auto const path = makePath(world().centre, level, height);

    // The first pass loads what the path shows.
    PassFigures warm;
    if (!runPath(host, *map, path, &warm)) {
        FrameProfile::setEnabled(false);
        state.SkipWithError("the path drew no frame");
        return;
    }
    if (char const* folder = std::getenv("VARMO_PATH_PNG")) {
        // The start, the pan's far end and the zoom's farthest step, each
        // once what it shows has loaded; the timed passes then start from
        // the path's first camera as before.
        int const pan = pathFrames(60);
        int const zoom = pathFrames(30);
        std::string const stem = std::string(folder) + "/level-" + std::to_string(level);
        Pose const shots[] = {path.back(), path[std::size_t(pan - 1)], path[std::size_t(2 * pan + zoom - 1)]};
        char const* const names[] = {".png", "-pan.png", "-out.png"};
        for (std::size_t i = 0; i < std::size(shots); ++i) {
            // The path ends on its start: only the others move the camera.
            int const drawn = i == 0 ? -1 : host.drawnFrames();
            if (i != 0) {
                setCamera(*map, shots[i]);
            }
            pumpUntil(host, [&] { return host.drawnFrames() > drawn && host.settled(); });
            std::size_t const written = host.written().size();
            host.requestSnapshot(stem + names[i]);
            pumpUntil(host, [&] { return host.written().size() > written || !host.failures().empty(); });
        }
    }
    PassFigures total;
    for (auto _ : state) {
        PassFigures pass;
        if (!runPath(host, *map, path, &pass)) {
            state.SkipWithError("the path drew no frame");
            break;
        }
        state.SetIterationTime(pass.frameMsSum / 1000.0 / pass.frames);
        total.frames += pass.frames;
        total.presentMsSum += pass.presentMsSum;
        total.frameMs.insert(total.frameMs.end(), pass.frameMs.begin(), pass.frameMs.end());
        total.threadNs += pass.threadNs;
        total.llvmpipeNs += pass.llvmpipeNs;
        auto const& p = pass.profile;
        auto& t = total.profile;
        t.frames += p.frames;
        t.drawnFrames += p.drawnFrames;
        for (std::size_t i = 0; i < base::time::kFrameStageCount; ++i) {
            t.stageCpuNs[i] += p.stageCpuNs[i];
            t.stageGlNs[i] += p.stageGlNs[i];
            t.stageBufferBytes[i] += p.stageBufferBytes[i];
            t.stageTextureBytes[i] += p.stageTextureBytes[i];
        }
        t.glNs += p.glNs;
        t.glCalls += p.glCalls;
        t.draws += p.draws;
        t.indices += p.indices;
        t.bufferBytes += p.bufferBytes;
        t.textureBytes += p.textureBytes;
        addLayers(total.layers, pass.layers);
    }
    FrameProfile::setEnabled(false);
    if (total.frames == 0) {
        return;
    }
    double const frames = total.frames;
    auto const& p = total.profile;
    state.counters["frames"] = frames;
    state.counters["zoom256"] = zoom;
    state.counters["p50_ms"] = demo::FrameLog::percentile(total.frameMs, 50.0);
    state.counters["cpu_ms"] = double(total.threadNs) / 1e6 / frames;
    state.counters["present_ms"] = total.presentMsSum / frames;
    state.counters["llvmpipe_ms"] = double(total.llvmpipeNs) / 1e6 / frames;
    bench::reportFrameSplit(state, "", p);
    if (char const* layers = std::getenv("VARMO_PATH_LAYERS"); layers != nullptr && std::string(layers) == "1") {
        printLayers(level, total.layers, frames);
    }
    // Where the uploads come from: only stages that uploaded get a column.
    for (std::size_t i = 0; i < base::time::kFrameStageCount; ++i) {
        std::string const stage = base::time::frameStageName(FrameStage(i));
        if (p.stageBufferBytes[i] != 0) {
            state.counters[stage + "_buffer_kb"] = double(p.stageBufferBytes[i]) / 1024.0 / frames;
        }
        if (p.stageTextureBytes[i] != 0) {
            state.counters[stage + "_texture_kb"] = double(p.stageTextureBytes[i]) / 1024.0 / frames;
        }
    }
}
BENCHMARK(BM_CameraPath)->ArgName("level")->Arg(12)->Arg(15)->Arg(17)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor of a frame: a bare clear and read-back of the same size.
void BM_BareClearAndReadBack(benchmark::State& state) {
    if (!world().server) {
        state.SkipWithError(world().error.c_str());
        return;
    }
    auto const surface = bridge::GLMapContainer::headlessSurfaces()({kWidth, kHeight});
    surface->makeCurrent();
    GLuint framebuffer = 0;
    GLuint colour = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, kWidth, kHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glViewport(0, 0, kWidth, kHeight);
    std::vector<unsigned char> pixels(std::size_t(kWidth) * kHeight * 4);
    auto const clearAndReadBack = [&] {
        glClear(GL_COLOR_BUFFER_BIT);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    };
    for (int i = 0; i < 10; ++i) {
        clearAndReadBack();
    }
    for (auto _ : state) {
        auto const began = Clock::now();
        clearAndReadBack();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - began).count());
    }
    glDeleteRenderbuffers(1, &colour);
    glDeleteFramebuffers(1, &framebuffer);
}
// Under each level's name, so that the ratio lines pair them.
BENCHMARK(BM_BareClearAndReadBack)
    ->ArgName("level")
    ->Arg(12)
    ->Arg(15)
    ->Arg(17)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return varmo::bench::runWithRatios(argc, argv, {{"BM_CameraPath", "BM_BareClearAndReadBack"}},
                                       [] { theWorld.end(); });
}
