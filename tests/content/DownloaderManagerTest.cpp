#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "DownloaderTestSupport.h"
#include "support/LogCapture.h"
#include "varmo/content/RetryBackOff.h"
#include "varmo/content/TakenInTurn.h"

namespace varmo::test {
namespace {

using base::command::CommandStatus;
using content::LoadingOption;

class DownloaderManager : public ::testing::Test {
protected:
    void SetUp() override { make(1); }
    void TearDown() override {
        if (downloader) {
            downloader->stop();
        }
    }

    void make(int maxDownloads, std::shared_ptr<base::cache::DiskCache> cache = nullptr) {
        if (downloader) {
            downloader->stop();
        }
        connectors.clear();
        downloader = std::make_shared<TestDownloader>(std::move(cache), maxDownloads, 1);
        downloader->setInvoker(&invoker);
        downloader->setConnectorFactory([this](std::string const& host) {
            auto connector = std::make_shared<FakeConnector>(host);
            connector->throwOnConnect = throwOnConnect;
            connectors.push_back(connector);
            return connector;
        });
        downloader->start();
    }

    struct Request {
        std::shared_ptr<LoadingOption> option;
        std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
        std::shared_ptr<base::command::ICommand> command;
    };
    Request request(std::string const& url, int priority = 1, int cacheType = -1,
                    std::string const& group = LoadingOption().group) {
        Request r;
        r.option = makeOption(url, priority, cacheType);
        r.option->group = group;
        r.command = downloader->download(r.option, recordInto(r.outcome));
        return r;
    }
    void frame() {
        downloader->execute();
        invoker.execute();
    }
    FakeConnector& connector(std::size_t i = 0) { return *connectors.at(i); }
    std::vector<std::string> startedUrls() {
        std::vector<std::string> urls;
        for (auto const& c : connectors) {
            for (std::size_t i = 0; i < c->count(); ++i) {
                urls.push_back(c->at(i).param.uri.getUri());
            }
        }
        return urls;
    }

