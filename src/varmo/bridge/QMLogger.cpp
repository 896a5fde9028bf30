#include "varmo/bridge/QMLogger.h"

#include "varmo/common/Log.h"

namespace varmo::bridge {

using common::kTagBridge;

void QMLogger::logDebug(std::string const& message) {
    common::log2Debug(kTagBridge, "%s", message.c_str());
}

void QMLogger::logInfo(std::string const& message) {
    common::log2Info(kTagBridge, "%s", message.c_str());
}

void QMLogger::logWarn(std::string const& message) {
    common::log2Warn(kTagBridge, "%s", message.c_str());
}

void QMLogger::logError(std::string const& message) {
    common::log2Error(kTagBridge, "%s", message.c_str());
}

}  // namespace varmo::bridge
