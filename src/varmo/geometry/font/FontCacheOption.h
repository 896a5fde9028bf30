#pragma once

#include <cstdint>

namespace varmo::geometry::font {

// Limits of the engine's font caches. The font manager keeps `maxFaces` fonts
// in memory; `maxSizes` and `maxBytes` bound the FreeType cache manager.
struct FontCacheOption {
    std::uint32_t maxFaces = 8;
    std::uint32_t maxSizes = 16;
    std::uint32_t maxBytes = 4194304;
};

}  // namespace varmo::geometry::font
