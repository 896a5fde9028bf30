#include <gtest/gtest.h>

#include <future>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <thread>

#include "DownloaderTestSupport.h"
#include "FakeDownloader.h"
#include "net/SharedServer.h"
#include "support/CacheIndex.h"
#include "support/LogCapture.h"
#include "varmo/base/compression/Zip.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/base/io/net/Http2Stream.h"
#include "varmo/base/io/net/TransferFailures.h"
#include "varmo/base/time/Clock.h"
#include "varmo/content/AsyncContentManager.h"
#include "varmo/content/asset/AssetManager.h"

namespace varmo::test {
namespace {

using base::command::ICommand;
using base::io::net::DownloaderInfo;
using base::object::IObject;
using base::time::ManualClock;
using content::AsyncContentManager;
using content::ContentManagerOption;
using content::ILazyCacheUpdator;
using content::LoadingOption;
using content::LoadingTileKey;
using ObjectPtr = std::shared_ptr<IObject>;

// What a reader decodes: the text of the bytes.
class Decoded : public base::object::ObjectBase<IObject> {
public:
    explicit Decoded(std::string text) : text(std::move(text)) {}
    std::string text;
};

std::string textOfResult(ObjectPtr const& object) {
    auto decoded = std::dynamic_pointer_cast<Decoded>(object);
    return decoded ? decoded->text : std::string("<not decoded>");
}

class TestReader : public base::object::ObjectBase<content::reader::ITypeReader> {
public:
    // Checked: decodes bodies that begin with "good", answers the null data
    // for any other, as a reader refuses damaged bytes. DeferredNullData:
    // answers the null data for a body after working on it, an empty body
    // at once (as the tile reader answers a tile without shapes).
    enum class Mode { Immediate, Deferred, Null, NullData, Throwing, Checked, DeferredNullData };

    TestReader(std::string type, Mode mode) : type_(std::move(type)), mode(mode) {}

    void read(std::shared_ptr<base::container::ByteArray> const& bytes, std::shared_ptr<ICommand> const&,
              std::shared_ptr<Callback> const& callback) override {
        ++reads;
        if (onRead) {
            onRead();
        }
        std::string const text = bytes ? textOf(*bytes) : std::string();
        switch (mode) {
            case Mode::Immediate:
                (*callback)(std::make_shared<Decoded>(text));
                break;
            case Mode::Deferred: {
                auto result = std::make_shared<ObjectPtr>();
                manager->requestProcessing(
                    std::make_shared<content::IContentManager::Work>([result, text, worked = worked, gate = gate] {
                        if (gate.valid()) {
                            gate.wait();
                        }
                        *result = std::make_shared<Decoded>(text + " (worker)");
                        worked->fetch_add(1);
                    }),
                    std::make_shared<content::IContentManager::Work>(
                        [result, callback] { (*callback)(*result); }),
                    base::invoke::PriorityNormal);
                break;
            }
            case Mode::Null:
                (*callback)(nullptr);
                break;
            case Mode::NullData:
                (*callback)(nullData_);
                break;
            case Mode::Throwing:
                throw std::runtime_error("bad tile header");
            case Mode::DeferredNullData:
                if (text.empty()) {
                    (*callback)(nullData_);
                    break;
                }
                manager->requestProcessing(
                    std::make_shared<content::IContentManager::Work>([worked = worked] { worked->fetch_add(1); }),
                    std::make_shared<content::IContentManager::Work>(
                        [callback, answer = nullData_] { (*callback)(answer); }),
                    base::invoke::PriorityNormal);
                break;
            case Mode::Checked:
                if (text.rfind("good", 0) == 0) {
                    (*callback)(std::make_shared<Decoded>(text));
                } else {
                    (*callback)(nullData_);
                }
                break;
        }
    }
    ObjectPtr const& getNullData() override { return nullData_; }
    void setCurrentURL(std::string const&) override {}
    content::ContentType const& getContentType() const override { return type_; }
    void setContentManager(content::IContentManager* m) override {
        manager = m;
        ++managerSet;
    }
    void setPriority(std::int32_t) override {}
    std::int32_t getPriority() const override { return 0; }
    void setOption(std::shared_ptr<LoadingOption> const& o) override { option = o; }
    void release() override { ++released; }
    std::string getSharedDecoding() const override { return sharedDecoding; }

    content::ContentType type_;
    std::string sharedDecoding;
    Mode mode;
    ObjectPtr nullData_ = std::make_shared<Decoded>("null data");
    content::IContentManager* manager = nullptr;
    std::shared_ptr<LoadingOption> option;
    std::function<void()> onRead;
    int reads = 0;
    // When set, deferred work waits for it.
    std::shared_future<void> gate;
    // Works run on the processing workers.
    std::shared_ptr<std::atomic<int>> worked = std::make_shared<std::atomic<int>>(0);
    int managerSet = 0;
    int released = 0;
};

class FakeUpdator : public base::object::ObjectBase<ILazyCacheUpdator> {
public:
    void enable() override {}
    void disable() override {}
    bool isEnable() const override { return true; }
    void checkCache(LoadingTileKey const&, std::shared_ptr<ICommand> const& command) override {
        commands.push_back(command);
    }
    void removeTile(LoadingTileKey const&) override { ++removed; }
    std::shared_ptr<Completion> onLoadingComplete(LoadingTileKey const&) override {
        return std::make_shared<Completion>([this](ObjectPtr result) { refreshed.push_back(result); });
    }

    std::vector<std::shared_ptr<ICommand>> commands;
    std::vector<ObjectPtr> refreshed;
    int removed = 0;
};

class TestContentManager : public AsyncContentManager {
public:
    using AsyncContentManager::AsyncContentManager;
    std::size_t pendingCount() const { return _road.pendingCount(); }
    std::size_t readQueued() const { return _reads.queuedReads(); }
    // Deliveries waiting: memory answers and finished reads.
    std::size_t doneQueued() const { return _road.queuedDeliveries(); }
    std::size_t refreshing() const { return _road.revalidating(); }
    std::size_t refreshedAddresses() const { return _road.currentAddresses(); }
};

struct Delivery {
    int calls = 0;
    ObjectPtr result;
};

class ContentManager : public ::testing::Test {
protected:
    void SetUp() override { make(); }
    void TearDown() override {
        if (manager) {
            manager->release();
        }
        ManualClock::uninstall();
    }

    void make(ContentManagerOption option = {2, 1, 1, 10, 5, 5, 0, 1}) {
        assets = std::make_shared<content::asset::AssetManager>();
        assets->setRootPath(dir.path());
        assets->setDocumentDirectoryPath(dir.path());
        assets->setCacheDirectoryPath(dir.path());
        manager = std::make_shared<TestContentManager>(option, assets);
        manager->setDownloaderFactory([this](auto const& cache, int, int) {
            diskCache = cache;
            downloader = std::make_shared<FakeDownloader>();
            return downloader;
        });
        manager->initialize();
        // Generous, so that only the budget tests (on the manual clock) meet
        // the budget, however slow the build.
        manager->setExcutionTime(1000);
        manager->addEventListener(2, base::functional::MakeDelegate<void(base::event::Event const&)>([this](base::event::Event const&) { ++events; }));
        for (auto const& [type, mode] :
             std::vector<std::pair<std::string, TestReader::Mode>>{{"immediate", TestReader::Mode::Immediate},
                                                                   {"deferred", TestReader::Mode::Deferred},
                                                                   {"null", TestReader::Mode::Null},
                                                                   {"nulldata", TestReader::Mode::NullData},
                                                                   {"throwing", TestReader::Mode::Throwing}}) {
            readers[type] = std::make_shared<TestReader>(type, mode);
            manager->addTypeReader(readers[type]);
        }
    }

    struct Request {
        std::shared_ptr<Delivery> delivery = std::make_shared<Delivery>();
        std::shared_ptr<ICommand> command;
    };
    Request load(std::string const& url, std::string const& type = "immediate", bool memory = false,
                 int cacheType = -1, std::shared_ptr<ILazyCacheUpdator> updator = nullptr) {
        LoadingOption option;
        option.uri = url;
        option.contentType = type;
        option.memoryCache = memory;
        option.cacheType = cacheType;
        Request r;
        auto delivery = r.delivery;
        r.command = manager->load(option, updator, std::make_shared<content::IContentManager::Completion>(
                                                       [delivery](ObjectPtr result) {
                                                           ++delivery->calls;
                                                           delivery->result = std::move(result);
                                                       }));
        return r;
    }
    // A request of a layer's group, without a lazy updator.
    std::shared_ptr<Delivery> loadOfGroup(std::string const& url, std::string const& type, std::string const& group) {
        LoadingOption option;
        option.uri = url;
        option.contentType = type;
        option.group = group;
        auto delivery = std::make_shared<Delivery>();
        manager->load(option, nullptr,
                      std::make_shared<content::IContentManager::Completion>([delivery](ObjectPtr result) {
                          ++delivery->calls;
                          delivery->result = std::move(result);
                      }));
        return delivery;
    }
    // Executes until `done` (work runs on the processing workers), within a
    // bound that only ends a hang.
    void executeUntil(std::function<bool()> const& done) {
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            manager->execute();
            std::this_thread::yield();
        }
    }
    // Work for the main worker that takes `ms` of the manual clock.
    void slowMainWork(int ms) {
        downloader->invoker->invoke(
            base::command::MakeCommand([ms] { ManualClock::advance(std::chrono::milliseconds(ms)); }),
            base::invoke::PriorityHigh);
    }

