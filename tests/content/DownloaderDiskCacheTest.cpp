#include <gtest/gtest.h>

#include <ctime>
#include <algorithm>
#include <filesystem>
#include <map>

#include "DownloaderTestSupport.h"
#include "net/SharedServer.h"
#include "support/LogCapture.h"
#include "varmo/base/compression/Zip.h"
#include "varmo/base/io/net/Http2Stream.h"

namespace varmo::test {
namespace {

using base::cache::DiskCacheItem;
using base::command::CommandStatus;
using content::LoadingOption;

constexpr std::int64_t kRequestTime = 1'700'000'000;

class DownloaderDiskCache : public ::testing::Test {
protected:
    void SetUp() override {
        downloader = std::make_shared<TestDownloader>(cache.cache, 4, 1);
        downloader->setInvoker(&invoker);
        downloader->setRequestClock([] { return kRequestTime; });
        downloader->setConnectorFactory([this](std::string const& host) {
            connector = std::make_shared<FakeConnector>(host);
            return connector;
        });
        downloader->start();
    }
    void TearDown() override { downloader->stop(); }

    struct Request {
        std::shared_ptr<LoadingOption> option;
        std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
        std::shared_ptr<base::command::ICommand> command;
    };
    // Stores `bytes` under the address as a finished download would have.
    void prime(std::string const& url, std::shared_ptr<base::container::ByteArray> bytes, std::int64_t atime,
               std::int64_t maxage, std::int64_t ctime = 1234) {
        cache.prime(base::io::Uri(url).getKey(),
                    DiskCacheItem(static_cast<long>(ctime), static_cast<long>(atime), maxage, {}, "", bytes));
    }
    Request request(std::string const& url, bool lazy = false, int cacheType = 0,
                    std::string const& group = LoadingOption().group) {
        Request r;
        r.option = makeOption(url, 1, cacheType);
        r.option->lazyUpdate = lazy;
        r.option->group = group;
        r.command = downloader->download(r.option, recordInto(r.outcome));
        return r;
    }
    // Lets the check finish and applies its result.
    void settle() {
        downloader->waitChecks();
        downloader->execute();
        invoker.execute();
    }
    std::size_t transfers() { return connector ? connector->count() : 0; }

