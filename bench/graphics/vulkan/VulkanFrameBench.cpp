// Frames on lavapipe through the offscreen surface: the frame driver against a
// hand-written loop making the same Vulkan calls on the same surface, and the
// present read-back against a plain copy of the frame's bytes.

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

#include "varmo/common/Log.h"
#include "varmo/graphics/factory/GraphicsDeviceFactory.h"
#include "varmo/graphics/vulkan/VulkanCommandQueue.h"
#include "varmo/graphics/vulkan/VulkanDevice.h"
#include "varmo/graphics/vulkan/VulkanDrawingManager.h"
#include "varmo/graphics/vulkan/VulkanFrameDriver.h"
#include "varmo/graphics/vulkan/VulkanGraphicsDevice.h"
#include "varmo/graphics/vulkan/VulkanInstance.h"
#include "varmo/platform/vulkan/SurfaceProc.h"
#include "varmo/common/SystemLog.h"
#include "varmo/platform/vulkan/OffscreenSurface.h"

namespace {

using namespace varmo::graphics;
using varmo::platform::vulkan::getSurfaceProcAddr;

// Measures frame throughput and present cost on one shared offscreen device. Rig owns the surface
// and the device and records the clear that both loops use, so the two frame benchmarks compare
// the machinery around that clear. HandLoop builds its own swap chain on the rig's surface and
// splits a frame into record and present, with the acquired image index carried between them; each
// record needs its present before the next. BM_PresentReadback uses that split to time the present
// alone. One frame is 256 x 256 x 4 = 262144 bytes.
constexpr unsigned kSide = 256;
// One mip level and one layer of the colour aspect. Barriers and clear share it, so the cleared
// part is the part that changes layout.
constexpr VkImageSubresourceRange kColorRange{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};

class QuietLog final : public varmo::common::SystemLog {
public:
    bool isEnabled(varmo::common::LogLevel) const override { return false; }
    void write(varmo::common::LogLevel, std::string const&, std::string const&) override {}
};

// One device on an offscreen surface, made once for the whole run.
struct Rig {
    // Declared before device, so it is destroyed after it. info.reserved carries its address, so
    // the rig must not move.
    varmo::platform::vulkan::OffscreenSurface surface;
    device::GraphicsDeviceInfo info;
    std::shared_ptr<VulkanGraphicsDevice> device;
    std::uint64_t frames = 0;

    Rig() {
        // The driver choice has to be in the environment before the factory creates the device.
        glob_t found{};
        if (::glob("/usr/share/vulkan/icd.d/lvp_icd*.json", 0, nullptr, &found) == 0 && found.gl_pathc > 0) {
            ::setenv("VK_ICD_FILENAMES", found.gl_pathv[0], 1);
        }
        ::globfree(&found);
        ::setenv("LP_NUM_THREADS", "2", 0);
        varmo::common::setUseDebugConsole(false);
        varmo::common::SystemLog::install(std::make_shared<QuietLog>());

        surface.setFrameSink([this](std::shared_ptr<varmo::image::ImageData> const&) { ++frames; });
        info.deviceType = 2;
        info.reserved = reinterpret_cast<std::uintptr_t>(&surface);
        device =
            std::dynamic_pointer_cast<VulkanGraphicsDevice>(factory::CreateGraphicsDevice(info, nullptr));
        device->setViewSize({kSide, kSide});
        device->initialize();
        device->prepareRender();
        if (device->getSurface() == VK_NULL_HANDLE) {
            throw std::runtime_error("no offscreen surface");
        }
    }
    // The body runs before the members are destroyed, so the device is released while the surface
    // still exists.
    ~Rig() { device->release(); }

    // One rig serves all the frame benchmarks; the first to call this pays for the set-up, before
    // its timed loop starts.
    static Rig& get() {
        static Rig rig;
        return rig;
    }

