#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/app/config/builder/RenderStateWords.h"
#include "varmo/platform/metal/MTLTypes.h"

namespace Json {
class Value;
}

namespace varmo::view {
class IRenderView;
}

namespace varmo::graphics::effect {
class IGraphicsCommand;
class MetalPassBase;
}  // namespace varmo::graphics::effect

namespace varmo::app::config::builder {

// Builds the passes and commands of a view's Metal technique from the entries
// of technique and effect descriptions, and owns the Metal cull words; the
// other render-state words are the shared tables it derives. A pass's
// pipeline is the technique reader's business; the clear commands get
// theirs here. Stateless; render thread only, while a view is built.
//
// Entries are read through jsoncpp's typed accessors: an absent key reads as
// 0, 0.0, false or the empty text. A value of the wrong JSON type raises
// Json::LogicError, which the caller that reads the description handles.
class MetalRenderingInfoMaker : public RenderStateWords {
public:
    static constexpr const char* kEffectFolder = "svc/config/effects/";

    // A pass named `baseName`, or `baseName` + "_" + "suffix_name", drawing in
    // render pass `renderPassIndex`: a screen-quad pass for the exact word
    // "screen_quad_pass" (its "layout" a screen layout word), else a plain
    // screen pass. No shader is read here.
    static std::shared_ptr<graphics::effect::MetalPassBase> MakePass(view::IRenderView* view,
                                                                     Json::Value const& entry,
                                                                     std::string const& passType,
                                                                     std::string const& baseName,
                                                                     std::uint32_t renderPassIndex);
    // The command the entry's "command" word names, for render pass
    // `renderPassIndex`; empty for any other word. The clear commands draw
    // with the shader file the entry's "metal" names under the effects
    // folder: without its text no command is made.
    static std::shared_ptr<graphics::effect::IGraphicsCommand> MakeGraphicsCommand(view::IRenderView* view,
                                                                                   Json::Value const& entry,
                                                                                   std::uint32_t renderPassIndex);
    // "none" and "frontAndBack" (which Metal cannot do) cull nothing, "front"
    // front faces; anything else culls back faces.
    static platform::metal::MTLCullMode GetCullMode(std::string const& word);
    // An unsigned value of a description (stencil values and masks): a
    // negative number reads as 0 and one past 32 bits as the largest, where
    // jsoncpp's asUInt would throw.
    static std::uint32_t GetUnsigned(Json::Value const& value);
};

}  // namespace varmo::app::config::builder
