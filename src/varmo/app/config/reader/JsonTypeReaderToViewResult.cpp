/*
 * Builds the OpenGL ES technique of a view from its packaged description: first the texture
 * targets, then one render pass for each "render_pass" entry, with its clear values and
 * operations. The subclass only decides whether a technique is built at all. The work is done in
 * _makeGlesTechnique, a member of the base class defined here, whose TechniqueRules let different
 * kinds of view document share it. The base's _addOperations walks the operations and calls back
 * into the two lambdas to make commands and passes.
 */
#include "varmo/app/config/reader/JsonTypeReaderToViewResult.h"

#include <json/json.h>

#include "varmo/app/config/builder/RenderingInfoMaker.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/effect/EffectTechniqueBase.h"
#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/effect/RenderPass.h"
#include "varmo/graphics/factory/EffectFactory.h"
#include "varmo/graphics/view/RenderTargetManager.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::config::reader {

namespace {

using app::config::builder::RenderingInfoMaker;

constexpr std::uint32_t kVulkanDeviceType = 2;

// The colour from the render pass, depth and stencil from `values`.
graphics::view::ClearBufferElements clearElementsOf(Json::Value const& entry, Json::Value const& values) {
    graphics::view::ClearBufferElements clear;
    clear.color = RenderingInfoMaker::GetColor(entry["clear_color"].asString());
    clear.colorVector = clear.color.getNRGBAColor();
    // An absent depth or stencil reads as 0, since jsoncpp converts null to zero.
    clear.depth = values["clear_depth"].asFloat();
    clear.stencil = values["clear_stencil"].asFloat();
    return clear;
}

}  // namespace

JsonTypeReaderToViewResult::JsonTypeReaderToViewResult(view::IRenderView* view,
                                                       content::ContentType const& contentType)
    : JsonTypeReaderToViewResultBase(view, contentType) {}

std::shared_ptr<graphics::effect::IEffectTechnique> JsonTypeReaderToViewResult::_makeTechnique(
    std::string const& name) {
    // The empty pointer makes the document unusable, so read answers with the null data and
    // explains it by the device type.
    if (_view->getGraphicsDevice()->getInfo().deviceType == kVulkanDeviceType) {
        return nullptr;
    }
    return _makeTechniqueGL(name);
}

std::shared_ptr<graphics::effect::IEffectTechnique> JsonTypeReaderToViewResult::_makeTechniqueGL(
    std::string const& name) {
    // Default rules: clear values come from each render pass entry, and operations go into the
    // render pass they are listed under.
    return _makeGlesTechnique(name, TechniqueRules());
}

std::shared_ptr<graphics::effect::IEffectTechnique> JsonTypeReaderToViewResultBase::_makeGlesTechnique(
    std::string const& name, TechniqueRules const& rules) {
    // A missing description is a null value, over which both loops below run zero times, leaving a
    // technique without render passes.
    Json::Value const root = _readDescription(kTechniqueFolder + name);

    // Render passes address the n-th texture target as n; the list keeps
    // them across builds, so a rebuilt view draws into the same targets.
    auto const targets = _view->getRenderTargetManager();
    std::size_t position = 0;
    for (auto const& entry : root["render_targets"]) {
        // Other target types take no position: for texture, another type, texture, the two
        // textures get positions 0 and 1.
        if (entry["type"].asString() != "texture") {
            continue;
        }
        graphics::view::RenderTargetSamplerInfo const sampler{
            RenderingInfoMaker::GetSamplerFilterType(entry["minFilter"].asString()),
            RenderingInfoMaker::GetSamplerFilterType(entry["magFilter"].asString()),
            RenderingInfoMaker::GetSamplerWrapType(entry["wrapS"].asString()),
            RenderingInfoMaker::GetSamplerWrapType(entry["wrapT"].asString())};
        if (targets) {
            targets->provideScreenRenderTarget(position, _view->getViewport(), sampler);
        }
        ++position;
    }

    auto technique = graphics::factory::EffectFactory::CreateRenderPassTechnique();
    std::uint32_t index = 0;
    for (auto const& entry : root["render_pass"]) {
        auto renderPass = std::make_shared<graphics::effect::RenderPass>();
        // A missing "render_target" reads as 0; a negative number raises Json::LogicError.
        renderPass->setRenderTargetIndex(entry["render_target"].asUInt());
        renderPass->setClearBufferElements(clearElementsOf(entry, rules.topLevelClearValues ? root : entry));
        // Added before its operations, because _addOperations refers to the render pass by its
        // index in the technique.
        technique->addRenderPass(renderPass);

        // Each call starts its z-orders at 10 again. With operationsInFirstRenderPass, two entries
        // of one command each therefore put two commands of z-order 10 into render pass 0.
        _addOperations(
            entry, *technique, rules.operationsInFirstRenderPass ? 0 : index,
            [this](Json::Value const& command) {
                return RenderingInfoMaker::MakeGraphicsCommand(_view, command, 0, 0);
            },
            [this](Json::Value const& element, std::string const& kind, std::string const& operationName) {
                return RenderingInfoMaker::MakePass(_view, element, kind, kEffectFolder, operationName);
            });
        ++index;
    }
    return technique;
}

}  // namespace varmo::app::config::reader
