// Texture uploads through the Vulkan texture against the OpenGL ES driver's
// texture upload of the same bitmaps and a plain memcpy of their bytes; a
// 1 MiB stream-buffer upload plus its copy into the next frame's buffer
// against memcpy into the same mapped memory.

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <glob.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "varmo/base/container/ByteArray.h"
#include "varmo/common/Log.h"
#include "varmo/graphics/buffer/VertexComponent.h"
#include "varmo/graphics/factory/GraphicsDeviceFactory.h"
#include "varmo/graphics/vulkan/VulkanBuffer.h"
#include "varmo/graphics/vulkan/VulkanDrawingManager.h"
#include "varmo/graphics/vulkan/VulkanGraphicsDevice.h"
#include "varmo/graphics/vulkan/VulkanResourceManager.h"
#include "varmo/graphics/vulkan/VulkanTexture2D.h"
#include "varmo/image/ImageData.h"
#include "varmo/common/SystemLog.h"
#include "varmo/platform/vulkan/OffscreenSurface.h"

namespace {

using namespace varmo::graphics;
using varmo::image::ImageData;
using varmo::image::PixelFormat;

// Compares the cost of getting bytes into Vulkan textures and stream buffers with that of OpenGL
// ES and of plain memcpy. Rig holds the Vulkan device and GlesRig the EGL context; each is built
// by the first benchmark that asks for it. The three bitmap benchmarks run over the sides given by
// sizes() on bitmaps from bitmapOf(), and both texture uploads are waited for before the next one
// starts. The stream-buffer benchmark needs real frames, so it wraps its calls in beginFrame() and
// endFrame(), always as a pair.
constexpr unsigned kStreamBytes = 1u << 20;
constexpr VkImageSubresourceRange kColorRange{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};

class QuietLog final : public varmo::common::SystemLog {
public:
    bool isEnabled(varmo::common::LogLevel) const override { return false; }
    void write(varmo::common::LogLevel, std::string const&, std::string const&) override {}
};

std::shared_ptr<ImageData> bitmapOf(unsigned side) {
    auto out = std::make_shared<ImageData>(side, side, PixelFormat::RGBA8888);
    std::memset(out->getBuffer(), 0x5A, out->getLength());
    return out;
}

// One Vulkan device with frames on an offscreen surface, made once.
struct Rig {
    varmo::platform::vulkan::OffscreenSurface surface;
    device::GraphicsDeviceInfo info;
    std::shared_ptr<VulkanGraphicsDevice> device;
    std::shared_ptr<VulkanDrawingManager> manager;

    Rig() {
        glob_t found{};
        if (::glob("/usr/share/vulkan/icd.d/lvp_icd*.json", 0, nullptr, &found) == 0 && found.gl_pathc > 0) {
            ::setenv("VK_ICD_FILENAMES", found.gl_pathv[0], 1);
        }
        ::globfree(&found);
        ::setenv("LP_NUM_THREADS", "2", 0);
        varmo::common::setUseDebugConsole(false);
        varmo::common::SystemLog::install(std::make_shared<QuietLog>());
        varmo::platform::vulkan::installOffscreenSurface();

        info.deviceType = 2;
        info.reserved = reinterpret_cast<std::uintptr_t>(&surface);
        device = std::dynamic_pointer_cast<VulkanGraphicsDevice>(factory::CreateGraphicsDevice(info, nullptr));
        device->setViewSize({64, 64});
        device->initialize();
        device->prepareRender();
        // Frames are driven by hand here, so the manager is created, given to the device,
        // initialised and prepared in this constructor. It is prepared for the same 64 x 64 as the
        // view.
        manager = std::make_shared<VulkanDrawingManager>(device.get());
        device->setDrawingManager(manager);
        manager->initialize();
        device->prepareResource();
        manager->prepare({64, 64});
        // A throw leaves the static in get() unbuilt, so the next call would try the whole setup
        // again.
        if (!manager->isRenderable()) {
            throw std::runtime_error("no frames");
        }
    }
    ~Rig() {
        manager.reset();
        device->release();
    }

    static Rig& get() {
        static Rig rig;
        return rig;
    }

    // The fence wait comes between acquire and begin: the acquired index decides which command
    // buffer is used, and the GPU must be done with it before it is recorded again.
    void beginFrame() {
        manager->acquireNextImage();
        manager->waitForDrawingFence();
        manager->beginCommandBuffer();
    }

