// The content manager's per-frame delivery: the cost of one finished request
// in execute, the memory-hit road from load to callback, and how far past its
// budget execute runs when every delivery is slow.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "varmo/content/AsyncContentManager.h"
#include "varmo/content/asset/AssetManager.h"

namespace {

using varmo::base::object::IObject;
using varmo::content::AsyncContentManager;
using varmo::content::ContentManagerOption;
using varmo::content::IContentManager;
using varmo::content::LoadingOption;
using ObjectPtr = std::shared_ptr<IObject>;

class Result : public varmo::base::object::ObjectBase<IObject> {};

class InstantReader : public varmo::base::object::ObjectBase<varmo::content::reader::ITypeReader> {
public:
    void read(std::shared_ptr<varmo::base::container::ByteArray> const&,
              std::shared_ptr<varmo::base::command::ICommand> const&,
              std::shared_ptr<Callback> const& callback) override {
        (*callback)(std::make_shared<Result>());
    }
    ObjectPtr const& getNullData() override { return null_; }
    void setCurrentURL(std::string const&) override {}
    varmo::content::ContentType const& getContentType() const override { return type_; }
    void setContentManager(IContentManager*) override {}
    void setPriority(std::int32_t) override {}
    std::int32_t getPriority() const override { return 0; }
    void setOption(std::shared_ptr<LoadingOption> const&) override {}
    void release() override {}

private:
    ObjectPtr null_ = std::make_shared<Result>();
    varmo::content::ContentType type_{"tile"};
};

// A content manager over a scratch directory with one warm memory entry.
class Rig {
public:
    Rig() {
        char pattern[] = "/tmp/varmo-cm-bench-XXXXXX";
        dir_ = mkdtemp(pattern);
        auto assets = std::make_shared<varmo::content::asset::AssetManager>();
        assets->setRootPath(dir_);
        assets->setDocumentDirectoryPath(dir_);
        assets->setCacheDirectoryPath(dir_);
        manager = std::make_shared<AsyncContentManager>(ContentManagerOption{2, 1, 1, 100, 5, 5, -1, 1}, assets);
        manager->initialize();
        manager->addTypeReader(std::make_shared<InstantReader>());
        option.uri = "http://127.0.0.1:1/warm/tile.bin";
        option.contentType = "tile";
        option.memoryCache = true;
        // A refused connection still ends in the reader, which decodes
        // anything here, so the result lands in the memory cache.
        auto done = std::make_shared<bool>(false);
        manager->load(option, nullptr, std::make_shared<IContentManager::Completion>([done](ObjectPtr) {
                          *done = true;
                      }));
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!*done && std::chrono::steady_clock::now() < deadline) {
            manager->execute();
            std::this_thread::yield();
        }
    }
    ~Rig() {
        manager->release();
        std::filesystem::remove_all(dir_);
    }

    std::shared_ptr<AsyncContentManager> manager;
    LoadingOption option;
    std::shared_ptr<IContentManager::Completion> noop =
        std::make_shared<IContentManager::Completion>([](ObjectPtr) {});

private:
    std::string dir_;
};

void BM_ExecuteThousandDoneCommands(benchmark::State& state) {
    Rig rig;
    rig.manager->setExcutionTime(100000);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 1000; ++i) {
            rig.manager->load(rig.option, nullptr, rig.noop);
        }
        state.ResumeTiming();
        rig.manager->execute();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_ExecuteThousandDoneCommands)->Unit(benchmark::kMicrosecond);

void BM_MemoryHitLoadAndExecute(benchmark::State& state) {
    Rig rig;
    rig.manager->setExcutionTime(3);
    for (auto _ : state) {
        rig.manager->load(rig.option, nullptr, rig.noop);
        rig.manager->execute();
    }
}
BENCHMARK(BM_MemoryHitLoadAndExecute);

// Every delivery spins for 0.4 ms; with a 3 ms budget execute may pass its
// budget by at most one delivery. Wall time suffers from a loaded machine,
// so the deliveries that started after the budget was spent are counted too.
void BM_ExecuteOverrunPastBudget(benchmark::State& state) {
    Rig rig;
    rig.manager->setExcutionTime(3);
    auto start = std::make_shared<std::chrono::steady_clock::time_point>();
    auto late = std::make_shared<int>(0);
    auto slow = std::make_shared<IContentManager::Completion>([start, late](ObjectPtr) {
        auto const now = std::chrono::steady_clock::now();
        if (now - *start >= std::chrono::milliseconds(3)) {
            ++*late;
        }
        auto const until = now + std::chrono::microseconds(400);
        while (std::chrono::steady_clock::now() < until) {
        }
    });
    double worst = 0;
    int worstLate = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 20; ++i) {
            rig.manager->load(rig.option, nullptr, slow);
        }
        *late = 0;
        state.ResumeTiming();
        *start = std::chrono::steady_clock::now();
        rig.manager->execute();
        double const ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - *start).count();
        worst = std::max(worst, ms - 3.0);
        worstLate = std::max(worstLate, *late);
        state.PauseTiming();
        rig.manager->reset();
        rig.manager->execute();
        state.ResumeTiming();
    }
    state.counters["worst_overrun_ms"] = worst;
    state.counters["worst_late_deliveries"] = worstLate;
}
BENCHMARK(BM_ExecuteOverrunPastBudget)->Unit(benchmark::kMillisecond);

}  // namespace
