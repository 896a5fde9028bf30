#pragma once

#include <cstdint>
#include <memory>

#include "varmo/base/object/IObject.h"
#include "varmo/image/PixelFormat.h"

namespace varmo::image {
class ImageData;
}

namespace varmo::graphics::texture {

// A two-dimensional GPU texture.
class ITexture : public base::object::IObject {
public:
    // Replaces the contents from an image.
    virtual void upload(std::shared_ptr<image::ImageData const> const& image) = 0;
    // Writes an image into the rectangle whose top-left texel is (x, y). The
    // image is read before the call returns, so it may be a bitmap over rows
    // of a larger one (image::ImageData::Borrowing) sent without a copy.
    virtual void uploadPartially(std::shared_ptr<image::ImageData const> const& image, unsigned x,
                                 unsigned y) = 0;
    // 0 means there is no texture object.
    virtual std::uint32_t getHandle() const = 0;
    virtual std::uint32_t getWidth() const = 0;
    virtual std::uint32_t getHeight() const = 0;
    virtual void setUseMipmap(bool use) = 0;
    virtual bool getUseMipmap() const = 0;
    virtual image::PixelFormat getPixelFormat() const = 0;
};

}  // namespace varmo::graphics::texture
