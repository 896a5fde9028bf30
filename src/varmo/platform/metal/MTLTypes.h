#pragma once

#include <cstdint>

// Value types and enumerations of the Linux Metal layer. The numeric values
// are the platform's, so engine code that stores or compares them behaves the
// same on both.
namespace varmo::platform::metal {

enum MTLPixelFormat : std::uint64_t {
    MTLPixelFormatInvalid = 0,
    MTLPixelFormatR8Unorm = 10,
    MTLPixelFormatR16Unorm = 20,
    MTLPixelFormatRG8Unorm = 30,
    // 16 bits: blue in bits 0-4, green 5-10, red 11-15.
    MTLPixelFormatB5G6R5Unorm = 40,
    // 16 bits: alpha in bits 0-3, blue 4-7, green 8-11, red 12-15.
    MTLPixelFormatABGR4Unorm = 42,
    MTLPixelFormatRGBA8Unorm = 70,
    MTLPixelFormatBGRA8Unorm = 80,
    // Kept as a float depth plane and a byte stencil plane.
    MTLPixelFormatDepth32Float_Stencil8 = 260,
};

enum MTLLoadAction : std::uint64_t {
    MTLLoadActionDontCare = 0,
    MTLLoadActionLoad = 1,
    MTLLoadActionClear = 2,
};

enum MTLStoreAction : std::uint64_t {
    MTLStoreActionDontCare = 0,
    MTLStoreActionStore = 1,
};

using MTLTextureUsage = std::uint64_t;
inline constexpr MTLTextureUsage MTLTextureUsageUnknown = 0;
inline constexpr MTLTextureUsage MTLTextureUsageShaderRead = 1;
inline constexpr MTLTextureUsage MTLTextureUsageShaderWrite = 2;
inline constexpr MTLTextureUsage MTLTextureUsageRenderTarget = 4;

enum MTLStorageMode : std::uint64_t {
    MTLStorageModeShared = 0,
    MTLStorageModeManaged = 1,
    MTLStorageModePrivate = 2,
    MTLStorageModeMemoryless = 3,
};

// Bits 0-3 hold the CPU cache mode, bits 4-7 the storage mode.
using MTLResourceOptions = std::uint64_t;
inline constexpr MTLResourceOptions MTLResourceCPUCacheModeDefaultCache = 0;
inline constexpr MTLResourceOptions MTLResourceCPUCacheModeWriteCombined = 1;
inline constexpr MTLResourceOptions MTLResourceStorageModeShared = 0;
inline constexpr MTLResourceOptions MTLResourceStorageModeManaged = 1 << 4;
inline constexpr MTLResourceOptions MTLResourceStorageModePrivate = 2 << 4;

enum MTLTextureType : std::uint64_t {
    MTLTextureType2D = 2,
};

enum MTLPrimitiveType : std::uint64_t {
    MTLPrimitiveTypePoint = 0,
    MTLPrimitiveTypeLine = 1,
    MTLPrimitiveTypeLineStrip = 2,
    MTLPrimitiveTypeTriangle = 3,
    MTLPrimitiveTypeTriangleStrip = 4,
};

enum MTLIndexType : std::uint64_t {
    MTLIndexTypeUInt16 = 0,
    MTLIndexTypeUInt32 = 1,
};

enum MTLSamplerMinMagFilter : std::uint64_t {
    MTLSamplerMinMagFilterNearest = 0,
    MTLSamplerMinMagFilterLinear = 1,
};

enum MTLSamplerMipFilter : std::uint64_t {
    MTLSamplerMipFilterNotMipmapped = 0,
    MTLSamplerMipFilterNearest = 1,
    MTLSamplerMipFilterLinear = 2,
};

enum MTLSamplerAddressMode : std::uint64_t {
    MTLSamplerAddressModeClampToEdge = 0,
    MTLSamplerAddressModeMirrorClampToEdge = 1,
    MTLSamplerAddressModeRepeat = 2,
    MTLSamplerAddressModeMirrorRepeat = 3,
    MTLSamplerAddressModeClampToZero = 4,
    MTLSamplerAddressModeClampToBorderColor = 5,
};

enum MTLTextureSwizzle : std::uint8_t {
    MTLTextureSwizzleZero = 0,
    MTLTextureSwizzleOne = 1,
    MTLTextureSwizzleRed = 2,
    MTLTextureSwizzleGreen = 3,
    MTLTextureSwizzleBlue = 4,
    MTLTextureSwizzleAlpha = 5,
};

struct MTLTextureSwizzleChannels {
    MTLTextureSwizzle red = MTLTextureSwizzleRed;
    MTLTextureSwizzle green = MTLTextureSwizzleGreen;
    MTLTextureSwizzle blue = MTLTextureSwizzleBlue;
    MTLTextureSwizzle alpha = MTLTextureSwizzleAlpha;

