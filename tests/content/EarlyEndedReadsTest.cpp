#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/SharedServer.h"
#include "support/CacheIndex.h"
#include "support/LogCapture.h"
#include "support/LoopbackPeers.h"
#include "support/NginxServer.h"
#include "support/ScopedTempDir.h"
#include "support/WorkerGate.h"
#include "varmo/base/cache/DiskCache.h"
#include "varmo/base/io/net/Http2Stream.h"
#include "varmo/content/AsyncContentManager.h"
#include "varmo/content/FailureLog.h"
#include "varmo/content/asset/AssetManager.h"

namespace varmo::test {
namespace {

using ObjectPtr = std::shared_ptr<base::object::IObject>;

// A bound on every wait, so that a test that goes wrong fails instead of
// hanging; no case comes near it.
constexpr auto kHangGuard = std::chrono::seconds(60);

class HeldTile : public base::object::ObjectBase<base::object::IObject> {};

// Decodes as the engine's readers do: on a processing worker, answering its
// null data when the request was cancelled or the reader released before
// the result was built, or when it refuses the bytes. The worker waits at the
// gate first, so a test can end the read while the reader holds the bytes.
class HeldReader : public base::object::ObjectBase<content::reader::ITypeReader> {
public:
    HeldReader(std::shared_ptr<WorkerGate> gate, bool refuses) : _gate(std::move(gate)), _refuses(refuses) {}

    void read(std::shared_ptr<base::container::ByteArray> const& bytes,
              std::shared_ptr<base::command::ICommand> const& command,
              std::shared_ptr<Callback> const& callback) override {
        ++_reads;
        bool const empty = !bytes || bytes->getLength() == 0;
        auto const gate = _gate;
        auto const worked = _worked;
        auto work = std::make_shared<content::IContentManager::Work>([gate, worked] {
            gate->waitOpen();
            worked->fetch_add(1);
        });
        auto completion = std::make_shared<content::IContentManager::Work>([this, command, callback, empty] {
            bool const usable = !_released && !_refuses && !empty && !(command && command->isCancelled());
            (*callback)(usable ? std::make_shared<HeldTile>() : _nullData);
        });
        _manager->requestProcessing(work, completion, base::invoke::PriorityNormal);
    }
    ObjectPtr const& getNullData() override { return _nullData; }
    void setCurrentURL(std::string const&) override {}
    content::ContentType const& getContentType() const override { return _type; }
    void setContentManager(content::IContentManager* manager) override { _manager = manager; }
    void setPriority(std::int32_t) override {}
    std::int32_t getPriority() const override { return 1; }
    void setOption(std::shared_ptr<content::LoadingOption> const&) override {}
    void release() override { _released = true; }

    // How many reads it was given, and how many got past the gate.
    int reads() const { return _reads; }
    int worked() const { return _worked->load(); }

private:
    content::ContentType const _type{"tile"};
    ObjectPtr const _nullData = std::make_shared<HeldTile>();
    std::shared_ptr<WorkerGate> const _gate;
    std::shared_ptr<std::atomic<int>> const _worked = std::make_shared<std::atomic<int>>(0);
    bool const _refuses;
    bool _released = false;
    int _reads = 0;
    content::IContentManager* _manager = nullptr;
};

// One run of a content manager over a cache folder, with one processing
// worker.
struct CacheRun {
    CacheRun(std::string const& folder, std::shared_ptr<content::reader::ITypeReader> reader)
        : reader(reader) {
        auto assets = std::make_shared<content::asset::AssetManager>();
        assets->setRootPath(folder);
        assets->setDocumentDirectoryPath(folder);
        assets->setCacheDirectoryPath(folder);
        manager = content::factory::CreateAsyncContentManager(
            content::ContentManagerOption{4, 1, 1, 10, 5, 5, 1, 1}, assets);
        manager->initialize();
        manager->addTypeReader(reader);
    }
    ~CacheRun() { manager->release(); }
    CacheRun(CacheRun const&) = delete;
    CacheRun& operator=(CacheRun const&) = delete;

