/*
 * Builds the Metal technique of a view and the commands that technique runs, giving both back
 * through shared pointers. The command makers pass their arguments on to the constructors with the
 * render-pass index moved to the end. They set no pipeline, so a clear command draws nothing until
 * its maker gives it one. They also dereference the view, so it must not be null; only the
 * technique maker accepts a null view.
 */
#include "varmo/graphics/metal/MetalEffectFactory.h"

#include "varmo/common/Log.h"
#include "varmo/graphics/metal/MetalEffectTechnique.h"
#include "varmo/graphics/metal/MetalGraphicsCommands.h"
#include "varmo/graphics/metal/MetalGraphicsDevice.h"
#include "varmo/graphics/view/IGraphicsView.h"

namespace varmo::graphics::effect {

std::shared_ptr<MetalEffectTechnique> MetalEffectFactory::CreateEffectTechnique(view::IGraphicsView* view) {
    auto* device = view != nullptr ? dynamic_cast<MetalGraphicsDevice*>(view->getGraphicsDevice()) : nullptr;
    if (device == nullptr) {
        // The technique is still returned, so callers need no null check; its render and
        // renderEmpty return early on a null device.
        common::logErrorOnce("Metal technique made for a view without a Metal device: it draws nothing");
    }
    return std::make_shared<MetalEffectTechnique>(device);
}

std::shared_ptr<IGraphicsCommand> MetalEffectFactory::CreateClearColorBufferCommand(
    view::IGraphicsView* view, std::uint32_t renderPassIndex, image::Color const& color,
    std::uint32_t attachmentIndex) {
    // Both indices are std::uint32_t, so swapping them would still compile: attachment first,
    // render pass last.
    return std::make_shared<MetalClearColorBufferCommand>(*view, attachmentIndex, color, renderPassIndex);
}

std::shared_ptr<IGraphicsCommand> MetalEffectFactory::CreateClearDepthBufferCommand(
    view::IGraphicsView* view, std::uint32_t renderPassIndex, float depth) {
    // The command keeps the depth as a double and narrows it to float again when it fills its
    // uniform block.
    return std::make_shared<MetalClearDepthBufferCommand>(*view, static_cast<double>(depth), renderPassIndex);
}

std::shared_ptr<IGraphicsCommand> MetalEffectFactory::CreateClearStencilBufferCommand(
    view::IGraphicsView* view, std::uint32_t renderPassIndex, std::uint32_t stencil) {
    return std::make_shared<MetalClearStencilBufferCommand>(*view, stencil, renderPassIndex);
}

std::shared_ptr<IGraphicsCommand> MetalEffectFactory::CreateClearDepthStencilBufferCommand(
    view::IGraphicsView* view, std::uint32_t renderPassIndex, float depth, std::uint32_t stencil) {
    return std::make_shared<MetalClearDepthStencilBufferCommand>(*view, static_cast<double>(depth), stencil,
                                                                 renderPassIndex);
}

std::shared_ptr<IGraphicsCommand> MetalEffectFactory::CreatePolygonOffsetCommand(
    view::IGraphicsView* view, std::uint32_t renderPassIndex, float factor, float units) {
    // Factor is the slope part and units the constant part of the depth bias.
    return std::make_shared<MetalPolygonOffsetCommand>(*view, factor, units, renderPassIndex);
}

}  // namespace varmo::graphics::effect
