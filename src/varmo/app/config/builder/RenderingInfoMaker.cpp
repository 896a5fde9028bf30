/*
 * Builds effect passes and graphics commands from JSON entries. For a pass, the shader sources go
 * to the view's device first, then a factory call chosen by the pass type receives the shader
 * names, and last the entry's depth, stencil, blend, read-target and cull settings are laid over
 * the new pass. Depth, stencil and blend are touched only when their key is present, while culling
 * is set on every pass. Commands take a shorter path: one word selects one factory call. Nothing
 * is stored here; results live in the returned objects and in the shaders registered with the
 * device.
 */
#include "varmo/app/config/builder/RenderingInfoMaker.h"

#include <json/json.h>

#include <array>
#include <utility>
#include <vector>

#include "varmo/content/asset/AssetManager.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/device/StencilState.h"
#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/factory/EffectFactory.h"
#include "varmo/graphics/view/ClearBufferElements.h"
#include "varmo/graphics/view/RenderTargetManager.h"
#include "varmo/image/Color.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::config::builder {

namespace {

using graphics::BlendFactor;
using graphics::BlendMode;
using graphics::CompareMode;
using graphics::StencilOperation;
using graphics::effect::IEffectPass;
using graphics::factory::EffectFactory;

// The texture-layer words a pass may read render targets into, in the order
// they are bound. The last two are not texture layers and bind layer -1.
constexpr std::array<const char*, 8> kReadTargetWords{"decal",    "screen",   "diffuse",  "diffuse2",
                                                      "diffuse3", "diffuse4", "diffuse5", "diffuse6"};

// A stencil value written as any JSON number. Converting a float outside the
// unsigned range is undefined, so such values are clamped before truncation.
std::uint32_t stencilOf(Json::Value const& value) {
    float const number = value.asFloat();
    // Written as a negated comparison so that NaN lands here too, along with zero, negatives and
    // an absent key, which reads as 0.
    if (!(number > 0.0f)) {
        return 0;
    }
    // The bound is 2 to the power 32, which a float holds exactly; the next float below it is
    // 4294967040, which fits the unsigned type. So 255.9 becomes 255 and 5e9 becomes 0xFFFFFFFF.
    if (number >= 4294967296.0f) {
        return 0xFFFFFFFFu;
    }
    return static_cast<std::uint32_t>(number);
}

// The text of the shader file `name` names; null when it has none.
content::asset::AssetManager::StringPtr shaderText(view::IRenderView* view, std::string const& folder,
                                                  std::string const& name) {
    // A view without an asset manager, a lookup that finds nothing and an empty file are folded
    // into one null result, so callers need a single test.
    auto const assets = view->getAssetManager();
    auto text = assets ? assets->getStringResource(folder + name + ".glsl", true) : nullptr;
    return text && !text->empty() ? text : nullptr;
}

// Registers the shader source `name` names, when its file has text.
void registerShader(view::IRenderView* view, std::string const& folder, std::string const& name, bool vertex) {
    // The folder only helps to find the file. The shader is registered under its bare name, the
    // same name MakePass hands to the pass factories.
    auto const text = shaderText(view, folder, name);
    if (!text) {
        return;
    }
    auto* device = view->getGraphicsDevice();
    if (vertex) {
        device->addVertexShader(name, *text);
    } else {
        device->addFragmentShader(name, *text);
    }
}

// Registers the fragment shader `name` names compiled with `define` defined,
// as `name` + "#" + `define`, and returns that name; empty when the file has
// no text. One source for both programs, so the two cannot drift apart.
std::string registerSolidVariant(view::IRenderView* view, std::string const& folder, std::string const& name,
                                 std::string const& define) {
    auto const text = shaderText(view, folder, name);
    if (!text) {
        return {};
    }
    // The "#" part keeps the variant apart from the plain shader of the same file: "road" with
    // define "SOLID" is registered as "road#SOLID".
    std::string variant = name + "#" + define;
    // On a line of its own: the device puts its precision line in front
    // without a line break.
    view->getGraphicsDevice()->addFragmentShader(variant, "\n#define " + define + "\n" + *text);
    return variant;
}

// Reads the clear values and the layer assignments of a render-target-array pass. Absent clear
// values read as 0, and an absent assignment list gives an empty layer list, because iterating a
// JSON null visits nothing.
std::shared_ptr<IEffectPass> makeRenderTargetArrayPass(view::IRenderView* view, Json::Value const& entry,
                                                      std::string const& name, std::string const& vertexName,
                                                      std::string const& fragmentName) {
    graphics::view::ClearBufferElements elements;
    elements.color = RenderStateWords::GetColor(entry["clear_color"].asString());
    // Derived from the colour just set, so it has to follow that assignment for the two forms to
    // agree.
    elements.colorVector = elements.color.getNRGBAColor();
    elements.depth = entry["clear_depth"].asFloat();
    elements.stencil = entry["clear_stencil"].asFloat();

    EffectFactory::RenderTargetLayers layers;
    // Each assignment pairs one render target index with its layer names, in document order. A
    // fresh name list per round is what allows it to be moved into the result.
    for (auto const& assignment : entry["render_target_layer_assignment"]) {
        std::vector<std::string> names;
        for (auto const& layer : assignment["layer"]) {
            names.push_back(layer.asString());
        }
        layers.emplace_back(assignment["render_target"].asUInt(), std::move(names));
    }
    return EffectFactory::CreateRenderTargetArrayEffectPass(view, name, vertexName, fragmentName, elements, layers);
}

// Called only when the entry has a "stencil" object, and replaces the pass's whole stencil state.
// For example, {"enable": true} alone gives write 0, mask 0, reference 0, compare LessEqual and
// Replace for the three outcomes.
void applyStencil(IEffectPass& pass, Json::Value const& stencil) {
    // Every key is read: a key missing inside a present object takes its
    // converted null value and the tables' fallbacks, not the pass defaults.
    pass.setStencilState(graphics::device::StencilState(
        stencil["enable"].asBool(), stencil["write"].asUInt(),
        RenderStateWords::GetCompareMode(stencil["compare"].asString()), stencil["ref"].asInt(),
        stencil["mask"].asUInt(), RenderStateWords::GetStencilOperation(stencil["s_fail"].asString()),
        RenderStateWords::GetStencilOperation(stencil["z_fail"].asString()),
        RenderStateWords::GetStencilOperation(stencil["z_pass"].asString())));
}

void applyBlend(IEffectPass& pass, Json::Value const& blend) {
    // Both colour factors are overwritten below and the alpha factors are set on either branch, so
    // of these starting values only the two Add modes can survive.
    IEffectPass::BlendState state{BlendFactor::One,  BlendFactor::Zero, BlendFactor::One,
                                  BlendFactor::Zero, BlendMode::Add,    BlendMode::Add};
    state.sourceFactor = RenderStateWords::GetBlendFactor(blend["source"].asString());
    state.destinationFactor = RenderStateWords::GetBlendFactor(blend["dest"].asString());
    // The alpha factors count only as a pair. With just one of the two keys present, that key is
    // ignored and alpha blends with the colour factors.
    if (blend.isMember("source_alpha") && blend.isMember("dest_alpha")) {
        state.sourceAlphaFactor = RenderStateWords::GetBlendFactor(blend["source_alpha"].asString());
        state.destinationAlphaFactor = RenderStateWords::GetBlendFactor(blend["dest_alpha"].asString());
    } else {
        state.sourceAlphaFactor = state.sourceFactor;
        state.destinationAlphaFactor = state.destinationFactor;
    }
    if (blend.isMember("mode_rgb")) {
        state.colorMode = RenderStateWords::GetBlendMode(blend["mode_rgb"].asString());
    }
    if (blend.isMember("mode_alpha")) {
        state.alphaMode = RenderStateWords::GetBlendMode(blend["mode_alpha"].asString());
    }
    pass.setBlendState(state);
}

// `targets` maps layer words to screen render target indices. A null value is fine: every word
// then reads as 0 and the pass is left alone.
void applyReadRenderTargets(view::IRenderView* view, IEffectPass& pass, Json::Value const& targets) {
    auto const manager = view->getRenderTargetManager();
    for (const char* word : kReadTargetWords) {
        unsigned const index = targets[word].asUInt();
        // Index 0 doubles as "not given", so a description cannot select target 0 here.
        if (index == 0) {
            continue;
        }
        // Without a render target manager the layer is still set, with a null target.
        pass.setReadRenderTarget(RenderStateWords::GetTextureLayer(word),
                                 manager ? manager->getScreenRenderTarget(index) : nullptr);
    }
}

}  // namespace