    TestCache cache;
    TestInvoker invoker;
    std::shared_ptr<FakeConnector> connector;
    std::shared_ptr<TestDownloader> downloader;
};

TEST_F(DownloaderDiskCache, FreshnessDecidesBetweenServingAndDownloading) {
    struct Case {
        char const* name;
        std::int64_t accessedBefore;  // seconds before the request
        std::int64_t maxage;
        bool lazy;
        int served;  // 2 fresh, 11 stale for a lazy updator, 0 downloaded
    };
    Case const cases[] = {
        {"age-equals-max-age", 10, 10, false, 0},
        {"age-below-max-age", 10, 11, false, 2},
        {"stale-with-updator", 10, 10, true, 11},
        {"max-age-0-with-updator", 0, 0, true, 11},
        {"max-age-0-without-updator", 0, 0, false, 0},
        {"accessed-after-request", -5, 0, false, 2},
        {"fresh-with-updator", 10, 11, true, 2},
    };
    for (Case const& c : cases) {
        std::string const url = std::string("http://a.test/fresh/") + c.name;
        prime(url, bytesOf("cached copy of " + std::string(c.name)), kRequestTime - c.accessedBefore, c.maxage);
        std::size_t const before = transfers();
        Request r = request(url, c.lazy);
        settle();
        if (c.served != 0) {
            EXPECT_EQ(transfers(), before) << c.name;
            ASSERT_EQ(r.outcome->calls, 1) << c.name;
            EXPECT_EQ(r.outcome->code(), c.served) << c.name;
            EXPECT_EQ(r.outcome->message(), "disk cache") << c.name;
            EXPECT_TRUE(r.outcome->cached()) << c.name;
            EXPECT_EQ(r.outcome->body(), "cached copy of " + std::string(c.name));
            EXPECT_EQ(r.outcome->bytes->getPosition(), 0u);
            auto const& item = r.outcome->info->diskCacheItem;
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->requestTime, kRequestTime) << "the check keeps the request time";
            EXPECT_EQ(item->atime, kRequestTime - c.accessedBefore);
            EXPECT_EQ(item->maxage, c.maxage);
            EXPECT_EQ(r.command->getStatus(), CommandStatus::Run);
        } else {
            EXPECT_EQ(r.outcome->calls, 0) << c.name;
            ASSERT_EQ(transfers(), before + 1) << c.name;
            auto const item = connector->at(before).param.diskCacheItem;
            ASSERT_NE(item, nullptr);
            ASSERT_NE(item->data, nullptr) << "the stale copy travels with the transfer";
            EXPECT_EQ(textOf(*item->data), "cached copy of " + std::string(c.name));
            EXPECT_EQ(item->ctime, 1234);
            EXPECT_EQ(item->requestTime, kRequestTime);
        }
    }
}

// A cached body is read and inflated in full before it is handed over: a
// layer whose bodies wait for its readers takes no more from the disk cache
// than from the network, while another layer's copies are served all the
// same, and the held-back ones come as the backlog drains.
TEST_F(DownloaderDiskCache, CachedBodiesWaitForRoomInTheirLayersBacklog) {
    std::map<std::string, std::size_t> backlog;
    downloader->setBacklog([&backlog](std::string const& group) { return backlog[group]; });
    std::size_t const body = std::size_t{4} << 20;
    std::vector<Request> requests;
    for (int i = 0; i < 6; ++i) {
        std::string const url = "http://a.test/bound/poi" + std::to_string(i);
        prime(url, bytesOf(std::string(body, static_cast<char>('a' + i))), kRequestTime, 1000);
    }
    prime("http://a.test/bound/vector", bytesOf("vector tile"), kRequestTime, 1000);
    backlog["poi"] = content::AsyncDownloaderManager::kBacklogBytes;
    for (int i = 0; i < 6; ++i) {
        requests.push_back(request("http://a.test/bound/poi" + std::to_string(i), false, 0, "poi"));
    }
    Request vector = request("http://a.test/bound/vector");
    auto const served = [&] {
        return std::count_if(requests.begin(), requests.end(), [](Request const& r) { return r.outcome->calls > 0; });
    };
    // Bodies handed over wait for the layer's readers: the test's backlog.
    auto const frames = [&](int count) {
        for (int i = 0; i < count; ++i) {
            auto const before = served();
            downloader->execute();
            settle();
            backlog["poi"] += static_cast<std::size_t>(served() - before) * body;
        }
    };
    frames(4);
    EXPECT_EQ(vector.outcome->calls, 1);
    EXPECT_EQ(served(), 0) << "nothing comes while the layer's backlog is at its bound";
    backlog["poi"] = 0;
    frames(6);
    EXPECT_LE(backlog["poi"], content::AsyncDownloaderManager::kBacklogBytes)
        << "the served bodies stop at the bound";
    EXPECT_LT(served(), 6);
    backlog["poi"] = 0;
    frames(6);
    EXPECT_EQ(served(), 6);
    for (auto const& r : requests) {
        EXPECT_EQ(r.outcome->calls, 1);
        EXPECT_EQ(r.outcome->code(), 2);
    }
    EXPECT_EQ(transfers(), 0u);
}

// A stale copy is read in full for its revalidation (a 304 serves it) and
// held while its transfer waits for a slot: a warm start's checks read no
// more of a layer's stale copies than its backlog has room for, and the
// rest follow as the revalidations end.
TEST_F(DownloaderDiskCache, StaleCopiesHeldForTheirRevalidationCountAgainstTheBacklog) {
    downloader->setBacklog([](std::string const&) { return std::size_t{0}; });
    std::size_t const body = std::size_t{4} << 20;
    constexpr std::size_t kCopies = 8;
    std::vector<Request> requests;
    for (std::size_t i = 0; i < kCopies; ++i) {
        std::string const url = "http://a.test/stale/poi" + std::to_string(i);
        prime(url, bytesOf(std::string(body, static_cast<char>('a' + i))), kRequestTime - 10, 0);
        requests.push_back(request(url, false, 0, "poi"));
    }
    auto const read = [&] { return kCopies - downloader->checksWaiting(); };
    for (int step = 0; step < 6; ++step) {
        settle();
    }
    EXPECT_LE(read() * body, content::AsyncDownloaderManager::kBacklogBytes)
        << "stale copies were read past the room their transfers leave";
    ASSERT_GT(transfers(), 0u);
    for (std::size_t answered = 0; answered < kCopies; ++answered) {
        for (int step = 0; step < 4 && transfers() <= answered; ++step) {
            settle();
        }
        ASSERT_GT(transfers(), answered) << "the copies left wait for good";
        auto const item = connector->at(answered).param.diskCacheItem;
        ASSERT_NE(item, nullptr);
        ASSERT_NE(item->data, nullptr) << "the stale copy travels with its transfer";
        connector->complete(answered, 2, textOf(*item->data), "not modified");
        settle();
    }
    EXPECT_EQ(downloader->checksWaiting(), 0u);
    for (auto const& r : requests) {
        EXPECT_EQ(r.outcome->calls, 1);
        EXPECT_EQ(r.outcome->code(), 2);
    }
}

// A first start asks for every tile of the view at once and finds none of
// them cached: checks that find nothing bring no body to bound, so the
// layer's transfers do not each wait a step behind two checks.
TEST_F(DownloaderDiskCache, ChecksThatFindNothingAreNotHeldToTwoAStep) {
    std::vector<Request> requests;
    for (int i = 0; i < 40; ++i) {
        requests.push_back(request("http://a.test/cold/tile" + std::to_string(i), false, 0, "vector"));
    }
    ASSERT_EQ(downloader->checksWaiting(), 38u) << "two checks go first, as nothing is known of the layer";
    for (int step = 0; step < 3; ++step) {
        settle();
    }
    EXPECT_EQ(downloader->checksWaiting(), 0u) << "after the first misses, the rest of the layer's checks run";
    for (auto const& r : requests) {
        EXPECT_EQ(r.outcome->calls, 0) << "every one goes on to a transfer";
    }
}

TEST_F(DownloaderDiskCache, CompressedCopiesAreInflatedAndCorruptOnesDownloaded) {
    std::string const text(3000, 'x');
    auto raw = bytesOf(text);
    auto const compressed = base::compression::Zip::Compress(raw.get(), 6);
    compressed->setPosition(0);
    prime("http://a.test/zip/good", compressed, kRequestTime, 100);

    std::string corrupt = "\x1f\x8b\x08";
    corrupt += std::string(60, '\x7f');
    prime("http://a.test/zip/bad", bytesOf(corrupt), kRequestTime, 100);

    // Capturing from before the requests: the check runs on the disk-cache
    // worker as soon as a request is made, and may log before settle().
    LogCapture log;
    Request good = request("http://a.test/zip/good");
    Request bad = request("http://a.test/zip/bad", true);
    settle();
    EXPECT_EQ(good.outcome->code(), 2);
    EXPECT_EQ(good.outcome->body(), text);
    // As good as no copy: downloaded even with an updator, and whole (no
    // conditional request could confirm it), and the copy leaves the cache.
    EXPECT_EQ(bad.outcome->calls, 0);
    ASSERT_EQ(transfers(), 1u);
    auto const item = connector->at(0).param.diskCacheItem;
    EXPECT_EQ(item->data, nullptr);
    EXPECT_EQ(item->requestTime, kRequestTime);
    EXPECT_TRUE(log.contains("zip/bad"));
    cache.cache->waitIdle();
    EXPECT_FALSE(cache.cache->getCache(base::io::Uri("http://a.test/zip/bad").getKey()).data);
    EXPECT_TRUE(cache.cache->getCache(base::io::Uri("http://a.test/zip/good").getKey()).data);
}

TEST_F(DownloaderDiskCache, MissingCopyIsDownloadedAndMissingCacheLeavesRequestsDownloading) {
    Request missing = request("http://a.test/missing");
    settle();
    ASSERT_EQ(transfers(), 1u);
    EXPECT_EQ(connector->at(0).param.diskCacheItem->data, nullptr);
    EXPECT_EQ(connector->at(0).param.diskCacheItem->requestTime, kRequestTime);
    EXPECT_EQ(connector->at(0).param.cacheType, 0);

    // A request without a disk-cache type never looks: a fresh copy is ignored.
    prime("http://a.test/bypass", bytesOf("cached copy"), kRequestTime, 100);
    Request bypass = request("http://a.test/bypass", false, -1);
    downloader->execute();
    ASSERT_EQ(transfers(), 2u);
    EXPECT_EQ(connector->at(1).param.diskCacheItem->data, nullptr);
}

TEST_F(DownloaderDiskCache, RequestCancelledDuringTheCheckIsStillServedButNotDownloaded) {
    prime("http://a.test/cancel/fresh", bytesOf("fresh copy"), kRequestTime, 100);
    prime("http://a.test/cancel/stale", bytesOf("stale copy"), kRequestTime - 500, 100);
    Request fresh = request("http://a.test/cancel/fresh");
    Request stale = request("http://a.test/cancel/stale");
    fresh.command->cancel();
    stale.command->cancel();
    settle();
    EXPECT_EQ(fresh.outcome->code(), 2);
    EXPECT_EQ(fresh.outcome->body(), "fresh copy");
    EXPECT_TRUE(fresh.command->isCancelled());
    EXPECT_EQ(stale.outcome->calls, 1);
    EXPECT_EQ(stale.outcome->code(), 0);
    EXPECT_EQ(stale.outcome->message(), "canceled _doExcuteCommand");
    EXPECT_EQ(transfers(), 0u);
}

TEST_F(DownloaderDiskCache, ConfirmationReachesTheDiskCacheOnceForADownloadedBody) {
    std::string const url = "http://a.test/confirm";
    std::string const key = base::io::Uri(url).getKey();
    Request r = request(url);
    settle();
    ASSERT_EQ(transfers(), 1u);
    cache.cache->addCache(key, itemFor(key, 1));
    connector->complete(0, 200);
    downloader->execute();
    invoker.execute();
    EXPECT_EQ(r.outcome->code(), 200);

    downloader->confirmDiskCache(r.option, true);
    cache.cache->waitIdle();
    ASSERT_NE(cache.cache->getCache(key).data, nullptr);
    EXPECT_EQ(textOf(*cache.cache->getCache(key).data), payloadText(key, 1));

    // A second confirmation must not commit what another writer left pending.
    cache.cache->addCache(key, itemFor(key, 2));
    downloader->confirmDiskCache(r.option, true);
    cache.cache->waitIdle();
    EXPECT_EQ(textOf(*cache.cache->getCache(key).data), payloadText(key, 1));

    // Discarding deletes the pending body instead.
    std::string const dropUrl = "http://a.test/confirm-drop";
    std::string const dropKey = base::io::Uri(dropUrl).getKey();
    Request dropped = request(dropUrl);
    settle();
    cache.cache->addCache(dropKey, itemFor(dropKey, 1));
    connector->complete(1, 200);
    downloader->execute();
    downloader->confirmDiskCache(dropped.option, false);
    cache.cache->confirmCache(dropKey, true);
    cache.cache->waitIdle();
    EXPECT_EQ(cache.cache->getCache(dropKey).data, nullptr);
}

// The content manager drains the downloader before its own worker, so a
// transfer finishing between the two is delivered before its bookkeeping runs.
TEST_F(DownloaderDiskCache, ADeliveryAheadOfTheDownloadersQueueStillConfirmsItsBody) {
    std::string const url = "http://a.test/confirm-early";
    std::string const key = base::io::Uri(url).getKey();
    Request r = request(url);
    settle();
    ASSERT_EQ(transfers(), 1u);
    cache.cache->addCache(key, itemFor(key, 1));
    connector->complete(0, 200);
    invoker.execute();
    EXPECT_EQ(r.outcome->code(), 200);
    downloader->confirmDiskCache(r.option, true);
    downloader->execute();
    cache.cache->waitIdle();
    ASSERT_NE(cache.cache->getCache(key).data, nullptr);
    EXPECT_EQ(textOf(*cache.cache->getCache(key).data), payloadText(key, 1));
}

// The served answer's record is what a tile keeps while its refresh waits
// for a slot: it must not keep the copy's bytes, which its reader is done
// with, yet the refresh still asks against the copy.
TEST_F(DownloaderDiskCache, RefreshDownloadsAgainstTheServedRecord) {
    prime("http://a.test/refresh", bytesOf("stale copy"), kRequestTime - 500, 100);
    Request served = request("http://a.test/refresh", true);
    settle();
    ASSERT_EQ(served.outcome->code(), 11);
    ASSERT_EQ(served.outcome->body(), "stale copy");
    std::weak_ptr<base::container::ByteArray> const body = served.outcome->bytes;
    served.outcome->bytes.reset();
    EXPECT_TRUE(body.expired()) << "the served record keeps the body its reader is done with";

    // The content manager refreshes through its own copy, with retry mode 1.
    auto copy = std::make_shared<LoadingOption>(*served.option);
    copy->downloaderInfo = served.outcome->info;
    copy->retryMode = 1;
    auto refreshed = std::make_shared<Outcome>();
    auto command = downloader->updateDiskCache(copy, recordInto(refreshed));
    // The record is read again when the transfer starts.
    auto replaced = std::make_shared<DiskCacheItem>(*served.outcome->info->diskCacheItem);
    replaced->etag = "\"replaced\"";
    copy->downloaderInfo->diskCacheItem = replaced;
    downloader->execute();
    ASSERT_EQ(transfers(), 1u);
    auto const& asked = connector->at(0).param.diskCacheItem;
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->etag, "\"replaced\"");
    EXPECT_EQ(asked->ctime, 1234);
    ASSERT_NE(asked->data, nullptr) << "without a copy to stand for, the request is not conditional";
    EXPECT_GT(asked->data->getLength(), 0u);
    EXPECT_EQ(connector->at(0).param.retryKey, 2);
    connector->complete(0, 200, "new copy");
    downloader->execute();
    invoker.execute();
    EXPECT_EQ(refreshed->code(), 200);
    EXPECT_EQ(refreshed->body(), "new copy");
    EXPECT_EQ(downloader->pendingConfirmations(), 1u);
    EXPECT_EQ(command->getStatus(), CommandStatus::Run);
}

