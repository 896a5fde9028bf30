#pragma once

#include <cstdint>

#include "varmo/scene/terrain/TileKey.h"

namespace varmo::app {

// Scene layers hold their shapes by tile key; objects that put one shape of
// their own into a layer take (0, 0, n) with n from this counter, so no two
// of them ever share a slot. Used on the render thread only.
struct AppObjectKey {
    // Incremented before use: the first key handed out is (0, 0, 1).
    static std::int32_t _Key;

    static scene::terrain::TileKey Next() { return {0, 0, ++_Key}; }
};

}  // namespace varmo::app
