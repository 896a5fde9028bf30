/*
 * Turns the entries of a Metal technique into passes and graphics commands. MakePass only chooses
 * between two pass classes, while MakeGraphicsCommand picks a command by its word and, for the
 * three clear commands, also loads shader text and attaches a pipeline through withClearPipeline.
 * The render pass index is handed to whatever is made. Missing shader text ends in an empty
 * pointer rather than an exception, so callers must be ready for an empty command.
 */
#include "varmo/app/config/builder/MetalRenderingInfoMaker.h"

#include <json/json.h>

#include "varmo/content/asset/AssetManager.h"
#include "varmo/graphics/metal/MetalEffectFactory.h"
#include "varmo/graphics/metal/MetalGraphicsCommands.h"
#include "varmo/graphics/metal/MetalScreenPasses.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::config::builder {

namespace {

using graphics::effect::IGraphicsCommand;
using graphics::effect::MetalClearKind;
using graphics::effect::MetalEffectFactory;

// The entry's shader text; empty when the file is missing. The asset manager
// refuses names that leave its root, which reads as missing.
std::string shaderTextOf(view::IRenderView const& view, Json::Value const& entry) {
    // A missing asset manager reads the same as a missing file, so callers have just one case to
    // test: empty text.
    auto const assets = view.getAssetManager();
    auto const text =
        assets ? assets->getStringResource(MetalRenderingInfoMaker::kEffectFolder + entry["metal"].asString(), true)
               : nullptr;
    return text ? *text : std::string();
}

// Gives the clear command its pipeline, or drops it without a shader.
template <class Command>
std::shared_ptr<IGraphicsCommand> withClearPipeline(view::IRenderView const& view, Json::Value const& entry,
                                                    std::shared_ptr<IGraphicsCommand> command, MetalClearKind kind,
                                                    std::uint32_t stencil = 0) {
    // The command has already been created by the caller's argument list; returning empty here
    // drops the last reference to it, so no clear command is left without a shader.
    std::string const source = shaderTextOf(view, entry);
    if (source.empty()) {
        return nullptr;
    }
    auto pipeline = graphics::effect::MakeMetalClearPipeline(view, source, kind, stencil);
    // The factory returns the base type, while setPipeline is called on the concrete class. If the
    // command is not a Command, the cast gives null and the command is returned without the
    // pipeline.
    if (auto* clear = dynamic_cast<Command*>(command.get())) {
        clear->setPipeline(std::move(pipeline));
    }
    return command;
}

}  // namespace

std::shared_ptr<graphics::effect::MetalPassBase> MetalRenderingInfoMaker::MakePass(view::IRenderView* view,
                                                                                   Json::Value const& entry,
                                                                                   std::string const& passType,
                                                                                   std::string const& baseName,
                                                                                   std::uint32_t renderPassIndex) {
    // The pass takes the name over by move in either branch, so it must not be read after that.
    std::string name = GetPassName(entry, baseName);
    if (passType == "screen_quad_pass") {
        return std::make_shared<graphics::effect::MetalScreenQuadPass>(
            std::move(name), view, GetScreenLayout(entry["layout"].asString()), renderPassIndex);
    }
    return std::make_shared<graphics::effect::MetalScreenPass>(std::move(name), view, renderPassIndex);
}

std::shared_ptr<IGraphicsCommand> MetalRenderingInfoMaker::MakeGraphicsCommand(view::IRenderView* view,
                                                                             Json::Value const& entry,
                                                                             std::uint32_t renderPassIndex) {
    using namespace graphics::effect;
    std::string const word = entry["command"].asString();
    // The only command made without a pipeline here; its entry needs no "metal" key.
    if (word == "polygon_offset") {
        return MetalEffectFactory::CreatePolygonOffsetCommand(view, renderPassIndex, entry["offset"].asFloat(),
                                                              entry["unit"].asFloat());
    }
    if (word == "clear_depth_buffer") {
        return withClearPipeline<MetalClearDepthBufferCommand>(
            *view, entry,
            MetalEffectFactory::CreateClearDepthBufferCommand(view, renderPassIndex, entry["depth"].asFloat()),
            MetalClearKind::Depth);
    }
    if (word == "clear_stencil_buffer") {
        // Clamped once and given to both the command and its pipeline, so the two agree: an entry
        // of -1 makes both use 0.
        std::uint32_t const stencil = GetUnsigned(entry["stencil"]);
        return withClearPipeline<MetalClearStencilBufferCommand>(
            *view, entry, MetalEffectFactory::CreateClearStencilBufferCommand(view, renderPassIndex, stencil),
            MetalClearKind::Stencil, stencil);
    }
    if (word == "clear_color_buffer") {
        return withClearPipeline<MetalClearColorBufferCommand>(
            *view, entry,
            MetalEffectFactory::CreateClearColorBufferCommand(view, renderPassIndex,
                                                              GetColor(entry["color"].asString()),
                                                              entry["attachment_index"].asUInt()),
            MetalClearKind::Color);
    }
    return nullptr;
}

platform::metal::MTLCullMode MetalRenderingInfoMaker::GetCullMode(std::string const& word) {
    if (word == "none" || word == "frontAndBack") {
        return platform::metal::MTLCullModeNone;
    }
    if (word == "front") {
        return platform::metal::MTLCullModeFront;
    }
    return platform::metal::MTLCullModeBack;
}

std::uint32_t MetalRenderingInfoMaker::GetUnsigned(Json::Value const& value) {
    // jsoncpp decides for values that are not numbers: null reads as 0 and a boolean as 0 or 1,
    // while text, arrays and objects throw.
    if (!value.isNumeric()) {
        return value.asUInt();
    }
    double const number = value.asDouble();
    // Written as a negated comparison so that NaN, for which every ordering test is false, also
    // gives 0.
    if (!(number > 0.0)) {
        return 0;
    }
    // The limit is tested before the cast because converting a double outside the target's range
    // is undefined in C++. Fractions are cut off: 12.9 gives 12, and 5000000000 gives 0xFFFFFFFF.
    return number >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(number);
}

}  // namespace varmo::app::config::builder