TEST_F(DownloaderDiskCache, RefreshWithoutAServedRecordIsRefused) {
    LogCapture log;
    auto option = makeOption("http://a.test/no-record", 1, 0);
    auto outcome = std::make_shared<Outcome>();
    auto command = downloader->updateDiskCache(option, recordInto(outcome));
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->isCancelled());
    EXPECT_TRUE(log.contains("no-record"));
    downloader->execute();
    invoker.execute();
    EXPECT_EQ(transfers(), 0u);
    EXPECT_EQ(outcome->calls, 0);
    EXPECT_EQ(downloader->registered(), 0u);
}

// The real HTTP client against the shared nginx.
class DownloaderDiskCacheIntegration : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = sharedServer();
        if (server_ != nullptr && server_->running()) {
            base::io::net::Http2Stream::SetCaFile(server_->caFile());
        }
        downloader = std::make_shared<TestDownloader>(cache.cache, 3, 2);
        downloader->setInvoker(&invoker);
        downloader->start();
    }
    void TearDown() override {
        downloader->stop();
        base::io::net::Http2Stream::SetCaFile("");
    }

    // Runs frames until `done` holds; false after the limit.
    bool runUntil(std::function<bool()> const& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
        auto const deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            downloader->waitChecks();
            downloader->execute();
            invoker.execute();
            invoker.waitForPost(std::chrono::milliseconds(20));
        }
        return true;
    }

    static constexpr char const* kCachedCopy = "the cached copy of the tile";
    struct StaleCopy {
        std::string path;
        std::string url;
        std::string key;
        std::int64_t primedAt = 0;
    };
    // A copy of `path` cached a while ago without a lifetime, of a file the
    // server has not changed for years: its revalidation is answered 304.
    StaleCopy primeStaleCopy(std::string const& path) {
        std::int64_t const modified = 1'600'000'000;
        server_->writeFile(path.substr(1), "the server's copy, never sent");
        server_->setFileTime(path.substr(1), modified);
        StaleCopy copy{path, server_->tlsUrl(path), "", static_cast<std::int64_t>(std::time(nullptr))};
        copy.key = base::io::Uri(copy.url).getKey();
        cache.prime(copy.key, DiskCacheItem(static_cast<long>(modified), static_cast<long>(copy.primedAt - 100), 0,
                                            {}, "", bytesOf(kCachedCopy)));
        return copy;
    }
    // No body travelled, and the copy on disk is renewed.
    void expectRenewed(StaleCopy const& copy) {
        auto const lines = server_->waitForLogLines(copy.path, 1);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].status, 304);
        cache.cache->waitIdle();
        cache.cache->flush();
        auto const stored = cache.cache->getCache(copy.key);
        ASSERT_TRUE(stored.data);
        EXPECT_EQ(textOf(*stored.data), kCachedCopy);
        EXPECT_GE(stored.atime, copy.primedAt);
        EXPECT_EQ(stored.maxage, 86400) << "years since it changed: fresh for a day";
    }

    NginxServer* server_ = nullptr;
    TestCache cache;
    TestInvoker invoker;
    std::shared_ptr<TestDownloader> downloader;
};

