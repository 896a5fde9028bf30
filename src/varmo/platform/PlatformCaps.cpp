#include "varmo/platform/PlatformCaps.h"

#include <mutex>

namespace varmo::platform {

namespace {

std::mutex gMutex;
PlatformCaps gCurrent;

}  // namespace

PlatformCaps PlatformCaps::current() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gCurrent;
}

void PlatformCaps::setCurrent(PlatformCaps caps) {
    std::lock_guard<std::mutex> lock(gMutex);
    gCurrent = caps;
}

}  // namespace varmo::platform
