/*
 * Compares Sha256Hex with fixed digests, then with the output of sha256sum for the same
 * pseudo-random bytes.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/ChildProcess.h"
#include "varmo/base/toolkit/Sha256.h"

namespace {

using varmo::base::toolkit::Sha256Hex;

TEST(Sha256, PublishedVectors) {
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // A million bytes fill exactly 15625 blocks of 64, so the padding gets a block of its own.
    EXPECT_EQ(Sha256Hex(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// Every padding case (one or two closing blocks, several whole blocks) against
// the system's own tool.
TEST(Sha256, AgreesWithTheSystemToolAtEveryTailLength) {
    std::mt19937 random(11);
    // Padding adds one marker byte and an eight-byte length: 55 + 1 + 8 = 64 still fits one block,
    // while 56 needs a second.
    for (std::size_t length : {0, 1, 2, 31, 32, 54, 55, 56, 57, 63, 64, 65, 100, 118, 119, 120, 127, 128, 129, 191, 192,
                               193, 1000}) {
        std::string text(length, '\0');
        for (auto& c : text) {
            c = static_cast<char>(random());
        }
        auto const result = varmo::test::runProcess({"sha256sum"}, text);
        ASSERT_EQ(result.exitCode, 0);
        // The tool prints a file name after the 64 hex digits.
        EXPECT_EQ(Sha256Hex(text), result.out.substr(0, 64)) << length;
    }
}

}  // namespace
