#pragma once

#include <memory>
#include <string>

#include "varmo/api/protocol/QMLoggerProtocol.h"

namespace varmo::sdk {

/// The process-wide logger slot the public objects write their warnings
/// through. The bridge registers its logger (into the engine's log) when the
/// host registered none; a host's registration replaces the earlier one, the
/// bridge's never replaces the host's.
class PublicLogger {
public:
    PublicLogger() = delete;

    /// An empty logger is refused. Replaced loggers are kept alive until the
    /// process ends.
    static void registerType(std::shared_ptr<QMLoggerProtocol> logger);
    /// Registers the logger only while none is: the bridge's default.
    static void registerDefault(std::shared_ptr<QMLoggerProtocol> logger);

    /// Hands the message, unchanged, to the registered logger's logWarn; with
    /// no logger registered the message is dropped.
    static void logWarn(std::string const& message);
};

}  // namespace varmo::sdk
