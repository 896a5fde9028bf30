#include "varmo/base/invoke/AsyncInvokableWorker.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "varmo/common/Log.h"

namespace varmo::base::invoke {

AsyncInvokableWorker::AsyncInvokableWorker(bool drainOnStop, unsigned int maxSleep)
    : InvokableBase<IInvokable>(drainOnStop), _maxSleep(maxSleep) {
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
    _idleCount = 0;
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
            unsigned int sleep = _backOff();
            if (sleep < 3) {
                sleep = 2;
            }
            ++_idleCount;
            _pause(sleep);
        }
    } while (!_quit.load(std::memory_order_acquire));
}

void AsyncInvokableWorker::_runPhase() {
    while (_running.load(std::memory_order_acquire) && !_quit.load(std::memory_order_acquire)) {
        CommandPtr command = _queues[0].pop();
        if (!command) {
            command = _queues[1].pop();
        }
        if (!command) {
            command = _queues[2].pop();
        }
        if (command) {
            _idleCount = 0;
            _runCommand(command);
            continue;
        }
        unsigned int const sleep = _backOff();
        ++_idleCount;
        if (sleep > 0) {
            _idleSleeping.store(true);
            // A command posted before the flag was visible is seen here.
            if (_queues[0].empty() && _queues[1].empty() && _queues[2].empty()) {
                bool const woken = _pause(sleep);
                if (woken && !(_queues[0].empty() && _queues[1].empty() && _queues[2].empty())) {
                    _idleWakeups.fetch_add(1, std::memory_order_relaxed);
                }
            }
            _idleSleeping.store(false);
        }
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
    if (_maxSleep > 0) {
        _pause(_maxSleep);
    }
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

unsigned int AsyncInvokableWorker::_backOff() const {
    auto const grown = static_cast<unsigned int>(static_cast<float>(_idleCount) * 0.001f);
    return std::min(_maxSleep, grown);
}

bool AsyncInvokableWorker::_pause(unsigned int milliseconds) {
    std::unique_lock<std::mutex> lock(_pauseMutex);
    bool const woken =
        _pauseWake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return _wakeRequested; });
    _wakeRequested = false;
    return woken;
}

void AsyncInvokableWorker::_wake() {
    {
        std::lock_guard<std::mutex> lock(_pauseMutex);
        _wakeRequested = true;
    }
    _pauseWake.notify_one();
}

}  // namespace varmo::base::invoke
