/*
 * Carries out the clear and polygon offset steps of a render pass on the rendering context reached
 * through a command's view. A clear command first stores its clear values on the context and then
 * clears, limited to the viewport when the context is the OpenGL ES 2 one. Execution returns 0,
 * and cloning builds a new command through the constructor from the same view and values.
 */
#include "varmo/graphics/gles/GraphicsCommands.h"

#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/device/IRenderingContext.h"
#include "varmo/graphics/gles/RenderingContextGLES2.h"
#include "varmo/graphics/view/IGraphicsView.h"

namespace varmo::graphics::effect {

namespace {

// The view, its device and the device's context must all exist when a command runs, because the
// context is looked up at each execution and dereferenced directly.
device::IRenderingContext& contextOf(view::IGraphicsView const* view) {
    return *view->getGraphicsDevice()->getRenderingContext();
}

// A view's clear commands stay inside its viewport (see
// RenderingContextGLES2::clearBuffersInViewport).
void clearInView(device::IRenderingContext& context, ClearMaskType mask) {
    // glClear ignores the viewport and heeds only the scissor box, so a plain clear could reach
    // past the view. Contexts of another type still get the plain clear.
    if (auto* gles = dynamic_cast<device::RenderingContextGLES2*>(&context)) {
        gles->clearBuffersInViewport(mask);
    } else {
        context.clearBuffers(mask);
    }
}

constexpr ClearMaskType kAllBuffers =
    ClearMaskType::ClearColor | ClearMaskType::ClearDepth | ClearMaskType::ClearStencil;

}  // namespace

ClearColorBufferCommand::ClearColorBufferCommand(view::IGraphicsView const& view, image::Color color_)
    : GraphicsCommandBase(view), color(color_) {
    name = "clear_color";
}

std::int32_t ClearColorBufferCommand::execute() {
    auto& context = contextOf(renderView);
    context.setColorBuffer(color.getNRGBAColor());
    clearInView(context, ClearMaskType::ClearColor);
    return 0;
}

std::shared_ptr<base::object::IObject> ClearColorBufferCommand::memberwiseClone() const {
    return std::make_shared<ClearColorBufferCommand>(*renderView, color);
}

ClearAllBufferCommand::ClearAllBufferCommand(view::IGraphicsView const& view, image::Color color_,
                                             float depth_, std::uint32_t stencil_)
    : GraphicsCommandBase(view), color(color_), stencil(stencil_), depth(depth_) {
    name = "clear_all_buffer";
}

std::int32_t ClearAllBufferCommand::execute() {
    auto& context = contextOf(renderView);
    // All three values are set before the single clear, which then writes colour, depth and
    // stencil together.
    context.setColorBuffer(color.getNRGBAColor());
    context.setDepthBuffer(depth);
    context.setStencilBuffer(stencil);
    clearInView(context, kAllBuffers);
    return 0;
}

std::shared_ptr<base::object::IObject> ClearAllBufferCommand::memberwiseClone() const {
    // The constructor takes depth before stencil although the members are declared the other way
    // round; both are numbers, so swapped arguments would still compile.
    return std::make_shared<ClearAllBufferCommand>(*renderView, color, depth, stencil);
}

ClearDepthBufferCommand::ClearDepthBufferCommand(view::IGraphicsView const& view, float depth_)
    : GraphicsCommandBase(view), depth(depth_) {
    name = "clear_depth";
}

std::int32_t ClearDepthBufferCommand::execute() {
    auto& context = contextOf(renderView);
    context.setDepthBuffer(depth);
    clearInView(context, ClearMaskType::ClearDepth);
    return 0;
}

std::shared_ptr<base::object::IObject> ClearDepthBufferCommand::memberwiseClone() const {
    return std::make_shared<ClearDepthBufferCommand>(*renderView, depth);
}

ClearStencilBufferCommand::ClearStencilBufferCommand(view::IGraphicsView const& view, std::uint32_t stencil_)
    : GraphicsCommandBase(view), stencil(stencil_) {
    name = "clear_stencil";
}

std::int32_t ClearStencilBufferCommand::execute() {
    auto& context = contextOf(renderView);
    context.setStencilBuffer(stencil);
    clearInView(context, ClearMaskType::ClearStencil);
    return 0;
}

std::shared_ptr<base::object::IObject> ClearStencilBufferCommand::memberwiseClone() const {
    return std::make_shared<ClearStencilBufferCommand>(*renderView, stencil);
}

ClearDepthStencilBufferCommand::ClearDepthStencilBufferCommand(view::IGraphicsView const& view, float depth_,
                                                               std::uint32_t stencil_)
    : GraphicsCommandBase(view), depth(depth_), stencil(stencil_) {
    name = "clear_depth_stencil";
}

std::int32_t ClearDepthStencilBufferCommand::execute() {
    auto& context = contextOf(renderView);
    context.setDepthBuffer(depth);
    context.setStencilBuffer(stencil);
    // One clear with both bits lets a driver wipe a packed depth-stencil buffer in one go; colour
    // stays as it is.
    clearInView(context, ClearMaskType::ClearDepth | ClearMaskType::ClearStencil);
    return 0;
}

std::shared_ptr<base::object::IObject> ClearDepthStencilBufferCommand::memberwiseClone() const {
    return std::make_shared<ClearDepthStencilBufferCommand>(*renderView, depth, stencil);
}

PolygonOffsetCommand::PolygonOffsetCommand(view::IGraphicsView const& view, float factor_, float units_)
    : GraphicsCommandBase(view), factor(factor_), units(units_) {
    name = "polygon_offset";
}

std::int32_t PolygonOffsetCommand::execute() {
    // In GL the bias is factor times the polygon's depth slope plus units times the smallest
    // resolvable depth step, so 0 and 0 give no shift. This sets state only and draws nothing.
    contextOf(renderView).setPolygonOffset(factor, units);
    return 0;
}

std::shared_ptr<base::object::IObject> PolygonOffsetCommand::memberwiseClone() const {
    return std::make_shared<PolygonOffsetCommand>(*renderView, factor, units);
}

}  // namespace varmo::graphics::effect
