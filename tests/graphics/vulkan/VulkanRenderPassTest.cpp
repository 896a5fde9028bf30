/*
 * Checks render area arithmetic, the clear values and operation lists of VulkanRenderPass, and the
 * way VulkanEffectTechnique spreads passes over its render passes. Render passes and techniques
 * are built with null arguments, so these tests cover only bookkeeping that needs no Vulkan
 * device. Passes and commands are test doubles that count calls to release, which shows how often
 * a removal lets go of them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "VulkanTechniqueSupport.h"
#include "support/LogCapture.h"
#include "varmo/graphics/effect/GraphicsCommandBase.h"
#include "varmo/graphics/vulkan/VulkanEffectTechnique.h"
#include "varmo/graphics/vulkan/VulkanRenderArea.h"
#include "varmo/graphics/vulkan/VulkanRenderPass.h"

namespace {

using varmo::base::toolkit::RectangleT;
using varmo::graphics::ClampRenderArea;
using varmo::graphics::FlippedViewport;
using varmo::graphics::IntersectRenderArea;
using varmo::graphics::effect::IEffectPass;
using varmo::graphics::effect::IGraphicsCommand;
using varmo::graphics::effect::VulkanEffectTechnique;
using varmo::graphics::effect::VulkanRenderPass;
using varmo::test::vulkan::TestVulkanPass;

// One viewport, the size of the target it is clamped to, and the area that should result.
struct AreaCase {
    RectangleT<int> viewport;
    int width;
    int height;
    VkRect2D expected;
};

// The offset is clamped to the target first, then the extent is cut to the space left after it: at
// offset 900 on a width of 1000, 500 becomes 100. The part hanging over the near edge is not taken
// off the extent, so y = -5 with height 50 gives 0 and 50, not 45.
TEST(VulkanRenderAreaTest, ViewportIsClampedSoThatOffsetPlusExtentStaysOnTheTarget) {
    AreaCase const cases[] = {
        // Partly off the left edge and far too wide.
        {{-10, 20, 5000, 300}, 1000, 800, {{0, 20}, {1000, 300}}},
        // Inside at its offset, but offset plus extent would pass both edges.
        {{900, 700, 500, 300}, 1000, 800, {{900, 700}, {100, 100}}},
        // Entirely right of the target: nothing remains of its width.
        {{1200, -5, 50, 50}, 1000, 800, {{1000, 0}, {0, 50}}},
        // Negative extents count as empty.
        {{0, 0, -4, -1}, 1000, 800, {{0, 0}, {0, 0}}},
        {{0, 0, 256, 256}, 256, 256, {{0, 0}, {256, 256}}},
    };
    for (auto const& c : cases) {
        VkRect2D const area = ClampRenderArea(c.viewport, c.width, c.height);
        EXPECT_EQ(area.offset.x, c.expected.offset.x) << c.viewport.x;
        EXPECT_EQ(area.offset.y, c.expected.offset.y) << c.viewport.x;
        EXPECT_EQ(area.extent.width, c.expected.extent.width) << c.viewport.x;
        EXPECT_EQ(area.extent.height, c.expected.extent.height) << c.viewport.x;
    }
}

TEST(VulkanRenderAreaTest, ViewportOfTheAreaIsFlippedAndClearsStayInsideTheArea) {
    // The viewport starts at the bottom edge, 20 + 300 = 320, and has a negative height, which
    // turns Vulkan's downward y axis upward.
    VkViewport const viewport = FlippedViewport({{0, 20}, {1000, 300}});
    EXPECT_EQ(viewport.x, 0.0f);
    EXPECT_EQ(viewport.y, 320.0f);
    EXPECT_EQ(viewport.width, 1000.0f);
    EXPECT_EQ(viewport.height, -300.0f);
    EXPECT_EQ(viewport.minDepth, 0.0f);
    EXPECT_EQ(viewport.maxDepth, 1.0f);

    VkRect2D const area{{0, 0}, {30, 30}};
    // The rectangle spans x 10 to 60 and y 10 to 50. Cut at 30 in both directions, it leaves 20 by
    // 20.
    VkRect2D const overlap = IntersectRenderArea({10, 10, 50, 40}, area);
    EXPECT_EQ(overlap.offset.x, 10);
    EXPECT_EQ(overlap.offset.y, 10);
    EXPECT_EQ(overlap.extent.width, 20u);
    EXPECT_EQ(overlap.extent.height, 20u);
    // Starts at x = 40, right of the area's edge at 30. The rows do overlap, but the height is
    // zeroed along with the width.
    VkRect2D const none = IntersectRenderArea({40, 0, 10, 10}, area);
    EXPECT_EQ(none.extent.width, 0u);
    EXPECT_EQ(none.extent.height, 0u);
}

// A command that counts its releases.
class CountingCommand : public varmo::base::object::ObjectBase<IGraphicsCommand> {
public:
    std::string const& getName() const override { return name; }
    std::int32_t getZOrder() const override { return zOrder; }
    void setZOrder(std::int32_t value) override { zOrder = value; }
    std::int32_t getRenderableCount() const override { return 0; }
    void prepareExecute() override {}
    std::int32_t execute() override { return 0; }
    void release() override { ++released; }
    bool isCommand() override { return true; }

    std::string name = "clear_color";
    std::int32_t zOrder = 0;
    // Raised by release, which frees nothing, so a test can still read the count after the
    // removal.
    int released = 0;
};

// Stencil is cut toward zero, not rounded: 1.9 gives 1 and 255.99 gives 255. Negative values must
// end at 0 explicitly, because converting a negative float such as -3 to an unsigned integer is
// undefined in C++.
TEST(VulkanRenderPassTest, ClearValuesComeFromTheElementsBytesAndTruncatedStencil) {
    struct StencilCase {
        float stencil;
        std::uint32_t expected;
    };
    StencilCase const cases[] = {{1.9f, 1u}, {0.0f, 0u}, {255.99f, 255u}, {-3.0f, 0u}};
    for (auto const& c : cases) {
        VulkanRenderPass pass(nullptr, nullptr);
        varmo::graphics::view::ClearBufferElements elements;
        elements.color = varmo::image::Color(static_cast<unsigned char>(255), 128, 0, 255);
        elements.depth = 0.25f;
        elements.stencil = c.stencil;
        pass.setClearBufferValues(elements);
        // Entry 0 holds the colour and entry 1 depth and stencil. VkClearValue is a union, so each
        // entry is read through one member only.
        VkClearValue const* values = pass.getClearValues();
        EXPECT_EQ(values[1].depthStencil.stencil, c.expected) << c.stencil;
        EXPECT_EQ(values[1].depthStencil.depth, 0.25f);
        EXPECT_EQ(values[0].color.float32[0], 1.0f);
        // Colour bytes are divided by 255, so 255 becomes exactly 1 and 128 becomes 128 / 255.
        EXPECT_EQ(values[0].color.float32[1], 128.0f / 255.0f);
        EXPECT_EQ(values[0].color.float32[2], 0.0f);
        EXPECT_EQ(values[0].color.float32[3], 1.0f);
    }
}

TEST(VulkanRenderPassTest, RemovingOperationsDropsEmptyNamesAndReleasesOnce) {
    VulkanRenderPass pass(nullptr, nullptr);
    auto first = std::make_shared<TestVulkanPass>("roads", 2, 0);
    auto second = std::make_shared<TestVulkanPass>("roads", 1, 0);
    auto command = std::make_shared<CountingCommand>();
    pass.addPass(first);
    pass.addPass(second);
    pass.addCommand(command);
    // Adding the same command twice keeps both entries, which makes four operations with the two
    // passes.
    pass.addCommand(command);
    ASSERT_EQ(pass.getOperations().size(), 4u);

    // One call removes both entries of the command but releases it once.
    pass.removeCommand(command);
    EXPECT_EQ(pass.getOperations().size(), 2u);
    EXPECT_EQ(command->released, 1);

    // Both passes share a name, so removing one must leave the other in the list under "roads".
    // After the second removal, asking for that name gives an empty list instead of an error.
    pass.removePass(first);
    ASSERT_EQ(pass.getPasses("roads").size(), 1u);
    EXPECT_EQ(pass.getPasses("roads")[0], second);
    pass.removePass(second);
    EXPECT_TRUE(pass.getPasses("roads").empty());
    EXPECT_TRUE(pass.getOperations().empty());
    EXPECT_EQ(first->released, 1);
    EXPECT_EQ(second->released, 1);
}

TEST(VulkanRenderPassTest, EmptyDescriptorQueueMakesNoCallAndLookupsOutsideTheListsThrow) {
    // No device at all: a Vulkan call would have nothing to call into.
    VulkanRenderPass pass(nullptr, nullptr);
    EXPECT_EQ(pass.getPendingWriteCount(), 0u);
    pass.executeUpdateDescriptorSets();
    EXPECT_EQ(pass.getPendingWriteCount(), 0u);

    EXPECT_THROW(pass.getPipeline(0), std::out_of_range);
    // A negative index has to be reported in the same way as one past the end.
    EXPECT_THROW(pass.getPipeline(-1), std::out_of_range);
    EXPECT_THROW(pass.getFramebuffer(0), std::out_of_range);
}

TEST(VulkanTechniqueTest, PassesAreFoundInTheFirstRenderPassThatHasTheName) {
    VulkanEffectTechnique technique(nullptr);
    technique.addRenderPass(std::make_shared<VulkanRenderPass>(nullptr, nullptr));
    technique.addRenderPass(std::make_shared<VulkanRenderPass>(nullptr, nullptr));
    auto later = std::make_shared<TestVulkanPass>("labels", 0, 0);
    // The pass goes into the second render pass, so the lookup by name has to go past the first
    // one, which has no pass of that name.
    technique.addPass(later, 1);
    ASSERT_EQ(technique.getPasses("labels").size(), 1u);
    EXPECT_EQ(technique.getPasses("labels")[0], later);
    EXPECT_TRUE(technique.getPasses("roads").empty());
    EXPECT_EQ(technique.getOperations(1).size(), 1u);
    // Two render passes make 0 and 1 the valid indices, so 2 is the first that throws, for lookup
    // and for adding.
    EXPECT_THROW(technique.getOperations(2), std::out_of_range);
    EXPECT_THROW(technique.addPass(later, 2), std::out_of_range);

    // Every render pass releases a removed pass.
    technique.removePass(later);
    // The count is 2 although only the second render pass held the pass, since the first one calls
    // release as well.
    EXPECT_EQ(later->released, 2);
    EXPECT_TRUE(technique.getPasses("labels").empty());
}

TEST(VulkanTechniqueTest, NoClearCommandWithoutARenderPassOnTheSwapChain) {
    varmo::test::LogCapture log;
    VulkanEffectTechnique technique(nullptr);
    auto offscreen = std::make_shared<VulkanRenderPass>(nullptr, nullptr);
    // The only render pass has target index 1 and so does not count as drawing into the swap
    // chain.
    offscreen->setRenderTargetIndex(1);
    technique.addRenderPass(offscreen);
    varmo::test::vulkan::TestVulkanView view;
    // Without a suitable render pass the call creates no command and logs the reason once.
    technique.addClearCommand(&view);
    EXPECT_FALSE(technique.getClearCommand());
    EXPECT_EQ(log.count("No render pass draws into the swap chain: the technique has no clear command."), 1u);

    // Releasing the technique also empties its list of render passes.
    technique.release();
    EXPECT_EQ(technique.getRenderPassCount(), 0u);
    EXPECT_EQ(technique.getRenderer(), nullptr);
}

}  // namespace
