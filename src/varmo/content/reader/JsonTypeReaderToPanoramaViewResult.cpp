/*
 * Builds the drawing technique of a panorama view from a JSON description, once for OpenGL ES and
 * once for Metal. Both variants first provide the render targets, then make one render pass per
 * entry with its clear values, and let the base class walk the entry's operations through two
 * functions that make commands and shader passes. The Metal variant also looks up the pixel
 * formats of each pass's target, so its targets must exist before the passes, and it finishes with
 * a clear command and an initialization step.
 */
#include "varmo/content/reader/JsonTypeReaderToPanoramaViewResult.h"

#include <json/json.h>

#include <exception>

#include "varmo/app/config/builder/MetalRenderingInfoMaker.h"
#include "varmo/app/config/builder/RenderingInfoMaker.h"
#include "varmo/common/Log.h"
#include "varmo/content/reader/MetalTechniqueParts.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/effect/RenderPass.h"
#include "varmo/graphics/gles/EffectTechnique.h"
#include "varmo/graphics/metal/MetalEffectFactory.h"
#include "varmo/graphics/metal/MetalEffectTechnique.h"
#include "varmo/graphics/metal/MetalGraphicsDevice.h"
#include "varmo/graphics/metal/MetalRenderingManager.h"
#include "varmo/view/IRenderView.h"
#include "varmo/view/RenderTargetManager.h"

