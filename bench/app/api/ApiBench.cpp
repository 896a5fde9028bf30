// The camera board's reads next to an uncontended mutex-guarded copy and the
// render view's own unproject, while a writer refreshes the board at 60 Hz;
// and API objects built through the object initializer next to the same
// number of bare background round trips of the engine.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DataPaths.h"
#include "WorldOfMain.h"
#include "geometry/RatioReporter.h"
#include "support/MapViewHarness.h"
#include "varmo/app/AppShareBoard.h"
#include "varmo/app/api/ApiObjectBase.h"
#include "varmo/app/api/AsyncApiObjectInitializer.h"
#include "varmo/app/api/IApiObject.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/view/IRenderView.h"

namespace {

using namespace varmo;
using app::AppShareBoard;

// The engine on the EGL host with one plain render view, its camera looking
// down from 1000 m, warmed up before any timing.
struct World {
    // Declared before the view, so on destruction the view's reference is dropped first and the
    // harness goes last.
    test::MapViewHarness harness;
    std::shared_ptr<view::IRenderView> view;
    std::string error;

    World() {
        test::MapViewHarness::Options options;
        options.assetRoot = VARMO_ASSET_ROOT;
        // On failure the constructor leaves early with the view null and the reason in the error
        // string; the benchmarks test for this and skip with that text.
        if (!harness.start(options, error)) {
            return;
        }
        view = harness.createView("bench");
        auto const& camera = view->getSceneManager()->getCamera();
        camera->getLense()->setNear(1.0);
        camera->getLense()->setFar(1e9);
        camera->setPosition({14135000.0, 4518000.0, 1000.0});
        camera->updateTransform();
        for (int i = 0; i < 30; ++i) {
            harness.frame();
        }
    }
    bool ready() const { return view != nullptr; }

    // Defined further down, because its body needs the global that holds the world, and that
    // global needs this type complete.
    static World& Get();
};

bench::WorldOfMain<World> theWorld;

World& World::Get() {
    return theWorld.get();
}

// The board over the world's view, refreshed at 60 Hz by its own thread as
// the render thread would after each camera rebuild.
struct BoardWithWriter {
    std::unique_ptr<AppShareBoard> board;
    std::atomic<bool> stop{false};
    std::thread writer;

