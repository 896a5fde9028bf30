#pragma once

#include <string>

#include "varmo/graphics/GraphicsEnums.h"
#include "varmo/graphics/effect/ScreenLayout.h"
#include "varmo/graphics/texture/TextureLayer.h"
#include "varmo/image/Color.h"

namespace Json {
class Value;
}

namespace varmo::app::config::builder {

// The words by which technique and effect descriptions name render states,
// shared value for value by the rendering description builders of every back
// end (each builder derives from this class, so the tables answer under its
// name). Only the cull words differ per back end and live with the builders.
//
// Words are compared exactly and case-sensitively; any other word, the empty
// one included, gives the table's fallback. Descriptions come from documents
// downloaded over the network, so a fallback is an ordinary answer, not an
// error: nothing is logged.
class RenderStateWords {
public:
    // "left" … "bottom_right"; else the whole screen.
    static graphics::effect::ScreenLayout GetScreenLayout(std::string const& word);
    // "always" … "not_equal"; else less-equal.
    static graphics::CompareMode GetCompareMode(std::string const& word);
    // "destination_alpha" … "zero"; else destination alpha.
    static graphics::BlendFactor GetBlendFactor(std::string const& word);
    // "subtract", "reverse_subtract", "min", "max"; else add.
    static graphics::BlendMode GetBlendMode(std::string const& word);
    // The decrement-with-clamp word is "dcrement_saturate", as written in the
    // descriptions that exist; the correct spelling is not a word here. Else
    // replace ("set").
    static graphics::StencilOperation GetStencilOperation(std::string const& word);
    // "screen", "decal", "depthTexture", "diffuse" … "diffuse4"; else -1,
    // a layer no texture slot has.
    static graphics::texture::TextureLayer GetTextureLayer(std::string const& word);
    // "Repeat"; else clamp to edge.
    static graphics::SamplerWrapType GetSamplerWrapType(std::string const& word);
    // "Linear"; else nearest.
    static graphics::SamplerFilterType GetSamplerFilterType(std::string const& word);

    // The name of the pass an entry makes for an operation: `baseName`, or
    // `baseName` + "_" + the entry's "suffix_name" when that is not empty.
    static std::string GetPassName(Json::Value const& entry, std::string const& baseName);
    // A colour written as hexadecimal 0xRRGGBBAA text, with or without a
    // leading "#".
    static image::Color GetColor(std::string const& text);
};

}  // namespace varmo::app::config::builder