    ScopedTempDir dir{"varmo-content"};
    std::shared_ptr<content::asset::AssetManager> assets;
    std::shared_ptr<base::cache::DiskCache> diskCache;
    std::shared_ptr<FakeDownloader> downloader;
    std::shared_ptr<TestContentManager> manager;
    std::map<std::string, std::shared_ptr<TestReader>> readers;
    int events = 0;
};

TEST_F(ContentManager, DownloadedBytesAreReadAndDeliveredWithTheEvent) {
    Request a = load("http://a.test/1");
    Request b = load("http://a.test/2");
    ASSERT_EQ(downloader->downloads.size(), 2u);
    EXPECT_NE(a.command, b.command);
    EXPECT_NE(downloader->downloads[0].option, downloader->downloads[1].option);
    EXPECT_FALSE(downloader->downloads[0].option->lazyUpdate);
    downloader->deliver(0, "first");
    downloader->deliver(1, "second");
    manager->execute();
    EXPECT_EQ(textOfResult(a.delivery->result), "first");
    EXPECT_EQ(textOfResult(b.delivery->result), "second");
    EXPECT_EQ(events, 1);
    EXPECT_EQ(manager->pendingCount(), 0u);
    EXPECT_EQ(downloader->downloads[0].option->downloaderInfo->code, 200);
    manager->execute();
    EXPECT_EQ(events, 1) << "no event without finished requests";
}

// Requests for one address made while its transfer is in flight share it:
// one download, each asker's own command and reader, and the transfer ends
// only when every asker is cancelled.
TEST_F(ContentManager, RequestsForAnAddressInFlightShareOneTransfer) {
    struct Case {
        char const* name;
        std::vector<std::string> types;  // one asker each
        std::vector<bool> cancelled;     // before the answer comes
        std::vector<std::string> delivered;
        bool transferCancelled;
    };
    readers["checked"] = std::make_shared<TestReader>("checked", TestReader::Mode::Checked);
    manager->addTypeReader(readers["checked"]);
    for (Case const& c : {
             Case{"one reader, two askers",
                  {"immediate", "immediate"},
                  {false, false},
                  {"good", "good"},
                  false},
             Case{"two readers", {"immediate", "deferred"}, {false, false}, {"good", "good (worker)"}, false},
             Case{"the first asker leaves", {"immediate", "immediate"}, {true, false}, {"", "good"}, false},
             Case{"every asker leaves", {"immediate", "immediate"}, {true, true}, {"", ""}, true},
         }) {
        SCOPED_TRACE(c.name);
        std::string const url = std::string("http://a.test/shared/") + c.name;
        std::size_t const first = downloader->downloads.size();
        std::vector<Request> requests;
        for (auto const& type : c.types)
            requests.push_back(load(url, type, false, 0));
        ASSERT_EQ(downloader->downloads.size(), first + 1) << "one transfer for every asker";
        auto const transfer = downloader->downloads.back();
        for (std::size_t i = 0; i < requests.size(); ++i) {
            EXPECT_NE(requests[i].command, transfer.command);
            if (c.cancelled[i])
                requests[i].command->cancel();
        }
        manager->execute();
        EXPECT_EQ(transfer.command->isCancelled(), c.transferCancelled);
        if (c.transferCancelled) {
            // A request made now starts a transfer of its own.
            Request again = load(url, "immediate", false, 0);
            EXPECT_EQ(downloader->downloads.size(), first + 2);
            again.command->cancel();
        }
        downloader->deliver(first, "good");
        executeUntil([&] { return manager->pendingCount() == (c.transferCancelled ? 1u : 0u); });
        for (std::size_t i = 0; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].delivery->calls, c.delivered[i].empty() ? 0 : 1) << i;
            if (!c.delivered[i].empty()) {
                EXPECT_EQ(textOfResult(requests[i].delivery->result), c.delivered[i]);
            }
        }
        EXPECT_EQ(downloader->confirmsOf(transfer.option), std::vector<bool>{!c.transferCancelled});
    }
}

// The bytes of a shared transfer stay in the disk cache when one reader
// takes them, and leave it only when every reader refused them.
TEST_F(ContentManager, ASharedTransferIsKeptWhenAnyReaderTakesIt) {
    readers["checked"] = std::make_shared<TestReader>("checked", TestReader::Mode::Checked);
    manager->addTypeReader(readers["checked"]);
    for (auto const& [body, kept] :
         std::vector<std::pair<std::string, bool>>{{"good tile", true}, {"bad", true}}) {
        std::string const url = "http://a.test/kept/" + body;
        load(url, "checked", false, 0);
        load(url, "immediate", false, 0);
        auto const transfer = downloader->downloads.back();
        downloader->deliver(downloader->downloads.size() - 1, body);
        manager->execute();
        EXPECT_EQ(downloader->confirmsOf(transfer.option), std::vector<bool>{kept}) << body;
    }
    std::string const url = "http://a.test/kept/refused";
    load(url, "checked", false, 0);
    load(url, "nulldata", false, 0);
    auto const transfer = downloader->downloads.back();
    downloader->deliver(downloader->downloads.size() - 1, "bad");
    manager->execute();
    EXPECT_EQ(downloader->confirmsOf(transfer.option), std::vector<bool>{false}) << "every reader refused";
}

// A layer's backlog of reads and of processing work does not hold back
// another layer: six documents of one layer are queued before one tile of
// another, and the tile is read, processed and delivered among the first two.
TEST_F(ContentManager, ReadsAndProcessingTakeTheLayersInTurn) {
    std::vector<std::string> reads;
    readers["deferred"]->onRead = [&] { reads.push_back(readers["deferred"]->option->group); };
    std::vector<std::string> delivered;
    for (std::string const group : {"poi", "poi", "poi", "poi", "poi", "poi", "vector"}) {
        LoadingOption option;
        option.uri = "http://a.test/turns/" + std::to_string(downloader->downloads.size());
        option.contentType = "deferred";
        option.group = group;
        manager->load(option, nullptr,
                      std::make_shared<content::IContentManager::Completion>(
                          [&delivered, group](ObjectPtr) { delivered.push_back(group); }));
    }
    for (std::size_t i = 0; i < downloader->downloads.size(); ++i)
        downloader->deliver(i, "document");
    executeUntil([&] { return delivered.size() == 7; });
    ASSERT_EQ(reads.size(), 7u);
    EXPECT_LT(std::find(reads.begin(), reads.end(), "vector") - reads.begin(), 2);
    ASSERT_EQ(delivered.size(), 7u);
    EXPECT_LT(std::find(delivered.begin(), delivered.end(), "vector") - delivered.begin(), 2);
}

// Taking up a large document costs its layer's callback most of a frame:
// the other layers' results waiting beside it are delivered in turn with
// it, not after every document of that layer.
TEST_F(ContentManager, DeliveriesTakeTheLayersInTurn) {
    ManualClock::install();
    manager->setExcutionTime(3);
    std::vector<std::string> delivered;
    auto const request = [&](std::string const& group, bool heavy) {
        LoadingOption option;
        option.uri = "http://a.test/delivery/" + std::to_string(downloader->downloads.size());
        option.contentType = "immediate";
        option.group = group;
        manager->load(option, nullptr,
                      std::make_shared<content::IContentManager::Completion>([&delivered, group, heavy](ObjectPtr) {
                          delivered.push_back(group);
                          if (heavy) {
                              ManualClock::advance(std::chrono::milliseconds(5));
                          }
                      }));
        downloader->deliver(downloader->downloads.size() - 1, "body");
    };
    // Four documents arrive and are read first; the first one's delivery
    // takes the frame.
    for (int i = 0; i < 4; ++i) {
        request("poi", true);
    }
    manager->execute();
    ASSERT_EQ(delivered, std::vector<std::string>{"poi"});
    // Then the base map's tiles arrive and are read.
    request("vector", false);
    request("vector", false);
    for (int frame = 0; frame < 10 && delivered.size() < 6; ++frame) {
        manager->execute();
    }
    ASSERT_EQ(delivered.size(), 6u);
    // Both tiles are taken up before the third document: each frame still
    // delivers one document, and the tiles go with the first of them.
    auto third = delivered.begin();
    for (int documents = 0; third != delivered.end() && (*third != "poi" || ++documents < 3); ++third) {
    }
    EXPECT_EQ(std::count(delivered.begin(), third, std::string("vector")), 2) << ::testing::PrintToString(delivered);
}

