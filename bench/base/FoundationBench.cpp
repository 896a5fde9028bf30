/*
 * Measures event dispatch, a spinlock and an atomic queue, each next to a standard-library
 * counterpart doing the same work: a loop over std::function, a std::mutex and a locked
 * std::deque. The dispatch pair runs on locals with 1, 10 and 100 listeners. The locks and queues
 * are globals, because the library runs one benchmark function on several threads at once and they
 * must contend for the same object. Both lock benchmarks increment one counter, each under its own
 * lock, which works because benchmarks run one after another.
 */
#include <benchmark/benchmark.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "varmo/base/concurrency/AtomicQueue.h"
#include "varmo/base/concurrency/Spinlock.h"
#include "varmo/base/event/EventDispatcherBase.h"

namespace {

using namespace varmo::base;

class Dispatcher : public event::EventDispatcherBase<event::IEventDispatcher> {};

void BM_Dispatch(benchmark::State& state) {
    Dispatcher d;
    long sink = 0;
    for (int i = 0; i < state.range(0); ++i) {
        // Registered for type 1, the type of the event sent below. The listener holds a reference
        // to sink, which must outlive the dispatching.
        d.addEventListener(1, functional::MakeDelegate<void(event::Event const&)>(
                                  [&sink](event::Event const& e) { sink += e.type; }));
    }
    event::Event e(nullptr, 1);
    for (auto _ : state) {
        d.dispatch(e);
    }
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_Dispatch)->Arg(1)->Arg(10)->Arg(100);

void BM_PlainFunctionLoop(benchmark::State& state) {
    std::vector<std::function<void(event::Event const&)>> listeners;
    long sink = 0;
    for (int i = 0; i < state.range(0); ++i) {
        listeners.emplace_back([&sink](event::Event const& e) { sink += e.type; });
    }
    event::Event e(nullptr, 1);
    for (auto _ : state) {
        for (auto const& l : listeners) {
            l(e);
        }
    }
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_PlainFunctionLoop)->Arg(1)->Arg(10)->Arg(100);

concurrency::Spinlock gSpin(200);
std::mutex gMutex;
long gShared = 0;

void BM_SpinlockLockUnlock(benchmark::State& state) {
    for (auto _ : state) {
        gSpin.lock();
        ++gShared;
        gSpin.unlock();
    }
}
// Wall-clock time, since a thread blocked on a lock uses little CPU time.
BENCHMARK(BM_SpinlockLockUnlock)->ThreadRange(1, 4)->UseRealTime();

void BM_MutexLockUnlock(benchmark::State& state) {
    for (auto _ : state) {
        gMutex.lock();
        ++gShared;
        gMutex.unlock();
    }
}
BENCHMARK(BM_MutexLockUnlock)->ThreadRange(1, 4)->UseRealTime();

concurrency::AtomicQueue<std::shared_ptr<int>> gQueue;
std::mutex gDequeMutex;
std::deque<std::shared_ptr<int>> gDeque;

void BM_AtomicQueuePushPop(benchmark::State& state) {
    auto item = std::make_shared<int>(1);
    for (auto _ : state) {
        gQueue.push(item);
        benchmark::DoNotOptimize(gQueue.pop());
    }
}
BENCHMARK(BM_AtomicQueuePushPop)->ThreadRange(1, 4)->UseRealTime();

void BM_MutexDequePushPop(benchmark::State& state) {
    auto item = std::make_shared<int>(1);
    for (auto _ : state) {
        {
            // Push and pop lock separately, as two independent queue calls would.
            std::lock_guard<std::mutex> g(gDequeMutex);
            gDeque.push_back(item);
        }
        // Declared outside the locked block, so the reference is released after the mutex.
        std::shared_ptr<int> out;
        {
            std::lock_guard<std::mutex> g(gDequeMutex);
            if (!gDeque.empty()) {
                out = std::move(gDeque.front());
                gDeque.pop_front();
            }
        }
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_MutexDequePushPop)->ThreadRange(1, 4)->UseRealTime();

}  // namespace
