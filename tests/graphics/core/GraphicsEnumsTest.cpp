/*
 * Pins the numeric values and value semantics of the small graphics types that other code stores,
 * compares or uses as keys. Some checks are static assertions that stop the build, the rest are
 * tests that share no state and can run in any order. The enumerators are compared with a
 * hand-written table of numbers, and the later sampler, stencil and screen layout cases build on
 * those numbers. Sampler descriptions are checked through the key they produce, stencil states
 * through equality and field order, screen layouts through the keywords that select them, and
 * texture samplers through what their constructors store.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "varmo/graphics/GraphicsEnums.h"
#include "varmo/graphics/SamplerType.h"
#include "varmo/graphics/device/StencilState.h"
#include "varmo/graphics/effect/ScreenLayout.h"
#include "varmo/graphics/material/MaterialType.h"
#include "varmo/graphics/texture/Sampler.h"
#include "varmo/graphics/texture/TextureLayer.h"

namespace {

using namespace varmo::graphics;
using device::StencilState;
using effect::ScreenLayout;
using effect::ScreenLayoutFromKeyword;
using effect::ScreenLayoutKeywords;
using material::MaterialType;
using texture::Sampler;
using texture::TextureLayer;

// Usable in constant expressions: the tables exist before any code runs.
static_assert(ScreenLayoutFromKeyword("bottom_right") == ScreenLayout::BottomRight);
// Linear is 1 and ClampToEdge is 0, so the digits are 1, 1, 0, 0 and a final 0 for no mipmaps,
// which reads 11000. Evaluating it here also proves that the constructor and toKey stay constexpr.
static_assert(SamplerType(SamplerFilterType::Linear, SamplerFilterType::Linear, SamplerWrapType::ClampToEdge,
                          SamplerWrapType::ClampToEdge, false)
                  .toKey() == 11000u);

// Every enumeration is a 32-bit signed integer.
static_assert(std::is_same_v<std::underlying_type_t<DataType>, std::int32_t>);
// These run at compile time, so a changed base type breaks the build instead of failing a test.
// The table below depends on it too, because it stores each value as std::int32_t and a wider base
// type could be cut short by the cast.
static_assert(std::is_same_v<std::underlying_type_t<CullFaceType>, std::int32_t>);
static_assert(std::is_same_v<std::underlying_type_t<ClearMaskType>, std::int32_t>);
static_assert(std::is_same_v<std::underlying_type_t<BlendFactor>, std::int32_t>);
static_assert(std::is_same_v<std::underlying_type_t<UniformDataType>, std::int32_t>);
static_assert(std::is_same_v<std::underlying_type_t<ScreenLayout>, std::int32_t>);
static_assert(std::is_same_v<std::underlying_type_t<TextureLayer>, std::int32_t>);
static_assert(std::is_same_v<std::underlying_type_t<MaterialType>, std::int32_t>);

// One row of the table: the value the header gives and the value it must have. The name serves
// only the failure message, since two bare numbers would not tell which enumerator is off.
struct EnumValue {
    std::string name;
    std::int32_t actual;
    std::int32_t expected;
};

// The # operator turns the argument into text, so VALUE(DataType::Int8, 1) becomes
// EnumValue{"DataType::Int8", static_cast<std::int32_t>(DataType::Int8), 1}. Taking name and value
// from one argument keeps them from drifting apart. The macro is undefined again right after the
// table.
#define VALUE(enumerator, number)                                    \
    EnumValue {                                                      \
#enumerator, static_cast < std::int32_t>(enumerator), number \
    }

// Every enumerator against the number the back ends' translation tables are
// indexed by (or the OpenGL constant it must equal).
TEST(GraphicsEnums, EveryEnumeratorHasItsFixedNumber) {
    // The numbers are literals on purpose: computing them from the enumerations would make the
    // test agree with any change. Gaps are part of the contract, for example DataType goes from 3
    // to 5 and from 7 to 9, and UniformDataType repeats those same numbers for its scalar kinds.
    // Nothing here notices a newly added enumerator, so a new one needs its own row.
    std::vector<EnumValue> const values = {
        VALUE(DataType::Int8, 1),
        VALUE(DataType::Int16, 2),
        VALUE(DataType::Int32, 3),
        VALUE(DataType::UInt8, 5),
        VALUE(DataType::UInt16, 6),
        VALUE(DataType::UInt32, 7),
        VALUE(DataType::Float32, 9),

        VALUE(BufferUsageType::StreamDraw, 35040),
        VALUE(BufferUsageType::StaticDraw, 35044),
        VALUE(BufferObjectType::ArrayBuffer, 34962),
        VALUE(BufferObjectType::ElementArrayBuffer, 34963),

        VALUE(PrimitiveType::Points, 0),
        VALUE(PrimitiveType::Lines, 1),
        VALUE(PrimitiveType::LineLoop, 2),
        VALUE(PrimitiveType::LineStrip, 3),
        VALUE(PrimitiveType::Triangles, 4),
        VALUE(PrimitiveType::TriangleStrip, 5),
        VALUE(PrimitiveType::TriangleFan, 6),

        VALUE(TextureTargetType::TargetNone, 0),
        VALUE(TextureTargetType::Target1D, 1),
        VALUE(TextureTargetType::Target2D, 2),
        VALUE(TextureTargetType::Target3D, 3),
        VALUE(TextureTargetType::CubePositiveX, 4),
        VALUE(TextureTargetType::CubeNegativeX, 5),
        VALUE(TextureTargetType::CubePositiveY, 6),
        VALUE(TextureTargetType::CubeNegativeY, 7),
        VALUE(TextureTargetType::CubePositiveZ, 8),
        VALUE(TextureTargetType::CubeNegativeZ, 9),

        VALUE(SamplerFilterType::Nearest, 0),
        VALUE(SamplerFilterType::Linear, 1),
        VALUE(SamplerFilterType::NearestMipmapNearest, 2),
        VALUE(SamplerFilterType::LinearMipmapNearest, 3),
        VALUE(SamplerFilterType::NearestMipmapLinear, 4),
        VALUE(SamplerFilterType::LinearMipmapLinear, 5),
        VALUE(SamplerWrapType::ClampToEdge, 0),
        VALUE(SamplerWrapType::Repeat, 1),

        VALUE(CompareMode::Always, 0),
        VALUE(CompareMode::Equal, 1),
        VALUE(CompareMode::Greater, 2),
        VALUE(CompareMode::GreaterEqual, 3),
        VALUE(CompareMode::Less, 4),
        VALUE(CompareMode::LessEqual, 5),
        VALUE(CompareMode::Never, 6),
        VALUE(CompareMode::NotEqual, 7),

        VALUE(StencilOperation::DecrementSaturate, 0),
        VALUE(StencilOperation::DecrementWrap, 1),
        VALUE(StencilOperation::IncrementSaturate, 2),
        VALUE(StencilOperation::IncrementWrap, 3),
        VALUE(StencilOperation::Invert, 4),
        VALUE(StencilOperation::Keep, 5),
        VALUE(StencilOperation::Replace, 6),
        VALUE(StencilOperation::Zero, 7),

        VALUE(BlendFactor::DestinationAlpha, 0),
        VALUE(BlendFactor::DestinationColor, 1),
        VALUE(BlendFactor::One, 2),
        VALUE(BlendFactor::OneMinusDestinationAlpha, 3),
        VALUE(BlendFactor::OneMinusDestinationColor, 4),
        VALUE(BlendFactor::OneMinusSourceAlpha, 5),
        VALUE(BlendFactor::OneMinusSourceColor, 6),
        VALUE(BlendFactor::SourceAlpha, 7),
        VALUE(BlendFactor::SourceColor, 8),
        VALUE(BlendFactor::Zero, 9),
        VALUE(BlendFactor::ConstantColor, 10),
        VALUE(BlendFactor::OneMinusConstantColor, 11),
        VALUE(BlendFactor::ConstantAlpha, 12),
        VALUE(BlendFactor::OneMinusConstantAlpha, 13),

        VALUE(BlendMode::Add, 0),
        VALUE(BlendMode::Subtract, 1),
        VALUE(BlendMode::ReverseSubtract, 2),
        VALUE(BlendMode::Min, 3),
        VALUE(BlendMode::Max, 4),

        VALUE(CullFaceType::CullNone, 0),
        VALUE(CullFaceType::CullFront, 1028),
        VALUE(CullFaceType::CullBack, 1029),
        VALUE(CullFaceType::CullFrontAndBack, 1032),

        VALUE(ClearMaskType::ClearColor, 1),
        VALUE(ClearMaskType::ClearDepth, 2),
        VALUE(ClearMaskType::ClearStencil, 4),

        VALUE(TextureLayer::Screen, 0),
        VALUE(TextureLayer::Decal, 1),
        VALUE(TextureLayer::Depth, 2),
        VALUE(TextureLayer::Diffuse, 3),
        VALUE(TextureLayer::Diffuse2, 4),
        VALUE(TextureLayer::Diffuse3, 5),
        VALUE(TextureLayer::Diffuse4, 6),

        VALUE(MaterialType::DiffuseColor, 1001),
        VALUE(MaterialType::AmbientColor, 1002),
        VALUE(MaterialType::SpecularColor, 1003),

        VALUE(ScreenLayout::FullScreen, 0),
        VALUE(ScreenLayout::Left, 1),
        VALUE(ScreenLayout::Right, 2),
        VALUE(ScreenLayout::Top, 3),
        VALUE(ScreenLayout::Bottom, 4),
        VALUE(ScreenLayout::TopLeft, 5),
        VALUE(ScreenLayout::TopRight, 6),
        VALUE(ScreenLayout::BottomLeft, 7),
        VALUE(ScreenLayout::BottomRight, 8),

        VALUE(UniformDataType::NoType, 0),
        VALUE(UniformDataType::Int8, 1),
        VALUE(UniformDataType::Int16, 2),
        VALUE(UniformDataType::Int32, 3),
        VALUE(UniformDataType::UInt8, 5),
        VALUE(UniformDataType::UInt16, 6),
        VALUE(UniformDataType::UInt32, 7),
        VALUE(UniformDataType::Float32, 9),
        VALUE(UniformDataType::Float2, 12),
        VALUE(UniformDataType::Float3, 13),
        VALUE(UniformDataType::Float4, 14),
        VALUE(UniformDataType::Float2x2, 15),
        VALUE(UniformDataType::Float3x3, 16),
        VALUE(UniformDataType::Float4x4, 17),
        VALUE(UniformDataType::Sampler2D, 24),
        VALUE(UniformDataType::SamplerCube, 26),
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run lists all the wrong enumerators,
    // as happens when an insertion shifts a whole group.
    for (auto const& v : values) {
        EXPECT_EQ(v.actual, v.expected) << v.name;
    }
}

#undef VALUE

// Each mask owns one bit (1, 2 and 4), so a combination is the sum of its parts: colour and depth
// give 3, and adding stencil gives 7.
TEST(GraphicsEnums, ClearMasksCombineByBitwiseOr) {
    auto const colorDepth = ClearMaskType::ClearColor | ClearMaskType::ClearDepth;
    auto const all = colorDepth | ClearMaskType::ClearStencil;
    EXPECT_EQ(static_cast<int>(colorDepth), 3);
    EXPECT_EQ(static_cast<int>(all), 7);
    EXPECT_TRUE(HasClearBits(all, ClearMaskType::ClearStencil));
    // A query may name several bits at once, and the answer is true when all of them are set.
    EXPECT_TRUE(HasClearBits(colorDepth, ClearMaskType::ClearColor | ClearMaskType::ClearDepth));
    EXPECT_FALSE(HasClearBits(colorDepth, ClearMaskType::ClearStencil));
    // Sharing some bits is not enough: mask 3 holds two of the three bits in 7 but lacks 4, so the
    // answer is false. A check that merely looked for a nonzero overlap would pass the lines above
    // and fail here.
    EXPECT_FALSE(HasClearBits(colorDepth, all));
    auto mask = ClearMaskType::ClearDepth;
    // The compound form has to change its left operand in place: 2 | 4 leaves 6 in mask.
    mask |= ClearMaskType::ClearStencil;
    EXPECT_EQ(static_cast<int>(mask), 6);
}

// A sampler description with the key it must produce. The inner braces in the table go to the
// SamplerType constructor in the order minFilter, magFilter, wrapS, wrapT, mipmap flag.
struct KeyCase {
    SamplerType sampler;
    std::uint32_t key;
};

// The expected keys follow minFilter * 10000 + magFilter * 1000 + wrapS * 100 + wrapT * 10 +
// mipmap flag. This stays unambiguous because the filter values end at 5 and the wrap values at 1,
// so no field needs more than one decimal digit.
TEST(SamplerType, KeyPacksFiltersAndWrapsIntoDecimalDigitsAndMipmapIntoTheLast) {
    using F = SamplerFilterType;
    using W = SamplerWrapType;
    // The last two rows are lopsided so that swapped fields show. NearestMipmapLinear (4) as
    // minFilter with Repeat on S alone gives 40100. LinearMipmapNearest (3) as magFilter with
    // Repeat on T alone and mipmaps gives 03011, which is the number 3011.
    std::vector<KeyCase> const cases = {
        {{F::Linear, F::Linear, W::ClampToEdge, W::ClampToEdge, false}, 11000},
        {{F::LinearMipmapLinear, F::Linear, W::Repeat, W::Repeat, true}, 51111},
        {{F::Nearest, F::Nearest, W::ClampToEdge, W::ClampToEdge, false}, 0},
        {{F::Nearest, F::Nearest, W::ClampToEdge, W::ClampToEdge, true}, 1},
        {{F::NearestMipmapLinear, F::Nearest, W::Repeat, W::ClampToEdge, false}, 40100},
        {{F::Nearest, F::LinearMipmapNearest, W::ClampToEdge, W::Repeat, true}, 3011},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(c.sampler.toKey(), c.key) << c.key;
    }
}

// Devices keep one sampler object per key: two different descriptions must
// never share a key, the mipmap flag included.
TEST(SamplerType, EveryDistinctDescriptionHasItsOwnKey) {
    // The set drops duplicates, so it ends up smaller than count as soon as two descriptions share
    // a key.
    std::set<std::uint32_t> keys;
    int count = 0;
    // The loops walk the full range of both enumerations: 6 * 6 filter pairs, 2 * 2 wrap pairs and
    // 2 flag values make 288 descriptions. The bounds are plain numbers, so a new filter or wrap
    // type is covered only after they are raised.
    for (int minF = 0; minF <= 5; ++minF) {
        for (int magF = 0; magF <= 5; ++magF) {
            for (int s = 0; s <= 1; ++s) {
                for (int t = 0; t <= 1; ++t) {
                    for (bool mip : {false, true}) {
                        SamplerType const sampler(
                            static_cast<SamplerFilterType>(minF), static_cast<SamplerFilterType>(magF),
                            static_cast<SamplerWrapType>(s), static_cast<SamplerWrapType>(t), mip);
                        keys.insert(sampler.toKey());
                        ++count;
                        // Rebuilds the same description without mipmaps. The flag is the last
                        // digit, so the two keys must differ by exactly 1, and operator== must
                        // tell the two apart as well; otherwise equality and key would disagree.
                        if (mip) {
                            SamplerType const without(sampler.minFilter, sampler.magFilter, sampler.wrapS,
                                                      sampler.wrapT, false);
                            EXPECT_EQ(sampler.toKey(), without.toKey() + 1);
                            EXPECT_FALSE(sampler == without);
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(keys.size(), static_cast<std::size_t>(count));
}

// Starts from one state and changes a single field at a time. An equality operator that forgets a
// field would still call that changed state equal, and the field's name appears in the failure.
TEST(StencilState, EqualOnlyWhenAllEightFieldsAre) {
    // Each value here differs from the one its change below writes. Keep it so when editing: a
    // change that writes the base value leaves the state equal, and the test then fails although
    // the operator is right.
    StencilState const base(true, 0xFF, CompareMode::Equal, 1, 0x0F, StencilOperation::Keep,
                            StencilOperation::Zero, StencilOperation::Replace);
    StencilState copy = base;
    EXPECT_TRUE(copy == base);

    // One entry for each of the eight fields. A field added to StencilState needs an entry here,
    // or leaving it out of the comparison goes unnoticed.
    std::vector<std::pair<const char*, std::function<void(StencilState&)>>> const changes = {
        {"enabled", [](StencilState& s) { s.enabled = false; }},
        {"writeMask", [](StencilState& s) { s.writeMask = 0xFE; }},
        {"compare", [](StencilState& s) { s.compare = CompareMode::NotEqual; }},
        {"reference", [](StencilState& s) { s.reference = -1; }},
        {"readMask", [](StencilState& s) { s.readMask = 0xFFFFFFFF; }},
        {"stencilFailOperation", [](StencilState& s) { s.stencilFailOperation = StencilOperation::Invert; }},
        {"depthFailOperation", [](StencilState& s) { s.depthFailOperation = StencilOperation::Keep; }},
        {"passOperation", [](StencilState& s) { s.passOperation = StencilOperation::IncrementWrap; }},
    };
    for (auto const& [field, change] : changes) {
        // A fresh copy on each pass keeps the changes from piling up. With a single shared copy,
        // the first difference would hide a forgotten field later on.
        StencilState changed = base;
        change(changed);
        EXPECT_FALSE(changed == base) << field;
        // Both operators are asked, so they have to stay each other's opposite.
        EXPECT_TRUE(changed != base) << field;
    }
}

// Several constructor parameters share a type, among them the three stencil operations at the end,
// so swapping two of them would still compile. Each of those gets its own value here (0, 1 and 2
// for the operations, 0xFFFFFFFF and 0xABCD for the masks), which makes a swap visible.
TEST(StencilState, ConstructorKeepsFieldOrder) {
    StencilState const s(false, 0xFFFFFFFF, CompareMode::Always, 7, 0xABCD,
                         StencilOperation::DecrementSaturate, StencilOperation::DecrementWrap,
                         StencilOperation::IncrementSaturate);
    EXPECT_FALSE(s.enabled);
    EXPECT_EQ(s.writeMask, 0xFFFFFFFFu);
    EXPECT_EQ(s.compare, CompareMode::Always);
    EXPECT_EQ(s.reference, 7);
    EXPECT_EQ(s.readMask, 0xABCDu);
    EXPECT_EQ(s.stencilFailOperation, StencilOperation::DecrementSaturate);
    EXPECT_EQ(s.depthFailOperation, StencilOperation::DecrementWrap);
    EXPECT_EQ(s.passOperation, StencilOperation::IncrementSaturate);
}

// Matching is exact: a different case, another separator, a surrounding space, or one character
// too few or too many falls back to FullScreen, which is 0. No error is raised for an unknown
// word.
TEST(ScreenLayout, KeywordsSelectTheirRegionAndAnythingElseTheWholeTarget) {
    // The last entry is four characters long, "top" followed by a zero character. Its length is
    // given explicitly because a plain literal would end at the zero. A lookup that stopped there
    // would see "top" and answer 3 instead of 0.
    std::vector<std::pair<std::string, int>> const cases = {
        {"left", 1},
        {"right", 2},
        {"top", 3},
        {"bottom", 4},
        {"top_left", 5},
        {"top_right", 6},
        {"bottom_left", 7},
        {"bottom_right", 8},
        {"", 0},
        {"full", 0},
        {"Left", 0},
        {"TOP", 0},
        {"top-left", 0},
        {"left ", 0},
        {" left", 0},
        {"topleft", 0},
        {"bottom_righ", 0},
        {"bottom_right_", 0},
        {std::string("top\0", 4), 0},
    };
    // The quotes in the message make stray spaces visible, as in "left " and " left".
    for (auto const& [word, value] : cases) {
        EXPECT_EQ(static_cast<int>(ScreenLayoutFromKeyword(word)), value) << '"' << word << '"';
    }
    // Eight keywords for nine layouts: FullScreen has no word of its own and is reached through
    // the fallback.
    EXPECT_EQ(ScreenLayoutKeywords.size(), 8u);
}

TEST(Sampler, ConstructorsSetOrCopyTheThreeFields) {
    Sampler const empty;
    // A default sampler has location -1, which keeps it apart from location 0. The other two
    // fields are not checked here.
    EXPECT_EQ(empty.location, -1);

    Sampler const made(TextureTargetType::Target2D, 3, 17);
    EXPECT_EQ(made.target, TextureTargetType::Target2D);
    EXPECT_EQ(made.unit, 3u);
    EXPECT_EQ(made.location, 17);

    // The unit is changed in the source after the copy is made. The copy still reads 6, so the
    // constructor takes the values out of the pointed-to sampler and does not keep following it.
    auto const shared = std::make_shared<Sampler>(TextureTargetType::CubeNegativeZ, 6, -1);
    Sampler const copied(shared);
    shared->unit = 0;
    EXPECT_EQ(copied.target, TextureTargetType::CubeNegativeZ);
    EXPECT_EQ(copied.unit, 6u);
    EXPECT_EQ(copied.location, -1);
}

}  // namespace