// Answers no layer asked for (the view's documents, the layers' styles) take
// their turns by address: one style answered to every layer that asked for
// it does not hold another layer's style back behind all of its answers.
TEST_F(ContentManager, AnswersNoLayerAskedForTakeTheirTurnsByAddress) {
    ManualClock::install();
    manager->setExcutionTime(3);
    std::vector<std::string> delivered;
    auto const request = [&](std::string const& address) {
        LoadingOption option;
        option.uri = "http://a.test/styles/" + address;
        option.contentType = "immediate";
        manager->load(option, nullptr,
                      std::make_shared<content::IContentManager::Completion>([&delivered, address](ObjectPtr) {
                          delivered.push_back(address);
                          // Taking up a style enables its layer: most of a frame.
                          ManualClock::advance(std::chrono::milliseconds(2));
                      }));
    };
    for (int i = 0; i < 12; ++i) {
        request("shared");
    }
    request("own");
    for (std::size_t i = 0; i < downloader->downloads.size(); ++i) {
        downloader->deliver(i, "style");
    }
    for (int frame = 0; frame < 20 && delivered.size() < 13; ++frame) {
        manager->execute();
    }
    ASSERT_EQ(delivered.size(), 13u);
    EXPECT_LT(std::find(delivered.begin(), delivered.end(), "own") - delivered.begin(), 2)
        << ::testing::PrintToString(delivered);
}

// Decoded results wait for the render thread in a bounded number: while no
// frame takes them up, the processing workers start no more work than four
// per slot (two slots for the one worker here), and the rest follows as
// frames deliver.
TEST_F(ContentManager, DecodedResultsWaitingForTheRenderThreadAreBounded) {
    constexpr int kReads = 20;
    constexpr int kInTransit = 8;
    auto const& reader = readers["deferred"];
    std::vector<Request> requests;
    for (int i = 0; i < kReads; ++i) {
        requests.push_back(load("http://a.test/transit/" + std::to_string(i), "deferred"));
        downloader->deliver(downloader->downloads.size() - 1, "tile");
    }
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((reader->reads < kReads || reader->worked->load() < kInTransit) &&
           std::chrono::steady_clock::now() < deadline) {
        manager->advance();
        std::this_thread::yield();
    }
    ASSERT_EQ(reader->reads, kReads);
    manager->advance();
    EXPECT_EQ(reader->worked->load(), kInTransit);
    executeUntil([&] { return manager->pendingCount() == 0; });
    EXPECT_EQ(reader->worked->load(), kReads);
    for (auto const& request : requests)
        EXPECT_EQ(textOfResult(request.delivery->result), "tile (worker)");
}

// The downloader is told how many bytes of a layer's bodies wait for (or
// are in) their decoding, so that it can hold the layer's next transfers back
// while its readers lag: from the read that asks for work until that work
// has run, counted once per body and only for the layer it belongs to.
TEST_F(ContentManager, BodiesWaitingForTheirDecodingCountAgainstTheirLayer) {
    ASSERT_TRUE(downloader->backlog);
    std::promise<void> open;
    readers["deferred"]->gate = open.get_future().share();
    std::vector<std::shared_ptr<Delivery>> deliveries;
    auto const request = [&](std::string const& type, std::string const& group, std::size_t bytes) {
        deliveries.push_back(
            loadOfGroup("http://a.test/backlog/" + std::to_string(downloader->downloads.size()), type, group));
        downloader->deliver(downloader->downloads.size() - 1, std::string(bytes, 'd'));
    };
    request("deferred", "poi", 1000);
    request("deferred", "poi", 500);
    // Read on the render thread with no work: nothing waits.
    request("immediate", "poi", 300);
    request("deferred", "vector", 70);
    executeUntil([&] { return readers["deferred"]->reads == 3 && deliveries[2]->calls == 1; });
    ASSERT_EQ(readers["deferred"]->reads, 3);
    EXPECT_EQ(downloader->backlog("poi"), 1500u);
    EXPECT_EQ(downloader->backlog("vector"), 70u);
    EXPECT_EQ(downloader->backlog("route"), 0u);
    open.set_value();
    executeUntil([&] { return manager->pendingCount() == 0; });
    EXPECT_EQ(downloader->backlog("poi"), 0u);
    EXPECT_EQ(downloader->backlog("vector"), 0u);
    for (auto const& delivery : deliveries) {
        EXPECT_EQ(delivery->calls, 1);
    }
}

// A body counts against its layer from the moment it is handed over, also
// while it waits in the read queue for its turn, not only once its read has
// asked for work.
TEST_F(ContentManager, BodiesWaitingInTheReadQueueCountAgainstTheirLayer) {
    ManualClock::install();
    manager->setExcutionTime(3);
    std::promise<void> open;
    readers["deferred"]->gate = open.get_future().share();
    // The first read takes the whole budget: the other bodies stay queued.
    readers["deferred"]->onRead = [] { ManualClock::advance(std::chrono::milliseconds(3)); };
    std::size_t const body = std::size_t{4} << 20;
    std::vector<std::shared_ptr<Delivery>> deliveries;
    for (int i = 0; i < 3; ++i) {
        deliveries.push_back(loadOfGroup("http://a.test/queued/" + std::to_string(i), "deferred", "poi"));
        downloader->deliver(static_cast<std::size_t>(i), std::string(body, 'q'));
    }
    manager->execute();
    ASSERT_EQ(readers["deferred"]->reads, 1);
    ASSERT_EQ(manager->readQueued(), 2u);
    EXPECT_EQ(downloader->backlog("poi"), 3 * body);
    readers["deferred"]->onRead = nullptr;
    open.set_value();
    ManualClock::uninstall();
    manager->setExcutionTime(1000);
    executeUntil([&] { return manager->pendingCount() == 0; });
    EXPECT_EQ(downloader->backlog("poi"), 0u);
    for (auto const& delivery : deliveries) {
        EXPECT_EQ(delivery->calls, 1);
    }
}

TEST_F(ContentManager, MemoryHitsSkipTheDownloaderAndCancelledHitsGetNothing) {
    Request first = load("http://a.test/m", "immediate", true);
    downloader->deliver(0, "decoded once");
    manager->execute();
    ASSERT_EQ(first.delivery->calls, 1);

    Request hit = load("http://a.test/m", "immediate", true);
    Request cancelled = load("http://a.test/m", "immediate", true);
    cancelled.command->cancel();
    EXPECT_EQ(downloader->downloads.size(), 1u);
    EXPECT_EQ(hit.delivery->calls, 0) << "nothing before the next execute";
    manager->execute();
    EXPECT_EQ(hit.delivery->result, first.delivery->result);
    EXPECT_EQ(cancelled.delivery->calls, 0);
    EXPECT_EQ(manager->pendingCount(), 0u);
    EXPECT_EQ(readers["immediate"]->reads, 1);

    manager->clearMemoryCache();
    load("http://a.test/m", "immediate", true);
    EXPECT_EQ(downloader->downloads.size(), 2u);
}

// Two readers of one address: each gets its own decoding unless both say
// they decode alike, and then one read serves both, in flight together or
// later while the first result is still held somewhere.
TEST_F(ContentManager, ReadersOfOneAddressShareADecodingOnlyWhenTheySayTheyDecodeAlike) {
    struct Case {
        char const* name;
        std::string firstDecoding, secondDecoding;
        bool memory;      // both ask with the memory cache
        bool together;    // the second asks while the first's transfer is in flight
        bool firstKept;   // the first's result is still held when the second asks
        bool firstDrops;  // the first's reader drops its request instead of decoding
        std::size_t downloads;
        int reads;
        bool sameResult;
    };
    int number = 0;
    for (Case const& c : {
             Case{"own decodings, memory cache", "", "", true, false, true, false, 2, 2, false},
             Case{"own decodings, together", "", "", false, true, true, false, 1, 2, false},
             Case{"different decodings, memory cache", "style 1", "style 2", true, false, true, false, 2, 2,
                  false},
             Case{"different decodings, together", "style 1", "style 2", false, true, true, false, 1, 2,
                  false},
             Case{"alike, together", "style 1", "style 1", false, true, true, false, 1, 1, true},
             Case{"alike, later, memory cache", "style 1", "style 1", true, false, false, false, 1, 1, true},
             Case{"alike, later, still held", "style 1", "style 1", false, false, true, false, 1, 1, true},
             Case{"alike, later, no longer held", "style 1", "style 1", false, false, false, false, 2, 2,
                  false},
             Case{"alike, the first's reader drops it", "style 1", "style 1", false, true, true, true, 1, 2,
                  false},
         }) {
        SCOPED_TRACE(c.name);
        std::string const prefix = "shared" + std::to_string(number++);
        auto const first = std::make_shared<TestReader>(
            prefix + "a", c.firstDrops ? TestReader::Mode::Null : TestReader::Mode::Immediate);
        auto const second = std::make_shared<TestReader>(prefix + "b", TestReader::Mode::Immediate);
        first->sharedDecoding = c.firstDecoding;
        second->sharedDecoding = c.secondDecoding;
        manager->addTypeReader(first);
        manager->addTypeReader(second);
        std::string const url = "http://a.test/" + prefix;
        std::size_t const before = downloader->downloads.size();
        Request a = load(url, prefix + "a", c.memory);
        Request b;
        // The first's result, as long as anything holds it.
        std::weak_ptr<IObject> firstSeen;
        auto const deliverNew = [&] {
            for (std::size_t i = before; i < downloader->downloads.size(); ++i) {
                if (!downloader->downloads[i].command->isCancelled())
                    downloader->deliver(i, "tile");
            }
        };
        if (c.together) {
            b = load(url, prefix + "b", c.memory);
            deliverNew();
        } else {
            deliverNew();
            executeUntil([&] { return a.delivery->calls > 0; });
            firstSeen = a.delivery->result;
            ObjectPtr const firstResult = c.firstKept ? a.delivery->result : nullptr;
            if (!c.firstKept)
                a.delivery->result.reset();
            b = load(url, prefix + "b", c.memory);
            deliverNew();
            if (c.firstKept) {
                EXPECT_EQ(a.delivery->result, firstResult);
            }
        }
        executeUntil([&] { return manager->pendingCount() == 0; });
        if (c.together)
            firstSeen = a.delivery->result;
        EXPECT_EQ(downloader->downloads.size() - before, c.downloads);
        EXPECT_EQ(first->reads + second->reads, c.reads);
        EXPECT_EQ(a.delivery->calls, c.firstDrops ? 0 : 1);
        ASSERT_EQ(b.delivery->calls, 1);
        EXPECT_EQ(textOfResult(b.delivery->result), "tile");
        if (!c.firstDrops) {
            EXPECT_EQ(b.delivery->result == firstSeen.lock(), c.sameResult);
        }
        EXPECT_EQ(manager->getReadCount(prefix + "a") + manager->getReadCount(prefix + "b"),
                  static_cast<std::size_t>(c.reads));
    }
}

