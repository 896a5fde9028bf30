#pragma once

#include "varmo/graphics/device/GraphicsDeviceInfo.h"
#include "varmo/graphics/device/HostScreenTargets.h"
#include "varmo/platform/egl/EglHost.h"

namespace varmo::graphics::gles {

// What the OpenGL ES back end needs to know of an EGL host: device type 0,
// the render-target descriptor of screen targets, the host's framebuffer (0
// before its first resize), the shader prefix and the renderer name. Screen
// density and pixel density are the host's to set.
inline void fillDeviceInfo(platform::egl::EglHost const& host, device::GraphicsDeviceInfo& info) {
    info.deviceType = 0;
    info.bitCount = 24;
    info.renderTargetDescriptor = device::kHostScreenTargets;
    info.defaultFramebuffer = host.getDefaultFramebuffer();
    info.shaderPrefix = "precision highp float;";
    info.rendererName = host.getRendererName();
}

}  // namespace varmo::graphics::gles
