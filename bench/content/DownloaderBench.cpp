// The downloader's per-frame step, its throughput against the local nginx
// next to a hand-written libcurl multi loop on the same server, and the
// disk-cache road's inflate next to zlib called directly.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <zlib.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "../geometry/RatioReporter.h"
#include "support/NginxServer.h"
#include "varmo/base/compression/Zip.h"
#include "varmo/base/invoke/InvokableBase.h"
#include "varmo/base/io/net/Http2Stream.h"
#include "varmo/content/AsyncDownloaderManager.h"

namespace {

using varmo::base::container::ByteArray;
using varmo::base::io::net::DownloaderInfo;
using varmo::base::io::net::IStream;
using varmo::base::io::net::RequestParam;
using varmo::content::AsyncDownloaderManager;
using varmo::content::DownloadCallback;
using varmo::content::LoadingOption;
using Clock = std::chrono::steady_clock;

// Measures three costs of the download road and sets two of them beside a floor. The step
// benchmarks drive a downloader over connectors that never finish, so only the bookkeeping of
// waiting and running requests is timed. The throughput benchmark fetches kBodies small bodies
// from a local server, alternating downloader steps with the invoker's queue, then runs a plain
// libcurl loop with the same URLs and the same in-flight limit. The inflate benchmarks unpack one
// fixed payload through Zip and through zlib directly. At the end main hands the measured and
// floor names to the ratio reporter in pairs.
constexpr int kBodies = 1000;
constexpr int kMaxDownloads = 8;

// A stream on which nothing ever happens: it reports no status, no bytes and no cancellation, and
// ignores each request. A transfer given one keeps its slot for as long as the downloader holds
// it.
class IdleStream : public varmo::base::object::ObjectBase<IStream> {
public:
    void initialize() override {}
    void cancel() override {}
    void request(RequestParam const&, int) override {}
    void retry(int) override {}
    void done() override {}
    int getStatusCode() const override { return 0; }
    bool isCanceled() override { return false; }
    void release() override {}
    int getDownloadBodyCount() const override { return 0; }
    int getDownloadHeaderCount() const override { return 0; }
    void checkConnection() override {}
};

// Accepts transfers and never completes them.
class IdleConnector : public varmo::base::object::ObjectBase<varmo::base::io::net::IConnector> {
public:
    void initialize() override {}
    std::shared_ptr<IStream> connect(RequestParam const&) override { return std::make_shared<IdleStream>(); }
    void disconnect(std::shared_ptr<IStream> const&) override {}
    void release() override {}
    void checkConnection() override {}
};

// Counts postings and lets the benchmark wait for them.
class Invoker : public varmo::base::invoke::InvokableBase<varmo::base::invoke::IInvokable> {
public:
    Invoker() : InvokableBase(true) {}
    void invoke(std::shared_ptr<varmo::base::command::ICommand> const& command,
                varmo::base::invoke::Priority priority) override {
        // The command is queued before the count rises, so a thread woken by the count finds the
        // command already there to drain.
        InvokableBase::invoke(command, priority);
        {
            std::lock_guard<std::mutex> guard(lock_);
            ++posted_;
        }
        // Outside the lock, so the woken thread does not wait for it.
        changed_.notify_all();
    }
    void execute() override {
        _drainQueues([](std::shared_ptr<varmo::base::command::ICommand> const& c) { c->execute(); });
    }
    // Returns when something was posted since the last call, or when the limit runs out. A post
    // that lands before the wait begins is not lost: posted_ already differs from seen_, so the
    // wait ends at once. Several posts in between count as one wake: with posted_ at 7 and seen_
    // at 4 a single call returns and sets seen_ to 7.
    void waitForPost(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> wait(lock_);
        changed_.wait_for(wait, limit, [&] { return posted_ != seen_; });
        seen_ = posted_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::size_t posted_ = 0;
    std::size_t seen_ = 0;
};

// The invoker goes in by address and is not owned, so callers declare it before the downloader and
// it is destroyed after it. The connector factory is set before start, so no request can reach a
// real connector.
std::shared_ptr<AsyncDownloaderManager> idleDownloader(Invoker& invoker) {
    auto downloader = std::make_shared<AsyncDownloaderManager>(nullptr, kMaxDownloads, 1);
    downloader->setInvoker(&invoker);
    downloader->setConnectorFactory([](std::string const&) { return std::make_shared<IdleConnector>(); });
    downloader->start();
    return downloader;
}

std::vector<std::shared_ptr<varmo::base::command::ICommand>> queueWaiting(AsyncDownloaderManager& downloader,
                                                                          int count, int first = 0) {
    auto callback = std::make_shared<DownloadCallback>([](auto, auto) {});
    std::vector<std::shared_ptr<varmo::base::command::ICommand>> commands;
    for (int i = first; i < first + count; ++i) {
        auto option = std::make_shared<LoadingOption>();
        option->uri = "http://h" + std::to_string(i % 4) + ".test/t" + std::to_string(i);
        option->priority = i % 3;
        commands.push_back(downloader.download(option, callback));
    }
    return commands;
}

// One step with every slot taken and N requests waiting, none cancelled:
// the step's cost must not grow with N (8,000 against 32,000).
void BM_ExecuteWithWaitingAndRunning(benchmark::State& state) {
    Invoker invoker;
    auto const downloader = idleDownloader(invoker);
    // The extra kMaxDownloads requests are there to fill the slots: for 8,000 the queue gets
    // 8,008, and the untimed execute below lets eight of them start, which leaves the 8,000
    // waiting.
    queueWaiting(*downloader, static_cast<int>(state.range(0)) + kMaxDownloads);
    downloader->execute();
    for (auto _ : state) {
        downloader->execute();
    }
    downloader->stop();
}
BENCHMARK(BM_ExecuteWithWaitingAndRunning)->Arg(8000)->Arg(32000);

// One step that answers half of N waiting requests, cancelled since the
// last: linear in N, so 32,000 cost about four times 8,000, not sixteen.
void BM_ExecuteCancellingHalfOfTheWaiting(benchmark::State& state) {
    Invoker invoker;
    auto const downloader = idleDownloader(invoker);
    int const waiting = static_cast<int>(state.range(0));
    // These first requests take the slots before the loop starts and are never cancelled, so what
    // each iteration queues has to wait.
    queueWaiting(*downloader, kMaxDownloads);
    downloader->execute();
    int next = kMaxDownloads;
    for (auto _ : state) {
        state.PauseTiming();
        auto const commands = queueWaiting(*downloader, waiting, next);
        // Moves the numbering on so that no URL repeats between iterations: with 8,000 waiting the
        // first batch is 8 to 8,007 and the second begins at 8,008.
        next += waiting;
        // Cancels every other request, 4,000 of 8,000, so the cancelled ones lie scattered among
        // the live ones rather than in one block.
        for (std::size_t i = 0; i < commands.size(); i += 2) {
            commands[i]->cancel();
        }
        state.ResumeTiming();
        downloader->execute();
        state.PauseTiming();
        // Untimed clean-up: the other half is cancelled too, one more step answers it, and the
        // invoker then runs what was posted. Without this the waiting queue would grow with each
        // iteration and the timed step would no longer see N requests.
        for (auto const& command : commands) {
            command->cancel();
        }
        downloader->execute();
        invoker.execute();
        state.ResumeTiming();
    }
    downloader->stop();
}
BENCHMARK(BM_ExecuteCancellingHalfOfTheWaiting)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond);

// Starts the server on the first call and keeps it until the process ends, so the benchmarks share
// one instance. The files are written only if the start succeeded; otherwise callers get null and
// skip their run.
varmo::test::NginxServer* server() {
    static std::unique_ptr<varmo::test::NginxServer> s = [] {
        auto started = std::make_unique<varmo::test::NginxServer>();
        if (started->start()) {
            for (int i = 0; i < 100; ++i) {
                // Each body is 211 bytes, 11 of text and 200 of one letter; t27, for instance, is
                // filled with 'b', as 27 % 26 is 1.
                started->writeFile("dlbench/t" + std::to_string(i) + ".bin",
                                   "small body " + std::string(200, static_cast<char>('a' + i % 26)));
            }
        }
        return started;
    }();
    return s->running() ? s.get() : nullptr;
}

// Maps any number onto the 100 files but keeps the URL distinct through the query: 250 asks for
// t50.bin?250. No two requests of a run therefore share a URL.
std::string bodyUrl(varmo::test::NginxServer* s, int i) {
    return s->tlsUrl("/dlbench/t" + std::to_string(i % 100) + ".bin?" + std::to_string(i));
}

double curlMultiSmallBodies(varmo::test::NginxServer* s, int& failures);

// 1000 small bodies through the downloader, run frame by frame as the
// content manager runs it. Each iteration also runs the libcurl multi loop
// below on the same server right after, so the ratio compares runs made
// under the same load.
void BM_DownloaderSmallBodies(benchmark::State& state) {
    auto* s = server();
    if (s == nullptr) {
        state.SkipWithError("nginx not available");
        return;
    }
    // The setting is static and not tied to one downloader, so it is made before the first
    // downloader starts.
    varmo::base::io::net::Http2Stream::SetCaFile(s->caFile());
    int failures = 0;
    int floorFailures = 0;
    double seconds = 0;
    double floorSeconds = 0;
    for (auto _ : state) {
        // Invoker and downloader are new in each iteration and built before the clock starts, just
        // as the curl loop makes its multi handle before its own clock.
        Invoker invoker;
        auto downloader = std::make_shared<AsyncDownloaderManager>(nullptr, kMaxDownloads, 2);
        downloader->setInvoker(&invoker);
        downloader->start();
        int done = 0;
        auto callback = std::make_shared<DownloadCallback>(
            [&](std::shared_ptr<ByteArray>, std::shared_ptr<DownloaderInfo> info) {
                // Counts every answer, failed ones included, because the loop below ends only when
                // done reaches kBodies.
                ++done;
                failures += info->code == 200 ? 0 : 1;
            });
        auto const start = Clock::now();
        for (int i = 0; i < kBodies; ++i) {
            auto option = std::make_shared<LoadingOption>();
            option->uri = bodyUrl(s, i);
            downloader->download(option, callback);
        }
        while (done < kBodies) {
            downloader->execute();
            invoker.execute();
            // Sleeps until something is posted instead of spinning. The 5 ms cap keeps the
            // downloader's step running even when no post arrives.
            invoker.waitForPost(std::chrono::milliseconds(5));
        }
        double const elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        // With manual time only the downloader's part is reported; the curl run later in the same
        // iteration stays out of it.
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        downloader->stop();
        floorSeconds += curlMultiSmallBodies(s, floorFailures);
    }
    state.counters["bodies_per_s"] =
        benchmark::Counter(static_cast<double>(kBodies) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["failures"] = failures + floorFailures;
    state.counters["curl_multi_ms"] = 1000.0 * floorSeconds / static_cast<double>(state.iterations());
    // Total over total, not a mean of per-iteration ratios: 0.6 s against 0.5 s gives 1.2, and a
    // value above 1 means the downloader was slower.
    state.counters["ratio"] = seconds / floorSeconds;
    varmo::base::io::net::Http2Stream::SetCaFile("");
}
BENCHMARK(BM_DownloaderSmallBodies)->UseManualTime()->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);

// libcurl takes any return value other than the full byte count as a write error and aborts the
// transfer, so the product is returned although nothing is stored.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// The reference: one multi handle, at most eight transfers in flight over
// one multiplexed TLS connection, nothing else. Returns the seconds taken.
double curlMultiSmallBodies(varmo::test::NginxServer* s, int& failures) {
    CURLM* multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    std::vector<CURL*> pool;
    auto const start = Clock::now();
    int next = 0;
    int inFlight = 0;
    // Starts the next body on a finished handle if there is one, else on a new one. The reset
    // clears the old options, so all of them are set again each time. The URL may be a local
    // string because libcurl copies string options.
    auto add = [&] {
        CURL* easy = pool.empty() ? curl_easy_init() : pool.back();
        if (!pool.empty()) {
            pool.pop_back();
            curl_easy_reset(easy);
        }
        std::string const url = bodyUrl(s, next++);
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2_0));
        curl_easy_setopt(easy, CURLOPT_CAINFO, s->caFile().c_str());
        // Makes a new transfer wait for a connection that is still being set up, to share it if it
        // can multiplex. Without it the first eight transfers would each open their own.
        curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
        curl_multi_add_handle(multi, easy);
        ++inFlight;
    };
    while (next < kBodies && inFlight < kMaxDownloads) {
        add();
    }
    while (inFlight > 0) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            // The result and the handle are read before the handle is removed, since removal
            // invalidates the message.
            failures += message->data.result == CURLE_OK ? 0 : 1;
            CURL* easy = message->easy_handle;
            curl_multi_remove_handle(multi, easy);
            pool.push_back(easy);
            --inFlight;
        }
        // Refills the slots freed above before polling, so the loop never sleeps with bodies left
        // and a slot empty.
        while (next < kBodies && inFlight < kMaxDownloads) {
            add();
        }
        if (inFlight > 0) {
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
    }
    double const seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // By now nothing is in flight, so each handle ever created is back in the pool, already
    // detached from the multi handle, which has to be cleaned up last.
    for (CURL* easy : pool) {
        curl_easy_cleanup(easy);
    }
    curl_multi_cleanup(multi);
    return seconds;
}

