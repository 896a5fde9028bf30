#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/base/cache/DiskCacheItem.h"

namespace varmo::base::io::net {

// The result of one download, filled by whoever completes the request.
//   200 "success"                          the body, decompressed when compressed
//   404 "small size contents"              a body of 7 bytes or fewer
//     2 "not modified"                     the server confirmed the cached copy (304)
//     1 "download canceled"                canceled or failed: the cached copy
//   404 "download canceled"                canceled or failed without a cached copy
//     1 "request"                          canceled before the transfer started
struct DownloaderInfo {
    std::int32_t code = 0;
    std::string message;
    std::shared_ptr<cache::DiskCacheItem> diskCacheItem;  // never set by the HTTP client
    bool cached = false;  // the bytes come from the disk cache, not the network
    // This transfer gave up for want of an answer in time (no connection, or
    // nothing arrived for the request's time-out); a body from the disk cache
    // never counts so.
    bool timedOut = false;
};

}  // namespace varmo::base::io::net
