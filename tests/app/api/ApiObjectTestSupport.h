#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "varmo/app/api/ApiObjectBase.h"
#include "varmo/app/api/IApiObject.h"

namespace varmo::test::api {

// Hook calls of the probe objects, in order, from any thread.
class Journal {
public:
    void add(std::string entry) {
        std::lock_guard<std::mutex> guard(_mutex);
        _entries.push_back(std::move(entry));
    }
    std::vector<std::string> entries() const {
        std::lock_guard<std::mutex> guard(_mutex);
        return _entries;
    }
    void clear() {
        std::lock_guard<std::mutex> guard(_mutex);
        _entries.clear();
    }

private:
    mutable std::mutex _mutex;
    std::vector<std::string> _entries;
};

// An API object whose hooks write "<name>:<hook>" to a journal and run what
// the test hands them; it also notes what the hooks saw of the object.
class ProbeObject : public app::api::ApiObjectBase<app::api::IApiObject> {
public:
    ProbeObject(app::IAppEngine* engine, view::IRenderView* view, std::string const& name, Journal& journal)
        : ApiObjectBase(engine, view, name), _journal(journal) {}

    std::function<void()> onInitialize;
    std::function<void()> onRelease;
    std::atomic<std::thread::id> initializeThread{};
    std::atomic<bool> lockHeldInEnable{false};
    std::atomic<bool> enabledSeenInDisable{true};

    bool lockHeld() const { return _lock.isLocked(); }

protected:
    void _doInitialize() override {
        initializeThread.store(std::this_thread::get_id());
        _journal.add(getName() + ":initialize");
        if (onInitialize) {
            onInitialize();
        }
    }
    void _doRelease() override {
        _journal.add(getName() + ":release");
        if (onRelease) {
            onRelease();
        }
    }
    void _doEnable() override {
        lockHeldInEnable.store(_lock.isLocked());
        _journal.add(getName() + ":enable");
    }
    void _doDisable() override {
        enabledSeenInDisable.store(isEnable());
        _journal.add(getName() + ":disable");
    }

private:
    Journal& _journal;
};

}  // namespace varmo::test::api