    // The clear both loops record into the acquired image.
    void recordClear(VkCommandBuffer cmd, VkImage image, std::uint32_t frame) {
        // UNDEFINED as the old layout drops the previous contents, which is acceptable because the
        // clear overwrites the whole image.
        device->setImageLayout(cmd, image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, kColorRange,
                               VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT);
        VkClearColorValue color{};
        // The red level follows the low eight bits of the frame number: frame 51 gives 51 / 255 =
        // 0.2, frame 255 gives 1.0, and frame 256 starts again at 0.
        color.float32[0] = static_cast<float>(frame & 0xFF) / 255.0f;
        color.float32[3] = 1.0f;
        vkCmdClearColorImage(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &color, 1, &kColorRange);
        device->setImageLayout(cmd, image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                               VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, kColorRange, VK_PIPELINE_STAGE_TRANSFER_BIT,
                               VK_PIPELINE_STAGE_TRANSFER_BIT);
    }
};

// The frame steps written out by hand, with their own swap chain, command
// buffers, fences and semaphores on the rig's surface.
class HandLoop {
public:
    explicit HandLoop(Rig& rig) : rig_(rig), device_(rig.device->getVkDevice()) {
        VkInstance const instance = rig.device->getInstance()->getInstance();
        createSwapchain_ =
            reinterpret_cast<PFN_vkCreateSwapchainKHR>(getSurfaceProcAddr(instance, "vkCreateSwapchainKHR"));
        destroySwapchain_ = reinterpret_cast<PFN_vkDestroySwapchainKHR>(
            getSurfaceProcAddr(instance, "vkDestroySwapchainKHR"));
        getImages_ = reinterpret_cast<PFN_vkGetSwapchainImagesKHR>(
            getSurfaceProcAddr(instance, "vkGetSwapchainImagesKHR"));
        acquire_ = reinterpret_cast<PFN_vkAcquireNextImageKHR>(
            getSurfaceProcAddr(instance, "vkAcquireNextImageKHR"));
        present_ = reinterpret_cast<PFN_vkQueuePresentKHR>(getSurfaceProcAddr(instance, "vkQueuePresentKHR"));
        queue_ = rig.device->getDevice()->getGraphicsQueue();

        VkSwapchainCreateInfoKHR info{};
        info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
        info.surface = rig.device->getSurface();
        // A minimum only: the count read back below may be larger, and it sizes the per-image
        // vectors.
        info.minImageCount = 3;
        info.imageFormat = VK_FORMAT_B8G8R8A8_UNORM;
        info.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
        info.imageExtent = {kSide, kSide};
        info.imageArrayLayers = 1;
        // vkCmdClearColorImage needs the transfer destination usage.
        info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        info.preTransform = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
        info.compositeAlpha = VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
        info.presentMode = VK_PRESENT_MODE_FIFO_KHR;
        info.clipped = VK_TRUE;
        if (createSwapchain_(device_, &info, nullptr, &swapchain_) != VK_SUCCESS) {
            throw std::runtime_error("no swap chain");
        }
        std::uint32_t count = 0;
        getImages_(device_, swapchain_, &count, nullptr);
        images_.resize(count);
        getImages_(device_, swapchain_, &count, images_.data());

        VkCommandPoolCreateInfo pool{};
        pool.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        // The reset flag is needed because record resets one command buffer at a time instead of
        // the whole pool.
        pool.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT | VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
        pool.queueFamilyIndex = queue_->getFamilyIndex();
        vkCreateCommandPool(device_, &pool, nullptr, &pool_);
        commandBuffers_.resize(count);
        fences_.resize(count);
        VkFenceCreateInfo fence{};
        fence.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        // Created signalled, because record waits on an image's fence before that image's first
        // submission; an unsignalled one would block for ever.
        fence.flags = VK_FENCE_CREATE_SIGNALED_BIT;
        for (std::uint32_t i = 0; i < count; ++i) {
            CommandBufferUtil::AllocCommandBuffer(device_, pool_, &commandBuffers_[i]);
            vkCreateFence(device_, &fence, nullptr, &fences_[i]);
        }
        // One pair serves every frame: the acquire signals acquired_ and the submission waits on
        // it, then the submission signals finished_ and the present waits on that.
        VkSemaphoreCreateInfo semaphore{};
        semaphore.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
        vkCreateSemaphore(device_, &semaphore, nullptr, &acquired_);
        vkCreateSemaphore(device_, &semaphore, nullptr, &finished_);
    }

    // Waits for the device first, as nothing below may be destroyed while in use. Destroying the
    // pool frees its command buffers, and the images belong to the swap chain, so neither is
    // released by hand.
    ~HandLoop() {
        vkDeviceWaitIdle(device_);
        vkDestroySemaphore(device_, acquired_, nullptr);
        vkDestroySemaphore(device_, finished_, nullptr);
        for (VkFence fence : fences_) {
            vkDestroyFence(device_, fence, nullptr);
        }
        vkDestroyCommandPool(device_, pool_, nullptr);
        destroySwapchain_(device_, swapchain_, nullptr);
    }

