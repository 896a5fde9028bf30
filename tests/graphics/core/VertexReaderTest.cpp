/*
 * Runs the attribute readers on real bytes. kSamples pairs the raw bytes of each element type with
 * the numbers they stand for, and arrayOf wraps such bytes in a ByteArray. A reader takes its
 * input from the array's current position and moves it on, so each test sets the position, calls
 * the reader, then checks the vector, the position or the exception. The last test joins this with
 * a layout, taking both offset and reader from its attributes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "varmo/base/container/ByteArray.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"

namespace {

using namespace varmo::graphics::buffer;
using varmo::base::container::ByteArray;

// Fills the vector before a read. It equals none of the expected values, so a lane that was
// written by mistake shows.
constexpr double kUntouched = 7.5;

// Four sample values of one element type, little-endian, chosen so that
// sign and zero extension show: the top bit is set in some of each.
struct TypeSamples {
    std::string name;
    std::uint32_t elementSize;
    // Holds four elements, enough for the widest reader; narrower ones consume just the front.
    std::vector<unsigned char> bytes;
    // Doubles hold every 32-bit integer and every float exactly, so the tests can compare with ==
    // and need no tolerance.
    std::vector<double> values;
    VertexAttributeReader readers[3];  // 2, 3 and 4 components
};

// The low byte comes first: in Int16 the pair 0x00, 0x01 is 256, and in Int32 the bytes 04 03 02
// 01 are 0x01020304, or 16909060. The same bytes FF FF FF FF give -1 as Int32 and 4294967295 as
// UInt32.
std::vector<TypeSamples> const kSamples = {
    {"Int8",
     1,
     {0x7F, 0x80, 0xFF, 0x00},
     {127, -128, -1, 0},
     {_func_read_int8_to_vector2, _func_read_int8_to_vector3, _func_read_int8_to_vector4}},
    {"UInt8",
     1,
     {0xFF, 0x80, 0x00, 0x01},
     {255, 128, 0, 1},
     {_func_read_uint8_to_vector2, _func_read_uint8_to_vector3, _func_read_uint8_to_vector4}},
    {"Int16",
     2,
     {0xFF, 0x7F, 0x00, 0x80, 0xFF, 0xFF, 0x00, 0x01},
     {32767, -32768, -1, 256},
     {_func_read_int16_to_vector2, _func_read_int16_to_vector3, _func_read_int16_to_vector4}},
    {"UInt16",
     2,
     {0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00},
     {65535, 0, 1, 2},
     {_func_read_uint16_to_vector2, _func_read_uint16_to_vector3, _func_read_uint16_to_vector4}},
    {"Int32",
     4,
     {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F, 0x04, 0x03, 0x02, 0x01},
     {-1, -2147483648.0, 2147483647, 16909060},
     {_func_read_int32_to_vector2, _func_read_int32_to_vector3, _func_read_int32_to_vector4}},
    {"UInt32",
     4,
     {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x04, 0x03, 0x02, 0x01},
     {4294967295.0, 2147483648.0, 0, 16909060},
     {_func_read_uint32_to_vector2, _func_read_uint32_to_vector3, _func_read_uint32_to_vector4}},
    {"Float32",
     4,
     {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x20, 0xC1, 0xCD, 0xCC, 0xCC, 0x3D, 0xFF, 0xFF, 0x7F, 0x7F},
     // 0.1f widens to the float's exact value, not to the double 0.1.
     {1.0, -10.0, static_cast<double>(0.1f), static_cast<double>(std::numeric_limits<float>::max())},
     {_func_read_float32_to_vector2, _func_read_float32_to_vector3, _func_read_float32_to_vector4}},
};

// Builds an array that holds exactly these bytes. The write is skipped for an empty vector, whose
// data() may be null, and the position is put back to 0 so that reading starts at the first byte.
std::shared_ptr<ByteArray> arrayOf(std::vector<unsigned char> const& bytes) {
    auto array = std::make_shared<ByteArray>(static_cast<unsigned int>(bytes.size()));
    if (!bytes.empty()) {
        array->writeBuffer(bytes.data(), static_cast<unsigned int>(bytes.size()));
    }
    array->setPosition(0);
    return array;
}

// Gives lane access by index for the loops. Any index other than 0, 1 or 2 yields w.
double lane(Vector4d const& v, int i) {
    return i == 0 ? v.x : i == 1 ? v.y : i == 2 ? v.z : v.w;
}

TEST(VertexAttributeReaders, ReadComponentsInOrderFromThePositionAndLeaveOtherLanes) {
    for (auto const& type : kSamples) {
        for (int count = 2; count <= 4; ++count) {
            SCOPED_TRACE(type.name + " x" + std::to_string(count));
            // Three bytes of something else first: the reader starts at the position.
            std::vector<unsigned char> bytes = {0xAB, 0xCD, 0xEF};
            bytes.insert(bytes.end(), type.bytes.begin(), type.bytes.end());
            auto const array = arrayOf(bytes);
            // An odd start also means that 2-byte and 4-byte elements are read from offsets that
            // are not multiples of their size.
            array->setPosition(3);

            Vector4d out(kUntouched, kUntouched, kUntouched, kUntouched);
            type.readers[count - 2](array, &out);

            for (int i = 0; i < 4; ++i) {
                // For Int16 with 2 components the result is (32767, -32768, 7.5, 7.5): lanes
                // beyond the count keep their old value.
                EXPECT_EQ(lane(out, i), i < count ? type.values[static_cast<std::size_t>(i)] : kUntouched)
                    << i;
            }
            // The reader must consume exactly its own bytes: Int16 with 2 components ends at 3 + 2
            // * 2 = 7.
            EXPECT_EQ(array->getPosition(), 3 + static_cast<unsigned>(count) * type.elementSize);
        }
    }
}

TEST(VertexAttributeReaders, ReadingPastTheEndThrowsTheArrayError) {
    for (auto const& type : kSamples) {
        for (int count = 2; count <= 4; ++count) {
            SCOPED_TRACE(type.name + " x" + std::to_string(count));
            // One byte short of what the reader needs, such as 15 bytes for four Float32, so the
            // earlier components still fit and the last one fails. What the vector holds
            // afterwards is left open.
            std::vector<unsigned char> const bytes(static_cast<std::size_t>(count) * type.elementSize - 1, 0);
            auto const array = arrayOf(bytes);
            Vector4d out;
            try {
                type.readers[count - 2](array, &out);
                // Reached only if the reader returned normally. It records a failure without
                // throwing, so the remaining types still run.
                ADD_FAILURE() << "no exception";
            } catch (std::out_of_range const& e) {
                EXPECT_STREQ(e.what(), "buffer overflow");
            }
        }
    }
}

// This reader stands in for unused slots and unsupported shapes, so calling it must have no effect
// at all.
TEST(VertexAttributeReaders, ReadNothingChangesNeitherPositionNorVector) {
    auto const array = arrayOf({1, 2, 3, 4});
    array->setPosition(1);
    Vector4d out(1, 2, 3, 4);
    _func_read_nothing_to_vector4(array, &out);
    EXPECT_EQ(array->getPosition(), 1u);
    EXPECT_EQ(out.x, 1);
    EXPECT_EQ(out.y, 2);
    EXPECT_EQ(out.z, 3);
    EXPECT_EQ(out.w, 4);

    // Also at the very end of the array, where any read would fail.
    array->setPosition(4);
    _func_read_nothing_to_vector4(array, &out);
    EXPECT_EQ(array->getPosition(), 4u);
}

// The way every caller decodes: position at vertex start + offset, then the
// attribute's reader. Two distance-field vertices, the second one checked.
TEST(VertexAttributeReaders, DecodeASecondVertexThroughItsLayout) {
    auto const layout = VertexComponentPreset::GetDFVertex();
    auto const size = static_cast<unsigned>(layout->getVertexSize());
    auto const array = std::make_shared<ByteArray>(2 * size);
    // Writes one vertex in the layout's order: 16 bytes position, 4 normal, 4 uv, 16 line and 4
    // flag, 44 in all. Only position and line depend on base, so these two reveal which vertex was
    // decoded.
    auto writeVertex = [&](float base) {
        for (int i = 0; i < 4; ++i) {
            array->writeFloat32(base + static_cast<float>(i));
        }
        array->writeInt16(-2);
        array->writeInt16(32767);
        array->writeInt16(-32768);
        array->writeInt16(5);
        for (int i = 0; i < 4; ++i) {
            array->writeFloat32(-base - static_cast<float>(i));
        }
        for (char c :
             {static_cast<char>(-1), static_cast<char>(127), static_cast<char>(-128), static_cast<char>(0)}) {
            array->writeInt8(c);
        }
    };
    writeVertex(0.5f);
    writeVertex(100.25f);
    // Two vertices of 44 bytes make 88, so the writes must not have made the array longer than it
    // was created.
    ASSERT_EQ(array->getLength(), 2 * size);

    struct Expect {
        VertexSemantic semantic;
        // May hold fewer than four values; the lanes after them must still be kUntouched.
        std::vector<double> lanes;
    };
    std::vector<Expect> const expected = {
        {VertexSemantic::Position, {100.25, 101.25, 102.25, 103.25}},
        {VertexSemantic::Normal, {-2, 32767}},
        {VertexSemantic::Uv, {-32768, 5}},
        {VertexSemantic::Line, {-100.25, -101.25, -102.25, -103.25}},
        {VertexSemantic::Flag, {-1, 127, -128, 0}},
    };
    for (auto const& e : expected) {
        VertexAttribute const& attribute = layout->getVertexAttribute(e.semantic);
        // For Uv this is 44 + 20 = 64, where the second vertex has -32768 and 5. Setting the
        // position each time makes the order of the expected entries irrelevant.
        array->setPosition(size + attribute.offset);
        Vector4d out(kUntouched, kUntouched, kUntouched, kUntouched);
        attribute.reader(array, &out);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(lane(out, static_cast<int>(i)), i < e.lanes.size() ? e.lanes[i] : kUntouched)
                << static_cast<int>(e.semantic) << " lane " << i;
        }
    }
}

}  // namespace
