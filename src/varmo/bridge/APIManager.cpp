/*
 * Holds the non-template part of the bridge base: the initialisation check, the conversion of
 * lengths from points to pixels, and access to the engine through the module.
 */
#include "varmo/bridge/APIManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "varmo/api/QMException.h"

namespace varmo::bridge {

void checkModuleInitialized(MapAppModule const* appModule) {
    if (appModule == nullptr || !appModule->engine()) {
        common::log2Error(common::kTagBridge, "Throw Excpetion!!! Reason : API Not Initialized.");
        throw sdk::QMInitializeException("Not initialized");
    }
    appModule->checkInitialized();
}

int truncatedPixels(double points, double scale) {
    double const pixels = std::trunc(points * scale);
    if (std::isnan(pixels)) {
        return 0;
    }
    // Both int limits are exact in a double, so after clamping the cast is defined, for infinities
    // too.
    return static_cast<int>(std::clamp(pixels, static_cast<double>(std::numeric_limits<int>::min()),
                                       static_cast<double>(std::numeric_limits<int>::max())));
}

base::toolkit::RectangleT<int> viewportPixels(platform::Rect const& rect, double scale) {
    int const width = truncatedPixels(rect.size.width, scale);
    int const height = truncatedPixels(rect.size.height, scale);
    // A width of 0.4 points at scale 2 truncates to 0 and becomes 1; negative sizes pass through
    // unchanged.
    return {truncatedPixels(rect.origin.x, scale), truncatedPixels(rect.origin.y, scale), width == 0 ? 1 : width,
            height == 0 ? 1 : height};
}

std::shared_ptr<app::IAppEngine> APIManager::getEngine() const {
    return _appModule ? _appModule->engine() : nullptr;
}

}  // namespace varmo::bridge