void BM_CurlMultiSmallBodies(benchmark::State& state) {
    auto* s = server();
    if (s == nullptr) {
        state.SkipWithError("nginx not available");
        return;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    int failures = 0;
    for (auto _ : state) {
        state.SetIterationTime(curlMultiSmallBodies(s, failures));
    }
    state.counters["bodies_per_s"] =
        benchmark::Counter(static_cast<double>(kBodies) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["failures"] = failures;
    curl_global_cleanup();
}
BENCHMARK(BM_CurlMultiSmallBodies)->UseManualTime()->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.5);

// A 64 KiB tile-like payload: short runs of a few values, as vertex data
// compresses.
std::string tilePayload() {
    // The fixed seed gives the same bytes on every call, so the inflate benchmarks and their
    // floors all work on one payload.
    std::mt19937 random(11);
    std::string tile(64 * 1024, '\0');
    for (std::size_t i = 0; i < tile.size(); ++i) {
        // A multiple of 13 from 0 to 78 plus an offset from 0 to 4 that changes every 64 bytes; at
        // i = 130 the offset is 2. The largest value is 82, which fits a char of either sign.
        tile[i] = static_cast<char>((random() % 7) * 13 + (i / 64) % 5);
    }
    return tile;
}

std::vector<unsigned char> gzipOf(std::string const& text) {
    z_stream strm{};
    deflateInit2(&strm, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound needs the initialised stream, as the bound depends on its settings and wrapper.
    // With that much room a single deflate call with Z_FINISH completes, and total_out then gives
    // the length to trim to. The 16 added to the window bits selects the gzip wrapper.
    std::vector<unsigned char> out(deflateBound(&strm, text.size()) + 32);
    strm.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    strm.avail_in = static_cast<uInt>(text.size());
    strm.next_out = out.data();
    strm.avail_out = static_cast<uInt>(out.size());
    deflate(&strm, Z_FINISH);
    out.resize(strm.total_out);
    deflateEnd(&strm);
    return out;
}

void BM_CheckAndUncompressGzipTile(benchmark::State& state) {
    auto const gz = gzipOf(tilePayload());
    auto bytes = std::make_shared<ByteArray>(static_cast<unsigned int>(gz.size()));
    bytes->writeBuffer(gz.data(), static_cast<unsigned int>(gz.size()));
    for (auto _ : state) {
        // Rewinds before each pass, as the write above and any earlier read may have left the
        // position past the first byte.
        bytes->setPosition(0);
        auto inflated = varmo::base::compression::Zip::CheckAndUncompress(bytes);
        benchmark::DoNotOptimize(inflated->getLength());
    }
    // Counts inflated bytes, 64 KiB a pass, not the packed size, so the rate compares directly
    // with the raw zlib benchmark.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 64 * 1024);
}
BENCHMARK(BM_CheckAndUncompressGzipTile);

void BM_CheckAndUncompressZlibTile(benchmark::State& state) {
    auto raw = std::make_shared<ByteArray>(64u * 1024);
    std::string const tile = tilePayload();
    raw->writeBuffer(tile.data(), static_cast<unsigned int>(tile.size()));
    raw->setPosition(0);
    auto const packed = varmo::base::compression::Zip::Compress(raw.get(), 6);
    for (auto _ : state) {
        packed->setPosition(0);
        auto inflated = varmo::base::compression::Zip::CheckAndUncompress(packed);
        benchmark::DoNotOptimize(inflated->getLength());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 64 * 1024);
}
BENCHMARK(BM_CheckAndUncompressZlibTile);

// zlib alone, into a buffer of the known size: the floor of any inflate.
void BM_RawZlibInflateGzipTile(benchmark::State& state) {
    auto const gz = gzipOf(tilePayload());
    std::vector<unsigned char> out(64 * 1024);
    for (auto _ : state) {
        z_stream strm{};
        // Set-up and teardown of the stream are inside the timed loop, so the floor includes them
        // for each tile. The window bits must match those in gzipOf, or inflate rejects the
        // header.
        inflateInit2(&strm, 15 + 16);
        strm.next_in = const_cast<Bytef*>(gz.data());
        strm.avail_in = static_cast<uInt>(gz.size());
        strm.next_out = out.data();
        strm.avail_out = static_cast<uInt>(out.size());
        benchmark::DoNotOptimize(inflate(&strm, Z_FINISH));
        inflateEnd(&strm);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 64 * 1024);
}
BENCHMARK(BM_RawZlibInflateGzipTile);

// zlib's one-call uncompress on the zlib-wrapped tile.
void BM_RawZlibUncompressTile(benchmark::State& state) {
    std::string const tile = tilePayload();
    std::vector<unsigned char> packed(compressBound(tile.size()));
    // Goes in as the buffer's capacity and comes out as the packed length, which the loop then
    // passes as the input size.
    uLongf packedLength = packed.size();
    compress2(packed.data(), &packedLength, reinterpret_cast<Bytef const*>(tile.data()), tile.size(), 6);
    std::vector<unsigned char> out(tile.size());
    for (auto _ : state) {
        // Set afresh in each pass because uncompress overwrites it with the length it produced.
        uLongf outLength = out.size();
        benchmark::DoNotOptimize(uncompress(out.data(), &outLength, packed.data(), packedLength));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 64 * 1024);
}
BENCHMARK(BM_RawZlibUncompressTile);

}  // namespace

int main(int argc, char** argv) {
    // Each pair names the measured benchmark first and its floor second. The names are plain
    // strings, so renaming a benchmark function means changing them here as well.
    return varmo::bench::runWithRatios(argc, argv,
                                       {{"BM_DownloaderSmallBodies", "BM_CurlMultiSmallBodies"},
                                        {"BM_CheckAndUncompressGzipTile", "BM_RawZlibInflateGzipTile"},
                                        {"BM_CheckAndUncompressZlibTile", "BM_RawZlibUncompressTile"}});
}
