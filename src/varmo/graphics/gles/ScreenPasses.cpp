#include "varmo/graphics/gles/ScreenPasses.h"

#include "varmo/base/container/ByteArray.h"
#include "varmo/common/Log.h"
#include "varmo/graphics/buffer/IIndexBuffer.h"
#include "varmo/graphics/buffer/IVertexBuffer.h"
#include "varmo/graphics/buffer/VertexComponentPreset.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/device/IRenderTarget.h"
#include "varmo/graphics/device/IRenderingContext.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/renderable/RenderableCustomMesh.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/view/IGraphicsView.h"
#include "varmo/graphics/view/RenderTargetManager.h"

namespace varmo::graphics::effect {

namespace {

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

std::int32_t ScreenPass::_doExecute() {
    std::int32_t total = 0;
    bool entered = false;
    for (auto const& info : layerInfos) {
        total += _drawLayer(info.layerName, entered);
    }
    if (entered) {
        _leave();
    }
    return total;
}

std::shared_ptr<base::object::IObject> ScreenPass::memberwiseClone() const {
    auto clone = std::make_shared<ScreenPass>(name + "_cloned", renderView, program);
    _copyTo(*clone);
    return clone;
}

// ---- ScreenQuadPass ----

ScreenQuadPass::QuadVertices ScreenQuadPass::_makeScreenQuad(ScreenLayout layout) {
    return ScreenQuadVertices(layout);
}

ScreenQuadPass::ScreenQuadPass(std::string name_, view::IGraphicsView const* view,
                               std::shared_ptr<ShaderProgram> program_, ScreenLayout layout_)
    : PassBase(std::move(name_), view, std::move(program_)), layout(layout_) {
    auto* device = view->getGraphicsDevice();
    auto vertexBuffer = device->createVertexBuffer(buffer::VertexComponentPreset::GetPT(),
                                                   BufferUsageType::StaticDraw, 4, true);
    auto vertices = std::make_shared<base::container::ByteArray>(vertexBuffer->getByteLength());
    vertices->setPosition(0);
    QuadVertices const quad = _makeScreenQuad(layout);
    vertices->writeBuffer(quad.data(), sizeof(quad));
    vertexBuffer->upload(vertices, 0, 4);

    auto indexBuffer = device->createIndexBuffer(DataType::UInt16, BufferUsageType::StaticDraw, 6, true);
    auto indices = std::make_shared<base::container::ByteArray>(indexBuffer->getByteLength());
    indices->setPosition(0);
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
    _enter();
    _drawRenderable(passRenderable);
    _leave();
    return 1;
}

void ScreenQuadPass::release() {
    PassBase::release();
    if (passRenderable) {
        passRenderable->getMaterial()->reset();
        passRenderable.reset();
    }
}

std::shared_ptr<base::object::IObject> ScreenQuadPass::memberwiseClone() const {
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
    bool entered = false;
    for (auto const& [index, names] : layersByTarget) {
        auto target = manager ? manager->getScreenRenderTarget(index) : nullptr;
        if (!target) {
            common::log2Error(common::kTagCore, "%s pass: screen render target %u is missing, skipped",
                              name.c_str(), index);
            continue;
        }
        context.bindRenderTarget(std::move(target));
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
