/*
 * Keeps the process's main screen behind a mutex; the setter repairs its own copy before locking,
 * so readers get whole, repaired values.
 */
#include "varmo/platform/Screen.h"

#include <cmath>
#include <mutex>

namespace varmo::platform {

namespace {

std::mutex gMutex;
Screen gMain;

}  // namespace

Screen Screen::main() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gMain;
}

void Screen::setMain(Screen screen) {
    Screen const defaults;
    // NaN <= 0.0 is false, so the comparison alone would let a NaN scale through.
    if (!std::isfinite(screen.scale) || screen.scale <= 0.0) {
        screen.scale = defaults.scale;
    }
    if (screen.maximumFramesPerSecond <= 0) {
        screen.maximumFramesPerSecond = defaults.maximumFramesPerSecond;
    }
    if (!std::isfinite(screen.pixelsPerInch) || screen.pixelsPerInch < 0.0) {
        screen.pixelsPerInch = defaults.pixelsPerInch;
    }
    std::lock_guard<std::mutex> lock(gMutex);
    gMain = screen;
}

}  // namespace varmo::platform
