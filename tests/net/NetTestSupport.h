#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <asio/io_context.hpp>

#include "base/DiskCacheTestSupport.h"
#include "support/ScopedTempDir.h"
#include "varmo/base/io/net/Http2Connector.h"
#include "varmo/base/io/net/RequestParam.h"

namespace varmo::test {

// What one request's callback saw.
struct Outcome {
    int calls = 0;
    std::shared_ptr<base::container::ByteArray> bytes;
    std::shared_ptr<base::io::net::DownloaderInfo> info;

    std::string body() const;
    int code() const { return info ? info->code : -1; }
    std::string message() const { return info ? info->message : std::string(); }
    bool cached() const { return info && info->cached; }
};

// A request whose callback records into `outcome`.
base::io::net::RequestParam makeRequest(std::string const& url, std::shared_ptr<Outcome> const& outcome,
                                        int cacheType = -1,
                                        std::shared_ptr<base::cache::DiskCacheItem> entry = nullptr,
                                        int requestTimeoutMs = 12000, int retryKey = 4);

// A real disk cache in a temp dir that commits every change at once, with
// the waits a test needs around its worker.
class TestCache {
public:
    TestCache();
    ~TestCache();

    // Stores an entry as a finished download would (stored and confirmed) and
    // waits until it is committed.
    void prime(std::string const& key, base::cache::DiskCacheItem item);
    // What the cache holds for `key` after the downloader's confirmation of
    // whatever a stream stored under it, once the worker has taken everything
    // in: an item without data when nothing was stored.
    base::cache::DiskCacheItem stored(std::string const& key);

    std::shared_ptr<TestDiskCache> cache;

private:
    ScopedTempDir dir_;
};

// One connector on an io context that the test's own thread runs, so every
// completion runs on the test thread.
class ConnectorRig {
public:
    explicit ConnectorRig(std::shared_ptr<base::cache::DiskCache> cache = nullptr);
    ~ConnectorRig();

    // Runs the io context here until `done` holds; false when `limit` passes.
    bool runUntil(std::function<bool()> const& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Runs every handler that is ready without waiting; returns how many ran.
    std::size_t runReady() { return io->poll(); }

    std::shared_ptr<asio::io_context> io;
    std::shared_ptr<base::io::net::Http2Connector::WorkGuard> guard;
    std::shared_ptr<base::io::net::Http2Connector> connector;
};

}  // namespace varmo::test