std::shared_ptr<IEffectPass> RenderingInfoMaker::MakePass(view::IRenderView* view, Json::Value const& entry,
                                                          std::string const& passType,
                                                          std::string const& effectFolder,
                                                          std::string const& baseName) {
    std::string const name = GetPassName(entry, baseName);

    std::string const vertexName = entry["vp"].asString();
    std::string const fragmentName = entry["fp"].asString();
    // Both shaders are registered before a pass is created, since the factories receive only names
    // and not source text.
    registerShader(view, effectFolder, vertexName, true);
    registerShader(view, effectFolder, fragmentName, false);

    std::shared_ptr<IEffectPass> pass;
    if (passType == "screen_quad_pass") {
        pass = EffectFactory::CreateScreenQuadEffectPass(view, name, vertexName, fragmentName,
                                                         GetScreenLayout(entry["layout"].asString()));
    } else if (passType == "render_target_array_pass") {
        pass = makeRenderTargetArrayPass(view, entry, name, vertexName, fragmentName);
    } else {
        // Only the ordinary pass reads this key. `solidName` stays empty when no macro is named or
        // when the fragment file has no text, and is handed to the factory that way.
        std::string const solidDefine = entry["fp_solid_define"].asString();
        std::string const solidName =
            solidDefine.empty() ? std::string() : registerSolidVariant(view, effectFolder, fragmentName, solidDefine);
        pass = EffectFactory::CreateEffectPass(view, name, vertexName, fragmentName, solidName);
    }

    // Without the key the pass keeps its own depth test. An empty "depth" object does replace it,
    // with LessEqual and writing off.
    if (entry.isMember("depth")) {
        Json::Value const& depth = entry["depth"];
        pass->setDepthTest({GetCompareMode(depth["compare"].asString()), depth["write"].asBool()});
    }
    if (entry.isMember("stencil")) {
        applyStencil(*pass, entry["stencil"]);
    }
    if (entry.isMember("blend")) {
        applyBlend(*pass, entry["blend"]);
    }
    applyReadRenderTargets(view, *pass, entry["read_render_targets"]);
    // Unlike the blocks above, this runs without a presence check, so an entry with no "cull" key
    // gets back-face culling whatever the pass had before.
    pass->setCulling(GetCullMode(entry["cull"].asString()));
    // The type test comes first so that a number or text here is ignored instead of converted.
    // False is not passed on either; it leaves the pass's own setting.
    if (entry["keep_image"].isBool() && entry["keep_image"].asBool()) {
        pass->setKeepsImage(true);
    }
    return pass;
}

