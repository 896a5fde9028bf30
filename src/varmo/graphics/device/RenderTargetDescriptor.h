#pragma once

#include <cstdint>

namespace varmo::graphics::device {

// An OpenGL ES internal-format constant: colour formats of textures and
// storage formats of render buffers.
enum class DevicePixelFormat : std::uint32_t {
    RGB = 0x1907,
    RGBA = 0x1908,
    RGBA4 = 0x8056,
    RGB565 = 0x8D62,
    Depth16 = 0x81A5,
    Stencil8 = 0x8D48,
    Depth24Stencil8 = 0x88F0,
};

// The OpenGL texture target of a render target.
enum class RenderTargetType : std::uint32_t {
    Texture2D = 0x0DE1,
};

// Attachment kinds of a render-target descriptor; 0 means no such attachment.
inline constexpr std::uint32_t kNoAttachment = 0;
inline constexpr std::uint32_t kTextureAttachment = 0x0DE1;
inline constexpr std::uint32_t kRenderBufferAttachment = 0x8D41;

// Attachments and formats of a screen render target; seven 32-bit OpenGL
// constants. When depthFormat is Depth24Stencil8, one render buffer serves as
// both depth and stencil attachment.
struct RenderTargetDescriptor {
    RenderTargetType targetType = RenderTargetType::Texture2D;
    std::uint32_t colorAttachment = kNoAttachment;
    DevicePixelFormat colorFormat = DevicePixelFormat::RGBA;
    std::uint32_t depthAttachment = kNoAttachment;
    DevicePixelFormat depthFormat = DevicePixelFormat::Depth16;
    std::uint32_t stencilAttachment = kNoAttachment;
    DevicePixelFormat stencilFormat = DevicePixelFormat::Stencil8;
};

static_assert(sizeof(RenderTargetDescriptor) == 7 * sizeof(std::uint32_t));

}  // namespace varmo::graphics::device