namespace varmo::content::reader {

namespace {

namespace mtl = platform::metal;
using app::config::builder::MetalRenderingInfoMaker;
using app::config::builder::RenderingInfoMaker;

constexpr std::uint32_t kVulkanDeviceType = 2;

}  // namespace

JsonTypeReaderToPanoramaViewResult::JsonTypeReaderToPanoramaViewResult(view::IRenderView* view,
                                                                       ContentType const& contentType)
    : JsonTypeReaderToPanoramaViewResultBase(view, contentType) {}

std::shared_ptr<graphics::effect::IEffectTechnique> JsonTypeReaderToPanoramaViewResult::_makeTechnique(
    std::string const& name) {
    // This device type gets no technique from this reader, and the description is not even read.
    if (_view->getGraphicsDevice()->getInfo().deviceType == kVulkanDeviceType) {
        return nullptr;
    }
    // Kept const because jsoncpp then answers a missing member with a null value: a missing list
    // loops zero times, a missing string reads as empty and a missing number as 0.
    Json::Value const root = _readDescription(kTechniqueFolder + name);

    // Render passes address the n-th texture target as n; the list keeps
    // them across builds, so a rebuilt view draws into the same targets.
    auto const targets = _view->getRenderTargetManager();
    // Counts texture entries only. For the types texture, screen, texture the two textures get
    // positions 0 and 1, and these are the numbers the render passes use.
    std::size_t position = 0;
    for (auto const& entry : root["render_targets"]) {
        if (entry["type"].asString() != "texture") {
            continue;
        }
        view::RenderTargetSamplerInfo const sampler{
            RenderingInfoMaker::GetSamplerFilterType(entry["minFilter"].asString()),
            RenderingInfoMaker::GetSamplerFilterType(entry["magFilter"].asString()),
            RenderingInfoMaker::GetSamplerWrapType(entry["wrapS"].asString()),
            RenderingInfoMaker::GetSamplerWrapType(entry["wrapT"].asString())};
        if (targets) {
            targets->provideScreenRenderTarget(position, _view->getViewport(), sampler);
        }
        // Advances even without a target manager, so the position depends on the description
        // alone.
        ++position;
    }

    auto technique = std::make_shared<graphics::effect::EffectTechnique>();
    for (auto const& entry : root["render_pass"]) {
        view::ClearBufferElements clear;
        clear.color = RenderingInfoMaker::GetColor(entry["clear_color"].asString());
        // Derived from the colour set just above, so the two forms of the clear colour agree.
        clear.colorVector = clear.color.getNRGBAColor();
        // Depth and stencil come from the root and are the same for all passes; only the colour
        // belongs to the entry.
        clear.depth = root["clear_depth"].asFloat();
        clear.stencil = root["clear_stencil"].asFloat();
        auto renderPass = std::make_shared<graphics::effect::RenderPass>();
        // An entry without a render_target reads as 0, the first texture target.
        renderPass->setRenderTargetIndex(entry["render_target"].asUInt());
        renderPass->setClearBufferElements(clear);
        technique->addRenderPass(renderPass);

        _addOperations(
            entry, *technique, 0,
            [this](Json::Value const& command) { return RenderingInfoMaker::MakeGraphicsCommand(_view, command, 0, 0); },
            [this](Json::Value const& element, std::string const& kind, std::string const& operationName) {
                return RenderingInfoMaker::MakePass(_view, element, kind, kEffectFolder, operationName);
            });
    }
    return technique;
}

JsonTypeReaderToMetalPanoramaViewResult::JsonTypeReaderToMetalPanoramaViewResult(view::IRenderView* view,
                                                                                 ContentType const& contentType)
    : JsonTypeReaderToPanoramaViewResultBase(view, contentType) {}

std::shared_ptr<graphics::effect::IEffectTechnique> JsonTypeReaderToMetalPanoramaViewResult::_makeTechnique(
    std::string const& name) {
    // Made before the device is checked, so that a view without a usable Metal device still gets
    // an empty technique instead of null.
    auto technique = graphics::effect::MetalEffectFactory::CreateEffectTechnique(_view);
    // The cast gives null for a device of another kind, and the manager is then null too, so one
    // test covers both cases.
    auto* device = dynamic_cast<graphics::MetalGraphicsDevice*>(_view->getGraphicsDevice());
    graphics::MetalRenderingManager* manager = device != nullptr ? device->getRenderingManager() : nullptr;
    if (manager == nullptr) {
        // The factory has said so already; the view shows its empty technique.
        return technique;
    }
    Json::Value const root = _readDescription(kTechniqueFolder + name);
    // Has to run before the loop, which looks up the formats of these targets.
    metal::ProvideRenderTargets(_view, *manager, root["render_targets"]);

    std::uint32_t const clearStencil = MetalRenderingInfoMaker::GetUnsigned(root["clear_stencil"]);
    double const clearDepth = root["clear_depth"].asDouble();
    // Number of the render pass, used in the log line and handed to the commands and shader passes
    // made for it.
    std::uint32_t index = 0;
    for (auto const& entry : root["render_pass"]) {
        std::uint32_t const target = entry["render_target"].asUInt();
        metal::PassFormats formats;
        // Metal requires a pipeline's attachment formats to match those of the target it draws
        // into, so they are looked up before any shader pass is made.
        if (!metal::FormatsOfTarget(_view, *manager, target, &formats)) {
            common::log2Error(common::kTagCore,
                              "technique %s: render pass %u draws into render target %u, which the description "
                              "does not create",
                              name.c_str(), index, target);
            // One unknown target gives up the whole technique, including the passes already added,
            // so no partly built one is returned.
            return nullptr;
        }

        auto renderPass = std::make_shared<graphics::effect::MetalRenderPass>(device);
        image::Color const clear = MetalRenderingInfoMaker::GetColor(entry["clear_color"].asString());
        // Metal takes clear colours as fractions, so a channel of 255 becomes 1.0 and one of 51
        // becomes 0.2.
        renderPass->setDefaultClearValues(
            mtl::MTLClearColorMake(clear.getRed() / 255.0, clear.getGreen() / 255.0, clear.getBlue() / 255.0,
                                   clear.getAlpha() / 255.0),
            clearStencil, clearDepth);
        renderPass->setRenderTargetIndex(target);
        technique->addRenderPass(renderPass);

        // The second function refers to the formats of this loop turn, so neither it nor a copy
        // may be called once the turn ends. The index is captured by value.
        _addOperations(
            entry, *technique, index,
            [this, index](Json::Value const& command) {
                return MetalRenderingInfoMaker::MakeGraphicsCommand(_view, command, index);
            },
            [this, device, index, &formats](Json::Value const& element, std::string const& kind,
                                            std::string const& operationName) {
                return metal::MakeShaderPass(_view, *device, formats, element, kind, operationName, index);
            });
        ++index;
    }

    try {
        // Comes after the loop, when the technique holds all its render passes.
        technique->addClearCommand(_view);
    } catch (std::exception const& error) {
        // Areas the view cannot draw are then left as the encoder opened
        // them; the technique's own drawing is unaffected.
        common::log2Error(common::kTagCore, "technique %s: %s", name.c_str(), error.what());
    }
    // Runs last, and also when the clear command could not be added.
    technique->initializeEffectTechnique();
    return technique;
}

}  // namespace varmo::content::reader
