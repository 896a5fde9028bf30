#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/base/toolkit/RectangleT.h"
#include "varmo/graphics/effect/EffectTechniqueBase.h"
#include "varmo/graphics/effect/RenderPass.h"
#include "varmo/platform/metal/MTLRenderPassDescriptor.h"
#include "varmo/platform/metal/MTLTypes.h"

namespace varmo::platform::metal {
class MTLTexture;
}

namespace varmo::graphics {
class MetalGraphicsDevice;
}

namespace varmo::graphics::effect {

// One render pass of the Metal technique: the render target it draws into
// (0 the drawable, n the view's additional target n), the clear values its
// encoder starts with and its operations in z-order.
class MetalRenderPass {
public:
    using Texture = std::shared_ptr<platform::metal::MTLTexture>;
    using Operations = RenderPass::Operations;
    using Passes = RenderPass::Passes;

    // The device is not kept.
    explicit MetalRenderPass(MetalGraphicsDevice* device);

    void setRenderTargetIndex(std::uint32_t index) { renderTargetIndex = index; }
    std::uint32_t getRenderTargetIndex() const { return renderTargetIndex; }
    void setDefaultClearValues(platform::metal::MTLClearColor color, std::uint32_t stencil, double depth);
    platform::metal::MTLClearColor getClearColor() const { return clearColor; }
    std::uint32_t getClearStencil() const { return clearStencil; }
    double getClearDepth() const { return clearDepth; }
    void setCurrentAttachments(Texture color, Texture depth, Texture stencil);
    // Every attachment cleared to the render pass's values and stored.
    std::shared_ptr<platform::metal::MTLRenderPassDescriptor> newRenderPassDescriptor() const;

    void addPass(std::shared_ptr<IEffectPass> const& pass) { operations.addPass(pass); }
    void addCommand(std::shared_ptr<IGraphicsCommand> const& command) { operations.addCommand(command); }
    // Releases the pass also when this render pass did not hold it.
    void removePass(std::shared_ptr<IEffectPass> const& pass) { operations.removePass(pass); }
    void removeCommand(std::shared_ptr<IGraphicsCommand> const& command) { operations.removeCommand(command); }
    void clearOperations() { operations.clearOperations(); }
    Operations const& getOperations() const { return operations.getOperations(); }
    Passes const& getPasses(std::string const& name) const { return operations.getPasses(name); }
    void sortOperations() { operations.sortOperations(); }

private:
    Texture colorTexture;
    Texture depthTexture;
    Texture stencilTexture;
    platform::metal::MTLClearColor clearColor;
    std::uint32_t clearStencil = 0;
    double clearDepth = 1.0;
    std::uint32_t renderTargetIndex = 0;
    RenderPass operations;
};

// The drawing program of one view on the Metal back end. Each frame it opens
// at most one encoder per render-target index through the rendering
// manager, and only the render pass that opens one clears; later views load
// what earlier ones drew. Passes run with their pipeline state and the
// manager's depth bias, commands as they are. Render thread only.
class MetalEffectTechnique : public EffectTechniqueBase<MetalRenderPass> {
public:
    using Rectangle = base::toolkit::RectangleT<int>;

    static constexpr const char* kClearShaderPath = "svc/config/effects/clear_color_buffer/clear_color_buffer.metal";

    explicit MetalEffectTechnique(MetalGraphicsDevice* device);
    ~MetalEffectTechnique() override;

    // `first` is true for the first view the engine draws or clears in a
    // frame: only then does a newly opened encoder clear its colour.
    void render(bool first) override;
    // Opens target 0 when nothing has yet (white when first), then paints the
    // view's area with the built-in colour clear.
    void renderEmpty(bool first) override;
    // Operations released, renderer forgotten, render passes dropped last
    // first; the built-in clear stays until destruction.
    void release() override;

    // Nothing to do once the builder is done.
    void initializeEffectTechnique() {}
    // Makes the built-in colour clear in the clear colour of the first
    // render pass into target 0 (white without one) and its pipeline on the
    // packaged clear shader. A missing or empty shader throws
    // std::logic_error("clear color shader not found"), the command kept.
    void addClearCommand(view::IGraphicsView const* view);
    std::shared_ptr<IGraphicsCommand> const& getClearCommand() const { return clearCommand; }
    MetalGraphicsDevice* getDevice() const { return device; }

    // The view's viewport cut to the device's view size.
    Rectangle _viewportRectangle() const;

private:
    MetalGraphicsDevice* device;
    std::shared_ptr<IGraphicsCommand> clearCommand;
};

}  // namespace varmo::graphics::effect
