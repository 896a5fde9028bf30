#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/ScopedTempDir.h"
#include "varmo/base/compression/Zip.h"
#include "varmo/base/container/ByteArray.h"

namespace {

using varmo::base::compression::Zip;
using varmo::base::container::ByteArray;
using varmo::test::LogCapture;
using Bytes = std::vector<unsigned char>;

std::shared_ptr<ByteArray> arrayOf(Bytes const& bytes) {
    auto array = std::make_shared<ByteArray>(static_cast<unsigned>(bytes.size()));
    if (!bytes.empty()) {
        array->writeBuffer(bytes.data(), static_cast<unsigned>(bytes.size()));
    }
    array->setPosition(0);
    return array;
}

Bytes contentsOf(ByteArray const& array) { return Bytes(array.getBegin(), array.getBegin() + array.getLength()); }

Bytes randomBytes(std::size_t n, unsigned seed) {
    Bytes out(n);
    std::mt19937 random(seed);
    for (auto& b : out) {
        b = static_cast<unsigned char>(random());
    }
    return out;
}

// About 100:1 under deflate: runs of 300 equal bytes of random value.
Bytes repetitiveBytes(std::size_t n) {
    Bytes out(n);
    std::mt19937 random(99);
    unsigned char value = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i % 300 == 0) {
            value = static_cast<unsigned char>(random());
        }
        out[i] = value;
    }
    return out;
}

// Reference streams from zlib itself, independent of Zip.
Bytes zlibCompress(Bytes const& data, int level = Z_DEFAULT_COMPRESSION) {
    uLongf size = compressBound(data.size());
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, data.data(), data.size(), level), Z_OK);
    out.resize(size);
    return out;
}

Bytes zlibUncompress(Bytes const& stream, std::size_t expected) {
    Bytes out(expected + 1);
    uLongf size = out.size();
    EXPECT_EQ(uncompress(out.data(), &size, stream.data(), stream.size()), Z_OK);
    out.resize(size);
    return out;
}

Bytes gzipWithZlib(Bytes const& data) {
    z_stream strm{};
    EXPECT_EQ(deflateInit2(&strm, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes out(deflateBound(&strm, data.size()) + 32);
    strm.next_in = const_cast<unsigned char*>(data.data());
    strm.avail_in = static_cast<uInt>(data.size());
    strm.next_out = out.data();
    strm.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&strm, Z_FINISH), Z_STREAM_END);
    out.resize(strm.total_out);
    deflateEnd(&strm);
    return out;
}

TEST(Zip, CheckHeaderNeedsThirtyBytesAndAKnownMagic) {
    struct Case {
        const char* name;
        Bytes head;
        std::size_t length;
        bool expected;
    };
    std::vector<Case> const cases = {
        {"gzip 30", {0x1F, 0x8B}, 30, true},
        {"gzip 29", {0x1F, 0x8B}, 29, false},
        {"zlib 78 01", {0x78, 0x01}, 30, true},
        {"zlib 78 9C", {0x78, 0x9C}, 40, true},
        {"zlib 78 DA", {0x78, 0xDA}, 30, true},
        {"zlib 78 DA short", {0x78, 0xDA}, 29, false},
        {"zlib 78 5E (not taken)", {0x78, 0x5E}, 30, false},
        {"gzip magic swapped", {0x8B, 0x1F}, 30, false},
        {"png", {0x89, 0x50}, 64, false},
        {"empty", {}, 0, false},
    };
    for (auto const& c : cases) {
        Bytes bytes(c.length, 0x20);
        std::copy(c.head.begin(), c.head.end(), bytes.begin());
        auto array = arrayOf(bytes);
        if (c.length > 7) {
            array->setPosition(7);
        }
        EXPECT_EQ(Zip::CheckHeader(array.get()), c.expected) << c.name;
        EXPECT_EQ(array->getPosition(), c.length > 7 ? 7u : 0u) << c.name;
    }
    EXPECT_FALSE(Zip::CheckHeader(nullptr));
}

TEST(Zip, CheckAndUncompressReturnsPlainDataItself) {
    auto plain = arrayOf(Bytes(100, 'a'));
    plain->setPosition(10);
    EXPECT_EQ(Zip::CheckAndUncompress(plain), plain);
    EXPECT_EQ(plain->getPosition(), 10u);
    // A valid stream shorter than the header check's 30 bytes passes through too.
    auto shortStream = arrayOf(zlibCompress(Bytes{'h', 'i'}));
    ASSERT_LT(shortStream->getLength(), 30u);
    EXPECT_EQ(Zip::CheckAndUncompress(shortStream), shortStream);
    std::shared_ptr<ByteArray> none;
    EXPECT_EQ(Zip::CheckAndUncompress(none), nullptr);
}

