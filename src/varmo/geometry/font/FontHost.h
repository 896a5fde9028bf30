#pragma once

#include <cstdint>
#include <memory>

namespace varmo::base::event {
class IEventDispatcher;
}
namespace varmo::content::asset {
class AssetManager;
}

namespace varmo::geometry::font {

// What the font manager takes from the engine that runs it. A default host
// reads no asset folder and downloads nothing.
struct FontHost {
    // Sizes the content manager that downloads fonts.
    std::int32_t performanceLevel = 2;
    // Where the two default fonts are read from.
    std::shared_ptr<content::asset::AssetManager> assets;
    // Fires `frameEvent` once a frame on the render thread: pending downloads
    // advance and callbacks of fonts already loaded run from it. It must
    // outlive the font manager.
    base::event::IEventDispatcher* frames = nullptr;
    unsigned int frameEvent = 0;
};

}  // namespace varmo::geometry::font