    bool operator==(MTLTextureSwizzleChannels const&) const = default;
};

inline constexpr MTLTextureSwizzleChannels MTLTextureSwizzleChannelsMake(MTLTextureSwizzle r,
                                                                         MTLTextureSwizzle g,
                                                                         MTLTextureSwizzle b,
                                                                         MTLTextureSwizzle a) {
    return MTLTextureSwizzleChannels{r, g, b, a};
}

enum MTLCullMode : std::uint64_t {
    MTLCullModeNone = 0,
    MTLCullModeFront = 1,
    MTLCullModeBack = 2,
};

enum MTLWinding : std::uint64_t {
    MTLWindingClockwise = 0,
    MTLWindingCounterClockwise = 1,
};

enum MTLTriangleFillMode : std::uint64_t {
    MTLTriangleFillModeFill = 0,
    MTLTriangleFillModeLines = 1,
};

enum MTLCommandBufferStatus : std::uint64_t {
    MTLCommandBufferStatusNotEnqueued = 0,
    MTLCommandBufferStatusEnqueued = 1,
    MTLCommandBufferStatusCommitted = 2,
    MTLCommandBufferStatusScheduled = 3,
    MTLCommandBufferStatusCompleted = 4,
    MTLCommandBufferStatusError = 5,
};

struct MTLOrigin {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::uint64_t z = 0;
};

struct MTLSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t depth = 0;
};

inline constexpr MTLOrigin MTLOriginMake(std::uint64_t x, std::uint64_t y, std::uint64_t z) {
    return {x, y, z};
}
inline constexpr MTLSize MTLSizeMake(std::uint64_t w, std::uint64_t h, std::uint64_t d) {
    return {w, h, d};
}

struct MTLViewport {
    double originX = 0.0;
    double originY = 0.0;
    double width = 0.0;
    double height = 0.0;
    double znear = 0.0;
    double zfar = 1.0;
};

struct MTLScissorRect {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

struct MTLClearColor {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 1.0;
};

inline constexpr MTLClearColor MTLClearColorMake(double r, double g, double b, double a) {
    return {r, g, b, a};
}

struct CGSize {
    double width = 0.0;
    double height = 0.0;

    bool operator==(CGSize const&) const = default;
};

// The least every device of the phone platform offers, and so what this
// layer enforces.
inline constexpr std::uint32_t kMaxBufferArgumentEntries = 31;
inline constexpr std::uint32_t kMaxTextureArgumentEntries = 31;
inline constexpr std::uint32_t kMaxSamplerArgumentEntries = 16;
inline constexpr std::uint32_t kMaxColorAttachments = 8;
inline constexpr std::uint64_t kMaxTextureDimension = 16384;
inline constexpr std::uint64_t kMaxBufferLength = std::uint64_t(1) << 30;

// What a format stores per pixel. Depth32Float_Stencil8 reports 5: four depth
// bytes in one plane, one stencil byte in another.
struct PixelFormatInfo {
    bool known = false;
    bool color = false;
    bool depth = false;
    bool stencil = false;
    std::uint32_t bytesPerPixel = 0;
};

constexpr PixelFormatInfo pixelFormatInfo(MTLPixelFormat format) {
    switch (format) {
        case MTLPixelFormatR8Unorm:
            return {true, true, false, false, 1};
        case MTLPixelFormatR16Unorm:
        case MTLPixelFormatRG8Unorm:
        case MTLPixelFormatB5G6R5Unorm:
        case MTLPixelFormatABGR4Unorm:
            return {true, true, false, false, 2};
        case MTLPixelFormatRGBA8Unorm:
        case MTLPixelFormatBGRA8Unorm:
            return {true, true, false, false, 4};
        case MTLPixelFormatDepth32Float_Stencil8:
            return {true, false, true, true, 5};
        case MTLPixelFormatInvalid:
            break;
    }
    return {};
}

}  // namespace varmo::platform::metal