    void endFrame() {
        VkCommandBuffer const cmd = manager->getCurrentCommandBuffer();
        VkImage const image = manager->getRenderTargets(nullptr, 0)
                                  .at(manager->getCurrentSwapchainIndex())
                                  ->getColorImage()
                                  ->getImage();
        // No render pass runs in these frames, so nothing else moves the image into the layout
        // that presenting requires. UNDEFINED as the old layout lets the driver drop the contents,
        // which is fine because nothing was drawn.
        device->setImageLayout(cmd, image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                               VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, kColorRange, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                               VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT);
        manager->endCommandBuffer();
        manager->submitCommandBuffer();
        manager->swap();
        device->getResourceManager()->autoReleaseCommandBuffers();
    }
};

// A surfaceless OpenGL ES context on the same machine, made once.
struct GlesRig {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;

    GlesRig() {
        // An extension function, which need not be exported by the library, so it is looked up at
        // run time.
        auto const getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay == nullptr) {
            throw std::runtime_error("no eglGetPlatformDisplayEXT");
        }
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY || eglInitialize(display, nullptr, nullptr) != EGL_TRUE) {
            throw std::runtime_error("no EGL display");
        }
        // The default for EGL_SURFACE_TYPE asks for window support. 0 lifts that demand, as this
        // context never has a surface.
        EGLint const configAttributes[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                           EGL_RED_SIZE,     8, EGL_GREEN_SIZE,      8,
                                           EGL_BLUE_SIZE,    8, EGL_ALPHA_SIZE,      8,
                                           EGL_NONE};
        EGLConfig config = nullptr;
        EGLint configs = 0;
        if (eglChooseConfig(display, configAttributes, &config, 1, &configs) != EGL_TRUE || configs < 1) {
            throw std::runtime_error("no EGL config");
        }
        eglBindAPI(EGL_OPENGL_ES_API);
        EGLint const contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
        // Both surfaces are absent: uploading textures needs a current context but no framebuffer.
        if (context == EGL_NO_CONTEXT ||
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) != EGL_TRUE) {
            throw std::runtime_error("no EGL context");
        }
    }
    ~GlesRig() {
        // A context that is still current is only marked for destruction, so it is released first.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, context);
        eglTerminate(display);
    }

    // The constructor makes the context current on the calling thread only, so GL calls must come
    // from the thread that first got here.
    static GlesRig& get() {
        static GlesRig rig;
        return rig;
    }
};

void sizes(benchmark::internal::Benchmark* bench) {
    // At four bytes a pixel these are 256 KiB, 1 MiB, 4 MiB and 16 MiB; each side reaches its
    // benchmark as state.range(0).
    for (int side : {256, 512, 1024, 2048}) {
        bench->Arg(side);
    }
}

// Outside a frame, waited for: the bytes are in the image when it returns.
void BM_VulkanTextureUpload(benchmark::State& state) {
    Rig& rig = Rig::get();
    auto const side = static_cast<unsigned>(state.range(0));
    auto const bitmap = bitmapOf(side);
    // Created with no size and no pixel format, so both have to come from the uploaded bitmap.
    auto const texture = rig.device->createTexture2D(
        0, 0, PixelFormat::Unknown, SamplerFilterType::Linear, SamplerFilterType::Linear,
        SamplerWrapType::ClampToEdge, SamplerWrapType::ClampToEdge, false, true, false);
    // Untimed first upload: whatever only the first one has to set up stays out of the loop.
    texture->upload(bitmap);
    rig.device->waitForDeviceIdle();
    for (auto _ : state) {
        texture->upload(bitmap);
        // upload() may return before the copy is finished, so the wait belongs to the measured
        // time. After it no command buffer is in use, and they can be released.
        rig.device->waitForDeviceIdle();
        rig.device->getResourceManager()->autoReleaseCommandBuffers();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bitmap->getLength());
}
// Measures wall time, since the copying may happen on driver threads while this one waits and uses
// little CPU time.
BENCHMARK(BM_VulkanTextureUpload)->Apply(sizes)->UseRealTime()->Unit(benchmark::kMicrosecond);

