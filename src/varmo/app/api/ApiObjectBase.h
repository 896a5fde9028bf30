#pragma once

#include <atomic>
#include <exception>
#include <string>

#include "varmo/base/concurrency/Spinlock.h"
#include "varmo/base/object/ObjectBase.h"
#include "varmo/common/Log.h"

namespace varmo::view {
class IRenderView;
}
namespace varmo::app {
class IAppEngine;
}

namespace varmo::app::api {

// The lifecycle every API object shares. initialize may run on the engine's
// background worker; everything else runs on the render thread. The spin lock
// is held through the initialisation hook, so a render-thread release (or
// isInitialize) of an object still being built waits for the build to end.
// I is IApiObject or an interface derived from it.
template <class I>
class ApiObjectBase : public base::object::ObjectBase<I> {
public:
    ApiObjectBase(IAppEngine* engine, view::IRenderView* view, std::string const& name)
        : _renderView(view), _engine(engine), _name(name) {}

    // Runs no hook: owners release their objects before dropping them.
    ~ApiObjectBase() override = default;

    ApiObjectBase(ApiObjectBase const&) = delete;
    ApiObjectBase& operator=(ApiObjectBase const&) = delete;

    // Once. A throwing hook is logged and the object stays initialised, with
    // the failure remembered for whoever would enable it.
    void initialize() override {
        Guard guard(_lock);
        if (_initialized.load(std::memory_order_relaxed)) {
            return;
        }
        _initialized.store(true, std::memory_order_relaxed);
        _initializeFailed.store(false, std::memory_order_relaxed);
        try {
            this->_doInitialize();
        } catch (std::exception const& e) {
            _initializeFailed.store(true, std::memory_order_relaxed);
            common::log2Error(common::kTagCore, "fail to initialize %s: %s", _name.c_str(), e.what());
        } catch (...) {
            _initializeFailed.store(true, std::memory_order_relaxed);
            common::log2Error(common::kTagCore, "fail to initialize %s", _name.c_str());
        }
    }

    // Acts once, on an initialised object that still has its view; afterwards
    // the object has forgotten its view and engine.
    void release() override {
        Guard guard(_lock);
        if (!_initialized.load(std::memory_order_relaxed) || _renderView == nullptr) {
            return;
        }
        try {
            if (_enabled.load(std::memory_order_relaxed)) {
                _enabled.store(false, std::memory_order_relaxed);
                this->_doDisable();
            }
            _initialized.store(false, std::memory_order_relaxed);
            this->_doRelease();
        } catch (...) {
            _initialized.store(false, std::memory_order_relaxed);
            common::log2Error(common::kTagCore, "fail to release %s", _name.c_str());
        }
        _renderView = nullptr;
        _engine = nullptr;
    }

    // Only an initialised object that is not enabled yet; the hook runs
    // outside the lock.
    void enable() override {
        {
            Guard guard(_lock);
            if (!_initialized.load(std::memory_order_relaxed)) {
                return;
            }
        }
        if (_enabled.load(std::memory_order_relaxed)) {
            return;
        }
        _enabled.store(true, std::memory_order_relaxed);
        this->_doEnable();
    }

    // The flag is cleared before the hook runs.
    void disable() override {
        if (!_enabled.load(std::memory_order_relaxed)) {
            return;
        }
        _enabled.store(false, std::memory_order_relaxed);
        this->_doDisable();
    }

    bool isEnable() const override { return _enabled.load(std::memory_order_relaxed); }
    bool isInitialize() const override {
        Guard guard(_lock);
        return _initialized.load(std::memory_order_relaxed);
    }
    bool isInitializeFailed() const override { return _initializeFailed.load(std::memory_order_relaxed); }
    std::string const& getName() const override { return _name; }

    view::IRenderView* getRenderView() const { return _renderView; }
    IAppEngine* getEngine() const { return _engine; }

protected:
    using Guard = base::concurrency::LockGuard<base::concurrency::Spinlock>;

    view::IRenderView* _renderView;
    IAppEngine* _engine;
    std::string _name;
    mutable base::concurrency::Spinlock _lock{200};

private:
    // Atomic bytes: the background worker writes them while the render
    // thread may read the enabled flag without the lock.
    std::atomic<bool> _enabled{false};
    std::atomic<bool> _initialized{false};
    std::atomic<bool> _initializeFailed{false};
};

}  // namespace varmo::app::api
