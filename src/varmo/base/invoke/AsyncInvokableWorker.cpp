#include "varmo/base/invoke/AsyncInvokableWorker.h"

#include <exception>

#include "varmo/common/Log.h"

namespace varmo::base::invoke {

namespace {

// Empty looks at the queues before the thread blocks: a command that follows
// the last one within these few microseconds is taken without a wake-up.
constexpr unsigned int kPollsBeforeWait = 1000;

}  // namespace

AsyncInvokableWorker::AsyncInvokableWorker(bool drainOnStop) : InvokableBase<IInvokable>(drainOnStop) {
    _threadBody = std::make_shared<std::function<void()>>([this] { execute(); });
    _thread = std::thread([body = _threadBody] {
        try {
            (*body)();
        } catch (std::exception const& e) {
            common::log2Error(common::kTagCore, "worker thread ended by an exception: %s", e.what());
        } catch (...) {
            common::log2Error(common::kTagCore, "worker thread ended by an unknown exception");
        }
    });
}

AsyncInvokableWorker::~AsyncInvokableWorker() {
    // Quit before clearing running: a worker still running then answers with a
    // stop step that drops the queues instead of running them.
    _quit.store(true, std::memory_order_release);
    _running.store(false, std::memory_order_release);
    _wake();
    if (_thread.joinable()) {
        _thread.join();
    }
    _threadBody.reset();
}

void AsyncInvokableWorker::invoke(CommandPtr const& command, Priority priority) {
    InvokableBase<IInvokable>::invoke(command, priority);
    if (_idleSleeping.load()) {
        _wake();
    }
}

void AsyncInvokableWorker::start() {
    // After release() no thread is left to answer the handshake.
    if (_running.load(std::memory_order_acquire) || _quit.load(std::memory_order_acquire)) {
        return;
    }
    _handshake.lock();
    _running.store(true, std::memory_order_release);
    _starts.fetch_add(1, std::memory_order_acq_rel);
    _wake();
}

void AsyncInvokableWorker::stop() {
    if (!_running.load(std::memory_order_acquire)) {
        return;
    }
    _running.store(false, std::memory_order_release);
    _wake();
    // Blocks until the worker thread has finished its stop step.
    _handshake.lock();
    _handshake.unlock();
}

void AsyncInvokableWorker::release() {
    stop();
    _quit.store(true, std::memory_order_release);
    _wake();
}

void AsyncInvokableWorker::execute() {
    std::uint64_t answered = 0;
    if (_quit.load(std::memory_order_acquire)) {
        return;
    }
    do {
        std::uint64_t const started = _starts.load(std::memory_order_acquire);
        if (started != answered) {
            // A start() that was followed by stop() before this thread looked
            // finds running already clear: the run phase ends at once and the
            // stop step still releases the owner.
            _runPhase();
            _stopStep();
            answered = started;
        } else {
            // Parked: queued commands wait for the next start.
            _waitIdle([&] {
                return _quit.load(std::memory_order_acquire) || _starts.load(std::memory_order_acquire) != answered;
            });
        }
    } while (!_quit.load(std::memory_order_acquire));
}

void AsyncInvokableWorker::_runPhase() {
    auto const queuesEmpty = [this] { return _queues[0].empty() && _queues[1].empty() && _queues[2].empty(); };
    unsigned int emptyPolls = 0;
    while (_running.load(std::memory_order_acquire) && !_quit.load(std::memory_order_acquire)) {
        CommandPtr command = _queues[0].pop();
        if (!command) {
            command = _queues[1].pop();
        }
        if (!command) {
            command = _queues[2].pop();
        }
        if (command) {
            emptyPolls = 0;
            _runCommand(command);
            continue;
        }
        if (++emptyPolls < kPollsBeforeWait) {
            continue;
        }
        emptyPolls = 0;
        _idleSleeping.store(true);
        // A command posted before the flag was visible is seen here.
        if (queuesEmpty()) {
            _waitIdle([&] {
                return !_running.load(std::memory_order_acquire) || _quit.load(std::memory_order_acquire) ||
                       !queuesEmpty();
            });
            if (!queuesEmpty()) {
                _idleWakeups.fetch_add(1, std::memory_order_relaxed);
            }
        }
        _idleSleeping.store(false);
    }
}

void AsyncInvokableWorker::_stopStep() {
    // On quit (the destructor without a stop) the queued work is dropped.
    if (_drainOnStop && !_quit.load(std::memory_order_acquire)) {
        _drainQueues([this](CommandPtr const& command) { _runCommand(command); });
    } else {
        clear();
    }
    _handshake.unlock();
}

void AsyncInvokableWorker::_runCommand(CommandPtr const& command) {
    try {
        command->execute();
    } catch (std::exception const& e) {
        common::log2Error(common::kTagCore, "worker command failed: %s", e.what());
    } catch (...) {
        common::log2Error(common::kTagCore, "worker command failed with an unknown exception");
    }
}

template <class Ready>
void AsyncInvokableWorker::_waitIdle(Ready&& ready) {
    std::unique_lock<std::mutex> lock(_pauseMutex);
    _pauseWake.wait(lock, ready);
}

void AsyncInvokableWorker::_wake() {
    // Every waker changes what the waiting thread's condition reads before it
    // calls this; taking the lock orders that change against the thread's
    // look under the lock, so the notification cannot fall between the look
    // and the block.
    { std::lock_guard<std::mutex> lock(_pauseMutex); }
    _pauseWake.notify_one();
}

}  // namespace varmo::base::invoke
