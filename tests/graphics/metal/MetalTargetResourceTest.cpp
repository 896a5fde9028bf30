/*
 * Checks who owns render target textures and how long Metal buffers live. One target kind takes
 * its colour from the layer's current drawable, the other from a fixed list of textures handed to
 * it. A further test covers a wrapper around an existing texture, and the last one follows buffers
 * through the per-slot lists of the resource manager, where a buffer stays alive until its own
 * slot is released or everything is cleared.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "graphics/metal/MetalGraphicsTestSupport.h"
#include "varmo/graphics/metal/MetalResourceManager.h"

namespace varmo::test::metal {
namespace {

using MetalRenderTargetTest = MetalGraphicsTest;

// The default target is read only after `engine->start()`, which has to run first. Its colour
// changes with each acquired drawable, so a texture taken from it must not be kept across
// `acquireNextDrawable`.
TEST_F(MetalRenderTargetTest, DrawableBackedTargetFollowsItsLayer) {
    engine->start();
    auto const& target = manager().getDefaultRenderTarget();
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->isDrawableBacked());
    EXPECT_EQ(target->getTargetCount(), 3u);
    EXPECT_EQ(target->getTarget(), 3553u);
    EXPECT_EQ(target->getHandle(), 0u);
    EXPECT_FLOAT_EQ(target->getRenderTargetScale(), 1.0f);
    EXPECT_EQ(target->getWidth(), 800);
    EXPECT_EQ(target->getHeight(), 600);

    // Whatever the slot, the colour is the current drawable's texture.
    ASSERT_TRUE(target->getCurrentDrawable());
    EXPECT_EQ(target->getMTLColorTexture(2), target->getCurrentDrawable()->texture());
    // A copy, so it still refers to the first drawable after the target has moved on to the next.
    auto const before = target->getCurrentDrawable();
    target->acquireNextDrawable();
    EXPECT_NE(target->getCurrentDrawable(), before);
    EXPECT_EQ(target->getMTLColorTexture(0), target->getCurrentDrawable()->texture());

    // One texture is both depth and stencil attachment.
    EXPECT_EQ(target->getDepthTexture(), target->getStencilTexture());
    ASSERT_TRUE(target->getMTLDepthStencilTexture());
    EXPECT_EQ(target->getMTLDepthStencilTexture()->pixelFormat(), MTLPixelFormatDepth32Float_Stencil8);
    // There is no list of wrapped colour textures behind a drawable, so even index 0 is out of
    // range here, although `getMTLColorTexture` answers for any slot asked above.
    expectOutOfRange([&] { target->getColorTexture(0); }, "vector");

    engine->updateViewSize({640u, 480u});
    // The same target object takes the new size, so references to it stay usable across a resize.
    EXPECT_EQ(target->getWidth(), 640);
    EXPECT_EQ(target->getHeight(), 480);
}

// Here the index does matter: each one selects its own texture from the list, and index 3 is one
// past the end of three.
TEST_F(MetalRenderTargetTest, TextureBackedTargetCyclesThroughItsColourTextures) {
    // A target needs at least one colour texture, and an empty list already fails in the
    // constructor.
    expectOutOfRange([] { MetalRenderTarget({}, nullptr); }, "vector");

    std::vector<std::shared_ptr<texture::ITexture>> colors;
    for (int i = 0; i < 3; ++i) {
        colors.push_back(std::make_shared<MetalTexture2D>(engine->device.get(), colorTexture(), nullptr, false));
    }
    // A colour texture can stand in for the depth one because only the identity of the wrapped
    // texture is compared.
    auto depth = std::make_shared<MetalTexture2D>(engine->device.get(), colorTexture(), nullptr, false);
    MetalRenderTarget target(colors, depth);
    EXPECT_FALSE(target.isDrawableBacked());
    EXPECT_EQ(target.getTargetCount(), 3u);
    EXPECT_FLOAT_EQ(target.getRenderTargetScale(), 1.0f);
    EXPECT_EQ(target.getTarget(), 3553u);
    EXPECT_EQ(target.getHandle(), 0u);
    EXPECT_EQ(target.getColorTexture(1), colors[1]);
    EXPECT_EQ(target.getMTLColorTexture(2), std::static_pointer_cast<MetalTexture2D>(colors[2])->texture);
    EXPECT_EQ(target.getMTLDepthStencilTexture(), depth->texture);
    expectOutOfRange([&] { target.getColorTexture(3); }, "vector");
    expectOutOfRange([&] { target.getMTLColorTexture(3); }, "vector");

    target.setSize(64, 32);
    EXPECT_EQ(target.getWidth(), 64);
    EXPECT_EQ(target.getHeight(), 32);
    // Release empties the colour list, so index 0, valid until now, goes out of range.
    target.release();
    expectOutOfRange([&] { target.getColorTexture(0); }, "vector");
}

// Size and format describe the last uploaded image and not the wrapped texture. The texture is 32
// by 8, yet the wrapper reports 0 by 0 and an unknown format, so callers must not size anything
// from a wrapper that had no upload.
TEST_F(MetalRenderTargetTest, WrappedTextureReportsNoImageUntilAnUpload) {
    auto metal = colorTexture(32, 8);
    auto sampler = engine->device->findOrCreateSamplerState(SamplerFilterType::Linear, SamplerFilterType::Linear,
                                                            SamplerWrapType::ClampToEdge,
                                                            SamplerWrapType::ClampToEdge, false);
    MetalTexture2D texture(engine->device.get(), metal, sampler, false);
    EXPECT_EQ(texture.texture, metal);
    EXPECT_EQ(texture.samplerState, sampler);
    EXPECT_EQ(texture.getWidth(), 0u);
    EXPECT_EQ(texture.getHeight(), 0u);
    EXPECT_EQ(texture.getPixelFormat(), image::PixelFormat::Unknown);
    EXPECT_EQ(texture.getHandle(), 0u);
    EXPECT_EQ(texture.getGraphicsDevice(), engine->device.get());
    EXPECT_FALSE(texture.isPerFrameStaging());
}

TEST(MetalResourceManagerTest, BuffersWaitUntilTheirSlotComesBack) {
    auto device = createSystemDefaultDevice();
    MetalResourceManager manager(3);
    // Weak pointers watch the buffers without owning them, so `expired` tells exactly when the
    // manager let go.
    std::weak_ptr<MTLBuffer> inSlot0;
    std::weak_ptr<MTLBuffer> inSlot2;
    {
        // The inner scope ends the local ownership. Without it, `a` and `b` would keep the buffers
        // alive and the expiry checks could not succeed.
        auto a = device->newBufferWithLength(16, 0);
        auto b = device->newBufferWithLength(16, 0);
        inSlot0 = a;
        inSlot2 = b;
        manager.delayedDeleteBuffer(a, 0);
        manager.delayedDeleteBuffer(b, 2);
    }
    EXPECT_EQ(manager.getBufferCount(2), 1u);
    manager.autoReleaseResources(0);
    EXPECT_TRUE(inSlot0.expired());
    // Releasing slot 1 must leave the buffer of slot 2 alone, since work recorded for that slot
    // may still use it.
    manager.autoReleaseResources(1);
    EXPECT_FALSE(inSlot2.expired());
    manager.autoReleaseResources(2);
    EXPECT_TRUE(inSlot2.expired());

    // A slot past the lists made at construction still waits for its turn.
    std::weak_ptr<MTLBuffer> inSlot4;
    {
        auto c = device->newBufferWithLength(16, 0);
        inSlot4 = c;
        manager.delayedDeleteBuffer(c, 4);
    }
    // Slot 4 needs lists 0 to 4, so the count grows from three to five.
    EXPECT_EQ(manager.getSlotCount(), 5u);
    // No list exists for slot 7, and releasing it must not touch the buffer waiting in slot 4.
    manager.autoReleaseResources(7);
    EXPECT_FALSE(inSlot4.expired());

    std::weak_ptr<MTLBuffer> inSlot1;
    {
        auto d = device->newBufferWithLength(16, 0);
        inSlot1 = d;
        manager.delayedDeleteBuffer(d, 1);
    }
    // Clearing ignores the slots: buffers in 1 and 4 go at once, without waiting for their turn.
    manager.clearResources();
    EXPECT_TRUE(inSlot4.expired());
    EXPECT_TRUE(inSlot1.expired());
}

}  // namespace
}  // namespace varmo::test::metal