    // Tiles of `layer` at `level` when a layer is named.
    void load(std::vector<std::string> const& urls, std::int32_t timeoutMs, std::string const& layer = "",
              int level = 0) {
        for (auto const& url : urls) {
            content::LoadingOption option;
            option.uri = url;
            option.contentType = "tile";
            option.cacheType = 0;
            option.timeout = timeoutMs;
            option.bodyLimit = bodyLimit;
            if (!layer.empty()) {
                option.group = layer;
                option.tileKey = {level, 0, 0};
            }
            commands.push_back(manager->load(
                option, nullptr,
                std::make_shared<content::IContentManager::Completion>([this](ObjectPtr) { ++delivered; })));
        }
    }
    // Frames until `done`.
    bool pumpUntil(std::function<bool()> const& done) {
        auto const end = std::chrono::steady_clock::now() + kHangGuard;
        while (!done() && std::chrono::steady_clock::now() < end) {
            manager->execute();
            std::this_thread::yield();
        }
        return done();
    }
    bool pumpUntilIdle() {
        return pumpUntil([this] { return manager->getPendingCount() == 0; });
    }
    void cancelAll() {
        for (auto const& command : commands) {
            command->cancel();
        }
    }

    std::shared_ptr<content::reader::ITypeReader> reader;
    std::shared_ptr<content::IContentManager> manager;
    std::vector<std::shared_ptr<base::command::ICommand>> commands;
    int delivered = 0;
    // The body cap of the requests load makes.
    std::uint32_t bodyLimit = content::LoadingOption().bodyLimit;
};

// A reader that takes every body.
std::shared_ptr<HeldReader> takingReader() {
    auto gate = std::make_shared<WorkerGate>();
    gate->open();
    return std::make_shared<HeldReader>(gate, false);
}

struct CacheState {
    int rows = -1;
    std::vector<std::string> files;
    bool operator==(CacheState const&) const = default;
};

CacheState stateOf(std::string const& folder) {
    return {cacheIndexRows(folder), cacheFiles(folder)};
}

std::ostream& operator<<(std::ostream& out, CacheState const& state) {
    out << state.rows << " rows, files:";
    for (auto const& file : state.files) {
        out << " " << file;
    }
    return out;
}

// Where the cached bytes of a case come from.
enum class Source {
    // Fresh copies from nginx: served from the disk cache without a request.
    Fresh,
    // Stale copies of a server that accepts and never answers: the
    // revalidation times out and the copy is served.
    StaleOfAStalledServer,
};

// What ends the read while the reader holds the cached bytes: what the
// engine's paths come down to in the content manager.
struct EarlyEnd {
    std::string name;
    Source source;
    bool refuses;
    std::function<void(CacheRun&, HeldReader&, WorkerGate&)> end;
};

void openAndFinish(CacheRun& run, HeldReader&, WorkerGate& gate) {
    gate.open();
    EXPECT_TRUE(run.pumpUntilIdle());
}

// The view's removal and the engine's stop disable the layers (which cancel
// their requests) and then release the content manager, which runs the
// answers still queued. No frame runs meanwhile, so the reader is given
// nothing more.
void releaseWithAnswersQueued(CacheRun& run, HeldReader& reader, WorkerGate& gate) {
    run.cancelAll();
    gate.open();
    auto const end = std::chrono::steady_clock::now() + kHangGuard;
    while (reader.worked() < reader.reads() && std::chrono::steady_clock::now() < end) {
        std::this_thread::yield();
    }
    EXPECT_EQ(reader.worked(), reader.reads());
    run.manager->release();
}

class EarlyEndedReads : public ::testing::Test {
protected:
    void TearDown() override { base::io::net::Http2Stream::SetCaFile(""); }
};

// A read that ends before its reader has answered for the bytes it was
// given (the request cancelled, the reader gone, the manager released, the
// transfer timed out) says nothing about those bytes: the disk cache keeps
// every row and file exactly as it was. Only a reader that took the bytes
// and refused them removes the entry.
TEST_F(EarlyEndedReads, LeaveTheDiskCacheAsItWasAndOnlyARefusalRemovesAnEntry) {
    NginxServer* server = sharedServer();
    VARMO_REQUIRE_SERVER(server);
    base::io::net::Http2Stream::SetCaFile(server->caFile());
    // Accepts, reads the request and never answers.
    ScriptedHttpPeer stalled("", true);
    ASSERT_TRUE(stalled.ok());
    constexpr int kTiles = 3;

    std::vector<EarlyEnd> const cases{
        {"a tile leaves the view", Source::Fresh, false,
         [](CacheRun& run, HeldReader& reader, WorkerGate& gate) {
             run.cancelAll();
             openAndFinish(run, reader, gate);
         }},
        {"a layer is disabled (its reader removed and released)", Source::Fresh, false,
         [](CacheRun& run, HeldReader& reader, WorkerGate& gate) {
             run.manager->removeTypeReader(reader.getContentType());
             reader.release();
             openAndFinish(run, reader, gate);
         }},
        {"the view is removed", Source::Fresh, false,
         [](CacheRun& run, HeldReader& reader, WorkerGate& gate) {
             run.manager->removeTypeReader(reader.getContentType());
             reader.release();
             releaseWithAnswersQueued(run, reader, gate);
         }},
        {"the engine stops", Source::Fresh, false,
         [](CacheRun& run, HeldReader& reader, WorkerGate& gate) {
             releaseWithAnswersQueued(run, reader, gate);
         }},
        {"every request is dropped (reset)", Source::Fresh, false,
         [](CacheRun& run, HeldReader& reader, WorkerGate& gate) {
             run.manager->reset();
             openAndFinish(run, reader, gate);
         }},
        {"the transfer times out", Source::StaleOfAStalledServer, false, openAndFinish},
        {"the request is cancelled after its transfer timed out", Source::StaleOfAStalledServer, false,
         [](CacheRun& run, HeldReader& reader, WorkerGate& gate) {
             run.cancelAll();
             openAndFinish(run, reader, gate);
         }},
    };
    for (EarlyEnd const& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedTempDir dir("varmo-early-end");
        std::vector<std::string> urls;
        for (int i = 0; i < kTiles; ++i) {
            std::string const path = "early/" + std::to_string(i) + ".bin";
            if (c.source == Source::Fresh) {
                server->writeFile("cached/" + path, "a cached tile body number " + std::to_string(i));
                urls.push_back(server->tlsUrl("/cached/" + path));
            } else {
                urls.push_back(stalled.url("/" + path));
            }
        }
        if (c.source == Source::Fresh) {
            CacheRun warm(dir.path(), takingReader());
            warm.load(urls, 12000);
            ASSERT_TRUE(warm.pumpUntil([&] { return warm.delivered == kTiles; }));
        } else {
            // Stored as a download of an hour ago that was stale at once.
            base::cache::DiskCache cache(dir.path(), dir.path(), dir.path(), base::cache::DiskCacheSpec::Low);
            cache.setCacheSaveFrequency(1);
            auto const hourAgo = static_cast<long>(std::time(nullptr)) - 3600;
            for (auto const& url : urls) {
                std::string const body = "a stale tile body of " + url;
                auto bytes = std::make_shared<base::container::ByteArray>(static_cast<unsigned>(body.size()));
                bytes->writeBuffer(body.data(), static_cast<unsigned>(body.size()));
                cache.addCache(base::io::Uri(url).getKey(),
                               base::cache::DiskCacheItem(hourAgo, hourAgo, 0,
                                                          base::cache::DiskCacheType::Normal, "", bytes));
                cache.confirmCache(base::io::Uri(url).getKey(), true);
            }
            cache.release();
        }
        CacheState const before = stateOf(dir.path());
        ASSERT_EQ(before.rows, kTiles);
        ASSERT_EQ(before.files.size(), static_cast<std::size_t>(kTiles)) << before;

        auto const gate = std::make_shared<WorkerGate>();
        auto const reader = std::make_shared<HeldReader>(gate, c.refuses);
        LogCapture log;
        {
            CacheRun run(dir.path(), reader);
            run.load(urls, 300);
            // The first read holds the one processing worker; the others wait
            // behind it with their bytes.
            ASSERT_TRUE(run.pumpUntil([&] { return gate->entered(); }));
            c.end(run, *reader, *gate);
        }
        EXPECT_EQ(stateOf(dir.path()), before);
        // A transfer that times out says so once, with its address and the
        // time it waited. A request cancelled while its transfer still waits
        // may end before the time-out comes: then it says nothing, never
        // twice.
        bool const waitsOutItsTimeOut = c.name == "the transfer times out";
        for (auto const& url : urls) {
            std::size_t const said = log.count("no data from " + url + " for ");
            if (c.source != Source::StaleOfAStalledServer) {
                EXPECT_EQ(said, 0u) << url;
            } else if (waitsOutItsTimeOut) {
                EXPECT_EQ(said, 1u) << url;
            } else {
                EXPECT_LE(said, 1u) << url;
            }
        }
    }

    // The same reads, refused: each entry goes, row and file.
    {
        SCOPED_TRACE("the reader refuses the bytes");
        ScopedTempDir dir("varmo-early-end");
        std::vector<std::string> urls;
        for (int i = 0; i < kTiles; ++i) {
            server->writeFile("cached/refused/" + std::to_string(i) + ".bin", "a body its reader refuses");
            urls.push_back(server->tlsUrl("/cached/refused/" + std::to_string(i) + ".bin"));
        }
        {
            CacheRun warm(dir.path(), takingReader());
            warm.load(urls, 12000);
            ASSERT_TRUE(warm.pumpUntil([&] { return warm.delivered == kTiles; }));
        }
        ASSERT_EQ(stateOf(dir.path()).rows, kTiles);
        auto const gate = std::make_shared<WorkerGate>();
        auto const reader = std::make_shared<HeldReader>(gate, true);
        {
            CacheRun run(dir.path(), reader);
            run.load(urls, 12000);
            ASSERT_TRUE(run.pumpUntil([&] { return gate->entered(); }));
            openAndFinish(run, *reader, *gate);
        }
        EXPECT_EQ(stateOf(dir.path()), (CacheState{0, {}}));
    }
}

// A log line without its level and tag.
std::string messageOf(LogCapture::Line const& line) {
    auto const end = line.text.find("] ");
    return end == std::string::npos ? line.text : line.text.substr(end + 2);
}

// A layer whose tiles fail writes one warning per layer, level and kind of
// failure, naming the first tile's address, and one line counting the others;
// none per tile. Tiles the server does not have are the data's gaps; a body
// the reader refuses is not kept.
TEST(FailingTiles, AreOneWarningPerLayerLevelAndKind) {
    NginxServer* server = sharedServer();
    VARMO_REQUIRE_SERVER(server);
    base::io::net::Http2Stream::SetCaFile(server->caFile());
    int const closed = closedLoopbackPort();
    ASSERT_GT(closed, 0);
    struct Case {
        char const* what;
        // Where the tiles are asked for, up to the layer's name.
        std::string base;
        bool refuses;
        // What the first line says of the tile.
        std::string said;
        // The kind the counting line names.
        std::string kind;
        std::uint32_t bodyLimit = content::LoadingOption().bodyLimit;
    };
    std::string const tlsOfPlainPort = "https://127.0.0.1:" + std::to_string(server->httpPort());
    std::vector<Case> const cases = {
        {"the server has none", server->tlsUrl("/missing/"), false, ": the server has no tile at ",
         "HTTP status 404"},
        {"a closed port", "https://127.0.0.1:" + std::to_string(closed) + "/tiles/", false,
         " failed: no connection: ", "no connection"},
        {"a failing TLS handshake", tlsOfPlainPort + "/tiles/", false, " failed: TLS handshake failed: ", "TLS"},
        {"a body its reader refuses", server->tlsUrl("/garbled/"), true,
         " failed: its reader (tile) refused the body from the network, not cached", "unreadable body"},
        {"a body over its cap", server->tlsUrl("/garbled/"), false, " failed: response body over 16 bytes refused",
         "body over its size cap", 16},
    };
    struct Tiles {
        std::string layer;
        int level;
        int count;
    };
    std::vector<Tiles> const tiles = {{"roads", 15, 3}, {"roads", 16, 2}, {"water", 15, 1}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedTempDir dir("varmo-failing-tiles");
        LogCapture log;
        {
            auto gate = std::make_shared<WorkerGate>();
            gate->open();
            CacheRun run(dir.path(), std::make_shared<HeldReader>(gate, c.refuses));
            run.bodyLimit = c.bodyLimit;
            int loaded = 0;
            for (Tiles const& t : tiles) {
                std::vector<std::string> urls;
                for (int i = 0; i < t.count; ++i) {
                    std::string const path = t.layer + "/" + std::to_string(t.level) + "/" + std::to_string(i) + ".w8q";
                    server->writeFile("garbled/" + path, "<html><body>no tile here</body></html>");
                    urls.push_back(c.base + path);
                }
                run.load(urls, 12000, t.layer, t.level);
                loaded += t.count;
            }
            ASSERT_TRUE(run.pumpUntil([&] { return run.delivered == loaded; }));
            EXPECT_TRUE(run.pumpUntilIdle());
        }
        for (Tiles const& t : tiles) {
            std::string const head = "layer " + t.layer + ", level " + std::to_string(t.level) + ": ";
            std::string const first = c.base + t.layer + "/" + std::to_string(t.level) + "/";
            std::size_t firstLines = 0;
            std::size_t counted = 0;
            for (auto const& line : log.lines()) {
                std::string const text = messageOf(line);
                if (line.level != common::LogLevel::Warning || text.rfind(head, 0) != 0) {
                    continue;
                }
                if (text.find(first) != std::string::npos && text.find(c.said) != std::string::npos) {
                    ++firstLines;
                }
                std::string const more = " more tile";
                if (auto const at = text.find(more);
                    at != std::string::npos && text.find("(" + c.kind + ")") != std::string::npos) {
                    counted += std::stoul(text.substr(head.size(), at - head.size()));
                }
            }
            EXPECT_EQ(firstLines, 1u) << head;
            EXPECT_EQ(counted, static_cast<std::size_t>(t.count - 1)) << head;
        }
        // Nothing else above the information level names a tile.
        for (auto const& line : log.lines()) {
            EXPECT_FALSE(line.level != common::LogLevel::Info && line.text.find(c.base) != std::string::npos &&
                         messageOf(line).rfind("layer ", 0) != 0)
                << line.text;
        }
        EXPECT_EQ(stateOf(dir.path()).rows, 0);
    }
    base::io::net::Http2Stream::SetCaFile("");
}

}  // namespace
}  // namespace varmo::test

