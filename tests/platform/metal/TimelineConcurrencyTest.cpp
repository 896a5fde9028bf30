#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "platform/metal/MetalTestSupport.h"

namespace varmo::test::metal {
namespace {

// Completion order, written from the timeline thread.
class Journal {
public:
    MTLCommandBufferHandler note(std::string name) {
        return [this, name](MTLCommandBuffer&) {
            std::lock_guard<std::mutex> lock(mutex_);
            entries_.push_back(name);
        };
    }
    std::vector<std::string> entries() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

class MetalTimelineConcurrency : public MetalTest {
protected:
    // A buffer whose only work is a clear of `t` to `red`.
    std::shared_ptr<MTLCommandBuffer> clearBuffer(std::shared_ptr<MTLCommandQueue> const& queue,
                                                  std::shared_ptr<MTLTexture> const& t, double red) {
        auto cb = queue->commandBuffer();
        MTLRenderPassDescriptor d;
        d.colorAttachments()[0].setTexture(t);
        d.colorAttachments()[0].setLoadAction(MTLLoadActionClear);
        d.colorAttachments()[0].setClearColor(MTLClearColorMake(red, 0, 0, 1));
        cb->renderCommandEncoderWithDescriptor(d)->endEncoding();
        return cb;
    }

    Journal journal;
};

// The rendering manager enqueues its synchronisation buffer ahead of the
// frame's render buffer and commits them in the other order.
TEST_F(MetalTimelineConcurrency, EnqueueOrderBeatsCommitOrder) {
    auto first = renderQueue->commandBuffer();
    auto second = renderQueue->commandBuffer();
    first->addCompletedHandler(journal.note("first"));
    second->addCompletedHandler(journal.note("second"));
    first->enqueue();
    second->enqueue();

    second->commit();
    EXPECT_FALSE(device->drainTimeline());  // held back by the uncommitted first
    EXPECT_TRUE(journal.entries().empty());
    EXPECT_EQ(second->status(), MTLCommandBufferStatusCommitted);

    first->commit();
    EXPECT_TRUE(device->drainTimeline());
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"first", "second"}));
}

// A render-queue buffer waiting for an upload event runs only once a
// blit-queue buffer has copied and signalled.
TEST_F(MetalTimelineConcurrency, BlitQueueSignalReleasesWaitingRenderBuffer) {
    auto uploaded = texture(MTLPixelFormatR8Unorm, 2, 1);
    auto target = texture(MTLPixelFormatRGBA8Unorm, 1, 1);
    auto event = device->newEvent();

    std::vector<std::uint8_t> seenByRender;
    auto render = renderQueue->commandBuffer();
    render->encodeWaitForEvent(event, 1);
    MTLRenderPassDescriptor d;
    d.colorAttachments()[0].setTexture(target);
    d.colorAttachments()[0].setLoadAction(MTLLoadActionClear);
    d.colorAttachments()[0].setClearColor(MTLClearColorMake(1, 0, 0, 1));
    render->renderCommandEncoderWithDescriptor(d)->endEncoding();
    render->addCompletedHandler([&](MTLCommandBuffer&) { seenByRender = uploaded->testReadBytes(); });
    render->addCompletedHandler(journal.note("render"));
    render->commit();

    EXPECT_FALSE(device->drainTimeline());
    EXPECT_NE(render->status(), MTLCommandBufferStatusCompleted);
    EXPECT_EQ(target->testReadBytes(), std::vector<std::uint8_t>(4, MTLTexture::kPoisonByte));

    auto blit = blitQueue->commandBuffer();
    auto e = blit->blitCommandEncoder();
    e->copyFromBuffer(bufferWith({10, 20}), 0, 2, 2, MTLSizeMake(2, 1, 1), uploaded, 0, 0,
                      MTLOriginMake(0, 0, 0));
    e->endEncoding();
    blit->encodeSignalEvent(event, 1);
    blit->addCompletedHandler(journal.note("blit"));
    blit->commit();

    EXPECT_TRUE(device->drainTimeline());
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"blit", "render"}));
    EXPECT_EQ(seenByRender, (std::vector<std::uint8_t>{10, 20}));
    EXPECT_EQ(target->testReadBytes(), (std::vector<std::uint8_t>{0xFF, 0, 0, 0xFF}));
}

