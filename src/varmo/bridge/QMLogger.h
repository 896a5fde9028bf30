#pragma once

#include <string>

namespace varmo::bridge {

// The public layer's lines written into the engine's log under "VAVEV", at
// the level of the method. The message is text: percent signs in it are
// written as they are.
class QMLogger {
public:
    QMLogger() = delete;

    static void logDebug(std::string const& message);
    static void logInfo(std::string const& message);
    static void logWarn(std::string const& message);
    static void logError(std::string const& message);
};

}  // namespace varmo::bridge
