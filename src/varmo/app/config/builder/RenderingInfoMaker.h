#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/app/config/builder/RenderStateWords.h"
#include "varmo/graphics/GraphicsEnums.h"

namespace Json {
class Value;
}

namespace varmo::view {
class IRenderView;
}

namespace varmo::graphics::effect {
class IEffectPass;
class IGraphicsCommand;
}  // namespace varmo::graphics::effect

namespace varmo::app::config::builder {

// Builds the passes and commands of a view's OpenGL ES technique from the
// entries of technique and effect descriptions, and owns the OpenGL ES cull
// words; the other render-state words are the shared tables it derives.
// Stateless; render thread only, while a view is built.
//
// Entries are read through jsoncpp's typed accessors: an absent key reads as
// 0, 0.0, false or the empty text. A value of the wrong JSON type raises
// Json::LogicError, which the caller that reads the description handles.
class RenderingInfoMaker : public RenderStateWords {
public:
    // A pass named `baseName`, or `baseName` + "_" + "suffix_name". Its "vp"
    // and "fp" shaders are read from `effectFolder` + name + ".glsl" and
    // registered with the view's device; a missing file registers nothing and
    // the pass is made all the same. `passType` picks the kind:
    // "screen_quad_pass", "render_target_array_pass", else an ordinary pass.
    // An ordinary pass whose entry names a macro in "fp_solid_define" draws
    // solid-only renderables with its "fp" shader compiled with that macro
    // defined. The render states the entry names are applied on top of the
    // pass's own.
    static std::shared_ptr<graphics::effect::IEffectPass> MakePass(view::IRenderView* view,
                                                                   Json::Value const& entry,
                                                                   std::string const& passType,
                                                                   std::string const& effectFolder,
                                                                   std::string const& baseName);
    // The command the entry's "command" word names; empty for any other word.
    // `first` and `second` reach only the Vulkan polygon offset.
    static std::shared_ptr<graphics::effect::IGraphicsCommand> MakeGraphicsCommand(view::IRenderView* view,
                                                                                   Json::Value const& entry,
                                                                                   std::uint32_t first,
                                                                                   std::uint32_t second);
    // "none" off, "front", "frontAndBack"; anything else culls back faces.
    static graphics::CullFaceType GetCullMode(std::string const& word);
};

}  // namespace varmo::app::config::builder
