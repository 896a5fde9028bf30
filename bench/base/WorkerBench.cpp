/*
 * Measures three costs of the worker classes: running queued commands, the delay between handing
 * over a job and its start, and the CPU time used while idle. The first two have references, a
 * plain loop of std::function calls and a thread woken by a condition variable. In both latency
 * benchmarks the posting thread notes the time, posts a job that stores its own start time in an
 * atomic, and spins until that value appears. The difference becomes the iteration's manual time
 * and a sample for the percentiles.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "varmo/base/command/Command.h"
#include "varmo/base/invoke/AsyncInvokableWorker.h"
#include "varmo/base/invoke/InvokableWorker.h"

namespace {

using namespace varmo::base;
using Clock = std::chrono::steady_clock;

// --- InvokableWorker::execute per command vs calling std::function ----------

struct PreparedCommands {
    // All commands share one task, so each run adds one to the same sink. The task captures this,
    // so a copied or moved object would still count into the original.
    explicit PreparedCommands(std::size_t count) {
        task = std::make_shared<command::Task>([this] { ++sink; });
        for (std::size_t i = 0; i < count; ++i) {
            auto c = std::make_shared<command::Command>();
            c->setTask(task);
            commands.push_back(std::move(c));
        }
    }
    // setTask re-arms a command that already ran.
    void queueAll(invoke::InvokableWorker& worker) {
        for (auto const& c : commands) {
            c->setTask(task);
            worker.invoke(c, invoke::PriorityNormal);
        }
    }
    long sink = 0;
    command::TaskPtr task;
    std::vector<std::shared_ptr<command::ICommand>> commands;
};

void BM_InvokableWorkerExecute(benchmark::State& state) {
    PreparedCommands prepared(static_cast<std::size_t>(state.range(0)));
    invoke::InvokableWorker worker;
    worker.setExcutionTime(1000);
    for (auto _ : state) {
        // Re-arming and queueing stay outside the timing here. BM_InvokableWorkerInvokeAndExecute
        // leaves them in, so the gap between the two results shows what queueing costs.
        state.PauseTiming();
        prepared.queueAll(worker);
        state.ResumeTiming();
        worker.execute();
    }
    benchmark::DoNotOptimize(prepared.sink);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_InvokableWorkerExecute)->Arg(1000);

void BM_InvokableWorkerInvokeAndExecute(benchmark::State& state) {
    PreparedCommands prepared(static_cast<std::size_t>(state.range(0)));
    invoke::InvokableWorker worker;
    worker.setExcutionTime(1000);
    for (auto _ : state) {
        prepared.queueAll(worker);
        worker.execute();
    }
    benchmark::DoNotOptimize(prepared.sink);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_InvokableWorkerInvokeAndExecute)->Arg(1000);

// Reference: the same task called through std::function in a plain loop.
void BM_StdFunctionLoop(benchmark::State& state) {
    long sink = 0;
    // Copies of one closure, all holding a reference to the local sink, which therefore has to
    // outlive the vector.
    std::vector<std::function<void()>> tasks(static_cast<std::size_t>(state.range(0)), [&sink] { ++sink; });
    for (auto _ : state) {
        for (auto const& t : tasks) {
            t();
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdFunctionLoop)->Arg(1000);

// --- AsyncInvokableWorker invoke-to-run latency ------------------------------

void reportPercentiles(benchmark::State& state, std::vector<double>& micros) {
    // Without samples, back() would be undefined and size() - 1 would wrap around.
    if (micros.empty()) {
        return;
    }
    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) {
        // Truncates q * n to an index and clamps it to the last sample. With 150 samples the
        // median takes index 75 and the 99th percentile index 148.
        return micros[std::min(micros.size() - 1, static_cast<std::size_t>(q * micros.size()))];
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = micros.back();
}

// Arg: idle gap before each invoke, in microseconds (0: back to back).
void BM_AsyncInvokeToRun(benchmark::State& state) {
    invoke::AsyncInvokableWorker worker;
    worker.start();
    auto const gap = std::chrono::microseconds(state.range(0));
    // Zero means the job has not run yet. The worker thread writes the value and this thread reads
    // it, hence the atomic.
    std::atomic<Clock::rep> ranAt{0};
    std::vector<double> micros;
    for (auto _ : state) {
        if (gap.count() > 0) {
            // The sleep comes before the start time is taken, so it gives the worker time to go
            // idle without entering the sample.
            std::this_thread::sleep_for(gap);
        }
        // Must come before the invoke. A reset after it could wipe out the time stored by a fast
        // worker, and the spin below would never end.
        ranAt.store(0);
        auto const sent = Clock::now();
        worker.invoke(command::MakeCommand([&] { ranAt.store(Clock::now().time_since_epoch().count()); }),
                      invoke::PriorityHigh);
        Clock::rep ran;
        // Waiting here keeps one job in flight at a time. A delay in noticing the value doesn't
        // distort the sample, because the job recorded the time itself.
        while ((ran = ranAt.load()) == 0) {
        }
        // ran is a raw tick count, so it is turned back into a Clock::duration before the
        // subtraction. A job that starts 12,000 ns after sent gives 0.000012 seconds and a sample
        // of 12 microseconds.
        double const seconds =
            std::chrono::duration<double>(Clock::duration(ran) - sent.time_since_epoch()).count();
        state.SetIterationTime(seconds);
        micros.push_back(seconds * 1e6);
    }
    worker.release();
    reportPercentiles(state, micros);
}
// Manual time counts only the latencies, so with a 20 ms gap the run takes far longer than its
// reported time.
BENCHMARK(BM_AsyncInvokeToRun)->Arg(0)->Arg(2000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Reference: a thread woken through a condition variable for every job.
class CondVarWorker {
public:
    CondVarWorker()
        : thread_([this] {
              std::unique_lock<std::mutex> lock(mutex_);
              for (;;) {
                  // The predicate catches a post or a quit made before the wait began, and it
                  // ignores spurious wake-ups.
                  wake_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
                  // Quit is tested before the queue, so jobs still waiting at destruction are
                  // dropped without running.
                  if (quit_) {
                      return;
                  }
                  auto job = std::move(jobs_.front());
                  jobs_.pop_front();
                  // The job runs unlocked so that post() isn't blocked meanwhile. The lock is
                  // taken again before the queue is next looked at.
                  lock.unlock();
                  job();
                  lock.lock();
              }
          }) {}
    ~CondVarWorker() {
        {
            // Setting the flag under the mutex prevents a lost wake-up between the thread's
            // predicate test and its sleep.
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    void post(std::function<void()> job) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool quit_ = false;
    // Has to stay the last member. Members are initialised in declaration order, and the thread
    // uses all the others as soon as it starts.
    std::thread thread_;
};

// Follows the same steps as BM_AsyncInvokeToRun, so a change to one belongs in the other too. The
// worker's destructor stops the thread.
void BM_CondVarPostToRun(benchmark::State& state) {
    CondVarWorker worker;
    auto const gap = std::chrono::microseconds(state.range(0));
    std::atomic<Clock::rep> ranAt{0};
    std::vector<double> micros;
    for (auto _ : state) {
        if (gap.count() > 0) {
            std::this_thread::sleep_for(gap);
        }
        ranAt.store(0);
        auto const sent = Clock::now();
        worker.post([&] { ranAt.store(Clock::now().time_since_epoch().count()); });
        Clock::rep ran;
        while ((ran = ranAt.load()) == 0) {
        }
        double const seconds =
            std::chrono::duration<double>(Clock::duration(ran) - sent.time_since_epoch()).count();
        state.SetIterationTime(seconds);
        micros.push_back(seconds * 1e6);
    }
    reportPercentiles(state, micros);
}
BENCHMARK(BM_CondVarPostToRun)->Arg(0)->Arg(2000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// --- CPU of an idle worker ---------------------------------------------------

double processCpuSeconds() {
    timespec ts{};
    // This clock adds up the CPU time of all threads in the process, so the worker's use is
    // visible from the sleeping thread.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Args: started (0 parked, 1 started), window in milliseconds. Reports the
// share of one core the process used while this thread slept.
void BM_AsyncIdleCpu(benchmark::State& state) {
    for (auto _ : state) {
        invoke::AsyncInvokableWorker worker;
        if (state.range(0) != 0) {
            worker.start();
        }
        auto const window = std::chrono::milliseconds(state.range(1));
        double const cpuBefore = processCpuSeconds();
        auto const wallBefore = Clock::now();
        std::this_thread::sleep_for(window);
        double const cpu = processCpuSeconds() - cpuBefore;
        double const wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
        // For example, 0.02 s of CPU over a 1 s window gives 2 percent. Several busy threads can
        // push it above 100.
        state.counters["core_percent"] = 100.0 * cpu / wall;
        worker.release();
    }
}
// One iteration is enough, since each sleeps through the whole window and overwrites the counter.
BENCHMARK(BM_AsyncIdleCpu)->Args({0, 1000})->Args({1, 1000})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
