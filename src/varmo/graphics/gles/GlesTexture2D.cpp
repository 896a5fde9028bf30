/*
 * Allocates a GL texture once at construction and then fills it, wholly or in part, from images in
 * memory. The handle is made and deleted through the rendering context, so each texture shares
 * ownership of that context. Both upload paths pass through the same format and bounds check
 * before any pixel is handed on.
 */
#include "varmo/graphics/gles/GlesTexture2D.h"

#include <stdexcept>

#include "varmo/common/Log.h"
#include "varmo/image/ImageData.h"

namespace varmo::graphics::texture {

Texture2D::Texture2D(std::shared_ptr<device::IRenderingContext> context_, std::uint32_t width_,
                     std::uint32_t height_, image::PixelFormat pixelFormat_)
    : width(width_), height(height_), pixelFormat(pixelFormat_), context(std::move(context_)) {
    handle = context->makeTexture(TextureTargetType::Target2D, pixelFormat, width, height);
    // Linear filtering without mipmaps and clamped edges let OpenGL ES 2.0 sample a texture of any
    // size; the GL default minification filter would need mipmap levels first.
    context->updateTextureParameters(
        TextureTargetType::Target2D, unsigned(SamplerFilterType::Linear), unsigned(SamplerFilterType::Linear),
        unsigned(SamplerWrapType::ClampToEdge), unsigned(SamplerWrapType::ClampToEdge));
}

Texture2D::~Texture2D() {
    context->deleteTexture(handle);
}

void Texture2D::checkFits(image::ImageData const& image, unsigned x, unsigned y) const {
    if (image.getPixelFormat() != pixelFormat) {
        throw std::logic_error("pixel format is not matched.");
    }
    // The sums are taken in 64 bits so that a large offset cannot wrap: x = 4294967295 with an
    // image 2 wide gives 4294967297 and is rejected, where 32 bits would give 1.
    if (std::uint64_t(x) + image.getWidth() > width || std::uint64_t(y) + image.getHeight() > height) {
        common::log2Error(common::kTagCore, "texture %u: %u x %u image at (%u, %u) exceeds %u x %u", handle,
                          image.getWidth(), image.getHeight(), x, y, width, height);
        throw std::logic_error("image is larger than the texture.");
    }
}

void Texture2D::upload(std::shared_ptr<image::ImageData const> const& image) {
    checkFits(*image, 0, 0);
    context->updateTexture(handle, TextureTargetType::Target2D, pixelFormat, 0, 0, image->getWidth(),
                           image->getHeight(), image->getConstBuffer(), useMipmap);
}

void Texture2D::uploadPartially(std::shared_ptr<image::ImageData const> const& image, unsigned x,
                                unsigned y) {
    checkFits(*image, x, y);
    context->updateTexture(handle, TextureTargetType::Target2D, pixelFormat, x, y, image->getWidth(),
                           image->getHeight(), image->getConstBuffer(), useMipmap);
    if (useMipmap) {
        // Every partial upload of a mipmapped texture regenerates all levels.
        common::log2Debug(common::kTagCore, "performance warning: texture %u texSubImage2d + mipmap", handle);
    }
}

}  // namespace varmo::graphics::texture
