#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/graphics/device/IRenderTarget.h"

namespace varmo::platform::metal {
class CAMetalDrawable;
class CAMetalLayer;
class MTLTexture;
}  // namespace varmo::platform::metal

namespace varmo::graphics {

// A render target of the Metal back end, always with one combined
// depth-stencil texture. Drawable-backed (the default target, index 0): its
// colour is the layer's current drawable, and it cycles through as many
// images as the layer has drawables. Texture-backed (a view's additional
// target): it cycles through its colour textures. Render thread only.
class MetalRenderTarget : public base::object::ObjectBase<device::IRenderTarget> {
public:
    using TexturePtr = std::shared_ptr<texture::ITexture>;
    using Layer = std::shared_ptr<platform::metal::CAMetalLayer>;
    using Drawable = std::shared_ptr<platform::metal::CAMetalDrawable>;
    using MtlTexture = std::shared_ptr<platform::metal::MTLTexture>;

    // Drawable-backed. The flag is not used.
    MetalRenderTarget(Layer layer, TexturePtr depthStencilTexture, bool flag);
    // Texture-backed; an empty list throws std::out_of_range("vector").
    MetalRenderTarget(std::vector<TexturePtr> colorTextures, TexturePtr depthStencilTexture);

    // 3553, the 2-D texture target.
    std::uint32_t getTarget() const override { return 3553; }
    std::uint32_t getHandle() const override { return 0; }
    // Stored as they are; nothing is reallocated. A drawable-backed target
    // reports its layer's drawable size whatever was stored.
    void setSize(int width, int height) override;
    std::int32_t getWidth() const override;
    std::int32_t getHeight() const override;
    // Past the end throws std::out_of_range("vector").
    TexturePtr const& getColorTexture(unsigned index) const override;
    // Both are the one depth-stencil texture.
    TexturePtr const& getDepthTexture() const override { return depthStencilTexture; }
    TexturePtr const& getStencilTexture() const override { return depthStencilTexture; }
    void resizeTarget(TexturePtr colorTexture) override;
    void resizeTarget(int width, int height, std::vector<TexturePtr> colorTextures, TexturePtr depthStencil);
    // Replaces the depth-stencil texture only; the drawables follow the layer.
    void resizeLayer(int width, int height, TexturePtr depthStencil);
    // Empties the colour list.
    void release() override;
    void setName(std::string const& name_) override { name = name_; }
    std::string getName() const override { return name; }
    void setRenderTargetScale(float scale) override { renderTargetScale = scale; }
    float getRenderTargetScale() const override { return renderTargetScale; }

    // The layer's next drawable replaces the current one (nothing without a layer).
    void acquireNextDrawable();
    Drawable const& getCurrentDrawable() const { return drawable; }
    std::uint32_t getTargetCount() const { return targetCount; }
    // Drawable-backed: the current drawable's texture whatever the index
    // (empty without a drawable). Texture-backed: the Metal texture of colour
    // texture `index`; past the end throws std::out_of_range("vector").
    MtlTexture getMTLColorTexture(unsigned index) const;
    MtlTexture getMTLDepthStencilTexture() const;
    bool isDrawableBacked() const { return layer != nullptr; }

private:
    std::vector<TexturePtr> colorTextures;
    TexturePtr depthStencilTexture;
    Layer layer;
    Drawable drawable;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t targetCount = 0;
    std::string name;
    float renderTargetScale = 1.0f;
};

}  // namespace varmo::graphics
