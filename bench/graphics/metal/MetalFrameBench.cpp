#include <benchmark/benchmark.h>

#include <deque>
#include <memory>

#include "graphics/metal/MetalEngineHarness.h"

namespace {

using varmo::test::metal::MetalEngineHarness;
using namespace varmo::platform::metal;

// One frame of the Metal engine's loop: pacing wait, delayed releases,
// next frame, one view opening target 0 (drawable, descriptor, encoder,
// viewport), end of encoding, commit and present, on a running GPU timeline.
// The frame budget at 60 frames per second is 16.7 ms.
void BM_EngineFrameOneView(benchmark::State& state) {
    MetalEngineHarness engine;
    engine.start();
    MetalEngineHarness::FrameView view;
    view.rectangle = {0, 0, 800, 600};
    std::vector<MetalEngineHarness::FrameView> const views{view};
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.render(views));
    }
    engine.mtlDevice->drainTimeline();
    if (!engine.mtlDevice->validationErrors().empty()) {
        state.SkipWithError("the frames left validation errors");
    }
}
BENCHMARK(BM_EngineFrameOneView)->Unit(benchmark::kMicrosecond);

// The floor: the layer alone making and committing two empty command buffers
// on one queue, as a frame's synchronisation and render buffers, with at
// most three pairs in flight as the frames have.
void BM_BareCreateAndCommitTwoBuffers(benchmark::State& state) {
    auto device = createSystemDefaultDevice();
    auto queue = device->newCommandQueue();
    std::deque<std::shared_ptr<MTLCommandBuffer>> inFlight;
    for (auto _ : state) {
        if (inFlight.size() == 3) {
            inFlight.front()->waitUntilCompleted();
            inFlight.pop_front();
        }
        auto sync = queue->commandBuffer();
        auto render = queue->commandBuffer();
        sync->commit();
        render->commit();
        inFlight.push_back(std::move(render));
    }
    device->drainTimeline();
}
BENCHMARK(BM_BareCreateAndCommitTwoBuffers)->Unit(benchmark::kMicrosecond);

}  // namespace
