/*
 * Exercises the Vulkan device from the factory's bare object to its final release, along with the
 * decisions it makes without a GPU. The factory tests build a device or query a driver directly,
 * while the fixture tests share device_, surface_, info_ and log_ and call initializeDevice()
 * before touching GPU objects. In those, control runs from initialization to the drawing manager,
 * then resource preparation, then teardown, and live-object counts show whether everything was
 * given back. The last test feeds layouts to a static barrier builder and compares the masks and
 * stages it fills in.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "VulkanDeviceFixture.h"
#include "VulkanTestSupport.h"
#include "support/LogCapture.h"
#include "varmo/graphics/SamplerType.h"
#include "varmo/graphics/factory/GraphicsDeviceFactory.h"
#include "varmo/graphics/vulkan/VulkanDevice.h"
#include "varmo/graphics/vulkan/VulkanDrawingManager.h"
#include "varmo/graphics/vulkan/VulkanImage.h"
#include "varmo/graphics/vulkan/VulkanInstance.h"
#include "varmo/graphics/vulkan/VulkanResourceManager.h"
#include "varmo/graphics/vulkan/VulkanShader.h"
#include "varmo/graphics/vulkan/VulkanShaderUtil.h"
#include "varmo/platform/vulkan/SurfaceProc.h"

namespace {

using varmo::graphics::BufferUsageType;
using varmo::graphics::DataType;
using varmo::graphics::SamplerFilterType;
using varmo::graphics::SamplerWrapType;
using varmo::graphics::VulkanDrawingManager;
using varmo::graphics::VulkanGraphicsDevice;
using varmo::graphics::device::GraphicsDeviceInfo;
using varmo::graphics::effect::VulkanShaderUtil;
using varmo::test::LogCapture;
using namespace varmo::test::vulkan;

// Creating the device makes no Vulkan objects: instance, logical device and surface stay empty
// until initialize() runs. What creation does change is shared state outside the device, namely
// the surface resolver and the layer and extension lists.
TEST(VulkanDeviceFactoryTest, DeviceTypeTwoIsAnUninitialisedVulkanDeviceOnTheOffscreenSurface) {
    GraphicsDeviceInfo info;
    info.deviceType = 2;
    auto const device = varmo::graphics::factory::CreateGraphicsDevice(info, nullptr);
    auto const vulkan = std::dynamic_pointer_cast<VulkanGraphicsDevice>(device);
    ASSERT_TRUE(vulkan);
    // Comparing addresses shows that the device refers to the caller's info instead of copying it.
    // The info must therefore outlive the device, which the declaration order here ensures.
    EXPECT_EQ(&vulkan->getInfo(), &info);
    EXPECT_FALSE(vulkan->getInstance());
    EXPECT_FALSE(vulkan->getDevice());
    EXPECT_EQ(vulkan->getSurface(), VK_NULL_HANDLE);
    // The surface entry points now answer for the offscreen surface.
    EXPECT_NE(varmo::platform::vulkan::getSurfaceProcAddr(VK_NULL_HANDLE, varmo::platform::vulkan::kCreateNativeSurfaceName),
              nullptr);
    // The resolver lives outside the device and would stay in force after this test, so it is
    // cleared by hand.
    varmo::platform::vulkan::setSurfaceProcResolver(nullptr);

    // These lists sit at namespace scope, not in the device. The surface extension belongs to the
    // instance list and the swap-chain extension to the device list, because Vulkan enables them
    // at different creation calls.
    EXPECT_TRUE(varmo::graphics::factory::layerIds.empty());
    ASSERT_EQ(varmo::graphics::factory::instanceExtensionNames.size(), 1u);
    EXPECT_STREQ(varmo::graphics::factory::instanceExtensionNames[0], "VK_KHR_surface");
    ASSERT_EQ(varmo::graphics::factory::deviceExtensionNames.size(), 2u);
    EXPECT_STREQ(varmo::graphics::factory::deviceExtensionNames[0], "VK_KHR_swapchain");
    EXPECT_STREQ(varmo::graphics::factory::deviceExtensionNames[1], "VK_KHR_maintenance1");
}

// Repeats the GPU query by hand and lets MeetsRequirements() decide what SupportVulkan() should
// answer. The test therefore holds on a capable GPU and on an incapable one; only the expected log
// line and its level differ.
TEST(VulkanDeviceFactoryTest, SupportVerdictFollowsTheQueriedGpu) {
    pinLavapipe();
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &app;
    VkInstance instance = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateInstance(&info, nullptr, &instance), VK_SUCCESS);
    // A count of 1 limits the enumeration to the first GPU. If there is none, gpu keeps its null
    // value and the assertion below ends the test before the queries use it.
    std::uint32_t count = 1;
    VkPhysicalDevice gpu = VK_NULL_HANDLE;
    vkEnumeratePhysicalDevices(instance, &count, &gpu);
    ASSERT_NE(gpu, VK_NULL_HANDLE);
    VkPhysicalDeviceProperties properties{};
    VkPhysicalDeviceFeatures features{};
    vkGetPhysicalDeviceProperties(gpu, &properties);
    vkGetPhysicalDeviceFeatures(gpu, &features);
    // Properties and features are plain copies by now, so the verdict can be worked out after the
    // instance is gone.
    vkDestroyInstance(instance, nullptr);
    bool const expected = VulkanGraphicsDevice::MeetsRequirements(properties, features);

    LogCapture log;
    EXPECT_EQ(VulkanGraphicsDevice::SupportVulkan(), expected);
    if (expected) {
        EXPECT_EQ(log.count("[I][Z4rCore] This device support required version of Vulkan API."), 1u);
    } else {
        EXPECT_EQ(log.count("[W][Z4rCore] This device does not support required version of Vulkan API."), 1u);
    }
}

// Pins the three thresholds at their edges: API 1.1.87 passes and 1.1.86 fails, 16 sampled images
// pass and 15 fail, and dynamic indexing of sampled image arrays must be present. Each failing
// case breaks one condition and keeps the other two, so a failure points at a single check.
TEST(VulkanDeviceFactoryTest, RequirementsOfTheBackEnd) {
    // The remaining limits stay zero, so the passing case also shows that the verdict does not
    // depend on them being filled in.
    VkPhysicalDeviceProperties good{};
    good.apiVersion = VK_MAKE_VERSION(1, 1, 87);
    good.limits.maxDescriptorSetSampledImages = 16;
    VkPhysicalDeviceFeatures dynamic{};
    dynamic.shaderSampledImageArrayDynamicIndexing = VK_TRUE;
    EXPECT_TRUE(VulkanGraphicsDevice::MeetsRequirements(good, dynamic));

    VkPhysicalDeviceProperties oldApi = good;
    oldApi.apiVersion = VK_MAKE_VERSION(1, 1, 86);
    EXPECT_FALSE(VulkanGraphicsDevice::MeetsRequirements(oldApi, dynamic));
    VkPhysicalDeviceProperties fewImages = good;
    fewImages.limits.maxDescriptorSetSampledImages = 15;
    EXPECT_FALSE(VulkanGraphicsDevice::MeetsRequirements(fewImages, dynamic));
    EXPECT_FALSE(VulkanGraphicsDevice::MeetsRequirements(good, VkPhysicalDeviceFeatures{}));
}

// Unsupported operations answer with an empty result, except for 32-bit indices, which throw. The
// device is never initialized here, so these answers must not need an instance or a logical
// device.
TEST(VulkanDeviceFactoryTest, OperationsThisBackEndDoesNotHave) {
    GraphicsDeviceInfo info;
    VulkanGraphicsDevice device({}, {}, {}, info, nullptr);
    EXPECT_EQ(device.toString(), "");
    EXPECT_FALSE(device.memberwiseClone());
    EXPECT_FALSE(device.createRenderTarget2D(nullptr, {}));
    EXPECT_FALSE(device.getShaderProgram("a", "b"));
    EXPECT_FALSE(device.getRenderingContext());
    EXPECT_FALSE(device.getDefaultRenderTarget());
    // Index 0 names the swap-chain targets, which have no texture.
    EXPECT_FALSE(device.getRenderTargetTexture(nullptr, 0));
    // A try block is used because the message is checked as well as the type. If nothing is
    // thrown, the line after the call records the failure; without it the test would pass
    // silently.
    try {
        device.createIndexBuffer(DataType::UInt32, BufferUsageType::StaticDraw, 4, false);
        ADD_FAILURE() << "32-bit indices were accepted";
    } catch (std::logic_error const& e) {
        EXPECT_STREQ(e.what(), "not support");
    }
}

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class VulkanGraphicsDeviceTest : public VulkanDeviceFixture {};

// The first case fails while creating the instance; the second gets past that and fails at the
// logical device, so a live instance has to be undone. The -7 in both log lines is
// VK_ERROR_EXTENSION_NOT_PRESENT.
TEST_F(VulkanGraphicsDeviceTest, InitializeStopsAtTheFirstFailureAndLeavesNothingAlive) {
    struct Case {
        const char* name;
        std::vector<const char*> instanceExtensions;
        std::vector<const char*> deviceExtensions;
        const char* logLine;
    };
    const Case cases[] = {
        {"unknown instance extension",
         {"VK_KHR_surface", "VK_VARMO_no_such_extension"},
         {"VK_KHR_swapchain"},
         "[E][Z4rCore] Failed to create the Vulkan instance: -7"},
        {"unknown device extension",
         {"VK_KHR_surface"},
         {"VK_VARMO_no_such_extension"},
         "[E][Z4rCore] Failed to create the Vulkan logical device: -7"},
    };
    // The count is static and may include devices from elsewhere, so the checks compare against
    // this starting value and not against zero.
    unsigned const attached = VulkanShaderUtil::AttachedDeviceCount();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Without clearing, lines logged earlier, by the previous case for example, could be
        // counted for this one.
        log_->clear();
        VulkanGraphicsDevice device({kValidationLayer}, c.instanceExtensions, c.deviceExtensions, info_,
                                    nullptr);
        // The device object is still alive after the exception, and its getters are read below.
        // The cleanup must therefore happen inside initialize() itself; leaving it to the
        // destructor would fail these checks.
        EXPECT_THROW(device.initialize(), std::runtime_error);
        EXPECT_EQ(log_->count(c.logLine), 1u);
        EXPECT_FALSE(device.getInstance());
        EXPECT_FALSE(device.getDevice());
        EXPECT_TRUE(device.getPhysicalDevices().empty());
        EXPECT_EQ(VulkanShaderUtil::AttachedDeviceCount(), attached);
    }
}

TEST_F(VulkanGraphicsDeviceTest, WithoutADriverInitializeThrows) {
    // The Vulkan loader reads this variable to find its drivers, so it has to be set before
    // initialize() creates the instance.
    ScopedEnv noDriver("VK_ICD_FILENAMES", "/nonexistent/icd.json");
    VulkanGraphicsDevice device({}, {"VK_KHR_surface"}, {}, info_, nullptr);
    EXPECT_THROW(device.initialize(), std::runtime_error);
    // Two outcomes are accepted: instance creation can fail outright, or it can succeed and then
    // list no GPU. Either way initialize() must throw and leave nothing behind.
    EXPECT_TRUE(log_->contains("Failed to create the Vulkan instance") ||
                log_->contains("No Vulkan GPU was found"));
    EXPECT_FALSE(device.getInstance());
    EXPECT_FALSE(device.getDevice());
}

// Walks the full life cycle with every teardown step called explicitly, checking after each stage
// what has appeared or gone. The next test covers release() without those steps.
TEST_F(VulkanGraphicsDeviceTest, LifecycleInOrderAndReleaseLeavesNothing) {
    unsigned const attached = VulkanShaderUtil::AttachedDeviceCount();
    initializeDevice();
    EXPECT_EQ(VulkanShaderUtil::AttachedDeviceCount(), attached + 1);
    EXPECT_FALSE(device_->isRgbOptimalTileSupported());
    // Asserted, not just expected, because the next line reads element 0. That line then ties the
    // logical device to the GPU in the list.
    ASSERT_EQ(device_->getPhysicalDevices().size(), 1u);
    EXPECT_EQ(device_->getDevice()->getPhysicalDevice(), device_->getPhysicalDevices()[0]);
    EXPECT_EQ(device_->getNativeSurface(), &surface_);
    EXPECT_EQ(surface_.getLiveSurfaceCount(), 1u);

    // The manager receives a bare pointer while the device is given the shared one. This avoids an
    // ownership cycle, but the device must stay alive for as long as the manager uses it.
    auto manager = std::make_shared<VulkanDrawingManager>(device_.get());
    device_->setDrawingManager(manager);
    manager->initialize();
    ASSERT_TRUE(manager->isReady());
    // Runs after the manager is ready. The resource manager exists from here on and adds its own
    // command pool to the one the drawing manager registered.
    device_->prepareResource();
    ASSERT_TRUE(device_->getResourceManager());
    // The drawing manager's pool and the resource manager's.
    EXPECT_EQ(device_->getCommandPools().size(), 2u);
    // The call answers false in this state, yet it still logs its timing line exactly once.
    EXPECT_FALSE(device_->defragmentVMA());
    EXPECT_EQ(log_->count("[W][Z4rCore] Defragmentation elapsed time : "), 1u);

    // Teardown runs against the order of setup: drawing manager first, then resources, then the
    // pools and surface. Objects made from the logical device have to go before release() drops
    // that device and the instance.
    manager->reset();
    manager->destroy();
    device_->unprepareResource();
    EXPECT_FALSE(device_->getResourceManager());
    // This step empties the pool list and gives up the surface. The device forgets the native
    // surface too, while the fixture's surface_ object lives on and can report that no surface is
    // left.
    device_->unprepareRender();
    EXPECT_TRUE(device_->getCommandPools().empty());
    EXPECT_EQ(device_->getSurface(), VK_NULL_HANDLE);
    EXPECT_EQ(device_->getNativeSurface(), nullptr);
    EXPECT_EQ(surface_.getLiveSurfaceCount(), 0u);

    // Besides the instance and logical device, release() lets go of the drawing manager and the
    // samplers, and takes back the one attachment that initialization added.
    device_->release();
    EXPECT_FALSE(device_->getInstance());
    EXPECT_FALSE(device_->getDevice());
    EXPECT_FALSE(device_->getDrawingManager());
    EXPECT_EQ(device_->getSamplerCount(), 0u);
    EXPECT_EQ(VulkanShaderUtil::AttachedDeviceCount(), attached);
    // A second release finds nothing to do.
    device_->release();
    EXPECT_EQ(VulkanShaderUtil::AttachedDeviceCount(), attached);
}

// Calls release() straight from a renderable state, with no reset, destroy or unprepare step
// before it. release() must then do that work itself and in a valid order.
TEST_F(VulkanGraphicsDeviceTest, ReleaseTearsDownWhatTheFrameLoopLeft) {
    initializeDevice();
    // The local shared pointer keeps the manager object alive past release(), which is why
    // isReady() can still be asked at the end.
    auto manager = std::make_shared<VulkanDrawingManager>(device_.get());
    device_->setDrawingManager(manager);
    manager->initialize();
    device_->prepareResource();
    // Brings the manager to a renderable state. Asserting it matters, since otherwise release()
    // would have no swap chain to tear down and the test would prove little.
    manager->prepare({kWidth, kHeight});
    ASSERT_TRUE(manager->isRenderable());
    VkSampler const sampler =
        device_->findOrCreateSampler(SamplerFilterType::Linear, SamplerFilterType::Linear,
                                     SamplerWrapType::ClampToEdge, SamplerWrapType::ClampToEdge, false);
    ASSERT_NE(sampler, VK_NULL_HANDLE);
    // No reference to the shader is kept here, so nothing in the test prolongs its life beyond the
    // device's own entry.
    device_->addShader(
        "v", std::make_shared<varmo::graphics::effect::VulkanVertexShader>(
                 device_->getVkDevice(), "#version 450\nvoid main() { gl_Position = vec4(0.0); }\n"));

    // Swap chain, targets, frame resources, sampler, shader, pools and surface
    // all go; the validation layer reports any object left behind.
    device_->release();
    EXPECT_EQ(surface_.getLiveSwapchainCount(), 0u);
    EXPECT_EQ(surface_.getLiveSurfaceCount(), 0u);
    EXPECT_FALSE(manager->isReady());
}

// Equal settings must return the same handle without growing the cache, and a change in any
// setting used here must yield a new one.
TEST_F(VulkanGraphicsDeviceTest, OneSamplerPerKey) {
    initializeDevice();
    auto const linearClamp = [&] {
        return device_->findOrCreateSampler(SamplerFilterType::Linear, SamplerFilterType::Linear,
                                            SamplerWrapType::ClampToEdge, SamplerWrapType::ClampToEdge,
                                            false);
    };
    auto const nearestRepeat = [&](bool mipmap) {
        return device_->findOrCreateSampler(SamplerFilterType::Nearest, SamplerFilterType::Nearest,
                                            SamplerWrapType::Repeat, SamplerWrapType::Repeat, mipmap);
    };
    // The key is a decimal number with one digit per setting: two for the filters, two for the
    // wraps, and the mipmap flag last. Linear and Repeat count as 1, Nearest and ClampToEdge as 0.
    // Linear, Linear, Clamp, Clamp, false gives 11000; Nearest, Nearest, Repeat, Repeat, true
    // gives 00111, which is 111.
    static_assert(varmo::graphics::SamplerType(SamplerFilterType::Linear, SamplerFilterType::Linear,
                                               SamplerWrapType::ClampToEdge, SamplerWrapType::ClampToEdge,
                                               false)
                      .toKey() == 11000);
    static_assert(varmo::graphics::SamplerType(SamplerFilterType::Nearest, SamplerFilterType::Nearest,
                                               SamplerWrapType::Repeat, SamplerWrapType::Repeat, true)
                      .toKey() == 111);
    VkSampler const a = linearClamp();
    EXPECT_NE(a, VK_NULL_HANDLE);
    EXPECT_EQ(linearClamp(), a);
    EXPECT_EQ(device_->getSamplerCount(), 1u);
    VkSampler const b = nearestRepeat(true);
    EXPECT_NE(b, a);
    EXPECT_EQ(nearestRepeat(true), b);
    // The mipmap flag alone makes another entry.
    EXPECT_NE(nearestRepeat(false), b);
    // Five lookups leave three entries: linear clamp, nearest repeat with mipmaps, and nearest
    // repeat without. The two repeated lookups added nothing.
    EXPECT_EQ(device_->getSamplerCount(), 3u);
}

// An unknown name yields null, not an error. Adding under an existing name replaces the entry, so
// adding null makes the name read as absent again.
TEST_F(VulkanGraphicsDeviceTest, ShadersByName) {
    initializeDevice();
    auto const shader = std::make_shared<varmo::graphics::effect::VulkanVertexShader>(
        device_->getVkDevice(), "#version 450\nvoid main() { gl_Position = vec4(1.0); }\n");
    EXPECT_FALSE(device_->getShader("line"));
    device_->addShader("line", shader);
    EXPECT_EQ(device_->getShader("line"), shader);
    device_->addShader("line", nullptr);
    EXPECT_FALSE(device_->getShader("line"));
}

// Follows one image from creation to its delayed destruction. Dropping the wrapper only queues the
// handles with the resource manager, because a GPU frame may still be using them;
// autoReleaseResources() empties the queue later.
TEST_F(VulkanGraphicsDeviceTest, CreateImageWrapsImageViewAndAllocationAndReleasesLate) {
    initializeDevice();
    // Sets up the resource manager whose pending list receives the image further down.
    device_->prepareResource();
    VkImageCreateInfo image{};
    image.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    image.imageType = VK_IMAGE_TYPE_2D;
    image.format = VK_FORMAT_R8G8B8A8_UNORM;
    image.extent = {64, 32, 1};
    image.mipLevels = 1;
    image.arrayLayers = 1;
    image.samples = VK_SAMPLE_COUNT_1_BIT;
    image.tiling = VK_IMAGE_TILING_OPTIMAL;
    image.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    image.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // The image field stays null here because the image does not exist yet. createImage() writes
    // the new handle into this caller-owned struct, which the test checks below.
    VkImageViewCreateInfo view{};
    view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = VK_FORMAT_R8G8B8A8_UNORM;
    view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VmaAllocationCreateInfo allocation{};
    allocation.usage = VMA_MEMORY_USAGE_GPU_ONLY;
    allocation.requiredFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;

    auto wrapped = device_->createImage(&image, &view, &allocation);
    ASSERT_TRUE(wrapped);
    EXPECT_NE(wrapped->getImage(), VK_NULL_HANDLE);
    EXPECT_EQ(view.image, wrapped->getImage());
    EXPECT_NE(wrapped->getImageView(), VK_NULL_HANDLE);
    EXPECT_NE(wrapped->getAllocation(), VK_NULL_HANDLE);
    // The memory belongs to the VMA allocation, so the wrapper holds no separate device memory
    // handle. Anything that needs the memory has to go through the allocation.
    EXPECT_EQ(wrapped->getMemory(), VK_NULL_HANDLE);
    EXPECT_EQ(wrapped->getFormat(), VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(wrapped->getExtent().width, 64u);
    EXPECT_EQ(wrapped->getExtent().height, 32u);

    auto const& resources = *device_->getResourceManager();
    // Copied first, since the wrapper can no longer be asked once it is reset.
    VkImage const handle = wrapped->getImage();
    wrapped.reset();
    // Without a drawing manager the frame index is 0.
    ASSERT_EQ(resources.getPendingImages().size(), 1u);
    EXPECT_EQ(resources.getPendingImages()[0].image, handle);
    EXPECT_EQ(resources.getPendingImages()[0].frameIndex, 0u);
    // Frame index 0 matches the index stored with the pending image, so this call removes it from
    // the list.
    device_->getResourceManager()->autoReleaseResources(0);
    EXPECT_TRUE(resources.getPendingImages().empty());
}

// Needs no device, because the barrier is only computed and never recorded into a command buffer.
TEST(VulkanImageLayoutTest, BarrierRulesByLayout) {
    using B = VulkanGraphicsDevice;
    // These are the stages passed in by the caller. Where a row still expects them, no layout rule
    // has replaced that side.
    constexpr VkPipelineStageFlags kTop = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;
    constexpr VkPipelineStageFlags kBottom = VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    struct Case {
        VkImageLayout oldLayout;
        VkImageLayout newLayout;
        VkAccessFlags srcAccess;
        VkAccessFlags dstAccess;
        VkPipelineStageFlags srcStages;
        VkPipelineStageFlags dstStages;
    };
    // A rule can replace the caller's stage or add to it. Leaving TRANSFER_DST for GENERAL
    // replaces top-of-pipe with the transfer stage, while going from UNDEFINED to TRANSFER_DST
    // keeps top-of-pipe and adds the fragment shader stage. The last row combines both: the old
    // layout sets transfer, then the new one adds fragment shader.
    const Case cases[] = {
        {VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_GENERAL, 0, 0, kTop, kBottom},
        {VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_GENERAL,
         VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, 0, kTop, kBottom},
        {VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_GENERAL, VK_ACCESS_TRANSFER_WRITE_BIT, 0,
         VK_PIPELINE_STAGE_TRANSFER_BIT, kBottom},
        {VK_IMAGE_LAYOUT_PREINITIALIZED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_ACCESS_HOST_WRITE_BIT,
         VK_ACCESS_COLOR_ATTACHMENT_READ_BIT, kTop, kBottom},
        {VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, 0,
         VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT, kTop, VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT},
        // The new layout's rule replaces the source access the old one chose.
        {VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
         VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
         VK_PIPELINE_STAGE_VERTEX_SHADER_BIT},
        {VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT,
         kTop | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT},
        {VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_ACCESS_TRANSFER_WRITE_BIT,
         VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
         VK_PIPELINE_STAGE_TRANSFER_BIT},
    };
    // An invented handle is enough, as the builder only stores it. It must not be passed to a real
    // Vulkan call.
    VkImage const image = reinterpret_cast<VkImage>(std::uintptr_t{0x1234});
    // The four numbers differ so that swapped fields would show: base mip 1, mip count 2, base
    // layer 3, layer count 4.
    VkImageSubresourceRange const range{VK_IMAGE_ASPECT_COLOR_BIT, 1, 2, 3, 4};
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.oldLayout) + " -> " + std::to_string(c.newLayout));
        B::ImageLayoutBarrier const out =
            B::MakeImageLayoutBarrier(image, c.oldLayout, c.newLayout, range, kTop, kBottom);
        EXPECT_EQ(out.barrier.srcAccessMask, c.srcAccess);
        EXPECT_EQ(out.barrier.dstAccessMask, c.dstAccess);
        EXPECT_EQ(out.srcStages, c.srcStages);
        EXPECT_EQ(out.dstStages, c.dstStages);
        EXPECT_EQ(out.barrier.oldLayout, c.oldLayout);
        EXPECT_EQ(out.barrier.newLayout, c.newLayout);
        EXPECT_EQ(out.barrier.image, image);
        // Equal family indices mean that the barrier transfers no queue ownership.
        EXPECT_EQ(out.barrier.srcQueueFamilyIndex, 0u);
        EXPECT_EQ(out.barrier.dstQueueFamilyIndex, 0u);
        EXPECT_EQ(out.barrier.subresourceRange.baseMipLevel, 1u);
        EXPECT_EQ(out.barrier.subresourceRange.layerCount, 4u);
    }
}

}  // namespace
