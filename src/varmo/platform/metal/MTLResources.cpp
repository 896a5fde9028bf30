/*
 * Allocates the CPU memory behind buffers and textures and gives tests copies of texture contents.
 * A texture lays out all its mip levels at construction, and the read-back methods copy a level
 * out under the lock. A level outside the range yields zero or an empty vector, not an error.
 */
#include "varmo/platform/metal/MTLResources.h"

#include <algorithm>
#include <cstring>

namespace varmo::platform::metal {

// The trailing `()` zeroes the array; without it the bytes would be indeterminate.
MTLBuffer::MTLBuffer(std::uint64_t length, MTLResourceOptions options)
    : bytes_(new std::uint8_t[length]()), length_(length), options_(options) {}

void* MTLBuffer::contents() {
    return storageMode() == MTLStorageModePrivate ? nullptr : bytes_.get();
}

std::shared_ptr<MTLTextureDescriptor> MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(
    MTLPixelFormat format, std::uint64_t width, std::uint64_t height, bool mipmapped) {
    auto d = std::make_shared<MTLTextureDescriptor>();
    d->setPixelFormat(format);
    d->setWidth(width);
    d->setHeight(height);
    std::uint64_t levels = 1;
    if (mipmapped) {
        // Halves the larger side until it reaches 1, adding a level each time: 8 by 2 goes through
        // 8, 4 and 2, giving 4 levels.
        for (std::uint64_t side = std::max(width, height); side > 1; side >>= 1) {
            ++levels;
        }
    }
    d->setMipmapLevelCount(levels);
    return d;
}

MTLTexture::MTLTexture(MTLTextureDescriptor const& d)
    : textureType_(d.textureType()),
      pixelFormat_(d.pixelFormat()),
      width_(d.width()),
      height_(d.height()),
      usage_(d.usage()),
      storageMode_(d.storageMode()),
      swizzle_(d.swizzle()) {
    PixelFormatInfo info = pixelFormatInfo(pixelFormat_);
    // A count of 0 still makes one level, so level 0 exists.
    levels_.resize(std::max<std::uint64_t>(1, d.mipmapLevelCount()));
    for (std::size_t l = 0; l < levels_.size(); ++l) {
        Level& level = levels_[l];
        // The shorter side reaches 0 first and is held at 1: 8 by 2 at level 2 is 2 by 1.
        level.width = std::max<std::uint64_t>(1, width_ >> l);
        level.height = std::max<std::uint64_t>(1, height_ >> l);
        std::uint64_t pixels = level.width * level.height;
        if (info.depth) {
            level.depth.resize(pixels);
            // Fills bytes, not floats, so each depth value has the bits 0xCDCDCDCD, a large
            // negative number.
            std::memset(level.depth.data(), kPoisonByte, pixels * sizeof(float));
            level.bytes.assign(pixels, kPoisonByte);
        } else {
            level.bytes.assign(pixels * info.bytesPerPixel, kPoisonByte);
        }
    }
}

std::uint64_t MTLTexture::levelWidth(std::uint64_t level) const {
    return level < levels_.size() ? levels_[level].width : 0;
}

std::uint64_t MTLTexture::levelHeight(std::uint64_t level) const {
    return level < levels_.size() ? levels_[level].height : 0;
}

std::vector<std::uint8_t> MTLTexture::testReadBytes(std::uint64_t level) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // For the depth format `bytes` holds the stencil plane, so it is not returned as pixels.
    if (level >= levels_.size() || pixelFormatInfo(pixelFormat_).depth) {
        return {};
    }
    return levels_[level].bytes;
}

std::vector<float> MTLTexture::testReadDepth(std::uint64_t level) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (level >= levels_.size()) {
        return {};
    }
    // Empty for colour formats, whose depth plane is not sized.
    return levels_[level].depth;
}

std::vector<std::uint8_t> MTLTexture::testReadStencil(std::uint64_t level) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (level >= levels_.size() || !pixelFormatInfo(pixelFormat_).stencil) {
        return {};
    }
    return levels_[level].bytes;
}

}  // namespace varmo::platform::metal
