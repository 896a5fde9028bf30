/*
 * Turns a technique description into a Metal effect technique: texture render targets first, then
 * one render pass for each "render_pass" entry, filled with operations whose passes carry a
 * pipeline compiled from the element's shader source. The targets come first because each render
 * pass looks its target up to learn the depth format its pipelines are built for. The helpers at
 * the top translate JSON render states into Metal options, which a pipeline takes before it is
 * made. The building itself sits in a base class method, shared by readers with different
 * TechniqueRules.
 */
#include "varmo/app/config/reader/JsonTypeReaderToMetalMapViewResult.h"

#include <json/json.h>

#include <exception>
#include <stdexcept>

#include "varmo/app/config/builder/MetalRenderingInfoMaker.h"
#include "varmo/common/Log.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/metal/MetalEffectFactory.h"
#include "varmo/graphics/metal/MetalEffectTechnique.h"
#include "varmo/graphics/metal/MetalGraphicsDevice.h"
#include "varmo/graphics/metal/MetalPassBase.h"
#include "varmo/graphics/metal/MetalPipeline.h"
#include "varmo/graphics/metal/MetalRenderTarget.h"
#include "varmo/graphics/metal/MetalRenderingManager.h"
#include "varmo/graphics/metal/MetalShaderLibrary.h"
#include "varmo/graphics/metal/MetalStateConstants.h"
#include "varmo/platform/metal/MTLResources.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::config::reader {