    // Everything up to the submission: the image is then ready to present.
    void record(std::uint32_t frame) {
        // Images are not promised to come in order, so command buffer and fence are picked by
        // index_ and not by frame number.
        acquire_(device_, swapchain_, UINT64_MAX, acquired_, VK_NULL_HANDLE, &index_);
        // Holds the CPU until the last submission for this image is done; its command buffer must
        // not be reset while pending.
        vkWaitForFences(device_, 1, &fences_[index_], VK_TRUE, UINT64_MAX);
        VkCommandBuffer const cmd = commandBuffers_[index_];
        vkResetCommandBuffer(cmd, VK_COMMAND_BUFFER_RESET_RELEASE_RESOURCES_BIT);
        CommandBufferUtil::BeginCommandBuffer(cmd);
        rig_.recordClear(cmd, images_[index_], frame);
        CommandBufferUtil::EndCommandBuffer(cmd);
        // Reset only after the wait, and before the submission, which needs an unsignalled fence.
        // The same fence then guards this command buffer when the image comes round again.
        vkResetFences(device_, 1, &fences_[index_]);
        VkPipelineStageFlags const stage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        VkSubmitInfo submit{};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.waitSemaphoreCount = 1;
        submit.pWaitSemaphores = &acquired_;
        submit.pWaitDstStageMask = &stage;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &cmd;
        submit.signalSemaphoreCount = 1;
        submit.pSignalSemaphores = &finished_;
        queue_->submitCommandBuffer(&cmd, &submit, fences_[index_]);
    }

    // Presents the image acquired by the last record. Waiting on finished_ orders the present
    // after the clear and consumes the signal, so that the next submission can raise it again.
    void present() {
        VkPresentInfoKHR info{};
        info.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
        info.waitSemaphoreCount = 1;
        info.pWaitSemaphores = &finished_;
        info.swapchainCount = 1;
        info.pSwapchains = &swapchain_;
        info.pImageIndices = &index_;
        present_(queue_->getQueue(), &info);
    }

private:
    Rig& rig_;
    VkDevice device_;
    PFN_vkCreateSwapchainKHR createSwapchain_;
    PFN_vkDestroySwapchainKHR destroySwapchain_;
    PFN_vkGetSwapchainImagesKHR getImages_;
    PFN_vkAcquireNextImageKHR acquire_;
    PFN_vkQueuePresentKHR present_;
    std::shared_ptr<VulkanCommandQueue> queue_;
    VkSwapchainKHR swapchain_ = VK_NULL_HANDLE;
    std::vector<VkImage> images_;
    VkCommandPool pool_ = VK_NULL_HANDLE;
    std::vector<VkCommandBuffer> commandBuffers_;
    std::vector<VkFence> fences_;
    VkSemaphore acquired_ = VK_NULL_HANDLE;
    VkSemaphore finished_ = VK_NULL_HANDLE;
    std::uint32_t index_ = 0;
};

void BM_DriverFrames(benchmark::State& state) {
    Rig& rig = Rig::get();
    VulkanFrameDriver driver(rig.device.get());
    if (!driver.start({kSide, kSide})) {
        state.SkipWithError("the frame driver could not start");
        return;
    }
    std::uint32_t frame = 0;
    for (auto _ : state) {
        bool const drawn = driver.drawFrame([&](VulkanDrawingManager& manager) {
            // The driver picks image and command buffer itself, so both are asked from the manager
            // in each frame.
            VkImage const image = manager.getRenderTargets(nullptr, 0)
                                      .at(manager.getCurrentSwapchainIndex())
                                      ->getColorImage()
                                      ->getImage();
            rig.recordClear(manager.getCurrentCommandBuffer(), image, frame);
        });
        benchmark::DoNotOptimize(drawn);
        ++frame;
    }
    driver.stop();
    // kIsRate divides by the measured time: 500 iterations in 2 s give 250.
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// Wall-clock time, because lavapipe renders on worker threads and the CPU time of this thread
// would miss that work.
BENCHMARK(BM_DriverFrames)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_HandWrittenFrames(benchmark::State& state) {
    Rig& rig = Rig::get();
    HandLoop loop(rig);
    std::uint32_t frame = 0;
    for (auto _ : state) {
        loop.record(frame++);
        loop.present();
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HandWrittenFrames)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Only the present call: wait for the frame, copy the image to host memory and
// hand the bitmap to the sink.
void BM_PresentReadback(benchmark::State& state) {
    Rig& rig = Rig::get();
    HandLoop loop(rig);
    std::uint32_t frame = 0;
    for (auto _ : state) {
        loop.record(frame++);
        auto const start = std::chrono::steady_clock::now();
        loop.present();
        auto const elapsed = std::chrono::steady_clock::now() - start;
        // UseManualTime below takes its figures from this call, in seconds, so it has to be made
        // in every iteration.
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }
    // The cast comes first so that the product is formed in 64 bits; in 32 bits, 262144 bytes a
    // frame would wrap at 16384 iterations.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(BM_PresentReadback)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The reference: the frame's bytes copied once.
void BM_MemcpyFrame(benchmark::State& state) {
    std::vector<unsigned char> source(std::size_t{kSide} * kSide * 4, 0x5A);
    std::vector<unsigned char> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        // Together with the clobber this makes the compiler treat the copied bytes as read;
        // otherwise it could drop the memcpy.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
