#pragma once

#include <memory>
#include <string>

#include "varmo/api/protocol/QMLoggerProtocol.h"

namespace varmo::sdk {

// The process-wide logger slot the public objects write their warnings
// through. The bridge registers its logger before the host's first call; a
// later registration replaces the earlier one.
class PublicLogger {
public:
    PublicLogger() = delete;

    // An empty logger is refused. Replaced loggers are kept alive until the
    // process ends.
    static void registerType(std::shared_ptr<QMLoggerProtocol> logger);

    // Hands the message, unchanged, to the registered logger's logWarn; with
    // no logger registered the message is dropped.
    static void logWarn(std::string const& message);
};

}  // namespace varmo::sdk
