/*
 * Checks that the vertex layout getters can be called for the first time from several threads at
 * once and still hand out one shared object per layout. Worker threads record the address each
 * getter returned, and after they are joined the main thread compares the addresses across threads
 * and with a fresh call.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "varmo/graphics/buffer/VertexComponentPreset.h"

namespace {

using namespace varmo::graphics::buffer;

using Getter = std::shared_ptr<const VertexComponent> (*)();

// A getter's position here is its column in the results and the number printed on failure. Adding
// one means raising the expected count in the test too.
std::vector<Getter> const kGetters = {
    &VertexComponentPreset::GetP,
    &VertexComponentPreset::GetN,
    &VertexComponentPreset::GetC,
    &VertexComponentPreset::GetT,
    &VertexComponentPreset::GetPN,
    &VertexComponentPreset::GetPT,
    &VertexComponentPreset::GetPsT,
    &VertexComponentPreset::GetPsTb,
    &VertexComponentPreset::GetPTD,
    &VertexComponentPreset::GetP4T,
    &VertexComponentPreset::GetPNC,
    &VertexComponentPreset::GetPNT,
    &VertexComponentPreset::GetPsNsTs,
    &VertexComponentPreset::GetPs4Ts,
    &VertexComponentPreset::GetPs4Nb4,
    &VertexComponentPreset::GetPNTC,
    &VertexComponentPreset::GetPs4,
    &VertexComponentPreset::GetP4,
    &VertexComponentPreset::GetP4Cb4,
    &VertexComponentPreset::GetP4N4,
    &VertexComponentPreset::GetP4N4T4,
    &VertexComponentPreset::GetP4N4T4T4,
    &VertexComponentPreset::GetP4N4LN4,
    &VertexComponentPreset::GetP4Ns4LNs4,
    &VertexComponentPreset::GetPs4Ns4LNs4,
    &VertexComponentPreset::GetPb4Ns4LNs4,
    &VertexComponentPreset::GetP4N4LN4PT4,
    &VertexComponentPreset::GetP2T2,
    &VertexComponentPreset::GetP2Ts2,
    &VertexComponentPreset::GetPs2Ts2,
    &VertexComponentPreset::GetPb2Ts2,
    &VertexComponentPreset::GetDFVertex,
    &VertexComponentPreset::GetDFsVertex,
    &VertexComponentPreset::GetVMVertex,
    &VertexComponentPreset::GetVMsVertex,
    &VertexComponentPreset::GetP2,
    &VertexComponentPreset::GetVMOVertex,
    &VertexComponentPreset::GetVMOsVertex,
    &VertexComponentPreset::GetP4Ts2Nb4Vertex,
    &VertexComponentPreset::GetPs4Ts2Nb4Vertex,
    &VertexComponentPreset::GetP4Ts2Vertex,
    &VertexComponentPreset::GetPs4Ts2Vertex,
};

// Eight threads released together make the first calls race (tile decoding
// asks for layouts on worker threads). Each thread walks the getters from a
// different start so that several first calls meet on one layout.
TEST(VertexComponentPresetConcurrency, FirstCallsFromEightThreadsShareOneLayout) {
    constexpr int kThreads = 8;
    ASSERT_EQ(kGetters.size(), 42u);
    // Sized in full before the threads start. Each thread writes only its own row, so the rows
    // need no lock.
    std::vector<std::vector<VertexComponent const*>> seen(
        kThreads, std::vector<VertexComponent const*>(kGetters.size()));
    // The count must equal the number of threads that arrive, or the waiting ones would never be
    // released.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (std::size_t i = 0; i < kGetters.size(); ++i) {
                // Starts lie five apart and wrap around: thread 7 begins at getter 35 and reaches
                // getter 0 at its eighth step, since (7 + 35) % 42 is 0. Every thread still visits
                // each getter once.
                std::size_t const g = (i + static_cast<std::size_t>(t) * 5) % kGetters.size();
                seen[static_cast<std::size_t>(t)][g] = kGetters[g]().get();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (std::size_t g = 0; g < kGetters.size(); ++g) {
        ASSERT_NE(seen[0][g], nullptr) << g;
        // Calls the getter again after the race, so a layout replaced later by a slower thread
        // would show up as a different address.
        EXPECT_EQ(seen[0][g], kGetters[g]().get()) << g;
        for (int t = 1; t < kThreads; ++t) {
            EXPECT_EQ(seen[static_cast<std::size_t>(t)][g], seen[0][g]) << "getter " << g << " thread " << t;
        }
    }
}

}  // namespace
