// Baking a document-sized per-level palette against a memset of an image of
// the same size (the floor of any bake), and a style lookup through manager,
// set and group against a bare hash-table find; ends with the ratios. The set's lock is held for
// the whole bake, so the bake figure is also the longest a render-thread
// lookup of that set can wait.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "RatioReporter.h"
#include "support/TestRenderView.h"
#include "varmo/geometry/factory/StyleFactory.h"
#include "varmo/geometry/style/IStyleManager.h"
#include "varmo/geometry/style/IStyles.h"
#include "varmo/geometry/style/IStylesSet.h"
#include "varmo/image/ImageData.h"

namespace {

using namespace varmo::geometry::style;
using varmo::geometry::factory::StyleFactory;

constexpr unsigned int kStyles = 2000;
constexpr int kLevels = 21;
constexpr int kDashes = 8;

std::vector<DashStyleData> documentDashes() {
    std::vector<DashStyleData> dashes;
    for (int k = 0; k < kDashes; ++k) {
        DashStyleData d;
        d.dashArray = {static_cast<std::uint8_t>(4 + k), 2, static_cast<std::uint8_t>(3 + k), 2};
        d.flag = 1;
        d.scale = 2;
        dashes.push_back(d);
    }
    return dashes;
}

std::shared_ptr<IStyles> documentGroup(std::vector<DashStyleData> const& dashes) {
    auto group = StyleFactory::CreatePalletePerLevelStyles("lines", 0, kLevels - 1, dashes);
    for (unsigned int id = 0; id < kStyles; ++id) {
        std::vector<StyleData> levels(kLevels);
        for (int level = 0; level < kLevels; ++level) {
            auto& d = levels[static_cast<std::size_t>(level)];
            d.color = varmo::image::Color(0x20406000u + id * 0x100u + 0xFFu);
            d.width = 1.0f + static_cast<float>(level) * 0.5f;
            d.strokeWidth = static_cast<float>(id % 3);
            d.strokeColor = varmo::image::Color(0x101010FFu);
            d.dashId = static_cast<int>(id % (kDashes + 1));
        }
        group->addStyle(id, StyleFactory::CreatePalletePerLevelStyle(levels));
    }
    return group;
}

void BM_BakeDocumentPalette(benchmark::State& state) {
    auto const dashes = documentDashes();
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto group = documentGroup(dashes);
        state.ResumeTiming();
        group->build();
        bytes = group->getImage()->getLength();
        benchmark::DoNotOptimize(group->getImage().get());
        state.PauseTiming();
        group.reset();
        state.ResumeTiming();
    }
    state.counters["image_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BakeDocumentPalette)->Unit(benchmark::kMicrosecond);

void BM_MemsetSameImage(benchmark::State& state) {
    // The size the bake above makes: 2048 x 128 RGBA8888.
    varmo::image::ImageData image(2048u, 128u, varmo::image::PixelFormat::RGBA8888);
    for (auto _ : state) {
        std::memset(image.getBuffer(), 0xFF, image.getLength());
        benchmark::DoNotOptimize(image.getBuffer());
        benchmark::ClobberMemory();
    }
    state.counters["image_bytes"] = static_cast<double>(image.getLength());
}
BENCHMARK(BM_MemsetSameImage)->Unit(benchmark::kMicrosecond);

// A bake makes a new image every time: the fresh pages are part of its floor.
void BM_NewImageAndMemset(benchmark::State& state) {
    for (auto _ : state) {
        varmo::image::ImageData image(2048u, 128u, varmo::image::PixelFormat::RGBA8888);
        std::memset(image.getBuffer(), 0xFF, image.getLength());
        benchmark::DoNotOptimize(image.getBuffer());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_NewImageAndMemset)->Unit(benchmark::kMicrosecond);

struct LookupWorld {
    varmo::test::TestRenderView view;
    std::shared_ptr<IStyleManager> manager = StyleFactory::CreateStyleManager(view);
    std::unordered_map<unsigned int, std::shared_ptr<IStyle>> bare;

    LookupWorld() {
        manager->initialize();
        auto set = StyleFactory::CreateStylesSet();
        set->setName("city");
        set->initialize();
        auto group = StyleFactory::CreatePalletePerLevelStyles("roads", 0, kLevels - 1, {});
        for (unsigned int id = 0; id < 64; ++id) {
            auto style = StyleFactory::CreatePalletePerLevelStyle(std::vector<StyleData>(kLevels));
            group->addStyle(id, style);
            bare.emplace(id, style);
        }
        set->addStyles(group);
        manager->addStylesSet(set);
    }
};

LookupWorld& world() {
    static LookupWorld shared;
    return shared;
}

// How much of a core a thread had while it ran its iterations: the CPU
// column is what one lookup costs, the real time per lookup in a thread is
// that over this share.
class CoreShare {
public:
    CoreShare() : _cpu(threadCpuSeconds()), _wall(std::chrono::steady_clock::now()) {}

    void report(benchmark::State& state) const {
        double const cpu = threadCpuSeconds() - _cpu;
        double const wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - _wall).count();
        if (wall > 0) {
            state.counters["core_share"] = benchmark::Counter(cpu / wall, benchmark::Counter::kAvgThreads);
        }
    }

private:
    static double threadCpuSeconds() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    }

    double _cpu;
    std::chrono::steady_clock::time_point _wall;
};

void BM_StyleLookupThroughManager(benchmark::State& state) {
    auto& w = world();
    std::string const setName = "city";
    std::string const groupName = "roads";
    unsigned int id = static_cast<unsigned int>(state.thread_index());
    for (int warm = 0; warm < 10000; ++warm) {
        benchmark::DoNotOptimize(w.manager->getStylesSet(setName)->getStyles(groupName)->getStyle(id & 63u).get());
    }
    CoreShare share;
    for (auto _ : state) {
        auto const set = w.manager->getStylesSet(setName);
        auto const group = set->getStyles(groupName);
        benchmark::DoNotOptimize(group->getStyle(id & 63u).get());
        ++id;
    }
    share.report(state);
}
BENCHMARK(BM_StyleLookupThroughManager)->Threads(1)->Threads(4);

void BM_BareUnorderedMapFind(benchmark::State& state) {
    auto& w = world();
    unsigned int id = static_cast<unsigned int>(state.thread_index());
    for (unsigned int warm = 0; warm < 10000; ++warm) benchmark::DoNotOptimize(w.bare.find(warm & 63u));
    CoreShare share;
    for (auto _ : state) {
        benchmark::DoNotOptimize(w.bare.find(id & 63u)->second.get());
        ++id;
    }
    share.report(state);
}
BENCHMARK(BM_BareUnorderedMapFind)->Threads(1)->Threads(4);

}  // namespace

int main(int argc, char** argv) {
    // Until a process starts its first thread, the standard library counts
    // shared-pointer references without atomic instructions; an engine
    // always has its workers, so the one-thread runs must not take that path.
    std::thread([] {}).join();
    return varmo::bench::runWithRatios(argc, argv, {{"BM_BakeDocumentPalette", "BM_NewImageAndMemset"},
                                                    {"BM_StyleLookupThroughManager", "BM_BareUnorderedMapFind"}});
}
