#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "varmo/graphics/metal/MetalTextureBase.h"
#include "varmo/graphics/texture/ITexture.h"

namespace varmo::platform::metal {
class MTLBuffer;
class MTLEvent;
struct MTLTextureSwizzleChannels;
}  // namespace varmo::platform::metal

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

    // Copies the image through a staging buffer and a blit on the upload
    // queue; the frame of the current slot waits for the copy. The first
    // upload makes the Metal texture; a later image of another format or
    // larger than the texture is refused with a log line.
    void upload(std::shared_ptr<image::ImageData const> const& image) override;
    // The image at (x, y) of what the texture holds; a patch reaching past
    // the last uploaded size logs "Exceed image size." and changes nothing.
    void uploadPartially(std::shared_ptr<image::ImageData const> const& image, unsigned x,
                         unsigned y) override;

    bool isPerFrameStaging() const { return perFrameStaging; }
    std::vector<std::shared_ptr<platform::metal::MTLBuffer>> const& getStagingBuffers() const {
        return stagingBuffers;
    }

private:
    // The staging buffer to write now, holding at least `length` bytes and
    // not read by a copy still pending (such a buffer is replaced: the
    // pending copy keeps the old one alive). With `allSlots`, every slot of
    // a per-frame texture gets its buffer. Nil when none can be made.
    std::shared_ptr<platform::metal::MTLBuffer> _stagingBuffer(std::uint64_t length, bool allSlots);
    void _makeTexture(image::ImageData const& source, platform::metal::MTLTextureSwizzleChannels const& swizzle);
    // Copies the image into the staging buffer and blits it to (x, y).
    void _copy(image::ImageData const& source, unsigned x, unsigned y);
    // False, with a log line, when the source cannot go into the existing
    // texture at (x, y).
    bool _fits(image::ImageData const& source, unsigned x, unsigned y) const;

    std::vector<std::shared_ptr<platform::metal::MTLBuffer>> stagingBuffers;
    // Per staging buffer: the event its last copy signals when done.
    std::vector<std::shared_ptr<platform::metal::MTLEvent>> stagingEvents;
    std::size_t stagingIndex = 0;
    bool perFrameStaging;
};

}  // namespace varmo::graphics::texture