// Compares the "command" word with each known one and reads only the keys that command needs,
// absent ones as 0 or empty text. An unknown or absent word gives an empty pointer, so the caller
// must test the result before using it.
std::shared_ptr<graphics::effect::IGraphicsCommand> RenderingInfoMaker::MakeGraphicsCommand(
    view::IRenderView* view, Json::Value const& entry, std::uint32_t first, std::uint32_t second) {
    std::string const word = entry["command"].asString();
    if (word == "polygon_offset") {
        return EffectFactory::CreatePolygonOffsetCommand(view, entry["offset"].asFloat(), entry["unit"].asFloat(),
                                                         first, second);
    }
    if (word == "clear_depth_buffer") {
        return EffectFactory::CreateClearDepthBufferCommand(view, entry["depth"].asFloat());
    }
    if (word == "clear_color_buffer") {
        return EffectFactory::CreateClearColorBufferCommand(view, GetColor(entry["color"].asString()),
                                                            entry["attachment_index"].asUInt());
    }
    // The value goes through stencilOf, so -1 clears to 0 instead of raising an error as an
    // unsigned JSON read would.
    if (word == "clear_stencil_buffer") {
        return EffectFactory::CreateClearStencilBufferCommand(view, stencilOf(entry["stencil"]));
    }
    if (word == "clear_all_buffer") {
        return EffectFactory::CreateClearAllBufferCommand(view, GetColor(entry["color"].asString()), entry["depth"].asFloat(),
                                                          stencilOf(entry["stencil"]));
    }
    return nullptr;
}

// "back" has no branch of its own; it reaches CullBack through the last line, as do empty and
// unknown words.
graphics::CullFaceType RenderingInfoMaker::GetCullMode(std::string const& word) {
    if (word == "none") {
        return graphics::CullFaceType::CullNone;
    }
    if (word == "front") {
        return graphics::CullFaceType::CullFront;
    }
    if (word == "frontAndBack") {
        return graphics::CullFaceType::CullFrontAndBack;
    }
    return graphics::CullFaceType::CullBack;
}

}  // namespace varmo::app::config::builder
