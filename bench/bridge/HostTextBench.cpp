// What a host's information window costs the frame that makes it when its
// text is a mebibyte long, beside the same window with a page (4 KiB) of
// text, its floor: the host adds the window through the public API and the
// engine runs frames until the window is built and shown. A map view built
// through the controller (headless OpenGL ES container, the sample map over
// TLS, frames on the test clock so that none waits for its time). The counter shownAddedMB is the most the process's
// resident memory stood above what it held before the row's runs while a
// window was shown (read after each window is built); framesPerWindow the
// frames run until a window was built. The frames' own cost switches between
// two levels from one repetition to the next, in either row alike: compare
// the rows with interleaved repetitions.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "WorldOfMain.h"
#include "bridge/SolidHostImage.h"
#include "geometry/RatioReporter.h"
#include "support/ControllerHarness.h"
#include "support/Prose.h"
#include "varmo/api/gui/GuiComponents.h"
#include "varmo/api/gui/GuiLayers.h"
#include "varmo/api/gui/GuiManager.h"
#include "varmo/api/gui/InfoWindow.h"
#include "varmo/api/label/LabelStyles.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/MapGuiManager.h"
#include "varmo/app/api/gui/GuiLayers.h"
#include "varmo/app/api/gui/InfoWindow.h"
#include "varmo/content/IContentManager.h"
#include "varmo/view/IRenderView.h"

namespace {

using namespace varmo;

constexpr double kWarmUpSeconds = 1.0;

struct World {
    test::ControllerHarness harness;
    std::shared_ptr<sdk::VarmoMap> map;
    std::shared_ptr<app::api::MapGuiManager> guis;
    std::string error;

    World() {
        // glibc maps each block past its mmap threshold afresh, and raises
        // the threshold to the size of the first such block freed: the row
        // that frees a mebibyte first would then take its window images from
        // memory already touched, the other from new pages (on this kind of
        // virtual machine 25-40 us each). One fixed threshold for both rows.
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        test::ControllerHarness::Options options;
        // Frames run as soon as they are asked for: the rows time the work of
        // the frames that build a window, not the wait for the next frame.
        options.manualClock = true;
        options.folder = "host-text-bench";
        if (!harness.start(options, error)) {
            return;
        }
        map = harness.map();
        auto const engine = harness.engine();
        auto const view = engine->getRenderView("map");
        guis = app::api::MapGuiManager::Get(engine.get(), view.get());
        // The rows measure windows, not the map's first tiles arriving.
        harness.pumpUntil([&] {
            auto const& content = view->getContentManager();
            return content && content->getPendingCount() == 0;
        });
        harness.pumpFrames(60);
    }
};

bench::WorldOfMain<World> theWorld;

// A field of the process's status in /proc, in kB.
long statusKb(char const* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    std::string const key = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::stol(line.substr(key.size()));
        }
    }
    return 0;
}

void windowOfText(benchmark::State& state, std::size_t bytes) {
    World& world = theWorld.get();
    if (!world.map || !world.guis) {
        state.SkipWithError(("no map view: " + world.error).c_str());
        return;
    }
    auto const layer = world.map->getGuiManager()->infoWindowLayer();
    auto const& engineLayer = dynamic_cast<app::api::gui::InfoWindowLayer&>(*world.guis->getInfoWindowLayer());
    auto const [longitude, latitude] = world.harness.siteCentre();
    std::string const text = test::prose(bytes);
    long const before = statusKb("VmRSS");
    long most = before;
    int made = 0;
    double frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string const name = "text" + std::to_string(++made);
        auto const window = sdk::InfoWindow::create(name);
        auto const label = sdk::GuiText::create("text");
        label->addText(text, sdk::TextStyle::create(28, {0.0, 0.0, 0.0, 1.0}));
        auto const body = sdk::GuiImage::create("body");
        body->setImage(test::solidHostImage(8, 8, 0xF0F0F0FFu));
        body->setImageSize({320, 80});
        body->setChild(label);
        window->setBody(body);
        window->setPosition(sdk::MapPoint::create(longitude, latitude));
        state.ResumeTiming();

        layer->addInfoWindow(window);
        bool const built = world.harness.pumpUntil([&] {
            ++frames;
            auto const found = engineLayer.getInfoWindows().find("iw_" + name);
            return found != engineLayer.getInfoWindows().end() &&
                   (found->second->isEnable() || found->second->isInitializeFailed());
        });

        state.PauseTiming();
        if (!built) {
            state.SkipWithError("the window was not built");
            break;
        }
        most = std::max(most, statusKb("VmRSS"));
        layer->removeInfoWindow(window);
        world.harness.pumpFrames(2);
        state.ResumeTiming();
    }
    state.counters["framesPerWindow"] = frames / static_cast<double>(state.iterations());
    state.counters["shownAddedMB"] = static_cast<double>(most - before) / 1024.0;
    state.SetItemsProcessed(state.iterations());
}

void BM_InfoWindowTextPage(benchmark::State& state) { windowOfText(state, 4096); }
BENCHMARK(BM_InfoWindowTextPage)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUpSeconds);

void BM_InfoWindowTextMebibyte(benchmark::State& state) { windowOfText(state, std::size_t{1} << 20); }
BENCHMARK(BM_InfoWindowTextMebibyte)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUpSeconds);

}  // namespace

int main(int argc, char** argv) {
    return varmo::bench::runWithRatios(argc, argv, {{"BM_InfoWindowTextMebibyte", "BM_InfoWindowTextPage"}},
                                       [] { theWorld.end(); });
}
