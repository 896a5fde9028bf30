#pragma once

namespace varmo::sdk {

/// The common base of every bridge manager protocol: what the engine interface
/// hands out by protocol name. A public object casts it to the protocol it
/// asked for; a failed std::dynamic_pointer_cast means "does not answer it".
class ManagerProtocol {
public:
    virtual ~ManagerProtocol() = default;

protected:
    /// For the protocols and the bridge managers that answer them; copies
    /// only through a derived type, so no manager is sliced.
    ///@{
    ManagerProtocol() = default;
    ManagerProtocol(ManagerProtocol const&) = default;
    ManagerProtocol& operator=(ManagerProtocol const&) = default;
    ///@}
};

}  // namespace varmo::sdk