// A shared read whose reader answers its null data (a tile without shapes)
// answers every waiter of that decoding in the same frame, each through its
// own reader's empty answer, with one decode.
TEST_F(ContentManager, ASharedReadThatGivesNothingAnswersEveryWaiterAtOnce) {
    constexpr int kLayers = 20;
    std::vector<std::shared_ptr<TestReader>> layers;
    std::vector<Request> requests;
    for (int i = 0; i < kLayers; ++i) {
        layers.push_back(std::make_shared<TestReader>("empty" + std::to_string(i), TestReader::Mode::DeferredNullData));
        layers.back()->sharedDecoding = "style 1";
        layers.back()->nullData_ = std::make_shared<Decoded>("empty of layer " + std::to_string(i));
        manager->addTypeReader(layers.back());
        requests.push_back(load("http://a.test/empty-tile", "empty" + std::to_string(i)));
    }
    ASSERT_EQ(downloader->downloads.size(), 1u);
    downloader->deliver(0, "a tile without shapes");
    auto const answered = [&] {
        return static_cast<int>(std::count_if(requests.begin(), requests.end(),
                                               [](Request const& r) { return r.delivery->calls > 0; }));
    };
    executeUntil([&] { return answered() > 0; });
    EXPECT_EQ(answered(), kLayers) << "answered in the frame the first one was";
    for (int i = 0; i < kLayers; ++i) {
        EXPECT_EQ(textOfResult(requests[i].delivery->result), "empty of layer " + std::to_string(i));
    }
    int decodes = 0;
    for (auto const& layer : layers) {
        decodes += layer->worked->load();
    }
    EXPECT_EQ(decodes, 1);
    EXPECT_EQ(manager->pendingCount(), 0u);
}

// A refreshed stale copy replaces the tile for every layer that shows it,
// each through its own updator, and for later askers: those that ask the
// memory cache, and those handed what a layer still shows. Layers that
// decode alike share the refresh's one decoding; the refresh goes on for
// the other layer when the tile of the layer it was started for leaves
// before it comes.
TEST_F(ContentManager, AStaleCopysRefreshReachesEveryLayerThatShowsIt) {
    struct Case {
        char const* name;
        std::string firstDecoding, secondDecoding;
        bool memory;
        // The second layer asks once the first shows the stale copy, and is
        // answered from the memory cache or from what the first shows.
        bool secondLater;
        int refreshReads;
        bool starterLeaves = false;
    };
    int number = 0;
    for (Case const& c : {
             Case{"alike, together", "style 1", "style 1", false, false, 1},
             Case{"alike, later from what the first shows", "style 1", "style 1", false, true, 1},
             Case{"own decodings, together", "", "", false, false, 2},
             Case{"own decodings, memory cache", "", "", true, false, 2},
             Case{"alike, the first layer's tile leaves", "style 1", "style 1", false, false, 1, true},
         }) {
        SCOPED_TRACE(c.name);
        std::string const prefix = "refresh" + std::to_string(number++);
        auto const first = std::make_shared<TestReader>(prefix + "a", TestReader::Mode::Immediate);
        auto const second = std::make_shared<TestReader>(prefix + "b", TestReader::Mode::Immediate);
        first->sharedDecoding = c.firstDecoding;
        second->sharedDecoding = c.secondDecoding;
        manager->addTypeReader(first);
        manager->addTypeReader(second);
        auto const firstLayer = std::make_shared<FakeUpdator>();
        auto const secondLayer = std::make_shared<FakeUpdator>();
        std::string const url = "http://a.test/" + prefix;
        std::size_t const downloads = downloader->downloads.size();
        std::size_t const updates = downloader->updates.size();
        Request a = load(url, prefix + "a", c.memory, 0, firstLayer);
        Request b;
        if (!c.secondLater) {
            b = load(url, prefix + "b", c.memory, 0, secondLayer);
        }
        downloader->deliver(downloads, "stale", 11);
        manager->execute();
        if (c.secondLater) {
            b = load(url, prefix + "b", c.memory, 0, secondLayer);
            manager->execute();
        }
        ASSERT_EQ(b.delivery->calls, 1);
        EXPECT_EQ(textOfResult(b.delivery->result), "stale");
        ASSERT_EQ(downloader->updates.size(), updates + 1) << "one refresh for the address";
        EXPECT_EQ(downloader->downloads.size(), downloads + 1);

        int const readsBefore = first->reads + second->reads;
        // The layer whose updator holds the refresh's own command.
        auto const refresh = downloader->updates[updates].command;
        auto const holds = [&refresh](FakeUpdator const& layer) {
            return std::find(layer.commands.begin(), layer.commands.end(), refresh) != layer.commands.end();
        };
        ASSERT_NE(holds(*firstLayer), holds(*secondLayer));
        auto const starter = holds(*firstLayer) ? firstLayer : secondLayer;
        if (c.starterLeaves) {
            refresh->cancel();
            // The cancelled transfer's answer.
            downloader->deliverUpdate(updates, "", 0);
            manager->execute();
            ASSERT_EQ(downloader->updates.size(), updates + 2) << "the refresh ended for both layers";
        }
        downloader->deliverUpdate(downloader->updates.size() - 1, "fresh");
        manager->execute();
        for (auto const& layer : {firstLayer, secondLayer}) {
            bool const left = c.starterLeaves && layer == starter;
            ASSERT_EQ(layer->refreshed.size(), left ? 0u : 1u) << (layer == firstLayer ? "first" : "second");
            if (!left) {
                EXPECT_EQ(textOfResult(layer->refreshed[0]), "fresh");
            }
        }
        EXPECT_EQ(first->reads + second->reads - readsBefore, c.refreshReads);
        EXPECT_EQ(manager->refreshing(), 0u);
        EXPECT_EQ(manager->pendingCount(), 0u);

        // A later asker gets the fresh tile without a download while the
        // memory cache or a layer holds it.
        Request later = load(url, prefix + "b", c.memory);
        bool const kept = c.memory || !c.secondDecoding.empty();
        EXPECT_EQ(downloader->downloads.size(), downloads + (kept ? 1 : 2));
        if (!kept) {
            downloader->deliver(downloader->downloads.size() - 1, "fresh");
        }
        manager->execute();
        ASSERT_EQ(later.delivery->calls, 1);
        EXPECT_EQ(textOfResult(later.delivery->result), "fresh");
    }
}

// The note of which addresses are current lives as long as something holds
// what was decoded from them: after 3,000 downloaded addresses whose results
// nobody keeps, it holds a bounded few, while an address whose result a
// layer still shows stays current (its stale copy is not refreshed again).
TEST_F(ContentManager, CurrentAddressesAreForgottenOnceNothingHoldsTheirResults) {
    auto const updator = std::make_shared<FakeUpdator>();
    Request kept = load("http://a.test/current/kept", "immediate", true);
    downloader->deliver(0, "kept");
    manager->execute();
    ASSERT_EQ(kept.delivery->calls, 1);
    for (int i = 0; i < 3000; ++i) {
        Request r = load("http://a.test/current/" + std::to_string(i), "immediate", true);
        downloader->deliver(downloader->downloads.size() - 1, "tile");
        manager->execute();
        ASSERT_EQ(r.delivery->calls, 1);
    }
    EXPECT_LT(manager->refreshedAddresses(), 200u);

    // A stale copy of the kept address is current; one of a forgotten
    // address is refreshed.
    std::size_t const updates = downloader->updates.size();
    for (std::string const address : {"kept", "0"}) {
        Request stale = load("http://a.test/current/" + address, "nulldata", false, 0, updator);
        downloader->deliver(downloader->downloads.size() - 1, "old", 11);
        manager->execute();
        ASSERT_EQ(stale.delivery->calls, 1) << address;
        EXPECT_EQ(downloader->updates.size(), updates + (address == "kept" ? 0 : 1)) << address;
    }
}

