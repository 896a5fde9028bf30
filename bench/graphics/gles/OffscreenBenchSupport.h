#pragma once

// What the OpenGL ES benchmarks share: a silent system log, an EGL host on
// Mesa and the description of an off-screen device with a depth-stencil
// buffer.

#include <GLES2/gl2.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "varmo/common/Log.h"
#include "varmo/graphics/GraphicsEnums.h"
#include "varmo/graphics/device/GraphicsDeviceInfo.h"
#include "varmo/graphics/device/IRenderTarget.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/image/ImageData.h"
#include "varmo/platform/egl/EglHost.h"
#include "varmo/common/SystemLog.h"

namespace varmo::bench::gles {

class QuietLog final : public common::SystemLog {
public:
    bool isEnabled(common::LogLevel) const override { return false; }
    void write(common::LogLevel, std::string const&, std::string const&) override {}
};

inline std::string readText(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Silences the log and opens the EGL host; empty with `error` set when Mesa
// offers no context.
inline std::unique_ptr<platform::egl::EglHost> StartQuietHost(std::string& error) {
    ::setenv("LP_NUM_THREADS", "2", 0);
    common::setUseDebugConsole(false);
    common::SystemLog::install(std::make_shared<QuietLog>());
    try {
        return std::make_unique<platform::egl::EglHost>();
    } catch (std::exception const& e) {
        error = e.what();
        return nullptr;
    }
}

// An OpenGL ES device drawing into texture targets with a depth-stencil
// render buffer.
inline graphics::device::GraphicsDeviceInfo OffscreenDeviceInfo() {
    namespace device = graphics::device;
    device::GraphicsDeviceInfo info;
    info.deviceType = 0;
    info.shaderPrefix = "precision highp float;\n";
    info.renderTargetDescriptor.colorAttachment = device::kTextureAttachment;
    info.renderTargetDescriptor.depthAttachment = device::kRenderBufferAttachment;
    info.renderTargetDescriptor.depthFormat = device::DevicePixelFormat::Depth24Stencil8;
    info.renderTargetDescriptor.stencilAttachment = device::kRenderBufferAttachment;
    info.renderTargetDescriptor.stencilFormat = device::DevicePixelFormat::Depth24Stencil8;
    return info;
}

// A device of `Device`'s class, initialised for a view of width x height,
// and in `target` a render target of that size: a colour texture with the
// description's depth-stencil buffer.
template <class Device>
std::shared_ptr<Device> MakeOffscreenDevice(graphics::device::GraphicsDeviceInfo const& info, int width,
                                            int height,
                                            std::shared_ptr<graphics::device::IRenderTarget>* target) {
    using namespace graphics;
    auto device = std::make_shared<Device>(info, nullptr);
    device->setViewSize({unsigned(width), unsigned(height)});
    device->initialize();
    auto texture = device->createTexture2D(
        width, height, image::PixelFormat::RGBA8888, SamplerFilterType::Nearest, SamplerFilterType::Nearest,
        SamplerWrapType::ClampToEdge, SamplerWrapType::ClampToEdge, false, true, false);
    *target = device->createRenderTarget2D(texture, info.renderTargetDescriptor);
    return device;
}

// A vertex and a 16-bit index buffer object, filled once for static draws.
struct IndexedBuffers {
    GLuint vertices = 0;
    GLuint indices = 0;
    GLsizei indexCount = 0;
};

inline IndexedBuffers UploadIndexed(void const* vertices, std::size_t vertexBytes,
                                    std::vector<std::uint16_t> const& indices) {
    IndexedBuffers b;
    glGenBuffers(1, &b.vertices);
    glBindBuffer(GL_ARRAY_BUFFER, b.vertices);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexBytes), vertices, GL_STATIC_DRAW);
    glGenBuffers(1, &b.indices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
    b.indexCount = GLsizei(indices.size());
    return b;
}

}  // namespace varmo::bench::gles