TEST_F(DownloaderDiskCacheIntegration, DownloadedBodiesAreConfirmedAndServedFromDiskTheSecondTime) {
    VARMO_REQUIRE_SERVER(server_);
    constexpr int kFiles = 8;
    std::vector<std::shared_ptr<LoadingOption>> options;
    std::vector<std::shared_ptr<Outcome>> outcomes;
    for (int i = 0; i < kFiles; ++i) {
        std::string const name = "cached/dl" + std::to_string(i) + ".bin";
        server_->writeFile(name, "body number " + std::to_string(i) + " of the downloader test");
        options.push_back(makeOption(server_->tlsUrl("/" + name), i % 3, 0));
        outcomes.push_back(std::make_shared<Outcome>());
        downloader->download(options.back(), recordInto(outcomes.back()));
    }
    auto allAnswered = [&] {
        for (auto const& o : outcomes) {
            if (o->calls == 0) {
                return false;
            }
        }
        return downloader->runningCount() == 0;
    };
    ASSERT_TRUE(runUntil(allAnswered));
    for (int i = 0; i < kFiles; ++i) {
        EXPECT_EQ(outcomes[i]->code(), 200) << outcomes[i]->message();
        EXPECT_EQ(outcomes[i]->body(), "body number " + std::to_string(i) + " of the downloader test");
        downloader->confirmDiskCache(options[i], true);
    }
    cache.cache->waitIdle();
    // nginx logs a request after answering it: wait for the first round's lines.
    ASSERT_GE(server_->waitForLogLines("/cached/dl", kFiles).size(), static_cast<std::size_t>(kFiles));
    auto const requestsBefore = server_->accessLog().size();

    for (int i = 0; i < kFiles; ++i) {
        auto option = makeOption(options[i]->uri.getUri(), 1, 0);
        outcomes[i] = std::make_shared<Outcome>();
        downloader->download(option, recordInto(outcomes[i]));
    }
    ASSERT_TRUE(runUntil(allAnswered));
    for (int i = 0; i < kFiles; ++i) {
        EXPECT_EQ(outcomes[i]->code(), 2);
        EXPECT_EQ(outcomes[i]->body(), "body number " + std::to_string(i) + " of the downloader test");
    }
    EXPECT_EQ(server_->accessLog().size(), requestsBefore);
}

