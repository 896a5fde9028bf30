/*
 * Chooses the rules under which the shared technique builders work for panorama views, with one
 * class for OpenGL ES and one for Metal. Both take the clear depth and stencil from the top level
 * of the description. Reading the rest of the document is left to the base class, which calls
 * _makeTechnique with the technique name it finds there.
 */
#include "varmo/app/config/reader/JsonTypeReaderToPanoramaViewResult.h"

#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::config::reader {

namespace {

constexpr std::uint32_t kVulkanDeviceType = 2;

}  // namespace

JsonTypeReaderToPanoramaViewResult::JsonTypeReaderToPanoramaViewResult(
    view::IRenderView* view, content::ContentType const& contentType)
    : JsonTypeReaderToPanoramaViewResultBase(view, contentType) {}

std::shared_ptr<graphics::effect::IEffectTechnique> JsonTypeReaderToPanoramaViewResult::_makeTechnique(
    std::string const& name) {
    if (_view->getGraphicsDevice()->getInfo().deviceType == kVulkanDeviceType) {
        return nullptr;
    }
    TechniqueRules rules;
    rules.topLevelClearValues = true;
    rules.operationsInFirstRenderPass = true;
    return _makeGlesTechnique(name, rules);
}

JsonTypeReaderToMetalPanoramaViewResult::JsonTypeReaderToMetalPanoramaViewResult(
    view::IRenderView* view, content::ContentType const& contentType)
    : JsonTypeReaderToPanoramaViewResultBase(view, contentType) {}

std::shared_ptr<graphics::effect::IEffectTechnique> JsonTypeReaderToMetalPanoramaViewResult::_makeTechnique(
    std::string const& name) {
    TechniqueRules rules;
    rules.topLevelClearValues = true;
    // Makes _makeMetalTechnique return null for a missing target instead of keeping the render
    // pass without operations.
    rules.missingTargetUnusable = true;
    return _makeMetalTechnique(name, rules);
}

}  // namespace varmo::app::config::reader
