/*
 * Checks Base64 encoding and decoding against fixed strings, round trips and malformed input.
 * Results come back as byte arrays, which textOf turns into strings so that zero bytes and lengths
 * can be compared too. Encoded output carries a terminating zero inside its length, and decoding
 * stops at such a byte, so an encoded array can be fed straight back to the decoder.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "varmo/base/container/ByteArray.h"
#include "varmo/base/toolkit/Base64.h"

namespace {

using varmo::base::container::ByteArray;
using varmo::base::toolkit::Base64;

// Reads from the start of the buffer for the full length, whatever the position; the explicit
// length keeps embedded zero bytes.
std::string textOf(std::shared_ptr<ByteArray> const& array) {
    return std::string(reinterpret_cast<const char*>(array->getBegin()), array->getLength());
}

TEST(Base64, StandardTestVectors) {
    struct Case {
        std::string plain, encoded;
    };
    std::vector<Case> const vectors = {{"", ""},         {"f", "Zg=="},       {"fo", "Zm8="},
                                       {"foo", "Zm9v"},  {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                                       {"foobar", "Zm9vYmFy"}};
    for (auto const& v : vectors) {
        SCOPED_TRACE(v.plain);
        auto encoded = Base64::Encode(v.plain);
        // The length counts the terminating zero byte.
        EXPECT_EQ(textOf(encoded), v.encoded + std::string(1, '\0'));
        EXPECT_EQ(encoded->getPosition(), 0u);

        auto decoded = Base64::Decode(v.encoded);
        EXPECT_EQ(textOf(decoded), v.plain);
        // Capacity follows the encoded size, not the result: "Zg==" yields one byte in a capacity
        // of 12.
        EXPECT_EQ(decoded->getCapacity(), v.encoded.size() * 3);
    }
    EXPECT_EQ(textOf(Base64::Encode("abc", 3)), std::string("YWJj\0", 5));
}

TEST(Base64, EveryByteValueRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    // The lengths leave remainders 1, 0 and 2 when divided by 3, so each padding form is covered.
    for (std::size_t cut : {256u, 255u, 254u}) {
        std::string const plain = all.substr(0, cut);
        auto encoded = Base64::Encode(plain.data(), static_cast<int>(plain.size()));
        // Decoding straight from the array stops at its zero byte.
        EXPECT_EQ(textOf(Base64::Decode(*encoded)), plain) << cut;
    }
}

TEST(Base64, BytesOutsideTheAlphabetCountAs63) {
    // '/' is 63; high bytes must take the same path as other strangers rather
    // than index outside the table.
    std::string const expected = textOf(Base64::Decode("////"));
    ASSERT_EQ(expected, "\xFF\xFF\xFF");
    for (std::string const text : {"\xC3\xA9\x80\xFF", "!!!!", "\xFF\xFE\xFD\xFC"}) {
        EXPECT_EQ(textOf(Base64::Decode(text)), expected);
    }
}

TEST(Base64, DecodeUsesWholeGroupsUpToAZeroByte) {
    EXPECT_EQ(textOf(Base64::Decode("YWJjZA")), "abc");  // short last group ignored
    // The explicit 9 keeps the zero and the valid group after it in the string; otherwise the
    // constructor would cut it there.
    EXPECT_EQ(textOf(Base64::Decode(std::string("YWJj\0ZGVm", 9))), "abc");

    // From the array's position on, capacity three times its length.
    std::string const stored = "xxYWJjZGVm";
    ByteArray array(stored.size());
    array.writeBuffer(stored.data(), static_cast<unsigned int>(stored.size()));
    // Skips "xx"; the capacity checked below still counts all 10 stored bytes, giving 30 rather
    // than 24.
    array.setPosition(2);
    auto decoded = Base64::Decode(array);
    EXPECT_EQ(textOf(decoded), "abcdef");
    EXPECT_EQ(decoded->getCapacity(), stored.size() * 3);
}

}  // namespace