TEST(Zip, CheckAndUncompressInflatesZlibAndGzipFromTheStart) {
    Bytes const data = randomBytes(3000, 1);
    for (Bytes const& stream : {zlibCompress(data), gzipWithZlib(data)}) {
        auto array = arrayOf(stream);
        array->setPosition(5);  // ignored: the stream is read from byte 0
        auto out = Zip::CheckAndUncompress(array);
        ASSERT_NE(out, array);
        EXPECT_EQ(out->getPosition(), 0u);
        EXPECT_EQ(contentsOf(*out), data);
    }
}

TEST(Zip, RoundTripAgainstZlib) {
    struct Case {
        const char* name;
        Bytes data;
    };
    std::vector<Case> const cases = {
        {"empty", {}},
        {"one byte", {42}},
        {"ten bytes", randomBytes(10, 2)},
        {"one window less one", randomBytes(16383, 3)},
        {"one window", randomBytes(16384, 4)},
        {"one window and one", randomBytes(16385, 5)},
        {"random 1 MiB", randomBytes(1 << 20, 6)},
        {"100:1 4 MiB", repetitiveBytes(4 << 20)},
    };
    for (auto const& c : cases) {
        for (int level : {1, 6, 9}) {
            auto source = arrayOf(c.data);
            auto compressed = Zip::Compress(source.get(), level);
            ASSERT_GT(compressed->getLength(), 0u) << c.name;
            EXPECT_EQ(source->getPosition(), source->getLength()) << c.name;
            // An independent inflater reads what Compress made...
            EXPECT_EQ(zlibUncompress(contentsOf(*compressed), c.data.size()), c.data) << c.name << " level " << level;
            // ...and Uncompress reads it back.
            compressed->setPosition(0);
            auto restored = Zip::Uncompress(compressed.get());
            EXPECT_EQ(contentsOf(*restored), c.data) << c.name << " level " << level;
            EXPECT_EQ(restored->getPosition(), restored->getLength());
        }
        // What zlib made, Uncompress reads.
        auto reference = arrayOf(zlibCompress(c.data));
        EXPECT_EQ(contentsOf(*Zip::Uncompress(reference.get())), c.data) << c.name;
    }
    auto source = arrayOf(randomBytes(100, 8));
    EXPECT_EQ(Zip::Compress(source.get(), 42)->getLength(), 0u) << "no such level";
    EXPECT_EQ(Zip::Compress(nullptr, 6)->getLength(), 0u);
    EXPECT_EQ(Zip::Uncompress(nullptr)->getLength(), 0u);
}

TEST(Zip, UncompressStartsAtThePosition) {
    Bytes const data = randomBytes(500, 9);
    Bytes input = {'j', 'u', 'n', 'k'};
    Bytes const stream = zlibCompress(data);
    input.insert(input.end(), stream.begin(), stream.end());
    input.insert(input.end(), {'t', 'a', 'i', 'l'});  // bytes after the end are not read
    auto array = arrayOf(input);
    array->setPosition(4);
    EXPECT_EQ(contentsOf(*Zip::Uncompress(array.get())), data);
}

TEST(Zip, DamagedStreamsGiveAnEmptyArray) {
    Bytes const data = randomBytes(100000, 10);
    Bytes const zlib = zlibCompress(data);
    Bytes const gzip = gzipWithZlib(data);
    auto cut = [](Bytes b, std::size_t n) {
        b.resize(n);
        return b;
    };
    auto flip = [](Bytes b, std::size_t at) {
        b[at] ^= 0x55;
        return b;
    };
    struct Case {
        const char* name;
        Bytes stream;
    };
    std::vector<Case> const cases = {
        {"zlib cut in half", cut(zlib, zlib.size() / 2)},
        {"zlib without its last checksum byte", cut(zlib, zlib.size() - 1)},
        {"zlib header only", cut(zlib, 2)},
        {"zlib checksum wrong", flip(zlib, zlib.size() - 1)},
        {"zlib body damaged", flip(zlib, zlib.size() / 3)},
        {"gzip cut", cut(gzip, gzip.size() - 4)},
        {"gzip crc wrong", flip(gzip, gzip.size() - 6)},
        {"not compressed", Bytes(64, 0x78)},
        {"nothing", {}},
    };
    LogCapture log;
    for (auto const& c : cases) {
        auto array = arrayOf(c.stream);
        EXPECT_EQ(Zip::Uncompress(array.get())->getLength(), 0u) << c.name;
        if (c.stream.size() >= 30 && Zip::CheckHeader(array.get())) {
            auto out = Zip::CheckAndUncompress(array);
            EXPECT_NE(out, array) << c.name;
            EXPECT_EQ(out->getLength(), 0u) << c.name;
        }
    }
    EXPECT_GE(log.count("inflate failed"), cases.size());
}

