#include "varmo/platform/GlSurface.h"

#include <mutex>
#include <string>

namespace varmo::platform {

namespace {

std::mutex kindMutex;
std::optional<GlSurfaceKind> processKind;

}  // namespace

const char* glSurfaceKindName(GlSurfaceKind kind) {
    return kind == GlSurfaceKind::Headless ? "headless" : "window";
}

void claimGlSurfaceKind(GlSurfaceKind kind) {
    std::lock_guard<std::mutex> lock(kindMutex);
    if (!processKind) {
        processKind = kind;
        return;
    }
    if (*processKind != kind) {
        throw GlSurfaceKindError(std::string("a ") + glSurfaceKindName(kind) +
                                 " GL surface cannot be made: this process already uses " +
                                 glSurfaceKindName(*processKind) + " GL surfaces");
    }
}

std::optional<GlSurfaceKind> claimedGlSurfaceKind() {
    std::lock_guard<std::mutex> lock(kindMutex);
    return processKind;
}

}  // namespace varmo::platform
