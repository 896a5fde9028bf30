#pragma once

#include "varmo/graphics/device/RenderTargetDescriptor.h"

namespace varmo::graphics::device {

// The screen targets a host's view describes: a colour texture and one
// packed depth-stencil render buffer.
inline constexpr RenderTargetDescriptor kHostScreenTargets{RenderTargetType::Texture2D,
                                                           kTextureAttachment,
                                                           DevicePixelFormat::RGBA,
                                                           kRenderBufferAttachment,
                                                           DevicePixelFormat::Depth24Stencil8,
                                                           kRenderBufferAttachment,
                                                           DevicePixelFormat::Depth24Stencil8};

}  // namespace varmo::graphics::device
