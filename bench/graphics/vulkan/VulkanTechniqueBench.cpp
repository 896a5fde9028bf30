// Recording one frame of a Vulkan technique (4 render passes of 8 passes, one
// draw each, and a colour clear per render pass) against a hand-written loop
// recording the same Vulkan commands into the same command buffer. Only the
// recording is timed: nothing is submitted.

#include <benchmark/benchmark.h>
#include <glob.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "graphics/vulkan/VulkanTechniqueSupport.h"
#include "varmo/common/Log.h"
#include "varmo/graphics/factory/GraphicsDeviceFactory.h"
#include "varmo/graphics/vulkan/VulkanDrawingManager.h"
#include "varmo/graphics/vulkan/VulkanEffectFactory.h"
#include "varmo/graphics/vulkan/VulkanEffectTechnique.h"
#include "varmo/graphics/vulkan/VulkanFrameDriver.h"
#include "varmo/graphics/vulkan/VulkanGraphicsDevice.h"
#include "varmo/graphics/vulkan/VulkanRenderArea.h"
#include "varmo/common/SystemLog.h"
#include "varmo/platform/vulkan/OffscreenSurface.h"

namespace {

using namespace varmo::graphics;
using varmo::graphics::effect::VulkanEffectFactory;
using varmo::graphics::effect::VulkanEffectTechnique;
using varmo::graphics::effect::VulkanPipeline;
using varmo::graphics::effect::VulkanRenderPass;
using varmo::test::vulkan::HostBuffer;
using varmo::test::vulkan::makePipeline;
using varmo::test::vulkan::makeRenderPass;
using varmo::test::vulkan::RenderPassShape;
using varmo::test::vulkan::TestVulkanPass;
using varmo::test::vulkan::TestVulkanView;

// Measures the CPU cost of recording a frame, with no GPU work in the timing. The first benchmark
// to run builds the Rig, which fills one technique with render passes, pipelines, clears and draws
// and acquires a single image. One benchmark lets the technique record itself through render();
// the other walks the same render passes and pipelines and issues the commands by hand. Both
// record over the same image's command buffer in each iteration. If the frame driver does not
// start, ready stays false and both skip.
constexpr unsigned kSide = 256;
constexpr std::uint32_t kRenderPasses = 4;
constexpr std::uint32_t kPassesPerRenderPass = 8;

class QuietLog final : public varmo::common::SystemLog {
public:
    bool isEnabled(varmo::common::LogLevel) const override { return false; }
    void write(varmo::common::LogLevel, std::string const&, std::string const&) override {}
};

// One device, a started frame driver with an acquired image, and the
// technique with its render passes, pipelines and passes; made once.
struct Rig {
    // Its address goes into info.reserved, so it must outlive the device; as the first member it
    // is destroyed last.
    varmo::platform::vulkan::OffscreenSurface surface;
    device::GraphicsDeviceInfo info;
    std::shared_ptr<VulkanGraphicsDevice> device;
    std::unique_ptr<VulkanFrameDriver> driver;
    TestVulkanView view;
    std::shared_ptr<VulkanEffectTechnique> technique;
    std::unique_ptr<HostBuffer> vertices;
    bool ready = false;

