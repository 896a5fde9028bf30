/*
 * Turns a view's render passes into Metal encoder work, once per view and frame. render takes a
 * drawable if the frame has none, sorts the operations, opens an encoder for each target that
 * lacks one and then runs commands and passes in order. renderEmpty does the same opening for
 * target 0 and paints the view's area with the built-in clear instead. Encoders, the drawable and
 * the depth bias live in the rendering manager, which is how several views share one frame. A
 * renderer must be set and render passes added before render does anything.
 */
#include "varmo/graphics/metal/MetalEffectTechnique.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "varmo/common/Log.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/graphics/metal/MetalGraphicsCommands.h"
#include "varmo/graphics/metal/MetalGraphicsDevice.h"
#include "varmo/graphics/metal/MetalPassBase.h"
#include "varmo/graphics/metal/MetalPipeline.h"
#include "varmo/graphics/metal/MetalRenderTarget.h"
#include "varmo/graphics/metal/MetalRenderingManager.h"
#include "varmo/graphics/view/IGraphicsView.h"
#include "varmo/graphics/view/IViewport.h"
#include "varmo/image/Color.h"
#include "varmo/platform/metal/MTLCommandEncoder.h"
#include "varmo/platform/metal/MTLResources.h"

namespace varmo::graphics::effect {

namespace mtl = platform::metal;

// ---- render pass

MetalRenderPass::MetalRenderPass(MetalGraphicsDevice*) {}

// Stencil comes before depth here, and the two convert into each other silently, so a swapped call
// would compile.
void MetalRenderPass::setDefaultClearValues(mtl::MTLClearColor color, std::uint32_t stencil, double depth) {
    clearColor = color;
    clearStencil = stencil;
    clearDepth = depth;
}

// The textures stay referenced until the next call replaces them. A combined depth-stencil texture
// is passed twice, as render does.
void MetalRenderPass::setCurrentAttachments(Texture color, Texture depth, Texture stencil) {
    colorTexture = std::move(color);
    depthTexture = std::move(depth);
    stencilTexture = std::move(stencil);
}

// The clear load actions apply to the whole attachment, not to a view's viewport. A caller that
// must keep earlier drawing changes the colour load action afterwards, as render does for later
// views.
std::shared_ptr<mtl::MTLRenderPassDescriptor> MetalRenderPass::newRenderPassDescriptor() const {
    auto descriptor = mtl::MTLRenderPassDescriptor::renderPassDescriptor();
    auto& color = descriptor->colorAttachments()[0];
    color.setTexture(colorTexture);
    color.setClearColor(clearColor);
    color.setLoadAction(mtl::MTLLoadActionClear);
    color.setStoreAction(mtl::MTLStoreActionStore);
    auto& depth = descriptor->depthAttachment();
    depth.setTexture(depthTexture);
    depth.setClearDepth(clearDepth);
    depth.setLoadAction(mtl::MTLLoadActionClear);
    depth.setStoreAction(mtl::MTLStoreActionStore);
    auto& stencil = descriptor->stencilAttachment();
    stencil.setTexture(stencilTexture);
    stencil.setClearStencil(clearStencil);
    stencil.setLoadAction(mtl::MTLLoadActionClear);
    stencil.setStoreAction(mtl::MTLStoreActionStore);
    return descriptor;
}

// ---- technique

namespace {

// The colour texture a frame draws into: the only one, or the current slot's.
std::shared_ptr<mtl::MTLTexture> colorTextureOf(MetalRenderTarget const& target, std::uint32_t slot) {
    // With one texture the slot is ignored, since slot 2 would lie past the end; with three
    // textures slot 2 picks the third.
    return target.getTargetCount() == 1 ? target.getMTLColorTexture(0) : target.getMTLColorTexture(slot);
}

// The rectangle must not be negative: the scissor fields are unsigned, so -1 would become a huge
// value. Metal also requires the scissor to lie inside the render target, which is why callers
// pass the clamped viewport.
void setViewportAndScissor(mtl::MTLRenderCommandEncoder& encoder, base::toolkit::RectangleT<int> const& r) {
    encoder.setViewport(mtl::MTLViewport{static_cast<double>(r.x), static_cast<double>(r.y),
                                         static_cast<double>(r.width), static_cast<double>(r.height), 0.0, 1.0});
    encoder.setScissorRect(mtl::MTLScissorRect{static_cast<std::uint64_t>(r.x), static_cast<std::uint64_t>(r.y),
                                               static_cast<std::uint64_t>(r.width),
                                               static_cast<std::uint64_t>(r.height)});
}

// Takes a drawable when the frame has none yet, then makes the frame wait
// for the uploads of its slot.
void beginDrawing(MetalRenderingManager& manager) {
    // The flag is cleared at once so that the next view of the same frame draws into the same
    // drawable instead of taking another.
    if (manager.needDrawable()) {
        manager.acquireNextDrawable();
        manager.setNeedDrawable(false);
    }
    manager.encodeEventWait();
}

}  // namespace

MetalEffectTechnique::MetalEffectTechnique(MetalGraphicsDevice* device_) : device(device_) {}

MetalEffectTechnique::~MetalEffectTechnique() {
    // A virtual call in a destructor resolves to this class, so this is the release below. It
    // leaves the built-in clear alone, hence the separate reset.
    release();
    clearCommand.reset();
}

void MetalEffectTechnique::release() {
    // Operations go first, while the render passes that hold them still exist. Afterwards render
    // and renderEmpty return early, because the renderer is null.
    clearOperations();
    renderer = nullptr;
    while (!renderPasses.empty()) {
        renderPasses.pop_back();
    }
}

MetalEffectTechnique::Rectangle MetalEffectTechnique::_viewportRectangle() const {
    if (renderer == nullptr) {
        return {0, 0, 0, 0};
    }
    // Without a device the size is value-initialised, so the rectangle is cut down to nothing.
    auto const* viewDevice = renderer->getGraphicsDevice();
    auto const size = viewDevice != nullptr ? viewDevice->getViewSize() : base::toolkit::SizeT<unsigned int>{};
    auto const W = static_cast<std::int32_t>(size.width);
    auto const H = static_cast<std::int32_t>(size.height);
    auto r = renderer->getViewport().getRectangle();
    // The origin is brought into 0..W before the width is cut, so W - r.x below cannot be
    // negative. With W = 800, x = 700 and width 300 the width becomes 100; x = 900 becomes 800 and
    // the width 0.
    r.x = std::min(r.x, W);
    if (r.x <= 0) {
        r.x = 0;
    }
    r.y = std::min(r.y, H);
    if (r.y <= 0) {
        r.y = 0;
    }
    r.width = std::max(r.width, 0);
    r.height = std::max(r.height, 0);
    if (r.x + r.width > W) {
        r.width = W - r.x;
    }
    if (r.y + r.height > H) {
        r.height = H - r.y;
    }
    return r;
}

void MetalEffectTechnique::render(bool first) {
    auto* manager = device != nullptr ? device->getRenderingManager() : nullptr;
    // Checked before beginDrawing, so a view with nothing to draw takes no drawable.
    if (manager == nullptr || renderPasses.empty() || renderer == nullptr) {
        return;
    }
    beginDrawing(*manager);
    _sortOperations();
    for (auto const& renderPass : renderPasses) {
        std::uint32_t const index = renderPass->getRenderTargetIndex();
        // Read after beginDrawing, once the frame has its drawable.
        std::uint32_t const slot = manager->getCurrentSwapchainIndex();
        // An encoder already open for this target is reused as it is, and this render pass's clear
        // values then have no effect.
        if (!manager->getRenderCommandEncoder(index)) {
            // A render pass naming a target the view lacks must not end the
            // frame early: the frame would never reach its swap and its
            // permit would be lost.
            std::shared_ptr<mtl::MTLTexture> color;
            std::shared_ptr<mtl::MTLTexture> depthStencil;
            try {
                auto const& target = manager->getRenderTarget(renderer, index);
                if (!target) {
                    throw std::out_of_range("no render target");
                }
                color = colorTextureOf(*target, slot);
                depthStencil = target->getMTLDepthStencilTexture();
            } catch (std::exception const& error) {
                common::logErrorOnce((renderer->getName() + " view: render pass into missing target " +
                                      std::to_string(index) + " skipped (" + error.what() + ")")
                                         .c_str());
                continue;
            }
            renderPass->setCurrentAttachments(color, depthStencil, depthStencil);
            auto descriptor = renderPass->newRenderPassDescriptor();
            // Only colour is switched to loading. Depth and stencil are still cleared whenever an
            // encoder is opened, so a later view that opens one keeps the earlier picture but
            // starts with fresh depth.
            if (!first) {
                descriptor->colorAttachments()[0].setLoadAction(mtl::MTLLoadActionLoad);
            }
            manager->makeNewRenderCommandEncoder(index, descriptor);
        }
        auto const rectangle = _viewportRectangle();
        // A copy, so an operation that changes the render pass's list while running does not
        // disturb the loops below.
        auto const operations = renderPass->getOperations();
        // All preparation is finished before the first operation of this render pass executes.
        // Operations without renderables are not prepared but still reach the second loop.
        for (auto const& operation : operations) {
            if (operation->getRenderableCount() > 0) {
                operation->prepareExecute();
            }
        }
        for (auto const& operation : operations) {
            // Asked for again at each operation, so the loop holds no encoder from before an
            // earlier operation ran.
            auto const encoder = manager->getRenderCommandEncoder(index);
            if (!encoder) {
                continue;
            }
            // Set for each operation, so a viewport or scissor changed by one does not carry over
            // to the next.
            setViewportAndScissor(*encoder, rectangle);
            if (operation->isCommand()) {
                operation->execute();
                continue;
            }
            auto* pass = dynamic_cast<MetalPassBase*>(operation.get());
            if (pass == nullptr) {
                continue;
            }
            auto const& pipeline = pass->getPipeline();
            if (!pipeline || !pipeline->hasRenderPipelineState()) {
                common::logErrorOnce((pass->getName() + " pass has no pipeline state: its draws are skipped").c_str());
                continue;
            }
            pipeline->setRenderPipelineState(encoder);
            // Read just before each pass, so a polygon offset command affects the passes that run
            // after it. Metal takes the constant bias first and the slope scale second: factor 1
            // and units 2 become setDepthBias(2, 1, 0).
            auto const [slope, units] = manager->getDepthBias();
            encoder->setDepthBias(units, slope, 0.0f);
            pass->execute();
        }
    }
}

// Works without render passes as far as opening the target; only the final paint needs render pass
// 0 and the built-in clear.
void MetalEffectTechnique::renderEmpty(bool first) {
    auto* manager = device != nullptr ? device->getRenderingManager() : nullptr;
    if (manager == nullptr || renderer == nullptr) {
        return;
    }
    beginDrawing(*manager);
    std::uint32_t const slot = manager->getCurrentSwapchainIndex();
    if (!manager->getRenderCommandEncoder(0)) {
        auto const& target = manager->getRenderTarget(renderer, 0);
        if (!target) {
            return;
        }
        auto const color = colorTextureOf(*target, slot);
        auto const depthStencil = target->getMTLDepthStencilTexture();
        auto descriptor = mtl::MTLRenderPassDescriptor::renderPassDescriptor();
        auto& c = descriptor->colorAttachments()[0];
        c.setTexture(color);
        c.setClearColor(mtl::MTLClearColorMake(1.0, 1.0, 1.0, 1.0));
        // The load action covers the whole target, so clearing for a later view would wipe what
        // earlier views drew.
        c.setLoadAction(first ? mtl::MTLLoadActionClear : mtl::MTLLoadActionLoad);
        c.setStoreAction(mtl::MTLStoreActionStore);
        auto& d = descriptor->depthAttachment();
        d.setClearDepth(1.0);
        d.setLoadAction(mtl::MTLLoadActionClear);
        d.setStoreAction(mtl::MTLStoreActionStore);
        d.setTexture(depthStencil);
        auto& s = descriptor->stencilAttachment();
        s.setClearStencil(0);
        s.setLoadAction(mtl::MTLLoadActionClear);
        s.setStoreAction(mtl::MTLStoreActionStore);
        s.setTexture(depthStencil);
        manager->makeNewRenderCommandEncoder(0, descriptor);
    }
    auto const encoder = manager->getRenderCommandEncoder(0);
    if (encoder) {
        // The clear command sets no viewport itself; this limits its full-square quad to the
        // view's own area.
        setViewportAndScissor(*encoder, _viewportRectangle());
    }
    // The built-in clear finds its encoder through render pass 0; a technique
    // its builder has not finished has neither.
    if (!clearCommand || renderPasses.empty()) {
        common::logErrorOnce(
            (renderer->getName() + " view: technique without built-in clear, area left as opened").c_str());
        return;
    }
    clearCommand->execute();
}

// Call it after the render passes are added, because the clear colour is copied from them here and
// later changes to them are not followed. The view must not be null.
void MetalEffectTechnique::addClearCommand(view::IGraphicsView const* view) {
    std::string source;
    if (auto const assets = view->getAssetManager()) {
        if (auto const text = assets->getStringResource(kClearShaderPath, true)) {
            source = *text;
        }
    }
    auto* metalDevice = dynamic_cast<MetalGraphicsDevice*>(view->getGraphicsDevice());

    mtl::MTLClearColor clear = mtl::MTLClearColorMake(1.0, 1.0, 1.0, 1.0);
    for (auto const& renderPass : renderPasses) {
        if (renderPass->getRenderTargetIndex() == 0) {
            clear = renderPass->getClearColor();
            break;
        }
    }
    image::Color const color(static_cast<float>(clear.red), static_cast<float>(clear.green),
                             static_cast<float>(clear.blue), static_cast<float>(clear.alpha));
    auto command = std::make_shared<MetalClearColorBufferCommand>(*view, 0u, color, 0u);
    // Stored before the check below can throw, so the command survives without a pipeline;
    // executing it then logs and draws nothing.
    clearCommand = command;

    if (source.empty() || metalDevice == nullptr) {
        throw std::logic_error("clear color shader not found");
    }
    auto pipeline = MakeMetalClearPipeline(*view, source, MetalClearKind::Color);
    command->setPipeline(std::move(pipeline));
}

}  // namespace varmo::graphics::effect
