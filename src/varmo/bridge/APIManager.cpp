#include "varmo/bridge/APIManager.h"

#include "varmo/api/QMException.h"

namespace varmo::bridge {

void checkModuleInitialized(MapAppModule const* appModule) {
    if (appModule == nullptr || !appModule->engine()) {
        common::log2Error(common::kTagBridge, "Throw Excpetion!!! Reason : API Not Initialized.");
        throw sdk::QMInitializeException("Not initialized");
    }
    appModule->checkInitialized();
}

std::shared_ptr<app::IAppEngine> APIManager::getEngine() const {
    return _appModule ? _appModule->engine() : nullptr;
}

}  // namespace varmo::bridge
