/*
 * Checks that a render target built from textures reports their size and images, and that targets
 * built on swap chain images share what they should and leave the swap chain's images alone. The
 * first test needs no initialised device, since its images carry null handles. The two integration
 * tests go through a drawing manager, which is set on the device, initialised and then prepared
 * with a size before its default targets are read.
 */
#include <gtest/gtest.h>

#include <memory>

#include "VulkanDeviceFixture.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/vulkan/VulkanDrawingManager.h"
#include "varmo/graphics/vulkan/VulkanImage.h"
#include "varmo/graphics/vulkan/VulkanRenderTarget.h"
#include "varmo/graphics/vulkan/VulkanTextureBase.h"

namespace {

using varmo::graphics::VulkanDrawingManager;
using varmo::graphics::VulkanGraphicsDevice;
using varmo::graphics::VulkanImage;
using varmo::graphics::VulkanRenderTarget;
using varmo::graphics::texture::ITexture;
using varmo::graphics::texture::VulkanTextureBase;
using varmo::test::vulkan::VulkanDeviceFixture;

// A Vulkan texture that adopts an image, as render-target textures do.
class AdoptingTexture : public VulkanTextureBase<ITexture> {
public:
    // The image must not be null, because its extent and format are read here. Width and height
    // come from the extent and its depth is dropped, so a 40 by 30 by 1 image makes a 40 by 30
    // texture.
    AdoptingTexture(VulkanGraphicsDevice* device, std::shared_ptr<VulkanImage> image)
        : VulkanTextureBase<ITexture>(device) {
        // Size and format are read before the move below, which leaves the image parameter null.
        size_ = {image->getExtent().width, image->getExtent().height};
        format_ = image->getFormat();
        vulkanImage_ = std::move(image);
    }
    void upload(std::shared_ptr<varmo::image::ImageData const> const&) override {}
    void uploadPartially(std::shared_ptr<varmo::image::ImageData const> const&, unsigned, unsigned) override {
    }
    varmo::image::PixelFormat getPixelFormat() const override { return varmo::image::PixelFormat::RGBA8888; }
};

// A texture of another back end.
class ForeignTexture : public varmo::base::object::ObjectBase<ITexture> {
public:
    void upload(std::shared_ptr<varmo::image::ImageData const> const&) override {}
    void uploadPartially(std::shared_ptr<varmo::image::ImageData const> const&, unsigned, unsigned) override {
    }
    std::uint32_t getHandle() const override { return 7; }
    // The target built on this texture has to report this width, although the texture has no
    // Vulkan image behind it.
    std::uint32_t getWidth() const override { return 5; }
    std::uint32_t getHeight() const override { return 6; }
    void setUseMipmap(bool) override {}
    bool getUseMipmap() const override { return false; }
    varmo::image::PixelFormat getPixelFormat() const override { return varmo::image::PixelFormat::RGBA8888; }
};

// Images without Vulkan objects: the device is never initialised, so their
// release touches nothing.
std::shared_ptr<VulkanImage> handleFreeImage(VulkanGraphicsDevice* device, unsigned width, unsigned height,
                                             VkFormat format) {
    // The braces give the memory argument the type VkDeviceMemory; a bare VK_NULL_HANDLE forwarded
    // through make_shared would not carry it.
    return std::make_shared<VulkanImage>(device, VK_NULL_HANDLE, VK_NULL_HANDLE,
                                         VkDeviceMemory{VK_NULL_HANDLE}, format, VkExtent3D{width, height, 1},
                                         false);
}

TEST(VulkanRenderTargetTest, TexturesAndTheirImages) {
    varmo::graphics::device::GraphicsDeviceInfo info;
    // Declared ahead of the images, textures and targets that are given its address, so it is
    // destroyed after them.
    VulkanGraphicsDevice device({}, {}, {}, info, nullptr);
    auto const colorImage = handleFreeImage(&device, 40, 30, VK_FORMAT_R8G8B8A8_UNORM);
    auto const depthImage = handleFreeImage(&device, 40, 30, VK_FORMAT_D32_SFLOAT_S8_UINT);
    auto const color = std::make_shared<AdoptingTexture>(&device, colorImage);
    auto const depth = std::make_shared<AdoptingTexture>(&device, depthImage);

    VulkanRenderTarget target(color, depth, true);
    EXPECT_EQ(target.getWidth(), 40);
    EXPECT_EQ(target.getHeight(), 30);
    EXPECT_EQ(target.getColorTexture(0), color);
    // With a single colour texture the index does not select anything: 5 answers the same texture
    // as 0.
    EXPECT_EQ(target.getColorTexture(5), color);
    EXPECT_EQ(target.getDepthTexture(), depth);
    // Compares addresses, not values: both getters must answer a reference to the same stored
    // pointer.
    EXPECT_EQ(&target.getStencilTexture(), &target.getDepthTexture());
    EXPECT_EQ(target.getColorImage(), colorImage);
    EXPECT_EQ(target.getDepthStencilImage(), depthImage);
    EXPECT_EQ(target.getTarget(), 3553u);
    EXPECT_EQ(target.getHandle(), 0u);
    EXPECT_EQ(target.getRenderTargetScale(), 1.0f);
    target.setRenderTargetScale(0.5f);
    // Exact comparison works here because 0.5 has an exact binary form.
    EXPECT_EQ(target.getRenderTargetScale(), 0.5f);
    EXPECT_EQ(target.getName(), "");
    target.setName("bloom");
    EXPECT_EQ(target.getName(), "bloom");
    // setSize changes only the reported size. The colour image stays the one taken from the
    // texture, still 40 by 30.
    target.setSize(8, 9);
    EXPECT_EQ(target.getWidth(), 8);
    EXPECT_EQ(target.getColorImage(), colorImage);

    // resizeTarget takes its size from the new colour texture, so 64 by 16 replaces the 8 by 9 set
    // above, even though the depth texture passed along is still 40 by 30.
    auto const wider = std::make_shared<AdoptingTexture>(
        &device, handleFreeImage(&device, 64, 16, VK_FORMAT_R8G8B8A8_UNORM));
    target.resizeTarget(wider, depth, true);
    EXPECT_EQ(target.getWidth(), 64);
    EXPECT_EQ(target.getHeight(), 16);
    EXPECT_EQ(target.getColorImage(), wider->getVulkanImage());

    // A texture of another back end has no Vulkan image to give.
    VulkanRenderTarget foreign(std::make_shared<ForeignTexture>(), nullptr, true);
    // The size is available for a texture of any back end, whereas the image needs a Vulkan one.
    // The null depth texture likewise yields a null depth-stencil image.
    EXPECT_EQ(foreign.getWidth(), 5);
    EXPECT_FALSE(foreign.getColorImage());
    EXPECT_FALSE(foreign.getDepthStencilImage());
}

class VulkanRenderTargetIntegration : public VulkanDeviceFixture {};

TEST_F(VulkanRenderTargetIntegration, SwapChainTargetsAreImageBuilt) {
    initializeDevice();
    auto manager = std::make_shared<VulkanDrawingManager>(device_.get());
    device_->setDrawingManager(manager);
    manager->initialize();
    // The height given here is the one that each target must report below.
    manager->prepare({kWidth, 100u});
    auto const& targets = manager->getDefaultRenderTargets();
    // Fatal on a mismatch, since with an empty list the loop below would pass without checking
    // anything.
    ASSERT_EQ(targets.size(), 3u);
    for (auto const& target : targets) {
        EXPECT_EQ(target->getWidth(), static_cast<int>(kWidth));
        EXPECT_EQ(target->getHeight(), 100);
        // These targets are made from images directly, so there is no colour texture to answer.
        EXPECT_FALSE(target->getColorTexture(0));
        EXPECT_EQ(&target->getStencilTexture(), &target->getDepthTexture());
        EXPECT_EQ(target->getRenderTargetScale(), 1.0f);
        EXPECT_EQ(target->getColorImage()->getFormat(), manager->getSwapchain()->getFormat());
        // The memory behind a swap chain image belongs to the swap chain, so the wrapper holds
        // none. The depth-stencil image, checked below, does have memory of its own.
        EXPECT_EQ(target->getColorImage()->getMemory(), VK_NULL_HANDLE);
        // One depth-stencil image serves every target.
        EXPECT_EQ(target->getDepthStencilImage(), targets[0]->getDepthStencilImage());
        EXPECT_EQ(target->getDepthStencilImage()->getFormat(), VK_FORMAT_D32_SFLOAT_S8_UINT);
        EXPECT_NE(target->getDepthStencilImage()->getMemory(), VK_NULL_HANDLE);
    }
}

TEST_F(VulkanRenderTargetIntegration, AWrapperOfASwapChainImageDestroysOnlyItsView) {
    initializeDevice();
    auto manager = std::make_shared<VulkanDrawingManager>(device_.get());
    device_->setDrawingManager(manager);
    manager->initialize();
    manager->prepare({kWidth, kHeight});
    // Only the raw handle is copied; the swap chain goes on owning the image.
    VkImage const image = manager->getDefaultRenderTargets().at(1)->getColorImage()->getImage();
    VkDevice const device = device_->getVkDevice();

    // Each call creates a new view that the caller must see destroyed. The check inside is
    // non-fatal because gtest's ASSERT macros cannot be used in a lambda that returns a value.
    auto makeView = [&] {
        VkImageViewCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        info.image = image;
        info.viewType = VK_IMAGE_VIEW_TYPE_2D;
        info.format = manager->getSwapchain()->getFormat();
        info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        VkImageView view = VK_NULL_HANDLE;
        EXPECT_EQ(vkCreateImageView(device, &info, nullptr, &view), VK_SUCCESS);
        return view;
    };
    // The wrapper takes over the view made here, while the null memory leaves it nothing to free
    // for the image.
    auto wrapper = std::make_shared<VulkanImage>(
        device_.get(), image, makeView(), VkDeviceMemory{VK_NULL_HANDLE},
        manager->getSwapchain()->getFormat(), VkExtent3D{kWidth, kHeight, 1}, false);
    // Drops the only reference, so the wrapper's destruction happens here, before the second view
    // is made.
    wrapper.reset();
    // The image is still the swap chain's: a new view on it is valid, and the
    // swap chain later destroys it without complaint.
    VkImageView const again = makeView();
    EXPECT_NE(again, VK_NULL_HANDLE);
    // No wrapper holds this second view, so it has to be destroyed by hand while the device still
    // exists.
    vkDestroyImageView(device, again, nullptr);
}

}  // namespace
