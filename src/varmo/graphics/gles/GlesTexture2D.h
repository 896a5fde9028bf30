#pragma once

#include <cstdint>
#include <memory>

#include "varmo/base/object/ObjectBase.h"
#include "varmo/graphics/device/IRenderingContext.h"
#include "varmo/graphics/texture/ITexture.h"

namespace varmo::graphics::texture {

// A GL 2-D texture with storage of a fixed size and pixel format. Uploads
// must match that format and fit inside the texture: the driver reads
// width × height pixels of the texture's format from the image's bytes.
class Texture2D : public base::object::ObjectBase<ITexture> {
public:
    Texture2D(std::shared_ptr<device::IRenderingContext> context, std::uint32_t width, std::uint32_t height,
              image::PixelFormat pixelFormat);
    ~Texture2D() override;

    // A different pixel format or an image larger than the texture throws
    // std::logic_error; nothing is written then.
    void upload(std::shared_ptr<image::ImageData const> const& image) override;
    void uploadPartially(std::shared_ptr<image::ImageData const> const& image, unsigned x,
                         unsigned y) override;
    std::uint32_t getHandle() const override { return handle; }
    std::uint32_t getWidth() const override { return width; }
    std::uint32_t getHeight() const override { return height; }
    void setUseMipmap(bool use) override { useMipmap = use; }
    bool getUseMipmap() const override { return useMipmap; }
    image::PixelFormat getPixelFormat() const override { return pixelFormat; }

private:
    void checkFits(image::ImageData const& image, unsigned x, unsigned y) const;

    std::uint32_t handle = 0;
    std::uint32_t width;
    std::uint32_t height;
    image::PixelFormat pixelFormat;
    bool useMipmap = false;
    std::shared_ptr<device::IRenderingContext> context;
};

}  // namespace varmo::graphics::texture