// A retry is owed only for an answer that the request's own transfer timed
// out on: an earlier time-out of the address, recorded for the whole
// process, says nothing about content served since from a cache or the
// network, and outside a delivery nothing is said at all.
TEST_F(ContentManager, AnAnswerIsATimeOutOnlyWhenItsOwnTransferTimedOut) {
    struct Case {
        char const* name;
        std::string body;
        int code;
        bool cached;
        bool transferTimedOut;
        bool expected;
    };
    for (Case const& c : {Case{"its transfer timed out", "", 404, false, true, true},
                          Case{"served from the disk cache", "cached tile", 2, true, false, false},
                          Case{"a stale copy after its refresh timed out", "cached tile", 1, true, true, false},
                          Case{"downloaded since", "new tile", 200, false, false, false}}) {
        std::string const address = std::string("http://a.test/timeout/") + c.name;
        base::io::net::TransferFailures::record(
            address, {base::io::net::TransferFailureKind::Timeout, 0, "Timeout was reached", 300});
        LoadingOption option;
        option.uri = address;
        option.contentType = "immediate";
        option.cacheType = 0;
        std::optional<bool> said;
        manager->load(option, nullptr, std::make_shared<content::IContentManager::Completion>([&](ObjectPtr) {
                          said = manager->timedOut(address);
                      }));
        auto info = std::make_shared<DownloaderInfo>();
        info->code = c.code;
        info->cached = c.cached;
        info->timedOut = c.transferTimedOut;
        auto const call = downloader->downloads.back();
        downloader->invoker->invoke(base::command::MakeCommand([call, info, body = c.body] {
                                        (*call.callback)(bytesOf(body), info);
                                    }),
                                    base::invoke::PriorityNormal);
        manager->execute();
        ASSERT_TRUE(said.has_value()) << c.name;
        EXPECT_EQ(*said, c.expected) << c.name;
        EXPECT_FALSE(manager->timedOut(address)) << c.name << ": outside its delivery";
        base::io::net::TransferFailures::forget(address);
    }
}

TEST_F(ContentManager, ReaderOutcomesReachTheCallerAsTheContractSays) {
    struct Case {
        std::string type;
        int calls;
        std::string text;  // of the result
        std::vector<bool> confirms;
    };
    for (Case const& c : {Case{"immediate", 1, "bytes", {true}}, Case{"nulldata", 1, "null data", {false}},
                          Case{"null", 0, "", {false}}, Case{"missing", 1, "", {false}},
                          Case{"throwing", 1, "null data", {false}}}) {
        LogCapture log;
        Request r = load("http://a.test/" + c.type, c.type, true, 0);
        auto const option = downloader->downloads.back().option;
        downloader->deliver(downloader->downloads.size() - 1, "bytes");
        ASSERT_NO_THROW(manager->execute()) << c.type;
        EXPECT_EQ(r.delivery->calls, c.calls) << c.type;
        if (c.type == "missing") {
            auto bytes = std::dynamic_pointer_cast<base::container::ByteArray>(r.delivery->result);
            ASSERT_NE(bytes, nullptr);
            EXPECT_EQ(bytes->getLength(), 0u);
        } else if (c.calls > 0) {
            EXPECT_EQ(textOfResult(r.delivery->result), c.text) << c.type;
        }
        EXPECT_EQ(downloader->confirmsOf(option), c.confirms) << c.type;
        EXPECT_EQ(manager->pendingCount(), 0u) << c.type;
        if (c.type == "throwing") {
            EXPECT_TRUE(log.contains("bad tile header"));
        }
    }
    // Only real data goes into the memory cache.
    std::size_t const before = downloader->downloads.size();
    load("http://a.test/nulldata", "nulldata", true);
    load("http://a.test/immediate", "immediate", true);
    EXPECT_EQ(downloader->downloads.size(), before + 1);
}

TEST_F(ContentManager, DeferredReadersDecodeOnAWorkerAndDeliverOnTheRenderThread) {
    Request r = load("http://a.test/deferred", "deferred");
    downloader->deliver(0, "tile");
    executeUntil([&] { return r.delivery->calls != 0; });
    EXPECT_EQ(textOfResult(r.delivery->result), "tile (worker)");
}

// Between executes a finished download goes to its reader at once, and
// nothing is delivered: results, their event and memory hits wait for the
// execute that keeps the delivery budget.
TEST_F(ContentManager, AdvanceHandsFinishedDownloadsToReadersAndDeliversNothing) {
    Request warm = load("http://a.test/warm", "immediate", true);
    downloader->deliver(0, "warm");
    manager->execute();
    ASSERT_EQ(warm.delivery->calls, 1);
    int const eventsBefore = events;

    Request hit = load("http://a.test/warm", "immediate", true);
    Request fresh = load("http://a.test/fresh", "immediate");
    downloader->deliver(1, "fresh");
    manager->advance();
    EXPECT_EQ(readers["immediate"]->reads, 2) << "the finished download was not read";
    EXPECT_EQ(manager->readQueued(), 0u);
    EXPECT_EQ(manager->doneQueued(), 2u);
    EXPECT_EQ(hit.delivery->calls, 0);
    EXPECT_EQ(fresh.delivery->calls, 0);
    EXPECT_EQ(events, eventsBefore);

    manager->execute();
    EXPECT_EQ(hit.delivery->calls, 1);
    EXPECT_EQ(textOfResult(fresh.delivery->result), "fresh");
    EXPECT_EQ(events, eventsBefore + 1);
    EXPECT_EQ(manager->pendingCount(), 0u);
}

TEST_F(ContentManager, RequestProcessingSurvivesThrowingWorkAndRefusesWithoutWorkers) {
    LogCapture log;
    std::atomic<bool> completed{false};
    manager->requestProcessing(std::make_shared<content::IContentManager::Work>([] {
                                   throw std::runtime_error("decoder blew up");
                               }),
                               std::make_shared<content::IContentManager::Work>([&] { completed = true; }),
                               base::invoke::PriorityNormal);
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!completed && std::chrono::steady_clock::now() < deadline) {
        manager->execute();
        std::this_thread::yield();
    }
    EXPECT_TRUE(completed);
    EXPECT_TRUE(log.contains("decoder blew up"));

    manager->release();
    make({2, 1, 0, 10, 5, 5, 0, 1});
    bool ran = false;
    auto command = manager->requestProcessing(std::make_shared<content::IContentManager::Work>([&] { ran = true; }),
                                              std::make_shared<content::IContentManager::Work>([&] { ran = true; }),
                                              base::invoke::PriorityNormal);
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->isCancelled());
    EXPECT_TRUE(log.contains("requestProcessing without a processing worker"));

    auto refused = manager->load(LoadingOption{}, nullptr, nullptr);
    ASSERT_NE(refused, nullptr);
    EXPECT_TRUE(refused->isCancelled());
    EXPECT_TRUE(downloader->downloads.empty());
    manager->execute();
    EXPECT_FALSE(ran);
}

TEST_F(ContentManager, ExecuteKeepsToItsBudget) {
    ManualClock::install();
    manager->setExcutionTime(3);
    std::vector<Request> requests;
    for (int i = 0; i < 3; ++i) {
        requests.push_back(load("http://a.test/b" + std::to_string(i)));
        downloader->deliver(static_cast<std::size_t>(i), "b");
    }
    // The first read takes the whole budget: the other two wait.
    int reads = 0;
    readers["immediate"]->onRead = [&] {
        if (reads++ == 0) {
            ManualClock::advance(std::chrono::milliseconds(3));
        }
    };
    manager->execute();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(manager->readQueued(), 2u);
    EXPECT_EQ(manager->doneQueued(), 1u);
    EXPECT_EQ(events, 0);

    // A main worker that takes 4 ms still leaves room for exactly one read,
    // and nothing is delivered.
    slowMainWork(4);
    manager->execute();
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(manager->doneQueued(), 2u);
    EXPECT_EQ(events, 0);
    for (auto const& r : requests) {
        EXPECT_EQ(r.delivery->calls, 0);
    }

    readers["immediate"]->onRead = [&] { ++reads; };
    manager->execute();
    EXPECT_EQ(reads, 3);
    for (auto const& r : requests) {
        EXPECT_EQ(r.delivery->calls, 1);
    }
    EXPECT_EQ(events, 1);

    // Memory answers cost no decoding: however long the main worker took,
    // every one asked for before the execute is delivered in it, so ground
    // shown before comes back in the first frame that needs it.
    Request warm = load("http://a.test/hit", "immediate", true);
    downloader->deliver(3, "h");
    manager->execute();
    ASSERT_EQ(warm.delivery->calls, 1);
    Request first = load("http://a.test/hit", "immediate", true);
    Request second = load("http://a.test/hit", "immediate", true);
    slowMainWork(10);
    manager->execute();
    EXPECT_EQ(first.delivery->calls, 1);
    EXPECT_EQ(second.delivery->calls, 1);
    EXPECT_EQ(events, 3);
}