// Handlers run on the timeline thread, in the order added, after the work,
// and see the buffer completed.
TEST_F(MetalTimelineConcurrency, CompletionHandlersRunOnTheTimelineAfterTheWork) {
    auto target = texture(MTLPixelFormatRGBA8Unorm, 1, 1);
    auto cb = clearBuffer(renderQueue, target, 1.0);
    std::thread::id handlerThread;
    std::vector<std::uint8_t> seen;
    MTLCommandBufferStatus status = MTLCommandBufferStatusNotEnqueued;
    cb->addCompletedHandler([&](MTLCommandBuffer& b) {
        handlerThread = std::this_thread::get_id();
        seen = target->testReadBytes();
        status = b.status();
    });
    cb->addCompletedHandler(journal.note("a"));
    cb->addCompletedHandler(journal.note("b"));
    run(cb);
    EXPECT_NE(handlerThread, std::thread::id());
    EXPECT_NE(handlerThread, std::this_thread::get_id());
    EXPECT_EQ(seen, (std::vector<std::uint8_t>{0xFF, 0, 0, 0xFF}));
    EXPECT_EQ(status, MTLCommandBufferStatusCompleted);
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(MetalTimelineConcurrency, PausedTimelineStartsNothingUntilResumed) {
    auto target = texture(MTLPixelFormatRGBA8Unorm, 1, 1);
    device->pauseTimeline();
    auto cb = clearBuffer(renderQueue, target, 1.0);
    cb->commit();
    EXPECT_FALSE(device->drainTimeline());
    EXPECT_EQ(cb->status(), MTLCommandBufferStatusCommitted);
    EXPECT_EQ(target->testReadBytes(), std::vector<std::uint8_t>(4, MTLTexture::kPoisonByte));
    device->resumeTimeline();
    EXPECT_TRUE(device->drainTimeline());
    EXPECT_EQ(cb->status(), MTLCommandBufferStatusCompleted);
    EXPECT_EQ(target->testReadBytes(), (std::vector<std::uint8_t>{0xFF, 0, 0, 0xFF}));
}

// A wait nobody will ever signal: the watchdog ends the buffer with an
// error, its handlers still run (so a semaphore-paced frame loop goes on),
// and the queue behind it proceeds.
TEST_F(MetalTimelineConcurrency, WatchdogEndsAStalledEventWait) {
    device->setEventWaitWatchdog(std::chrono::milliseconds(20));
    auto target = texture(MTLPixelFormatRGBA8Unorm, 1, 1);
    auto stalled = renderQueue->commandBuffer();
    stalled->setLabel("stalled");
    stalled->encodeWaitForEvent(device->newEvent(), 1);
    MTLRenderPassDescriptor d;
    d.colorAttachments()[0].setTexture(target);
    d.colorAttachments()[0].setLoadAction(MTLLoadActionClear);
    stalled->renderCommandEncoderWithDescriptor(d)->endEncoding();
    auto semaphore = dispatch_semaphore_create(0);
    stalled->addCompletedHandler([semaphore](MTLCommandBuffer&) { semaphore->signal(); });
    auto behind = renderQueue->commandBuffer();
    behind->addCompletedHandler(journal.note("behind"));

    stalled->commit();
    behind->commit();
    EXPECT_EQ(semaphore->wait(DISPATCH_TIME_FOREVER), 0);
    behind->waitUntilCompleted();

    EXPECT_EQ(stalled->status(), MTLCommandBufferStatusError);
    EXPECT_EQ(journal.entries(), std::vector<std::string>{"behind"});
    EXPECT_EQ(target->testReadBytes(), std::vector<std::uint8_t>(4, MTLTexture::kPoisonByte));
    auto errors = device->takeValidationErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, ValidationCode::EventWaitStalled);
    EXPECT_NE(errors[0].description.find("'stalled'"), std::string::npos);
}

// An enqueued buffer dropped without commit would hold its queue for ever;
// its place goes with it.
TEST_F(MetalTimelineConcurrency, DroppedUncommittedBufferFreesItsQueue) {
    auto dropped = renderQueue->commandBuffer();
    dropped->enqueue();
    auto behind = renderQueue->commandBuffer();
    behind->addCompletedHandler(journal.note("behind"));
    behind->commit();
    EXPECT_FALSE(device->drainTimeline());
    dropped.reset();
    EXPECT_TRUE(device->drainTimeline());
    EXPECT_EQ(journal.entries(), std::vector<std::string>{"behind"});
    EXPECT_EQ(takeErrors(), std::vector<ValidationCode>{ValidationCode::ReleasedUncommitted});
}

// Several threads encode and commit on their own queues while the timeline
// runs; every buffer completes once.
TEST_F(MetalTimelineConcurrency, CommitsFromManyThreadsAllComplete) {
    constexpr int kThreads = 4;
    constexpr int kBuffers = 50;
    std::atomic<int> completed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            auto queue = device->newCommandQueue();
            auto target = texture(MTLPixelFormatR8Unorm, 4, 4);
            auto event = device->newEvent();
            for (int i = 0; i < kBuffers; ++i) {
                auto cb = clearBuffer(queue, target, i / double(kBuffers));
                cb->encodeSignalEvent(event, i + 1);
                cb->addCompletedHandler([&](MTLCommandBuffer&) { completed.fetch_add(1); });
                cb->commit();
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_TRUE(device->drainTimeline());
    EXPECT_EQ(completed.load(), kThreads * kBuffers);
}

// The last reference to a device can go in a completion handler, on the
// timeline thread itself: the device must not wait for its own thread. The
// watchdog ends the buffer after every other reference is gone.
TEST_F(MetalTimelineConcurrency, DeviceReleasedFromItsOwnCompletionHandler) {
    auto done = dispatch_semaphore_create(0);
    std::weak_ptr<MTLDevice> weak;
    {
        auto own = createSystemDefaultDevice();
        weak = own;
        own->setEventWaitWatchdog(std::chrono::milliseconds(50));
        auto cb = own->newCommandQueue()->commandBuffer();
        cb->encodeWaitForEvent(own->newEvent(), 1);
        cb->addCompletedHandler([done](MTLCommandBuffer&) { done->signal(); });
        cb->commit();
    }
    EXPECT_EQ(done->wait(DISPATCH_TIME_FOREVER), 0);
    while (!weak.expired()) {
        std::this_thread::yield();
    }
    auto errors = takeOutstandingValidationErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, ValidationCode::EventWaitStalled);
}

}  // namespace
}  // namespace varmo::test::metal
