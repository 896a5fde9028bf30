/*
 * Exercises RenderTargetManager on a real OpenGL ES device supplied by RenderViewRig. The fixture
 * starts the rig and builds a manager of its own on the rig's device; the tests then create
 * targets by position, replace, scale and resize them. Results are checked through the reported
 * sizes and object identity, and in places by asking OpenGL ES for the framebuffer status or
 * reading pixels back. The last test uses the manager that belongs to the rig's view, to see that
 * a viewport change reaches its targets.
 */
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <memory>
#include <string>

#include "support/OutsideService.h"
#include "varmo/graphics/device/IRenderingContext.h"
#include "varmo/graphics/texture/ITexture.h"
#include "varmo/graphics/view/RenderTargetManager.h"
#include "varmo/graphics/view/Viewport.h"
#include "view/RenderViewRig.h"

namespace varmo::test::view {
namespace {

using varmo::graphics::view::RenderTargetManager;
using varmo::graphics::view::RenderTargetSamplerInfo;
using varmo::graphics::view::Viewport;
using Rectangle = base::toolkit::RectangleT<int>;

RenderTargetSamplerInfo const kNearest{varmo::graphics::SamplerFilterType::Nearest, varmo::graphics::SamplerFilterType::Nearest,
                                       varmo::graphics::SamplerWrapType::ClampToEdge,
                                       varmo::graphics::SamplerWrapType::ClampToEdge};

class RenderTargetManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!rig.start(why)) {
            VARMO_SERVICE_MISSING("OpenGL ES", why);
        }
        manager = std::make_shared<RenderTargetManager>("map", rig.device.get());
    }
    // This also runs when SetUp stopped early, in which case there is no manager yet. A test may
    // already have released the manager itself, so release() has to tolerate a second call.
    void TearDown() override {
        if (manager) {
            manager->release();
        }
    }
    // The target is bound and its framebuffer complete.
    ::testing::AssertionResult complete(std::shared_ptr<varmo::graphics::device::IRenderTarget> const& target) {
        // glCheckFramebufferStatus reports on whichever framebuffer is bound, so the target must
        // be bound first. It stays bound afterwards, and the resize test relies on that for its
        // clear.
        rig.device->getRenderingContext()->bindRenderTarget(target);
        GLenum const status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status == GL_FRAMEBUFFER_COMPLETE) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "framebuffer status " << status;
    }

    // The manager holds a plain pointer to the rig's device. Members are destroyed in reverse
    // order, so the rig must stay declared before the manager to outlive it.
    RenderViewRig rig;
    std::shared_ptr<RenderTargetManager> manager;
};

TEST_F(RenderTargetManagerTest, HoldsAtMostTwentyFiveTargetsByIndex) {
    Viewport const viewport(Rectangle(0, 0, 16, 8));
    for (int i = 0; i < 25; ++i) {
        ASSERT_NE(manager->createScreenRenderTarget(viewport, kNearest), nullptr) << i;
    }
    // Positions 0 to 24 are taken, so a further request returns null and leaves the count at 25
    // instead of throwing or replacing an entry.
    EXPECT_EQ(manager->createScreenRenderTarget(viewport, kNearest), nullptr);
    EXPECT_EQ(manager->getScreenRenderTargetCount(), 25u);
    EXPECT_NE(manager->getScreenRenderTarget(24), nullptr);
    EXPECT_EQ(manager->getScreenRenderTarget(25), nullptr);
    EXPECT_TRUE(manager->screenRenderTargetExists(24));
    EXPECT_FALSE(manager->screenRenderTargetExists(25));
    manager->release();
    EXPECT_EQ(manager->getScreenRenderTargetCount(), 0u);
    EXPECT_EQ(manager->getScreenRenderTarget(0), nullptr);
}

// A technique built again asks for its targets by position: alike entries
// are kept, others replaced in place, and only positions past the end grow
// the list.
TEST_F(RenderTargetManagerTest, ProvidedTargetsAreKeptReplacedOrAppendedByPosition) {
    Viewport const viewport(Rectangle(0, 0, 16, 8));
    RenderTargetSamplerInfo const linear{varmo::graphics::SamplerFilterType::Linear,
                                         varmo::graphics::SamplerFilterType::Linear,
                                         varmo::graphics::SamplerWrapType::ClampToEdge,
                                         varmo::graphics::SamplerWrapType::ClampToEdge};
    auto const first = manager->provideScreenRenderTarget(0, viewport, kNearest);
    auto const second = manager->provideScreenRenderTarget(1, viewport, kNearest);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(manager->getScreenRenderTargetCount(), 2u);

    EXPECT_EQ(manager->provideScreenRenderTarget(0, viewport, kNearest), first);
    // Only the filter differs from the entry at position 1, and that is enough to replace it.
    // `second` still holds the old target, so the new one cannot reuse its address and the
    // inequality below is meaningful.
    auto const replaced = manager->provideScreenRenderTarget(1, viewport, linear);
    ASSERT_NE(replaced, nullptr);
    EXPECT_NE(replaced, second);
    EXPECT_EQ(manager->getScreenRenderTarget(1), replaced);
    EXPECT_EQ(manager->getScreenRenderTargetCount(), 2u);
    EXPECT_TRUE(complete(replaced));
    // The replacement is what the position samples like from now on.
    EXPECT_EQ(manager->provideScreenRenderTarget(1, viewport, linear), replaced);

    // Positions 0 and 1 are filled already. Each request here names the position just past the
    // end, which appends one target until the list is full.
    for (std::size_t i = 2; i < RenderTargetManager::kMaxTargets; ++i) {
        ASSERT_NE(manager->provideScreenRenderTarget(i, viewport, kNearest), nullptr) << i;
    }
    EXPECT_EQ(manager->provideScreenRenderTarget(RenderTargetManager::kMaxTargets, viewport, kNearest), nullptr);
    EXPECT_EQ(manager->getScreenRenderTargetCount(), RenderTargetManager::kMaxTargets);
}

