#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/ApiObjectBase.h"
#include "varmo/app/api/AsyncApiObjectInitializer.h"
#include "varmo/app/api/IApiObject.h"
#include "varmo/base/command/Command.h"

namespace varmo::app::api {

// Builds an engine object's render components (C: an IApiObject) on the
// engine's background worker; the owner's completion swaps them in on the
// render thread in a later frame. While the initializer is disabled only the
// latest request is kept, and enabling it posts that one. Several requests
// may be pending at once; each completion runs its own function, in the order
// the worker finishes them, and every completion asks for a frame.
template <class C>
class AsyncComponentInitializer : public ApiObjectBase<IApiObject> {
public:
    using RequestId = std::int32_t;
    using CommandPtr = std::shared_ptr<base::command::ICommand>;
    using PendingTable = PendingRequestTable;
    using Completion = std::shared_ptr<std::function<void()>>;

    AsyncComponentInitializer(IAppEngine* engine, view::IRenderView* view, std::string const& name)
        : ApiObjectBase<IApiObject>(engine, view, name) {}

    // Completions refer to this initializer: whatever is still pending must
    // not run once it is gone, even when its owner never released it.
    ~AsyncComponentInitializer() override { _cancelPending(); }

    void initializeComponent(std::shared_ptr<C> const& components, Completion const& completion,
                             std::string const& taskName) {
        if (isEnable()) {
            _doInitializeComponent(components, completion, taskName);
            return;
        }
        _deferred = base::command::MakeCommand(
            [this, components, completion, taskName] { _doInitializeComponent(components, completion, taskName); });
    }

    PendingTable const& getPendingTable() const { return _pending; }
    bool hasDeferredRequest() const { return _deferred != nullptr; }
    RequestId getRequestCount() const { return _requestCount; }

protected:
    void _doInitializeComponent(std::shared_ptr<C> const& components, Completion const& completion,
                                std::string const& taskName) {
        IAppEngine* const engine = _engine;
        if (engine == nullptr) {
            return;
        }
        RequestId const id = ++_requestCount;
        auto const work = std::make_shared<std::function<void()>>([components] {
            if (components) {
                components->initialize();
            }
        });
        auto const done = std::make_shared<std::function<void()>>([this, id, completion, engine] {
            if (_pending.erase(id) != 0 && completion && *completion) {
                (*completion)();
            }
            engine->needDrawing();
        });
        _pending[id] = engine->requestProcessing(work, done, taskName);
    }

    void _doInitialize() override {}
    void _doRelease() override { _cancelPending(); }
    void _doEnable() override {
        // Dropped before it runs: running it posts, and nothing kept here
        // should outlive that.
        auto const deferred = std::move(_deferred);
        _deferred.reset();
        if (deferred) {
            deferred->execute();
        }
    }
    void _doDisable() override {}

private:
    void _cancelPending() {
        CancelPendingRequests(_pending);
        _deferred.reset();
    }

    RequestId _requestCount = 0;
    PendingTable _pending;
    CommandPtr _deferred;
};

}  // namespace varmo::app::api