TEST_F(ContentManager, MainWorkerBudgetIsOneLessThanTheWholeButAtLeastOne) {
    ManualClock::install();
    for (auto const& [budget, expected] : std::vector<std::pair<unsigned, int>>{{1, 1}, {2, 1}, {3, 2}, {6, 5}}) {
        manager->setExcutionTime(budget);
        int ran = 0;
        for (int i = 0; i < 8; ++i) {
            downloader->invoker->invoke(base::command::MakeCommand([&ran] {
                                            ++ran;
                                            ManualClock::advance(std::chrono::milliseconds(1));
                                        }),
                                        base::invoke::PriorityNormal);
        }
        manager->execute();
        EXPECT_EQ(ran, expected) << budget;
        downloader->invoker->clear();
    }
}

TEST_F(ContentManager, ResetEndsRequestsInEveryStageWithoutACallback) {
    Request waiting = load("http://a.test/waiting", "immediate", false, 0);
    Request reading = load("http://a.test/reading", "immediate", false, 0);
    Request hit;
    {
        Request warm = load("http://a.test/hit", "immediate", true);
        downloader->deliver(2, "warm");
        manager->execute();
        hit = load("http://a.test/hit", "immediate", true);
    }
    auto const readingOption = downloader->downloads[1].option;
    downloader->deliver(1, "r");
    // The answer reaches the read queue, then everything is reset.
    ManualClock::install();
    manager->setExcutionTime(1);
    slowMainWork(0);
    readers["immediate"]->onRead = [] { ManualClock::advance(std::chrono::milliseconds(5)); };
    manager->reset();
    EXPECT_EQ(downloader->resets, 1);
    downloader->deliver(0, "late");
    manager->execute();
    manager->execute();
    manager->execute();
    EXPECT_EQ(waiting.delivery->calls, 0);
    EXPECT_EQ(reading.delivery->calls, 0);
    EXPECT_EQ(hit.delivery->calls, 0);
    EXPECT_EQ(manager->pendingCount(), 0u);
    EXPECT_EQ(downloader->confirmsOf(readingOption), std::vector<bool>{false});
}

TEST_F(ContentManager, ReaderRegistryKeepsTheFirstReaderOfAType) {
    auto second = std::make_shared<TestReader>("immediate", TestReader::Mode::Null);
    manager->addTypeReader(second);
    EXPECT_EQ(manager->getTypeReader("immediate"), readers["immediate"]);
    EXPECT_EQ(second->managerSet, 1);
    EXPECT_THROW(
        {
            try {
                manager->getTypeReader("nope");
            } catch (std::runtime_error const& e) {
                EXPECT_STREQ(e.what(), "can't find a type");
                throw;
            }
        },
        std::runtime_error);
    manager->removeTypeReader("nope");
    manager->removeTypeReader("immediate");
    EXPECT_THROW(manager->getTypeReader("immediate"), std::runtime_error);
    manager->release();
    EXPECT_EQ(readers["deferred"]->released, 1);
    EXPECT_EQ(readers["immediate"]->released, 0) << "removed readers are not released";
}

TEST_F(ContentManager, StaleCopyIsRefreshedOnceAndTheRefreshNeverEntersTheMemoryCache) {
    auto updator = std::make_shared<FakeUpdator>();
    Request a = load("http://a.test/stale", "immediate", true, 0, updator);
    Request b = load("http://a.test/stale", "immediate", true, 0, updator);
    ASSERT_EQ(downloader->downloads.size(), 1u) << "one transfer for both";
    EXPECT_TRUE(downloader->downloads[0].option->lazyUpdate);
    downloader->deliver(0, "stale", 11);
    manager->execute();
    ASSERT_EQ(a.delivery->calls, 1);
    ASSERT_EQ(b.delivery->calls, 1);
    ASSERT_EQ(downloader->updates.size(), 1u) << "one refresh per address";
    auto const refresh = downloader->updates[0].option;
    EXPECT_EQ(refresh->retryMode, 1);
    EXPECT_EQ(refresh->downloaderInfo, downloader->downloads[0].option->downloaderInfo);
    ASSERT_EQ(updator->commands.size(), 1u);
    EXPECT_EQ(updator->commands[0], downloader->updates[0].command);

    manager->clearMemoryCache();
    downloader->deliverUpdate(0, "fresh");
    manager->execute();
    ASSERT_EQ(updator->refreshed.size(), 1u);
    EXPECT_EQ(textOfResult(updator->refreshed[0]), "fresh");
    EXPECT_EQ(a.delivery->calls, 1) << "the caller is not called again";
    EXPECT_EQ(updator->removed, 1);
    EXPECT_EQ(downloader->confirmsOf(refresh), std::vector<bool>{true});
    EXPECT_EQ(manager->refreshing(), 0u);
    std::size_t const downloads = downloader->downloads.size();
    load("http://a.test/stale", "immediate", true);
    EXPECT_EQ(downloader->downloads.size(), downloads + 1) << "refreshed result not memory-cached";

    // Once ended, a later stale answer starts a new refresh.
    downloader->deliver(downloads, "stale", 11);
    Request c = load("http://a.test/stale", "immediate", false, 0, updator);
    downloader->deliver(downloads + 1, "stale", 11);
    manager->execute();
    EXPECT_EQ(downloader->updates.size(), 2u);
}

// However few addresses a view has noted, a stale copy is revalidated again
// once nothing holds what its last refresh brought, and not while something
// does; what a stale copy itself decoded into holds nobody back.
TEST_F(ContentManager, AStaleCopyIsRevalidatedAgainOnceNothingHoldsItsRefresh) {
    auto updator = std::make_shared<FakeUpdator>();
    std::string const address = "http://a.test/small/stale";
    auto const showStale = [&] {
        Request r = load(address, "immediate", false, 0, updator);
        downloader->deliver(downloader->downloads.size() - 1, "stale", 11);
        manager->execute();
        EXPECT_EQ(r.delivery->calls, 1);
        return r;
    };
    Request first = showStale();
    ASSERT_EQ(downloader->updates.size(), 1u);
    downloader->deliverUpdate(0, "fresh");
    manager->execute();
    ASSERT_EQ(updator->refreshed.size(), 1u);
    EXPECT_EQ(manager->refreshing(), 0u);

    // The refreshed result is still shown: current enough.
    Request second = showStale();
    EXPECT_EQ(downloader->updates.size(), 1u);

    // Nobody holds it any more, while the stale copy is still shown.
    updator->refreshed.clear();
    Request third = showStale();
    ASSERT_EQ(downloader->updates.size(), 2u);
    EXPECT_EQ(manager->refreshing(), 1u);
    EXPECT_LT(manager->refreshedAddresses(), 64u);
}

TEST_F(ContentManager, RefreshesThatBringNothingNewEndWithoutACallback) {
    struct Case {
        std::string type;
        int status;
        bool cancelAfterDecode;
        std::vector<bool> confirms;
    };
    for (Case const& c : {Case{"immediate", 2, false, {false}}, Case{"nulldata", 200, false, {false}},
                          Case{"immediate", 200, true, {true}}, Case{"missing", 200, false, {false}}}) {
        auto updator = std::make_shared<FakeUpdator>();
        std::string const url = "http://a.test/r/" + c.type + std::to_string(c.status) + (c.cancelAfterDecode ? "c" : "");
        load(url, c.type == "missing" ? "immediate" : c.type, false, 0, updator);
        downloader->deliver(downloader->downloads.size() - 1, "stale", 11);
        if (c.type == "nulldata") {
            readers["nulldata"]->mode = TestReader::Mode::Immediate;
        }
        manager->execute();
        ASSERT_FALSE(downloader->updates.empty());
        auto const refresh = downloader->updates.back();
        if (c.type == "nulldata") {
            readers["nulldata"]->mode = TestReader::Mode::NullData;
        }
        if (c.type == "missing") {
            refresh.option->contentType = "missing";
        }
        if (c.cancelAfterDecode) {
            readers["immediate"]->onRead = [command = refresh.command] { command->cancel(); };
        }
        downloader->deliverUpdate(downloader->updates.size() - 1, "new", c.status);
        manager->execute();
        manager->execute();
        readers["immediate"]->onRead = nullptr;
        EXPECT_TRUE(updator->refreshed.empty()) << url;
        EXPECT_EQ(updator->removed, 1) << url;
        EXPECT_EQ(downloader->confirmsOf(refresh.option), c.confirms) << url;
        EXPECT_EQ(manager->refreshing(), 0u) << url;
        EXPECT_EQ(manager->pendingCount(), 0u) << url;
    }
}

