#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/graphics/effect/EffectParameterResolver.h"
#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/metal/MetalBuffers.h"
#include "varmo/graphics/metal/MetalGroundClip.h"
#include "varmo/graphics/metal/MetalPipeline.h"
#include "varmo/math/algebra/Matrix4T.h"

namespace varmo::graphics::view {
class IGraphicsView;
}

namespace varmo::platform::metal {
class MTLRenderCommandEncoder;
class MTLTexture;
}  // namespace varmo::platform::metal

namespace varmo::graphics {
class MetalGraphicsDevice;
}

namespace varmo::graphics::renderable {
class IRenderable;
}

namespace varmo::graphics::effect {

// The base of the Metal effect passes. Render states live in the pipeline,
// which the builder makes from the pass's configured states, so the state
// setters of the pass contract do nothing here. From the
// pipeline's reflected arguments the pass makes one uniform buffer per
// buffer binding of each function: "const" buffers hold the per-view values,
// rewritten once per frame, every other uniform buffer one block per draw.
// A concrete pass sizes and fills the per-draw blocks in _doPrepareExecute
// and binds and draws in _doExecute. Render thread only.
class MetalPassBase : public base::object::ObjectBase<IEffectPass> {
public:
    using Matrix4d = math::algebra::Matrix4T<double, double>;
    using Matrix4f = math::algebra::Matrix4T<float, float>;
    using RenderablePtr = std::shared_ptr<renderable::IRenderable const>;
    using UniformBuffers = std::unordered_map<std::uint32_t, std::shared_ptr<buffer::MetalUniformBuffer>>;
    using BoundTextures = std::unordered_map<std::uint32_t, std::shared_ptr<platform::metal::MTLTexture>>;
    using Encoder = std::shared_ptr<platform::metal::MTLRenderCommandEncoder>;

    // Takes the view's graphics device, which must be the Metal one.
    MetalPassBase(std::string name, view::IGraphicsView const* view, unsigned int renderPassIndex);
    ~MetalPassBase() override;

    std::string const& getName() const override { return name; }
    std::int32_t getZOrder() const override { return zOrder; }
    void setZOrder(std::int32_t value) override { zOrder = value; }
    // The renderables of the pass's layers, as the view's shape collectors count them.
    std::int32_t getRenderableCount() const override;
    // Forgets the frame's texture bindings, sorts the layers when they
    // changed, refreshes the view values and per-view buffers, then lets the
    // concrete pass fill its per-draw blocks.
    void prepareExecute() override;
    // The concrete pass's draws; none without a usable pipeline.
    std::int32_t execute() override;
    // Forgets the recorded textures; pipeline, buffers and layers stay.
    void release() override;
    bool isCommand() override { return false; }

    // The pipeline carries these states.
    void setColorMasks(ColorMask const&) override {}
    void setCulling(CullFaceType) override {}
    void setBlendState(BlendState const&) override {}
    void setDepthTest(DepthTest const&) override {}
    void setStencilState(device::StencilState const&) override {}
    void setReadRenderTarget(texture::TextureLayer, std::shared_ptr<device::IRenderTarget>) override {}
    std::shared_ptr<device::IRenderTarget> getReadRenderTarget(texture::TextureLayer) override { return nullptr; }

    void addLayerInfo(LayerInfo const& info) override;
    // Requests a sort even when nothing was removed.
    void removeLayerInfo(std::string const& layerName) override;
    std::vector<LayerInfo> const& getLayerInfos() const override { return layerInfos; }
    void setTexture(texture::TextureLayer layer, std::shared_ptr<texture::ITexture> texture) override;

    // Replaces the pipeline and makes the uniform buffers of its arguments;
    // buffers under indices the new pipeline does not name stay.
    void setPipeline(std::shared_ptr<MetalPipeline> pipeline);
    std::shared_ptr<MetalPipeline> const& getPipeline() const { return pipeline; }

