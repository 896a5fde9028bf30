#pragma once

#include <cstdint>
#include <memory>

#include "varmo/base/toolkit/RectangleT.h"
#include "varmo/image/Color.h"

namespace varmo::graphics::view {
class IGraphicsView;
}

namespace varmo::graphics::effect {

class IEffectTechnique;
class IGraphicsCommand;

// The Vulkan side of the effect factory, for views whose device is of type 2.
// Each takes the factory's arguments in the factory's order. A view whose
// device is not a Vulkan device gets an empty technique (logged).
struct VulkanEffectFactory {
    static std::shared_ptr<IEffectTechnique> CreateEffectTechnique(view::IGraphicsView* view);
    static std::shared_ptr<IGraphicsCommand> CreateClearColorBufferCommand(view::IGraphicsView* view,
                                                                           image::Color color,
                                                                           unsigned int attachmentIndex);
    static std::shared_ptr<IGraphicsCommand> CreateClearDepthBufferCommand(view::IGraphicsView* view,
                                                                           float depth);
    static std::shared_ptr<IGraphicsCommand> CreateClearStencilBufferCommand(view::IGraphicsView* view,
                                                                             unsigned int stencil);
    static std::shared_ptr<IGraphicsCommand> CreateClearDepthStencilBufferCommand(view::IGraphicsView* view,
                                                                                  float depth,
                                                                                  unsigned int stencil);
    static std::shared_ptr<IGraphicsCommand> CreatePolygonOffsetCommand(view::IGraphicsView* view,
                                                                        float factor, float units,
                                                                        unsigned int renderPassIndex,
                                                                        unsigned int pipelineIndex);
};

// What a Vulkan view does when its viewport rectangle changed: when the
// drawing manager holds additional targets for the view, it waits for the
// device, stops rendering, drops the technique's framebuffers, rebuilds the
// view's targets at the new rectangle's size, rebuilds the framebuffers and
// renders again. True when it did; false, doing nothing, when the view has
// no additional targets, no Vulkan device or no drawing manager. The caller
// checks that the rectangle changed.
bool ApplyVulkanViewport(view::IGraphicsView& view, base::toolkit::RectangleT<int> const& rectangle);

}  // namespace varmo::graphics::effect