// The layer a revalidation was started for leaves once the changed body is
// on its way: the body that came is read for the other layers that show the
// stale copy, and the address is not asked again.
TEST_F(ContentManager, ARevalidationAnsweredAfterItsLayerLeftStillReachesTheOthers) {
    auto const firstLayer = std::make_shared<FakeUpdator>();
    auto const secondLayer = std::make_shared<FakeUpdator>();
    std::string const url = "http://a.test/left/refreshed";
    Request a = load(url, "immediate", false, 0, firstLayer);
    Request b = load(url, "immediate", false, 0, secondLayer);
    downloader->deliver(0, "stale", 11);
    manager->execute();
    ASSERT_EQ(a.delivery->calls, 1);
    ASSERT_EQ(b.delivery->calls, 1);
    ASSERT_EQ(downloader->updates.size(), 1u);
    auto const refresh = downloader->updates[0];
    bool const firstStarted = std::find(firstLayer->commands.begin(), firstLayer->commands.end(),
                                        refresh.command) != firstLayer->commands.end();
    auto const& starter = firstStarted ? firstLayer : secondLayer;
    auto const& other = firstStarted ? secondLayer : firstLayer;

    refresh.command->cancel();
    downloader->deliverUpdate(0, "fresh");
    manager->execute();
    EXPECT_EQ(downloader->updates.size(), 1u) << "the body that came is not asked for again";
    EXPECT_TRUE(starter->refreshed.empty());
    ASSERT_EQ(other->refreshed.size(), 1u);
    EXPECT_EQ(textOfResult(other->refreshed[0]), "fresh");
    EXPECT_EQ(starter->removed, 1);
    EXPECT_EQ(other->removed, 1);
    EXPECT_EQ(downloader->confirmsOf(refresh.option), std::vector<bool>{true});
    EXPECT_EQ(manager->refreshing(), 0u);
    EXPECT_EQ(manager->pendingCount(), 0u);
}

// A layer that decodes the address its own way and comes to show the stale
// copy while the changed body is being read for another layer gets a read
// of that body, not the stale copy for good.
TEST_F(ContentManager, ALayerThatJoinsWhileTheChangedBodyIsReadGetsItToo) {
    auto const styled = std::make_shared<TestReader>("late-styled", TestReader::Mode::Immediate);
    styled->sharedDecoding = "style 1";
    auto const own = std::make_shared<TestReader>("late-own", TestReader::Mode::Immediate);
    manager->addTypeReader(styled);
    manager->addTypeReader(own);
    std::string const url = "http://a.test/late/refreshed";
    // The second layer's decoding of the stale copy is in the memory cache.
    Request shown = load(url, "late-own", true, 0);
    downloader->deliver(0, "stale", 2);
    manager->execute();
    ASSERT_EQ(shown.delivery->calls, 1);

    auto const firstLayer = std::make_shared<FakeUpdator>();
    auto const lateLayer = std::make_shared<FakeUpdator>();
    Request a = load(url, "late-styled", false, 0, firstLayer);
    downloader->deliver(1, "stale", 11);
    manager->execute();
    ASSERT_EQ(a.delivery->calls, 1);
    ASSERT_EQ(downloader->updates.size(), 1u);

    std::promise<void> open;
    styled->mode = TestReader::Mode::Deferred;
    styled->gate = open.get_future().share();
    downloader->deliverUpdate(0, "fresh");
    manager->execute();
    ASSERT_EQ(styled->reads, 2) << "the changed body is being read";
    Request late = load(url, "late-own", true, 0, lateLayer);
    manager->execute();
    ASSERT_EQ(late.delivery->calls, 1);
    EXPECT_EQ(textOfResult(late.delivery->result), "stale");

    open.set_value();
    executeUntil([&] { return manager->pendingCount() == 0; });
    ASSERT_EQ(firstLayer->refreshed.size(), 1u);
    EXPECT_EQ(textOfResult(firstLayer->refreshed[0]), "fresh (worker)");
    ASSERT_EQ(lateLayer->refreshed.size(), 1u);
    EXPECT_EQ(textOfResult(lateLayer->refreshed[0]), "fresh");
    EXPECT_EQ(lateLayer->removed, 1);
    EXPECT_EQ(downloader->confirmsOf(downloader->updates[0].option), std::vector<bool>{true});
    EXPECT_EQ(manager->refreshing(), 0u);
}

TEST_F(ContentManager, SynchronousReadsComeFromTheMemoryOrTheDiskCache) {
    LoadingOption option;
    option.uri = "http://a.test/sync/font.ttf";
    option.contentType = "nope";
    auto empty = std::dynamic_pointer_cast<base::container::ByteArray>(manager->loadSyncFromDiskCache(option));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getLength(), 0u);

    option.contentType = "immediate";
    EXPECT_EQ(manager->loadSyncFromDiskCache(option), readers["immediate"]->getNullData());

    // A cache written by an earlier run, compressed.
    std::string fontText;
    for (int i = 0; i < 400; ++i) {
        fontText += static_cast<char>('a' + (i * 7) % 26);
    }
    manager->release();
    {
        TestDiskCache earlier(dir.path() + "/", dir.path() + "/", dir.path() + "/", base::cache::DiskCacheSpec::Medium);
        earlier.setCacheSaveFrequency(0);
        auto raw = bytesOf(fontText);
        auto packed = base::compression::Zip::Compress(raw.get(), 6);
        earlier.addCache(option.uri.getKey(), base::cache::DiskCacheItem(1, 1, 100, {}, "", packed));
        earlier.confirmCache(option.uri.getKey(), true);
        earlier.waitIdle();
        earlier.release();
    }
    make();
    EXPECT_EQ(textOfResult(manager->loadSyncFromDiskCache(option)), fontText);
    option.contentType = "deferred";
    EXPECT_EQ(manager->loadSyncFromDiskCache(option), readers["deferred"]->getNullData())
        << "a reader that answers later gives the null data";
}

// The font manager reads on its own thread while the render thread loads and
// fills the memory cache.
TEST(ContentManagerConcurrency, SynchronousReadsOnAnotherThreadShareTheMemoryCacheSafely) {
    ScopedTempDir dir("varmo-content-mt");
    auto assets = std::make_shared<content::asset::AssetManager>();
    assets->setRootPath(dir.path());
    assets->setDocumentDirectoryPath(dir.path());
    assets->setCacheDirectoryPath(dir.path());
    auto manager = std::make_shared<AsyncContentManager>(ContentManagerOption{2, 1, 2, 8, 5, 5, 0, 1}, assets);
    std::shared_ptr<FakeDownloader> downloader;
    manager->setDownloaderFactory([&](auto const&, int, int) {
        downloader = std::make_shared<FakeDownloader>();
        return downloader;
    });
    manager->initialize();
    auto reader = std::make_shared<TestReader>("immediate", TestReader::Mode::Immediate);
    manager->addTypeReader(reader);

    std::atomic<bool> quit{false};
    std::thread font([&] {
        LoadingOption option;
        option.contentType = "immediate";
        int i = 0;
        while (!quit.load()) {
            // Keys that the render thread stores under (full text and key are
            // equal for a file address).
            option.uri = "/tiles/" + std::to_string(i++ % 16);
            manager->loadSyncFromDiskCache(option);
        }
    });
    for (int i = 0; i < 400; ++i) {
        LoadingOption option;
        option.uri = "/tiles/" + std::to_string(i % 16);
        option.contentType = "immediate";
        option.memoryCache = true;
        manager->load(option, nullptr, std::make_shared<content::IContentManager::Completion>([](ObjectPtr) {}));
        if (!downloader->downloads.empty() && downloader->downloads.size() > static_cast<std::size_t>(i % 7)) {
            downloader->deliver(downloader->downloads.size() - 1, "t");
        }
        manager->execute();
        if (i % 50 == 0) {
            manager->clearMemoryCache();
        }
    }
    quit = true;
    font.join();
    manager->release();
}

// A reader whose answer comes on a thread of its own once told to go on. The
// go-ahead is a relaxed flag, so it orders nothing between that thread and
// the caller: whatever both touch must be guarded by the content manager.
class AnswersOnItsOwnThread : public TestReader {
public:
    AnswersOnItsOwnThread() : TestReader("late", Mode::Immediate) {}
    ~AnswersOnItsOwnThread() override {
        if (answering.joinable()) {
            answering.join();
        }
    }
    void read(std::shared_ptr<base::container::ByteArray> const& bytes, std::shared_ptr<ICommand> const&,
              std::shared_ptr<Callback> const& callback) override {
        ++reads;
        answering = std::thread([this, callback, text = bytes ? textOf(*bytes) : std::string()] {
            while (!go.load(std::memory_order_relaxed)) {
                std::this_thread::yield();
            }
            (*callback)(std::make_shared<Decoded>(text));
        });
    }
    std::atomic<bool> go{false};
    std::thread answering;
};