    Rig() {
        glob_t found{};
        // Set before the device is created, because the loader reads VK_ICD_FILENAMES when it
        // makes an instance. The overwrite flag is 1 here and 0 for LP_NUM_THREADS, so a thread
        // count already in the environment wins.
        if (::glob("/usr/share/vulkan/icd.d/lvp_icd*.json", 0, nullptr, &found) == 0 && found.gl_pathc > 0) {
            ::setenv("VK_ICD_FILENAMES", found.gl_pathv[0], 1);
        }
        ::globfree(&found);
        ::setenv("LP_NUM_THREADS", "2", 0);
        varmo::common::setUseDebugConsole(false);
        varmo::common::SystemLog::install(std::make_shared<QuietLog>());

        info.deviceType = 2;
        info.reserved = reinterpret_cast<std::uintptr_t>(&surface);
        device =
            std::dynamic_pointer_cast<VulkanGraphicsDevice>(factory::CreateGraphicsDevice(info, nullptr));
        device->setViewSize({kSide, kSide});
        device->initialize();
        device->prepareRender();
        driver = std::make_unique<VulkanFrameDriver>(device.get());
        if (!driver->start({kSide, kSide})) {
            return;
        }
        VulkanDrawingManager& manager = *driver->getDrawingManager();
        view.device = device.get();
        view.setViewport(0, 0, kSide, kSide);

        // Three vertices of five floats each: (-0.5, -0.5, 0, 0, 0), (0.5, -0.5, 0, 0, 0) and (0,
        // 0.5, 0, 0, 0).
        float const triangle[15] = {-0.5f, -0.5f, 0.0f, 0.0f, 0.0f, 0.5f, -0.5f, 0.0f,
                                    0.0f,  0.0f,  0.0f, 0.5f, 0.0f, 0.0f, 0.0f};
        vertices = std::make_unique<HostBuffer>(device.get(), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, triangle,
                                                sizeof triangle);
        technique = std::make_shared<VulkanEffectTechnique>(device.get());
        RenderPassShape shape;
        shape.colorFormat = manager.getSwapchain()->getFormat();
        shape.subpasses = kPassesPerRenderPass;
        for (std::uint32_t r = 0; r < kRenderPasses; ++r) {
            auto const renderPass = makeRenderPass(device.get(), &view, shape);
            for (std::uint32_t p = 0; p < kPassesPerRenderPass; ++p) {
                // Pipeline p is made for subpass p, since a pipeline can only be bound in the
                // subpass it was created for. That ties the number of pipelines to
                // shape.subpasses.
                renderPass->addPipeline(makePipeline(device.get(), manager.getSwapChainImageCount(),
                                                     renderPass->getRenderPass(), p));
            }
            technique->addRenderPass(renderPass);
        }
        technique->setRenderer(&view);
        technique->initializeEffectTechnique();
        for (std::uint32_t r = 0; r < kRenderPasses; ++r) {
            // 0x20 is 32 of 255, about 0.125, the grey that the hand-written loop clears to.
            technique->addCommand(VulkanEffectFactory::CreateClearColorBufferCommand(
                                      &view, varmo::image::Color(0x202020FFu), 0),
                                  r);
            for (std::uint32_t p = 0; p < kPassesPerRenderPass; ++p) {
                auto pass = std::make_shared<TestVulkanPass>("pass", static_cast<std::int32_t>(p + 1), 1);
                VkBuffer const buffer = vertices->buffer();
                VulkanGraphicsDevice* const target = device.get();
                // Holds a raw buffer handle and a raw device pointer, so passes must not run after
                // vertices or device are gone. The command buffer is looked up on each call, as it
                // belongs to the current frame.
                pass->onExecute = [buffer, target] {
                    VkCommandBuffer const cmd = target->getDrawingManager()->getCurrentCommandBuffer();
                    VkDeviceSize const offset = 0;
                    vkCmdBindVertexBuffers(cmd, 0, 1, &buffer, &offset);
                    vkCmdDraw(cmd, 3, 1, 0, 0);
                };
                technique->addPass(pass, r);
            }
        }
        // Acquired once for the whole run. Nothing is submitted or presented later, so the image
        // index and its command buffer stay current through both benchmarks.
        manager.acquireNextImage();
        manager.waitForDrawingFence();
        ready = true;
    }

    // The technique goes first because its passes refer to the vertex buffer; both go before the
    // driver stops, and the device is released last.
    ~Rig() {
        technique.reset();
        vertices.reset();
        driver->stop();
        driver.reset();
        device->release();
    }

