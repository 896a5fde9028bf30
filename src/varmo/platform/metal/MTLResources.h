#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "varmo/platform/metal/MTLPipelineTypes.h"
#include "varmo/platform/metal/MTLTypes.h"

namespace varmo::platform::metal {

namespace detail {
struct TimelineExecutor;
}  // namespace detail

// CPU memory standing in for GPU memory. Shared and managed buffers expose
// their bytes through `contents()`; private ones do not, as on the platform.
// New buffers are zero-filled.
class MTLBuffer {
public:
    MTLBuffer(std::uint64_t length, MTLResourceOptions options);
    MTLBuffer(MTLBuffer const&) = delete;
    MTLBuffer& operator=(MTLBuffer const&) = delete;

    // Null for private storage.
    void* contents();
    std::uint64_t length() const { return length_; }
    MTLResourceOptions resourceOptions() const { return options_; }
    MTLStorageMode storageMode() const { return static_cast<MTLStorageMode>((options_ >> 4) & 0xF); }

    std::string const& label() const { return label_; }
    void setLabel(std::string label) { label_ = std::move(label); }

    // The bytes whatever the storage mode; what the timeline reads.
    std::uint8_t const* bytes() const { return bytes_.get(); }

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::uint64_t length_;
    MTLResourceOptions options_;
    std::string label_;
};

class MTLTextureDescriptor {
public:
    MTLTextureDescriptor() = default;

    // Usage ShaderRead and shared storage, as the platform's factory gives.
    static std::shared_ptr<MTLTextureDescriptor> texture2DDescriptorWithPixelFormat(MTLPixelFormat format,
                                                                                    std::uint64_t width,
                                                                                    std::uint64_t height,
                                                                                    bool mipmapped);

    MTLTextureType textureType() const { return textureType_; }
    void setTextureType(MTLTextureType t) { textureType_ = t; }
    MTLPixelFormat pixelFormat() const { return pixelFormat_; }
    void setPixelFormat(MTLPixelFormat f) { pixelFormat_ = f; }
    std::uint64_t width() const { return width_; }
    void setWidth(std::uint64_t w) { width_ = w; }
    std::uint64_t height() const { return height_; }
    void setHeight(std::uint64_t h) { height_ = h; }
    std::uint64_t mipmapLevelCount() const { return mipmapLevelCount_; }
    void setMipmapLevelCount(std::uint64_t n) { mipmapLevelCount_ = n; }
    MTLTextureUsage usage() const { return usage_; }
    void setUsage(MTLTextureUsage u) { usage_ = u; }
    MTLStorageMode storageMode() const { return storageMode_; }
    void setStorageMode(MTLStorageMode m) { storageMode_ = m; }
    MTLTextureSwizzleChannels swizzle() const { return swizzle_; }
    void setSwizzle(MTLTextureSwizzleChannels s) { swizzle_ = s; }

private:
    MTLTextureType textureType_ = MTLTextureType2D;
    MTLPixelFormat pixelFormat_ = MTLPixelFormatRGBA8Unorm;
    std::uint64_t width_ = 1;
    std::uint64_t height_ = 1;
    std::uint64_t mipmapLevelCount_ = 1;
    MTLTextureUsage usage_ = MTLTextureUsageShaderRead;
    MTLStorageMode storageMode_ = MTLStorageModeShared;
    MTLTextureSwizzleChannels swizzle_;
};

// A 2-D texture with all its mip levels in CPU memory. Colour formats keep
// their pixels tightly packed in the format's own byte layout; the
// depth-stencil format keeps a float plane and a byte plane. A new texture
// holds the poison pattern: its contents are undefined until written.
class MTLTexture {
public:
    // The byte new, DontCare-loaded and DontCare-stored attachments hold.
    static constexpr std::uint8_t kPoisonByte = 0xCD;

    // Use MTLDevice::newTextureWithDescriptor; it checks the descriptor.
    explicit MTLTexture(MTLTextureDescriptor const& descriptor);
    MTLTexture(MTLTexture const&) = delete;
    MTLTexture& operator=(MTLTexture const&) = delete;

    MTLTextureType textureType() const { return textureType_; }
    MTLPixelFormat pixelFormat() const { return pixelFormat_; }
    std::uint64_t width() const { return width_; }
    std::uint64_t height() const { return height_; }
    std::uint64_t depth() const { return 1; }
    std::uint64_t mipmapLevelCount() const { return levels_.size(); }
    MTLTextureUsage usage() const { return usage_; }
    MTLStorageMode storageMode() const { return storageMode_; }
    MTLTextureSwizzleChannels swizzle() const { return swizzle_; }

    std::string const& label() const { return label_; }
    void setLabel(std::string label) { label_ = std::move(label); }

    std::uint64_t levelWidth(std::uint64_t level) const;
    std::uint64_t levelHeight(std::uint64_t level) const;

    // Test read-back, whatever the storage mode: the level's pixels row by
    // row with no padding (empty for the depth-stencil format), its depth
    // plane and its stencil plane (empty for colour formats).
    std::vector<std::uint8_t> testReadBytes(std::uint64_t level = 0) const;
    std::vector<float> testReadDepth(std::uint64_t level = 0) const;
    std::vector<std::uint8_t> testReadStencil(std::uint64_t level = 0) const;

private:
    friend struct detail::TimelineExecutor;

    struct Level {
        std::uint64_t width = 0;
        std::uint64_t height = 0;
        std::vector<std::uint8_t> bytes;  // colour pixels, or the stencil plane
        std::vector<float> depth;         // depth plane of the depth-stencil format
    };

