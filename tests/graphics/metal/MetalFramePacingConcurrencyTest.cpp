/*
 * Checks how the frame semaphore limits the frames in flight: a frame takes one of three permits
 * when it begins and its completion gives it back. Each test pauses the device's timeline so that
 * committed frames stay unfinished, changes something meanwhile, then resumes and looks at the
 * permits.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "graphics/metal/MetalGraphicsTestSupport.h"

namespace varmo::test::metal {
namespace {

using MetalFramePacingConcurrency = MetalGraphicsTest;

TEST_F(MetalFramePacingConcurrency, FourthFrameWaitsForTheFirstFrameToComplete) {
    // Paused before the first frame, so none can complete early and return a permit.
    engine->mtlDevice->pauseTimeline();
    engine->start();
    auto& m = manager();
    std::vector<MetalRenderingManager::CommandBuffer> frames;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(engine->render({screenView()}));
        frames.push_back(m.getRenderCommandBuffer());
    }
    auto const semaphore = m.getFrameSemaphore();
    EXPECT_EQ(semaphore->value(), 0);

    std::atomic<bool> through{false};
    std::thread fourth([&] {
        m.waitRenderingSemaphore();
        through = true;
    });
    // Waits until the thread is really blocked in the semaphore. Without this, through could be
    // false just because the thread had not started.
    while (semaphore->waiterCount() != 1) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(through);
    EXPECT_EQ(frames[0]->status(), MTLCommandBufferStatusCommitted);

    engine->mtlDevice->resumeTimeline();
    fourth.join();
    EXPECT_TRUE(through);
    EXPECT_EQ(frames[0]->status(), MTLCommandBufferStatusCompleted);
}

// A frame's completion gives its permit to the semaphore it was committed
// with, also when a new initialize has replaced the manager's semaphore, so
// no more frames than drawables can get in flight.
TEST_F(MetalFramePacingConcurrency, LateCompletionsSignalTheSemaphoreOfTheirFrame) {
    engine->mtlDevice->pauseTimeline();
    engine->start();
    auto& m = manager();
    ASSERT_TRUE(engine->render({screenView()}));
    ASSERT_TRUE(engine->render({screenView()}));
    auto const old = m.getFrameSemaphore();
    // Three permits less the two frames in flight.
    EXPECT_EQ(old->value(), 1);

    m.reset();
    m.initialize();
    auto const fresh = m.getFrameSemaphore();
    ASSERT_NE(fresh, old);
    engine->mtlDevice->resumeTimeline();
    ASSERT_TRUE(engine->mtlDevice->drainTimeline());
    // Both late permits come back here, 1 + 2 = 3. Had they gone to the new semaphore, it would
    // stand at 5.
    EXPECT_EQ(old->value(), 3);
    EXPECT_EQ(fresh->value(), 3);
}

TEST_F(MetalFramePacingConcurrency, CompletionsAfterTheManagerIsGoneTouchOnlyTheirSemaphore) {
    engine->mtlDevice->pauseTimeline();
    engine->start();
    ASSERT_TRUE(engine->render({screenView()}));
    ASSERT_TRUE(engine->render({screenView()}));
    auto const semaphore = manager().getFrameSemaphore();
    // The test's own pointer keeps the semaphore alive for the two completions still to come.
    engine->device.reset();

    engine->mtlDevice->resumeTimeline();
    ASSERT_TRUE(engine->mtlDevice->drainTimeline());
    EXPECT_EQ(semaphore->value(), 3);
}

}  // namespace
}  // namespace varmo::test::metal
