#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "varmo/graphics/effect/ScreenLayout.h"
#include "varmo/graphics/metal/MetalPassBase.h"

namespace varmo::graphics::renderable {
class RenderableCustomMesh;
}

namespace varmo::graphics::effect {

// The ordinary Metal pass: draws, in one encoder, every renderable the view's
// shape collectors hold for the pass's layers. Each draw reads its own block
// of the per-draw buffers; the buffers are set on the encoder once per frame
// and later draws only move their offsets. A layer's stand-ins are drawn
// only on the ground they stand in for (see MetalGroundClip).
class MetalScreenPass : public MetalPassBase {
public:
    MetalScreenPass(std::string name, view::IGraphicsView const* view, unsigned int renderPassIndex);

protected:
    // Counts the frame's renderables and fills their blocks.
    void _doPrepareExecute() override;
    // The number of draws, skipped renderables included (their blocks count).
    std::int32_t _doExecute() override;
    virtual void _setTextureUniformDescriptors(int count);
    // Grows every per-draw buffer to `count` blocks and fills block n for the
    // n-th renderable, layer by layer in collector order.
    virtual void _setPerRenderableUniformDescriptors(int count);
};

// Draws one textured quad over the whole target or one half or quarter of
// it, sampling the colour texture of the view's render target 1: what
// earlier render passes drew off screen is composed into this one's target.
// The layer list is not used.
class MetalScreenQuadPass : public MetalPassBase {
public:
    // Four "PT" vertices (x, y, z; u, v). The partial layouts are those of
    // the OpenGL ES back end; the whole-target quad runs v from 1 at its
    // bottom edge to 0 at its top edge, as Metal textures start at the top.
    using QuadVertices = std::array<float, 20>;

    MetalScreenQuadPass(std::string name, view::IGraphicsView const* view, ScreenLayout layout,
                        unsigned int renderPassIndex);
    ~MetalScreenQuadPass() override;

    // The quad is the one renderable, so the technique prepares it each frame.
    std::int32_t getRenderableCount() const override { return 1; }
    // The base's release, then the quad's material is reset and the quad dropped.
    void release() override;

    ScreenLayout getLayout() const { return layout; }
    std::shared_ptr<renderable::RenderableCustomMesh> const& getQuad() const { return quad; }
    bool isScreenTextureSet() const { return screenTextureSet; }
    static QuadVertices _makeScreenQuad(ScreenLayout layout);

protected:
    void _doPrepareExecute() override;
    // Draws the quad as triangles whatever the pipeline's primitive type.
    std::int32_t _doExecute() override;
    // Gives the quad its screen texture once in the pass's life.
    virtual void _setTextureUniformDescriptors(int count);
    virtual void _setPerRenderableUniformDescriptors(int count);

private:
    ScreenLayout layout;
    std::shared_ptr<renderable::RenderableCustomMesh> quad;
    bool screenTextureSet = false;
};

}  // namespace varmo::graphics::effect
