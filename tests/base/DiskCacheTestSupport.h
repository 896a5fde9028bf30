#pragma once

// Shared by the disk-cache tests and the child program they start.

#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <string>

#include "varmo/base/cache/DiskCache.h"
#include "varmo/base/command/Command.h"
#include "varmo/base/container/ByteArray.h"

namespace varmo::test {

// The disk cache with its test seams in reach.
class TestDiskCache : public base::cache::DiskCache {
public:
    using DiskCache::DiskCache;
    using DiskCache::FreeSpaceQuery;
    using DiskCache::Stage;
    using DiskCache::StageHook;

    // Returns once the worker has run everything queued before the call and
    // whatever those tasks queued in turn (a batch queues its size check).
    void waitIdle() {
        for (int round = 0; round < 2; ++round) {
            auto worker = _worker;
            if (!worker) {
                return;
            }
            auto done = std::make_shared<std::promise<void>>();
            std::future<void> ran = done->get_future();
            worker->invoke(base::command::MakeCommand([done] { done->set_value(); }),
                           base::invoke::PriorityNormal);
            ran.wait();
        }
    }
    void setLimits(std::int64_t normal, std::int64_t longTerm) { _setSizeLimits(normal, longTerm); }
    void setFreeSpaceQuery(FreeSpaceQuery query) { _setFreeSpaceQuery(query); }
    void reduce(std::int64_t amount, base::cache::DiskCacheType type) { _reduceCacheData(amount, type); }
    static void setStageHook(StageHook hook) { _SetStageHook(hook); }
};

// What the tests store under a key: different for every key and version, and
// longer for later versions so a file's size tells which one it holds.
inline std::string payloadText(std::string const& key, int version = 1) {
    std::string text = "v" + std::to_string(version) + "[" + key + "]";
    for (int i = 0; i < version; ++i) {
        text += "#" + std::to_string(key.size() * 31 + static_cast<std::size_t>(i));
    }
    return text;
}

inline std::shared_ptr<base::container::ByteArray> bytesOf(std::string const& text) {
    auto bytes = std::make_shared<base::container::ByteArray>(static_cast<unsigned int>(text.size()));
    if (!text.empty()) {
        std::memcpy(bytes->getBegin(), text.data(), text.size());
    }
    bytes->setLength(static_cast<unsigned int>(text.size()));
    return bytes;
}

inline std::string textOf(base::container::ByteArray const& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.getBegin()), bytes.getLength());
}

inline base::cache::DiskCacheItem itemFor(std::string const& key, int version = 1,
                                          base::cache::DiskCacheType type = base::cache::DiskCacheType::Normal,
                                          long atime = 1000) {
    return base::cache::DiskCacheItem(500 + version, atime, 3600, type, std::string(),
                                      bytesOf(payloadText(key, version)));
}

// Keys travel to the child as hexadecimal, so any byte survives a line.
inline std::string toHex(std::string const& text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : text) {
        hex.push_back(kDigits[c >> 4]);
        hex.push_back(kDigits[c & 15]);
    }
    return hex;
}

inline std::string fromHex(std::string const& hex) {
    auto value = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    std::string text;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        text.push_back(static_cast<char>(value(hex[i]) * 16 + value(hex[i + 1])));
    }
    return text;
}

}  // namespace varmo::test