// A stored body cut short behind the cache's back is no copy at all: the
// next request downloads it again and the whole body replaces the stub.
TEST_F(DownloaderDiskCacheIntegration, TruncatedEntryFileIsDownloadedAgain) {
    VARMO_REQUIRE_SERVER(server_);
    std::string const body(5000, 't');
    server_->writeFile("cut/dl-tile.bin", body);
    std::string const url = server_->tlsUrl("/cut/dl-tile.bin");
    std::string const key = base::io::Uri(url).getKey();
    auto const fetch = [&] {
        auto option = makeOption(url, 1, 0);
        auto outcome = std::make_shared<Outcome>();
        downloader->download(option, recordInto(outcome));
        EXPECT_TRUE(runUntil([&] { return outcome->calls > 0 && downloader->runningCount() == 0; }));
        EXPECT_EQ(outcome->body(), body);
        downloader->confirmDiskCache(option, true);
        cache.cache->waitIdle();
        return outcome->code();
    };
    EXPECT_EQ(fetch(), 200);
    ASSERT_GE(server_->waitForLogLines("/cut/dl-tile.bin", 1).size(), 1u);
    // The entry's file: the only one of that name below the data directory.
    std::filesystem::path const data =
        std::filesystem::path(cache.cache->getFilePath(key, 0, 0, base::cache::DiskCacheType::Normal))
            .parent_path()
            .parent_path()
            .parent_path();
    auto const entryFile = [&] {
        std::filesystem::path found;
        for (auto const& entry : std::filesystem::recursive_directory_iterator(data)) {
            if (entry.path().filename() == base::cache::DiskCache::FileNameForKey(key)) {
                found = entry.path();
            }
        }
        return found;
    };
    std::filesystem::path const file = entryFile();
    ASSERT_FALSE(file.empty());
    auto const whole = std::filesystem::file_size(file);
    ASSERT_GT(whole, 20u);
    std::filesystem::resize_file(file, whole / 2);

    LogCapture log;
    EXPECT_EQ(fetch(), 200) << "downloaded, not served from the stub";
    EXPECT_TRUE(log.contains("is not the size recorded"));
    EXPECT_GE(server_->waitForLogLines("/cut/dl-tile.bin", 2).size(), 2u);
    cache.cache->flush();
    ASSERT_FALSE(entryFile().empty());
    EXPECT_EQ(std::filesystem::file_size(entryFile()), whole);
    EXPECT_EQ(fetch(), 2) << "the whole body is served from disk";
}

