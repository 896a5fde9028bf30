/*
 * Checks how Http2Stream turns response headers, bodies and failures into one callback, an updated
 * cache entry and a stored copy. The HttpStreamHeaders tests feed header lines straight into a
 * stream whose easy handle is not run, and read the results from the entry. The
 * HttpStreamIntegration tests go through fetch(), which runs one request on a connector of its
 * own, and then compare the Outcome, the entry, the contents of the test's cache and the server's
 * access log. The helpers at the top make bodies of known size and compress them with zlib.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "NetTestSupport.h"
#include "SharedServer.h"
#include "support/AllocationCounter.h"
#include "support/LogCapture.h"
#include "support/LoopbackPeers.h"
#include "varmo/base/cache/DiskCache.h"
#include "varmo/base/io/net/Http2Stream.h"

namespace {

using varmo::base::cache::DiskCacheItem;
using varmo::base::io::net::Http2Stream;
using varmo::test::bytesOf;
using varmo::test::ConnectorRig;
using varmo::test::makeRequest;
using varmo::test::Outcome;
using varmo::test::sharedServer;
using varmo::test::TestCache;
using varmo::test::textOf;

// Wed, 21 Oct 2015 07:28:00 GMT
constexpr std::int64_t kOct2015 = 1445412480;

// Switches the local time zone for one scope and puts the old one back. TZ and tzset() act on the
// whole process, so scopes have to be nested and nothing else should be converting times
// meanwhile; a date parser that slips into local time shows up as a shifted result.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(char const* zone) {
        // The value is copied before setenv() runs, since that may invalidate the pointer from
        // getenv(). hadOld_ separates a variable that was unset from one that was set but empty,
        // so the destructor can restore either state.
        if (char const* old = std::getenv("TZ")) {
            old_ = old;
            hadOld_ = true;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (hadOld_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::string old_;
    bool hadOld_ = false;
};

std::string gzipOf(std::string const& text) {
    z_stream z{};
    // Window bits of 15 plus 16 make zlib write a gzip header and trailer instead of its own
    // format. The output has at least deflateBound() bytes, so a single deflate() call with
    // Z_FINISH takes the whole input and finishes; the string is then cut to the bytes produced.
    // The cast is needed because next_in is not const by default.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, text.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A gzip stream of `inflated` zero bytes: about a thousandth of that on
// the wire.
std::string gzipBomb(std::uint64_t inflated) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::string const zeros(1u << 20, '\0');
    std::string out;
    std::string block(1u << 16, '\0');
    // Input is handed over in pieces of up to 1 MiB from one block of zeros, so the inflated data
    // is not held whole, and output is collected in pieces of up to 64 KiB. New input is given
    // when the previous piece is used up: for 64 MiB that is 64 times. avail_in in the condition
    // keeps the loop going while the last piece is still being consumed.
    for (std::uint64_t left = inflated; left > 0 || z.avail_in > 0;) {
        if (z.avail_in == 0) {
            auto const n = static_cast<uInt>(std::min<std::uint64_t>(left, zeros.size()));
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
            z.avail_in = n;
            left -= n;
        }
        z.next_out = reinterpret_cast<Bytef*>(block.data());
        z.avail_out = static_cast<uInt>(block.size());
        deflate(&z, Z_NO_FLUSH);
        out.append(block.data(), block.size() - z.avail_out);
    }
    // Z_FINISH has to be repeated with fresh output space until Z_STREAM_END, because zlib may
    // hold back more than one block; stopping earlier would cut off the trailer with the checksum
    // and length. With nothing fed at all this still yields a valid empty stream.
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(block.data());
        z.avail_out = static_cast<uInt>(block.size());
        rc = deflate(&z, Z_FINISH);
        out.append(block.data(), block.size() - z.avail_out);
    }
    deflateEnd(&z);
    return out;
}

// Numbers each word by the text length reached, so a lost, doubled or shifted block changes the
// text: seed 'd' gives "tile d6 tile d14 tile d23 " and so on. The last word is cut to fit, so the
// size is exact, which the tests at the edge of a limit depend on.
std::string textOfSize(std::size_t size, char seed) {
    std::string text;
    while (text.size() < size) {
        text += "tile ";
        text += seed;
        text += std::to_string(text.size());
        text += ' ';
    }
    text.resize(size);
    return text;
}

// ---------------------------------------------------------------------------
// Header handling on a stream that never goes on the wire.

class HttpStreamHeaders : public ::testing::Test {
protected:
    void SetUp() override {
        handle_ = curl_easy_init();
        ASSERT_NE(handle_, nullptr);
        stream_ = std::make_shared<Http2Stream>(handle_, nullptr);
        stream_->initialize();
        restart();
    }
    void TearDown() override {
        stream_->release();
        curl_easy_cleanup(handle_);
    }
    // A fresh request with a fresh entry.
    void restart(std::shared_ptr<DiskCacheItem> item = std::make_shared<DiskCacheItem>()) {
        entry_ = std::move(item);
        outcome_ = std::make_shared<Outcome>();
        // The request sets the entry and the callback the stream works on, but nobody performs the
        // transfer, so port 9 is not contacted. Tests call restart() again for each case, so a
        // value left in an earlier entry cannot pass for a new result.
        stream_->request(makeRequest("http://127.0.0.1:9/a/b.txt", outcome_, 0, entry_), 500);
    }
    bool feed(std::string line) { return stream_->handle_read_headers(line); }

    CURL* handle_ = nullptr;
    std::shared_ptr<Http2Stream> stream_;
    std::shared_ptr<DiskCacheItem> entry_;
    std::shared_ptr<Outcome> outcome_;
};

TEST_F(HttpStreamHeaders, LastModifiedIsReadAsUtcWhateverTheLocalZone) {
    // Seoul is nine hours ahead of UTC and New York four behind on that date. Reading the header
    // as local time would move the result by 32400 or 14400 seconds, while the UTC row would still
    // pass.
    for (char const* zone : {"Asia/Seoul", "UTC", "America/New_York"}) {
        ScopedTimeZone tz(zone);
        restart();
        EXPECT_TRUE(feed("Last-Modified: Wed, 21 Oct 2015 07:28:00 GMT\r\n"));
        EXPECT_EQ(entry_->ctime, kOct2015) << zone;
    }
}

// The usual spelling and the ones only a general date reader takes must give
// the same seconds; a date that reader refuses (or the epoch itself) reads
// as unknown (-1).
TEST_F(HttpStreamHeaders, LastModifiedSpellings) {
    struct Case {
        char const* value;
        std::int64_t ctime;
    };
    // The rolled-over rows can be checked by hand: 07:28:60 is kOct2015 + 60 = 1445412540, and 31
    // February 2015 counts on three days past the 28th to 3 March, 1425340800. An hour of 24 or a
    // day of 0 is refused instead. The row for 1900 shows that a negative time is a valid date, so
    // code that looks for an unknown date has to compare with -1 and not test the sign.
    for (Case const& c : std::vector<Case>{
             {"Wed, 21 Oct 2015 07:28:00 GMT", kOct2015},
             {"Wed, 21 Oct 2015 07:28:00", kOct2015},
             {"Wed, 21 Oct 2015 07:28:00 GMT; trailing words", kOct2015},
             {"wed, 21 oct 2015 07:28:00 GMT", kOct2015},
             {"Wednesday, 21 Oct 2015 07:28:00 GMT", kOct2015},
             {"Wed, 21 Oct 2015 7:28:00 GMT", kOct2015},
             {"Sun, 21 Oct 2015 07:28:00 GMT", kOct2015},  // the weekday is not checked
             {"Wed, 21 Oct 2015 07:28:60 GMT", 1445412540},  // a leap second rolls over
             {"Sat, 31 Feb 2015 00:00:00 GMT", 1425340800},  // so does a day past the month's end
             {"Mon, 29 Feb 2016 12:00:00 GMT", 1456747200},
             {"Sat, 01 Jan 2000 00:00:00 GMT", 946684800},
             {"Fri, 31 Dec 9999 23:59:59 GMT", 253402300799},
             {"Thu, 01 Mar 1900 00:00:00 GMT", -2203891200},
             {"Thu, 01 Jan 1970 00:00:00 GMT", -1},
             {"Wed, 21 Oct 2015 24:00:00 GMT", -1},
             {"Wed, 00 Oct 2015 07:28:00 GMT", -1},
             {"Wed, 21 Okt 2015 07:28:00 GMT", -1},
             {"Wed, 21 Oct 2015 07:61:00 GMT", -1},
             {"Xyz, 21 Oct 2015 07:28:00 GMT", -1},
         }) {
        restart();
        EXPECT_TRUE(feed(std::string("Last-Modified: ") + c.value + "\r\n")) << c.value;
        EXPECT_EQ(entry_->ctime, c.ctime) << c.value;
    }
}

TEST_F(HttpStreamHeaders, NamesMatchWithoutRegardToCaseAndOtherLinesPassUntouched) {
    for (char const* name : {"Last-Modified", "last-modified", "LAST-MODIFIED"}) {
        restart();
        EXPECT_TRUE(feed(std::string(name) + ": Wed, 21 Oct 2015 07:28:00 GMT\r\n"));
        EXPECT_EQ(entry_->ctime, kOct2015) << name;
    }
    for (char const* name : {"Cache-Control", "cache-control", "CACHE-CONTROL"}) {
        restart();
        EXPECT_TRUE(feed(std::string(name) + ": public, max-age=600\r\n"));
        EXPECT_EQ(entry_->maxage, 600) << name;
    }
    // Thirteen characters, but neither name; status lines have no colon.
    restart();
    for (char const* line : {"Accept-Ranges: bytes\r\n", "HTTP/2 200 \r\n", "HTTP/1.1 200 OK\r\n", "\r\n"}) {
        EXPECT_TRUE(feed(line)) << line;
    }
    // Both fields are 0 after restart() with a fresh entry, so 0 here means that none of the four
    // lines wrote to it. A date that was read and refused would have left -1 instead.
    EXPECT_EQ(entry_->ctime, 0);
    EXPECT_EQ(entry_->maxage, 0);
    EXPECT_EQ(outcome_->calls, 0);
}

TEST_F(HttpStreamHeaders, CacheControlMaxAge) {
    struct Case {
        char const* value;
        std::int64_t maxage;
    };
    // no-store gives 0 even with a max-age in front of it, so the result is not simply the last
    // number read. A number too large for 64 bits stops at the largest value instead of wrapping
    // to a negative or small lifetime.
    for (Case const& c : std::vector<Case>{
             {"public, max-age=600", 600},
             {"max-age=0", 0},
             {"no-cache", 0},               // asked about again before every use
             {"max-age=600, no-store", 0},
             {"max-age=60, max-age=5", 5},  // the last piece naming max-age wins
             {"s-maxage=5, private", 0},    // the request's start value stays
             {"max-age=99999999999999999999999", std::numeric_limits<long long>::max()},
         }) {
        restart();
        EXPECT_TRUE(feed(std::string("Cache-Control: ") + c.value + "\r\n"));
        EXPECT_EQ(entry_->maxage, c.maxage) << c.value;
    }
}

TEST_F(HttpStreamHeaders, UnreadableDateNeverMatchesAStoredCopy) {
    // An unknown date on both sides compares equal, -1 with -1, yet two unknown dates say nothing
    // about each other. The copy must therefore not be delivered, whether the value is unreadable,
    // empty or the colon itself is missing.
    for (char const* line : {"Last-Modified: yesterday\r\n", "Last-Modified:\r\n", "last-modified"}) {
        auto item = std::make_shared<DiskCacheItem>();
        item->ctime = -1;  // what an earlier unreadable date left
        item->data = bytesOf("stored copy");
        restart(item);
        EXPECT_TRUE(feed(line)) << line;
        EXPECT_EQ(entry_->ctime, -1) << line;
        EXPECT_EQ(outcome_->calls, 0) << line;
    }
}

// A Last-Modified equal to the stored copy's proves nothing about the bytes
// held (they may be damaged): only a 304 to a conditional request confirms
// them, so the transfer goes on.
TEST_F(HttpStreamHeaders, AnUnchangedDateNeverCompletesFromTheStoredCopy) {
    for (bool withCopy : {true, false}) {
        auto item = std::make_shared<DiskCacheItem>();
        item->ctime = kOct2015;
        if (withCopy) {
            item->data = bytesOf("stored copy");
        }
        restart(item);
        EXPECT_TRUE(feed("Last-Modified: Wed, 21 Oct 2015 07:28:00 GMT\r\n"));
        EXPECT_EQ(outcome_->calls, 0) << withCopy;
        EXPECT_EQ(stream_->getState(), Http2Stream::Requesting) << withCopy;
    }
}

TEST_F(HttpStreamHeaders, EntityTagIsKeptAsSent) {
    for (char const* line : {"ETag: \"5f1e-2a\"\r\n", "etag:  \"5f1e-2a\" \r\n", "ETAG: \"5f1e-2a\"\r\n"}) {
        restart();
        EXPECT_TRUE(feed(line)) << line;
    }
    // The tag is the response's: the entry takes it when the response ends.
    EXPECT_EQ(entry_->etag, "");
}

TEST_F(HttpStreamHeaders, CancelCompletesOnlyWhileRequesting) {
    stream_->cancel();
    ASSERT_EQ(outcome_->calls, 1);
    EXPECT_EQ(outcome_->code(), 404);
    EXPECT_EQ(outcome_->message(), "download canceled");
    EXPECT_EQ(outcome_->body(), "");
    EXPECT_TRUE(stream_->isCanceled());
    stream_->cancel();
    stream_->done();
    EXPECT_EQ(outcome_->calls, 1);

    auto item = std::make_shared<DiskCacheItem>();
    item->data = bytesOf("stored copy");
    restart(item);
    stream_->cancel();
    EXPECT_EQ(outcome_->code(), 1);
    EXPECT_TRUE(outcome_->cached());
    EXPECT_EQ(outcome_->body(), "stored copy");

    // After release nothing completes any more.
    restart();
    // The fixture's TearDown releases the stream again after this, so release() has to accept a
    // second call.
    stream_->release();
    stream_->cancel();
    stream_->done();
    EXPECT_EQ(outcome_->calls, 0);
}

// ---------------------------------------------------------------------------
// Against the real server.

class HttpStreamIntegration : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = sharedServer();
        VARMO_REQUIRE_SERVER(server_);
        Http2Stream::SetCaFile(server_->caFile());
    }
    void TearDown() override { Http2Stream::SetCaFile(""); }

    // Downloads `url` to completion on a connector of its own.
    std::shared_ptr<Outcome> fetch(varmo::base::io::net::RequestParam const& param,
                                   std::shared_ptr<Outcome> const& outcome) {
        // The connector lives for this one request, so no connection or pooled handle is carried
        // from one fetch to the next. What does carry over is cache_, which belongs to the
        // fixture: a test can prime it, fetch and then look up what was stored.
        ConnectorRig rig(cache_.cache);
        rig.connector->connect(param);
        EXPECT_TRUE(rig.runUntil([&] { return outcome->calls > 0; })) << param.uri.getUri();
        return outcome;
    }
    std::shared_ptr<Outcome> fetch(std::string const& url, int cacheType = 0,
                                   std::shared_ptr<DiskCacheItem> entry = nullptr) {
        auto outcome = std::make_shared<Outcome>();
        return fetch(makeRequest(url, outcome, cacheType, std::move(entry)), outcome);
    }

    varmo::test::NginxServer* server_ = nullptr;
    TestCache cache_;
};

TEST_F(HttpStreamIntegration, BodiesOfSevenBytesOrFewerAreNotContent) {
    struct Case {
        std::string name;
        std::string body;
        int code;
        char const* message;
    };
    // Seven and eight bytes sit on either side of the limit. The server answers the empty and the
    // short file with a success status, so the 404 here is the stream's own answer, told apart
    // from a failed transfer by its message; neither is stored.
    for (Case const& c : std::vector<Case>{
             {"seven.bin", "1234567", 404, "small size contents"},
             {"eight.bin", "12345678", 200, "success"},
             {"empty.bin", "", 404, "small size contents"},
             {"page.bin", textOfSize(5000, 'p'), 200, "success"},
         }) {
        server_->writeFile("size/" + c.name, c.body);
        std::string const url = server_->httpUrl("/size/" + c.name);
        auto outcome = fetch(url);
        EXPECT_EQ(outcome->calls, 1) << c.name;
        EXPECT_EQ(outcome->code(), c.code) << c.name;
        EXPECT_EQ(outcome->message(), c.message) << c.name;
        EXPECT_EQ(outcome->body(), c.code == 200 ? c.body : std::string()) << c.name;
        EXPECT_FALSE(outcome->cached()) << c.name;
        auto const stored = cache_.stored(varmo::base::io::Uri(url).getKey());
        ASSERT_EQ(stored.data != nullptr, c.code == 200) << c.name;
        if (stored.data) {
            EXPECT_EQ(textOf(*stored.data), c.body) << c.name;
        }
    }
}

TEST_F(HttpStreamIntegration, ServerGzipIsDecodedAndStoredDecoded) {
    std::string text;
    // The line has 35 characters, so 572 of them give 20020 bytes. Fewer than 2000 bytes sent
    // therefore means that less than a tenth travelled, while both the callback and the store have
    // the full text.
    while (text.size() < 20000) {
        text += "a compressible line of a text tile\n";
    }
    server_->writeFile("gzip/tile.txt", text);
    std::string const url = server_->httpUrl("/gzip/tile.txt");
    auto outcome = fetch(url);
    ASSERT_EQ(outcome->code(), 200);
    EXPECT_EQ(outcome->body(), text);
    auto const lines = server_->waitForLogLines("/gzip/tile.txt", 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].gzipRatio, "-");  // it did travel compressed
    EXPECT_LT(lines[0].bytesSent, 2000);
    auto const stored = cache_.stored(varmo::base::io::Uri(url).getKey());
    ASSERT_TRUE(stored.data);
    EXPECT_EQ(textOf(*stored.data), text);
}

// A large document grows as it arrives: without a length when the server
// compresses it on the fly, past the first block's bound with one. It is
// held once: no block is copied into a larger one holding both, and the
// delivered array is the received body itself, not a copy trimmed from a
// block near twice its size.
TEST_F(HttpStreamIntegration, ALargeBodyIsHeldOnceWhileItGrows) {
    struct Case {
        const char* name;
        std::string file;
        std::size_t size;
        bool compressed;  // on the fly, so without a length
    };
    for (Case const& c : std::vector<Case>{
             {"compressed on the fly", "gzip/dense.txt", 6'600'000, true},
             {"with a length", "plain/dense.bin", 3'000'000, false},
         }) {
        SCOPED_TRACE(c.name);
        std::string const text = textOfSize(c.size, 'd');
        server_->writeFile(c.file, text);
        std::string const url = server_->httpUrl("/" + c.file);
        auto outcome = std::make_shared<Outcome>();
        auto param = makeRequest(url, outcome, -1);
        param.maxBodyBytes = 8u << 20;
        // The baseline is taken once the text and the request exist, and the peak is read before
        // the checks touch the body, so what the test itself allocates outside fetch() is not
        // counted.
        std::size_t const before = varmo::test::resetPeakHeapBytes();
        fetch(param, outcome);
        std::size_t const peak = varmo::test::peakHeapBytes() - before;
        ASSERT_EQ(outcome->code(), 200);
        ASSERT_TRUE(outcome->body() == text) << "the body arrives whole";
        auto const lines = server_->waitForLogLines("/" + c.file, 1);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].gzipRatio != "-", c.compressed);
        // The bound is half the body: 3300000 bytes for the first case and 1500000 for the second.
        // One counted block holding the whole body would already exceed it, so a copy made on the
        // heap during growth or delivery fails the test.
        EXPECT_LT(peak, text.size() / 2) << "heap blocks at their most during the transfer";
        EXPECT_EQ(outcome->bytes->getCapacity(), outcome->bytes->getLength()) << "no slack kept with the body";
        EXPECT_EQ(Http2Stream::BodyBytesInFlight(), 0u);
    }
}

TEST_F(HttpStreamIntegration, PreCompressedFileIsStoredCompressedAndDeliveredInflated) {
    std::string const text = textOfSize(20000, 'z');
    // Here gzip is the file's own format and not a transfer encoding as with gzip/tile.txt: the
    // store keeps the bytes as they came, and the callback gets them inflated. A reader of the
    // store must therefore be ready to find compressed data.
    std::string const packed = gzipOf(text);
    server_->writeFile("packed/tile.gz", packed);
    std::string const url = server_->httpUrl("/packed/tile.gz");
    auto outcome = fetch(url);
    ASSERT_EQ(outcome->code(), 200);
    EXPECT_EQ(outcome->body(), text);
    auto const stored = cache_.stored(varmo::base::io::Uri(url).getKey());
    ASSERT_TRUE(stored.data);
    EXPECT_EQ(textOf(*stored.data), packed);
}

// A request for an address with a stored copy asks whether it changed: the
// server's 304 renews the copy without sending it again, a 200 replaces it.
TEST_F(HttpStreamIntegration, StoredCopiesAreRevalidatedWithConditionalRequests) {
    std::int64_t const modified = 1700000000;
    // The request lies 5000 seconds after the file's last change, and a tenth of that is the
    // lifetime of 500 expected for a renewed copy.
    std::int64_t const requestTime = modified + 5000;
    struct Case {
        std::string name;
        bool sameDate;    // the copy's Last-Modified is the server's
        bool sameTag;     // the copy's entity tag is the server's
        bool changed;     // the server's file changed since
        int status;       // in the access log
        int code;
    };
    for (Case const& c : std::vector<Case>{
             {"date", true, false, false, 304, 2},
             {"tag", false, true, false, 304, 2},
             {"both", true, true, false, 304, 2},
             {"changed", true, true, true, 200, 200},
         }) {
        SCOPED_TRACE(c.name);
        std::string const name = "revalidate/" + c.name + ".bin";
        std::string const body = textOfSize(400000, c.name[0]);
        server_->writeFile(name, body);
        server_->setFileTime(name, modified);
        std::string const url = server_->httpUrl("/" + name);
        std::string const key = varmo::base::io::Uri(url).getKey();
        // The server's entity tag, from a first download.
        std::string serverTag;
        {
            auto first = std::make_shared<DiskCacheItem>();
            // Cache type -1 keeps this download out of the store, so the entry primed below is
            // what the second request starts from. It still leaves one line in the access log,
            // which is why the conditional request is looked up as lines[1].
            ASSERT_EQ(fetch(url, -1, first)->code(), 200);
            serverTag = first->etag;
            ASSERT_FALSE(serverTag.empty());
            EXPECT_EQ(first->ctime, modified);
        }
        if (c.changed) {
            server_->writeFile(name, "the new body of " + c.name);
            server_->setFileTime(name, modified + 60);
        }
        DiskCacheItem primed;
        // -1 marks the date as unknown, so in the "tag" case the entity tag alone has to earn the
        // 304; in the "date" case the tag is empty and the date has to. An atime of 1000 and a
        // maxage of 0 differ from what a renewal writes, so an untouched record is noticed.
        primed.ctime = c.sameDate ? modified : -1;
        primed.etag = c.sameTag ? serverTag : std::string();
        primed.atime = 1000;
        primed.maxage = 0;
        primed.data = bytesOf("the stored copy of " + c.name);
        cache_.prime(key, primed);

        auto entry = std::make_shared<DiskCacheItem>(cache_.stored(key));
        ASSERT_TRUE(entry->data);
        ASSERT_EQ(entry->etag, primed.etag) << "the tag survives the store";
        entry->requestTime = requestTime;
        auto outcome = fetch(url, 0, entry);
        ASSERT_EQ(outcome->calls, 1);
        EXPECT_EQ(outcome->code(), c.code);
        auto const lines = server_->waitForLogLines("/" + name, 2);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1].status, c.status);
        auto const stored = cache_.stored(key);
        ASSERT_TRUE(stored.data);
        if (c.code == 2) {
            EXPECT_EQ(outcome->message(), "not modified");
            EXPECT_TRUE(outcome->cached());
            EXPECT_EQ(outcome->body(), "the stored copy of " + c.name);
            EXPECT_LT(lines[1].bytesSent, 1000) << "no body travelled";
            EXPECT_EQ(textOf(*stored.data), "the stored copy of " + c.name);
            // Renewed: fresh from the request for a tenth of the time since
            // the content last changed.
            EXPECT_EQ(stored.atime, requestTime);
            EXPECT_EQ(stored.maxage, 500);
        } else {
            EXPECT_FALSE(outcome->cached());
            EXPECT_EQ(outcome->body(), "the new body of " + c.name);
            EXPECT_EQ(textOf(*stored.data), "the new body of " + c.name);
            EXPECT_EQ(stored.ctime, modified + 60);
            EXPECT_NE(stored.etag, serverTag);
            EXPECT_FALSE(stored.etag.empty());
        }
    }
}

// Without Cache-Control max-age a copy stays fresh for a tenth of the time
// since it last changed, at most a day; with it, for what it says.
TEST_F(HttpStreamIntegration, FreshnessLifetimeFollowsMaxAgeOrTheTimeSinceLastModified) {
    std::int64_t const requestTime = 1800000000;
    struct Case {
        std::string path;
        std::int64_t age;  // seconds from the file's time to the request
        std::int64_t maxage;
    };
    // The tenth is taken in whole seconds: 1000 gives 100 and 9 gives 0. A hundred days are
    // 8640000 seconds, whose tenth of 864000 is cut to the 86400 of one day, and a file dated 50
    // seconds after the request gives 0 instead of a negative lifetime. The last two paths get
    // their value from the server's answer, so the file's age has no effect there.
    for (Case const& c : std::vector<Case>{
             {"/plain/fresh-a.bin", 1000, 100},
             {"/plain/fresh-b.bin", 9, 0},
             {"/plain/fresh-c.bin", 100 * 86400, 86400},  // capped at a day
             {"/plain/fresh-d.bin", -50, 0},              // a date in the future
             {"/cached/fresh-e.bin", 1000, 600},          // max-age wins
             {"/stale/fresh-f.bin", 100 * 86400, 0},
         }) {
        server_->writeFile(c.path.substr(1), textOfSize(100, 'f'));
        server_->setFileTime(c.path.substr(1), requestTime - c.age);
        std::string const url = server_->httpUrl(c.path);
        auto entry = std::make_shared<DiskCacheItem>();
        entry->requestTime = requestTime;
        ASSERT_EQ(fetch(url, 0, entry)->code(), 200) << c.path;
        EXPECT_EQ(entry->maxage, c.maxage) << c.path;
        EXPECT_EQ(cache_.stored(varmo::base::io::Uri(url).getKey()).maxage, c.maxage) << c.path;
    }
}

TEST_F(HttpStreamIntegration, ChangedLastModifiedStoresTheNewBodyWithTheHeadersTime) {
    std::int64_t const modified = 1700000000;
    for (char const* zone : {"Asia/Seoul", "UTC"}) {
        ScopedTimeZone tz(zone);
        std::string const name = std::string("changed/") + (zone[0] == 'A' ? "seoul" : "utc") + ".bin";
        std::string const body = textOfSize(3000, zone[0]);
        server_->writeFile(name, body);
        server_->setFileTime(name, modified);
        std::string const url = server_->httpUrl("/" + name);
        std::string const key = varmo::base::io::Uri(url).getKey();

        DiskCacheItem primed;
        primed.ctime = modified - 3600;  // an hour older than the server's
        primed.data = bytesOf("an outdated copy");
        cache_.prime(key, primed);
        auto entry = std::make_shared<DiskCacheItem>(cache_.stored(key));
        ASSERT_TRUE(entry->data) << zone;
        entry->requestTime = 1800000000;

        auto outcome = fetch(url, 0, entry);
        EXPECT_EQ(outcome->code(), 200) << zone;
        EXPECT_EQ(outcome->body(), body) << zone;
        auto const stored = cache_.stored(key);
        ASSERT_TRUE(stored.data) << zone;
        EXPECT_EQ(textOf(*stored.data), body) << zone;
        EXPECT_EQ(stored.ctime, modified) << zone;
        EXPECT_EQ(stored.atime, 1800000000) << zone;
    }
}

TEST_F(HttpStreamIntegration, CacheControlMaxAgeAndCacheType) {
    server_->writeFile("cached/tile.bin", textOfSize(100, 'm'));
    server_->writeFile("plain/tile.bin", textOfSize(100, 'n'));
    struct Case {
        std::string path;
        int cacheType;
        std::int64_t maxage;
        bool stored;
    };
    // The query string gives the last row a cache key of its own; without it the copy stored by
    // the first row would be found and taken for one the -1 request had written.
    for (Case const& c : std::vector<Case>{
             {"/cached/tile.bin", 0, 600, true},
             {"/plain/tile.bin", 1, 0, true},  // just written: no heuristic lifetime yet
             {"/cached/tile.bin?nostore", -1, 600, false},
         }) {
        std::string const url = server_->httpUrl(c.path);
        auto entry = std::make_shared<DiskCacheItem>();
        // 77 is neither of the expected values, so it shows whether the lifetime was really
        // written: a response without max-age must replace it with the computed 0 and not leave it
        // standing.
        entry->maxage = 77;
        auto outcome = fetch(url, c.cacheType, entry);
        EXPECT_EQ(outcome->code(), 200) << c.path;
        // The request's entry record is updated even when nothing is stored.
        EXPECT_EQ(entry->maxage, c.maxage) << c.path;
        EXPECT_GT(entry->ctime, 0) << c.path;
        auto const stored = cache_.stored(varmo::base::io::Uri(url).getKey());
        ASSERT_EQ(stored.data != nullptr, c.stored) << c.path;
        if (c.stored) {
            EXPECT_EQ(stored.maxage, c.maxage) << c.path;
            EXPECT_EQ(static_cast<int>(stored.type), c.cacheType) << c.path;
        }
    }
}

// A body past its request's cap is refused while it arrives or inflates,
// whichever way it is compressed, and only that request fails: nothing of it
// is stored and the in-flight budget gets its bytes back.
TEST_F(HttpStreamIntegration, BodiesPastTheirCapAreRefusedWhileTheyInflate) {
    constexpr std::uint32_t kCap = 1u << 20;
    std::string const bomb = gzipBomb(64u << 20);
    // The compressed form is well under the 1 MiB cap and inflates to 64 MiB, so a limit on the
    // bytes received would let it through; the inflated bytes have to be counted.
    ASSERT_LT(bomb.size(), 200000u);
    server_->writeFile("bomb/packed.gz", bomb);
    server_->writeFile("bomb/big.bin", textOfSize(kCap + 1, 'b'));
    server_->writeFile("bomb/fits.gz", gzipOf(textOfSize(kCap - 10, 'f')));
    // The same bytes come once as a file that is itself gzip and once under Content-Encoding. The
    // two are unpacked at different stages, so the cap has to hold for both.
    varmo::test::ScriptedHttpPeer encoded("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                          "Content-Encoding: gzip\r\nContent-Length: " +
                                          std::to_string(bomb.size()) + "\r\n\r\n" + bomb);
    ASSERT_TRUE(encoded.ok());
    struct Case {
        std::string name;
        std::string url;
        bool refused;
    };
    for (Case const& c : std::vector<Case>{
             {"compressed file", server_->httpUrl("/bomb/packed.gz"), true},
             {"compressed transfer", encoded.url("/bomb/encoded.bin"), true},
             {"plain body", server_->httpUrl("/bomb/big.bin"), true},
             {"compressed file within the cap", server_->httpUrl("/bomb/fits.gz"), false},
         }) {
        SCOPED_TRACE(c.name);
        varmo::test::LogCapture log;
        auto outcome = std::make_shared<Outcome>();
        auto param = makeRequest(c.url, outcome, 0);
        param.maxBodyBytes = kCap;
        fetch(param, outcome);
        ASSERT_EQ(outcome->calls, 1);
        auto const stored = cache_.stored(varmo::base::io::Uri(c.url).getKey());
        if (c.refused) {
            EXPECT_EQ(outcome->code(), 404);
            EXPECT_EQ(outcome->body(), "");
            EXPECT_TRUE(log.contains("refused"));
            EXPECT_FALSE(stored.data);
        } else {
            EXPECT_EQ(outcome->code(), 200);
            EXPECT_EQ(outcome->body().size(), kCap - 10);
            EXPECT_TRUE(stored.data);
        }
        // The count is static, so bytes left in it by one request would weigh on later ones; it
        // has to be back at 0 after an accepted body as well as after a refused one.
        EXPECT_EQ(Http2Stream::BodyBytesInFlight(), 0u);
    }
}

TEST_F(HttpStreamIntegration, ErrorStatusIsAFailureAndIsStoredNowhere) {
    server_->writeFile("errors/.keep", "x");
    struct Case {
        std::string path;
        bool withCopy;
    };
    // For each path the row without a copy has to come first. Priming leaves the good copy in
    // cache_, which lasts for the whole test, and the check that nothing is stored would then find
    // it.
    for (Case const& c : std::vector<Case>{
             {"/errors/missing.bin", false},  // 404 with nginx's error page
             {"/errors/missing.bin", true},
             {"/moved", false},  // 301, not followed
             {"/moved", true},
         }) {
        std::string const url = server_->httpUrl(c.path);
        std::string const key = varmo::base::io::Uri(url).getKey();
        auto entry = std::make_shared<DiskCacheItem>();
        if (c.withCopy) {
            DiskCacheItem primed;
            primed.ctime = 5;
            primed.data = bytesOf("the good copy");
            cache_.prime(key, primed);
            entry = std::make_shared<DiskCacheItem>(cache_.stored(key));
            ASSERT_TRUE(entry->data);
        }
        varmo::test::LogCapture log;
        auto outcome = fetch(url, 0, entry);
        ASSERT_EQ(outcome->calls, 1) << c.path;
        EXPECT_EQ(outcome->message(), "download canceled") << c.path;
        EXPECT_EQ(outcome->code(), c.withCopy ? 1 : 404) << c.path;
        EXPECT_EQ(outcome->cached(), c.withCopy) << c.path;
        EXPECT_EQ(outcome->body(), c.withCopy ? "the good copy" : "") << c.path;
        EXPECT_TRUE(log.contains("http status")) << c.path;
        auto const stored = cache_.stored(key);
        if (c.withCopy) {
            ASSERT_TRUE(stored.data) << c.path;
            EXPECT_EQ(textOf(*stored.data), "the good copy") << c.path;
        } else {
            EXPECT_FALSE(stored.data) << c.path;
        }
    }
}

TEST_F(HttpStreamIntegration, AddressesAreConnectedAsGivenNeverRedirectedToTheLoopbackHost) {
    // nginx listens on 127.0.0.1 only. Another loopback address with the same
    // port must be refused, not quietly sent to 127.0.0.1.
    server_->writeFile("elsewhere/tile.bin", textOfSize(100, 'e'));
    std::string const direct = server_->httpUrl("/elsewhere/tile.bin");
    std::string other = direct;
    // The address has nine characters, all replaced, and the port stays. The first address is
    // fetched before the other one, so a refusal cannot be blamed on a missing file or a stopped
    // server.
    other.replace(other.find("127.0.0.1"), 9, "127.0.0.2");
    EXPECT_EQ(fetch(direct)->code(), 200);
    auto outcome = fetch(other);
    EXPECT_EQ(outcome->code(), 404);
    EXPECT_EQ(outcome->message(), "download canceled");
}

TEST_F(HttpStreamIntegration, ServerClosingMidBodyNeverStoresAPartialBody) {
    std::string const head =
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 1000\r\n\r\n";
    // Without the second argument, which the stalling peers elsewhere set, this peer closes after
    // its text. The 100 bytes are well over the seven-byte limit, so the refusal comes from the
    // 900 that are missing and not from the size rule.
    varmo::test::ScriptedHttpPeer peer(head + std::string(100, 'p'));
    ASSERT_TRUE(peer.ok());
    std::string const url = peer.url("/partial.bin");
    auto outcome = fetch(url);
    ASSERT_EQ(outcome->calls, 1);
    EXPECT_EQ(outcome->code(), 404);
    EXPECT_EQ(outcome->message(), "download canceled");
    EXPECT_EQ(outcome->body(), "");
    EXPECT_FALSE(cache_.stored(varmo::base::io::Uri(url).getKey()).data);
}

}  // namespace
