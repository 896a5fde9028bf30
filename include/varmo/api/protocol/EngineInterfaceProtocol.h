#pragma once

#include <memory>
#include <string>

#include "varmo/api/QMException.h"
#include "varmo/api/protocol/ManagerProtocol.h"

namespace varmo::sdk {

/// A view's way to the engine: the source of every bridge manager. One
/// manager of each kind per engine, shared by all of its views.
class EngineInterfaceProtocol {
public:
    virtual ~EngineInterfaceProtocol() = default;

    /// The manager answering the protocol `name` (e.g.
    /// "MapMultitouchNavigationManagerProtocol"). Throws QMUnavailableException
    /// for a name the bridge does not know.
    virtual std::shared_ptr<ManagerProtocol> getManagerProtocol(std::string const& name) = 0;
};

/// The manager of `engine` answering Protocol (a protocol with its kName).
/// Throws QMUnavailableException for an unknown name and for an answer of
/// another kind.
template <class Protocol>
std::shared_ptr<Protocol> requireManager(EngineInterfaceProtocol& engine) {
    auto manager = std::dynamic_pointer_cast<Protocol>(engine.getManagerProtocol(Protocol::kName));
    if (!manager) {
        throw QMUnavailableException(std::string("The engine interface answers no ") + Protocol::kName);
    }
    return manager;
}

/// The manager of `engine` answering Protocol, or none when the engine
/// interface refuses the name or answers a manager of another kind: for an
/// object that works locally without its bridge.
template <class Protocol>
std::shared_ptr<Protocol> optionalManager(EngineInterfaceProtocol& engine) {
    try {
        return std::dynamic_pointer_cast<Protocol>(engine.getManagerProtocol(Protocol::kName));
    } catch (QMUnavailableException const&) {
        return nullptr;
    }
}

}  // namespace varmo::sdk
