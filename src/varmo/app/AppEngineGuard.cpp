#include "varmo/app/AppEngineGuard.h"

#include <mutex>

namespace varmo::app {

namespace {

std::mutex& instanceMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<AppEngineGuard>& instance() {
    static std::shared_ptr<AppEngineGuard>& guard = *new std::shared_ptr<AppEngineGuard>();
    return guard;
}

}  // namespace

std::shared_ptr<AppEngineGuard> AppEngineGuard::GetInstance() {
    std::lock_guard<std::mutex> lock(instanceMutex());
    if (!instance()) {
        instance() = std::make_shared<AppEngineGuard>();
    }
    return instance();
}

void AppEngineGuard::ReleaseInstance() {
    std::lock_guard<std::mutex> lock(instanceMutex());
    instance().reset();
}

}  // namespace varmo::app