    TestInvoker invoker;
    bool throwOnConnect = false;
    std::vector<std::shared_ptr<FakeConnector>> connectors;
    std::shared_ptr<TestDownloader> downloader;
};

TEST_F(DownloaderManager, WaitingRequestsStartByPriorityOneCompletionAtATime) {
    struct Case {
        std::vector<int> priorities;  // in registration order
        std::vector<int> expected;    // indexes in start order
    };
    // Out-of-range priorities are clamped to the nearest queue.
    for (Case const& c : {Case{{2, 0, 1}, {1, 2, 0}}, Case{{7, -3, 1}, {1, 2, 0}}, Case{{1, 1, 1}, {0, 1, 2}}}) {
        make(1);
        std::vector<Request> requests;
        for (std::size_t i = 0; i < c.priorities.size(); ++i) {
            requests.push_back(request("http://a.test/r" + std::to_string(i), c.priorities[i]));
        }
        for (std::size_t step = 0; step < c.expected.size(); ++step) {
            frame();
            ASSERT_EQ(connector().count(), step + 1) << "one running at a time";
            EXPECT_EQ(connector().at(step).param.uri.getUri(),
                      "http://a.test/r" + std::to_string(c.expected[step]));
            frame();
            EXPECT_EQ(connector().count(), step + 1) << "no start before the completion is booked";
            connector().complete(step, 200);
        }
        frame();
        for (auto const& r : requests) {
            EXPECT_EQ(r.outcome->calls, 1);
            EXPECT_EQ(r.outcome->code(), 200);
            EXPECT_EQ(r.outcome->body(), "payload");
        }
        EXPECT_EQ(downloader->runningCount(), 0);
        EXPECT_EQ(downloader->registered(), 0u);
    }
}

// A layer that asked for many documents first (dense POI documents, megabytes
// each) does not hold back a layer asking after it: within one priority the
// layers' requests start in turn, each layer's in the order asked.
TEST_F(DownloaderManager, WaitingRequestsOfOnePriorityStartLayerByLayer) {
    struct Case {
        std::vector<std::pair<std::string, int>> requests;  // group and priority, in registration order
        std::vector<int> expected;                          // indexes in start order
    };
    for (Case const& c : {
             Case{{{"poi", 1}, {"poi", 1}, {"poi", 1}, {"poi", 1}, {"vector", 1}}, {0, 4, 1, 2, 3}},
             Case{{{"poi", 1}, {"poi", 1}, {"vector", 1}, {"vector", 1}, {"building", 1}}, {4, 0, 2, 1, 3}},
             // Priority still comes first.
             Case{{{"poi", 1}, {"poi", 1}, {"vector", 2}, {"poi", 0}}, {3, 0, 1, 2}},
         }) {
        make(1);
        std::vector<Request> requests;
        for (std::size_t i = 0; i < c.requests.size(); ++i) {
            requests.push_back(request("http://a.test/r" + std::to_string(i), c.requests[i].second, -1,
                                       c.requests[i].first));
        }
        for (std::size_t step = 0; step < c.expected.size(); ++step) {
            frame();
            ASSERT_EQ(connector().count(), step + 1);
            EXPECT_EQ(connector().at(step).param.uri.getUri(),
                      "http://a.test/r" + std::to_string(c.expected[step]))
                << "start " << step;
            connector().complete(step, 200);
        }
        frame();
        for (auto const& r : requests) {
            EXPECT_EQ(r.outcome->calls, 1);
        }
    }
}

// Dense POI documents of a high-priority layer fill no more than half of the
// transfer slots while the vector layer's tiles wait; once nothing else waits
// they take every slot again.
TEST_F(DownloaderManager, ALayerHoldsHalfTheSlotsWhileAnotherLayerWaits) {
    make(4);
    std::vector<Request> requests;
    for (int i = 0; i < 6; ++i) {
        requests.push_back(request("http://a.test/poi" + std::to_string(i), 0, -1, "poi"));
    }
    for (int i = 0; i < 3; ++i) {
        requests.push_back(request("http://a.test/vector" + std::to_string(i), 1, -1, "vector"));
    }
    frame();
    EXPECT_EQ(startedUrls(), (std::vector<std::string>{"http://a.test/poi0", "http://a.test/poi1",
                                                        "http://a.test/vector0", "http://a.test/vector1"}));
    // A slot the vector layer frees goes to its last tile, not to a POI.
    connector().complete(2, 200);
    frame();
    ASSERT_EQ(connector().count(), 5u);
    EXPECT_EQ(connector().at(4).param.uri.getUri(), "http://a.test/vector2");
    // Nothing but POI documents waits: they fill the slots.
    connector().complete(3, 200);
    connector().complete(4, 200);
    frame();
    EXPECT_EQ(downloader->runningCount(), 4);
    ASSERT_EQ(connector().count(), 7u);
    EXPECT_EQ(connector().at(5).param.uri.getUri(), "http://a.test/poi2");
    EXPECT_EQ(connector().at(6).param.uri.getUri(), "http://a.test/poi3");
    for (std::size_t i : {0u, 1u, 5u, 6u}) {
        connector().complete(i, 200);
    }
    frame();
    frame();
    for (std::size_t i = 7; i < connector().count(); ++i) {
        connector().complete(i, 200);
    }
    frame();
    for (auto const& r : requests) {
        EXPECT_EQ(r.outcome->calls, 1) << r.option->uri.getUri();
    }
    EXPECT_EQ(downloader->runningCount(), 0);
}

// A layer whose bodies wait for its readers starts no more transfers than
// its bound leaves room for, each counted at the largest body it has
// brought of late; another layer's tiles start all the same, and the
// waiting transfers start as the backlog drains.
TEST_F(DownloaderManager, ALayerWhoseBodiesWaitForItsReadersHoldsItsNextTransfersBack) {
    make(8);
    std::map<std::string, std::size_t> backlog;
    downloader->setBacklog([&backlog](std::string const& group) { return backlog[group]; });
    std::size_t const body = content::AsyncDownloaderManager::kBacklogBytes / 8 * 3;
    std::vector<Request> requests;
    requests.push_back(request("http://a.test/poi0", 1, -1, "poi"));
    frame();
    connector().complete(0, 200, std::string(body, 'p'));
    frame();
    ASSERT_EQ(requests[0].outcome->calls, 1);
    // The first document waits for its reader.
    backlog["poi"] = body;
    for (int i = 1; i < 6; ++i) {
        requests.push_back(request("http://a.test/poi" + std::to_string(i), 1, -1, "poi"));
    }
    requests.push_back(request("http://a.test/vector0", 1, -1, "vector"));
    frame();
    // One waiting and two under way reach the bound: a third would pass it.
    EXPECT_EQ(startedUrls(), (std::vector<std::string>{"http://a.test/poi0", "http://a.test/vector0",
                                                        "http://a.test/poi1", "http://a.test/poi2"}));
    // Both arrive. Until their bodies are handed over they still count as
    // under way: the slots they free start nothing of the layer.
    connector().complete(2, 200, std::string(body, 'p'));
    connector().complete(3, 200, std::string(body, 'p'));
    downloader->execute();
    EXPECT_EQ(connector().count(), 4u);
    // Handed over, they wait for their readers.
    backlog["poi"] = 3 * body;
    invoker.execute();
    frame();
    frame();
    EXPECT_EQ(connector().count(), 4u) << "nothing starts while the backlog is past the bound";
    EXPECT_EQ(downloader->runningCount(), 1);
    backlog["poi"] = 0;
    frame();
    EXPECT_EQ(startedUrls(), (std::vector<std::string>{"http://a.test/poi0", "http://a.test/vector0",
                                                        "http://a.test/poi1", "http://a.test/poi2",
                                                        "http://a.test/poi3", "http://a.test/poi4",
                                                        "http://a.test/poi5"}));
    connector().complete(1, 200);
    for (std::size_t i = 4; i < connector().count(); ++i) {
        connector().complete(i, 200);
    }
    frame();
    // Small bodies since: the layer is no longer held to its large ones.
    for (int i = 6; i < 12; ++i) {
        requests.push_back(request("http://a.test/poi" + std::to_string(i), 1, -1, "poi"));
    }
    frame();
    EXPECT_EQ(connector().count(), 13u);
    for (std::size_t i = 7; i < connector().count(); ++i) {
        connector().complete(i, 200);
    }
    frame();
    for (auto const& r : requests) {
        EXPECT_EQ(r.outcome->calls, 1) << r.option->uri.getUri();
    }
    EXPECT_EQ(downloader->runningCount(), 0);
}

TEST_F(DownloaderManager, RequestCancelledWhileWaitingIsAnsweredInsideExecuteWithoutASlot) {
    make(1);
    Request cancelled = request("http://a.test/cancelled");
    Request next = request("http://a.test/next");
    cancelled.command->cancel();

    downloader->execute();
    // Answered directly, not through the invoker.
    EXPECT_EQ(cancelled.outcome->calls, 1);
    EXPECT_EQ(cancelled.outcome->code(), 0);
    EXPECT_EQ(cancelled.outcome->message(), "canceled _doExcuteCommand");
    ASSERT_NE(cancelled.outcome->bytes, nullptr);
    EXPECT_EQ(cancelled.outcome->bytes->getLength(), 0u);
    EXPECT_EQ(invoker.pending(), 0u);
    // The cancelled one took no slot: the next one started in the same step.
    EXPECT_EQ(startedUrls(), std::vector<std::string>{"http://a.test/next"});
    EXPECT_EQ(downloader->runningCount(), 1);
    EXPECT_EQ(next.outcome->calls, 0);
}

// Neither full slots nor a layer held back by its backlog keep a cancelled
// request's asker waiting for its answer. A layer held back does not count
// as waiting for a slot: the others may take them all.
TEST_F(DownloaderManager, RequestsCancelledWhileTheirLayerIsHeldBackAreAnsweredAtOnce) {
    make(2);
    std::size_t backlog = 0;
    downloader->setBacklog([&backlog](std::string const& group) { return group == "poi" ? backlog : 0; });
    Request first = request("http://a.test/poi0", 1, -1, "poi");
    frame();
    connector().complete(0, 200, std::string(content::AsyncDownloaderManager::kBacklogBytes / 2, 'p'));
    frame();
    ASSERT_EQ(first.outcome->calls, 1);
    backlog = content::AsyncDownloaderManager::kBacklogBytes;
    Request held = request("http://a.test/poi1", 1, -1, "poi");
    Request running1 = request("http://a.test/vector0", 1, -1, "vector");
    Request running2 = request("http://a.test/vector1", 1, -1, "vector");
    Request queued = request("http://a.test/vector2", 1, -1, "vector");
    frame();
    ASSERT_EQ(downloader->runningCount(), 2);
    held.command->cancel();
    queued.command->cancel();
    downloader->execute();
    for (auto const* r : {&held, &queued}) {
        EXPECT_EQ(r->outcome->calls, 1) << r->option->uri.getUri();
        EXPECT_EQ(r->outcome->message(), "canceled _doExcuteCommand") << r->option->uri.getUri();
    }
    EXPECT_EQ(downloader->runningCount(), 2);
    EXPECT_EQ(downloader->registered(), 2u);
    connector().complete(1, 200);
    connector().complete(2, 200);
    frame();
    EXPECT_EQ(running1.outcome->calls, 1);
    EXPECT_EQ(running2.outcome->calls, 1);
    EXPECT_EQ(connector().count(), 3u);
}

TEST_F(DownloaderManager, CancelledRunningRequestIsDisconnectedOnceAndKeepsItsSlotUntilCompletion) {
    make(1);
    Request running = request("http://a.test/running");
    Request waiting = request("http://a.test/waiting");
    frame();
    running.command->cancel();
    for (int i = 0; i < 5; ++i) {
        frame();
    }
    EXPECT_EQ(connector().at(0).disconnects, 1);
    EXPECT_EQ(connector().count(), 1u) << "the slot is still taken";

    connector().complete(0, 404, "", "download canceled");
    frame();
    EXPECT_EQ(connector().count(), 2u);
    EXPECT_EQ(connector().at(1).param.uri.getUri(), "http://a.test/waiting");
    EXPECT_EQ(connector().at(0).disconnects, 1);
    // The content manager ignores the result of a cancelled command; the
    // downloader still delivers what the client reported.
    EXPECT_EQ(running.outcome->code(), 404);
}

TEST_F(DownloaderManager, RequestCarriesTheOptionsTransferSettings) {
    make(2);
    Request plain = request("http://a.test/plain");
    auto refresh = makeOption("http://a.test/refresh");
    refresh->retryMode = 1;
    refresh->timeout = 3456;
    downloader->download(refresh, recordInto(std::make_shared<Outcome>()));
    frame();
    ASSERT_EQ(connector().count(), 2u);
    EXPECT_EQ(connector().at(0).param.retryKey, 4);
    EXPECT_EQ(connector().at(0).param.requestTimeout, 12000);
    EXPECT_EQ(connector().at(0).param.cacheType, -1);
    EXPECT_EQ(connector().at(1).param.retryKey, 2);
    EXPECT_EQ(connector().at(1).param.requestTimeout, 3456);
    ASSERT_NE(connector().at(1).param.diskCacheItem, nullptr);
}

TEST_F(DownloaderManager, OneConnectorPerHostIsMadeOnceAndInitialised) {
    make(8);
    request("http://a.test/1");
    request("http://b.test/1");
    request("http://a.test/2");
    frame();
    ASSERT_EQ(connectors.size(), 2u);
    EXPECT_EQ(connector(0).host, "a.test");
    EXPECT_EQ(connector(0).count(), 2u);
    EXPECT_EQ(connector(1).host, "b.test");
    EXPECT_EQ(connector(1).count(), 1u);
    for (auto const& c : connectors) {
        EXPECT_EQ(c->initialized, 1);
    }
}

TEST_F(DownloaderManager, FailedStartIsReportedAndFreesItsSlotAndConnectorEntry) {
    throwOnConnect = true;
    make(1);
    LogCapture log;
    Request failing = request("http://a.test/fails");
    frame();
    // The report travels like a completion: through the invoker.
    EXPECT_EQ(failing.outcome->calls, 1);
    EXPECT_EQ(failing.outcome->code(), 0);
    EXPECT_EQ(failing.outcome->message(), "exception _doDownload");
    EXPECT_TRUE(log.contains("no route"));
    frame();
    EXPECT_EQ(downloader->runningCount(), 0);
    EXPECT_EQ(downloader->connectorEntries(), 0u);
    EXPECT_EQ(downloader->registered(), 0u);

    // A later request still gets a slot, and a cancelled one is not held by a
    // stale entry.
    Request second = request("http://a.test/second");
    frame();
    frame();
    EXPECT_EQ(second.outcome->message(), "exception _doDownload");
    EXPECT_EQ(downloader->connectorEntries(), 0u);
}

TEST_F(DownloaderManager, ResetDisconnectsCancelledTransfersAndTheirCompletionsStillFreeTheSlots) {
    make(2);
    Request cancelled = request("http://a.test/cancelled");
    Request kept = request("http://a.test/kept");
    frame();
    cancelled.command->cancel();
    downloader->reset();
    EXPECT_EQ(connector().at(0).disconnects, 1);
    EXPECT_EQ(connector().at(1).disconnects, 0);
    EXPECT_EQ(downloader->streamEntries(), 0u);
    EXPECT_EQ(downloader->connectorEntries(), 0u);
    EXPECT_EQ(downloader->runningCount(), 2);

    connector().complete(0, 404, "", "download canceled");
    connector().complete(1, 200);
    frame();
    EXPECT_EQ(downloader->runningCount(), 0);
    EXPECT_EQ(downloader->registered(), 0u);
    EXPECT_EQ(kept.outcome->code(), 200);
}

TEST_F(DownloaderManager, AfterStopNothingIsDeliveredAndASecondStopDoesNothing) {
    TestCache cache;
    make(1, cache.cache);
    Request running = request("http://a.test/running");
    Request waiting = request("http://a.test/waiting");
    frame();
    // A disk-cache check whose result is still waiting in the downloader.
    Request checked = request("http://a.test/checked", 1, 0);
    downloader->waitChecks();
    auto const first = connectors.at(0);

    downloader->stop();
    EXPECT_FALSE(downloader->isStarted());
    EXPECT_EQ(first->released, 1);
    EXPECT_EQ(downloader->connectorCount(), 0u) << "released connectors are dropped";
    EXPECT_TRUE(waiting.command->isCancelled());
    // A transfer that completes after the stop reaches nobody.
    first->complete(0, 200);
    downloader->stop();
    frame();
    EXPECT_EQ(invoker.pending(), 0u);
    for (auto const* r : {&running, &waiting, &checked}) {
        EXPECT_EQ(r->outcome->calls, 0) << r->option->uri.getUri();
    }

    // A restart makes new connectors instead of reusing released ones.
    downloader->start();
    downloader->start();
    Request again = request("http://a.test/again");
    frame();
    ASSERT_EQ(connectors.size(), 2u);
    EXPECT_EQ(connectors.at(1)->count(), 1u);
    EXPECT_EQ(first->count(), 1u);
}

TEST_F(DownloaderManager, CompletionsOfDiskCachedDownloadsWaitForConfirmation) {
    struct Case {
        int cacheType;
        int status;
        bool pending;
    };
    for (Case const& c : {Case{-1, 200, false}, Case{0, 200, true}, Case{1, 200, true}, Case{0, 404, false},
                          Case{0, 2, false}}) {
        TestCache cache;
        make(1, cache.cache);
        std::string const url = "http://a.test/t" + std::to_string(c.cacheType) + "_" + std::to_string(c.status);
        Request r = request(url, 1, c.cacheType);
        downloader->waitChecks();
        frame();
        ASSERT_EQ(connector().count(), 1u);
        // What the HTTP client does with a body: a pending disk-cache entry.
        cache.cache->addCache(r.option->uri.getKey(), itemFor(url, 1));
        connector().complete(0, c.status);
        frame();
        EXPECT_EQ(downloader->pendingConfirmations(), c.pending ? 1u : 0u) << url;

        downloader->confirmDiskCache(r.option, true);
        cache.cache->waitIdle();
        auto stored = cache.cache->getCache(r.option->uri.getKey());
        EXPECT_EQ(stored.data != nullptr, c.pending) << url;
        EXPECT_EQ(downloader->pendingConfirmations(), 0u);
        downloader->stop();
    }
}

// Transfers complete on several threads while the render thread runs frames,
// cancels some requests and registers more.
TEST(DownloaderManagerConcurrency, EveryRequestIsAnsweredOnceWhileTransfersCompleteOnOtherThreads) {
    TestInvoker invoker;
    TestCache cache;
    auto downloader = std::make_shared<TestDownloader>(cache.cache, 4, 1);
    downloader->setInvoker(&invoker);

    std::mutex queueLock;
    std::vector<std::shared_ptr<base::io::net::DownloadCallback>> toComplete;
    std::vector<std::shared_ptr<FakeConnector>> connectors;
    downloader->setConnectorFactory([&](std::string const& host) {
        auto connector = std::make_shared<FakeConnector>(host);
        connector->onConnect = [&](base::io::net::RequestParam const& param) {
            std::lock_guard<std::mutex> guard(queueLock);
            toComplete.push_back(param.callback);
        };
        connectors.push_back(connector);
        return connector;
    });
    downloader->start();
    // Every tenth request is in the disk cache.
    for (int i = 0; i < 200; i += 10) {
        std::string const url = "http://h" + std::to_string(i % 3) + ".test/" + std::to_string(i);
        cache.prime(base::io::Uri(url).getKey(), base::cache::DiskCacheItem(1, 1LL << 40, 100, {}, "",
                                                                             bytesOf("cached body")));
    }

    std::atomic<bool> quit{false};
    std::vector<std::thread> transferThreads;
    for (int t = 0; t < 3; ++t) {
        transferThreads.emplace_back([&] {
            while (!quit.load()) {
                std::shared_ptr<base::io::net::DownloadCallback> callback;
                {
                    std::lock_guard<std::mutex> guard(queueLock);
                    if (!toComplete.empty()) {
                        callback = toComplete.back();
                        toComplete.pop_back();
                    }
                }
                if (!callback) {
                    std::this_thread::yield();
                    continue;
                }
                auto info = std::make_shared<base::io::net::DownloaderInfo>();
                info->code = 200;
                (*callback)(bytesOf("network body"), info);
            }
        });
    }

    constexpr int kRequests = 200;
    std::vector<std::shared_ptr<Outcome>> outcomes;
    std::vector<std::shared_ptr<base::command::ICommand>> commands;
    auto answered = [&] {
        int n = 0;
        for (auto const& o : outcomes) {
            n += o->calls > 0 ? 1 : 0;
        }
        return n;
    };
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int registeredCount = 0;
    while ((registeredCount < kRequests || answered() < kRequests || downloader->runningCount() > 0) &&
           std::chrono::steady_clock::now() < deadline) {
        for (int k = 0; k < 7 && registeredCount < kRequests; ++k, ++registeredCount) {
            int const i = registeredCount;
            std::string const url = "http://h" + std::to_string(i % 3) + ".test/" + std::to_string(i);
            outcomes.push_back(std::make_shared<Outcome>());
            commands.push_back(downloader->download(makeOption(url, i % 3, i % 10 == 0 ? 0 : -1),
                                                    recordInto(outcomes.back())));
            if (i % 13 == 0) {
                commands.back()->cancel();
            }
        }
        downloader->execute();
        invoker.execute();
        invoker.waitForPost(std::chrono::milliseconds(2));
    }
    quit = true;
    for (auto& t : transferThreads) {
        t.join();
    }
    ASSERT_EQ(answered(), kRequests);
    for (int i = 0; i < kRequests; ++i) {
        EXPECT_EQ(outcomes[static_cast<std::size_t>(i)]->calls, 1) << i;
        if (i % 10 == 0) {
            EXPECT_EQ(outcomes[static_cast<std::size_t>(i)]->body(), "cached body") << i;
        }
    }
    EXPECT_EQ(downloader->runningCount(), 0);
    EXPECT_EQ(downloader->registered(), 0u);
    EXPECT_EQ(downloader->connectorEntries(), 0u);
    EXPECT_EQ(connectors.size(), 3u);
    downloader->stop();
}

}  // namespace
}  // namespace varmo::test