// A stale copy is revalidated: nginx answers the conditional request with a
// 304, no body travels, and the copy is renewed on disk.
TEST_F(DownloaderDiskCacheIntegration, StaleCopyIsRenewedByA304) {
    VARMO_REQUIRE_SERVER(server_);
    StaleCopy const copy = primeStaleCopy("/same/dl-tile.bin");

    auto option = makeOption(copy.url, 1, 0);
    auto outcome = std::make_shared<Outcome>();
    downloader->download(option, recordInto(outcome));
    ASSERT_TRUE(runUntil([&] { return outcome->calls > 0 && downloader->runningCount() == 0; }));
    EXPECT_EQ(outcome->code(), 2);
    EXPECT_EQ(outcome->message(), "not modified");
    EXPECT_EQ(outcome->body(), kCachedCopy);
    EXPECT_TRUE(outcome->cached());
    EXPECT_EQ(downloader->pendingConfirmations(), 0u);
    expectRenewed(copy);
}

// The same through a served stale copy's refresh, whose record no longer
// holds the copy's bytes: the conditional request still goes, and the 304
// renews the copy on disk.
TEST_F(DownloaderDiskCacheIntegration, ServedStaleCopyIsRenewedByA304WithoutItsBytes) {
    VARMO_REQUIRE_SERVER(server_);
    StaleCopy const copy = primeStaleCopy("/kept/dl-tile.bin");

    auto option = makeOption(copy.url, 1, 0);
    option->lazyUpdate = true;
    auto served = std::make_shared<Outcome>();
    downloader->download(option, recordInto(served));
    ASSERT_TRUE(runUntil([&] { return served->calls > 0; }));
    ASSERT_EQ(served->code(), 11);
    served->bytes.reset();

    auto refresh = std::make_shared<LoadingOption>(*option);
    refresh->downloaderInfo = served->info;
    refresh->retryMode = 1;
    auto refreshed = std::make_shared<Outcome>();
    downloader->updateDiskCache(refresh, recordInto(refreshed));
    ASSERT_TRUE(runUntil([&] { return refreshed->calls > 0 && downloader->runningCount() == 0; }));
    EXPECT_EQ(refreshed->code(), 2);
    EXPECT_EQ(refreshed->message(), "not modified");
    expectRenewed(copy);
}

