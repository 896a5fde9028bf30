#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "varmo/app/IAppEngine.h"
#include "varmo/base/command/ICommand.h"

namespace varmo::app::api {

// Pending background requests by id, as the initializers keep them.
using PendingRequestTable = std::unordered_map<std::int32_t, std::shared_ptr<base::command::ICommand>>;

// Cancels every request of the table (none of their completions runs) and
// empties it. The table is swapped out first: a cancel waits for a build
// under way, and nothing that build does may find the table half emptied.
inline void CancelPendingRequests(PendingRequestTable& table) {
    PendingRequestTable pending;
    pending.swap(table);
    for (auto const& entry : pending) {
        if (entry.second) {
            entry.second->cancel();
        }
    }
}

// Builds an owner's child API objects on the engine's background worker and
// switches them on in a later frame on the render thread. The owner enters
// an object in its map before asking; when the build ends the object is
// enabled only if the map still files this very object under its name and
// its initialisation did not fail, otherwise it is released.
//
// The pending table is the owner's to cancel and empty (a layer that clears
// its objects cancels their builds); a request that is no longer pending when
// its build ends releases its objects. Destroying the initializer cancels what
// is still pending, since completions refer to it and to the owner's map.
class AsyncApiObjectInitializer {
public:
    using RequestId = std::int32_t;
    using CommandPtr = std::shared_ptr<base::command::ICommand>;
    using PendingTable = PendingRequestTable;
    using Completion = std::shared_ptr<std::function<void()>>;

    explicit AsyncApiObjectInitializer(IAppEngine* engine);
    ~AsyncApiObjectInitializer();

    AsyncApiObjectInitializer(AsyncApiObjectInitializer const&) = delete;
    AsyncApiObjectInitializer& operator=(AsyncApiObjectInitializer const&) = delete;

    // Map: an ordered map from name to a shared pointer the object converts
    // to. Answers the request id (from 1). The caller's completion, when
    // given, runs after needDrawing.
    template <class Map, class T>
    RequestId initializeObject(Map* objects, std::shared_ptr<T> const& object, std::string const& taskName,
                               Completion const& completion) {
        RequestId const id = ++_requestCount;
        auto const work = std::make_shared<std::function<void()>>([object] { object->initialize(); });
        auto const done = std::make_shared<std::function<void()>>([this, id, objects, object, completion] {
            bool const pending = _pending.erase(id) != 0;
            _settle(pending, objects, object);
            _finish(completion);
        });
        _pending[id] = _engine->requestProcessing(work, done, taskName);
        return id;
    }

    // One request for the whole batch: the objects are built in order, the
    // rule of initializeObject is applied to each, and needDrawing and the
    // caller's completion run once. An empty batch still completes.
    template <class Map, class T>
    RequestId initializeObjects(Map* objects, std::shared_ptr<std::vector<std::shared_ptr<T>>> const& batch,
                                std::string const& taskName, Completion const& completion) {
        RequestId const id = ++_requestCount;
        auto const work = std::make_shared<std::function<void()>>([batch] {
            if (batch) {
                for (auto const& object : *batch) {
                    object->initialize();
                }
            }
        });
        auto const done = std::make_shared<std::function<void()>>([this, id, objects, batch, completion] {
            bool const pending = _pending.erase(id) != 0;
            if (batch) {
                for (auto const& object : *batch) {
                    _settle(pending, objects, object);
                }
            }
            _finish(completion);
        });
        _pending[id] = _engine->requestProcessing(work, done, taskName);
        return id;
    }

    // Owners cancel and empty it themselves.
    PendingTable& getPendingTable() { return _pending; }
    PendingTable const& getPendingTable() const { return _pending; }
    RequestId getRequestCount() const { return _requestCount; }
    IAppEngine* getEngine() const { return _engine; }

    // Cancels every pending request (none of their completions runs) and
    // empties the table.
    void cancelAll() { CancelPendingRequests(_pending); }

private:
    template <class Map, class T>
    static void _settle(bool pending, Map* objects, std::shared_ptr<T> const& object) {
        if (!object) {
            return;
        }
        bool keep = false;
        if (pending && objects != nullptr && !object->isInitializeFailed()) {
            auto const found = objects->find(object->getName());
            keep = found != objects->end() && found->second == object;
        }
        if (keep) {
            object->enable();
        } else {
            object->release();
        }
    }

    void _finish(Completion const& completion);

    IAppEngine* _engine;
    RequestId _requestCount = 0;
    PendingTable _pending;
};

}  // namespace varmo::app::api
