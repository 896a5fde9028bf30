// The HTTP client against the local nginx, side by side with h2load, curl and
// a bare libcurl multi loop on the same server in the same run.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../geometry/RatioReporter.h"
#include "support/ChildProcess.h"
#include "support/NginxServer.h"
#include "support/ScopedTempDir.h"
#include "varmo/base/io/net/Http2Connector.h"
#include "varmo/base/io/net/Http2Stream.h"

namespace {

using varmo::base::io::net::Http2Connector;
using varmo::base::io::net::Http2Stream;
using varmo::base::io::net::RequestParam;
using Clock = std::chrono::steady_clock;

constexpr int kTiles = 100;
constexpr int kGets = 1000;
constexpr int kInFlight = 50;
constexpr std::size_t kTileBytes = 4096;
constexpr std::size_t kLargeBytes = 50u << 20;

varmo::test::NginxServer* server() {
    static std::unique_ptr<varmo::test::NginxServer> s = [] {
        auto started = std::make_unique<varmo::test::NginxServer>();
        if (started->start()) {
            std::mt19937 random(7);
            for (int i = 0; i < kTiles; ++i) {
                std::string tile(kTileBytes, '\0');
                for (auto& c : tile) {
                    c = static_cast<char>(random());
                }
                started->writeFile("bench/t" + std::to_string(i) + ".bin", tile);
            }
            std::string large(kLargeBytes, '\0');
            for (auto& c : large) {
                c = static_cast<char>(random());
            }
            started->writeFile("bench/large.bin", large);
            started->writeFile("bench/ttfb.bin", std::string(kTileBytes, 't'));
        }
        return started;
    }();
    return s->running() ? s.get() : nullptr;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    auto const index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// A connector whose strand runs on one io thread of its own, as the
// downloader runs it.
class Client {
public:
    Client()
        : io_(std::make_shared<asio::io_context>()),
          guard_(std::make_shared<Http2Connector::WorkGuard>(io_->get_executor())),
          connector_(std::make_shared<Http2Connector>(io_, guard_, nullptr)) {
        connector_->initialize();
        thread_ = std::thread([this] { io_->run(); });
    }
    ~Client() {
        io_->stop();
        thread_.join();
        connector_->release();
    }

    // Starts a GET; `done` runs on the io thread with the result code.
    void get(std::string const& url, std::function<void(int)> done) {
        RequestParam param;
        param.uri = url;
        param.diskCacheItem = std::make_shared<varmo::base::cache::DiskCacheItem>();
        param.requestTimeout = 30000;
        param.callback = std::make_shared<varmo::base::io::net::DownloadCallback>(
            [done = std::move(done)](auto, std::shared_ptr<varmo::base::io::net::DownloaderInfo> info) {
                done(info->code);
            });
        connector_->connect(param);
    }

private:
    std::shared_ptr<asio::io_context> io_;
    std::shared_ptr<Http2Connector::WorkGuard> guard_;
    std::shared_ptr<Http2Connector> connector_;
    std::thread thread_;
};

// Waits for a number of completions signalled from the io thread.
class Latch {
public:
    void arrive() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            ++count_;
        }
        changed_.notify_all();
    }
    void waitFor(int count) {
        std::unique_lock<std::mutex> wait(lock_);
        changed_.wait(wait, [&] { return count_ >= count; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int count_ = 0;
};

struct H2loadRun {
    double seconds = 0;         // the whole run, its connect included
    double connectSeconds = 0;  // of that, opening the connection (mean per connection)
    std::vector<double> latencies;  // ms
    std::string error;
};

// A duration as h2load's summary writes it ("81.23ms", "950us", "1.2s"), in
// seconds; negative when unreadable.
double h2loadDuration(std::string const& text) {
    double value = 0;
    char unit[3] = {};
    if (std::sscanf(text.c_str(), "%lf%2[a-z]", &value, unit) != 2) {
        return -1;
    }
    std::string const u(unit);
    return u == "ms" ? value / 1000.0 : u == "us" ? value / 1e6 : u == "s" ? value : -1;
}

// h2load on the same tiles: -m streams on one connection for h2, as many
// HTTP/1.1 connections for h1. Per-request times come from its log file.
H2loadRun runH2load(varmo::test::NginxServer* s, varmo::test::ScopedTempDir const& dir, bool tls) {
    H2loadRun run;
    std::string const uris = dir.file("uris.txt");
    {
        std::ofstream out(uris);
        for (int i = 0; i < kTiles; ++i) {
            std::string const path = "/bench/t" + std::to_string(i) + ".bin";
            out << (tls ? s->tlsUrl(path) : s->httpUrl(path)) << "\n";
        }
    }
    std::string const log = dir.file("log.txt");
    std::vector<std::string> argv = {"h2load", "-n", std::to_string(kGets), "-i", uris, "--log-file=" + log};
    if (tls) {
        argv.insert(argv.end(), {"-c", "1", "-m", std::to_string(kInFlight)});
    } else {
        argv.insert(argv.end(), {"--h1", "-c", std::to_string(kInFlight), "-m", "1"});
    }
    auto const result = varmo::test::runProcess(argv);
    if (result.exitCode != 0) {
        run.error = "h2load failed: " + result.err;
        return run;
    }
    // "finished in 81.23ms, 12310.00 req/s, ..."
    std::size_t const at = result.out.find("finished in ");
    if (at != std::string::npos) {
        run.seconds = std::max(0.0, h2loadDuration(result.out.substr(at + 12)));
    }
    // "time for connect:    10.79ms     10.79ms     10.79ms  ..." (min, max, mean)
    std::size_t const connect = result.out.find("time for connect:");
    if (connect != std::string::npos) {
        std::istringstream fields(result.out.substr(connect + 17));
        std::string min, max, mean;
        if (fields >> min >> max >> mean) {
            run.connectSeconds = std::clamp(h2loadDuration(mean), 0.0, run.seconds);
        }
    }
    // Each log line: start time (us since epoch), status, duration (us).
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        double startUs = 0, durationUs = 0;
        int status = 0;
        if (fields >> startUs >> status >> durationUs) {
            run.latencies.push_back(durationUs / 1000.0);
        }
    }
    std::remove(log.c_str());
    return run;
}

struct CurlMultiRun {
    double seconds = 0;
    std::vector<double> latencies;  // ms
    int failures = 0;
};

std::size_t discardBody(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// The library under the connector with nothing of the connector around it:
// one multi handle on the calling thread, at most kInFlight transfers over
// one multiplexed connection, easy handles reused, the options the
// connector's streams set that bear on speed (no signals, TLS checked against
// the same CA). The connection is opened by one GET before the clock starts,
// like the client's. What separates this from h2load is libcurl's own
// per-transfer work; what separates the connector from this is ours.
CurlMultiRun runCurlMulti(varmo::test::NginxServer* s, bool tls) {
    CurlMultiRun run;
    CURLM* multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    std::vector<CURL*> pool;
    std::vector<Clock::time_point> sent(kGets);
    std::vector<double> times(kGets);
    std::string const caFile = s->caFile();
    auto prepare = [&](CURL* easy, std::string const& url, long index) {
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION,
                         static_cast<long>(tls ? CURL_HTTP_VERSION_2_0 : CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
        curl_easy_setopt(easy, CURLOPT_PIPEWAIT, tls ? 1L : 0L);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discardBody);
        curl_easy_setopt(easy, CURLOPT_PRIVATE, reinterpret_cast<char*>(index));
    };
    auto finishAll = [&](int& inFlight, auto&& onDone) {
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            CURL* easy = message->easy_handle;
            char* index = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, &index);
            onDone(reinterpret_cast<long>(index), message->data.result == CURLE_OK);
            curl_multi_remove_handle(multi, easy);
            pool.push_back(easy);
            --inFlight;
        }
    };
    int inFlight = 0;
    {
        CURL* easy = curl_easy_init();
        prepare(easy, tls ? s->tlsUrl("/bench/t0.bin?open") : s->httpUrl("/bench/t0.bin?open"), -1);
        curl_multi_add_handle(multi, easy);
        inFlight = 1;
        while (inFlight > 0) {
            int running = 0;
            curl_multi_perform(multi, &running);
            finishAll(inFlight, [](long, bool) {});
            if (inFlight > 0) {
                curl_multi_poll(multi, nullptr, 0, 100, nullptr);
            }
        }
    }
    auto const start = Clock::now();
    int next = 0;
    auto add = [&] {
        CURL* easy = nullptr;
        if (pool.empty()) {
            easy = curl_easy_init();
        } else {
            easy = pool.back();
            pool.pop_back();
        }
        std::string const path = "/bench/t" + std::to_string(next % kTiles) + ".bin?" + std::to_string(next);
        prepare(easy, tls ? s->tlsUrl(path) : s->httpUrl(path), next);
        sent[static_cast<std::size_t>(next)] = Clock::now();
        curl_multi_add_handle(multi, easy);
        ++next;
        ++inFlight;
    };
    while (next < kGets && inFlight < kInFlight) {
        add();
    }
    while (inFlight > 0) {
        int running = 0;
        curl_multi_perform(multi, &running);
        finishAll(inFlight, [&](long index, bool ok) {
            if (index >= 0) {
                auto const i = static_cast<std::size_t>(index);
                times[i] = std::chrono::duration<double, std::milli>(Clock::now() - sent[i]).count();
                run.failures += ok ? 0 : 1;
            }
        });
        while (next < kGets && inFlight < kInFlight) {
            add();
        }
        if (inFlight > 0) {
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.latencies = std::move(times);
    for (CURL* easy : pool) {
        curl_easy_cleanup(easy);
    }
    curl_multi_cleanup(multi);
    return run;
}

// Each iteration is followed by h2load's run of the same requests on the
// same server, so the ratios compare runs made under the same load. Both
// sides are timed on an open connection: the client's is opened by one GET
// before the clock starts, and h2load's connect time is taken off its run
// (its per-request times leave it out already). Otherwise the p99 would be
// the opening batch waiting for the client's TLS handshake.
void connectorGets(benchmark::State& state, bool tls) {
    auto* s = server();
    if (s == nullptr) {
        state.SkipWithError("nginx not available");
        return;
    }
    Http2Stream::SetCaFile(s->caFile());
    varmo::test::ScopedTempDir dir("varmo-h2load");
    std::vector<double> latencies;
    std::vector<double> peerLatencies;
    std::vector<double> curlLatencies;
    double seconds = 0;
    double peerSeconds = 0;
    double curlSeconds = 0;
    int failures = 0;
    for (auto _ : state) {
        Client client;
        {
            Latch opened;
            client.get(tls ? s->tlsUrl("/bench/t0.bin?open") : s->httpUrl("/bench/t0.bin?open"),
                       [&](int) { opened.arrive(); });
            opened.waitFor(1);
        }
        // Shared with the callbacks, which wake the caller after unlocking:
        // the caller may then leave this iteration while they still notify.
        struct Slots {
            std::mutex lock;
            std::condition_variable changed;
            int inFlight = 0;
            int finished = 0;
        };
        auto slots = std::make_shared<Slots>();
        std::vector<double> times(kGets);
        auto const start = Clock::now();
        for (int i = 0; i < kGets; ++i) {
            {
                std::unique_lock<std::mutex> wait(slots->lock);
                slots->changed.wait(wait, [&] { return slots->inFlight < kInFlight; });
                ++slots->inFlight;
            }
            std::string const path = "/bench/t" + std::to_string(i % kTiles) + ".bin?" + std::to_string(i);
            auto const sent = Clock::now();
            client.get(tls ? s->tlsUrl(path) : s->httpUrl(path), [&times, &failures, slots, i, sent](int code) {
                bool wakes = false;
                {
                    std::lock_guard<std::mutex> guard(slots->lock);
                    times[i] = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
                    failures += code == 200 ? 0 : 1;
                    // Only a full window or the last answer has a waiter.
                    bool const windowWasFull = slots->inFlight == kInFlight;
                    --slots->inFlight;
                    ++slots->finished;
                    wakes = windowWasFull || slots->finished == kGets;
                }
                // Outside the lock: the woken caller would otherwise wait on
                // it, and this io thread for the caller.
                if (wakes) {
                    slots->changed.notify_all();
                }
            });
        }
        {
            std::unique_lock<std::mutex> wait(slots->lock);
            slots->changed.wait(wait, [&] { return slots->finished == kGets; });
        }
        double const elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        latencies.insert(latencies.end(), times.begin(), times.end());
        H2loadRun const peer = runH2load(s, dir, tls);
        if (!peer.error.empty()) {
            state.SkipWithError(peer.error.c_str());
            break;
        }
        peerSeconds += peer.seconds - peer.connectSeconds;
        peerLatencies.insert(peerLatencies.end(), peer.latencies.begin(), peer.latencies.end());
        CurlMultiRun const bare = runCurlMulti(s, tls);
        curlSeconds += bare.seconds;
        failures += bare.failures;
        curlLatencies.insert(curlLatencies.end(), bare.latencies.begin(), bare.latencies.end());
    }
    state.counters["req_per_s"] =
        static_cast<double>(kGets) * static_cast<double>(state.iterations()) / seconds;
    state.counters["p99_ms"] = percentile(latencies, 0.99);
    state.counters["failures"] = failures;
    if (peerSeconds > 0) {
        state.counters["h2load_ms"] = 1000.0 * peerSeconds / static_cast<double>(state.iterations());
        state.counters["h2load_p99_ms"] = percentile(peerLatencies, 0.99);
        state.counters["ratio"] = seconds / peerSeconds;
        state.counters["p99_ratio"] = percentile(latencies, 0.99) / percentile(peerLatencies, 0.99);
    }
    if (curlSeconds > 0) {
        state.counters["curl_multi_ms"] = 1000.0 * curlSeconds / static_cast<double>(state.iterations());
        state.counters["curl_multi_p99_ms"] = percentile(curlLatencies, 0.99);
        state.counters["ratio_to_curl_multi"] = seconds / curlSeconds;
    }
    Http2Stream::SetCaFile("");
}

// h2load alone, timed like the client above: its run without its connect.
void h2loadGets(benchmark::State& state, bool tls) {
    auto* s = server();
    if (s == nullptr) {
        state.SkipWithError("nginx not available");
        return;
    }
    varmo::test::ScopedTempDir dir("varmo-h2load");
    std::vector<double> latencies;
    double seconds = 0;
    for (auto _ : state) {
        H2loadRun const run = runH2load(s, dir, tls);
        if (!run.error.empty()) {
            state.SkipWithError(run.error.c_str());
            return;
        }
        state.SetIterationTime(run.seconds - run.connectSeconds);
        seconds += run.seconds - run.connectSeconds;
        latencies.insert(latencies.end(), run.latencies.begin(), run.latencies.end());
    }
    state.counters["req_per_s"] =
        static_cast<double>(kGets) * static_cast<double>(state.iterations()) / seconds;
    state.counters["p99_ms"] = percentile(latencies, 0.99);
}

// Time from connect to completion of a 4 KB GET posted while the strand sits
// in its 100 ms poll for a long transfer of the same host, against the same
// GET on an idle connector.
void timeToFirstByte(benchmark::State& state, bool busy) {
    auto* s = server();
    if (s == nullptr) {
        state.SkipWithError("nginx not available");
        return;
    }
    s->writeFile("slow/hold.bin", std::string(1u << 20, 'h'));
    Client client;
    if (busy) {
        client.get(s->httpUrl("/slow/hold.bin"), [](int) {});
    }
    std::vector<double> times;
    int index = 0;
    for (auto _ : state) {
        Latch latch;
        auto const sent = Clock::now();
        Clock::time_point received;
        client.get(s->httpUrl("/bench/ttfb.bin?" + std::to_string(index++)), [&](int) {
            received = Clock::now();
            latch.arrive();
        });
        latch.waitFor(1);
        double const elapsed = std::chrono::duration<double>(received - sent).count();
        state.SetIterationTime(elapsed);
        times.push_back(elapsed * 1000.0);
    }
    state.counters["p50_ms"] = percentile(times, 0.5);
    state.counters["max_ms"] = percentile(times, 1.0);
}

void largeBody(benchmark::State& state, bool tls) {
    auto* s = server();
    if (s == nullptr) {
        state.SkipWithError("nginx not available");
        return;
    }
    Http2Stream::SetCaFile(s->caFile());
    Client client;
    int failures = 0;
    for (auto _ : state) {
        Latch latch;
        auto const start = Clock::now();
        Clock::time_point finished;
        client.get(tls ? s->tlsUrl("/bench/large.bin") : s->httpUrl("/bench/large.bin"), [&](int code) {
            finished = Clock::now();
            failures += code == 200 ? 0 : 1;
            latch.arrive();
        });
        latch.waitFor(1);
        state.SetIterationTime(std::chrono::duration<double>(finished - start).count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(kLargeBytes) * state.iterations());
    state.counters["failures"] = failures;
    Http2Stream::SetCaFile("");
}

// The floor under any client that hands the body over in memory: touching
// 50 MB of fresh pages, which curl -o /dev/null never does.
void firstTouch50MB(benchmark::State& state) {
    for (auto _ : state) {
        auto const start = Clock::now();
        std::unique_ptr<unsigned char[]> block(new unsigned char[kLargeBytes]);
        for (std::size_t at = 0; at < kLargeBytes; at += 16384) {
            std::memset(block.get() + at, static_cast<int>(at), 16384);
        }
        benchmark::DoNotOptimize(block.get());
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(kLargeBytes) * state.iterations());
}

// curl's own transfer time (time_total), so process start-up is not counted.
void curlLargeBody(benchmark::State& state, bool tls) {
    auto* s = server();
    if (s == nullptr) {
        state.SkipWithError("nginx not available");
        return;
    }
    for (auto _ : state) {
        std::vector<std::string> argv = {"curl", "-s", "-o", "/dev/null", "-w", "%{time_total}"};
        if (tls) {
            argv.insert(argv.end(), {"--http2", "--cacert", s->caFile(), s->tlsUrl("/bench/large.bin")});
        } else {
            argv.push_back(s->httpUrl("/bench/large.bin"));
        }
        auto const result = varmo::test::runProcess(argv);
        if (result.exitCode != 0) {
            state.SkipWithError("curl failed");
            return;
        }
        state.SetIterationTime(std::stod(result.out));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(kLargeBytes) * state.iterations());
}

BENCHMARK_CAPTURE(connectorGets, h2_tls, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(0.5);
BENCHMARK_CAPTURE(h2loadGets, h2_tls, true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(connectorGets, http11, false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(h2loadGets, http11, false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(timeToFirstByte, strand_polling, true)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(timeToFirstByte, strand_idle, false)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(largeBody, http11, false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(curlLargeBody, http11, false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(firstTouch50MB)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(largeBody, h2_tls, true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(curlLargeBody, h2_tls, true)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// The in-iteration counters pair each run with the peer's run right after
// it; the lines at the end compare the medians of the separate peer runs.
int main(int argc, char** argv) {
    return varmo::bench::runWithRatios(argc, argv, {{"connectorGets/h2_tls", "h2loadGets/h2_tls"},
                                                    {"connectorGets/http11", "h2loadGets/http11"},
                                                    {"largeBody/http11", "curlLargeBody/http11"},
                                                    {"largeBody/h2_tls", "curlLargeBody/h2_tls"}});
}
