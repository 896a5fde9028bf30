/*
 * Draws a view by walking the technique's render passes, binding the target of each and running
 * its operations through the device's rendering context. The inherited renderer links the
 * technique to its view; while it is null, both render functions return at once and
 * getRenderTarget answers null. Target, clear values and viewport are set anew for each render
 * pass that has a target, before its operations run.
 */
#include "varmo/graphics/gles/EffectTechnique.h"

#include <vector>

#include "varmo/common/Log.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/device/IRenderTarget.h"
#include "varmo/graphics/device/IRenderingContext.h"
#include "varmo/graphics/effect/IGraphicsCommand.h"
#include "varmo/graphics/gles/RenderingContextGLES2.h"
#include "varmo/graphics/view/IGraphicsView.h"
#include "varmo/graphics/view/IViewport.h"
#include "varmo/graphics/view/RenderTargetManager.h"

namespace varmo::graphics::effect {

EffectTechnique::~EffectTechnique() {
    // The qualified name binds the call statically to the release this class inherits, so no
    // virtual dispatch takes place during destruction.
    EffectTechnique::release();
}

std::shared_ptr<device::IRenderTarget> EffectTechnique::getRenderTarget(
    std::uint32_t renderTargetIndex) const {
    if (renderer == nullptr) {
        return nullptr;
    }
    // Zero has to be handled before the subtraction below, because the index is unsigned and 0 - 1
    // would wrap to 4294967295. Index 3 asks the manager for screen target 2.
    if (renderTargetIndex == 0) {
        return renderer->getGraphicsDevice()->getDefaultRenderTarget();
    }
    auto const manager = renderer->getRenderTargetManager();
    return manager ? manager->getScreenRenderTarget(renderTargetIndex - 1) : nullptr;
}

void EffectTechnique::render(bool) {
    if (renderer == nullptr) {
        return;
    }
    auto* device = renderer->getGraphicsDevice();
    auto const& context = device->getRenderingContext();
    // Has to come before the operations are copied below, as the copies keep the order they were
    // taken in.
    _sortOperations();

    std::vector<std::shared_ptr<IGraphicsCommand>> operations;
    for (auto const& renderPass : renderPasses) {
        auto target = getRenderTarget(renderPass->getRenderTargetIndex());
        if (!target) {
            // Drawing on would land in whatever target an earlier pass left
            // bound.
            common::log2Error(common::kTagCore, "%s view: render target %u is missing, render pass skipped",
                              renderer->getName().c_str(), renderPass->getRenderTargetIndex());
            continue;
        }
        context->bindRenderTarget(std::move(target));
        auto const& clear = renderPass->getClearBufferElements();
        context->setColorBuffer(clear.colorVector);
        context->setDepthBuffer(clear.depth);
        context->setStencilBuffer(static_cast<unsigned>(clear.stencil));
        context->setViewport(device->getViewSize(), renderer->getViewport().getRectangle());

        // An operation may change the list it belongs to while it runs.
        operations = renderPass->getOperations();
        // Two loops, so that preparation is finished for the whole render pass before its first
        // operation executes. An operation that reports no renderables skips preparation but is
        // still executed.
        for (auto const& operation : operations) {
            if (operation->getRenderableCount() > 0) {
                operation->prepareExecute();
            }
        }
        for (auto const& operation : operations) {
            operation->execute();
        }
    }
}

void EffectTechnique::renderEmpty(bool) {
    if (renderer == nullptr) {
        return;
    }
    auto* device = renderer->getGraphicsDevice();
    auto const& context = device->getRenderingContext();
    for (auto const& renderPass : renderPasses) {
        if (renderPass->getRenderTargetIndex() == 0) {
            context->bindRenderTarget(device->getDefaultRenderTarget());
            context->setColorBuffer(renderPass->getClearBufferElements().colorVector);
            break;
        }
    }
    // Null when the context is of another class; the clear then runs without a scissor set here.
    auto* gles = dynamic_cast<device::RenderingContextGLES2*>(context.get());
    if (gles != nullptr) {
        gles->setScissor(device->getViewSize(), renderer->getViewport().getRectangle());
    }
    context->clearBuffers(ClearMaskType::ClearColor);
    // Switched off again so that the rectangle does not clip later clears and draws.
    if (gles != nullptr) {
        gles->disableScissor();
    }
}

}  // namespace varmo::graphics::effect
