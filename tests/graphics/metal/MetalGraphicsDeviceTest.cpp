/*
 * Exercises the Metal graphics device through the engine harness that the fixture builds anew for
 * each test. Sampler and texture creation are checked on the device alone, by comparing pointers
 * and descriptors. The render target and teardown tests first start the engine and render frames,
 * because their results depend on the current swapchain slot or on submitted GPU work. One test
 * builds a second device over its own layer to see when the resource manager's slot count is
 * fixed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "graphics/metal/MetalGraphicsTestSupport.h"
#include "varmo/base/time/Clock.h"
#include "support/TestRenderView.h"
#include "varmo/graphics/metal/MetalResourceManager.h"

namespace varmo::test::metal {
namespace {

using MetalGraphicsDeviceTest = MetalGraphicsTest;
using F = SamplerFilterType;
using W = SamplerWrapType;

// One request and what it must turn into: the first five fields are passed to the device, the last
// five are expected in the state's descriptor. There is no field for the r address mode, which is
// expected to equal t.
struct SamplerCase {
    F minFilter;
    F magFilter;
    W wrapS;
    W wrapT;
    bool mipmap;
    MTLSamplerMinMagFilter min;
    MTLSamplerMinMagFilter mag;
    MTLSamplerMipFilter mip;
    MTLSamplerAddressMode s;
    MTLSamplerAddressMode t;
};

TEST_F(MetalGraphicsDeviceTest, OneSamplerStatePerDescription) {
    // Each row must be a different description, since the final counts are compared with the
    // number of rows. With the mipmap flag off, the expected mip filter goes with the first half
    // of the min filter's name: NearestMipmapLinear expects a nearest mip filter, Linear a linear
    // one.
    std::vector<SamplerCase> const cases = {
        {F::NearestMipmapLinear, F::Linear, W::ClampToEdge, W::ClampToEdge, false, MTLSamplerMinMagFilterNearest,
         MTLSamplerMinMagFilterLinear, MTLSamplerMipFilterNearest, MTLSamplerAddressModeClampToEdge,
         MTLSamplerAddressModeClampToEdge},
        // The mipmap flag: base level only, and a state of its own.
        {F::NearestMipmapLinear, F::Linear, W::ClampToEdge, W::ClampToEdge, true, MTLSamplerMinMagFilterNearest,
         MTLSamplerMinMagFilterLinear, MTLSamplerMipFilterNotMipmapped, MTLSamplerAddressModeClampToEdge,
         MTLSamplerAddressModeClampToEdge},
        {F::NearestMipmapNearest, F::LinearMipmapNearest, W::Repeat, W::Repeat, false,
         MTLSamplerMinMagFilterNearest, MTLSamplerMinMagFilterLinear, MTLSamplerMipFilterNearest,
         MTLSamplerAddressModeRepeat, MTLSamplerAddressModeRepeat},
        {F::LinearMipmapLinear, F::Nearest, W::Repeat, W::ClampToEdge, false, MTLSamplerMinMagFilterLinear,
         MTLSamplerMinMagFilterNearest, MTLSamplerMipFilterLinear, MTLSamplerAddressModeRepeat,
         MTLSamplerAddressModeClampToEdge},
        {F::Linear, F::Linear, W::ClampToEdge, W::Repeat, false, MTLSamplerMinMagFilterLinear,
         MTLSamplerMinMagFilterLinear, MTLSamplerMipFilterLinear, MTLSamplerAddressModeClampToEdge,
         MTLSamplerAddressModeRepeat},
    };
    auto& device = *engine->device;
    // Raw addresses tell states apart only while the states are alive. The local `state` lets go
    // after each pass, so this relies on the device holding on to every state it made.
    std::set<MTLSamplerState const*> states;
    for (auto const& c : cases) {
        SCOPED_TRACE(SamplerType(c.minFilter, c.magFilter, c.wrapS, c.wrapT, c.mipmap).toKey());
        auto state = device.findOrCreateSamplerState(c.minFilter, c.magFilter, c.wrapS, c.wrapT, c.mipmap);
        ASSERT_TRUE(state);
        // Same arguments, same object: the second lookup must find the first state rather than
        // build an equal one.
        EXPECT_EQ(device.findOrCreateSamplerState(c.minFilter, c.magFilter, c.wrapS, c.wrapT, c.mipmap), state);
        states.insert(state.get());
        auto const& d = state->testDescriptor();
        EXPECT_EQ(d.minFilter(), c.min);
        EXPECT_EQ(d.magFilter(), c.mag);
        EXPECT_EQ(d.mipFilter(), c.mip);
        EXPECT_EQ(d.sAddressMode(), c.s);
        EXPECT_EQ(d.tAddressMode(), c.t);
        EXPECT_EQ(d.rAddressMode(), c.t);
        EXPECT_EQ(d.maxAnisotropy(), 1u);
        EXPECT_TRUE(d.normalizedCoordinates());
        EXPECT_EQ(d.lodMinClamp(), 0.0f);
        // The largest finite float, so the level of detail has no effective upper limit.
        EXPECT_EQ(d.lodMaxClamp(), 3.4028235e38f);
    }
    EXPECT_EQ(states.size(), cases.size());
    // Ten lookups over five rows leave five states, so neither the repeated lookups nor the
    // harness added one.
    EXPECT_EQ(device.getSamplerStateCount(), cases.size());
}

TEST_F(MetalGraphicsDeviceTest, CreateTexture2DMakesAnEmptyTextureWithTheSharedSampler) {
    auto& device = *engine->device;
    auto made = device.createTexture2D(64, 32, image::PixelFormat::RGBA8888, F::Linear, F::Nearest, W::Repeat,
                                       W::ClampToEdge, true, true, true);
    auto texture = std::dynamic_pointer_cast<MetalTexture2D>(made);
    ASSERT_TRUE(texture);
    // The 64 x 32 size and the RGBA8888 format passed above do not show in the result: there is no
    // Metal texture yet, the size reads 0 x 0 and the format Unknown.
    EXPECT_FALSE(texture->texture);
    EXPECT_EQ(texture->getWidth(), 0u);
    EXPECT_EQ(texture->getHeight(), 0u);
    EXPECT_EQ(texture->getPixelFormat(), image::PixelFormat::Unknown);
    EXPECT_TRUE(texture->getUseMipmap());
    EXPECT_TRUE(texture->isPerFrameStaging());
    // Pointer equality shows that the texture holds the device's shared state for this
    // description, not a private copy.
    EXPECT_EQ(texture->samplerState, device.findOrCreateSamplerState(F::Linear, F::Nearest, W::Repeat,
                                                                     W::ClampToEdge, true));
}

TEST_F(MetalGraphicsDeviceTest, OpenGlStyleOperationsAreEmpty) {
    auto& device = *engine->device;
    EXPECT_EQ(device.toString(), "MetalGraphicsDevice");
    EXPECT_FALSE(device.createRenderTarget2D(nullptr, device::RenderTargetDescriptor{}));
    EXPECT_FALSE(device.getShaderProgram("a", "b"));
    EXPECT_FALSE(device.getRenderingContext());
    EXPECT_FALSE(device.getDefaultRenderTarget());
    // The addresses are compared, not the contents: the device refers to the caller's info, which
    // therefore has to outlive it.
    EXPECT_EQ(&device.getInfo(), &engine->info);
    EXPECT_EQ(device.getDevice(), engine->mtlDevice);
    EXPECT_TRUE(device.isSupportRGB565());
    EXPECT_TRUE(device.isSupportRGBA4444());

    auto clone = std::dynamic_pointer_cast<MetalGraphicsDevice>(device.memberwiseClone());
    ASSERT_TRUE(clone);
    EXPECT_EQ(&clone->getInfo(), &engine->info);
    // A clone shares the info but comes without managers, so callers must not dereference either
    // one on a fresh clone.
    EXPECT_EQ(clone->getRenderingManager(), nullptr);
    EXPECT_EQ(clone->getResourceManager(), nullptr);
}

TEST_F(MetalGraphicsDeviceTest, ResourceManagerTakesTheDrawableCountOfItsMoment) {
    auto layer = std::make_shared<CAMetalLayer>();
    layer->setDevice(engine->mtlDevice);
    layer->setMaximumDrawableCount(2);
    // Declared before the device so that it is destroyed after it; the device keeps referring to
    // this object.
    device::GraphicsDeviceInfo info;
    info.deviceType = 3;
    info.metalDevice = engine->mtlDevice;
    info.metalLayer = layer;
    MetalGraphicsDevice device(info, nullptr);
    device.initialize();
    ASSERT_NE(device.getRenderingManager(), nullptr);
    ASSERT_NE(device.getResourceManager(), nullptr);
    // The slot count is taken from the layer during the device's initialize(), when the layer
    // still allows two drawables.
    EXPECT_EQ(device.getResourceManager()->getSlotCount(), 2u);

    // Initializing the rendering manager brings the swapchain to three images, but the resource
    // manager made earlier keeps its two slots.
    device.getRenderingManager()->initialize();
    EXPECT_EQ(device.getRenderingManager()->getSwapChainImageCount(), 3u);
    EXPECT_EQ(device.getResourceManager()->getSlotCount(), 2u);
}

TEST_F(MetalGraphicsDeviceTest, RenderTargetTextureIsTheOneOfTheCurrentSlot) {
    TestRenderView view("cycling");
    TestRenderView single("single");
    TestRenderView bare("bare");
    engine->start();
    MetalRenderTargetCreateInfo info;
    info.size = {64u, 64u};
    info.colorTextureCount = 3;
    auto cycling = manager().createTextureRenderTarget(&view, info, true);
    info.colorTextureCount = 1;
    auto one = manager().createTextureRenderTarget(&single, info, true);

    auto& device = *engine->device;
    EXPECT_FALSE(device.getRenderTargetTexture(&view, 0));
    // A view that never got a render target is not answered with null: the lookup throws.
    expectOutOfRange([&] { device.getRenderTargetTexture(&bare, 1); }, "map::at:  key not found");
    // This frame makes slot 0 current, so the loop renders only before checking slots 1 and 2.
    engine->render({screenView()});
    for (std::uint32_t slot : {0u, 1u, 2u}) {
        SCOPED_TRACE(slot);
        if (slot > 0) {
            engine->render({screenView()});
        }
        ASSERT_EQ(manager().getCurrentSwapchainIndex(), slot);
        EXPECT_EQ(device.getRenderTargetTexture(&view, 1), cycling->getColorTexture(slot));
        // A target with a single colour texture gives that one in every slot: at slot 2 the
        // cycling view yields texture 2, this one still texture 0.
        EXPECT_EQ(device.getRenderTargetTexture(&single, 1), one->getColorTexture(0));
    }
}

TEST_F(MetalGraphicsDeviceTest, UnprepareResourcesWaitsForTheGpuThenLetsGoOfDelayedBuffers) {
    // The idle wait's deadline is on the engine clock: frozen, the wait ends
    // only when the GPU is done, however slow the machine.
    struct FrozenClock {
        FrozenClock() { base::time::ManualClock::install(); }
        // Uninstalling in the destructor restores the clock however the test body ends, and before
        // the fixture destroys the engine.
        ~FrozenClock() { base::time::ManualClock::uninstall(); }
    } const frozen;
    engine->start();
    engine->render({screenView()});
    // Holding the command buffer keeps its status readable after the resources are released.
    auto frame = manager().getRenderCommandBuffer();
    std::weak_ptr<MTLBuffer> waiting;
    {
        auto buffer = engine->mtlDevice->newBufferWithLength(64, 0);
        // The weak pointer watches without owning. Once this scope ends the test has no strong
        // reference left, so expiry shows that the delayed deletion let go.
        waiting = buffer;
        engine->device->getResourceManager()->delayedDeleteBuffer(buffer, 1);
    }
    // No further frame is rendered, so the buffer's release must come from this call and not from
    // the delay running out over later frames.
    engine->device->unprepareResources();
    EXPECT_EQ(frame->status(), MTLCommandBufferStatusCompleted);
    EXPECT_TRUE(waiting.expired());
}

}  // namespace
}  // namespace varmo::test::metal
