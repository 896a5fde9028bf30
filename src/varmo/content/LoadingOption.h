#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>

#include "varmo/base/io/Uri.h"
#include "varmo/content/ContentType.h"

namespace varmo::base::io::net {
struct DownloaderInfo;
}

namespace varmo::content {

// The index of a downloader queue: 0 high, 1 normal, 2 low.
using LoadingPriority = std::int32_t;

inline constexpr LoadingPriority kLoadingPriorityHigh = 0;
inline constexpr LoadingPriority kLoadingPriorityNormal = 1;
inline constexpr LoadingPriority kLoadingPriorityLow = 2;

// The most bytes one response body of a kind may hold once inflated; a body
// past it is refused while it arrives (or inflates), costing its own request
// only. The largest legitimate bodies are far smaller: the sample map's
// largest document or tile is well under a megabyte (a vector tile of a dense
// city centre a few hundred kilobytes), a model with its textures a few
// megabytes, and a font with every CJK glyph some twenty megabytes.
inline constexpr std::uint32_t kDocumentBodyLimit = 8u << 20;
inline constexpr std::uint32_t kTileBodyLimit = 8u << 20;
inline constexpr std::uint32_t kModelBodyLimit = 64u << 20;
inline constexpr std::uint32_t kFontBodyLimit = 64u << 20;

// Milliseconds a transfer may go without receiving anything unless a request
// says otherwise.
inline constexpr std::int32_t kDefaultLoadingTimeout = 12000;

// The group of a request no layer put its id into.
inline constexpr char kNoLayerGroup[] = "default";

// Level, row and column of the tile a request belongs to. The scene's tile
// key is this same tuple, so the two meet without conversion.
using LoadingTileKey = std::tuple<std::int32_t, std::int32_t, std::int32_t>;

// One content request. Copies share the download result record.
struct LoadingOption {
    base::io::Uri uri;
    ContentType contentType;
    LoadingPriority priority = kLoadingPriorityNormal;
    // 1 allows two transfer retries, anything else four.
    std::int32_t retryMode = 0;
    // Milliseconds the transfer may go without receiving anything (the HTTP
    // client's time-out).
    std::int32_t timeout = kDefaultLoadingTimeout;
    LoadingTileKey tileKey{0, 0, 0};
    // Layers put their id here; the loading road reads it only to take
    // layers' answers in turn.
    std::string group = kNoLayerGroup;
    // -1 bypasses the disk cache; 0 normal, 1 long-term.
    std::int32_t cacheType = -1;
    std::shared_ptr<base::io::net::DownloaderInfo> downloaderInfo;
    bool memoryCache = false;
    // Set by load when the request comes with a lazy cache updator.
    bool lazyUpdate = false;
    // The body cap of the content's kind (above).
    std::uint32_t bodyLimit = kTileBodyLimit;

    // Whether a layer made the request; anything else is one of the view's
    // documents (the view document, a layer's style).
    bool ofLayer() const { return group != kNoLayerGroup; }
};

}  // namespace varmo::content