    explicit BoardWithWriter(World& world) {
        // The harness keeps ownership of the engine: the empty deleter makes this shared pointer a
        // plain reference, so the world has to outlive the board.
        std::shared_ptr<app::IAppEngine> const engine(&world.harness.engine(), [](app::IAppEngine*) {});
        board = std::make_unique<AppShareBoard>(engine, world.view);
        // Started last, once the board exists, because the thread uses it at once. The lambda
        // captures this, so the object must stay at one address while the thread runs.
        writer = std::thread([this] {
            base::event::Event const rebuilt;
            auto next = std::chrono::steady_clock::now();
            // Relaxed order is enough, as the flag publishes no other data; the join in the
            // destructor does the synchronizing.
            while (!stop.load(std::memory_order_relaxed)) {
                board->onCameraTransformChanged(rebuilt);
                // The deadline advances by a fixed 1/60 s from the previous deadline, not from
                // now, so the time a refresh takes does not add up to drift. If it takes 2 ms, the
                // sleep is about 14.7 ms.
                next += std::chrono::microseconds(16667);
                std::this_thread::sleep_until(next);
            }
        });
    }
    // The flag must be set before the join, which would otherwise never return. The join can wait
    // out the rest of a sleep, about 17 ms, and it ends the thread before the board is destroyed.
    ~BoardWithWriter() {
        stop = true;
        writer.join();
    }
};

// Shared by all reader threads of a run. It stays null when the world failed to start, which the
// board benchmarks take as their sign to skip.
std::unique_ptr<BoardWithWriter> gBoard;

// Google Benchmark calls this before the run's threads start and the teardown after they have
// finished, so the pointer itself needs no lock. The writer thus exists only during the board's
// own rows and does not load the others.
void StartBoard(benchmark::State const& state) {
    if (state.thread_index() == 0 && World::Get().ready()) {
        gBoard = std::make_unique<BoardWithWriter>(World::Get());
    }
}
void StopBoard(benchmark::State const& state) {
    if (state.thread_index() == 0) {
        gBoard.reset();
    }
}

void BM_BoardGetCameraPosition(benchmark::State& state) {
    if (!gBoard) {
        state.SkipWithError(World::Get().error.c_str());
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(gBoard->board->getCameraPosition());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BoardGetCameraPosition)->Setup(StartBoard)->Teardown(StopBoard)->Threads(1)->Threads(4)->UseRealTime();

// The floor: the same copy under a mutex of the reading thread's own.
void BM_MutexGuardedPositionCopy(benchmark::State& state) {
    std::mutex mutex;
    AppShareBoard::Vector3 const position(14135000.0, 4518000.0, 1000.0);
    for (auto _ : state) {
        std::lock_guard<std::mutex> guard(mutex);
        AppShareBoard::Vector3 copy = position;
        benchmark::DoNotOptimize(copy);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MutexGuardedPositionCopy)->Threads(1)->Threads(4)->UseRealTime();

void BM_BoardUnproject(benchmark::State& state) {
    if (!gBoard) {
        state.SkipWithError(World::Get().error.c_str());
        return;
    }
    AppShareBoard::Ray ray;
    // Each thread has its own x, stepping through 0, 1, ... 250 and back to 0, so that successive
    // calls get different input. The render view's row uses the same sequence, which keeps the two
    // comparable.
    double x = 0;
    for (auto _ : state) {
        gBoard->board->unproject(&ray, {x, 100.0});
        benchmark::DoNotOptimize(ray);
        x = x < 250 ? x + 1 : 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BoardUnproject)->Setup(StartBoard)->Teardown(StopBoard)->Threads(1)->Threads(4)->UseRealTime();

// The peer: the view's unproject on the live camera, which only the render
// thread may call; from four threads it is read-only here, as nothing moves
// the camera.
void BM_RenderViewUnproject(benchmark::State& state) {
    World& world = World::Get();
    if (!world.ready()) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    view::IRenderView::Ray ray;
    double x = 0;
    for (auto _ : state) {
        world.view->unproject(&ray, {x, 100.0});
        benchmark::DoNotOptimize(ray);
        x = x < 250 ? x + 1 : 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderViewUnproject)->Threads(1)->Threads(4)->UseRealTime();

// The hooks are empty, so the row times the path to the enabled state and no work of the object's
// own.
class TrivialObject : public app::api::ApiObjectBase<app::api::IApiObject> {
public:
    using ApiObjectBase::ApiObjectBase;

protected:
    void _doInitialize() override {}
    void _doRelease() override {}
    void _doEnable() override {}
    void _doDisable() override {}
};

// Used by both rows below, so that their times and item rates cover the same amount of work.
constexpr int kObjects = 1000;

void BM_InitializeObjectsUntilEnabled(benchmark::State& state) {
    World& world = World::Get();
    if (!world.ready()) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    app::api::AsyncApiObjectInitializer initializer(&world.harness.engine());
    std::map<std::string, std::shared_ptr<TrivialObject>> objects;
    int enabled = 0;
    // One callback shared by all objects. It increments a plain int by reference, which is sound
    // only while callbacks run on the thread that pumps the frames and none outlives this
    // function.
    auto const counted = std::make_shared<std::function<void()>>([&enabled] { ++enabled; });
    for (auto _ : state) {
        // Freeing the last round's objects and building new ones is kept out of the time. The
        // clear is also needed for correctness: the names repeat each round, and emplace would
        // keep an old object under an existing name.
        state.PauseTiming();
        objects.clear();
        for (int i = 0; i < kObjects; ++i) {
            std::string const name = "object" + std::to_string(i);
            objects.emplace(name, std::make_shared<TrivialObject>(&world.harness.engine(), world.view.get(), name));
        }
        // Without this reset the second round would start at 1000 and the wait below would end at
        // once.
        enabled = 0;
        state.ResumeTiming();
        // The map iterates in string order, so object10 comes before object2; the count does not
        // depend on the order.
        for (auto const& [name, object] : objects) {
            initializer.initializeObject(&objects, object, "bench", counted);
        }
        // Pumps frames until all 1000 callbacks have counted, so the time includes whole frames,
        // as it does in the peer's loop.
        while (enabled < kObjects) {
            world.harness.frame();
        }
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_InitializeObjectsUntilEnabled)->UseRealTime()->Unit(benchmark::kMillisecond);

// The peer: as many bare requests with empty work, until every completion ran.
void BM_BareRequestRoundTrips(benchmark::State& state) {
    World& world = World::Get();
    if (!world.ready()) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    auto const work = std::make_shared<std::function<void()>>([] {});
    int completed = 0;
    auto const completion = std::make_shared<std::function<void()>>([&completed] { ++completed; });
    // Holds the returned commands until the next round clears them. The capacity is reserved up
    // front, so the vector never reallocates inside the timed loop.
    std::vector<std::shared_ptr<base::command::ICommand>> requests;
    requests.reserve(kObjects);
    for (auto _ : state) {
        // Reset before the first request goes out, so that no completion of this round is lost
        // from the count.
        completed = 0;
        requests.clear();
        for (int i = 0; i < kObjects; ++i) {
            requests.push_back(world.harness.engine().requestProcessing(work, completion, "bench"));
        }
        while (completed < kObjects) {
            world.harness.frame();
        }
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_BareRequestRoundTrips)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Each pair names the measured row first and its floor or peer second; the strings repeat the
    // benchmark functions' names, so renaming a function means changing them here too.
    return varmo::bench::runWithRatios(argc, argv,
                                       {{"BM_BoardGetCameraPosition", "BM_MutexGuardedPositionCopy"},
                                        {"BM_BoardUnproject", "BM_RenderViewUnproject"},
                                        {"BM_InitializeObjectsUntilEnabled", "BM_BareRequestRoundTrips"}},
                                       [] { theWorld.end(); });
}
