/*
 * Applies depth bias indirectly: execute walks from the view to its Vulkan technique, on to a
 * render pass and one of its pipelines, and leaves both values there. The lookup is repeated on
 * each run, so a technique replaced between runs is picked up.
 */
#include "varmo/graphics/vulkan/VulkanPolygonOffsetCommand.h"

#include "varmo/common/Log.h"
#include "varmo/graphics/view/IGraphicsView.h"
#include "varmo/graphics/vulkan/VulkanEffectTechnique.h"
#include "varmo/graphics/vulkan/VulkanPipeline.h"

namespace varmo::graphics::effect {

VulkanPolygonOffsetCommand::VulkanPolygonOffsetCommand(view::IGraphicsView const& view, float factor,
                                                       float units, std::uint32_t renderPassIndex,
                                                       std::uint32_t pipelineIndex)
    : GraphicsCommandBase(view),
      factor(factor),
      units(units),
      pipelineIndex(pipelineIndex),
      renderPassIndex(renderPassIndex) {
    name = "polygon_offset";
}

std::int32_t VulkanPolygonOffsetCommand::execute() {
    auto const technique = std::dynamic_pointer_cast<VulkanEffectTechnique>(renderView->getEffectTechnique());
    if (!technique) {
        if (!reportedNoTechnique) {
            reportedNoTechnique = true;
            common::log2Warn(common::kTagCore,
                             "polygon_offset: the view has no Vulkan technique; nothing changed.");
        }
        return 0;
    }
    // A pipeline index too large for int turns negative in the cast, and getPipeline rejects
    // negative indices by throwing.
    auto const pipeline =
        technique->getRenderPass(renderPassIndex)->getPipeline(static_cast<int>(pipelineIndex));
    // A null entry in the pipeline list is passed over without a log line.
    if (pipeline) {
        pipeline->setDepthBiasFactors(factor, units);
    }
    return 0;
}

// The copy starts with its own unset warning flag, so it can log once itself.
std::shared_ptr<base::object::IObject> VulkanPolygonOffsetCommand::memberwiseClone() const {
    return std::make_shared<VulkanPolygonOffsetCommand>(*renderView, factor, units, renderPassIndex,
                                                        pipelineIndex);
}

}  // namespace varmo::graphics::effect
