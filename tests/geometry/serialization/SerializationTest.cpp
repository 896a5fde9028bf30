/*
 * Tests tile import from the bottom up: decoding one typed value as float, int or text, reading a
 * whole tag record, and the import frame that stores a result or logs a failure. Input is encoded
 * in memory by fixtures, and the reading position is checked along with the result, because a
 * wrong byte count would spoil whatever follows. The record tests place a sentinel byte behind the
 * data for this. The import tests override the decoding step with a scripted subclass, so just the
 * handling around it runs. The last test covers the factory's empty shape data.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures/Tags.h"
#include "geometry/serialization/ImporterTestSupport.h"
#include "support/LogCapture.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/geometry/factory/SerializationFactory.h"
#include "varmo/geometry/serialization/ImporterBase.h"
#include "varmo/geometry/serialization/SearializationUtils.h"
#include "varmo/geometry/serialization/m6g/M6gShapeData.h"
#include "varmo/geometry/serialization/w8q/VectorTag.h"

namespace {

using varmo::base::container::ByteArray;
using varmo::fixtures::TagBlock;
using varmo::fixtures::TagValue;
using varmo::geometry::factory::SerializationFactory;
using varmo::geometry::serialization::IShapeData;
using varmo::geometry::serialization::SearializationUtils;
using varmo::test::serialization::byteArrayOf;

// One encoded value with the results expected from reading it as three different types. The three
// can differ in more than format: 4000000000 is kept as float and text but wraps to -294967296 as
// int.
struct ValueCase {
    TagValue value;
    float asFloat;
    int asInt;
    std::string asText;
};

// Decodes a value from a fresh array, so repeated calls with the same value start at position 0.
// The final position is handed back because the array dies with this call.
template <class T>
T readOne(TagValue const& value, unsigned int* position) {
    auto bytes = byteArrayOf(value.bytes);
    std::uint16_t const code = value.code;
    T const result = SearializationUtils::readValue<T>(&code, bytes.get());
    *position = bytes->getPosition();
    return result;
}

TEST(SearializationUtils, ReadsEveryCodeAsFloatIntAndText) {
    // The wrapped ints are the value modulo 2^32 read as signed: -5000000000 + 4294967296 =
    // -705032704. Fractions are cut toward zero, so 2.5 gives 2 and -2.5 gives -2, and a text is
    // parsed first, so "12.9" gives 12.
    std::vector<ValueCase> const cases = {
        {TagValue::int8(-56), -56.0f, -56, "-56"},
        {TagValue::uint8(200), 200.0f, 200, "200"},
        {TagValue::int16(-30000), -30000.0f, -30000, "-30000"},
        {TagValue::uint16(65000), 65000.0f, 65000, "65000"},
        {TagValue::int32(-2000000000), -2000000000.0f, -2000000000, "-2000000000"},
        // 64-bit and large unsigned values keep their low 32 bits as int.
        {TagValue::uint32(4000000000u), 4000000000.0f, -294967296, "4000000000"},
        {TagValue::int64(-5000000000LL), -5000000000.0f, -705032704, "-5000000000"},
        {TagValue::uint64(10000000000000000000ULL), 1e19f, -1981284352, "10000000000000000000"},
        {TagValue::float32(2.5f), 2.5f, 2, "2.5"},
        {TagValue::float64(-2.5), -2.5f, -2, "-2.5"},
        {TagValue::text("12.9"), 12.9f, 12, "12.9"},
        {TagValue::text("0.25"), 0.25f, 0, "0.25"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.value.code) + " -> " + c.asText);
        unsigned int position = 0;
        EXPECT_FLOAT_EQ(readOne<float>(c.value, &position), c.asFloat);
        // The whole encoding must be consumed whatever type was asked for. A narrower result type
        // must not shorten the read.
        EXPECT_EQ(position, c.value.bytes.size());
        EXPECT_EQ(readOne<int>(c.value, &position), c.asInt);
        EXPECT_EQ(position, c.value.bytes.size());
        EXPECT_EQ(readOne<std::string>(c.value, &position), c.asText);
        EXPECT_EQ(position, c.value.bytes.size());
    }
}

TEST(SearializationUtils, SameByteIsSignedOrUnsignedByItsCode) {
    auto bytes = byteArrayOf({200});
    std::uint16_t const unsignedCode = 7;
    std::uint16_t const signedCode = 1;
    EXPECT_EQ(SearializationUtils::readValue<std::string>(&unsignedCode, bytes.get()), "200");
    // The first read moved past the single byte, so without this rewind the second would run off
    // the end. The same byte 200 then reads as 200 - 256 = -56.
    bytes->setPosition(0);
    EXPECT_EQ(SearializationUtils::readValue<std::string>(&signedCode, bytes.get()), "-56");
}

TEST(SearializationUtils, UnknownCodeReadsNothingAndGivesZero) {
    // With no known code the width of the value is unknown too, so the reader must leave the
    // position alone. That is why three reads in a row can share one array here and still end at
    // 0.
    for (std::uint16_t code : {std::uint16_t{0}, std::uint16_t{12}, std::uint16_t{65535}}) {
        SCOPED_TRACE(code);
        auto bytes = byteArrayOf({1, 2, 3, 4, 5, 6, 7, 8});
        EXPECT_EQ(SearializationUtils::readValue<float>(&code, bytes.get()), 0.0f);
        EXPECT_EQ(SearializationUtils::readValue<int>(&code, bytes.get()), 0);
        EXPECT_EQ(SearializationUtils::readValue<std::string>(&code, bytes.get()), "");
        EXPECT_EQ(bytes->getPosition(), 0u);
    }
}

// Converting a floating value outside the range of int is undefined in C++, so the reader has to
// clamp before it casts. NaN has no nearest limit and becomes 0, and a numeric text such as "1e30"
// follows the same rule. This differs from wide integers, which wrap.
TEST(SearializationUtils, FloatsBeyondIntAreHeldAtItsLimits) {
    struct Case {
        TagValue value;
        int expected;
    };
    // The value -2147483648.9 is the boundary case: cut toward zero it is exactly the smallest
    // int.
    std::vector<Case> const cases = {
        {TagValue::float64(1e300), std::numeric_limits<int>::max()},
        {TagValue::float64(-1e300), std::numeric_limits<int>::min()},
        {TagValue::float64(std::numeric_limits<double>::quiet_NaN()), 0},
        {TagValue::float32(std::numeric_limits<float>::infinity()), std::numeric_limits<int>::max()},
        {TagValue::text("1e30"), std::numeric_limits<int>::max()},
        {TagValue::float64(-2147483648.9), std::numeric_limits<int>::min()},
    };
    for (auto const& c : cases) {
        unsigned int position = 0;
        EXPECT_EQ(readOne<int>(c.value, &position), c.expected);
    }
}

TEST(SearializationUtils, ValuePastTheEndOverflows) {
    for (auto const& value : {TagValue::int32(7), TagValue::float64(1.0), TagValue::text("abc")}) {
        auto bytes = value.bytes;
        // One missing byte is enough: a four-byte integer then has three bytes left, and the text
        // ends before its last character.
        bytes.pop_back();
        auto array = byteArrayOf(bytes);
        std::uint16_t const code = value.code;
        EXPECT_THROW(SearializationUtils::readValue<std::string>(&code, array.get()), std::out_of_range);
    }
}

// ---------------------------------------------------------------- tag record

std::shared_ptr<ByteArray> tagBytes(TagBlock const& block) {
    varmo::fixtures::ByteWriter w;
    block.write(w, "tag");
    w.u8(0xEE);  // a sentinel after the record
    return byteArrayOf(w.take());
}

TEST(VectorTag, ReadsEachKeyIntoItsFieldAndKeepsTheLast) {
    namespace key = varmo::fixtures::vector_tag_key;
    // Type and Value appear twice with different contents, and the second Value also changes from
    // a number to a text. The later entry must win, giving "rail" and 1.5.
    TagBlock block;
    block.add(key::Type, TagValue::text("road"))
        .add(key::Id, TagValue::uint32(4000000000u))
        .add(key::Value, TagValue::int16(-3))
        .add(key::ZoneInfo, TagValue::text("z1"))
        .add(key::Entity, TagValue::text("e"))
        .add(key::ZoneLinkingInfo, TagValue::text("link"))
        .add(key::Type, TagValue::text("rail"))
        .add(key::Value, TagValue::text("1.5"));
    auto bytes = tagBytes(block);
    varmo::geometry::serialization::w8q::VectorTag tag;
    tag.fromByteArray(bytes.get());
    EXPECT_EQ(tag.type(), "rail");
    EXPECT_EQ(tag.id(), "4000000000");
    EXPECT_FLOAT_EQ(tag.value, 1.5f);
    EXPECT_EQ(tag.zoneInfo(), "z1");
    EXPECT_EQ(tag.entity(), "e");
    EXPECT_EQ(tag.zoneLinkingInfo(), "link");
    // Reading the sentinel next proves that the record ended exactly where its last entry did.
    EXPECT_EQ(bytes->readUint8(), 0xEE);
}

// The texts are made only when asked for: each must still read as the string
// result of its last entry, whatever kind of value came before it.
TEST(VectorTag, TextsOfNumbersReadAsTheirStringResult) {
    namespace key = varmo::fixtures::vector_tag_key;
    // The list ends with an unknown code, whose text is empty. That case shows whether the text of
    // an earlier entry is really cleared.
    std::vector<TagValue> const values = {
        TagValue::int8(-56),
        TagValue::uint8(200),
        TagValue::int16(-30000),
        TagValue::uint16(65000),
        TagValue::int32(-2000000000),
        TagValue::uint32(4000000000u),
        TagValue::int64(-5000000000LL),
        TagValue::uint64(10000000000000000000ULL),
        TagValue::float32(0.1f),
        TagValue::float64(1234567.0),
        TagValue::float64(-2.5e-7),
        TagValue::text("9"),
        TagValue::unknown(12),
    };
    for (auto const& v : values) {
        SCOPED_TRACE("code " + std::to_string(v.code));
        auto single = byteArrayOf(v.bytes);
        std::uint16_t const code = v.code;
        // The expected text comes from the plain reader rather than a literal, so this test ties
        // the two together: a change of number formatting must reach both paths.
        std::string const expected = SearializationUtils::readValue<std::string>(&code, single.get());
        TagBlock block;
        // An earlier entry of another kind must leave nothing behind.
        block.add(key::Id, TagValue::text("earlier")).add(key::Id, v);
        // Id has a text before the tested value and Entity has a number, so both kinds of leftover
        // are covered for each value.
        block.add(key::Entity, TagValue::float64(7.25)).add(key::Entity, v);
        auto bytes = tagBytes(block);
        varmo::geometry::serialization::w8q::VectorTag tag;
        tag.fromByteArray(bytes.get());
        EXPECT_EQ(tag.id(), expected);
        EXPECT_EQ(tag.entity(), expected);
        EXPECT_EQ(bytes->readUint8(), 0xEE);
    }
}

TEST(VectorTag, DroppedEntriesConsumeTheirValueAndChangeNothing) {
    TagBlock block;
    // These keys belong to no field, yet their values still have to be decoded to find the next
    // entry. The final entry pairs such a key with an unknown code, which takes up no value bytes.
    block.add(3, TagValue::text("ignored text"))
        .add(9, TagValue::float64(8.0))
        .add(200, TagValue::int64(-1))
        .add(3, TagValue::unknown(12));
    auto bytes = tagBytes(block);
    varmo::geometry::serialization::w8q::VectorTag tag;
    tag.fromByteArray(bytes.get());
    EXPECT_EQ(tag.type(), "");
    EXPECT_EQ(tag.id(), "");
    EXPECT_EQ(tag.value, 0.0f);
    EXPECT_EQ(tag.zoneInfo(), "");
    EXPECT_EQ(bytes->readUint8(), 0xEE);
}

TEST(VectorTag, EntryCutShortOverflows) {
    TagBlock block;
    block.add(1, TagValue::text("road"));
    varmo::fixtures::ByteWriter w;
    block.write(w, "tag");
    auto bytes = w.take();
    // Cuts into the value of the only entry. The overflow must leave fromByteArray as an exception
    // instead of ending the record quietly.
    bytes.pop_back();
    auto array = byteArrayOf(bytes);
    varmo::geometry::serialization::w8q::VectorTag tag;
    EXPECT_THROW(tag.fromByteArray(array.get()), std::out_of_range);
}

// ------------------------------------------------------------- importer frame

// Answers each import with the next scripted result, or throws what it is
// told to.
class ScriptedImporter : public varmo::geometry::serialization::ImporterBase {
public:
    // Indexed by call number, so the first import takes results[0]. Calls that throw are counted
    // too, and running past the end throws std::out_of_range from at().
    std::vector<std::shared_ptr<IShapeData>> results;
    bool throwOverflow = false;
    bool throwOther = false;
    int calls = 0;

protected:
    std::shared_ptr<IShapeData> _doImport(std::shared_ptr<ByteArray> const& bytes,
                                          std::shared_ptr<varmo::base::io::Uri> const&) override {
        ++calls;
        if (throwOverflow) {
            // Overflows only if fewer than four bytes remain, so the caller has to pass a short
            // array. With more bytes the call would go on to the script.
            bytes->readUint32();
        }
        if (throwOther) {
            // An int is not derived from std::exception, so only a catch-all handler can stop it.
            throw 7;
        }
        return results.at(static_cast<std::size_t>(calls - 1));
    }
    // This text becomes part of the failure message that the log test compares.
    std::string _describe() const override { return "scripted tile"; }
};

TEST(ImporterBase, HoldsTheLastResultAndReplacesItOnTheNextImport) {
    ScriptedImporter importer;
    EXPECT_EQ(importer.getShapeData(), nullptr);
    auto first = SerializationFactory::CreateM6gShapeData();
    auto second = SerializationFactory::CreateM6gShapeData();
    importer.results = {first, second, nullptr};
    auto bytes = byteArrayOf({});
    importer.import(bytes, nullptr);
    EXPECT_EQ(importer.getShapeData(), first);
    importer.import(bytes, nullptr);
    EXPECT_EQ(importer.getShapeData(), second);
    EXPECT_EQ(first.use_count(), 2);  // ours and the script's: released by the importer
    // A null result from an import that succeeds still replaces the held one. Only a failed import
    // keeps what was there.
    importer.import(bytes, nullptr);
    EXPECT_EQ(importer.getShapeData(), nullptr);
}

TEST(ImporterBase, FailureIsLoggedOnceAndKeepsThePreviousResult) {
    ScriptedImporter importer;
    auto kept = SerializationFactory::CreateM6gShapeData();
    importer.results = {kept};
    importer.import(byteArrayOf({}), nullptr);

    // Created after the successful import, so the captured lines belong to the failures alone.
    varmo::test::LogCapture log;
    importer.throwOverflow = true;
    EXPECT_NO_THROW(importer.import(byteArrayOf({1, 2}), nullptr));
    EXPECT_EQ(importer.getShapeData(), kept);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].tag, "Z4rCore");
    EXPECT_EQ(log.lines()[0].text, "[E][Z4rCore] fail to import scripted tile: buffer overflow");

    // The overflow flag must be cleared first: it is tested before the other one, and reading from
    // the empty array would throw again.
    importer.throwOverflow = false;
    importer.throwOther = true;
    EXPECT_NO_THROW(importer.import(byteArrayOf({}), nullptr));
    EXPECT_EQ(importer.getShapeData(), kept);
    EXPECT_EQ(log.count("fail to import scripted tile: unknown failure"), 1u);
}

TEST(ImporterBase, KeepsVersionAndContentManager) {
    ScriptedImporter importer;
    importer.serVersion(42);
    EXPECT_EQ(importer.getVersion(), 42u);
    importer.setContentManager(nullptr);
    EXPECT_THROW(static_cast<void>(importer.toString()), std::logic_error);
    EXPECT_EQ(importer.memberwiseClone(), nullptr);
}

TEST(SerializationFactory, BothEmptyShapeDataAreModelShapeData) {
    for (auto const& made : {SerializationFactory::CreateVectorShapeData(), SerializationFactory::CreateM6gShapeData()}) {
        auto model = std::dynamic_pointer_cast<varmo::geometry::serialization::m6g::M6gShapeData>(made);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->getGeometryLength(), 0u);
        EXPECT_EQ(model->getMaterialLength(), 0u);
        EXPECT_EQ(model->getTextureLength(), 0u);
    }
    // Both temporaries are alive during the comparison, so different addresses prove that each
    // call makes a new object.
    EXPECT_NE(SerializationFactory::CreateVectorShapeData(), SerializationFactory::CreateVectorShapeData());
}

}  // namespace
