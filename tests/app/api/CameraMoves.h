#pragma once

#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/base/functional/Delegate.h"

namespace varmo::test::api {

// A camera move as the host hears it on the view's camera category: start
// (0) or end (1), with its event code.
struct CameraMove {
    unsigned type;
    unsigned code;
    bool operator==(CameraMove const&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, CameraMove const& m) {
    return out << "{" << (m.type == 0 ? "start" : "end") << " " << m.code << "}";
}

// Appends every camera move start and end to `moves` while it lives.
class CameraMoveRecorder {
public:
    CameraMoveRecorder(std::shared_ptr<base::event::IEventDispatcher> dispatcher, std::vector<CameraMove>& moves)
        : _dispatcher(std::move(dispatcher)) {
        for (unsigned type : {0u, 1u}) {
            auto listener = base::functional::MakeDelegate<void(base::event::Event const&)>(
                [&moves](base::event::Event const& e) { moves.push_back({e.type, e.actionType}); });
            _dispatcher->addEventListener(type, listener);
            _listeners.emplace_back(type, listener);
        }
    }
    ~CameraMoveRecorder() {
        for (auto const& [type, listener] : _listeners) {
            _dispatcher->removeEventListener(type, listener);
        }
    }
    CameraMoveRecorder(CameraMoveRecorder const&) = delete;
    CameraMoveRecorder& operator=(CameraMoveRecorder const&) = delete;

private:
    std::shared_ptr<base::event::IEventDispatcher> _dispatcher;
    std::vector<std::pair<unsigned, base::event::EventListenerPtr>> _listeners;
};

}  // namespace varmo::test::api
