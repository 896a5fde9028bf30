#pragma once

#include <string>

namespace varmo::sdk {

/// A logger the public objects write through; the bridge's logger implements
/// it and registers with PublicLogger. Messages are text, never formats.
class QMLoggerProtocol {
public:
    virtual ~QMLoggerProtocol() = default;

    virtual void logDebug(std::string const& message) = 0;
    virtual void logInfo(std::string const& message) = 0;
    virtual void logError(std::string const& message) = 0;
    virtual void logWarn(std::string const& message) = 0;
};

}  // namespace varmo::sdk
