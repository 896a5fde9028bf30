/*
 * Checks a byte buffer that keeps one position shared by reads and writes, a length marking the
 * written data and a fixed capacity. Tables of small lambdas drive the typed round trips and the
 * bounds failures, while separate tests cover buffer ownership, growth, copying between arrays,
 * alignment and endian helpers. Since writing moves the same position that reading uses, tests
 * rewind before reading back. Bounds failures are expected as one exception type with one message,
 * checked by expectOverflow.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "varmo/base/container/ByteArray.h"

namespace {

using varmo::base::container::ByteArray;

// Copies from the start up to the length and ignores the position, so contents can be inspected
// without disturbing the array.
std::vector<unsigned char> bytesOf(ByteArray const& array) {
    return std::vector<unsigned char>(array.getBegin(), array.getBegin() + array.getLength());
}

// Runs `op` and checks it fails with the array's one error.
void expectOverflow(std::function<void()> const& op) {
    // Only std::out_of_range is caught; another exception type leaves this helper and fails the
    // calling test.
    try {
        op();
        ADD_FAILURE() << "no exception";
    } catch (std::out_of_range const& e) {
        EXPECT_STREQ(e.what(), "buffer overflow");
    }
}

// One typed value: how to write it, the bytes it must produce (native order,
// little-endian on every target) and how to read and check it back.
struct TypedCase {
    const char* name;
    std::function<void(ByteArray&)> write;
    // The size of this vector also serves as the expected position after the write and after the
    // read.
    std::vector<unsigned char> bytes;
    std::function<void(ByteArray&)> readAndCheck;
};

// The table is used twice, with each entry in its own array and then with all of them in one, so
// an entry must read exactly the bytes it wrote and must not rely on an absolute position.
std::vector<TypedCase> typedCases() {
    return {
        {"int8",
         [](ByteArray& a) { a.writeInt8(static_cast<char>(-2)); },
         {0xFE},
         [](ByteArray& a) { EXPECT_EQ(a.readInt8(), -2); }},
        {"uint8",
         [](ByteArray& a) { a.writeUint8(0xFE); },
         {0xFE},
         [](ByteArray& a) { EXPECT_EQ(a.readUint8(), 0xFE); }},
        {"int16",
         [](ByteArray& a) { a.writeInt16(-2); },
         {0xFE, 0xFF},
         [](ByteArray& a) { EXPECT_EQ(a.readInt16(), -2); }},
        {"uint16",
         [](ByteArray& a) { a.writeUint16(0xBEEF); },
         {0xEF, 0xBE},
         [](ByteArray& a) { EXPECT_EQ(a.readUint16(), 0xBEEF); }},
        {"int32",
         [](ByteArray& a) { a.writeInt32(std::numeric_limits<int>::min()); },
         {0, 0, 0, 0x80},
         [](ByteArray& a) { EXPECT_EQ(a.readInt32(), std::numeric_limits<int>::min()); }},
        {"uint32",
         [](ByteArray& a) { a.writeUint32(0x01020304u); },
         {4, 3, 2, 1},
         [](ByteArray& a) { EXPECT_EQ(a.readUint32(), 0x01020304u); }},
        {"float32",
         [](ByteArray& a) { a.writeFloat32(1.0f); },
         {0, 0, 0x80, 0x3F},
         [](ByteArray& a) { EXPECT_EQ(a.readFloat32(), 1.0f); }},
        {"float32_nan_bits",
         [](ByteArray& a) { a.writeFloat32(std::nanf("")); },
         {0, 0, 0xC0, 0x7F},
         [](ByteArray& a) { EXPECT_TRUE(std::isnan(a.readFloat32())); }},
        {"int64",
         [](ByteArray& a) { a.writeInt64(-1LL); },
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         [](ByteArray& a) { EXPECT_EQ(a.readInt64(), -1LL); }},
        {"uint64",
         [](ByteArray& a) { a.writeUint64(0x0102030405060708ULL); },
         {8, 7, 6, 5, 4, 3, 2, 1},
         [](ByteArray& a) { EXPECT_EQ(a.readUint64(), 0x0102030405060708ULL); }},
        {"float64",
         [](ByteArray& a) { a.writeFloat64(-2.5); },
         {0, 0, 0, 0, 0, 0, 0x04, 0xC0},
         [](ByteArray& a) { EXPECT_EQ(a.readFloat64(), -2.5); }},
        {"utf8",
         [](ByteArray& a) { a.writeUTF8("h\xC3\xA9"); },
         {3, 0, 'h', 0xC3, 0xA9},
         [](ByteArray& a) {
             // The prefix is 3, not 2, because it counts bytes and the accented letter takes two
             // of them.
             std::string out;
             a.readUTF8(&out);
             EXPECT_EQ(out, "h\xC3\xA9");
         }},
        {"utf8_empty",
         [](ByteArray& a) { a.writeUTF8(""); },
         {0, 0},
         [](ByteArray& a) {
             // Starting with text shows that reading an empty string overwrites the target instead
             // of leaving it alone.
             std::string out = "stale";
             a.readUTF8(&out);
             EXPECT_EQ(out, "");
         }},
        {"utf8_bytes",
         [](ByteArray& a) { a.writeUTF8Bytes("abcdef", 3); },
         {'a', 'b', 'c'},
         [](ByteArray& a) {
             std::string out;
             a.readUTF8Bytes(&out, 3);
             EXPECT_EQ(out, "abc");
         }},
        {"buffer",
         [](ByteArray& a) { a.writeBuffer("\x01\x00\x02", 3); },
         {1, 0, 2},
         [](ByteArray& a) {
             unsigned char out[5] = {9, 9, 9, 9, 9};
             // The second argument is an offset into the destination: the two leading 9s must
             // survive and the three bytes land at indexes 2 to 4.
             a.readBuffer(out, 2, 3);
             EXPECT_EQ(std::vector<unsigned char>(out, out + 5), (std::vector<unsigned char>{9, 9, 1, 0, 2}));
         }},
    };
}

TEST(ByteArray, EveryTypedValueRoundTripsInNativeOrder) {
    auto const cases = typedCases();
    // Each value alone, so its exact bytes can be checked.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ByteArray array(16);
        c.write(array);
        EXPECT_EQ(bytesOf(array), c.bytes);
        EXPECT_EQ(array.getPosition(), c.bytes.size());
        // Without the rewind the read would start at the end of the data just written.
        array.setPosition(0);
        c.readAndCheck(array);
        EXPECT_EQ(array.getPosition(), c.bytes.size());
        EXPECT_EQ(array.getAvailLength(), 0u);
    }
    // All of them back to back, so no value disturbs its neighbour.
    ByteArray all(256);
    // Summing the entry sizes gives 59 bytes here, well inside the capacity of 256; a new table
    // entry is counted automatically.
    std::size_t expectedLength = 0;
    for (auto const& c : cases) {
        c.write(all);
        expectedLength += c.bytes.size();
    }
    ASSERT_EQ(all.getLength(), expectedLength);
    all.setPosition(0);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        c.readAndCheck(all);
    }
    EXPECT_EQ(all.getPosition(), expectedLength);
}

// Failed writes change nothing; failed reads leave the position advanced but
// never let a later access reach outside the buffer.
struct OverflowCase {
    const char* name;
    // Brings the array to the state under test; whatever it does must succeed, as only op is
    // expected to throw.
    std::function<void(ByteArray&)> setup;
    std::function<void(ByteArray&)> op;
    bool writeLike;  // position and length must be unchanged
};

TEST(ByteArray, OutOfBoundsAccessesFailWithBufferOverflow) {
    // Static storage lets the lambda below use the array without capturing it.
    static const unsigned char source[8] = {};
    std::vector<OverflowCase> const cases = {
        {"fifth_byte_into_four", [](ByteArray& a) { a.writeUint32(7); },
         [](ByteArray& a) { a.writeUint8(1); }, true},
        {"int16_at_length_minus_one",
         [](ByteArray& a) {
             a.writeUint16(1);
             // Position 1 of length 2 leaves one readable byte, while an int16 needs two.
             a.setPosition(a.getLength() - 1);
         },
         [](ByteArray& a) { a.readInt16(); }, false},
        {"set_position_past_length", [](ByteArray& a) { a.writeUint16(1); },
         [](ByteArray& a) { a.setPosition(a.getLength() + 1); }, true},
        {"set_length_past_capacity", [](ByteArray&) {},
         [](ByteArray& a) { a.setLength(a.getCapacity() + 1); }, true},
        // 2 + 0xFFFFFFFF wraps to 1 in 32 bits.
        {"huge_write_count_wraps", [](ByteArray& a) { a.writeUint16(1); },
         [](ByteArray& a) { a.writeBuffer(source, 0xFFFFFFFFu); }, true},
        {"utf8_prefix_fits_bytes_do_not", [](ByteArray&) {}, [](ByteArray& a) { a.writeUTF8("abc"); }, true},
        {"utf8_bytes_beyond_string", [](ByteArray&) {}, [](ByteArray& a) { a.writeUTF8Bytes("ab", 3); },
         true},
        {"write_array_beyond_source", [](ByteArray&) {},
         [](ByteArray& a) {
             ByteArray other(2);
             other.writeUint16(5);
             // Only one byte remains from position 1 of the source, so asking for two fails
             // although the target has room for both.
             other.setPosition(1);
             a.writeByteArray(other, 2);
         },
         true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char storage[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        ByteArray array(storage, 4, true);
        // A wrapped buffer starts with its length equal to its capacity, here 4. Resetting makes
        // the array empty, so that each setup begins at length 0 with four bytes of room.
        array.reset();
        c.setup(array);
        // Taken after setup, so the comparison below covers the failing operation alone.
        unsigned int const position = array.getPosition();
        unsigned int const length = array.getLength();
        expectOverflow([&] { c.op(array); });
        if (c.writeLike) {
            EXPECT_EQ(array.getPosition(), position);
            EXPECT_EQ(array.getLength(), length);
        }
        EXPECT_LE(array.getLength(), array.getCapacity());
    }
}

TEST(ByteArray, HugeReadCountsFailWithoutWrapping) {
    std::vector<std::pair<const char*, std::function<void(ByteArray&)>>> const reads = {
        {"readBuffer",
         [](ByteArray& a) {
             // One byte is enough only because the bounds check has to come before the copying.
             unsigned char out[1];
             a.readBuffer(out, 0, 0xFFFFFFFFu);
         }},
        {"readUTF8Bytes",
         [](ByteArray& a) {
             std::string out;
             a.readUTF8Bytes(&out, 0xFFFFFFFFu);
         }},
        {"readByteArray",
         [](ByteArray& a) {
             ByteArray target(64);
             a.readByteArray(&target, 0xFFFFFFFFu);
         }},
        {"readUTF8_long_prefix",
         [](ByteArray& a) {
             // Position 6 holds the 0xFFFF prefix. Reading it succeeds and reaches the end of the
             // data at 8, and then 65535 more bytes are requested.
             a.setPosition(6);
             std::string out;
             a.readUTF8(&out);
         }},
    };
    for (auto const& entry : reads) {
        auto const& read = entry.second;
        SCOPED_TRACE(entry.first);
        ByteArray array(16);
        // The three writes give a length of 8 in a capacity of 16, so there is spare room that a
        // read must still not enter.
        array.writeUint32(1);
        array.writeUint16(2);
        array.writeUint16(0xFFFF);  // a string prefix far longer than what follows
        array.setPosition(2);       // 2 + 0xFFFFFFFF wraps to 1 in 32 bits
        expectOverflow([&] { read(array); });
        // With the position beyond the length, a plain unsigned subtraction would give a huge
        // number; the available length has to be zero instead.
        EXPECT_EQ(array.getAvailLength(), 0u);
        // The position stays past the data; a write from there must not reach
        // beyond the buffer either.
        expectOverflow([&] { array.writeUint8(1); });
        EXPECT_EQ(array.getLength(), 8u);
        EXPECT_LE(array.getBuffer(), array.getBegin() + array.getCapacity());
    }
}

TEST(ByteArray, Utf8PrefixCountsBytesModulo65536) {
    std::string const text(70000, 'x');
    // Room for the two prefix bytes and the full text, so the shortening comes from the 16-bit
    // prefix and not from a lack of space: 70000 - 65536 = 4464.
    ByteArray array(70002);
    array.writeUTF8(text);
    EXPECT_EQ(array.getLength(), 2u + 4464u);
    array.setPosition(0);
    EXPECT_EQ(array.readUint16(), 4464);
    std::string out;
    // The raw prefix read moved the position to 2, so it goes back to 0 for readUTF8 to find the
    // prefix again.
    array.setPosition(0);
    array.readUTF8(&out);
    EXPECT_EQ(out, std::string(4464, 'x'));
}

TEST(ByteArray, Utf8PrefixCanBeReadBigEndian) {
    // Big-endian 00 03 is 3; read in little-endian order it would be 768, far more than the three
    // bytes that follow.
    unsigned char bytes[] = {0x00, 0x03, 'a', 'b', 'c'};
    ByteArray array(bytes, sizeof bytes, true);
    std::string out;
    array.readUTF8(&out, true);
    EXPECT_EQ(out, "abc");
    EXPECT_EQ(array.getPosition(), 5u);
}

TEST(ByteArray, BorrowedBufferOutlivesTheArray) {
    unsigned char storage[4] = {1, 2, 3, 4};
    {
        ByteArray array(storage, 4, true);
        // Existing contents count as data, so a wrapped buffer can be read at once without any
        // write.
        EXPECT_EQ(array.getLength(), 4u);
        EXPECT_EQ(array.getCapacity(), 4u);
        EXPECT_EQ(array.readUint8(), 1);
        // Moves back to offset 0, so the next write replaces storage[0] and shows that the array
        // works on the caller's memory directly.
        array.reset();
        array.writeUint8(9);
    }
    // A stack buffer freed by the array would crash here or under ASan.
    EXPECT_EQ(storage[0], 9);
    EXPECT_EQ(storage[3], 4);

    // Adopted buffers are the array's to free (a leak shows under ASan).
    auto* adopted = new unsigned char[3]{5, 6, 7};
    // Without the third argument the array takes ownership, so the pointer must come from new[]
    // and the caller must not delete it.
    ByteArray owner(adopted, 3);
    EXPECT_EQ(owner.readUint8(), 5);
}

TEST(ByteArray, InvalidateBufferSizeCopiesABorrowedBuffer) {
    unsigned char storage[4] = {1, 2, 3, 4};
    ByteArray array(storage, 4, true);
    array.setPosition(1);
    array.invalidateBufferSize(0);  // room already: nothing changes
    EXPECT_EQ(array.getBegin(), storage);

    // Room is counted from the length, not the position: 4 + 3 = 7 needs a new buffer, whereas 1 +
    // 3 would have fitted in the old one. Length and position carry over.
    array.invalidateBufferSize(3);
    EXPECT_NE(array.getBegin(), storage);
    EXPECT_EQ(array.getCapacity(), 7u);
    EXPECT_EQ(array.getLength(), 4u);
    EXPECT_EQ(array.getPosition(), 1u);
    // Appending starts at the old end; two bytes and then one fill the capacity of 7 exactly, so a
    // further byte must fail.
    array.setPosition(4);
    array.writeUint16(0xFFFF);
    array.writeUint8(0xFF);
    EXPECT_EQ(bytesOf(array), (std::vector<unsigned char>{1, 2, 3, 4, 0xFF, 0xFF, 0xFF}));
    // The caller's buffer keeps its values, since the writes went to the array's own copy.
    EXPECT_EQ(std::vector<unsigned char>(storage, storage + 4), (std::vector<unsigned char>{1, 2, 3, 4}));
    expectOverflow([&] { array.writeUint8(0); });

    // A size past 32 bits is refused before anything is allocated.
    expectOverflow([&] { array.invalidateBufferSize(0xFFFFFFFFu); });
    // The length is now 7, and 7 + 0xFFFFFFFF wraps to 6 in 32 bits, which would wrongly look as
    // if it already fitted.
    EXPECT_EQ(array.getCapacity(), 7u);
}

TEST(ByteArray, CopiesBetweenArraysLeaveTheSourceWhereItWas) {
    ByteArray source(8);
    // In little-endian order the two values lay out the bytes 1 to 8, so each byte's value is its
    // offset plus one.
    source.writeUint32(0x04030201u);
    source.writeUint32(0x08070605u);
    source.setPosition(2);

    ByteArray target(8);
    target.writeUint8(0xAA);
    // Takes bytes 3 to 6 from the source's position 2 and appends them after 0xAA; the source's
    // position stays at 2.
    target.writeByteArray(source, 4);
    EXPECT_EQ(source.getPosition(), 2u);
    EXPECT_EQ(bytesOf(target), (std::vector<unsigned char>{0xAA, 3, 4, 5, 6}));

    // Unlike writeByteArray, this advances the source, from 2 to 5. The bytes 3, 4, 5 go in at the
    // target's position 5 and fill it to its capacity of 8.
    source.readByteArray(&target, 3);
    EXPECT_EQ(source.getPosition(), 5u);
    EXPECT_EQ(bytesOf(target), (std::vector<unsigned char>{0xAA, 3, 4, 5, 6, 3, 4, 5}));
}

TEST(ByteArray, ResetClearAndAvailableLength) {
    ByteArray empty;
    EXPECT_EQ(empty.getCapacity(), 0u);
    EXPECT_EQ(empty.getBegin(), nullptr);
    // There is no buffer at all here, so clearing has to cope with a null pointer and a size of
    // zero.
    empty.clearBuffer();
    expectOverflow([&] { empty.writeUint8(1); });

    ByteArray array(4);
    array.writeUint16(0x0102);
    array.setPosition(1);
    EXPECT_EQ(array.getAvailLength(), 1u);
    // The value 0x0102 is stored as 02 01, so position 1 points at 0x01.
    EXPECT_EQ(*array.getConstBuffer(), 0x01);
    // Clearing zeroes the bytes but keeps position and length; reset, further down, returns both
    // to 0 and keeps the capacity.
    array.clearBuffer();
    EXPECT_EQ(array.getPosition(), 1u);
    EXPECT_EQ(array.getLength(), 2u);
    EXPECT_EQ(bytesOf(array), (std::vector<unsigned char>{0, 0}));
    array.reset();
    EXPECT_EQ(array.getPosition(), 0u);
    EXPECT_EQ(array.getLength(), 0u);
    EXPECT_EQ(array.getCapacity(), 4u);
}

// Makes _alignPosition callable from the test and inherits the constructors, adding no behaviour
// of its own.
class AligningArray : public ByteArray {
public:
    using ByteArray::_alignPosition;
    using ByteArray::ByteArray;
};

TEST(ByteArray, AlignPositionRoundsUp) {
    AligningArray array(16);
    array.writeUint8(1);
    // Position 1 rounds up to the next multiple of 4; repeating the call on an aligned position
    // leaves it alone.
    array._alignPosition(4);
    EXPECT_EQ(array.getPosition(), 4u);
    array._alignPosition(4);
    EXPECT_EQ(array.getPosition(), 4u);
    // An alignment of zero must be a no-op rather than a division by zero.
    array._alignPosition(0);
    EXPECT_EQ(array.getPosition(), 4u);
    array.writeUint8(2);
    // Writing at position 4 extends the length to 5, so the three skipped bytes now count as data.
    EXPECT_EQ(array.getLength(), 5u);
}

TEST(ByteArray, MostSignificantBitAndEndianHelpers) {
    // The result is the one-based index of the highest set bit, with 0 for no bits at all: 255
    // gives 8 and 256 gives 9.
    std::vector<std::pair<unsigned int, unsigned int>> const msb = {
        {0, 0},           {1, 1}, {2, 2}, {255, 8}, {256, 9}, {65535, 16}, {65536, 17}, {0x80000000u, 32},
        {0xFFFFFFFFu, 32}};
    for (auto const& [value, bits] : msb) {
        EXPECT_EQ(ByteArray::GetMSB(value), bits) << value;
    }
    // The casts select the 16-bit overloads; a bare literal is an int and would be swapped across
    // four bytes.
    EXPECT_EQ(ByteArray::ConvertEndian(static_cast<unsigned short>(0x0102)), 0x0201);
    EXPECT_EQ(ByteArray::ConvertEndian(static_cast<short>(0x00FF)), static_cast<short>(0xFF00));
    EXPECT_EQ(ByteArray::ConvertEndian(0x01020304u), 0x04030201u);
    EXPECT_EQ(ByteArray::ConvertEndian(static_cast<int>(0x000000FF)), static_cast<int>(0xFF000000u));
    EXPECT_EQ(ByteArray::ConvertEndian(ByteArray::ConvertEndian(3.25f)), 3.25f);
    EXPECT_EQ(ByteArray::ConvertEndian(ByteArray::ConvertEndian(-7.5)), -7.5);
    float const swapped = ByteArray::ConvertEndian(1.0f);  // 3F800000 -> 0000803F
    std::uint32_t bits;
    // The bits are copied out because comparing floats would not show the byte layout directly.
    std::memcpy(&bits, &swapped, sizeof bits);
    EXPECT_EQ(bits, 0x0000803Fu);
}

}  // namespace