namespace varmo::test {
namespace {

content::LoadingOption tileOf(std::string const& layer, int level, std::string const& address) {
    content::LoadingOption option;
    option.uri = address;
    option.group = layer;
    option.tileKey = {level, 0, 0};
    return option;
}

std::size_t warnings(LogCapture const& log, std::string const& part) {
    auto const lines = log.lines();
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](auto const& line) {
        return line.level == common::LogLevel::Warning && line.text.find(part) != std::string::npos;
    }));
}

// A layer's failures are told of once per spell: its first tile of each
// level and kind in the log, the host once per kind, the others summed up
// once however often the manager pauses; a tile of the layer that loads ends
// the spell, and the next failure is told of again. Missing tiles are the
// data's gaps, not a spell a load ends.
TEST(FailureSpells, AreToldOnceEachAndAgainAfterALoad) {
    LogCapture log;
    content::FailureLog failures;
    auto const fail = [&](std::string const& layer, int tile, std::string const& kind) {
        return failures.transferFailed(tileOf(layer, 15, "https://t.test/" + layer + "/" + std::to_string(tile)),
                                       kind, kind == "time-out" ? "no data for 300 ms" : "HTTP status 404");
    };
    for (int spell = 0; spell < 2; ++spell) {
        SCOPED_TRACE(spell);
        EXPECT_TRUE(fail("roads", 0, "time-out")) << "the host hears of the spell";
        EXPECT_FALSE(fail("roads", 1, "time-out"));
        EXPECT_FALSE(fail("roads", 404, "HTTP status 404"));
        EXPECT_FALSE(fail("roads", 405, "HTTP status 404"));
        EXPECT_EQ(warnings(log, "tile https://t.test/roads/0 failed: no data for 300 ms"),
                  static_cast<std::size_t>(spell + 1));
        // Paused again and again while the server stays dead.
        for (int pause = 0; pause < 4; ++pause) {
            fail("roads", 10 + pause, "time-out");
            failures.summarise();
        }
        EXPECT_EQ(warnings(log, "more tiles failed (time-out)"), static_cast<std::size_t>(spell + 1));
        EXPECT_EQ(warnings(log, "more tile failed (HTTP status 404)") +
                      warnings(log, "more tiles failed (HTTP status 404)"),
                  1u);
        // Another layer's spell goes on.
        if (spell == 0) {
            EXPECT_TRUE(fail("water", 0, "time-out"));
        }
        failures.loaded(tileOf("roads", 15, "https://t.test/roads/ok"));
    }
    EXPECT_EQ(warnings(log, "the server has no tile at"), 1u);
    EXPECT_FALSE(fail("water", 1, "time-out")) << "a load of another layer ends no spell";
}

}  // namespace
}  // namespace varmo::test