namespace {

namespace mtl = platform::metal;
using app::config::builder::MetalRenderingInfoMaker;
using graphics::MetalGraphicsDevice;
using graphics::MetalRenderingManager;
using graphics::effect::ColorAttachmentOptions;
using graphics::effect::DepthStencilOptions;
using graphics::effect::MetalPipeline;
using graphics::effect::RasterizeOptions;

// The pixel formats the pipelines of one render pass draw into.
struct PassFormats {
    // Replaced by the layer's format before a render pass builds its pipelines.
    mtl::MTLPixelFormat color = mtl::MTLPixelFormatBGRA8Unorm;
    // Stands when the render target has no depth-stencil texture to ask; it is also the format
    // that texture targets are created with.
    mtl::MTLPixelFormat depthStencil = mtl::MTLPixelFormatDepth32Float_Stencil8;
};

// An explicit JSON null counts as absent, so "blend": null keeps the defaults just as leaving the
// key out does.
bool present(Json::Value const& entry, const char* key) {
    return entry.isMember(key) && !entry[key].isNull();
}

// Counter-clockwise front faces, filled triangles unless lines are asked for.
RasterizeOptions rasterizeOptionsOf(Json::Value const& element, bool lines) {
    RasterizeOptions options;
    options.cullMode = MetalRenderingInfoMaker::GetCullMode(element["cull"].asString());
    options.primitiveType = lines ? mtl::MTLPrimitiveTypeLine : mtl::MTLPrimitiveTypeTriangle;
    return options;
}

// Without "depth" no depth write and the test always passes; without
// "stencil" no stencil test, reference 1.
DepthStencilOptions depthStencilOptionsOf(Json::Value const& element, PassFormats const& formats) {
    DepthStencilOptions options;
    options.pixelFormat = formats.depthStencil;
    options.stencilReferenceValue = 1;
    auto operation = mtl::MTLStencilOperationKeep;
    if (present(element, "depth")) {
        Json::Value const& depth = element["depth"];
        // A "depth" object without "write" turns depth writing off, since a null value reads as
        // false.
        options.depthWriteEnabled = depth["write"].asBool();
        options.depthCompareFunction = graphics::ToMetalCompareFunction(
            MetalRenderingInfoMaker::GetCompareMode(depth["compare"].asString()));
    }
    if (present(element, "stencil")) {
        Json::Value const& stencil = element["stencil"];
        options.readMask = MetalRenderingInfoMaker::GetUnsigned(stencil["mask"]);
        options.writeMask = MetalRenderingInfoMaker::GetUnsigned(stencil["write"]);
        options.stencilReferenceValue = MetalRenderingInfoMaker::GetUnsigned(stencil["ref"]);
        // Lets a pixel be drawn once: with reference 1, full masks and a buffer cleared to 0, the
        // first fragment passes (1 differs from 0) and writes 1, and the next fragment there fails
        // (1 equals 1).
        options.stencilCompareFunction = mtl::MTLCompareFunctionNotEqual;
        operation = mtl::MTLStencilOperationReplace;
    }
    // One operation serves all three outcomes. With Replace, a fragment that fails the depth test
    // marks its pixel too, so a later fragment there is rejected even if it is nearer; with Keep,
    // drawing leaves the stencil buffer as it was.
    options.stencilFailureOperation = operation;
    options.depthFailureOperation = operation;
    options.depthStencilPassOperation = operation;
    return options;
}

// All channels, blended by source alpha unless "blend" says otherwise.
ColorAttachmentOptions colorAttachmentOptionsOf(Json::Value const& element, PassFormats const& formats) {
    ColorAttachmentOptions options;
    options.pixelFormat = formats.color;
    options.blendColor = image::Color(0xFFFFFFFFu);
    if (present(element, "blend")) {
        Json::Value const& blend = element["blend"];
        // A "blend" object replaces all six settings: a key missing from it goes to the maker as
        // an empty name and does not keep the default of ColorAttachmentOptions.
        auto factor = [&](const char* key) {
            return graphics::ToMetalBlendFactor(
                MetalRenderingInfoMaker::GetBlendFactor(blend[key].asString()));
        };
        auto operation = [&](const char* key) {
            return graphics::ToMetalBlendOperation(
                MetalRenderingInfoMaker::GetBlendMode(blend[key].asString()));
        };
        options.sourceRGBBlendFactor = factor("source");
        options.destinationRGBBlendFactor = factor("dest");
        options.sourceAlphaBlendFactor = factor("source_alpha");
        options.destinationAlphaBlendFactor = factor("dest_alpha");
        options.rgbBlendOperation = operation("mode_rgb");
        options.alphaBlendOperation = operation("mode_alpha");
    }
    return options;
}

// The pipeline of one pass element, compiled from `source`. A source that
// does not compile still gives a pipeline (without a state), which the
// technique then skips when drawing; the library has logged why.
std::shared_ptr<MetalPipeline> makePassPipeline(MetalGraphicsDevice const& device, std::string const& source,
                                                Json::Value const& element, PassFormats const& formats) {
    auto library = std::make_shared<graphics::effect::MetalShaderLibrary>(device.getDevice(), source,
                                                                          device.getInfo().fastMathEnabled);
    auto pipeline = std::make_shared<MetalPipeline>(device.getDevice(), std::move(library));
    // Anything but "lines", a missing value included, draws triangles. The flag feeds both the
    // primitive type and the topology class below, which have to agree in Metal.
    bool const lines = element["primitive"].asString() == "lines";
    pipeline->setRasterizeOptions(rasterizeOptionsOf(element, lines));
    pipeline->setDepthStencilOptions(depthStencilOptionsOf(element, formats));
    pipeline->setColorAttachmentOptions(colorAttachmentOptionsOf(element, formats));
    auto const preset =
        graphics::buffer::StringToVertexComponentPresetEnum.find(element["vertex_preset"].asString());
    // With an unknown or missing preset name no vertex descriptor is made, and the pipeline is
    // still built.
    if (preset != graphics::buffer::StringToVertexComponentPresetEnum.end()) {
        pipeline->makeVertexDescriptor(preset->second, lines ? mtl::MTLPrimitiveTopologyClassLine
                                                             : mtl::MTLPrimitiveTopologyClassTriangle);
    }
    // Comes after all the setters, because a Metal pipeline state is fixed once it has been
    // created.
    pipeline->makePipeline();
    return pipeline;
}

// Texture targets, numbered by their position in the list; the k-th one
// created is the view's additional target k (render target k + 1).
void provideRenderTargets(view::IRenderView const* view, MetalRenderingManager& manager,
                          Json::Value const& list) {
    // Counts texture entries only, unlike `position`. For a list of one entry of another type
    // followed by two textures, the textures get targetIndex 1 and 2 but are provided as
    // additional targets 0 and 1, which render passes address as 1 and 2.
    std::size_t created = 0;
    for (Json::ArrayIndex position = 0; position < list.size(); ++position) {
        Json::Value const& entry = list[position];
        if (entry["type"].asString() != "texture") {
            continue;
        }
        graphics::MetalRenderTargetCreateInfo info;
        info.targetIndex = position;
        info.colorTextureCount = 1;
        // Size and colour format follow the layer, which is why the pipelines can use the layer's
        // format whichever target their render pass draws into.
        info.size = manager.getLayerSize();
        info.colorFormat = manager.getLayerFormat();
        info.minFilter = MetalRenderingInfoMaker::GetSamplerFilterType(entry["minFilter"].asString());
        info.magFilter = MetalRenderingInfoMaker::GetSamplerFilterType(entry["magFilter"].asString());
        info.wrapS = MetalRenderingInfoMaker::GetSamplerWrapType(entry["wrapS"].asString());
        info.wrapT = MetalRenderingInfoMaker::GetSamplerWrapType(entry["wrapT"].asString());
        info.depth = graphics::DepthTargetCreateInfo{
            mtl::MTLPixelFormatDepth32Float_Stencil8, graphics::SamplerFilterType::Nearest,
            graphics::SamplerFilterType::Nearest, graphics::SamplerWrapType::ClampToEdge,
            graphics::SamplerWrapType::ClampToEdge};
        manager.provideTextureRenderTarget(view, created++, info);
    }
}

}  // namespace

