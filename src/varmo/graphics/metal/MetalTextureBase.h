#pragma once

#include <cstdint>
#include <memory>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/base/toolkit/SizeT.h"
#include "varmo/image/PixelFormat.h"

namespace varmo::platform::metal {
class MTLTexture;
class MTLSamplerState;
}  // namespace varmo::platform::metal

namespace varmo::graphics {
class MetalGraphicsDevice;
}

namespace varmo::graphics::texture {

// What every Metal texture holds: the Metal texture (empty until the first
// upload unless one is wrapped) and the sampler state chosen by the device.
// Size and format describe the last uploaded image, so a wrapped texture
// reports 0 x 0 and format 0 until someone uploads into it.
template <class I>
class MetalTextureBase : public base::object::ObjectBase<I> {
public:
    using Texture = std::shared_ptr<platform::metal::MTLTexture>;
    using SamplerState = std::shared_ptr<platform::metal::MTLSamplerState>;

    explicit MetalTextureBase(MetalGraphicsDevice* device) : graphicsDevice(device) {}

    std::uint32_t getHandle() const override { return 0; }
    std::uint32_t getWidth() const override { return size.width; }
    std::uint32_t getHeight() const override { return size.height; }
    void setUseMipmap(bool use) override { useMipmap = use; }
    bool getUseMipmap() const override { return useMipmap; }
    virtual void setSamplerState(SamplerState state) { samplerState = std::move(state); }
    image::PixelFormat getPixelFormat() const override { return pixelFormat; }

    MetalGraphicsDevice* getGraphicsDevice() const { return graphicsDevice; }

protected:
    MetalGraphicsDevice* graphicsDevice;
    bool useMipmap = false;
    image::PixelFormat pixelFormat = image::PixelFormat::Unknown;
    base::toolkit::SizeT<unsigned int> size;

public:
    // Passes bind these two as they are, and render targets attach `texture`.
    Texture texture;
    SamplerState samplerState;
};

}  // namespace varmo::graphics::texture
