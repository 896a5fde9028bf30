#pragma once

#include <cstdint>
#include <memory>

#include "varmo/graphics/effect/GraphicsCommandBase.h"

namespace varmo::graphics::effect {

// Depth bias for one pipeline of one render pass of the view's Vulkan
// technique. It records nothing: executing it stores the factor (slope) and
// the units (constant) on the pipeline, which the technique applies right
// before it draws that pipeline's pass. Ordered before the pass it acts in the
// same frame, after it from the next one; the values stay until changed.
class VulkanPolygonOffsetCommand : public GraphicsCommandBase {
public:
    VulkanPolygonOffsetCommand(view::IGraphicsView const& view, float factor, float units,
                               std::uint32_t renderPassIndex, std::uint32_t pipelineIndex);

    // A render pass or pipeline index outside its list throws
    // std::out_of_range. A view without a Vulkan technique is left alone,
    // with one log line per command.
    std::int32_t execute() override;
    std::shared_ptr<base::object::IObject> memberwiseClone() const override;

    float getFactor() const { return factor; }
    float getUnits() const { return units; }
    std::uint32_t getRenderPassIndex() const { return renderPassIndex; }
    std::uint32_t getPipelineIndex() const { return pipelineIndex; }

private:
    float factor;
    float units;
    std::uint32_t pipelineIndex;
    std::uint32_t renderPassIndex;
    bool reportedNoTechnique = false;
};

}  // namespace varmo::graphics::effect
