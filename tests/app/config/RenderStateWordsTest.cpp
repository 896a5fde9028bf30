// The render-state words of technique and effect descriptions: every row of
// every table, and the fallback an unlisted word (letter case, misspelling,
// empty) gets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "varmo/app/config/builder/RenderingInfoMaker.h"

namespace {

using varmo::app::config::builder::RenderingInfoMaker;
using namespace varmo::graphics;
using varmo::graphics::effect::ScreenLayout;
using varmo::graphics::texture::TextureLayer;

// Pairs one word with the value its table must give. It is a template because every table under
// test has its own enum type, and a single struct then serves them all.
template <class V>
struct Case {
    std::string word;
    V value;
};

// Runs one lookup function over a list of rows. Callers have to spell out V, since it cannot be
// deduced from nested braces, while F is deduced from the function passed last.
template <class V, class F>
void checkTable(std::vector<Case<V>> const& cases, F lookUp) {
    // The check is non-fatal, so one wrong row does not hide the rows after it.
    for (auto const& c : cases) {
        // Both sides are compared as int, which lets a failure print plain numbers and lets a
        // value such as -1 be compared too. The word is printed in quotes so that the empty word
        // is still visible in the message.
        EXPECT_EQ(static_cast<int>(lookUp(c.word)), static_cast<int>(c.value)) << '"' << c.word << '"';
    }
}

// Eight listed words each have their own value, and full screen is what remains for everything
// else. "Left" differs from "left" only in its capital and still gets the fallback, so the match
// is case-sensitive.
TEST(RenderStateWords, ScreenLayoutsAndFallback) {
    checkTable<ScreenLayout>({{"left", ScreenLayout::Left},
                              {"right", ScreenLayout::Right},
                              {"top", ScreenLayout::Top},
                              {"bottom", ScreenLayout::Bottom},
                              {"top_left", ScreenLayout::TopLeft},
                              {"top_right", ScreenLayout::TopRight},
                              {"bottom_left", ScreenLayout::BottomLeft},
                              {"bottom_right", ScreenLayout::BottomRight},
                              {"Left", ScreenLayout::FullScreen},
                              {"", ScreenLayout::FullScreen}},
                             RenderingInfoMaker::GetScreenLayout);
}

// The listed word "less_equal" and the fallback share one value. That row would therefore pass
// even if the word were dropped from the table; the other seven listed words are the ones that
// prove a lookup.
TEST(RenderStateWords, CompareModesFallBackToLessEqual) {
    checkTable<CompareMode>({{"always", CompareMode::Always},
                             {"equal", CompareMode::Equal},
                             {"greater", CompareMode::Greater},
                             {"greater_equal", CompareMode::GreaterEqual},
                             {"less", CompareMode::Less},
                             {"less_equal", CompareMode::LessEqual},
                             {"never", CompareMode::Never},
                             {"not_equal", CompareMode::NotEqual},
                             {"Always", CompareMode::LessEqual},
                             {"", CompareMode::LessEqual}},
                            RenderingInfoMaker::GetCompareMode);
}

// An unlisted factor does not become one or zero but destination alpha. "One" shows the effect of
// a wrong capital: it gives DestinationAlpha, not One.
TEST(RenderStateWords, BlendFactorsFallBackToDestinationAlpha) {
    checkTable<BlendFactor>({{"destination_alpha", BlendFactor::DestinationAlpha},
                             {"destination_color", BlendFactor::DestinationColor},
                             {"one", BlendFactor::One},
                             {"one_minus_destination_alpha", BlendFactor::OneMinusDestinationAlpha},
                             {"one_minus_destination_color", BlendFactor::OneMinusDestinationColor},
                             {"one_minus_source_alpha", BlendFactor::OneMinusSourceAlpha},
                             {"one_minus_source_color", BlendFactor::OneMinusSourceColor},
                             {"source_alpha", BlendFactor::SourceAlpha},
                             {"source_color", BlendFactor::SourceColor},
                             {"zero", BlendFactor::Zero},
                             {"One", BlendFactor::DestinationAlpha},
                             {"", BlendFactor::DestinationAlpha}},
                            RenderingInfoMaker::GetBlendFactor);
}

// Here "add" and an unlisted word end in the same mode, so a misspelled mode blends additively.
// "Max" with a capital gives Add, not Max.
TEST(RenderStateWords, BlendModesFallBackToAdd) {
    checkTable<BlendMode>({{"subtract", BlendMode::Subtract},
                           {"reverse_subtract", BlendMode::ReverseSubtract},
                           {"min", BlendMode::Min},
                           {"max", BlendMode::Max},
                           {"add", BlendMode::Add},
                           {"Max", BlendMode::Add},
                           {"", BlendMode::Add}},
                          RenderingInfoMaker::GetBlendMode);
}

// The table's word for Replace is "set". The word "replace" also yields Replace, but only by way
// of the fallback, just as "Keep" or an empty word does.
TEST(RenderStateWords, StencilOperationsKeepTheirOneSpellingAndFallBackToSet) {
    // The first word is spelled without its first "e", and descriptions must use it exactly so.
    // Correcting the table would change the result of both this row and the "decrement_saturate"
    // row below.
    checkTable<StencilOperation>({{"dcrement_saturate", StencilOperation::DecrementSaturate},
                                  {"decrement_wrap", StencilOperation::DecrementWrap},
                                  {"increment_saturate", StencilOperation::IncrementSaturate},
                                  {"increment_wrap", StencilOperation::IncrementWrap},
                                  {"invert", StencilOperation::Invert},
                                  {"keep", StencilOperation::Keep},
                                  {"set", StencilOperation::Replace},
                                  {"zero", StencilOperation::Zero},
                                  // The correct spelling is not a word of the table.
                                  {"decrement_saturate", StencilOperation::Replace},
                                  {"replace", StencilOperation::Replace},
                                  {"Keep", StencilOperation::Replace},
                                  {"", StencilOperation::Replace}},
                                 RenderingInfoMaker::GetStencilOperation);
}

// Unlike the other tables, this one answers an unlisted word with a value outside the layers named
// in the rows, so a caller can tell it from a real layer.
TEST(RenderStateWords, TextureLayersFallBackToMinusOne) {
    // The cast gives -1 the enum's type so it can stand in the same table as the named layers.
    // "diffuse5", "diffuse6" and "depth" get it: the numbered words end at "diffuse4", and the
    // depth layer answers only to "depthTexture".
    auto const none = static_cast<TextureLayer>(-1);
    checkTable<TextureLayer>({{"screen", TextureLayer::Screen},
                              {"decal", TextureLayer::Decal},
                              {"depthTexture", TextureLayer::Depth},
                              {"diffuse", TextureLayer::Diffuse},
                              {"diffuse2", TextureLayer::Diffuse2},
                              {"diffuse3", TextureLayer::Diffuse3},
                              {"diffuse4", TextureLayer::Diffuse4},
                              {"diffuse5", none},
                              {"diffuse6", none},
                              {"depth", none},
                              {"", none}},
                             RenderingInfoMaker::GetTextureLayer);
}

// Sampler words begin with a capital, the reverse of the lower-case words in the other tables.
// "repeat" thus gives ClampToEdge and "linear" gives Nearest, the same results as an empty word.
TEST(RenderStateWords, SamplerWordsAreCapitalised) {
    checkTable<SamplerWrapType>({{"Repeat", SamplerWrapType::Repeat},
                                 {"repeat", SamplerWrapType::ClampToEdge},
                                 {"ClampToEdge", SamplerWrapType::ClampToEdge},
                                 {"", SamplerWrapType::ClampToEdge}},
                                RenderingInfoMaker::GetSamplerWrapType);
    // Nearest is both a listed word and the fallback, so only "Linear" changes the filter.
    checkTable<SamplerFilterType>({{"Linear", SamplerFilterType::Linear},
                                   {"linear", SamplerFilterType::Nearest},
                                   {"Nearest", SamplerFilterType::Nearest},
                                   {"", SamplerFilterType::Nearest}},
                                  RenderingInfoMaker::GetSamplerFilterType);
}

// Culling is switched off only by the exact word "none". "None" falls back to culling back faces,
// so a wrong capital leaves culling on.
TEST(RenderStateWords, OpenGlEsCullWordsCullBackFacesByDefault) {
    checkTable<CullFaceType>({{"none", CullFaceType::CullNone},
                              {"front", CullFaceType::CullFront},
                              {"frontAndBack", CullFaceType::CullFrontAndBack},
                              {"back", CullFaceType::CullBack},
                              {"None", CullFaceType::CullBack},
                              {"", CullFaceType::CullBack}},
                             RenderingInfoMaker::GetCullMode);
    // These enum values are the OpenGL ES constants themselves: GL_FRONT is 0x404, GL_BACK 0x405
    // and GL_FRONT_AND_BACK 0x408. Renumbering the enum would break code that hands its values to
    // the driver, and the rows above, which compare enum with enum, would not notice.
    EXPECT_EQ(static_cast<int>(RenderingInfoMaker::GetCullMode("front")), 0x404);
    EXPECT_EQ(static_cast<int>(RenderingInfoMaker::GetCullMode("frontAndBack")), 0x408);
    // The fallback is checked as a number too: "x" is not in the table and gives the back-face
    // value.
    EXPECT_EQ(static_cast<int>(RenderingInfoMaker::GetCullMode("x")), 0x405);
}

}  // namespace
