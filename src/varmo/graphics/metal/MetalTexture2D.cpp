#include "varmo/graphics/metal/MetalTexture2D.h"

#include <stdexcept>

#include "varmo/platform/metal/MTLResources.h"

namespace varmo::graphics::texture {

MetalTexture2D::MetalTexture2D(MetalGraphicsDevice* device, bool perFrameStaging_)
    : MetalTextureBase<ITexture>(device), perFrameStaging(perFrameStaging_) {}

MetalTexture2D::MetalTexture2D(MetalGraphicsDevice* device, Texture texture_, SamplerState samplerState_,
                               bool perFrameStaging_)
    : MetalTextureBase<ITexture>(device), perFrameStaging(perFrameStaging_) {
    texture = std::move(texture_);
    samplerState = std::move(samplerState_);
}

// Command buffers that still use the texture or a staging buffer hold their
// own references, so everything can go at once.
MetalTexture2D::~MetalTexture2D() = default;

void MetalTexture2D::upload(std::shared_ptr<image::ImageData const> const&) {
    throw std::logic_error("not implemented");
}

void MetalTexture2D::uploadPartially(std::shared_ptr<image::ImageData const> const&, unsigned, unsigned) {
    throw std::logic_error("not implemented");
}

}  // namespace varmo::graphics::texture