namespace varmo::test {
namespace {

// Counts how often it is moved: what taking items out costs.
struct Moved {
    explicit Moved(int value, std::size_t* moves) : value(value), moves(moves) {}
    Moved(Moved&& other) noexcept : value(other.value), moves(other.moves) { ++*moves; }
    Moved& operator=(Moved&& other) noexcept {
        value = other.value;
        moves = other.moves;
        ++*moves;
        return *this;
    }
    int value;
    std::size_t* moves;
};

// Half of 32,000 waiting items of one layer taken out at once moves each
// item a bounded number of times, not once per item taken before it; the
// rest keep their order.
TEST(TakenInTurn, TakingOutHalfOfManyWaitingItemsIsLinear) {
    content::TakenInTurn<Moved> queue;
    std::size_t moves = 0;
    constexpr int kItems = 32'000;
    for (int i = 0; i < kItems; ++i) {
        queue.push(i % 8 == 0 ? "other" : "poi", Moved(i, &moves));
    }
    moves = 0;
    auto const taken = queue.extractIf([](Moved const& item) { return item.value % 2 == 1; });
    EXPECT_EQ(taken.size(), static_cast<std::size_t>(kItems / 2));
    EXPECT_LE(moves, static_cast<std::size_t>(4 * kItems));
    std::vector<int> left;
    while (auto const item = queue.pop([](std::string const& group) { return group == "poi"; })) {
        left.push_back(item->value);
    }
    ASSERT_FALSE(left.empty());
    EXPECT_TRUE(std::is_sorted(left.begin(), left.end()));
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](int value) { return value % 2 == 0; }));
    EXPECT_EQ(queue.size(), static_cast<std::size_t>(kItems / 8)) << "the other layer's items";
}

// Time-outs in a row double the wait from two seconds, which stops at a
// minute however many more come; each wait counts from its own time-out.
TEST(RetryBackOff, DoublesFromTwoSecondsAndStopsAtAMinute) {
    using std::chrono::seconds;
    content::RetryBackOff backOff;
    base::time::TimePoint now{seconds(1000)};
    for (seconds const expected : {seconds(2), seconds(4), seconds(8), seconds(16), seconds(32), seconds(60),
                                   seconds(60), seconds(60)}) {
        backOff.timedOut(now);
        EXPECT_EQ(backOff.due() - now, expected) << backOff.timeouts() << " in a row";
        now += seconds(1);
    }
    for (int i = 0; i < 1000; ++i) {
        backOff.timedOut(now);
    }
    EXPECT_EQ(backOff.due() - now, seconds(60));
}

}  // namespace
}  // namespace varmo::test