TEST_F(RenderTargetManagerTest, ScalesNewTargetsAndTruncatesTheirSize) {
    // No target exists yet, so asking for position 0 gives the manager's own scale, which starts
    // at 1 and is then changed to 0.5.
    EXPECT_EQ(manager->getRenderTargetScale(0), 1.0f);
    manager->setRenderTargetScale(0.5f);
    EXPECT_EQ(manager->getRenderTargetScale(0), 0.5f);
    auto const target = manager->createScreenRenderTarget(Viewport(Rectangle(7, 9, 301, 200)), kNearest);
    ASSERT_NE(target, nullptr);
    // 301 * 0.5 = 150.5 is cut to 150, not rounded up. The manager's viewport keeps the unscaled
    // 301 by 200.
    EXPECT_EQ(target->getWidth(), 150);
    EXPECT_EQ(target->getHeight(), 100);
    EXPECT_EQ(target->getColorTexture(0)->getWidth(), 150u);
    EXPECT_EQ(manager->getViewport().getRectangle(), Rectangle(7, 9, 301, 200));
    EXPECT_TRUE(complete(target));

    // A target's own scale is the one it was told, not the manager's.
    manager->setRenderTargetScale(0, 0.25f);
    EXPECT_EQ(manager->getRenderTargetScale(0), 0.25f);
    // Position 1 has no target, so the manager's scale of 0.5 is returned even though position 0
    // now has its own.
    EXPECT_EQ(manager->getRenderTargetScale(1), 0.5f);
    // There is no target at position 3 either; the call just has to return without an error.
    manager->setRenderTargetScale(3, 2.0f);
}

TEST_F(RenderTargetManagerTest, ResizeSkipsTheDefaultTargetAndGivesItTheViewSize) {
    auto const full = manager->createScreenRenderTarget(Viewport(Rectangle(0, 0, 32, 24)), kNearest);
    auto const screen = manager->createDefaultScreenRenderTarget();
    auto const half = manager->createScreenRenderTarget(Viewport(Rectangle(0, 0, 32, 24)), kNearest);
    ASSERT_EQ(screen, rig.screen);
    // This target keeps its own scale through the resize: a 40 by 30 viewport gives it 20 by 15,
    // while the unscaled target gets the full size.
    half->setRenderTargetScale(0.5f);
    // Kept for comparison after the resize, since the default target belongs to the device and its
    // texture must not be recreated by the manager.
    auto const screenTexture = rig.screen->getColorTexture(0);

    Viewport const resized(Rectangle(4, 2, 40, 30));
    manager->resizeRenderTarget(resized);

    EXPECT_EQ(full->getWidth(), 40);
    EXPECT_EQ(full->getHeight(), 30);
    EXPECT_EQ(half->getWidth(), 20);
    EXPECT_EQ(half->getHeight(), 15);
    EXPECT_EQ(manager->getViewport().getRectangle(), Rectangle(4, 2, 40, 30));
    // The device's own target kept its texture and took the device view size.
    EXPECT_EQ(rig.screen->getColorTexture(0), screenTexture);
    EXPECT_EQ(rig.screen->getWidth(), RenderViewRig::kWidth);
    EXPECT_EQ(rig.screen->getHeight(), RenderViewRig::kHeight);

    // The resized targets draw and read back at their new size.
    for (auto const& target : {full, half}) {
        // Besides checking the framebuffer, this binds the target, so the clear that follows draws
        // into it.
        ASSERT_TRUE(complete(target));
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        auto const image = rig.readBack(target);
        EXPECT_EQ(image->getWidth(), static_cast<unsigned>(target->getWidth()));
        // The last column and row lie outside the old area for the full-size target, so a green
        // pixel there shows that the storage really grew.
        EXPECT_EQ(gles::pixelAt(*image, target->getWidth() - 1, target->getHeight() - 1),
                  (gles::Rgba{0, 255, 0, 255}));
    }
}

TEST_F(RenderTargetManagerTest, TheViewResizesItsTargetsWithItsViewport) {
    auto const& view = rig.view;
    view->setViewport(Rectangle(0, 0, 32, 24));
    auto const targets = view->getRenderTargetManager();
    auto const target = targets->createScreenRenderTarget(view->getViewport(), kNearest);
    // Nothing calls resizeRenderTarget here: setting the viewport on the view must be enough to
    // resize a target made earlier.
    view->setViewport(Rectangle(0, 0, 48, 40));
    EXPECT_EQ(target->getWidth(), 48);
    EXPECT_EQ(target->getHeight(), 40);
    EXPECT_TRUE(complete(target));
}

}  // namespace
}  // namespace varmo::test::view