    std::uint32_t getRenderPassIndex() const { return renderPassIndex; }
    view::IGraphicsView const* getRenderView() const { return renderView; }
    UniformBuffers const& getVertexUniformBuffers() const { return vertexUniformBuffers; }
    UniformBuffers const& getFragmentUniformBuffers() const { return fragmentUniformBuffers; }
    std::map<texture::TextureLayer, std::shared_ptr<texture::ITexture>> const& getTextures() const {
        return textures;
    }
    double getReferenceZ() const { return referenceZ; }

    static Matrix4f _convertDoubleMatrixToFloatMatrix(Matrix4d const& matrix) {
        return EffectParameterResolver::convertDoubleMatrixToFloatMatrix(matrix);
    }

protected:
    virtual void _doPrepareExecute() = 0;
    virtual std::int32_t _doExecute() = 0;

    // Fills block `drawIndex` of every per-draw buffer for the renderable.
    void _bindParameters(RenderablePtr const& renderable, unsigned int drawIndex);
    // Sets the renderable's material textures and their samplers, each
    // binding once per frame while it does not change.
    void _bindTextures(RenderablePtr const& renderable);
    // Sets the renderable's position buffer at vertex buffer index 0.
    void _bindVertexAttributes(RenderablePtr const& renderable);
    // Copies the pass's textures into the renderable's material.
    void _updateTextures(RenderablePtr const& renderable);
    // Rewrites the per-view buffers.
    void _updateViewParameters();
    // Takes this frame's ground rectangles of the layers whose first
    // renderables stand in for ground not theirs through the view's
    // matrices; a concrete pass draws those renderables between
    // groundClip.begin and groundClip.end. After _updateViewParameters.
    void _prepareGroundClips();
    void _sortLayerInfo();
    void _needSortingLayerInfo() { needsSortingLayerInfo = true; }
    bool _getReservedParameterValue(EffectParameterType kind, void* out, unsigned int* outSize);
    bool _getViewDependentParameterValue(EffectParameterType kind, void* out, unsigned int* outSize) const;
    // The current frame's encoder of the pass's render pass; empty when
    // there is none (no technique, no render pass, no encoder yet).
    Encoder _getEncoder() const;
    // Writes `size` bytes at `offset` of the block starting at `blockStart`,
    // cut at the block's end so that one member never spills into the next
    // draw's block or past the buffer.
    void _writeUniform(buffer::MetalUniformBuffer& buffer, std::uint32_t blockStart, std::uint32_t blockSize,
                       std::uint32_t offset, void const* data, std::uint32_t size);

    std::uint32_t renderPassIndex;
    std::int32_t zOrder = 0;
    double referenceZ = 0.0;
    double clipScale = EffectParameterResolver::kDecalClipScale;
    Matrix4d modelMatrix = Matrix4d::Identity();
    Matrix4d projectionMatrix = Matrix4d::Identity();
    std::string name;
    view::IGraphicsView const* renderView;
    MetalGraphicsDevice* graphicsDevice;
    std::vector<LayerInfo> layerInfos;
    std::map<texture::TextureLayer, std::shared_ptr<texture::ITexture>> textures;
    std::shared_ptr<MetalPipeline> pipeline;
    UniformBuffers vertexUniformBuffers;
    UniformBuffers fragmentUniformBuffers;
    BoundTextures boundVertexTextures;
    BoundTextures boundFragmentTextures;
    MetalGroundClip groundClip;
    bool needsSortingLayerInfo = false;

private:
    void _makeUniformBuffers(MetalPipeline::ParameterMap const& parameters, UniformBuffers& buffers);
    void _updateViewBlocks(MetalPipeline::ParameterMap const& parameters, UniformBuffers& buffers);
    void _bindBlocks(MetalPipeline::ParameterMap const& parameters, UniformBuffers& buffers,
                         unsigned int drawIndex);

    // A per-draw value: reserved kinds computed, view vectors from the view,
    // the rest from the renderable; a missing one reported once.
    bool _resolvePerDraw(EffectParameterType kind, void* out, std::uint32_t* size);

    EffectParameterResolver resolver;
    renderable::IRenderable const* currentRenderable = nullptr;
};

}  // namespace varmo::graphics::effect
