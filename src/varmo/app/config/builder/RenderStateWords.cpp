/*
 * Translates the words of rendering descriptions into graphics enum values, and builds pass names
 * and colours from description text. The larger word sets are compile-time tables of word and
 * value rows, searched through one shared helper; two-way choices are plain comparisons, and
 * screen layouts go to the layout's own keyword function. Each table getter supplies its own
 * fallback, so an absent JSON key, which arrives here as empty text, still yields a usable enum
 * value. No state is kept between calls, so the getters can be called in any order.
 */
#include "varmo/app/config/builder/RenderStateWords.h"

#include <json/json.h>

#include <array>
#include <string_view>

#include "varmo/common/StringUtils.h"
#include "varmo/graphics/NameTable.h"

namespace varmo::app::config::builder {

namespace {

using graphics::BlendFactor;
using graphics::BlendMode;
using graphics::CompareMode;
using graphics::MakeNameTable;
using graphics::NameTableEntry;
using graphics::StencilOperation;
using graphics::texture::TextureLayer;

// The keys are views of string literals, which live as long as the program, so the constexpr
// tables own no text.
template <class V>
using Row = NameTableEntry<std::string_view, V>;

// The row count is written twice, for the table and for the array; both must change together with
// the rows when a word is added.
constexpr auto kCompareModes = MakeNameTable<8>(std::array<Row<CompareMode>, 8>{{
    {"always", CompareMode::Always},
    {"equal", CompareMode::Equal},
    {"greater", CompareMode::Greater},
    {"greater_equal", CompareMode::GreaterEqual},
    {"less", CompareMode::Less},
    {"less_equal", CompareMode::LessEqual},
    {"never", CompareMode::Never},
    {"not_equal", CompareMode::NotEqual},
}});

constexpr auto kBlendFactors = MakeNameTable<10>(std::array<Row<BlendFactor>, 10>{{
    {"destination_alpha", BlendFactor::DestinationAlpha},
    {"destination_color", BlendFactor::DestinationColor},
    {"one", BlendFactor::One},
    {"one_minus_destination_alpha", BlendFactor::OneMinusDestinationAlpha},
    {"one_minus_destination_color", BlendFactor::OneMinusDestinationColor},
    {"one_minus_source_alpha", BlendFactor::OneMinusSourceAlpha},
    {"one_minus_source_color", BlendFactor::OneMinusSourceColor},
    {"source_alpha", BlendFactor::SourceAlpha},
    {"source_color", BlendFactor::SourceColor},
    {"zero", BlendFactor::Zero},
}});

// There is no row for plain addition: "add" gives BlendMode::Add only because GetBlendMode falls
// back to it.
constexpr auto kBlendModes = MakeNameTable<4>(std::array<Row<BlendMode>, 4>{{
    {"subtract", BlendMode::Subtract},
    {"reverse_subtract", BlendMode::ReverseSubtract},
    {"min", BlendMode::Min},
    {"max", BlendMode::Max},
}});

constexpr auto kStencilOperations = MakeNameTable<8>(std::array<Row<StencilOperation>, 8>{{
    {"dcrement_saturate", StencilOperation::DecrementSaturate},
    {"decrement_wrap", StencilOperation::DecrementWrap},
    {"increment_saturate", StencilOperation::IncrementSaturate},
    {"increment_wrap", StencilOperation::IncrementWrap},
    {"invert", StencilOperation::Invert},
    {"keep", StencilOperation::Keep},
    {"set", StencilOperation::Replace},
    {"zero", StencilOperation::Zero},
}});

constexpr auto kTextureLayers = MakeNameTable<7>(std::array<Row<TextureLayer>, 7>{{
    {"screen", TextureLayer::Screen},
    {"decal", TextureLayer::Decal},
    {"depthTexture", TextureLayer::Depth},
    {"diffuse", TextureLayer::Diffuse},
    {"diffuse2", TextureLayer::Diffuse2},
    {"diffuse3", TextureLayer::Diffuse3},
    {"diffuse4", TextureLayer::Diffuse4},
}});

// The fallback belongs to the caller, not the table, so one search serves every enum. The view
// made from `word` is needed only during the search, and the value is returned by copy.
template <class Table, class V>
V lookUp(Table const& table, std::string const& word, V fallback) {
    auto const it = table.find(std::string_view(word));
    return it != table.end() ? it->second : fallback;
}

}  // namespace

graphics::effect::ScreenLayout RenderStateWords::GetScreenLayout(std::string const& word) {
    return graphics::effect::ScreenLayoutFromKeyword(word);
}

CompareMode RenderStateWords::GetCompareMode(std::string const& word) {
    return lookUp(kCompareModes, word, CompareMode::LessEqual);
}

// An absent factor does not mean one or zero: empty text becomes DestinationAlpha, so a
// description that wants an opaque blend has to spell out "one" and "zero".
BlendFactor RenderStateWords::GetBlendFactor(std::string const& word) {
    return lookUp(kBlendFactors, word, BlendFactor::DestinationAlpha);
}

BlendMode RenderStateWords::GetBlendMode(std::string const& word) {
    return lookUp(kBlendModes, word, BlendMode::Add);
}

// Leaving a stencil outcome out is not the same as "keep": empty text becomes Replace, the value
// "set" also gives.
StencilOperation RenderStateWords::GetStencilOperation(std::string const& word) {
    return lookUp(kStencilOperations, word, StencilOperation::Replace);
}

// The fallback is a cast -1, outside the named layers, so callers can pass an unknown word on
// without mistaking it for a real layer.
TextureLayer RenderStateWords::GetTextureLayer(std::string const& word) {
    return lookUp(kTextureLayers, word, static_cast<TextureLayer>(-1));
}

graphics::SamplerWrapType RenderStateWords::GetSamplerWrapType(std::string const& word) {
    return word == "Repeat" ? graphics::SamplerWrapType::Repeat : graphics::SamplerWrapType::ClampToEdge;
}

graphics::SamplerFilterType RenderStateWords::GetSamplerFilterType(std::string const& word) {
    return word == "Linear" ? graphics::SamplerFilterType::Linear : graphics::SamplerFilterType::Nearest;
}

// An absent "suffix_name" reads as empty text and leaves the base name as it is. With base name
// "road" and suffix "outline" the result is "road_outline".
std::string RenderStateWords::GetPassName(Json::Value const& entry, std::string const& baseName) {
    std::string const suffix = entry["suffix_name"].asString();
    return suffix.empty() ? baseName : baseName + "_" + suffix;
}

image::Color RenderStateWords::GetColor(std::string const& text) {
    return image::Color(common::StringUtils::ToHexaUInt(text));
}

}  // namespace varmo::app::config::builder
