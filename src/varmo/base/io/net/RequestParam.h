#pragma once

#include <asio/io_context_strand.hpp>
#include <cstdint>
#include <functional>
#include <memory>

#include "varmo/base/cache/DiskCacheItem.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/base/io/Uri.h"
#include "varmo/base/io/net/DownloaderInfo.h"

namespace varmo::base::io::net {

using DownloadCallback =
    std::function<void(std::shared_ptr<container::ByteArray>, std::shared_ptr<DownloaderInfo>)>;

// One download as the downloader asks for it.
struct RequestParam {
    Uri uri;  // its text is the URL, its key the disk-cache key
    std::shared_ptr<DownloadCallback> callback;
    // -1: nothing is stored; otherwise the DiskCacheType stored with the entry.
    std::int32_t cacheType = -1;
    // Never null: the disk cache's entry for the address (with data when a
    // copy exists) or a fresh one; requestTime is set by the downloader.
    std::shared_ptr<cache::DiskCacheItem> diskCacheItem;
    std::shared_ptr<asio::io_context::strand> strand;  // carried along, not used here
    // Milliseconds the transfer may go without receiving a byte before it is
    // given up as timed out; 0 or less: no limit. A body that keeps arriving
    // is never cut off, however long it takes.
    std::int32_t requestTimeout = 12000;
    std::int32_t retryKey = 4;                         // connection retries allowed (2 or 4)
    // Most bytes the body may take, after any inflation (the transfer's own
    // and a compressed body's); 0 means the client's largest.
    std::uint32_t maxBodyBytes = 0;
};

}  // namespace varmo::base::io::net
