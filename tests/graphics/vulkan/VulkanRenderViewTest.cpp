/*
 * Checks that a new viewport size makes a render view replace its additional render targets with
 * ones of that size. The fixture builds the view on top of a temporary asset directory and takes
 * it down before the base fixture goes. The test first changes the viewport with no additional
 * targets, then registers a set for the view and changes it again.
 */
#include <gtest/gtest.h>

#include <memory>

#include "VulkanTechniqueFixture.h"
#include "support/ScopedTempDir.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/geometry/factory/GeometryFactory.h"
#include "varmo/graphics/vulkan/VulkanDrawingManager.h"
#include "varmo/graphics/vulkan/VulkanEffectTechnique.h"
#include "varmo/graphics/vulkan/VulkanRenderTarget.h"
#include "varmo/view/RenderView.h"
#include "varmo/view/factory/RenderViewFactory.h"

namespace {

using varmo::graphics::RenderTargetCreateInfo;
using varmo::graphics::effect::VulkanEffectTechnique;
using Rectangle = varmo::base::toolkit::RectangleT<int>;

// A render view drawn by the Vulkan device on lavapipe.
class VulkanRenderViewIntegration : public varmo::test::vulkan::VulkanTechniqueFixture {
protected:
    void SetUp() override {
        VulkanTechniqueFixture::SetUp();
        // Returning early leaves view_ null, which TearDown tests for.
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        assets_ = std::make_shared<varmo::content::asset::AssetManager>();
        assets_->setRootPath(dir_.path());
        assets_->setDocumentDirectoryPath(dir_.path());
        assets_->setCacheDirectoryPath(dir_.path());
        view_ = varmo::view::factory::CreateRenderView(
            "map", device_.get(), varmo::content::ContentManagerOption{2, 1, 1, 16, 0, 0, 0, 1}, nullptr,
            assets_, varmo::geometry::factory::CreateRenderViewScene());
        view_->initialize();
    }
    void TearDown() override {
        if (view_) {
            // The GPU must be done with the targets before they are removed, and the view must
            // still exist at that point because its address is their key.
            manager().waitForIdle();
            manager().removeAdditionalRenderTargets(view_.get());
            view_->release();
            view_.reset();
        }
        VulkanTechniqueFixture::TearDown();
    }

    // Declared before the asset manager and the view, so the directory is removed after both are
    // destroyed.
    varmo::test::ScopedTempDir dir_{"varmo-vulkan-view"};
    std::shared_ptr<varmo::content::asset::AssetManager> assets_;
    std::shared_ptr<varmo::view::RenderView> view_;
};

TEST_F(VulkanRenderViewIntegration, AViewportChangeRebuildsTheViewsAdditionalTargets) {
    EXPECT_EQ(view_->getRenderTargetManager(), nullptr);
    ASSERT_NE(std::dynamic_pointer_cast<VulkanEffectTechnique>(view_->getEffectTechnique()), nullptr);
    // Without additional targets a viewport change leaves the manager alone.
    view_->setViewport(Rectangle(0, 0, static_cast<int>(kWidth), static_cast<int>(kHeight)));
    EXPECT_TRUE(manager().isRenderable());
    EXPECT_FALSE(manager().existAdditionalRenderTargets(view_.get()));

    RenderTargetCreateInfo set;
    set.index = 1;
    // One target for each swap chain image.
    set.count = static_cast<std::int32_t>(imageCount());
    set.size = {kWidth, kHeight};
    set.format = VK_FORMAT_R8G8B8A8_UNORM;
    manager().createTextureRenderTarget(view_.get(), set, true);
    // Fatal, because the lookup below relies on the list being there.
    ASSERT_TRUE(manager().existAdditionalRenderTargets(view_.get()));
    // The lists are kept by target index; index 0 names the swap chain's.
    auto const before = manager().getAdditionalRenderTargets(view_.get()).at(1).at(0);

    view_->setViewport(Rectangle(0, 0, 200, 120));
    EXPECT_TRUE(manager().isRenderable());
    // Index 1 was the only one created, yet two lists are expected, as position 0 is taken up too.
    auto const& sets = manager().getAdditionalRenderTargets(view_.get());
    ASSERT_EQ(sets.size(), 2u);
    ASSERT_EQ(sets[1].size(), static_cast<std::size_t>(imageCount()));
    // The earlier target was copied out by value, so it still names the old one after the rebuild.
    EXPECT_NE(sets[1].front(), before);
    for (auto const& target : sets[1]) {
        EXPECT_EQ(target->getWidth(), 200);
        EXPECT_EQ(target->getHeight(), 120);
    }
    EXPECT_EQ(view_->getVirtualViewport().getRectangle(), Rectangle(0, 0, 200, 120));
}

}  // namespace
