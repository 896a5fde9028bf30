/*
 * Pins down how EffectParameter stores its constructor arguments, its updated flag and its 64-byte
 * default value, and what it throws on a bad count or length. Default values are read back through
 * one helper as whole blocks, so a test sees the bytes that should have stayed as well as those
 * that changed. A last test reads back the fields of a ShaderVertexAttribute.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

#include "varmo/graphics/effect/EffectParameter.h"
#include "varmo/graphics/effect/ShaderVertexAttribute.h"

namespace {

using namespace varmo::graphics;
using effect::EffectParameter;
using effect::EffectParameterType;

using Block = std::array<unsigned char, 64>;

// The 0xEE fill and the length of -7 are poison: a getter that returns true but leaves an output
// untouched fails the comparison instead of passing by luck.
Block defaultValueOf(EffectParameter const& parameter) {
    Block out;
    out.fill(0xEE);
    int length = -7;
    EXPECT_TRUE(parameter.getDefaultValue(out.data(), &length));
    EXPECT_EQ(length, 64);
    return out;
}

Block filled(unsigned char byte) {
    Block b;
    b.fill(byte);
    return b;
}

TEST(EffectParameter, TakesItsNameFromTheKindTable) {
    struct Case {
        EffectParameterType kind;
        const char* name;
    };
    std::vector<Case> const cases = {
        {EffectParameterType::Mvp, "u_mvp"},
        {EffectParameterType::PixelMatrix, "MATRIX_PARAMETER_BEGIN"},
        {EffectParameterType::DiffuseSampler4, "u_diffuse_sampler4"},
        {EffectParameterType::DistanceMax, "u_distance_max"},
        // Not a kind: no name rather than a wrong one.
        {static_cast<EffectParameterType>(19), ""},
    };
    for (auto const& c : cases) {
        // Data type, count and handle are equal in each case, so the name can depend on the kind
        // alone.
        EffectParameter const p(c.kind, UniformDataType::Float4x4, 1, 5);
        EXPECT_EQ(p.getName(), c.name);
        EXPECT_EQ(p.getId(), c.kind);
    }
}

TEST(EffectParameter, ConstructorStoresFieldsAndStartsNotUpdated) {
    EffectParameter p(EffectParameterType::ViewScale, UniformDataType::Float2, 1, 42);
    EXPECT_EQ(p.getDataType(), UniformDataType::Float2);
    EXPECT_EQ(p.getCount(), 1);
    EXPECT_EQ(p.getHandle(), 42u);
    EXPECT_FALSE(p.isUpdated());
    EXPECT_EQ(defaultValueOf(p), filled(0));

    p.setHandle(0xFFFFFFFFu);
    EXPECT_EQ(p.getHandle(), 0xFFFFFFFFu);

    p.updated();
    EXPECT_TRUE(p.isUpdated());
    p.updated();
    EXPECT_TRUE(p.isUpdated());
    p.reset();
    EXPECT_FALSE(p.isUpdated());
}

TEST(EffectParameter, ArrayCountsAreRefused) {
    for (int count : {0, 2, 16, -1}) {
        try {
            EffectParameter const p(EffectParameterType::Mvp, UniformDataType::Float4x4, count, 0);
            ADD_FAILURE() << "count " << count << " accepted";
        } catch (std::logic_error const& e) {
            EXPECT_STREQ(e.what(), "shader parameter array is not supported.") << count;
        }
    }
}

TEST(EffectParameter, DefaultValueTakesUpToSixtyFourBytesAtItsStart) {
    EffectParameter p(EffectParameterType::DiffuseColor, UniformDataType::Float4, 1, 3);
    Block const full = filled(0xAA);
    p.setDefaultValue(full.data(), 64);
    EXPECT_EQ(defaultValueOf(p), full);

    // A shorter value overwrites only its own bytes.
    std::array<unsigned char, 4> const head = {1, 2, 3, 4};
    // Bytes 0 to 3 become 1, 2, 3, 4 while bytes 4 to 63 stay 0xAA.
    p.setDefaultValue(head.data(), 4);
    Block expected = full;
    std::copy(head.begin(), head.end(), expected.begin());
    EXPECT_EQ(defaultValueOf(p), expected);

    // Length 0 is valid and copies nothing, so a null source is accepted.
    p.setDefaultValue(nullptr, 0);
    EXPECT_EQ(defaultValueOf(p), expected);
}

TEST(EffectParameter, OversizedOrNegativeLengthThrowsAndKeepsTheValue) {
    EffectParameter p(EffectParameterType::DiffuseColor, UniformDataType::Float4, 1, 3);
    Block const kept = filled(0x5C);
    p.setDefaultValue(kept.data(), 64);
    std::array<unsigned char, 128> const big{};
    // 65 is the first length past the block. The source really holds 128 bytes, so the positive
    // lengths are wrong only for the destination.
    for (int length : {65, 128, -1, INT_MIN}) {
        try {
            p.setDefaultValue(big.data(), length);
            ADD_FAILURE() << "length " << length << " accepted";
        } catch (std::runtime_error const& e) {
            EXPECT_STREQ(e.what(), "param buffer overflow") << length;
        }
        // Checked after each throw: a copy begun before the length test would show as zeros among
        // the 0x5C bytes.
        EXPECT_EQ(defaultValueOf(p), kept) << length;
    }
}

TEST(ShaderVertexAttribute, KeepsSemanticTypeAndLocation) {
    effect::ShaderVertexAttribute const a(buffer::VertexSemantic::UvS, UniformDataType::Float2, 11);
    EXPECT_EQ(a.semantic, buffer::VertexSemantic::UvS);
    EXPECT_EQ(a.dataType, UniformDataType::Float2);
    EXPECT_EQ(a.location, 11);
}

}  // namespace
