#pragma once

#include "varmo/app/IAppEngine.h"
#include "varmo/geometry/font/FontHost.h"

namespace varmo::app {

// The engine as its font manager's host: its performance level and asset
// folder as they stand now, and its update event as the frame event.
inline geometry::font::FontHost EngineFontHost(IAppEngine& engine) {
    return {engine.getAppInfo().performanceLevel, engine.getAssetManager(), &engine,
            IAppEngine::kEventUpdate};
}

}  // namespace varmo::app
