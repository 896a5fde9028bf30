/*
 * Drives Http2Connector against the shared nginx server and scripted loopback peers, and checks
 * what reaches the request's callback, the log and the server's access log. A test hands requests
 * built by makeRequest to connect(), then turns the io_context, through ConnectorRig::runUntil or
 * threads of its own, until the Outcome objects have counted their callbacks. In the
 * single-threaded tests queued handlers run only during those turns, so a disconnect or release
 * can be placed at an exact point. The CA file set through Http2Stream::SetCaFile is static state,
 * so tests set it before connecting and clear it afterwards.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "NetTestSupport.h"
#include "SharedServer.h"
#include "support/LogCapture.h"
#include "support/LoopbackPeers.h"
#include "varmo/base/cache/DiskCache.h"
#include "varmo/base/io/net/Http2Connector.h"
#include "varmo/base/io/net/Http2Stream.h"
#include "varmo/base/io/net/TransferFailures.h"

namespace {

using varmo::base::cache::DiskCacheItem;
using varmo::base::io::net::Http2Connector;
using varmo::base::io::net::Http2Stream;
using varmo::base::io::net::IStream;
using varmo::test::bytesOf;
using varmo::test::ConnectorRig;
using varmo::test::makeRequest;
using varmo::test::Outcome;
using varmo::test::sharedServer;

// Builds a body that can be recomputed for the comparison instead of being kept. The letter
// depends on the position and the index: for index 0 the prefix takes 7 characters, so the first
// letter is (7 * 7 + 0) % 26 = 23, an 'x', and the next (8 * 7) % 26 = 4, an 'e'. The prefix keeps
// indexes that are 26 apart from giving equal text, and a size below the prefix length returns the
// prefix whole.
std::string tileOf(int index, std::size_t size = 4096) {
    std::string text = "tile " + std::to_string(index) + " ";
    while (text.size() < size) {
        text += static_cast<char>('a' + (text.size() * 7 + static_cast<std::size_t>(index)) % 26);
    }
    return text;
}

// The cast is unchecked, so it may be used only on streams that an Http2Connector returned. The
// reference does not keep the stream alive: the caller has to hold the shared pointer for as long
// as it asks questions.
Http2Stream& asHttp2(std::shared_ptr<IStream> const& stream) {
    return static_cast<Http2Stream&>(*stream);
}

TEST(HttpConnector, ConnectTimeoutRowsAreClampedToTheirLastEntry) {
    auto io = std::make_shared<asio::io_context>();
    auto connector = std::make_shared<Http2Connector>(io, nullptr, nullptr);
    connector->initialize();
    struct Case {
        int key;
        std::vector<int> expected;  // attempt indexes 0.. and past the row's end
    };
    // The rows are read past their end to show that the last entry repeats: key 4 stays at 3000
    // from index 2 on, while key 2 ends in 0 and stays there.
    for (Case const& c : std::vector<Case>{
             {4, {500, 500, 3000, 3000, 3000, 3000}},
             {2, {500, 3000, 0, 0, 0}},
             {7, {0, 0, 0, 0, 0, 0, 0, 0}},  // unknown key: libcurl's default
         }) {
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(connector->connectTimeoutFor(c.key, static_cast<int>(i)), c.expected[i])
                << "key " << c.key << " index " << i;
        }
        // Index -1 reads as index 0. The waits listed in ConnectTimeoutsAreRetriedPerRetryKey fit
        // the table read from -1 upwards: key 4 gives 500, 500, 500, 3000, 3000 for -1 to 3, and
        // key 2 gives 500, 500, 3000 for -1 to 1.
        EXPECT_EQ(connector->connectTimeoutFor(c.key, -1), c.expected[0]);
    }
    connector->release();
}

TEST(HttpConnector, NamesCountUpFromOnePerProcess) {
    auto io = std::make_shared<asio::io_context>();
    auto first = std::make_shared<Http2Connector>(io, nullptr, nullptr);
    auto second = std::make_shared<Http2Connector>(io, nullptr, nullptr);
    first->initialize();
    second->initialize();
    EXPECT_EQ(std::stoi(second->getName()), std::stoi(first->getName()) + 1);
    first->release();
    second->release();
}

class HttpConnectorIntegration : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = sharedServer();
        VARMO_REQUIRE_SERVER(server_);
        Http2Stream::SetCaFile(server_->caFile());
    }
    void TearDown() override { Http2Stream::SetCaFile(""); }

    // Borrowed from sharedServer() and not deleted here. Files and log lines made by one test can
    // still be there for the next, which is why tests pick directories or file names of their own
    // and filter the log by them.
    varmo::test::NginxServer* server_ = nullptr;
};

TEST_F(HttpConnectorIntegration, FiftyConcurrentGetsShareOneHttp2Connection) {
    constexpr int kCount = 50;
    for (int i = 0; i < kCount; ++i) {
        server_->writeFile("h2/" + std::to_string(i) + ".bin", tileOf(i));
    }
    ConnectorRig rig;
    std::vector<std::shared_ptr<Outcome>> outcomes;
    std::vector<std::shared_ptr<IStream>> streams;
    // The io_context is not turned until the fifty requests are queued, so they meet a connector
    // with no connection yet, the case in which one connection per request would be easiest to
    // open. The streams are kept because the protocol version is asked of them after completion.
    for (int i = 0; i < kCount; ++i) {
        outcomes.push_back(std::make_shared<Outcome>());
        streams.push_back(rig.connector->connect(
            makeRequest(server_->tlsUrl("/h2/" + std::to_string(i) + ".bin"), outcomes.back())));
    }
    ASSERT_TRUE(rig.runUntil([&] {
        return std::all_of(outcomes.begin(), outcomes.end(), [](auto const& o) { return o->calls > 0; });
    }));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(outcomes[i]->calls, 1);
        EXPECT_EQ(outcomes[i]->code(), 200);
        EXPECT_EQ(outcomes[i]->body(), tileOf(i));
        EXPECT_EQ(asHttp2(streams[i]).getHttpVersion(), CURL_HTTP_VERSION_2_0);
    }
    auto const lines = server_->waitForLogLines("/h2/", kCount);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kCount));
    // Fifty log lines have to collapse to a single connection id. Waiting for the lines first
    // matters, since nginx writes a request's line after it has finished with it, which can be
    // later than the client's callback.
    std::set<std::string> connections;
    for (auto const& line : lines) {
        EXPECT_EQ(line.protocol, "HTTP/2.0");
        connections.insert(line.connection);
    }
    EXPECT_EQ(connections.size(), 1u);
}

TEST_F(HttpConnectorIntegration, UnchangedLastModifiedOnOneStreamLeavesTheOthersIntact) {
    constexpr int kCount = 20;
    constexpr int kSame = 7;
    // The twenty files get the same time, in whole seconds because Last-Modified carries no
    // fractions. What sets index 7 apart is therefore its entry, which holds this time and a body;
    // the others start from an entry without either and have to be sent whole.
    std::int64_t const modified = 1650000000;
    for (int i = 0; i < kCount; ++i) {
        std::string const name = "mixed/" + std::to_string(i) + ".bin";
        server_->writeFile(name, tileOf(i, 300000));
        server_->setFileTime(name, modified);
    }
    ConnectorRig rig;
    std::vector<std::shared_ptr<Outcome>> outcomes;
    for (int i = 0; i < kCount; ++i) {
        outcomes.push_back(std::make_shared<Outcome>());
        auto entry = std::make_shared<DiskCacheItem>();
        if (i == kSame) {
            entry->ctime = modified;
            entry->data = bytesOf("stored copy of tile 7");
        }
        rig.connector->connect(
            makeRequest(server_->tlsUrl("/mixed/" + std::to_string(i) + ".bin"), outcomes.back(), -1, entry));
    }
    ASSERT_TRUE(rig.runUntil([&] {
        return std::all_of(outcomes.begin(), outcomes.end(), [](auto const& o) { return o->calls > 0; });
    }));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(outcomes[i]->calls, 1) << i;
        if (i == kSame) {
            EXPECT_EQ(outcomes[i]->code(), 2);
            EXPECT_EQ(outcomes[i]->body(), "stored copy of tile 7");
        } else {
            EXPECT_EQ(outcomes[i]->code(), 200) << i;
            EXPECT_EQ(outcomes[i]->body(), tileOf(i, 300000)) << i;
        }
    }
    // The abort reset one stream, not the connection.
    auto const lines = server_->waitForLogLines("/mixed/", kCount);
    std::set<std::string> connections;
    for (auto const& line : lines) {
        connections.insert(line.connection);
    }
    EXPECT_EQ(connections.size(), 1u);
}

TEST_F(HttpConnectorIntegration, ALongTransferDoesNotHoldUpTheHostsOthers) {
    server_->writeFile("slow/long.bin", tileOf(12, 200000));
    server_->writeFile("quick/short.bin", tileOf(13));
    // Plain HTTP/1.1 carries one response at a time on a connection, so the short file needs a
    // second connection there, while over TLS it can travel as another stream of the same one. A
    // fresh rig per pass keeps the first pass's connections out of the second.
    for (bool tls : {false, true}) {
        ConnectorRig rig;
        auto slow = std::make_shared<Outcome>();
        auto quick = std::make_shared<Outcome>();
        auto url = [&](std::string const& path) {
            return tls ? server_->tlsUrl(path) : server_->httpUrl(path);
        };
        // Asked for together, before the host has said whether it multiplexes.
        rig.connector->connect(makeRequest(url("/slow/long.bin"), slow));
        rig.connector->connect(makeRequest(url("/quick/short.bin"), quick));
        ASSERT_TRUE(rig.runUntil([&] { return quick->calls > 0; })) << tls;
        EXPECT_EQ(quick->code(), 200) << tls;
        EXPECT_EQ(slow->calls, 0) << tls;  // still arriving
    }
}

// The server's leaf, signed by the test CA, names 127.0.0.1 and localhost.
// libcurl takes every *.localhost to the loopback address, so
// "wrong.localhost" reaches the same server under a name its certificate
// does not hold.
TEST_F(HttpConnectorIntegration, PeersAreVerifiedAgainstTheConfiguredCaOrTheSystemStore) {
    server_->writeFile("tls/tile.bin", tileOf(1));
    struct Case {
        std::string caFile;
        std::string host;
        int code;
    };
    // Two of the refusals come from the chain and one from the name: with the right CA in place,
    // wrong.localhost still has to fail. The accepted rows show that the server and the file are
    // in order, so a 404 code in the others stands for the connector's own failure answer and not
    // for a missing file.
    for (Case const& c : std::vector<Case>{
             {server_->foreignCaFile(), "127.0.0.1", 404},  // a CA that did not sign the server's leaf
             {"", "127.0.0.1", 404},                        // the system store does not know the test CA
             {server_->caFile(), "127.0.0.1", 200},
             {server_->caFile(), "localhost", 200},
             {server_->caFile(), "wrong.localhost", 404},  // trusted CA, another name
         }) {
        std::string const label = c.caFile + " " + c.host;
        varmo::test::LogCapture log;
        Http2Stream::SetCaFile(c.caFile);
        ConnectorRig rig;
        auto outcome = std::make_shared<Outcome>();
        std::string const url = "https://" + c.host + ":" + std::to_string(server_->tlsPort()) + "/tls/tile.bin";
        rig.connector->connect(makeRequest(url, outcome));
        ASSERT_TRUE(rig.runUntil([&] { return outcome->calls > 0; })) << label;
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_EQ(outcome->code(), c.code) << label;
        EXPECT_EQ(outcome->message(), c.code == 200 ? "success" : "download canceled") << label;
        if (c.code != 200) {
            // The refusal is the TLS check's, named with the address.
            EXPECT_TRUE(log.contains(curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION)) ||
                        log.contains(curl_easy_strerror(CURLE_SSL_CACERT_BADFILE)))
                << label;
            EXPECT_TRUE(log.contains(url)) << label;
        }
    }
}

// Easy handles go back to the connector's pool between transfers with their
// settings kept: a CA file changed meanwhile must still apply to the next
// transfer on a pooled handle (and to no connection made under the old one).
TEST_F(HttpConnectorIntegration, ACaFileChangedBetweenTransfersAppliesToPooledHandles) {
    server_->writeFile("tls/pooled.bin", tileOf(2));
    ConnectorRig rig;
    // The order carries the test. The first transfer leaves a handle and possibly a live
    // connection behind, the second must fail although both are at hand, and the third must
    // succeed again, so the foreign CA may not stick to the handle either.
    for (auto const& [caFile, code] : std::vector<std::pair<std::string, int>>{
             {server_->caFile(), 200},
             {server_->foreignCaFile(), 404},
             {server_->caFile(), 200},
         }) {
        Http2Stream::SetCaFile(caFile);
        auto outcome = std::make_shared<Outcome>();
        rig.connector->connect(makeRequest(server_->tlsUrl("/tls/pooled.bin"), outcome));
        // Idle again: the finished transfer's handle is back in the pool.
        ASSERT_TRUE(rig.runUntil([&] { return outcome->calls > 0 && !rig.connector->isPolling(); })) << caFile;
        EXPECT_EQ(outcome->code(), code) << caFile;
    }
}

// Addresses come from downloaded documents: one that names a local file or
// another protocol must fail at once, with nothing read. Each of these would
// reach something without the limit: the file is there to read, and the
// HTTP port answers whatever a gopher client sends it.
TEST_F(HttpConnectorIntegration, OnlyHttpAndHttpsAddressesAreFetched) {
    server_->writeFile("scheme/local.bin", tileOf(7));
    std::string const port = std::to_string(server_->httpPort());
    for (std::string const& url : {
             "file://" + server_->docRoot() + "/scheme/local.bin",
             "gopher://127.0.0.1:" + port + "/scheme/local.bin",
             "ftp://127.0.0.1:" + port + "/scheme/local.bin",
         }) {
        varmo::test::LogCapture log;
        ConnectorRig rig;
        auto outcome = std::make_shared<Outcome>();
        rig.connector->connect(makeRequest(url, outcome, -1, nullptr, 10000));
        ASSERT_TRUE(rig.runUntil([&] { return outcome->calls > 0; })) << url;
        // Refused before any connect: the answer and the log name the scheme,
        // not a time-out.
        EXPECT_EQ(outcome->calls, 1) << url;
        EXPECT_EQ(outcome->code(), 404) << url;
        EXPECT_EQ(outcome->message(), "download canceled") << url;
        EXPECT_EQ(outcome->body(), "") << url;
        EXPECT_TRUE(log.contains(curl_easy_strerror(CURLE_UNSUPPORTED_PROTOCOL))) << url;
        EXPECT_TRUE(log.contains("only http and https are fetched: " + url)) << url;
    }
}

namespace {

// Reads the VmSize line, which the kernel gives in kB, as in "VmSize:   123456 kB": substr(7)
// drops the label, stoull skips the blanks and stops at the unit, and the product with 1024 gives
// bytes. Address space is measured instead of resident memory because a large block that is
// reserved but not yet written adds to VmSize at once and hardly to the resident size. Without
// such a line the result is 0.
std::size_t virtualMemoryBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0) {
            return static_cast<std::size_t>(std::stoull(line.substr(7))) * 1024;
        }
    }
    return 0;
}

}  // namespace

// Twenty responses that each declare 2^28 bytes, send 100 and then stall:
// the client holds what arrived, not what was announced.
TEST(HttpConnector, DeclaredLengthsReserveNothingUpFront) {
    // 268435456 bytes are 256 MiB, so twenty responses announce 5 GiB together. The limit checked
    // at the end is 200 MiB, below the size of one announced body, so reserving even a single one
    // up front fails the test.
    std::string const head = "HTTP/1.1 200 OK\r\nContent-Length: 268435456\r\n\r\n";
    varmo::test::ScriptedHttpPeer peer(head + std::string(100, 'b'), true);
    ASSERT_TRUE(peer.ok());
    constexpr int kCount = 20;
    std::size_t const before = virtualMemoryBytes();
    std::size_t peak = before;
    {
        ConnectorRig rig;
        std::vector<std::shared_ptr<Outcome>> outcomes;
        for (int i = 0; i < kCount; ++i) {
            outcomes.push_back(std::make_shared<Outcome>());
            rig.connector->connect(makeRequest(peer.url("/lie?" + std::to_string(i)), outcomes.back()));
        }
        ASSERT_TRUE(rig.runUntil([&] {
            peak = std::max(peak, virtualMemoryBytes());
            return peer.connectionsServed() == kCount;
        }));
        // The bytes are on the sockets now: a few more passes take them in.
        for (int pass = 0; pass < 20; ++pass) {
            rig.io->run_one_for(std::chrono::milliseconds(5));
            peak = std::max(peak, virtualMemoryBytes());
        }
        // No callback may have come: the transfers have to be still open here, or the peak would
        // describe bodies that were already dropped.
        EXPECT_EQ(std::count_if(outcomes.begin(), outcomes.end(), [](auto const& o) { return o->calls > 0; }), 0);
    }
    EXPECT_LT(peak - before, std::size_t{200} << 20);
}

TEST_F(HttpConnectorIntegration, PollingStopsWhenIdleAndRestartsOnTheNextConnect) {
    server_->writeFile("idle/a.bin", tileOf(1));
    server_->writeFile("idle/b.bin", tileOf(2));
    ConnectorRig rig;
    EXPECT_FALSE(rig.connector->isPolling());
    for (char const* name : {"/idle/a.bin", "/idle/b.bin"}) {
        auto outcome = std::make_shared<Outcome>();
        rig.connector->connect(makeRequest(server_->httpUrl(name), outcome));
        ASSERT_TRUE(rig.runUntil([&] { return outcome->calls > 0 && !rig.connector->isPolling(); })) << name;
        EXPECT_EQ(outcome->code(), 200) << name;
        // Idle: no polling pass is queued any more.
        EXPECT_EQ(rig.runReady(), 0u) << name;
        EXPECT_FALSE(rig.connector->isPolling());
    }
}

TEST_F(HttpConnectorIntegration, DisconnectWhileRequestingDeliversTheStoredCopyOrNothing) {
    server_->writeFile("slow/cancel.bin", tileOf(3, 200000));
    // Without a copy the failure answer is code 404 with an empty body; with one it is code 1 with
    // the entry's bytes, marked as cached. The message is the same for both, so a caller has to
    // tell them apart by the code.
    for (bool withCopy : {false, true}) {
        ConnectorRig rig;
        auto outcome = std::make_shared<Outcome>();
        auto entry = std::make_shared<DiskCacheItem>();
        if (withCopy) {
            entry->data = bytesOf("stored copy of the slow tile");
        }
        auto stream =
            rig.connector->connect(makeRequest(server_->httpUrl("/slow/cancel.bin"), outcome, 0, entry));
        // Wait until the body has started to arrive, then give up on it.
        ASSERT_TRUE(rig.runUntil([&] { return asHttp2(stream).getDownloadHeaderCount() > 0; }));
        rig.connector->disconnect(stream);
        ASSERT_TRUE(rig.runUntil([&] { return outcome->calls > 0; }));
        // Runs what is still queued after the first callback, so a second completion would be
        // counted before the total is compared with 1.
        rig.runReady();
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_EQ(outcome->message(), "download canceled");
        EXPECT_EQ(outcome->code(), withCopy ? 1 : 404);
        EXPECT_EQ(outcome->cached(), withCopy);
        EXPECT_EQ(outcome->body(), withCopy ? "stored copy of the slow tile" : "");
    }
}

TEST_F(HttpConnectorIntegration, DisconnectBeforeTheTransferStartsNeverReachesTheServer) {
    server_->writeFile("early/never.bin", tileOf(4));
    server_->writeFile("early/after.bin", tileOf(5));
    ConnectorRig rig;
    auto never = std::make_shared<Outcome>();
    auto stream = rig.connector->connect(makeRequest(server_->httpUrl("/early/never.bin"), never));
    // No handler has run since connect(), so the request is given up while it is still queued. The
    // second request is queued behind it and serves as a marker: once its line is in the access
    // log and no other, the first was not sent ahead of it.
    rig.connector->disconnect(stream);
    auto after = std::make_shared<Outcome>();
    rig.connector->connect(makeRequest(server_->httpUrl("/early/after.bin"), after));
    ASSERT_TRUE(rig.runUntil([&] { return never->calls > 0 && after->calls > 0; }));
    EXPECT_EQ(never->calls, 1);
    EXPECT_EQ(never->code(), 404);
    EXPECT_EQ(never->message(), "download canceled");
    EXPECT_EQ(after->code(), 200);
    auto const lines = server_->waitForLogLines("/early/", 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].uri, "/early/after.bin");
}

TEST_F(HttpConnectorIntegration, ReleaseCallsNoCallback) {
    server_->writeFile("slow/release.bin", tileOf(6, 200000));
    auto io = std::make_shared<asio::io_context>();
    auto guard = std::make_shared<Http2Connector::WorkGuard>(io->get_executor());
    auto connector = std::make_shared<Http2Connector>(io, guard, nullptr);
    connector->initialize();
    auto started = std::make_shared<Outcome>();
    auto queued = std::make_shared<Outcome>();
    auto stream = connector->connect(makeRequest(server_->httpUrl("/slow/release.bin"), started));
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (asHttp2(stream).getDownloadHeaderCount() == 0 && std::chrono::steady_clock::now() < deadline) {
        io->run_one_for(std::chrono::milliseconds(50));
    }
    ASSERT_GT(asHttp2(stream).getDownloadHeaderCount(), 0);
    // One transfer registered, one still queued on the strand.
    connector->connect(makeRequest(server_->httpUrl("/slow/release.bin?2"), queued));
    connector->release();
    // While the guard holds, run() would not return for lack of work. It is dropped after
    // release(), so the final run drains the remaining handlers with the connector already
    // released.
    guard->reset();
    io->run();  // whatever was queued runs now, and must stay silent
    EXPECT_EQ(started->calls, 0);
    EXPECT_EQ(queued->calls, 0);
}

TEST(HttpConnectorConcurrency, EveryRequestCompletesExactlyOnceOnSeveralIoThreads) {
    auto* server = sharedServer();
    VARMO_REQUIRE_SERVER(server);
    Http2Stream::SetCaFile(server->caFile());
    constexpr int kFiles = 40;
    for (int i = 0; i < kFiles; ++i) {
        server->writeFile("many/" + std::to_string(i) + ".bin", tileOf(i));
    }
    auto io = std::make_shared<asio::io_context>();
    auto guard = std::make_shared<Http2Connector::WorkGuard>(io->get_executor());
    // Two hosts, as the downloader keys them: the plain and the TLS listener.
    std::vector<std::shared_ptr<Http2Connector>> connectors;
    for (int i = 0; i < 2; ++i) {
        connectors.push_back(std::make_shared<Http2Connector>(io, guard, nullptr));
        connectors.back()->initialize();
    }
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([io] { io->run(); });
    }

    // 240 requests over 40 files fetch each file six times. Since 40 is even, r % kFiles keeps the
    // parity of r, so even files go over plain HTTP and odd ones over TLS in all six rounds. The
    // requests given up are those with r % 10 == 9, 24 in number and all odd, so the disconnects
    // fall on the TLS connector.
    constexpr int kRequests = 240;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> calls(kRequests, 0);
    std::vector<int> codes(kRequests, 0);
    int finished = 0;
    for (int r = 0; r < kRequests; ++r) {
        int const file = r % kFiles;
        std::string const path = "/many/" + std::to_string(file) + ".bin";
        varmo::base::io::net::RequestParam param;
        param.uri = (r % 2 == 0) ? server->httpUrl(path) : server->tlsUrl(path);
        param.diskCacheItem = std::make_shared<DiskCacheItem>();
        param.requestTimeout = 12000;
        param.retryKey = 4;
        // The lambda runs on the io threads and refers to the locals of this test, so the mutex
        // guards the counters and the threads must be joined before the function returns. Only r
        // is copied, since the loop variable changes while earlier requests are still running.
        param.callback = std::make_shared<varmo::base::io::net::DownloadCallback>(
            [&, r](std::shared_ptr<varmo::base::container::ByteArray>,
                   std::shared_ptr<varmo::base::io::net::DownloaderInfo> info) {
                std::lock_guard<std::mutex> guardLock(lock);
                ++calls[r];
                codes[r] = info->code;
                ++finished;
                changed.notify_all();
            });
        auto stream = connectors[r % 2]->connect(param);
        if (r % 10 == 9) {
            connectors[r % 2]->disconnect(stream);  // some are given up at once
        }
    }
    {
        std::unique_lock<std::mutex> wait(lock);
        // A failed wait is recorded with EXPECT so that the function goes on to stop the
        // io_context and join: returning here would destroy joinable threads, which terminates the
        // process. The condition counts callbacks, not requests, so the per-request counts below
        // are still needed to find one that completed twice.
        EXPECT_TRUE(changed.wait_for(wait, std::chrono::seconds(60), [&] { return finished >= kRequests; }));
    }
    io->stop();
    for (auto& t : threads) {
        t.join();
    }
    for (auto& connector : connectors) {
        connector->release();
    }
    std::lock_guard<std::mutex> guardLock(lock);
    for (int r = 0; r < kRequests; ++r) {
        EXPECT_EQ(calls[r], 1) << r;
        // A request disconnected right after connect() races with its own transfer on the io
        // threads, so its code is left open; for it just the single callback is required.
        if (r % 10 != 9) {
            EXPECT_EQ(codes[r], 200) << r;
        }
    }
    Http2Stream::SetCaFile("");
}

TEST(HttpConnectorConcurrency, NothingCompletesAfterRelease) {
    auto* server = sharedServer();
    VARMO_REQUIRE_SERVER(server);
    server->writeFile("slow/stop.bin", tileOf(9, 200000));
    server->writeFile("quick/stop.bin", tileOf(10));
    auto io = std::make_shared<asio::io_context>();
    auto guard = std::make_shared<Http2Connector::WorkGuard>(io->get_executor());
    auto connector = std::make_shared<Http2Connector>(io, guard, nullptr);
    connector->initialize();
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([io] { io->run(); });
    }
    std::atomic<int> quick{0};
    std::atomic<int> slow{0};
    auto count = [](std::atomic<int>& counter) {
        return std::make_shared<varmo::base::io::net::DownloadCallback>(
            [&counter](auto, auto) { counter.fetch_add(1); });
    };
    auto request = [&](std::string const& path, std::atomic<int>& counter) {
        varmo::base::io::net::RequestParam param;
        param.uri = server->httpUrl(path);
        param.diskCacheItem = std::make_shared<DiskCacheItem>();
        param.callback = count(counter);
        connector->connect(param);
    };
    for (int i = 0; i < 8; ++i) {
        request("/slow/stop.bin?" + std::to_string(i), slow);
    }
    request("/quick/stop.bin", quick);
    // Once the quick one is through, the slow ones are registered and running.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (quick.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    ASSERT_EQ(quick.load(), 1);
    io->stop();
    for (auto& t : threads) {
        t.join();
    }
    connector->release();
    guard->reset();
    // After stop() a run() returns at once until restart() clears the stopped state. The order
    // before it matters too: the threads are joined first, so release() does not compete with a
    // handler, and the guard is dropped so that this run ends when the queue is empty.
    io->restart();
    io->run();  // the handlers still queued run once more and must stay silent
    EXPECT_EQ(slow.load(), 0);
}

TEST(HttpConnectorSlow, ConnectTimeoutsAreRetriedPerRetryKey) {
    varmo::test::FullAcceptQueueListener blackhole;
    ASSERT_TRUE(blackhole.ok());
    varmo::test::LogCapture log;
    ConnectorRig rig;
    auto four = std::make_shared<Outcome>();
    auto two = std::make_shared<Outcome>();
    auto streamFour =
        rig.connector->connect(makeRequest(blackhole.url("/four.bin"), four, -1, nullptr, 12000, 4));
    auto streamTwo =
        rig.connector->connect(makeRequest(blackhole.url("/two.bin"), two, -1, nullptr, 12000, 2));
    ASSERT_TRUE(rig.runUntil([&] { return four->calls > 0 && two->calls > 0; }, std::chrono::seconds(40)));
    for (auto const& o : {four, two}) {
        EXPECT_EQ(o->calls, 1);
        EXPECT_EQ(o->code(), 404);
        EXPECT_EQ(o->message(), "download canceled");
    }
    // Key 4: five attempts (500, 500, 500, 3000, 3000 ms); key 2: three (500, 500, 3000 ms).
    EXPECT_EQ(asHttp2(streamFour).getRetryCount(), 4);
    EXPECT_EQ(asHttp2(streamTwo).getRetryCount(), 2);
    // Retries 1 and 2 happen for both keys and are logged twice; 3 and 4 belong to key 4 alone.
    // The lines naming an address count attempts instead, one more than the retries: 4 + 1 = 5 and
    // 2 + 1 = 3.
    EXPECT_EQ(log.count("ms (retry 1)"), 2u);
    EXPECT_EQ(log.count("ms (retry 2)"), 2u);
    EXPECT_EQ(log.count("ms (retry 3)"), 1u);
    EXPECT_EQ(log.count("ms (retry 4)"), 1u);
    EXPECT_EQ(log.count("ms (retry 5)"), 0u);
    // One line each when it gives up, naming the address.
    EXPECT_EQ(log.count("no connection to " + blackhole.url("/four.bin") + " within"), 5u);
    EXPECT_EQ(log.count("no connection to " + blackhole.url("/two.bin") + " within"), 3u);
    EXPECT_EQ(log.count("ms: given up"), 2u);
    EXPECT_EQ(log.count("no data from"), 0u);
}

// A time-out is a spell without data, not a limit on the whole transfer.
// The server sends the body at 1 KB/s over TLS (a kilobyte a second), so a
// 6 KB body takes about five seconds against a time-out of 2.5 s: arriving
// steadily, it is received whole.
TEST(HttpConnectorSlow, ABodyArrivingSteadilyIsNotTimedOutHoweverLongItTakes) {
    auto* server = sharedServer();
    VARMO_REQUIRE_SERVER(server);
    Http2Stream::SetCaFile(server->caFile());
    std::string const body = tileOf(14, 6000);
    server->writeFile("slow/steady.bin", body);
    varmo::test::LogCapture log;
    ConnectorRig rig;
    auto outcome = std::make_shared<Outcome>();
    auto stream = rig.connector->connect(
        makeRequest(server->tlsUrl("/slow/steady.bin"), outcome, -1, nullptr, 2500, 4));
    ASSERT_TRUE(rig.runUntil([&] { return outcome->calls > 0; }, std::chrono::seconds(60)));
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_EQ(outcome->code(), 200);
    EXPECT_EQ(outcome->body(), body);
    EXPECT_FALSE(outcome->info->timedOut);
    EXPECT_EQ(log.count("no data from"), 0u);
    EXPECT_EQ(log.count("timed out"), 0u);
    EXPECT_FALSE(varmo::base::io::net::TransferFailures::find(server->tlsUrl("/slow/steady.bin")).has_value());
    Http2Stream::SetCaFile("");
}

// A peer that takes the request and then sends nothing more, before the
// response or in the middle of its body: given up once nothing came for the
// time-out, not retried, with one line that says so and what had arrived.
TEST(HttpConnectorSlow, ATransferThatGoesSilentIsGivenUpAfterItsTimeOut) {
    std::string const partBody(3000, 'p');
    struct Case {
        char const* what;
        std::string response;
        // What the line and the recorded failure say after the time.
        std::string line;
        std::string described;
    };
    for (Case const& c : std::vector<Case>{
             {"no answer at all", "", " (0 body bytes received): given up", ""},
             {"a body that stops",
              "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 10000\r\n\r\n" +
                  partBody,
              " (3000 body bytes received): given up", " after 3000 bytes"},
         }) {
        SCOPED_TRACE(c.what);
        varmo::test::ScriptedHttpPeer peer(c.response, true);
        ASSERT_TRUE(peer.ok());
        std::string const address = peer.url("/silent.bin");
        varmo::test::LogCapture log;
        ConnectorRig rig;
        auto outcome = std::make_shared<Outcome>();
        // Key 4 would allow further connect attempts, yet the connection succeeds here, so the
        // retry count stays 0 and the peer reads one request. The 300 ms limit is the one the
        // recorded silence is compared with.
        auto stream = rig.connector->connect(makeRequest(address, outcome, 0, nullptr, 300, 4));
        ASSERT_TRUE(rig.runUntil([&] { return outcome->calls > 0; }));
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_EQ(outcome->code(), 404);
        EXPECT_EQ(outcome->message(), "download canceled");
        EXPECT_TRUE(outcome->info->timedOut);
        EXPECT_EQ(log.count("no data from " + address + " for "), 1u);
        EXPECT_EQ(log.count(c.line), 1u);
        EXPECT_EQ(log.count("no connection to"), 0u);
        EXPECT_EQ(asHttp2(stream).getRetryCount(), 0);
        EXPECT_EQ(peer.requestsRead(), 1);
        auto const failure = varmo::base::io::net::TransferFailures::find(address);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->kind, varmo::base::io::net::TransferFailureKind::Timeout);
        EXPECT_GE(failure->silentMs, 300);
        std::string const said = varmo::base::io::net::describe(*failure);
        // rfind with position 0 tests for a prefix without searching the rest. For 312 ms of
        // silence the full text would be "no data for 312 ms after 3000 bytes": " ms" is found at
        // 15, and 15 + 3 + 17 equals its length of 35. That sum shows that nothing follows the
        // expected ending, which the search after it cannot show when c.described is empty.
        EXPECT_EQ(said.rfind("no data for ", 0), 0u) << said;
        EXPECT_EQ(said.find(" ms") + 3 + c.described.size(), said.size()) << said;
        EXPECT_NE(said.find(" ms" + c.described), std::string::npos) << said;
    }
}

}  // namespace
