#pragma once

#include <memory>
#include <vector>

#include "varmo/graphics/metal/MetalTextureBase.h"
#include "varmo/graphics/texture/ITexture.h"

namespace varmo::platform::metal {
class MTLBuffer;
}

namespace varmo::graphics::texture {

// A 2-D texture of the Metal back end: either empty, to be made by its first
// upload, or wrapping a Metal texture made elsewhere (render-target colour
// and depth textures). Render thread only.
class MetalTexture2D : public MetalTextureBase<ITexture> {
public:
    // Empty: the device sets the mipmap flag and the sampler state next.
    MetalTexture2D(MetalGraphicsDevice* device, bool perFrameStaging);
    MetalTexture2D(MetalGraphicsDevice* device, Texture texture, SamplerState samplerState,
                   bool perFrameStaging);
    ~MetalTexture2D() override;

    // Not available yet: both throw std::logic_error("not implemented").
    void upload(std::shared_ptr<image::ImageData const> const& image) override;
    void uploadPartially(std::shared_ptr<image::ImageData const> const& image, unsigned x,
                         unsigned y) override;

    bool isPerFrameStaging() const { return perFrameStaging; }
    std::vector<std::shared_ptr<platform::metal::MTLBuffer>> const& getStagingBuffers() const {
        return stagingBuffers;
    }

private:
    std::vector<std::shared_ptr<platform::metal::MTLBuffer>> stagingBuffers;
    bool perFrameStaging;
};

}  // namespace varmo::graphics::texture