    static Rig& get() {
        static Rig rig;
        return rig;
    }
};

void BM_TechniqueRecordsAFrame(benchmark::State& state) {
    Rig& rig = Rig::get();
    if (!rig.ready) {
        state.SkipWithError("no Vulkan frame could be prepared");
        return;
    }
    VulkanDrawingManager& manager = *rig.driver->getDrawingManager();
    for (auto _ : state) {
        manager.beginCommandBuffer();
        // Records the clears and calls each pass's onExecute, which adds the bind and the draw.
        rig.technique->render(false);
        manager.endCommandBuffer();
    }
    state.counters["draws"] = kRenderPasses * kPassesPerRenderPass;
}
BENCHMARK(BM_TechniqueRecordsAFrame)->Unit(benchmark::kMicrosecond);

// The same commands, written out.
void BM_HandWrittenRecordsAFrame(benchmark::State& state) {
    Rig& rig = Rig::get();
    if (!rig.ready) {
        state.SkipWithError("no Vulkan frame could be prepared");
        return;
    }
    VulkanDrawingManager& manager = *rig.driver->getDrawingManager();
    std::uint32_t const frame = manager.getCurrentSwapchainIndex();
    VkRect2D const area{{0, 0}, {kSide, kSide}};
    VkViewport const viewport = FlippedViewport(area);
    // vkCmdClearAttachments works inside a render pass, on attachment 0 of the current subpass:
    // colorAttachment stays 0 from the braces.
    VkClearAttachment clear{};
    clear.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    clear.clearValue.color = {{0.125f, 0.125f, 0.125f, 1.0f}};
    VkClearRect const clearRect{area, 0, 1};
    VkBuffer const buffer = rig.vertices->buffer();
    VkDeviceSize const offset = 0;
    for (auto _ : state) {
        manager.beginCommandBuffer();
        VkCommandBuffer const cmd = manager.getCurrentCommandBuffer();
        for (auto const& renderPass : rig.technique->getRenderPasses()) {
            VkRenderPassBeginInfo begin{};
            begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
            begin.renderPass = renderPass->getRenderPass();
            // A framebuffer is bound to particular images, so it must be the one for the acquired
            // index.
            begin.framebuffer = renderPass->getFramebuffer(frame);
            begin.renderArea = area;
            // Clear values are matched to attachments by index, so getClearValues() has to point
            // to at least two.
            begin.clearValueCount = 2;
            begin.pClearValues = renderPass->getClearValues();
            vkCmdBeginRenderPass(cmd, &begin, VK_SUBPASS_CONTENTS_INLINE);
            vkCmdClearAttachments(cmd, 1, &clear, 1, &clearRect);
            std::uint32_t subpass = 0;
            for (auto const& pipeline : renderPass->getPipelines()) {
                // vkCmdBeginRenderPass has already entered subpass 0, so the first pipeline makes
                // no step: 8 pipelines take 7 calls.
                if (subpass++ > 0) {
                    vkCmdNextSubpass(cmd, VK_SUBPASS_CONTENTS_INLINE);
                }
                vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->getPipeline());
                // The map key is the set number in the pipeline layout, so each set is bound on
                // its own.
                for (auto const& [set, descriptorSet] : pipeline->getFrameConstDescriptorSetMap(frame)) {
                    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS,
                                            pipeline->getPipelineLayout(), set, 1, &descriptorSet, 0,
                                            nullptr);
                }
                // Set again for each draw, though the values never change, since these commands
                // are part of the recording being compared.
                vkCmdSetViewport(cmd, 0, 1, &viewport);
                vkCmdSetScissor(cmd, 0, 1, &area);
                vkCmdSetDepthBias(cmd, 0.0f, 0.0f, 0.0f);
                vkCmdBindVertexBuffers(cmd, 0, 1, &buffer, &offset);
                vkCmdDraw(cmd, 3, 1, 0, 0);
            }
            // Valid only in the last subpass, so the loop must have visited as many pipelines as
            // the render pass has subpasses.
            vkCmdEndRenderPass(cmd);
        }
        manager.endCommandBuffer();
    }
    state.counters["draws"] = kRenderPasses * kPassesPerRenderPass;
}
BENCHMARK(BM_HandWrittenRecordsAFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
