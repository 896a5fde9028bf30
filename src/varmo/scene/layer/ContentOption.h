#pragma once

#include <string>

#include "varmo/content/LoadingOption.h"

namespace varmo::scene::layer {

// The content settings of a layer, copied into each of its requests.
struct ContentOption {
    std::string contentType = "unknown";
    content::LoadingPriority priority = content::kLoadingPriorityNormal;
    std::string group = "default";
    // -1: no disk caching.
    int diskCacheType = -1;
    bool memoryCache = false;
    // The body cap of the layer's content kind.
    std::uint32_t bodyLimit = content::kTileBodyLimit;
    // Milliseconds one tile's transfer may take.
    std::int32_t timeout = content::kDefaultLoadingTimeout;
};

}  // namespace varmo::scene::layer
