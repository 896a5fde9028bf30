/*
 * Executes three kinds of screen pass: scene layers with an optional kept image, a single textured
 * quad, and a set of off-screen targets cleared and filled in turn. A ScreenPass describes its
 * layers, compares that with the frame before and picks between drawing directly, filling its
 * image and reusing it; imageHolds and lastDescribed carry the state across frames. A
 * ScreenQuadPass builds its quad on construction and needs prepareExecute to find a texture before
 * _doExecute draws. Code here that changes the context's clear values sets them back to the view's
 * before it finishes.
 */
#include "varmo/graphics/gles/ScreenPasses.h"

#include <algorithm>

#include "varmo/base/container/ByteArray.h"
#include "varmo/common/Log.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/device/IRenderTarget.h"
#include "varmo/graphics/device/IRenderingContext.h"
#include "varmo/graphics/device/RenderTargetDescriptor.h"
#include "varmo/graphics/gles/GlesTexture2D.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/renderable/RenderableCustomMesh.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/view/IGraphicsView.h"
#include "varmo/graphics/view/RenderTargetManager.h"

namespace varmo::graphics::effect {

namespace {

// Compares exactly, with no tolerance, because a false answer makes the pass clear with the value
// the context already has.
bool differ(float a, float b) {
    // Unordered values count as different too.
    return !(a == b);
}

bool differ(math::algebra::Vector4T<float, float> const& a, math::algebra::Vector4T<float, float> const& b) {
    return differ(a.x, b.x) || differ(a.y, b.y) || differ(a.z, b.z) || differ(a.w, b.w);
}

}  // namespace

// ---- ScreenPass ----

ScreenPass::ScreenPass(std::string name_, view::IGraphicsView const* view,
                       std::shared_ptr<ShaderProgram> program_)
    : PassBase(std::move(name_), view, std::move(program_)) {}

// Take layers that change in frame 1 and then stay still. Frame 1 stores its description and draws
// directly; frame 2 matches it, finds imageHolds false, fills the image and lays it; frame 3 finds
// imageHolds true and goes straight to laying it. Frames that lay the image return the count
// remembered from filling it.
std::int32_t ScreenPass::_doExecute() {
    laidImage = false;
    if (!keepImage) {
        return _drawLayers();
    }
    std::int32_t count = 0;
    std::uint64_t indices = 0;
    // The state check comes first, so a pass whose states do not qualify skips the description.
    // described is then false, which also keeps the next frame from matching.
    bool const described = _composesOver() && _describeLayers(description, count, indices);
    bool const same = described && lastDescribed && description == lastDescription;
    // Swapping hands this frame's description on without a copy and leaves the old vector as
    // storage for the next one. It has to follow the comparison, and it runs on changed frames
    // too, so the next frame is compared with this one.
    std::swap(description, lastDescription);
    lastDescribed = described;
    if (!same) {
        // The image shows an older description now. Its texture and target stay allocated for
        // refilling.
        imageHolds = false;
        return _drawLayers();
    }
    // An empty pass returns before the size test, so it neither fills nor lays an image.
    if (count == 0) {
        return 0;
    }
    auto const viewport = renderingContext->getViewport();
    // Negative sizes become zero before the conversion, which would otherwise turn them into huge
    // unsigned values; the 64-bit product cannot overflow.
    auto const pixels = static_cast<std::uint64_t>(std::max(0, viewport.width)) *
                        static_cast<std::uint64_t>(std::max(0, viewport.height));
    // At 800 by 600, pixels is 480000 and the threshold 19200 indices, or 3200 quads of six: 19199
    // gives 479975 and draws directly, 19200 gives 480000 and uses the image.
    if (indices * kPixelsPerIndex < pixels) {
        // Too little to draw for laying a whole viewport to pay.
        _dropImage();
        return _drawLayers();
    }
    if (!imageHolds) {
        if (!_drawIntoImage(imageCount)) {
            return _drawLayers();
        }
        // Set after a successful fill, so a failed attempt falls back to direct drawing and a
        // later matching frame tries again.
        imageHolds = true;
    }
    renderingContext->drawPremultipliedImage(imageTexture->getHandle());
    laidImage = true;
    return imageCount;
}

// Example with source colour 0.8, alpha 0.5, over a target of 0.2: drawing directly gives 0.8 *
// 0.5 + 0.2 * 0.5 = 0.5. The transparent image receives colour 0.4 and alpha 0.5, and laying it
// gives 0.4 + 0.2 * 0.5 = 0.5 as well.
bool ScreenPass::_composesOver() const {
    bool const sourceColor =
        blendState.sourceFactor == BlendFactor::SourceAlpha || blendState.sourceFactor == BlendFactor::One;
    // The image's alpha later decides how much of the target shows through, so it must be stored
    // unscaled: a source alpha factor of SourceAlpha would turn 0.5 into 0.25. Depth and stencil
    // must stay out of it because the image is drawn apart from the target's own depth and stencil
    // contents.
    return sourceColor && blendState.destinationFactor == BlendFactor::OneMinusSourceAlpha &&
           blendState.sourceAlphaFactor == BlendFactor::One &&
           blendState.destinationAlphaFactor == BlendFactor::OneMinusSourceAlpha &&
           blendState.colorMode == BlendMode::Add && blendState.alphaMode == BlendMode::Add &&
           depthTest.compareMode == CompareMode::Always && !depthTest.depthWrite && !stencilState.enabled;
}

bool ScreenPass::_drawIntoImage(std::int32_t& count) {
    auto& context = *renderingContext;
    auto previous = context.getBoundRenderTarget();
    auto const viewport = context.getViewport();
    // Checked before anything on the context changes, so the caller can carry on drawing directly.
    // Refusing empty viewports also keeps the unsigned conversions below from seeing negative
    // values.
    if (!previous || viewport.width <= 0 || viewport.height <= 0) {
        return false;
    }
    auto const width = static_cast<std::uint32_t>(viewport.width);
    auto const height = static_cast<std::uint32_t>(viewport.height);
    // Texture and target are reused while the size matches and replaced together when it does not.
    if (!imageTexture || imageTexture->getWidth() != width || imageTexture->getHeight() != height) {
        _dropImage();
        // Nearest texels: each pixel of the viewport takes its own texel.
        imageTexture = std::make_shared<texture::Texture2D>(renderingContext, width, height,
                                                            image::PixelFormat::RGBA8888);
        context.updateTextureParameters(
            TextureTargetType::Target2D, unsigned(SamplerFilterType::Nearest), unsigned(SamplerFilterType::Nearest),
            unsigned(SamplerWrapType::ClampToEdge), unsigned(SamplerWrapType::ClampToEdge));
        device::RenderTargetDescriptor descriptor;
        descriptor.colorAttachment = device::kTextureAttachment;
        imageTarget = renderView->getGraphicsDevice()->createRenderTarget2D(imageTexture, descriptor);
    }
    context.bindRenderTarget(imageTarget);
    context.setViewport({width, height}, {0, 0, viewport.width, viewport.height});
    context.setColorBuffer({0.0f, 0.0f, 0.0f, 0.0f});
    context.clearBuffers(ClearMaskType::ClearColor);
    // The clear colour is context state that outlives this pass, so the view's value goes back as
    // soon as the clear is done.
    context.setColorBuffer(renderView->getClearBufferElements().colorVector);
    count = _drawLayers();
    // For a recorded viewport at y 100 with height 200, the view height passed below is 300. A
    // rectangle 200 tall at the top of that view ends 300 - 200 = 100 above the bottom, which is
    // the recorded y.
    context.bindRenderTarget(std::move(previous));
    // The recorded viewport is the driver's, origin at the bottom left: a
    // view as tall as its top edge puts it back where it was.
    context.setViewport({0u, static_cast<unsigned>(viewport.y + viewport.height)},
                        {viewport.x, 0, viewport.width, viewport.height});
    return true;
}

// Clears imageHolds together with the resources, so _doExecute refills before laying again. Works
// with nothing allocated, and releases the target ahead of the texture it was created from.
void ScreenPass::_dropImage() {
    imageHolds = false;
    if (imageTarget) {
        imageTarget->release();
        imageTarget.reset();
    }
    imageTexture.reset();
}

void ScreenPass::setKeepsImage(bool keep) {
    keepImage = keep;
    // Makes the next frame count as changed, so it draws directly even if nothing moved.
    lastDescribed = false;
    if (!keep) {
        _dropImage();
    }
}

void ScreenPass::release() {
    _dropImage();
    lastDescribed = false;
    PassBase::release();
}

std::shared_ptr<base::object::IObject> ScreenPass::memberwiseClone() const {
    auto clone = std::make_shared<ScreenPass>(name + "_cloned", renderView, program);
    _copyTo(*clone);
    // The flag alone is copied; the clone's lastDescribed starts false, so its first execution
    // draws directly.
    clone->keepImage = keepImage;
    return clone;
}

// ---- ScreenQuadPass ----

ScreenQuadPass::QuadVertices ScreenQuadPass::_makeScreenQuad(ScreenLayout layout) {
    return ScreenQuadVertices(layout);
}

ScreenQuadPass::ScreenQuadPass(std::string name_, view::IGraphicsView const* view,
                               std::shared_ptr<ShaderProgram> program_, ScreenLayout layout_)
    : PassBase(std::move(name_), view, std::move(program_)), layout(layout_) {
    // The view must not be null here, as its device creates both buffers.
    auto* device = view->getGraphicsDevice();
    auto vertexBuffer = device->createVertexBuffer(buffer::VertexComponentPreset::GetPT(),
                                                   BufferUsageType::StaticDraw, 4, true);
    auto vertices = std::make_shared<base::container::ByteArray>(vertexBuffer->getByteLength());
    vertices->setPosition(0);
    QuadVertices const quad = _makeScreenQuad(layout);
    // Writes 80 bytes: four vertices of three position floats and two texture coordinates.
    vertices->writeBuffer(quad.data(), sizeof(quad));
    vertexBuffer->upload(vertices, 0, 4);

    auto indexBuffer = device->createIndexBuffer(DataType::UInt16, BufferUsageType::StaticDraw, 6, true);
    auto indices = std::make_shared<base::container::ByteArray>(indexBuffer->getByteLength());
    indices->setPosition(0);
    // Two triangles share the diagonal from vertex 0 to vertex 2, so four vertices serve six
    // indices.
    for (unsigned short index : {0, 1, 2, 0, 2, 3}) {
        indices->writeUint16(index);
    }
    indexBuffer->upload(indices, 0, 6);

    passRenderable = std::make_shared<renderable::RenderableCustomMesh>(
        std::make_shared<Matrix4d>(Matrix4d::Identity()), std::move(vertexBuffer), std::move(indexBuffer));
}

void ScreenQuadPass::prepareExecute() {
    if (prepared || renderView == nullptr) {
        return;
    }
    auto texture = renderView->getGraphicsDevice()->getRenderTargetTexture(
        const_cast<view::IGraphicsView*>(renderView), 1);
    if (!texture) {
        // A null texture would stay in the material for good; ask again next
        // frame instead.
        common::logErrorOnce((name + " pass: the view has no screen render target to copy").c_str());
        return;
    }
    prepared = true;
    passRenderable->getMaterial()->addTexture(texture::TextureLayer::Screen, std::move(texture));
}

std::int32_t ScreenQuadPass::_doExecute() {
    if (!passRenderable->getMaterial()->getTexture(texture::TextureLayer::Screen)) {
        // Nothing to copy yet; prepareExecute has logged why.
        return 0;
    }
    updateTextures(passRenderable);
    updateReadRenderTargets(passRenderable);
    // _enter and _leave have to pair up, so the return for a missing texture comes before both.
    _enter();
    _drawRenderable(passRenderable);
    _leave();
    return 1;
}

void ScreenQuadPass::release() {
    PassBase::release();
    // The material is reset while the renderable still exists. A second call finds the pointer
    // null and skips this part.
    if (passRenderable) {
        passRenderable->getMaterial()->reset();
        passRenderable.reset();
    }
}

std::shared_ptr<base::object::IObject> ScreenQuadPass::memberwiseClone() const {
    // The clone's prepared flag starts false, so it looks up the texture itself in its own
    // prepareExecute.
    auto clone = std::make_shared<ScreenQuadPass>(name + "_cloned", renderView, program, layout);
    _copyTo(*clone);
    return clone;
}

// ---- RenderTargetArrayScreenPass ----

RenderTargetArrayScreenPass::RenderTargetArrayScreenPass(std::string name_, view::IGraphicsView const* view,
                                                         std::shared_ptr<ShaderProgram> program_)
    : PassBase(std::move(name_), view, std::move(program_)) {}

void RenderTargetArrayScreenPass::addLayer(unsigned index, std::vector<std::string> const& names) {
    layersByTarget[index] = names;
}

// Relies on the context holding the view's clear values on entry. With a pass depth of 0 against a
// view depth of 1, 0 is set before the loop and 1 after it; equal values cause no calls.
std::int32_t RenderTargetArrayScreenPass::_doExecute() {
    auto& context = *renderingContext;
    auto const& viewClear = renderView->getClearBufferElements();
    auto const viewStencil = static_cast<unsigned>(viewClear.stencil);
    auto const passStencil = static_cast<unsigned>(clearBufferElements.stencil);
    bool const colorDiffers = differ(clearBufferElements.colorVector, viewClear.colorVector);
    bool const depthDiffers = differ(clearBufferElements.depth, viewClear.depth);
    bool const stencilDiffers = differ(clearBufferElements.stencil, viewClear.stencil);
    if (colorDiffers) {
        context.setColorBuffer(clearBufferElements.colorVector);
    }
    if (depthDiffers) {
        context.setDepthBuffer(clearBufferElements.depth);
    }
    if (stencilDiffers) {
        context.setStencilBuffer(passStencil);
    }

    auto const manager = renderView->getRenderTargetManager();
    std::int32_t total = 0;
    // Shared by the layers of all targets, so _leave runs once at the end, and not at all if no
    // _drawLayer call set it.
    bool entered = false;
    // The map is unordered, so the order of addLayer calls does not decide which target is visited
    // last and stays bound.
    for (auto const& [index, names] : layersByTarget) {
        auto target = manager ? manager->getScreenRenderTarget(index) : nullptr;
        // A missing target, or a missing manager, costs just that entry; the loop goes on with the
        // others.
        if (!target) {
            common::log2Error(common::kTagCore, "%s pass: screen render target %u is missing, skipped",
                              name.c_str(), index);
            continue;
        }
        context.bindRenderTarget(std::move(target));
        // Runs for an empty name list too, so such an entry simply clears its target.
        context.clearBuffers(ClearMaskType::ClearColor | ClearMaskType::ClearDepth |
                             ClearMaskType::ClearStencil);
        for (auto const& layerName : names) {
            total += _drawLayer(layerName, entered);
        }
    }

    if (colorDiffers) {
        context.setColorBuffer(viewClear.colorVector);
    }
    if (depthDiffers) {
        context.setDepthBuffer(viewClear.depth);
    }
    if (stencilDiffers) {
        context.setStencilBuffer(viewStencil);
    }
    if (entered) {
        _leave();
    }
    return total;
}

std::shared_ptr<base::object::IObject> RenderTargetArrayScreenPass::memberwiseClone() const {
    auto clone = std::make_shared<RenderTargetArrayScreenPass>(name + "_cloned", renderView, program);
    _copyTo(*clone);
    clone->layersByTarget = layersByTarget;
    return clone;
}

}  // namespace varmo::graphics::effect
