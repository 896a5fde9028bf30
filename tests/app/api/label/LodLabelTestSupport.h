#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/TestEngine.h"
#include "varmo/app/api/label/style/IPointLabelStyle.h"
#include "varmo/base/command/Command.h"

// What the level-of-detail label layer tests share: a gate that holds a
// background step where the test wants it, and an engine whose background
// worker the test runs by hand.
namespace varmo::test::lod {

inline constexpr auto kWait = std::chrono::seconds(60);

// Holds whoever enters until the test opens it, at most kWait.
class Gate {
public:
    void enter() {
        std::unique_lock<std::mutex> lock(_mutex);
        _entered = true;
        _changed.notify_all();
        _changed.wait_for(lock, kWait, [this] { return _open; });
    }
    bool entered() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _entered;
    }
    bool waitEntered() {
        std::unique_lock<std::mutex> lock(_mutex);
        return _changed.wait_for(lock, kWait, [this] { return _entered; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(_mutex);
        _open = true;
        _changed.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _entered = false;
    bool _open = false;
};

// A style that holds, at the gate, the first label build that reads it off
// the thread that made it: that build is then under way on the worker, its
// copy of the layer's table taken.
class GatedStyle : public app::api::label::style::IPointLabelStyle {
public:
    GatedStyle(std::shared_ptr<IPointLabelStyle> inner, Gate& gate)
        : _inner(std::move(inner)), _gate(gate), _owner(std::this_thread::get_id()) {}
    geometry::style::ILabelStyle* getStyle() const override {
        if (std::this_thread::get_id() != _owner && !_passed.exchange(true)) {
            _gate.enter();
        }
        return _inner->getStyle();
    }
    app::api::label::style::PointLabelStyleDatas const& getDatas() const override { return _inner->getDatas(); }
    app::api::label::style::PointLabelUnitStyleData const* getData(std::int32_t level) const override {
        return _inner->getData(level);
    }

private:
    std::shared_ptr<IPointLabelStyle> _inner;
    Gate& _gate;
    std::thread::id _owner;
    mutable std::atomic<bool> _passed{false};
};

// The background worker as its contract promises and no more: a request's
// work runs when and where the test says; a cancel does not wait for work
// under way, it only keeps the completion from running.
class ManualWorkerEngine : public TestEngine {
public:
    using TestEngine::TestEngine;

    struct Request {
        WorkFunction work;
        WorkFunction completion;
        std::shared_ptr<base::command::ICommand> command;
    };

    std::shared_ptr<base::command::ICommand> requestProcessing(WorkFunction const& work,
                                                              WorkFunction const& completion,
                                                              std::string const&) override {
        auto command = std::make_shared<base::command::Command>();
        requests.push_back({work, completion, command});
        return command;
    }
    void complete(std::size_t i) {
        if (!requests.at(i).command->isCancelled() && requests[i].completion) {
            (*requests[i].completion)();
        }
    }
    // Work and completion of every request not run yet, in posting order.
    void runAll() {
        for (; next < requests.size(); ++next) {
            (*requests[next].work)();
            complete(next);
        }
    }

    std::vector<Request> requests;
    std::size_t next = 0;
};

}  // namespace varmo::test::lod