    // Written by the timeline, read by tests: every access holds it.
    mutable std::mutex mutex_;
    std::vector<Level> levels_;
    MTLTextureType textureType_;
    MTLPixelFormat pixelFormat_;
    std::uint64_t width_;
    std::uint64_t height_;
    MTLTextureUsage usage_;
    MTLStorageMode storageMode_;
    MTLTextureSwizzleChannels swizzle_;
    std::string label_;
};

class MTLSamplerDescriptor {
public:
    MTLSamplerMinMagFilter minFilter() const { return minFilter_; }
    void setMinFilter(MTLSamplerMinMagFilter f) { minFilter_ = f; }
    MTLSamplerMinMagFilter magFilter() const { return magFilter_; }
    void setMagFilter(MTLSamplerMinMagFilter f) { magFilter_ = f; }
    MTLSamplerMipFilter mipFilter() const { return mipFilter_; }
    void setMipFilter(MTLSamplerMipFilter f) { mipFilter_ = f; }
    MTLSamplerAddressMode sAddressMode() const { return sAddressMode_; }
    void setSAddressMode(MTLSamplerAddressMode m) { sAddressMode_ = m; }
    MTLSamplerAddressMode tAddressMode() const { return tAddressMode_; }
    void setTAddressMode(MTLSamplerAddressMode m) { tAddressMode_ = m; }
    MTLSamplerAddressMode rAddressMode() const { return rAddressMode_; }
    void setRAddressMode(MTLSamplerAddressMode m) { rAddressMode_ = m; }
    std::uint64_t maxAnisotropy() const { return maxAnisotropy_; }
    void setMaxAnisotropy(std::uint64_t a) { maxAnisotropy_ = a; }
    bool normalizedCoordinates() const { return normalizedCoordinates_; }
    void setNormalizedCoordinates(bool n) { normalizedCoordinates_ = n; }
    float lodMinClamp() const { return lodMinClamp_; }
    void setLodMinClamp(float v) { lodMinClamp_ = v; }
    float lodMaxClamp() const { return lodMaxClamp_; }
    void setLodMaxClamp(float v) { lodMaxClamp_ = v; }

private:
    MTLSamplerMinMagFilter minFilter_ = MTLSamplerMinMagFilterNearest;
    MTLSamplerMinMagFilter magFilter_ = MTLSamplerMinMagFilterNearest;
    MTLSamplerMipFilter mipFilter_ = MTLSamplerMipFilterNotMipmapped;
    MTLSamplerAddressMode sAddressMode_ = MTLSamplerAddressModeClampToEdge;
    MTLSamplerAddressMode tAddressMode_ = MTLSamplerAddressModeClampToEdge;
    MTLSamplerAddressMode rAddressMode_ = MTLSamplerAddressModeClampToEdge;
    std::uint64_t maxAnisotropy_ = 1;
    bool normalizedCoordinates_ = true;
    float lodMinClamp_ = 0.0f;
    float lodMaxClamp_ = 3.40282347e38f;
};

// Samples nothing here; it keeps its description so tests can check what
// the engine asked for.
class MTLSamplerState {
public:
    explicit MTLSamplerState(MTLSamplerDescriptor const& descriptor) : descriptor_(descriptor) {}
    MTLSamplerDescriptor const& testDescriptor() const { return descriptor_; }

private:
    MTLSamplerDescriptor descriptor_;
};

// Orders work across command buffers and queues: a wait encoded in a command
// buffer holds the rest of that buffer back until the value is signalled.
class MTLEvent {
public:
    MTLEvent() = default;
    MTLEvent(MTLEvent const&) = delete;
    MTLEvent& operator=(MTLEvent const&) = delete;

    // The last value a command buffer signalled (what waits compare against).
    std::uint64_t signaledValue() const { return value_.load(std::memory_order_acquire); }

private:
    friend struct detail::TimelineExecutor;
    std::atomic<std::uint64_t> value_{0};
};

// A render pipeline state. The pipeline compiler fills in its functions,
// attachment formats and reflection; the encoder needs only its identity to
// know that a draw has one.
class MTLRenderPipelineState {
public:
    MTLRenderPipelineState() = default;
    // What MTLDevice::newRenderPipelineStateWithDescriptor makes: draws with
    // it are checked against `requirements`.
    explicit MTLRenderPipelineState(std::shared_ptr<PipelineRequirements const> requirements)
        : requirements_(std::move(requirements)) {}
    virtual ~MTLRenderPipelineState() = default;

    std::string const& label() const { return label_; }
    void setLabel(std::string label) { label_ = std::move(label); }

    // Null for a state made without a compiler; draws with it are not checked.
    PipelineRequirements const* requirements() const { return requirements_.get(); }

private:
    std::string label_;
    std::shared_ptr<PipelineRequirements const> requirements_;
};

// A depth-stencil state; as above, made by the pipeline compiler.
class MTLDepthStencilState {
public:
    MTLDepthStencilState() = default;
    explicit MTLDepthStencilState(MTLDepthStencilDescriptor descriptor)
        : descriptor_(std::move(descriptor)) {}
    virtual ~MTLDepthStencilState() = default;

    // The settings it was made with, for tests.
    MTLDepthStencilDescriptor const& testDescriptor() const { return descriptor_; }

private:
    MTLDepthStencilDescriptor descriptor_;
};

}  // namespace varmo::platform::metal