TEST(ContentManagerConcurrency, ASynchronousReadIsLeftAloneByAnAnswerAfterItsReturn) {
    ScopedTempDir dir("varmo-content-late");
    LoadingOption option;
    option.uri = "http://a.test/sync/late.bin";
    option.contentType = "late";
    {
        TestDiskCache earlier(dir.path() + "/", dir.path() + "/", dir.path() + "/", base::cache::DiskCacheSpec::Medium);
        earlier.setCacheSaveFrequency(0);
        earlier.addCache(option.uri.getKey(), base::cache::DiskCacheItem(1, 1, 100, {}, "", bytesOf("late body")));
        earlier.confirmCache(option.uri.getKey(), true);
        earlier.waitIdle();
        earlier.release();
    }
    auto assets = std::make_shared<content::asset::AssetManager>();
    assets->setRootPath(dir.path());
    assets->setDocumentDirectoryPath(dir.path());
    assets->setCacheDirectoryPath(dir.path());
    auto manager = std::make_shared<AsyncContentManager>(ContentManagerOption{2, 1, 2, 8, 5, 5, 0, 1}, assets);
    manager->setDownloaderFactory([](auto const&, int, int) { return std::make_shared<FakeDownloader>(); });
    manager->initialize();
    auto reader = std::make_shared<AnswersOnItsOwnThread>();
    manager->addTypeReader(reader);

    ObjectPtr const answer = manager->loadSyncFromDiskCache(option);
    reader->go.store(true, std::memory_order_relaxed);
    reader->answering.join();
    EXPECT_EQ(reader->reads, 1) << "the entry was found and handed to the reader";
    EXPECT_EQ(answer, reader->getNullData()) << "an answer after the return is not the result";
    manager->release();
}

class ContentManagerIntegration : public ::testing::Test {
protected:
    // A started manager whose disk cache and assets live in `folder`.
    static std::shared_ptr<content::IContentManager> makeManager(std::string const& folder,
                                                                 ContentManagerOption const& option) {
        auto assets = std::make_shared<content::asset::AssetManager>();
        assets->setRootPath(folder);
        assets->setDocumentDirectoryPath(folder);
        assets->setCacheDirectoryPath(folder);
        auto manager = content::factory::CreateAsyncContentManager(option, assets);
        manager->initialize();
        return manager;
    }
    // Asks for `url` as a "tile" kept in the disk cache; its answer lands in
    // the delivery.
    static std::shared_ptr<Delivery> loadTile(content::IContentManager& manager, std::string const& url) {
        LoadingOption option;
        option.uri = url;
        option.contentType = "tile";
        option.cacheType = 0;
        auto delivery = std::make_shared<Delivery>();
        manager.load(option, nullptr, std::make_shared<content::IContentManager::Completion>([delivery](ObjectPtr r) {
                         ++delivery->calls;
                         delivery->result = std::move(r);
                     }));
        return delivery;
    }
};

TEST_F(ContentManagerIntegration, TileRequestedAgainAfterARestartComesFromDisk) {
    NginxServer* server = sharedServer();
    VARMO_REQUIRE_SERVER(server);
    base::io::net::Http2Stream::SetCaFile(server->caFile());
    server->writeFile("cached/e2e-tile.bin", "an end-to-end tile body");
    std::string const url = server->tlsUrl("/cached/e2e-tile.bin");
    ScopedTempDir dir("varmo-content-e2e");

    auto run = [&](bool waitForDisk) {
        auto manager = makeManager(dir.path(), ContentManagerOption{4, 1, 1, 10, 5, 5, 0, 1});
        manager->setExcutionTime(3);
        manager->addTypeReader(std::make_shared<TestReader>("tile", TestReader::Mode::Immediate));
        auto const delivery = loadTile(*manager, url);
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (delivery->calls == 0 && std::chrono::steady_clock::now() < deadline) {
            manager->execute();
            std::this_thread::yield();
        }
        // The confirmed body reaches the index on the cache's own worker.
        while (waitForDisk && manager->getDiskCacheCount() < 1 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        manager->release();
        return delivery->calls == 1 ? textOfResult(delivery->result) : std::string("<no delivery>");
    };
    EXPECT_EQ(run(true), "an end-to-end tile body");
    // nginx logs a request after answering it.
    ASSERT_GE(server->waitForLogLines("/cached/e2e-tile.bin", 1).size(), 1u);
    auto const requests = server->accessLog().size();
    EXPECT_EQ(run(false), "an end-to-end tile body");
    EXPECT_EQ(server->accessLog().size(), requests) << "the second run never asked the server";
    base::io::net::Http2Stream::SetCaFile("");
}

// On the real downloader, advance alone carries a request from its disk-cache
// check through the transfer to its reader, with no execute between: a frame
// that calls it does not leave each of those steps waiting for the next frame.
TEST_F(ContentManagerIntegration, AdvanceAloneTakesARequestFromTheDiskCacheCheckToItsReader) {
    NginxServer* server = sharedServer();
    VARMO_REQUIRE_SERVER(server);
    base::io::net::Http2Stream::SetCaFile(server->caFile());
    server->writeFile("advance/tile.bin", "a tile read between frames");
    ScopedTempDir dir("varmo-content-advance");
    auto manager = makeManager(dir.path(), ContentManagerOption{4, 1, 1, 10, 5, 5, 0, 1});
    auto reader = std::make_shared<TestReader>("tile", TestReader::Mode::Deferred);
    manager->addTypeReader(reader);
    auto const delivery = loadTile(*manager, server->tlsUrl("/advance/tile.bin"));
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (reader->reads == 0 && std::chrono::steady_clock::now() < deadline) {
        manager->advance();
        std::this_thread::yield();
    }
    EXPECT_EQ(reader->reads, 1);
    EXPECT_EQ(delivery->calls, 0) << "advance delivered";
    while (delivery->calls == 0 && std::chrono::steady_clock::now() < deadline) {
        manager->execute();
        std::this_thread::yield();
    }
    EXPECT_EQ(textOfResult(delivery->result), "a tile read between frames (worker)");
    manager->release();
    base::io::net::Http2Stream::SetCaFile("");
}

// A cached body that its reader refuses (overwritten on disk with bytes of
// the same size) leaves the disk cache, row and file, whether it was served
// fresh or after the server confirmed it with a 304, and the request
// downloads the good body at once: the layer is not lost for that start,
// and the next start finds the good body.
TEST_F(ContentManagerIntegration, RefusedCachedBodiesAreReplacedByANewDownload) {
    NginxServer* server = sharedServer();
    VARMO_REQUIRE_SERVER(server);
    base::io::net::Http2Stream::SetCaFile(server->caFile());
    struct Case {
        std::string path;
        std::vector<int> statusesOfTheRefusedRun;  // in the access log
    };
    for (Case const& c : std::vector<Case>{{"/cached/refused-tile.bin", {200}}, {"/stale/refused-tile.bin", {304, 200}}}) {
        SCOPED_TRACE(c.path);
        std::string const body = "good tile body of " + c.path;
        server->writeFile(c.path.substr(1), body);
        std::string const url = server->tlsUrl(c.path);
        std::string const key = base::io::Uri(url).getKey();
        ScopedTempDir dir("varmo-content-refused");
        auto run = [&]() -> std::string {
            auto manager = makeManager(dir.path(), ContentManagerOption{4, 1, 1, 10, 5, 5, 1, 1});
            manager->addTypeReader(std::make_shared<TestReader>("tile", TestReader::Mode::Checked));
            auto const delivery = loadTile(*manager, url);
            auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (delivery->calls == 0 && std::chrono::steady_clock::now() < deadline) {
                manager->execute();
                std::this_thread::yield();
            }
            // Whatever the run decided reaches the index before it ends.
            manager->release();
            return delivery->calls == 1 ? textOfResult(delivery->result) : std::string("<no delivery>");
        };
        auto const entryFile = [&] {
            std::filesystem::path file;
            for (auto const& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
                if (entry.path().filename() == base::cache::DiskCache::FileNameForKey(key)) {
                    file = entry.path();
                }
            }
            return file;
        };
        auto const readAll = [](std::filesystem::path const& file) {
            std::ifstream in(file, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        EXPECT_EQ(run(), body);
        ASSERT_EQ(server->waitForLogLines(c.path, 1).size(), 1u);
        ASSERT_EQ(cacheIndexRows(dir.path(), key), 1);

        // The entry's file, overwritten with as many bytes of garbage.
        std::filesystem::path const file = entryFile();
        ASSERT_FALSE(file.empty());
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << std::string(body.size(), '#');
        }
        LogCapture log;
        EXPECT_EQ(run(), body) << "downloaded again at once";
        EXPECT_TRUE(log.contains("refused by its reader"));
        auto const lines = server->waitForLogLines(c.path, 1 + c.statusesOfTheRefusedRun.size());
        ASSERT_EQ(lines.size(), 1 + c.statusesOfTheRefusedRun.size());
        for (std::size_t i = 0; i < c.statusesOfTheRefusedRun.size(); ++i) {
            EXPECT_EQ(lines[1 + i].status, c.statusesOfTheRefusedRun[i]) << i;
        }
        EXPECT_EQ(cacheIndexRows(dir.path(), key), 1);
        ASSERT_FALSE(entryFile().empty());
        EXPECT_EQ(readAll(entryFile()), body) << "the good body replaced the refused one";
    }
    base::io::net::Http2Stream::SetCaFile("");
}

}  // namespace
}  // namespace varmo::test
