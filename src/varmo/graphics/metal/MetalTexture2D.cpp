/*
 * Brings image bytes into a Metal texture by way of a CPU-visible staging buffer and a blit. An
 * upload converts the pixels if needed, checks them against an existing texture, picks a staging
 * buffer, creates the texture if there is none and then copies. Picking the buffer also records
 * its slot, which the copy reads, so the copy may only follow a successful pick. An event kept per
 * slot tells a later upload whether that slot's bytes are still being read.
 */
#include "varmo/graphics/metal/MetalTexture2D.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "varmo/common/Log.h"
#include "varmo/graphics/metal/MetalGraphicsDevice.h"
#include "varmo/graphics/metal/MetalRenderingManager.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/PixelFormatConverter.h"
#include "varmo/platform/metal/MTLCommandBuffer.h"
#include "varmo/platform/metal/MTLCommandEncoder.h"
#include "varmo/platform/metal/MTLDevice.h"
#include "varmo/platform/metal/MTLResources.h"

namespace varmo::graphics::texture {

using namespace platform::metal;
using image::ImageData;
using image::PixelFormat;

namespace {

// Indexed by PixelFormat. RGB888 has no Metal format: uploads widen it to
// RGBA8888 first.
constexpr std::array<MTLPixelFormat, 10> MetalImageFormat = {
    MTLPixelFormatInvalid,   MTLPixelFormatR8Unorm,     MTLPixelFormatRG8Unorm, MTLPixelFormatInvalid,
    MTLPixelFormatRGBA8Unorm, MTLPixelFormatB5G6R5Unorm, MTLPixelFormatABGR4Unorm, MTLPixelFormatR16Unorm,
    MTLPixelFormatR8Unorm,   MTLPixelFormatInvalid,
};

// Values beyond the table give the invalid format, just like entries that have no Metal
// counterpart.
MTLPixelFormat metalFormatOf(PixelFormat format) {
    auto const index = static_cast<std::size_t>(format);
    return index < MetalImageFormat.size() ? MetalImageFormat[index] : MTLPixelFormatInvalid;
}

// The converter is a template argument, so one helper serves the three source formats. The result
// is a new image of the same width and height; the caller's image is left untouched.
template <void (*Convert)(ImageData*, ImageData const&)>
std::shared_ptr<ImageData const> toRGBA(ImageData const& source) {
    auto rgba = std::make_shared<ImageData>(source.getWidth(), source.getHeight(), PixelFormat::RGBA8888);
    Convert(rgba.get(), source);
    return rgba;
}

constexpr MTLTextureSwizzleChannels kIdentity{};
// Sampling red returns the stored blue and the other way round; green and alpha pass through.
constexpr MTLTextureSwizzleChannels kRedBlueExchanged = MTLTextureSwizzleChannelsMake(
    MTLTextureSwizzleBlue, MTLTextureSwizzleGreen, MTLTextureSwizzleRed, MTLTextureSwizzleAlpha);

}  // namespace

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

void MetalTexture2D::upload(std::shared_ptr<ImageData const> const& image) {
    if (!image) {
        common::log2Warn(common::kTagCore, "Texture upload without an image.");
        return;
    }
    std::shared_ptr<ImageData const> source = image;
    switch (image->getPixelFormat()) {
        case PixelFormat::RGB888:
            source = toRGBA<image::PixelFormatConverter::RGBtoRGBA>(*image);
            break;
        case PixelFormat::RGB565:
            // Without a device the format counts as unsupported and the image is widened.
            if (graphicsDevice == nullptr || !graphicsDevice->isSupportRGB565()) {
                source = toRGBA<image::PixelFormatConverter::RGB565ToRGBA>(*image);
            }
            break;
        case PixelFormat::RGBA4444:
            if (graphicsDevice == nullptr || !graphicsDevice->isSupportRGBA4444()) {
                source = toRGBA<image::PixelFormatConverter::RGBA4444ToRGBA>(*image);
            }
            break;
        default:
            break;
    }
    // Checked before size and pixelFormat change, so a refused image leaves both describing the
    // previous upload.
    if (!_fits(*source, 0, 0)) {
        return;
    }
    // This may be smaller than the texture. After a 256 x 256 upload and then a 128 x 128 one, the
    // texture keeps its extent, but uploadPartially accepts patches only within 128 x 128.
    size = source->getSize();
    pixelFormat = source->getPixelFormat();
    if (!_stagingBuffer(source->getLength(), perFrameStaging)) {
        return;
    }
    if (!texture) {
        _makeTexture(*source, kIdentity);
    }
    _copy(*source, 0, 0);
}

void MetalTexture2D::uploadPartially(std::shared_ptr<ImageData const> const& image, unsigned x, unsigned y) {
    if (!image) {
        common::log2Warn(common::kTagCore, "Texture upload without an image.");
        return;
    }
    // The sums are taken in 64 bits: x = 4294967295 with a width of 2 gives 4294967297 and is
    // refused, where 32 bits would wrap to 1.
    if (std::uint64_t{x} + image->getWidth() > size.width || std::uint64_t{y} + image->getHeight() > size.height) {
        common::log2Warn(common::kTagCore, "Exceed image size.");
        return;
    }
    std::shared_ptr<ImageData const> source = image;
    MTLTextureSwizzleChannels swizzle = kIdentity;
    // The 16-bit formats go in unconverted here. Their swizzle matters only if this call creates
    // the texture, because it is part of the texture's descriptor.
    switch (image->getPixelFormat()) {
        case PixelFormat::RGB888:
            source = toRGBA<image::PixelFormatConverter::RGBtoRGBA>(*image);
            break;
        case PixelFormat::RGB565:
        case PixelFormat::RGBA4444:
            swizzle = kRedBlueExchanged;
            break;
        default:
            break;
    }
    if (!_fits(*source, x, y) || !_stagingBuffer(source->getLength(), false)) {
        return;
    }
    if (!texture) {
        _makeTexture(*source, swizzle);
    }
    _copy(*source, x, y);
}

bool MetalTexture2D::_fits(ImageData const& source, unsigned x, unsigned y) const {
    // With no texture yet, one will be made to the source's own size and format, so everything
    // fits.
    if (!texture) {
        return true;
    }
    // The texture and its format are fixed by the first upload: another
    // format would be read with the wrong layout, a larger image would run
    // past the texture.
    MTLPixelFormat const format = metalFormatOf(source.getPixelFormat());
    // Metal formats are compared, not engine ones, so the two engine formats that both map to
    // R8Unorm can replace each other.
    if (format != texture->pixelFormat() || std::uint64_t{x} + source.getWidth() > texture->width() ||
        std::uint64_t{y} + source.getHeight() > texture->height()) {
        common::log2Warn(common::kTagCore,
                         "Texture upload refused: a %u x %u image of pixel format %u at (%u, %u) does not fit the "
                         "%llu x %llu texture of Metal format %llu.",
                         source.getWidth(), source.getHeight(), static_cast<unsigned>(source.getPixelFormat()), x, y,
                         static_cast<unsigned long long>(texture->width()),
                         static_cast<unsigned long long>(texture->height()),
                         static_cast<unsigned long long>(texture->pixelFormat()));
        return false;
    }
    return true;
}

std::shared_ptr<MTLBuffer> MetalTexture2D::_stagingBuffer(std::uint64_t length, bool allSlots) {
    auto const* manager = graphicsDevice != nullptr ? graphicsDevice->getRenderingManager() : nullptr;
    auto const& device = graphicsDevice != nullptr ? graphicsDevice->getDevice() : nullptr;
    if (!device) {
        return nullptr;
    }
    std::size_t index = 0;
    if (perFrameStaging) {
        index = manager != nullptr ? manager->getCurrentSwapchainIndex() : 0u;
        std::size_t const count = manager != nullptr ? manager->getSwapChainImageCount() : 1u;
        // With three swapchain images and current index 1, a full upload wants max(3, 2) = 3
        // slots, while a partial one wants max(0, 2) = 2 and leaves new slots without a buffer
        // until they are used.
        std::size_t const wanted = std::max(allSlots ? count : std::size_t{0}, index + 1);
        while (stagingBuffers.size() < wanted) {
            stagingBuffers.push_back(allSlots ? device->newBufferWithLength(length, MTLResourceStorageModeShared)
                                              : nullptr);
            // Both vectors grow together, so one index is valid in each.
            stagingEvents.push_back(nullptr);
        }
    } else if (stagingBuffers.empty()) {
        // Without per-frame staging, slot 0 is the only one.
        stagingBuffers.push_back(nullptr);
        stagingEvents.push_back(nullptr);
    }
    auto& buffer = stagingBuffers[index];
    auto& event = stagingEvents[index];
    // A copy that has not run yet still reads this buffer: writing it now
    // would change the bytes that copy delivers.
    bool const pending = event && event->signaledValue() < 1;
    if (!buffer || buffer->length() < length || pending) {
        std::uint64_t const keep = buffer ? buffer->length() : 0;
        // A replacement never shrinks: if a 4096-byte buffer is still pending and 1024 bytes are
        // needed, the new one again has 4096.
        buffer = device->newBufferWithLength(std::max(length, keep), MTLResourceStorageModeShared);
        // The old event belongs to the replaced buffer; kept, it would make the new one look
        // pending.
        event.reset();
    }
    stagingIndex = index;
    return buffer;
}

void MetalTexture2D::_makeTexture(ImageData const& source, MTLTextureSwizzleChannels const& swizzle) {
    auto const& device = graphicsDevice != nullptr ? graphicsDevice->getDevice() : nullptr;
    if (!device) {
        return;
    }
    auto descriptor = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(
        metalFormatOf(source.getPixelFormat()), source.getWidth(), source.getHeight(), useMipmap);
    // Private storage cannot be written by the CPU, which is why the pixels travel through a
    // staging buffer.
    descriptor->setStorageMode(MTLStorageModePrivate);
    descriptor->setUsage(MTLTextureUsageShaderRead);
    descriptor->setSwizzle(swizzle);
    texture = device->newTextureWithDescriptor(*descriptor);
}

void MetalTexture2D::_copy(ImageData const& source, unsigned x, unsigned y) {
    auto const& staging = stagingBuffers[stagingIndex];
    // The callers stop when no staging buffer could be had, so here the device is present and the
    // buffer holds at least this many bytes.
    std::memcpy(staging->contents(), source.getConstBuffer(), source.getLength());
    auto* manager = graphicsDevice->getRenderingManager();
    auto commandBuffer = manager != nullptr ? manager->getBlitCommandBuffer() : nullptr;
    // On this path no copy is committed and the slot's event is left as it was, so the staging
    // buffer can be written again by the next upload.
    if (!commandBuffer || !texture) {
        common::log2Warn(common::kTagCore, "Texture upload of %u x %u skipped: no texture or upload queue.",
                         source.getWidth(), source.getHeight());
        return;
    }
    auto blit = commandBuffer->blitCommandEncoder();
    blit->copyFromBuffer(staging, 0, source.getLineByteLength(), source.getLength(),
                         MTLSizeMake(source.getWidth(), source.getHeight(), 1), texture, 0, 0, MTLOriginMake(x, y, 0));
    blit->optimizeContentsForGPUAccess(texture);
    blit->endEncoding();
    // Each copy gets a new event, registered with the manager before the commit that uses it.
    auto event = graphicsDevice->getDevice()->newEvent();
    manager->addEvent(event);
    manager->commitBlitCommandBuffer(commandBuffer, event);
    // Stored last, since the commit still needs the pointer; from here on _stagingBuffer treats
    // the slot as busy until the event is signalled.
    stagingEvents[stagingIndex] = std::move(event);
}

}  // namespace varmo::graphics::texture