// A 304 or a failed transfer brings no body: a layer's transfers under way
// stay counted at the largest body it brought of late, whatever else its
// refreshes are answered with.
TEST_F(DownloaderDiskCacheIntegration, AnswersWithoutABodyLeaveTheLayersBodyEstimate) {
    VARMO_REQUIRE_SERVER(server_);
    constexpr std::size_t kLarge = std::size_t{1} << 20;
    std::size_t backlog = 0;
    downloader->stop();
    downloader = std::make_shared<TestDownloader>(cache.cache, 8, 2);
    downloader->setInvoker(&invoker);
    downloader->setBacklog([&backlog](std::string const& group) { return group == "poi" ? backlog : 0; });
    downloader->start();
    auto const answer = [&](std::shared_ptr<LoadingOption> const& option, bool refresh = false) {
        option->group = "poi";
        auto outcome = std::make_shared<Outcome>();
        if (refresh) {
            downloader->updateDiskCache(option, recordInto(outcome));
        } else {
            downloader->download(option, recordInto(outcome));
        }
        EXPECT_TRUE(runUntil([&] { return outcome->calls > 0 && downloader->runningCount() == 0; }));
        return outcome;
    };

    // A stale copy served at once; its refresh comes after the layer's
    // large body.
    StaleCopy const copy = primeStaleCopy("/same/poi-document.bin");
    auto stale = makeOption(copy.url, 1, 0);
    stale->lazyUpdate = true;
    auto const served = answer(stale);
    ASSERT_EQ(served->code(), 11);
    server_->writeFile("poi/large.bin", std::string(kLarge, 'p'));
    auto const large = answer(makeOption(server_->tlsUrl("/poi/large.bin")));
    ASSERT_EQ(large->code(), 200);
    ASSERT_EQ(large->body().size(), kLarge);

    struct Case {
        const char* name;
        std::function<std::shared_ptr<LoadingOption>()> option;
        bool refresh;
        int code;
    };
    std::vector<Case> const cases{
        {"a refresh answered 304",
         [&] {
             auto refresh = std::make_shared<LoadingOption>(*stale);
             refresh->downloaderInfo = served->info;
             refresh->retryMode = 1;
             return refresh;
         },
         true, 2},
        {"a tile the server does not have", [&] { return makeOption(server_->tlsUrl("/poi/missing.bin")); }, false,
         404},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(answer(c.option(), c.refresh)->code(), c.code) << c.name;
    }

    // Room for two and a half large bodies: three transfers start, each
    // counted at the large body while it runs.
    backlog = content::AsyncDownloaderManager::kBacklogBytes - kLarge * 5 / 2;
    std::vector<std::shared_ptr<base::command::ICommand>> slow;
    for (int i = 0; i < 8; ++i) {
        std::string const name = "slow/poi-" + std::to_string(i) + ".bin";
        server_->writeFile(name, std::string(64 * 1024, 's'));
        auto option = makeOption(server_->tlsUrl("/" + name));
        option->group = "poi";
        slow.push_back(downloader->download(option, recordInto(std::make_shared<Outcome>())));
    }
    downloader->execute();
    EXPECT_EQ(downloader->runningCount(), 3);
    for (auto const& command : slow) {
        command->cancel();
    }
    EXPECT_TRUE(runUntil([&] { return downloader->runningCount() == 0; }));
}