JsonTypeReaderToMetalMapViewResult::JsonTypeReaderToMetalMapViewResult(
    view::IRenderView* view, content::ContentType const& contentType)
    : JsonTypeReaderToViewResultBase(view, contentType) {}

std::shared_ptr<graphics::effect::IEffectTechnique> JsonTypeReaderToMetalMapViewResult::_makeTechnique(
    std::string const& name) {
    // Under the default rules a missing target costs just that render pass its operations, where
    // the Metal panorama reader gives up the whole technique.
    return _makeMetalTechnique(name, TechniqueRules());
}

// A member of the base class, called by the Metal readers of both map and panorama views. It
// returns null when missingTargetUnusable is set and a target is missing. A Json::LogicError from
// a value of the wrong type is not caught here and passes to the caller.
std::shared_ptr<graphics::effect::IEffectTechnique> JsonTypeReaderToViewResultBase::_makeMetalTechnique(
    std::string const& name, TechniqueRules const& rules) {
    auto technique = graphics::effect::MetalEffectFactory::CreateEffectTechnique(_view);
    // The cast gives null for a missing device as well as for one of another back end, so both
    // cases end in the same early return.
    auto* device = dynamic_cast<MetalGraphicsDevice*>(_view->getGraphicsDevice());
    MetalRenderingManager* manager = device != nullptr ? device->getRenderingManager() : nullptr;
    if (manager == nullptr) {
        // The factory has said so already; the view shows its empty technique.
        return technique;
    }
    // Constant, so looking up an absent key yields null and adds nothing: a description without
    // "render_targets" or "render_pass" simply loops over no entries.
    Json::Value const root = _readDescription(kTechniqueFolder + name);
    provideRenderTargets(_view, *manager, root["render_targets"]);

    std::uint32_t index = 0;
    for (auto const& entry : root["render_pass"]) {
        // An absent "render_target" reads as 0, the drawable.
        std::uint32_t const target = entry["render_target"].asUInt();
        PassFormats formats;
        formats.color = manager->getLayerFormat();
        bool targetFound = true;
        // Metal requires a pipeline's depth-stencil format to match the attachment it draws into,
        // so the format is read from the target's own texture. An unknown target number shows up
        // as std::out_of_range.
        try {
            auto const& made = manager->getRenderTarget(_view, target);
            auto const depth = made ? made->getMTLDepthStencilTexture() : nullptr;
            if (depth) {
                formats.depthStencil = depth->pixelFormat();
            }
        } catch (std::out_of_range const&) {
            targetFound = false;
        }
        if (!targetFound && rules.missingTargetUnusable) {
            common::log2Error(
                common::kTagCore,
                "technique %s: render pass %u draws into render target %u, which the description "
                "does not create",
                name.c_str(), index, target);
            return nullptr;
        }
        // Switches just the stencil and depth values; the clear colour below comes from the entry
        // under either rule.
        Json::Value const& clearValues = rules.topLevelClearValues ? root : entry;

        auto renderPass = std::make_shared<graphics::effect::MetalRenderPass>(device);
        image::Color const clear = MetalRenderingInfoMaker::GetColor(entry["clear_color"].asString());
        // Channels go from 0..255 to the 0..1 that Metal expects, so 51 becomes 0.2. An absent
        // "clear_depth" clears to 0.
        renderPass->setDefaultClearValues(
            mtl::MTLClearColorMake(clear.getRed() / 255.0, clear.getGreen() / 255.0, clear.getBlue() / 255.0,
                                   clear.getAlpha() / 255.0),
            MetalRenderingInfoMaker::GetUnsigned(clearValues["clear_stencil"]),
            clearValues["clear_depth"].asDouble());
        renderPass->setRenderTargetIndex(target);
        // Kept even without its target, so that later render passes keep
        // their indexes; drawing skips it.
        technique->addRenderPass(renderPass);
        if (!targetFound) {
            common::log2Error(common::kTagCore,
                              "technique %s: render pass %u draws into render target %u, "
                              "which the description does not create; its operations are left out",
                              name.c_str(), index, target);
            // Advanced here as well, because `continue` skips the increment at the end of the
            // loop; without it the next render pass would build its operations with this one's
            // index.
            ++index;
            continue;
        }

        // Hands over two makers, one for commands and one for passes, both bound to this render
        // pass's index. The second holds `formats` by reference, and that variable lives for this
        // iteration only, so the makers must be called before _addOperations returns and must not
        // be kept.
        _addOperations(
            entry, *technique, index,
            [this, index](Json::Value const& command) {
                return MetalRenderingInfoMaker::MakeGraphicsCommand(_view, command, index);
            },
            [this, device, index, &formats](
                Json::Value const& element, std::string const& kind,
                std::string const& operationName) -> std::shared_ptr<graphics::effect::IEffectPass> {
                auto const assets = _view->getAssetManager();
                auto const source =
                    assets ? assets->getStringResource(kEffectFolder + element["metal"].asString(), true)
                           : nullptr;
                // A missing or empty shader source gives no pass at all, unlike a source that
                // fails to compile, which still gives a pipeline, only without a state.
                if (!source || source->empty()) {
                    return nullptr;
                }
                // Compiled anew for each element, even when two name the same shader, since the
                // render states and target formats are part of the pipeline.
                auto pipeline = makePassPipeline(*device, *source, element, formats);
                auto pass = MetalRenderingInfoMaker::MakePass(_view, element, kind, operationName, index);
                if (!pass) {
                    return nullptr;
                }
                pass->setPipeline(std::move(pipeline));
                return pass;
            });
        ++index;
    }

    try {
        technique->addClearCommand(_view);
    } catch (std::exception const& error) {
        // Areas the view cannot draw are then left as the encoder opened
        // them; the technique's own drawing is unaffected.
        common::log2Error(common::kTagCore, "technique %s: %s", name.c_str(), error.what());
    }
    // Runs last, when the render passes, their operations and the clear command have been added.
    technique->initializeEffectTechnique();
    return technique;
}

}  // namespace varmo::app::config::reader
