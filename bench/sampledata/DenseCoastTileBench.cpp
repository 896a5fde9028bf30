// The sample coast's densest vector tile (level 12: one 256-pixel tile holds
// most of the square) through the tile importer with the coast's own line and
// area styles, as a content worker runs it:
// - warm: on a thread that imported it before, so the heap it grows into is
//   already there;
// - fresh: once on a new thread whose own heap has not grown yet, what the
//   first import of the tile on a content worker pays. Each iteration starts
//   a thread and keeps it alive until the end, so the next one cannot take
//   over its heap. Its time is the import's real time, with the thread's CPU
//   time beside it (cpu_ms); run it before anything else in the process grew
//   (alone: --benchmark_filter=Fresh).
// Counters of both: the page faults of an import (faults) and the vertices,
// indices and blocks of the built tile.
//
// Run pinned: taskset -c 3 varmo_dense_coast_tile_bench --benchmark_repetitions=5

#include <benchmark/benchmark.h>
#include <json/json.h>
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DataPaths.h"
#include "MeshCounters.h"
#include "SampleCoastSupport.h"
#include "geometry/serialization/ImporterTestSupport.h"
#include "sampledata/Documents.h"
#include "scene/TileFixture.h"
#include "varmo/common/Log.h"
#include "varmo/common/SystemLog.h"
#include "varmo/geometry/builder/StyleBuilder.h"
#include "varmo/geometry/factory/SerializationFactory.h"
#include "varmo/geometry/serialization/IImporter.h"
#include "varmo/geometry/serialization/w8q/TileShapeDataBase.h"
#include "varmo/geometry/style/IStylesSet.h"

namespace {

using namespace varmo;
namespace coast = varmo::test::sample_coast;

constexpr char kSet[] = "coast";
// The tile that holds most of the square at level 12: column 2003, row 1367.
constexpr scene::terrain::TileKey kKey{12, 1367, 2003};

class QuietLog final : public common::SystemLog {
public:
    bool isEnabled(common::LogLevel) const override { return false; }
    void write(common::LogLevel, std::string const&, std::string const&) override {}
};

struct Rig {
    scene::testing::TileFixture tiles{coast::mapTerrain()};
    std::shared_ptr<test::serialization::StyleOnlyGeometryManager> geometry;
    std::vector<std::uint8_t> bytes;
    std::string error;

    Rig() {
        common::SystemLog::install(std::make_shared<QuietLog>());
        geometry = std::make_shared<test::serialization::StyleOnlyGeometryManager>(tiles.view);
        tiles.view.setGeometryManager(geometry);
        std::ifstream document(sampledata::defaultDocumentTemplates() / "vector.json");
        Json::Value root;
        std::string errors;
        if (!Json::parseFromStream(Json::CharReaderBuilder(), document, &root, &errors)) {
            error = "the coast's vector style does not parse: " + errors;
            return;
        }
        auto styles = geometry::builder::StyleBuilder::BuildStylesSet(geometry::builder::ViewStyleParameters{},
                                                                       root, 1.0f)
                          .first;
        styles->setName(kSet);
        geometry->getStyleManager()->addStylesSet(styles);
        auto const file = coast::outputFolder() / "vector/12/2003/1367.w8q";
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (bytes.empty()) {
            error = "no " + file.string() + ": run the sample-coast tool first";
        }
    }
    ~Rig() { tiles.view.setGeometryManager(nullptr); }

    std::shared_ptr<geometry::serialization::IShapeData> import() {
        auto importer = geometry::factory::SerializationFactory::CreateW8qImporter(tiles.view, kKey, kSet);
        importer->import(test::serialization::byteArrayOf(bytes), nullptr);
        return importer->getShapeData();
    }

    static Rig& Get() {
        static Rig rig;
        return rig;
    }
};

// False, with the benchmark's error set, when the tile did not build.
bool count(benchmark::State& state, std::shared_ptr<geometry::serialization::IShapeData> const& shape) {
    auto data = std::dynamic_pointer_cast<geometry::serialization::w8q::VectorShapeData>(shape);
    if (!data || data->getMeshes().empty()) {
        state.SkipWithError("the tile did not build");
        return false;
    }
    bench::reportMeshCounters(state, *data);
    return true;
}

double threadCpuMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

long threadFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

void BM_ImportDenseCoastTileWarm(benchmark::State& state) {
    Rig& rig = Rig::Get();
    if (!rig.error.empty()) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    std::shared_ptr<geometry::serialization::IShapeData> shape = rig.import();
    long const faults0 = threadFaults();
    for (auto _ : state) {
        shape.reset();
        shape = rig.import();
        benchmark::DoNotOptimize(shape.get());
    }
    double const faults = double(threadFaults() - faults0);
    if (!count(state, shape)) return;
    state.counters["faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ImportDenseCoastTileWarm)->Unit(benchmark::kMillisecond);

// Threads that imported once and wait for the end, each keeping its heap.
class Parked {
public:
    ~Parked() {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _done = true;
        }
        _wake.notify_all();
        for (auto& thread : _threads) thread.join();
    }

    template <class Work>
    void run(Work work) {
        std::mutex mutex;
        std::condition_variable finished;
        bool ran = false;
        _threads.emplace_back([&, work] {
            work();
            {
                std::lock_guard<std::mutex> lock(mutex);
                ran = true;
            }
            finished.notify_one();
            std::unique_lock<std::mutex> lock(_mutex);
            _wake.wait(lock, [this] { return _done; });
        });
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [&] { return ran; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _done = false;
    std::vector<std::thread> _threads;
};

void BM_ImportDenseCoastTileFresh(benchmark::State& state) {
    Rig& rig = Rig::Get();
    if (!rig.error.empty()) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    Parked parked;
    double cpu = 0, faults = 0;
    std::shared_ptr<geometry::serialization::IShapeData> shape;
    for (auto _ : state) {
        double elapsed = 0;
        parked.run([&] {
            shape.reset();
            double const cpu0 = threadCpuMilliseconds();
            long const faults0 = threadFaults();
            auto const start = std::chrono::steady_clock::now();
            shape = rig.import();
            elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            cpu += threadCpuMilliseconds() - cpu0;
            faults += double(threadFaults() - faults0);
        });
        state.SetIterationTime(elapsed);
    }
    if (!count(state, shape)) return;
    state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.counters["faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ImportDenseCoastTileFresh)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