TEST_F(DownloaderDiskCacheIntegration, CancellingASlowTransferFreesItsSlotForTheNext) {
    VARMO_REQUIRE_SERVER(server_);
    server_->writeFile("slow/dl-big.bin", std::string(64 * 1024, 's'));
    server_->writeFile("dl-small.bin", "a small body after the slow one");
    downloader->stop();
    downloader = std::make_shared<TestDownloader>(cache.cache, 1, 1);
    downloader->setInvoker(&invoker);
    downloader->start();

    auto slow = std::make_shared<Outcome>();
    auto slowCommand = downloader->download(makeOption(server_->tlsUrl("/slow/dl-big.bin")), recordInto(slow));
    auto small = std::make_shared<Outcome>();
    downloader->download(makeOption(server_->tlsUrl("/dl-small.bin")), recordInto(small));
    downloader->execute();
    ASSERT_EQ(downloader->runningCount(), 1);
    slowCommand->cancel();
    ASSERT_TRUE(runUntil([&] { return small->calls > 0; }));
    EXPECT_EQ(slow->calls, 1);
    EXPECT_EQ(slow->message(), "download canceled");
    EXPECT_EQ(small->code(), 200);
    EXPECT_EQ(small->body(), "a small body after the slow one");
}

}  // namespace
}  // namespace varmo::test