// glTexSubImage2D, finished before the next.
void BM_GlesTextureUpload(benchmark::State& state) {
    GlesRig::get();
    auto const side = static_cast<unsigned>(state.range(0));
    auto const bitmap = bitmapOf(side);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Allocates the storage once, so that the loop only replaces the contents.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(side), static_cast<GLsizei>(side), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, bitmap->getConstBuffer());
    glFinish();
    for (auto _ : state) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(side), static_cast<GLsizei>(side), GL_RGBA,
                        GL_UNSIGNED_BYTE, bitmap->getConstBuffer());
        // Blocks until the upload is complete, the counterpart of waitForDeviceIdle() above.
        glFinish();
    }
    glDeleteTextures(1, &texture);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bitmap->getLength());
}
BENCHMARK(BM_GlesTextureUpload)->Apply(sizes)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_MemcpyBitmap(benchmark::State& state) {
    auto const side = static_cast<unsigned>(state.range(0));
    auto const bitmap = bitmapOf(side);
    std::vector<unsigned char> target(bitmap->getLength());
    for (auto _ : state) {
        std::memcpy(target.data(), bitmap->getConstBuffer(), bitmap->getLength());
        // Keeps the compiler from dropping a copy whose result is never read.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bitmap->getLength());
}
BENCHMARK(BM_MemcpyBitmap)->Apply(sizes)->Unit(benchmark::kMicrosecond);

std::shared_ptr<varmo::base::container::ByteArray> streamBytes() {
    auto* data = new unsigned char[kStreamBytes];
    std::memset(data, 0x3C, kStreamBytes);
    return std::make_shared<varmo::base::container::ByteArray>(data, kStreamBytes);
}

// Upload in one frame, makeSync in the next; only those two calls are timed.
void BM_StreamBufferUploadAndSync(benchmark::State& state) {
    Rig& rig = Rig::get();
    auto const bytes = streamBytes();
    auto const layout = std::make_shared<buffer::VertexComponent>(4, std::vector<buffer::VertexAttribute>{});
    // 262144 vertices of 4 bytes make 1 MiB. The layout has no attributes, as nothing is drawn
    // from the buffer.
    auto const stream = rig.device->createVertexBuffer(layout, BufferUsageType::StreamDraw, kStreamBytes / 4, false);
    // Each iteration takes two frames, because makeSync() copies the upload into the buffer of the
    // frame after it.
    for (auto _ : state) {
        rig.beginFrame();
        auto const start = std::chrono::steady_clock::now();
        stream->upload(bytes, 0, kStreamBytes / 4);
        auto const uploaded = std::chrono::steady_clock::now();
        rig.endFrame();
        rig.beginFrame();
        auto const syncStart = std::chrono::steady_clock::now();
        stream->makeSync();
        auto const end = std::chrono::steady_clock::now();
        rig.endFrame();
        // Adds the two timed spans, in seconds; acquiring, fence waits, submitting and presenting
        // fall outside both.
        state.SetIterationTime(std::chrono::duration<double>((uploaded - start) + (end - syncStart)).count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * kStreamBytes);
}
// UseManualTime makes the report use SetIterationTime(); otherwise the frame handling would count
// as well.
BENCHMARK(BM_StreamBufferUploadAndSync)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same two 1 MiB copies straight into the buffer's mapped memory.
void BM_MemcpyIntoMappedBuffer(benchmark::State& state) {
    Rig& rig = Rig::get();
    auto const bytes = streamBytes();
    auto const layout = std::make_shared<buffer::VertexComponent>(4, std::vector<buffer::VertexAttribute>{});
    // getBufferSets() is called on the stream class, so the cast relies on StreamDraw creating
    // that class.
    auto const stream = std::static_pointer_cast<buffer::VulkanStreamVertexBuffer>(
        rig.device->createVertexBuffer(layout, BufferUsageType::StreamDraw, kStreamBytes / 4, false));
    VulkanResourceManager& resources = *rig.device->getResourceManager();
    VmaAllocation const first = stream->getBufferSets().at(0).allocation;
    VmaAllocation const second = stream->getBufferSets().at(1).allocation;
    for (auto _ : state) {
        // Writes both buffers with no frame open, which works because no submitted command uses
        // this stream. Mapping and unmapping are part of the time.
        for (VmaAllocation allocation : {first, second}) {
            void* mapped = nullptr;
            resources.mapMemory(allocation, &mapped);
            std::memcpy(mapped, bytes->getConstBuffer(), kStreamBytes);
            resources.unmapMemory(allocation);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * kStreamBytes);
}
BENCHMARK(BM_MemcpyIntoMappedBuffer)->Unit(benchmark::kMicrosecond);

}  // namespace

