/*
 * Checks how a layer hands out drawables, takes them back and turns a presented one into a
 * readable image. A frame passes through nextDrawable, a render pass that clears its texture,
 * presentDrawable and commit; the layer's image and counters change only when the timeline runs
 * that buffer. The concurrency tests pause the timeline or install a manual clock so that the
 * drawables run out at a known point. One test outside the fixture covers the switch that decides
 * whether a presenting device can be created.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

#include "platform/metal/MetalTestSupport.h"
#include "support/ScopedTempDir.h"
#include "varmo/base/time/Clock.h"

namespace varmo::test::metal {
namespace {

using namespace std::chrono_literals;

// Gives each test a layer of 4 by 2 pixels on the fixture's device. The base SetUp has to run
// first because it creates that device.
class MetalLayerTest : public MetalTest {
protected:
    void SetUp() override {
        MetalTest::SetUp();
        layer = std::make_shared<CAMetalLayer>();
        layer->setDevice(device);
        layer->setDrawableSize({4, 2});
    }

    // Clears the drawable to (1, 0.5, 0, 1) and presents it.
    std::shared_ptr<MTLCommandBuffer> presentCleared(std::shared_ptr<CAMetalDrawable> const& drawable) {
        auto cb = renderQueue->commandBuffer();
        MTLRenderPassDescriptor d;
        d.colorAttachments()[0].setTexture(drawable->texture());
        d.colorAttachments()[0].setLoadAction(MTLLoadActionClear);
        d.colorAttachments()[0].setClearColor(MTLClearColorMake(1.0, 0.5, 0.0, 1.0));
        cb->renderCommandEncoderWithDescriptor(d)->endEncoding();
        // The present is recorded after the pass has ended, and the buffer is returned uncommitted
        // so that callers choose between waiting for it and leaving it to the timeline.
        cb->presentDrawable(drawable);
        return cb;
    }

    // Presents a fresh drawable, committed but left to the timeline.
    void presentNext() {
        auto drawable = layer->nextDrawable();
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_NE(drawable, nullptr);
        // The local reference ends here, but the drawable stays in use until its presentation has
        // run, which the pacing tests rely on.
        presentCleared(drawable)->commit();
    }

    std::shared_ptr<CAMetalLayer> layer;
};

TEST_F(MetalLayerTest, DefaultsAreThoseOfThePlatform) {
    CAMetalLayer fresh;
    EXPECT_EQ(fresh.maximumDrawableCount(), 3u);
    EXPECT_EQ(fresh.pixelFormat(), MTLPixelFormatBGRA8Unorm);
    EXPECT_EQ(fresh.nextDrawableTimeout(), 1s);
    EXPECT_EQ(fresh.device(), nullptr);
    EXPECT_EQ(fresh.nextDrawable(), nullptr);  // no device
}

// Present turns the drawable's BGRA pixels into the layer's RGBA image.
TEST(MetalPresentingDevice, OnlyTheEnabledRecordingDeviceStandsInForAScreen) {
    struct Case {
        char const* environment;  // null: unset
        std::optional<bool> choice;
        bool present;
    };
    // An explicit choice wins over the environment: "record" with false gives no device, and
    // "other" with true gives one. Without a choice only the exact text "record" enables it, so
    // "Record", "recorded" and the empty string do not.
    Case const cases[] = {
        {nullptr, std::nullopt, false},   {"record", std::nullopt, true}, {"Record", std::nullopt, false},
        {"", std::nullopt, false},        {"recorded", std::nullopt, false}, {nullptr, true, true},
        {"record", false, false},         {"other", true, true},
    };
    for (Case const& c : cases) {
        if (c.environment != nullptr) {
            setenv("VARMO_METAL_LAYER", c.environment, 1);
        } else {
            unsetenv("VARMO_METAL_LAYER");
        }
        setRecordingDeviceEnabled(c.choice);
        std::string const label = std::string(c.environment ? c.environment : "(unset)") + " / " +
                                  (c.choice ? (*c.choice ? "on" : "off") : "environment");
        EXPECT_EQ(recordingDeviceEnabled(), c.present) << label;
        auto const device = createPresentingDevice();
        EXPECT_EQ(device != nullptr, c.present) << label;
        // The plain default device is there whatever the choice.
        EXPECT_NE(createSystemDefaultDevice(), nullptr) << label;
    }
    // The environment variable belongs to the whole process, and the choice is set outside any
    // fixture, so both are put back to unset for the tests that follow.
    unsetenv("VARMO_METAL_LAYER");
    setRecordingDeviceEnabled(std::nullopt);
}

TEST_F(MetalLayerTest, PresentFillsTheLastPresentedImageAsRgba) {
    EXPECT_EQ(layer->lastPresentedImage(), nullptr);
    auto drawable = layer->nextDrawable();
    ASSERT_NE(drawable, nullptr);
    EXPECT_EQ(drawable->texture()->pixelFormat(), MTLPixelFormatBGRA8Unorm);
    run(presentCleared(drawable));
    auto image = layer->lastPresentedImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getWidth(), 4u);
    EXPECT_EQ(image->getHeight(), 2u);
    EXPECT_EQ(image->getPixelFormat(), image::PixelFormat::RGBA8888);
    // The 4 by 2 image is read as 8 pixels of 4 bytes with no row padding. Red comes first
    // although the texture stores blue first, and 0.5 becomes 127.5, rounded up to 0x80.
    for (unsigned i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        unsigned char const* p = image->getConstBuffer() + i * 4;
        EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{0xFF, 0x80, 0x00, 0xFF}));
    }
    EXPECT_EQ(layer->presentedCount(), 1u);
}

TEST_F(MetalLayerTest, RgbaLayerPresentsUnchanged) {
    // The format has to be set before the drawable is requested, since the drawable's texture
    // takes it from the layer. The expected bytes equal those of the BGRA case.
    layer->setPixelFormat(MTLPixelFormatRGBA8Unorm);
    auto drawable = layer->nextDrawable();
    ASSERT_EQ(drawable->texture()->pixelFormat(), MTLPixelFormatRGBA8Unorm);
    run(presentCleared(drawable));
    unsigned char const* p = layer->lastPresentedImage()->getConstBuffer();
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{0xFF, 0x80, 0x00, 0xFF}));
}

TEST_F(MetalLayerTest, DrawablesFollowTheDrawableSize) {
    // This drawable is a temporary, so it is released at the end of the statement and does not use
    // up the pool.
    EXPECT_EQ(layer->nextDrawable()->texture()->width(), 4u);
    layer->setDrawableSize({6, 5});
    auto drawable = layer->nextDrawable();
    EXPECT_EQ(drawable->texture()->width(), 6u);
    EXPECT_EQ(drawable->texture()->height(), 5u);
    layer->setDrawableSize({0, 5});
    EXPECT_EQ(layer->nextDrawable(), nullptr);
}

// A drawable dropped without being presented goes straight back.
TEST_F(MetalLayerTest, UnpresentedDrawableComesBackWhenReleased) {
    // With no time-out, a request on an exhausted pool returns null at once instead of waiting out
    // the default second.
    layer->setNextDrawableTimeout(0ns);
    auto a = layer->nextDrawable();
    auto b = layer->nextDrawable();
    auto c = layer->nextDrawable();
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(layer->nextDrawable(), nullptr);
    b.reset();
    // The new drawable is dropped again right here, which leaves only a and c out when the limit
    // falls to two.
    EXPECT_NE(layer->nextDrawable(), nullptr);

    layer->setMaximumDrawableCount(2);
    EXPECT_EQ(layer->nextDrawable(), nullptr);  // a and c are still out
    a.reset();
    c.reset();
    auto d = layer->nextDrawable();
    auto e = layer->nextDrawable();
    EXPECT_TRUE(d && e);
    EXPECT_EQ(layer->nextDrawable(), nullptr);
}

TEST_F(MetalLayerTest, PngDumpOfTheLastPresentedImage) {
    ScopedTempDir dir;
    std::string path = dir.path() + "/frame.png";
    EXPECT_FALSE(layer->writeLastPresentedImagePng(path));  // nothing presented yet
    run(presentCleared(layer->nextDrawable()));
    ASSERT_TRUE(layer->writeLastPresentedImagePng(path));
    std::ifstream in(path, std::ios::binary);
    char signature[8] = {};
    in.read(signature, 8);
    // A PNG file starts with one non-text byte followed by the letters PNG, so the comparison
    // skips the first byte.
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
}

class MetalLayerConcurrency : public MetalLayerTest {};

// Frame pacing: with the GPU held, the layer hands out its three drawables
// and then none; once the GPU catches up, presented drawables come back
// except the one on screen.
TEST_F(MetalLayerConcurrency, PausedTimelineRunsOutOfDrawablesUntilResumed) {
    // The fourth request below cannot succeed while the timeline is paused, so this bounds how
    // long it blocks.
    layer->setNextDrawableTimeout(5ms);
    device->pauseTimeline();
    for (int i = 0; i < 3; ++i) {
        presentNext();
    }
    EXPECT_EQ(layer->drawablesInUse(), 3u);
    EXPECT_EQ(layer->nextDrawable(), nullptr);
    EXPECT_EQ(layer->presentedCount(), 0u);

    device->resumeTimeline();
    EXPECT_TRUE(device->drainTimeline());
    EXPECT_EQ(layer->presentedCount(), 3u);
    EXPECT_EQ(layer->drawablesInUse(), 1u);  // the last one stays on screen
    // One of the three drawables is held by the screen, so two more can be handed out and the
    // third request fails.
    auto a = layer->nextDrawable();
    auto b = layer->nextDrawable();
    EXPECT_TRUE(a && b);
    EXPECT_EQ(layer->nextDrawable(), nullptr);
}

// A thread blocked in nextDrawable wakes when a presentation completes on
// the timeline thread.
TEST_F(MetalLayerConcurrency, BlockedNextDrawableWakesWhenASuccessorIsPresented) {
    // An hour is long enough that only a returned drawable can end the wait; a missed wake-up
    // would show as a hang.
    layer->setNextDrawableTimeout(std::chrono::hours(1));
    device->pauseTimeline();
    for (int i = 0; i < 3; ++i) {
        presentNext();
    }
    std::shared_ptr<CAMetalDrawable> got;
    std::thread waiter([&] { got = layer->nextDrawable(); });
    // The timeline may resume only once the thread is blocked; otherwise a drawable could be free
    // before it asks and no wake-up would be tested.
    while (layer->nextDrawableWaiterCount() == 0) {
        std::this_thread::yield();
    }
    device->resumeTimeline();
    waiter.join();
    EXPECT_NE(got, nullptr);
    // The waiter can get its drawable before the last presentation has run, so the rest of the
    // timeline is finished before teardown.
    EXPECT_TRUE(device->drainTimeline());
}

// The time-out is read on the engine clock: a manual clock ends the wait
// without real time passing.
TEST_F(MetalLayerConcurrency, NextDrawableTimeoutFollowsTheEngineClock) {
    // The clock is installed before the wait begins, so the deadline is measured on it, and it is
    // removed only after the waiter has joined.
    base::time::ManualClock::install();
    layer->setNextDrawableTimeout(1s);
    auto a = layer->nextDrawable();
    auto b = layer->nextDrawable();
    auto c = layer->nextDrawable();
    // It starts as non-null so that the final null check proves the waiter stored its result. The
    // three held drawables are never presented, so only the time-out can end the wait.
    std::shared_ptr<CAMetalDrawable> got = a;
    std::thread waiter([&] { got = layer->nextDrawable(); });
    while (layer->nextDrawableWaiterCount() == 0) {
        std::this_thread::yield();
    }
    base::time::ManualClock::advance(1s);
    waiter.join();
    base::time::ManualClock::uninstall();
    EXPECT_EQ(got, nullptr);
}

}  // namespace
}  // namespace varmo::test::metal
