#pragma once

#include <cstdint>
#include <memory>

#include "varmo/image/Color.h"

namespace varmo::graphics::view {
class IGraphicsView;
}

namespace varmo::graphics::effect {

class MetalEffectTechnique;
class IGraphicsCommand;

// Makes the Metal technique of a render view and the Metal graphics
// commands. The commands take the render-pass index second here and last in
// their constructors.
struct MetalEffectFactory {
    // An empty technique on the view's Metal device (null device when the
    // view has none, logged); the caller sets its renderer.
    static std::shared_ptr<MetalEffectTechnique> CreateEffectTechnique(view::IGraphicsView* view);
    static std::shared_ptr<IGraphicsCommand> CreateClearColorBufferCommand(view::IGraphicsView* view,
                                                                           std::uint32_t renderPassIndex,
                                                                           image::Color const& color,
                                                                           std::uint32_t attachmentIndex);
    static std::shared_ptr<IGraphicsCommand> CreateClearDepthBufferCommand(view::IGraphicsView* view,
                                                                           std::uint32_t renderPassIndex,
                                                                           float depth);
    static std::shared_ptr<IGraphicsCommand> CreateClearStencilBufferCommand(view::IGraphicsView* view,
                                                                             std::uint32_t renderPassIndex,
                                                                             std::uint32_t stencil);
    static std::shared_ptr<IGraphicsCommand> CreateClearDepthStencilBufferCommand(
        view::IGraphicsView* view, std::uint32_t renderPassIndex, float depth, std::uint32_t stencil);
    static std::shared_ptr<IGraphicsCommand> CreatePolygonOffsetCommand(view::IGraphicsView* view,
                                                                        std::uint32_t renderPassIndex,
                                                                        float factor, float units);
};

}  // namespace varmo::graphics::effect
