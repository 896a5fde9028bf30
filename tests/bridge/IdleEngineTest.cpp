// A map drawn and still costs its threads nothing: over one second of the
// host's frame timer, the engine's own threads (content workers, disk cache,
// downloader, background) together wake no more often than that timer does.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "support/ControllerHarness.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/api/view/VarmoMapEventDelegate.h"

namespace varmo::test {
namespace {

struct ThreadSample {
    std::string name;
    std::uint64_t voluntary = 0;
};

// Each thread of this process but the calling one, by id: its name and how
// often it has blocked so far (each block is one wake-up to come).
std::map<long, ThreadSample> sampleOtherThreads() {
    std::map<long, ThreadSample> out;
    long const self = static_cast<long>(::gettid());
    for (auto const& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        long const id = std::stol(entry.path().filename().string());
        if (id == self) continue;
        ThreadSample sample;
        std::ifstream(entry.path() / "comm") >> sample.name;
        std::ifstream status(entry.path() / "status");
        for (std::string line; std::getline(status, line);) {
            std::istringstream fields(line);
            std::string key;
            fields >> key;
            if (key == "voluntary_ctxt_switches:") fields >> sample.voluntary;
        }
        out.emplace(id, sample);
    }
    return out;
}

class IdleDelegate : public sdk::VarmoMapEventDelegate {
public:
    void varmoMapDidDrawnAndIdle(std::shared_ptr<sdk::VarmoMap> const&) override { ++calls; }
    int calls = 0;
};

TEST(IdleEngine, ADrawnStillMapWakesItsThreadsNoMoreThanTheFrameTimer) {
    ControllerHarness harness;
    ControllerHarness::Options options;
    // The frame timer runs on real time, as a host's display link does.
    options.manualClock = false;
    VARMO_START_CONTROLLER_HARNESS(harness, options);
    auto const map = harness.map();
    ASSERT_NE(map, nullptr);
    auto const delegate = std::make_shared<IdleDelegate>();
    map->setEventDelegate(delegate);
    ASSERT_TRUE(harness.pumpUntil([&] { return delegate->calls > 0; })) << "the map never settled";
    // Whatever the settled frame left queued (cache writes, the last
    // deliveries) runs before the second is counted.
    harness.drainCommands();

    // One second of the host's 60 Hz timer. The second is the quantity
    // measured, so it is waited out rather than waited on.
    constexpr int kFrames = 60;
    auto const period = std::chrono::microseconds(16'667);
    auto const before = sampleOtherThreads();
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
        next += period;
        harness.pumpFrames(1);
        std::this_thread::sleep_until(next);
    }
    auto const after = sampleOtherThreads();

    std::uint64_t total = 0;
    std::ostringstream detail;
    for (auto const& [id, sample] : after) {
        auto const found = before.find(id);
        if (found == before.end()) {
            detail << " new thread " << sample.name << ";";
            continue;
        }
        std::uint64_t const woke = sample.voluntary - found->second.voluntary;
        total += woke;
        if (woke > 0) detail << " " << sample.name << "[" << id << "] " << woke << ";";
    }
    std::cout << "wake-ups of the other threads over " << kFrames << " idle frames: " << total << " (" << after.size()
              << " threads)" << detail.str() << "\n";
    EXPECT_EQ(delegate->calls, 1) << "the map changed while it was counted";
    EXPECT_LE(total, static_cast<std::uint64_t>(kFrames)) << detail.str();
}

}  // namespace
}  // namespace varmo::test
