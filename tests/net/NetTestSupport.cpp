/*
 * Builds requests whose callbacks write into a shared Outcome, and sets up the disk cache and
 * connector they run against. A test keeps the Outcome, hands the request to a ConnectorRig's
 * connector and calls runUntil with a condition on that Outcome. Handlers on the io context run
 * only while the test drives it through runUntil or runReady.
 */
#include "NetTestSupport.h"

namespace varmo::test {

using base::container::ByteArray;
using base::io::net::Http2Connector;

std::string Outcome::body() const {
    // Null bytes also give an empty string; check `calls` to see whether the callback ran.
    return bytes ? textOf(*bytes) : std::string();
}

base::io::net::RequestParam makeRequest(std::string const& url, std::shared_ptr<Outcome> const& outcome,
                                        int cacheType, std::shared_ptr<base::cache::DiskCacheItem> entry,
                                        int requestTimeoutMs, int retryKey) {
    base::io::net::RequestParam param;
    param.uri = url;
    param.cacheType = cacheType;
    param.diskCacheItem = entry ? std::move(entry) : std::make_shared<base::cache::DiskCacheItem>();
    param.requestTimeout = requestTimeoutMs;
    param.retryKey = retryKey;
    // The request doesn't keep the Outcome alive: once the test drops it, a late callback does
    // nothing.
    std::weak_ptr<Outcome> weak = outcome;
    param.callback = std::make_shared<base::io::net::DownloadCallback>(
        [weak](std::shared_ptr<ByteArray> bytes, std::shared_ptr<base::io::net::DownloaderInfo> info) {
            if (auto o = weak.lock()) {
                ++o->calls;
                o->bytes = std::move(bytes);
                o->info = std::move(info);
            }
        });
    return param;
}

TestCache::TestCache() : dir_("varmo-net-cache") {
    cache = std::make_shared<TestDiskCache>(dir_.path(), dir_.path(), dir_.path(),
                                            base::cache::DiskCacheSpec::Medium);
    cache->setCacheSaveFrequency(0);
}

TestCache::~TestCache() {
    cache->release();
}

void TestCache::prime(std::string const& key, base::cache::DiskCacheItem item) {
    cache->addCache(key, std::move(item));
    cache->confirmCache(key, true);
    cache->waitIdle();
}

base::cache::DiskCacheItem TestCache::stored(std::string const& key) {
    // Queued ahead of the wait, so the read below sees the confirmation's effect.
    cache->confirmCache(key, true);
    cache->waitIdle();
    return cache->getCache(key);
}

// Members initialise in declaration order, so `io` must stay declared before `guard` and
// `connector`.
ConnectorRig::ConnectorRig(std::shared_ptr<base::cache::DiskCache> cache)
    : io(std::make_shared<asio::io_context>()),
      guard(std::make_shared<Http2Connector::WorkGuard>(io->get_executor())),
      connector(std::make_shared<Http2Connector>(io, guard, std::move(cache))) {
    connector->initialize();
}

ConnectorRig::~ConnectorRig() {
    connector->release();
}

bool ConnectorRig::runUntil(std::function<bool()> const& done, std::chrono::milliseconds limit) {
    auto const deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // Runs at most one handler, so `done` is checked after each. When idle, a 120 ms limit
        // fails at about 150 ms, after three slices.
        io->run_one_for(std::chrono::milliseconds(50));
    }
    return true;
}

}  // namespace varmo::test
