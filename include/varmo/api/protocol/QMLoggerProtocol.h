#pragma once

#include <string>

namespace varmo::sdk {

/// A logger the public objects write through; the bridge's logger implements
/// it and registers with PublicLogger. Messages are text, never formats.
/// The bridge's logger writes each message as one engine log line under the
/// bridge's tag, cut at 1999 bytes, and drops debug messages: that level is
/// compiled out of the engine.
class QMLoggerProtocol {
public:
    virtual ~QMLoggerProtocol() = default;

    /// One message at the level of the name.
    ///@{
    virtual void logDebug(std::string const& message) = 0;
    virtual void logInfo(std::string const& message) = 0;
    virtual void logError(std::string const& message) = 0;
    virtual void logWarn(std::string const& message) = 0;
    ///@}
};

}  // namespace varmo::sdk