TEST(Zip, OutputCapIsExact) {
    Bytes const data = repetitiveBytes(3 << 20);  // grows several times from its first guess
    auto stream = arrayOf(zlibCompress(data));
    LogCapture log;
    struct Case {
        unsigned int cap;
        bool fits;
    };
    for (Case c : {Case{static_cast<unsigned>(data.size()), true}, Case{static_cast<unsigned>(data.size()) + 1, true},
                   Case{static_cast<unsigned>(data.size()) - 1, false}, Case{16384, false}, Case{0, false}}) {
        stream->setPosition(0);
        auto out = Zip::Uncompress(stream.get(), c.cap);
        if (c.fits) {
            EXPECT_EQ(contentsOf(*out), data) << c.cap;
        } else {
            EXPECT_EQ(out->getLength(), 0u) << c.cap;
            EXPECT_TRUE(log.contains("inflated data exceeds " + std::to_string(c.cap) + " bytes")) << c.cap;
        }
    }
}

// A deflate stream of `size` zero bytes, made without holding them all.
Bytes zerosStream(std::size_t size) {
    z_stream strm{};
    EXPECT_EQ(deflateInit(&strm, 1), Z_OK);
    Bytes const block(1 << 20, 0);
    Bytes out;
    Bytes window(1 << 16);
    std::size_t left = size;
    int flush = Z_NO_FLUSH;
    do {
        std::size_t const n = std::min(left, block.size());
        left -= n;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        strm.next_in = const_cast<unsigned char*>(block.data());
        strm.avail_in = static_cast<uInt>(n);
        do {
            strm.next_out = window.data();
            strm.avail_out = static_cast<uInt>(window.size());
            deflate(&strm, flush);
            out.insert(out.end(), window.data(), window.data() + (window.size() - strm.avail_out));
        } while (strm.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&strm);
    return out;
}

TEST(ZipSlow, SmallHostileBodyStopsAtTheDefaultCap) {
    auto bomb = arrayOf(zerosStream(std::size_t{Zip::kMaxUncompressedSize} + 1));
    EXPECT_LT(bomb->getLength(), 2u << 20) << "a small body";
    LogCapture log;
    auto out = Zip::CheckAndUncompress(bomb);
    EXPECT_EQ(out->getLength(), 0u);
    EXPECT_TRUE(log.contains("inflated data exceeds"));
}

class ZipIntegration : public ::testing::Test {
protected:
    // `gzip -c` of `data` with extra options, read back whole.
    Bytes gzipCli(Bytes const& data, std::vector<std::string> options) {
        std::string const path = dir.file("input.bin");
        {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        }
        std::vector<std::string> argv = {"gzip", "-c"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(path);
        auto result = varmo::test::runProcess(argv);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return Bytes(result.out.begin(), result.out.end());
    }

    varmo::test::ScopedTempDir dir;
};

TEST_F(ZipIntegration, InflatesWhatTheGzipToolWrites) {
    std::string text;
    for (int i = 0; i < 20000; ++i) {
        text += "{\"id\":" + std::to_string(i) + ",\"name\":\"road " + std::to_string(i % 97) + "\"}\n";
    }
    struct Case {
        const char* name;
        Bytes data;
        std::vector<std::string> options;
    };
    std::vector<Case> const cases = {
        {"text, fastest, no name", Bytes(text.begin(), text.end()), {"-1", "-n"}},
        {"text, best, with name", Bytes(text.begin(), text.end()), {"-9"}},  // header carries the file name
        {"random", randomBytes(200000, 11), {"-n"}},
        {"100:1", repetitiveBytes(2 << 20), {"-6"}},
    };
    for (auto const& c : cases) {
        auto array = arrayOf(gzipCli(c.data, c.options));
        ASSERT_TRUE(Zip::CheckHeader(array.get())) << c.name;
        auto out = Zip::CheckAndUncompress(array);
        EXPECT_EQ(out->getPosition(), 0u);
        EXPECT_EQ(contentsOf(*out), c.data) << c.name;
    }
}

TEST_F(ZipIntegration, TruncatedGzipToolOutputGivesAnEmptyArray) {
    Bytes stream = gzipCli(randomBytes(50000, 12), {"-n"});
    stream.resize(stream.size() - 8);  // the CRC and length trailer
    auto array = arrayOf(stream);
    EXPECT_EQ(Zip::CheckAndUncompress(array)->getLength(), 0u);
}

}  // namespace
