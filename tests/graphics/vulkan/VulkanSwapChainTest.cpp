/*
 * These tests check how VulkanSwapChain turns what a surface reports into swap chain settings, and
 * how VulkanDrawingManager builds, rebuilds and refuses to build frames on top of it. The
 * offscreen surface plays both ends: a test sets its formats and capabilities before initialising
 * a chain or manager, then reads its creation counters and the last oldSwapchain it received. The
 * order is the same throughout: initializeDevice(), then a chain driven directly or a manager that
 * is initialised and then prepared. Failure cases must end in a manager that is not ready and has
 * created no swap chain, with the process still running.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "VulkanDeviceFixture.h"
#include "support/StdoutCapture.h"
#include "varmo/graphics/vulkan/VulkanDrawingManager.h"
#include "varmo/platform/vulkan/SurfaceProc.h"
#include "varmo/graphics/vulkan/VulkanSwapChain.h"

namespace {

using varmo::graphics::VulkanDrawingManager;
using varmo::graphics::VulkanSwapChain;
using varmo::platform::vulkan::OffscreenSurface;
using varmo::test::StdoutCapture;
using varmo::test::vulkan::VulkanDeviceFixture;

class VulkanSwapChainTest : public VulkanDeviceFixture {
protected:
    // A manager attached to the initialised device, as the frame driver makes it.
    std::shared_ptr<VulkanDrawingManager> attachManager() {
        // The manager is handed to the device before initialize() runs, so the device already
        // knows it while it sets itself up. The manager keeps the device through a raw pointer, so
        // the fixture's device must outlive every use of it.
        auto manager = std::make_shared<VulkanDrawingManager>(device_.get());
        device_->setDrawingManager(manager);
        manager->initialize();
        return manager;
    }
};

// Each case changes one thing the surface reports and lists the choices expected from it. The
// wanted image count is the minimum plus one, cut to the maximum: 2 with a maximum of 3 gives 3,
// and 2 with a maximum of 2 stays 2. A maximum of 0 means no limit in Vulkan, so 2 with 0 also
// gives 3.
TEST_F(VulkanSwapChainTest, ChoicesFollowWhatTheSurfaceReports) {
    struct Case {
        const char* name;
        std::vector<VkSurfaceFormatKHR> formats;
        std::uint32_t minImages;
        std::uint32_t maxImages;
        VkSurfaceTransformFlagsKHR supportedTransforms;
        VkExtent2D currentExtent;
        VkFormat format;
        std::uint32_t desiredImages;
        VkSurfaceTransformFlagBitsKHR transform;
        VkExtent2D extent;
    };
    // In Vulkan a current extent with all bits set in both sides means that the surface takes its
    // size from the swap chain. Those cases therefore expect kWidth by kHeight, while the last
    // case reports 300 by 200 and expects exactly that.
    constexpr VkExtent2D kAny{0xFFFFFFFFu, 0xFFFFFFFFu};
    constexpr auto kIdentity = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
    constexpr auto kRotate = VK_SURFACE_TRANSFORM_ROTATE_90_BIT_KHR;
    const Case cases[] = {
        {"one undefined format",
         {{VK_FORMAT_UNDEFINED, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}},
         2,
         3,
         kIdentity,
         kAny,
         VK_FORMAT_B8G8R8A8_UNORM,
         3,
         kIdentity,
         {kWidth, kHeight}},
        {"several formats: the first, whatever its colour space",
         {{VK_FORMAT_R8G8B8A8_UNORM, VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT},
          {VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}},
         2,
         3,
         kIdentity,
         kAny,
         VK_FORMAT_R8G8B8A8_UNORM,
         3,
         kIdentity,
         {kWidth, kHeight}},
        {"no image limit",
         {{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}},
         2,
         0,
         kIdentity,
         kAny,
         VK_FORMAT_B8G8R8A8_UNORM,
         3,
         kIdentity,
         {kWidth, kHeight}},
        {"limit of two images",
         {{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}},
         2,
         2,
         kIdentity,
         kAny,
         VK_FORMAT_B8G8R8A8_UNORM,
         2,
         kIdentity,
         {kWidth, kHeight}},
        {"no identity transform",
         {{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}},
         2,
         3,
         kRotate,
         kAny,
         VK_FORMAT_B8G8R8A8_UNORM,
         3,
         kRotate,
         {kWidth, kHeight}},
        {"the surface has a size",
         {{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}},
         2,
         3,
         kIdentity,
         {300, 200},
         VK_FORMAT_B8G8R8A8_UNORM,
         3,
         kIdentity,
         {300, 200}},
    };
    initializeDevice();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The surface has to be configured before the chain is made, because the choices checked
        // below come from what it reports at initialisation. The device is shared by all cases;
        // only the surface settings and the chain are new in each round.
        surface_.setFormats(c.formats);
        VkSurfaceCapabilitiesKHR caps = OffscreenSurface::DefaultCapabilities();
        caps.minImageCount = c.minImages;
        caps.maxImageCount = c.maxImages;
        caps.supportedTransforms = c.supportedTransforms;
        // Current and expected transform are the same value. In the rotated case identity is not
        // among the supported transforms, so the chain has to fall back to the current one.
        caps.currentTransform = c.transform;
        caps.currentExtent = c.currentExtent;
        surface_.setCapabilities(caps);

        VulkanSwapChain chain(device_.get());
        ASSERT_EQ(chain.intializeSwapChain(), VK_SUCCESS);
        EXPECT_EQ(chain.getFormat(), c.format);
        EXPECT_EQ(chain.getDesiredNumberOfSwapchainImages(), c.desiredImages);
        EXPECT_EQ(chain.getPreTransform(), c.transform);
        // FIFO is the one present mode that Vulkan requires of every surface, so no case needs its
        // own expectation for it.
        EXPECT_EQ(chain.getPresentMode(), VK_PRESENT_MODE_FIFO_KHR);
        EXPECT_EQ(chain.getSwapChainExtent().width, c.extent.width);
        EXPECT_EQ(chain.getSwapChainExtent().height, c.extent.height);

        ASSERT_EQ(chain.createSwapChain(), VK_SUCCESS);
        // Vulkan lets an implementation create more images than were asked for, so this equality
        // also relies on the offscreen surface making exactly the requested number.
        EXPECT_EQ(chain.getSwapChainImageCount(), c.desiredImages);
        // The getter receives a bare pointer without a capacity, so the vector must be sized from
        // the image count first.
        std::vector<VkImage> images(chain.getSwapChainImageCount());
        EXPECT_EQ(chain.getSwapChainImages(images.data()), VK_SUCCESS);
        for (VkImage image : images) {
            EXPECT_NE(image, VK_NULL_HANDLE);
        }
        // Destroying resets the handle to null, and it leaves the surface free of swap chains
        // before the next case changes its settings.
        chain.destroySwapChain();
        EXPECT_EQ(chain.getSwapchain(), VK_NULL_HANDLE);
    }
}

// The surface remembers the oldSwapchain of the latest creation, which tells a replacement apart
// from a fresh start. Creating over a living chain must pass the old handle on; creating after
// destroySwapChain() must pass null, because a destroyed handle may not be given to Vulkan.
TEST_F(VulkanSwapChainTest, RecreationRetiresTheOldSwapChainUnlessItWasDestroyed) {
    initializeDevice();
    VulkanSwapChain chain(device_.get());
    ASSERT_EQ(chain.intializeSwapChain(), VK_SUCCESS);
    ASSERT_EQ(chain.createSwapChain(), VK_SUCCESS);
    EXPECT_EQ(surface_.getLastOldSwapchain(), VK_NULL_HANDLE);
    VkSwapchainKHR const first = chain.getSwapchain();

    ASSERT_EQ(chain.createSwapChain(), VK_SUCCESS);
    EXPECT_EQ(surface_.getLastOldSwapchain(), first);
    EXPECT_NE(chain.getSwapchain(), VK_NULL_HANDLE);
    // One living chain after two creations shows that the retired one was also destroyed, since
    // passing it as oldSwapchain does not free it.
    EXPECT_EQ(surface_.getLiveSwapchainCount(), 1u);

    chain.destroySwapChain();
    ASSERT_EQ(chain.createSwapChain(), VK_SUCCESS);
    EXPECT_EQ(surface_.getLastOldSwapchain(), VK_NULL_HANDLE);
    chain.destroySwapChain();
}

// Answers every surface entry point but the one named here.
const char* gMissing = nullptr;

// The resolver is installed as a plain function pointer and can carry no state, so the name to
// withhold travels through gMissing. The name is compared as a whole, and while gMissing is null
// every request is forwarded.
PFN_vkVoidFunction withoutOneEntryPoint(VkInstance instance, const char* name) {
    if (gMissing != nullptr && std::strcmp(name, gMissing) == 0) {
        return nullptr;
    }
    return varmo::platform::vulkan::offscreenSurfaceProcAddr(instance, name);
}

TEST_F(VulkanSwapChainTest, AMissingEntryPointLeavesTheManagerNotReadyAndTheProcessRunning) {
    struct Case {
        const char* missing;
        const char* logged;
    };
    // One entry point is looked up through the instance and the other through the device, and the
    // two lookups log different messages. Both must end in the same state.
    const Case cases[] = {
        {"vkGetPhysicalDeviceSurfaceFormatsKHR",
         "Unable to locate the vkGetInstanceProcAddr: vkGetPhysicalDeviceSurfaceFormatsKHR"},
        {"vkQueuePresentKHR", "Unable to locate the vkGetDeviceProcAddr: vkQueuePresentKHR"},
    };
    initializeDevice();
    // The resolver is replaced only after the device is up, so the missing name affects the
    // manager's own lookups and not the device setup.
    varmo::platform::vulkan::setSurfaceProcResolver(&withoutOneEntryPoint);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.missing);
        gMissing = c.missing;
        // The log is cleared for each case, so the count of one below cannot include a line from
        // the case before.
        log_->clear();
        // Capturing starts before the manager exists, so the check for empty output covers its
        // construction and initialisation. The error has to appear in the log and not on standard
        // output.
        StdoutCapture out;
        VulkanDrawingManager manager(device_.get());
        manager.initialize();
        EXPECT_EQ(out.stop(), "");
        EXPECT_EQ(log_->count(std::string("[E][Z4rCore] ") + c.logged), 1u);
        EXPECT_FALSE(manager.isReady());
        // Calling prepare() on a manager that is not ready must do nothing: it is not renderable
        // afterwards and the surface sees no creation.
        manager.prepare({kWidth, kHeight});
        EXPECT_FALSE(manager.isRenderable());
        EXPECT_EQ(surface_.getSwapchainCreateCount(), 0u);
        // This manager was never given to the device, so the test takes it down itself. Both calls
        // must cope with a manager that never got a swap chain.
        manager.reset();
        manager.destroy();
    }
    // With the name cleared, the resolver that is still installed forwards every lookup again,
    // which leaves teardown with all its entry points.
    gMissing = nullptr;
}

// An empty format list leaves nothing to choose from, so initialisation fails with a format error
// and the chain stays uninitialised. A later createSwapChain() then reports a failed
// initialisation instead of going to the surface.
TEST_F(VulkanSwapChainTest, ASurfaceWithoutFormatsIsRefused) {
    initializeDevice();
    surface_.setFormats({});
    VulkanSwapChain chain(device_.get());
    EXPECT_EQ(chain.intializeSwapChain(), VK_ERROR_FORMAT_NOT_SUPPORTED);
    EXPECT_FALSE(chain.isInitialized());
    EXPECT_EQ(chain.createSwapChain(), VK_ERROR_INITIALIZATION_FAILED);
    // The message is counted before a manager is attached, because the manager goes on to meet the
    // same surface without formats.
    EXPECT_EQ(log_->count("The surface reports no format"), 1u);

    auto const manager = attachManager();
    EXPECT_FALSE(manager->isReady());
    manager->prepare({kWidth, kHeight});
    EXPECT_FALSE(manager->isRenderable());
    EXPECT_EQ(surface_.getSwapchainCreateCount(), 0u);
}

// The class adds nothing; it gives the manager tests their own suite name while they keep
// attachManager() and the fixture.
class VulkanDrawingManagerTest : public VulkanSwapChainTest {};

TEST_F(VulkanDrawingManagerTest, PrepareWithAZeroSideMakesNothing) {
    initializeDevice();
    auto const manager = attachManager();
    ASSERT_TRUE(manager->isReady());
    // Vulkan does not allow a swap chain image with a zero side, so either side being 0 must stop
    // prepare() before it creates anything. Both sizes go to the same manager, which stays ready
    // but unprepared.
    for (auto const size :
         {VulkanDrawingManager::Size(0u, kHeight), VulkanDrawingManager::Size(kWidth, 0u)}) {
        manager->prepare(size);
        EXPECT_FALSE(manager->isRenderable());
        EXPECT_TRUE(manager->getCommandBuffers().empty());
        EXPECT_TRUE(manager->getDrawingFences().empty());
        EXPECT_TRUE(manager->getDefaultRenderTargets().empty());
        EXPECT_EQ(surface_.getSwapchainCreateCount(), 0u);
    }
}

// Every swap chain image gets its own command buffer, fence and render target, so the three lists
// are as long as the image count. The fences must start signalled: a frame waits on its fence
// before recording, and on an unsignalled one that was never submitted the first wait would not
// end.
TEST_F(VulkanDrawingManagerTest, PreparedFramesStartWithSignalledFences) {
    initializeDevice();
    auto const manager = attachManager();
    manager->prepare({kWidth, kHeight});
    ASSERT_TRUE(manager->isRenderable());
    std::uint32_t const count = manager->getSwapChainImageCount();
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(manager->getCommandBuffers().size(), count);
    EXPECT_EQ(manager->getDrawingFences().size(), count);
    EXPECT_EQ(manager->getDefaultRenderTargets().size(), count);
    for (std::uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(manager->getFenceState(i), VK_SUCCESS) << i;
    }
    // A slot without a fence reads as signalled.
    EXPECT_EQ(manager->getFenceState(count), VK_SUCCESS);
    // Nothing has been submitted yet, so this wait can only succeed because of the initial
    // signalled state.
    EXPECT_EQ(manager->waitForDrawingFence(), VK_SUCCESS);
}

// The swap chain creation count shows whether a call rebuilt anything: it stays at 1 for the two
// calls that change nothing and becomes 2 for the new size. The null surface in these calls means
// to keep the current one.
TEST_F(VulkanDrawingManagerTest, UpdateSurfaceRebuildsOnlyForANewSurfaceOrSize) {
    initializeDevice();
    auto const manager = attachManager();
    manager->prepare({kWidth, kHeight});
    VkSwapchainKHR const first = manager->getSwapchain()->getSwapchain();
    VkSurfaceKHR const surface = device_->getSurface();

    // Nothing to do: no surface, or the surface the device was made with, at
    // the same size.
    manager->updateSurface(nullptr, {kWidth, kHeight});
    manager->updateSurface(&surface_, {kWidth, kHeight});
    EXPECT_EQ(surface_.getSwapchainCreateCount(), 1u);
    EXPECT_EQ(manager->getSwapchain()->getSwapchain(), first);
    EXPECT_TRUE(manager->isReady());

    // A new size on the same surface.
    manager->updateSurface(nullptr, {128u, 64u});
    EXPECT_TRUE(manager->isReady());
    EXPECT_EQ(device_->getSurface(), surface);
    EXPECT_EQ(surface_.getSwapchainCreateCount(), 2u);
    // The old swap chain was destroyed first, not retired.
    EXPECT_EQ(surface_.getLastOldSwapchain(), VK_NULL_HANDLE);
    EXPECT_EQ(manager->getSwapchain()->getSwapChainExtent().width, 128u);
    EXPECT_EQ(manager->getDefaultRenderTargets().at(0)->getWidth(), 128);
    EXPECT_EQ(manager->getCommandBuffers().size(), manager->getSwapChainImageCount());

    // Another native surface replaces the Vulkan surface.
    OffscreenSurface other;
    manager->updateSurface(&other, {128u, 64u});
    EXPECT_TRUE(manager->isReady());
    EXPECT_EQ(device_->getNativeSurface(), &other);
    // Both the Vulkan surface and the swap chain of the first native surface must be gone, and the
    // new one starts with its own counters.
    EXPECT_EQ(surface_.getLiveSurfaceCount(), 0u);
    EXPECT_EQ(surface_.getLiveSwapchainCount(), 0u);
    EXPECT_EQ(other.getLiveSurfaceCount(), 1u);
    EXPECT_EQ(other.getSwapchainCreateCount(), 1u);
    // The device still points at `other`, a local that ends with this body, before the fixture is
    // torn down. Releasing here destroys the Vulkan objects while their native surface still
    // exists.
    device_->release();
    EXPECT_EQ(other.getLiveSurfaceCount(), 0u);
    EXPECT_EQ(other.getLiveSwapchainCount(), 0u);
}

// Unlike updateSurface(), resize() replaces the swap chain through oldSwapchain and keeps what
// does not depend on the size. The command buffers and fences are compared by handle with the
// lists taken before the call.
TEST_F(VulkanDrawingManagerTest, ResizeKeepsCommandBuffersAndFences) {
    initializeDevice();
    auto const manager = attachManager();
    manager->prepare({kWidth, kHeight});
    auto const commandBuffers = manager->getCommandBuffers();
    auto const fences = manager->getDrawingFences();
    VkSwapchainKHR const first = manager->getSwapchain()->getSwapchain();

    manager->resize({100u, 50u});
    EXPECT_EQ(manager->getCommandBuffers(), commandBuffers);
    EXPECT_EQ(manager->getDrawingFences(), fences);
    EXPECT_EQ(surface_.getLastOldSwapchain(), first);
    EXPECT_EQ(surface_.getLiveSwapchainCount(), 1u);
    // The image index has to be 0 after the resize, so it cannot refer to a position in the old
    // chain.
    EXPECT_EQ(manager->getCurrentSwapchainIndex(), 0u);
    ASSERT_EQ(manager->getDefaultRenderTargets().size(), 3u);
    EXPECT_EQ(manager->getDefaultRenderTargets()[2]->getHeight(), 50);
}

TEST_F(VulkanDrawingManagerTest, RenderTargetLookups) {
    initializeDevice();
    auto const manager = attachManager();
    manager->prepare({kWidth, kHeight});
    // The view is a made-up address that serves only as a lookup key. A lookup that followed the
    // pointer would crash here.
    auto const* view = reinterpret_cast<varmo::graphics::view::IGraphicsView const*>(std::uintptr_t{0x40});

    // Index 0 stands for the default targets whatever the view is. Comparing addresses shows that
    // the same list is returned and not an equal copy.
    EXPECT_EQ(&manager->getRenderTargets(view, 0), &manager->getDefaultRenderTargets());
    EXPECT_EQ(manager->getRenderTargetCount(view, 0), 3u);
    for (auto const& lookup : std::vector<std::function<void()>>{
             [&] { manager->getRenderTargets(view, 1); },
             [&] { manager->getRenderTargetCount(view, 1); },
             [&] {
                 device_->getRenderTargetTexture(const_cast<varmo::graphics::view::IGraphicsView*>(view), 1);
             },
         }) {
        try {
            lookup();
            ADD_FAILURE() << "a view without additional targets was answered";
        } catch (std::out_of_range const& e) {
            // The text is compared exactly, including its two spaces, so all three lookups have to
            // fail with the same message.
            EXPECT_STREQ(e.what(), "map::at:  key not found");
        }
    }
}

}  // namespace
