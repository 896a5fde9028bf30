/*
 * Drives the Metal rendering manager through whole frames and inspects the command buffers, layer
 * and semaphore afterwards. A frame takes one of three slots and a semaphore permit, encodes into
 * a sync and a render command buffer, and gives the permit back when it is finished. Texture
 * uploads run on a separate blit queue and signal events that the sync buffer of a later or
 * current frame waits for. The order of calls is initialize, prepare with a non-empty size,
 * frames, then reset. Tests that count presents or returned permits drain the simulated GPU
 * timeline first, since both happen there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "graphics/metal/MetalGraphicsTestSupport.h"
#include "support/TestRenderView.h"

namespace varmo::test::metal {
namespace {

using MetalRenderingManagerTest = MetalGraphicsTest;
using Size = MetalRenderingManager::Size;

// Gives null for a null texture and for one that is not a MetalTexture2D, since the cast fails in
// both cases.
std::shared_ptr<MTLSamplerState> samplerOf(std::shared_ptr<texture::ITexture> const& texture) {
    auto metal = std::dynamic_pointer_cast<MetalTexture2D>(texture);
    return metal ? metal->samplerState : nullptr;
}

// Compares shared pointers, so it looks for the same event object and not for one with an equal
// value.
bool contains(std::vector<MetalRenderingManager::EventPtr> const& events, MetalRenderingManager::EventPtr const& e) {
    return std::find(events.begin(), events.end(), e) != events.end();
}

TEST_F(MetalRenderingManagerTest, InitializeSetsUpLayerSemaphoreAndQueues) {
    // Set to something other than 3 beforehand, so that the 3 read back below proves initialize
    // sets the count itself.
    engine->layer->setMaximumDrawableCount(2);
    auto& m = manager();
    EXPECT_FALSE(m.isReady());
    m.initialize();
    // Getting started has two stages: initialize makes the manager ready, and only prepare with a
    // usable size makes it renderable.
    EXPECT_TRUE(m.isReady());
    EXPECT_FALSE(m.isRenderable());
    EXPECT_EQ(engine->layer->maximumDrawableCount(), 3u);
    EXPECT_EQ(m.getSwapChainImageCount(), 3u);
    EXPECT_EQ(m.getLayerFormat(), MTLPixelFormatBGRA8Unorm);
    ASSERT_TRUE(m.getFrameSemaphore());
    // One permit for each swapchain image, so at most three frames can be in flight.
    EXPECT_EQ(m.getFrameSemaphore()->value(), 3);
    EXPECT_TRUE(m.needDrawable());
    EXPECT_EQ(m.getDepthBias(), std::make_pair(0.0f, 0.0f));
    ASSERT_TRUE(m.getRenderQueue());
    ASSERT_TRUE(m.getBlitQueue());
    EXPECT_NE(m.getRenderQueue(), m.getBlitQueue());
}

TEST_F(MetalRenderingManagerTest, PrepareNeedsANonEmptySize) {
    auto& m = manager();
    m.initialize();
    // One zero dimension is enough to be refused. The same manager is used again below, which
    // shows that a refused prepare does not get in the way of a later one.
    for (Size empty : {Size(0u, 600u), Size(800u, 0u)}) {
        m.prepare(empty);
        EXPECT_FALSE(m.isRenderable());
        EXPECT_FALSE(m.getRenderCommandBuffer());
        EXPECT_FALSE(m.getDefaultRenderTarget());
        EXPECT_EQ(engine->layer->drawableSize(), CGSize{});
    }

    m.prepare({800u, 600u});
    EXPECT_TRUE(m.isRenderable());
    EXPECT_EQ(engine->layer->drawableSize(), (CGSize{800.0, 600.0}));
    EXPECT_EQ(m.getLayerSize(), Size(800u, 600u));
    EXPECT_EQ(m.getCurrentSwapchainIndex(), 0u);
    ASSERT_TRUE(m.getRenderCommandBuffer());
    // Enqueued, not committed: both buffers already have their place in the queue while their
    // contents are still to be encoded.
    EXPECT_EQ(m.getSyncCommandBuffer()->status(), MTLCommandBufferStatusEnqueued);
    EXPECT_EQ(m.getRenderCommandBuffer()->status(), MTLCommandBufferStatusEnqueued);
    auto const& target = m.getDefaultRenderTarget();
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->getCurrentDrawable());
    auto depth = target->getMTLDepthStencilTexture();
    ASSERT_TRUE(depth);
    EXPECT_EQ(depth->width(), 800u);
    EXPECT_EQ(depth->height(), 600u);
    EXPECT_EQ(samplerOf(target->getDepthTexture())->testDescriptor().minFilter(), MTLSamplerMinMagFilterLinear);
}

TEST_F(MetalRenderingManagerTest, FramesCycleThroughTheSlots) {
    engine->start();
    auto& m = manager();
    // Kept to show that the first frame uses the command buffer made during the start and does not
    // replace it.
    auto const prepared = m.getRenderCommandBuffer();
    std::vector<std::uint32_t> slots;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(engine->render({screenView()}));
        slots.push_back(m.getCurrentSwapchainIndex());
        if (i == 0) {
            EXPECT_EQ(m.getRenderCommandBuffer(), prepared);
        }
    }
    // The start already prepared slot 0, so the first frame stays there and only later frames move
    // on. With three slots the fourth frame returns to slot 0.
    EXPECT_EQ(slots, (std::vector<std::uint32_t>{0, 1, 2, 0}));
    // Presenting and returning permits happen as the timeline advances, so both counts are settled
    // only after this.
    ASSERT_TRUE(engine->mtlDevice->drainTimeline());
    EXPECT_EQ(engine->layer->presentedCount(), 4u);
    EXPECT_EQ(m.getFrameSemaphore()->value(), 3);
}

TEST_F(MetalRenderingManagerTest, FrameWithNothingDrawnReturnsItsPermitAtOnce) {
    // Paused before anything is submitted, so no completion can return a permit. A full semaphore
    // after the hidden frame therefore means the permit was returned on the CPU side.
    engine->mtlDevice->pauseTimeline();
    engine->start();
    auto& m = manager();
    FrameView hidden;
    hidden.visible = false;
    EXPECT_FALSE(engine->render({hidden}));
    auto sync = m.getSyncCommandBuffer();
    auto render = m.getRenderCommandBuffer();
    // Both buffers are committed even though nothing was drawn. They were already enqueued, and a
    // buffer that holds a place in the queue without being committed would keep later ones from
    // running.
    EXPECT_EQ(sync->status(), MTLCommandBufferStatusCommitted);
    EXPECT_EQ(render->status(), MTLCommandBufferStatusCommitted);
    EXPECT_EQ(render->countOf(CommandKind::PresentDrawable), 0u);
    EXPECT_EQ(render->countOf(CommandKind::BeginRenderPass), 0u);
    EXPECT_EQ(m.getFrameSemaphore()->value(), 3);

    EXPECT_TRUE(engine->render({screenView()}));
    EXPECT_EQ(m.getCurrentSwapchainIndex(), 1u);
    // The drawn frame keeps its permit until its render buffer completes, which cannot happen
    // while the timeline is paused: 3 - 1 = 2.
    EXPECT_EQ(m.getFrameSemaphore()->value(), 2);
    engine->mtlDevice->resumeTimeline();
    ASSERT_TRUE(engine->mtlDevice->drainTimeline());
    EXPECT_EQ(engine->layer->presentedCount(), 1u);
    EXPECT_EQ(m.getFrameSemaphore()->value(), 3);
}

TEST_F(MetalRenderingManagerTest, ViewsDrawingIntoOneTargetShareItsEncoder) {
    engine->start();
    auto& m = manager();
    FrameView left = screenView();
    // The two views take the left and right half of the 800 pixel wide target.
    left.rectangle = {0, 0, 400, 600};
    FrameView right = screenView();
    right.rectangle = {400, 0, 400, 600};
    ASSERT_TRUE(engine->render({left, right}));

    auto const& render = *m.getRenderCommandBuffer();
    // Two views, two viewports, but a single pass. A second pass that cleared the target again
    // would wipe out the left view's half.
    EXPECT_EQ(render.countOf(CommandKind::BeginRenderPass), 1u);
    EXPECT_EQ(render.countOf(CommandKind::EndEncoding), 1u);
    EXPECT_EQ(render.countOf(CommandKind::SetViewport), 2u);
    EXPECT_EQ(render.countOf(CommandKind::PresentDrawable), 1u);
    EXPECT_TRUE(m.getRenderCommandEncoder(0));
    EXPECT_FALSE(m.getRenderCommandEncoder(2));
    auto const& pass = render.renderPassOf(recordsOf(render, CommandKind::BeginRenderPass).at(0));
    EXPECT_EQ(pass.colorAttachments()[0].loadAction(), MTLLoadActionClear);
}

// The platform takes one open encoder per command buffer: a target's encoder
// ends when another target's opens, and the target is reopened on loaded
// attachments when drawn into again.
TEST_F(MetalRenderingManagerTest, TargetsTakeTurnsOnTheFramesCommandBuffer) {
    TestRenderView view;
    view.setViewport({0, 0, 800, 600});
    engine->start();
    engine->addView(&view);
    auto& m = manager();
    MetalRenderTargetCreateInfo info;
    // The same size as the view's viewport. The checks below compare against this target's
    // textures, so it must not be replaced by one of another size before the frame draws.
    info.size = {800u, 600u};
    info.colorFormat = MTLPixelFormatRGBA8Unorm;
    auto offscreen = m.createTextureRenderTarget(&view, info, true);
    FrameView v;
    v.view = &view;
    // Index 0 is the default target and 1 is the view's first own target, so the frame goes
    // offscreen, to the screen, and offscreen again.
    v.targets = {1, 0, 1};
    ASSERT_TRUE(engine->render({v}));

    auto const& render = *m.getRenderCommandBuffer();
    std::vector<CommandKind> kinds;
    for (auto const& r : render.commandLog()) {
        if (r.kind == CommandKind::BeginRenderPass || r.kind == CommandKind::EndEncoding) {
            kinds.push_back(r.kind);
        }
    }
    auto const B = CommandKind::BeginRenderPass;
    auto const E = CommandKind::EndEncoding;
    // A begin is always followed by its end before the next begin. Two begins in a row would mean
    // two open encoders on one command buffer.
    EXPECT_EQ(kinds, (std::vector<CommandKind>{B, E, B, E, B, E}));

    auto begins = recordsOf(render, B);
    ASSERT_EQ(begins.size(), 3u);
    auto const& first = render.renderPassOf(begins[0]);
    auto const& screen = render.renderPassOf(begins[1]);
    auto const& again = render.renderPassOf(begins[2]);
    EXPECT_EQ(first.colorAttachments()[0].texture(), offscreen->getMTLColorTexture(0));
    // The first opening in a frame clears colour and depth. The third pass has to load them, or it
    // would lose what the first pass drew.
    EXPECT_EQ(first.colorAttachments()[0].loadAction(), MTLLoadActionClear);
    EXPECT_EQ(first.depthAttachment().loadAction(), MTLLoadActionClear);
    EXPECT_EQ(screen.colorAttachments()[0].texture(), m.getDefaultRenderTarget()->getMTLColorTexture(0));
    EXPECT_EQ(again.colorAttachments()[0].texture(), offscreen->getMTLColorTexture(0));
    EXPECT_EQ(again.colorAttachments()[0].loadAction(), MTLLoadActionLoad);
    EXPECT_EQ(again.depthAttachment().loadAction(), MTLLoadActionLoad);
    EXPECT_EQ(again.stencilAttachment().loadAction(), MTLLoadActionLoad);
    EXPECT_EQ(again.depthAttachment().texture(), offscreen->getMTLDepthStencilTexture());
}

TEST_F(MetalRenderingManagerTest, ResizeReplacesTheDepthTextureOnlyOnChange) {
    engine->start();
    auto& m = manager();
    auto const& target = m.getDefaultRenderTarget();
    // Copied as a shared pointer, which keeps the old texture alive. Its address cannot be reused
    // for the new one, so the inequality below is meaningful.
    auto const depth = target->getDepthTexture();
    // A resize to the size already in use must keep the texture, so repeated size notifications do
    // not allocate anything.
    m.resize({800u, 600u});
    EXPECT_EQ(target->getDepthTexture(), depth);

    m.resize({1024u, 768u});
    EXPECT_NE(target->getDepthTexture(), depth);
    EXPECT_EQ(engine->layer->drawableSize(), (CGSize{1024.0, 768.0}));
    auto metal = target->getMTLDepthStencilTexture();
    ASSERT_TRUE(metal);
    EXPECT_EQ(metal->width(), 1024u);
    EXPECT_EQ(metal->height(), 768u);
    // The depth texture made by a resize samples with the nearest filter, whereas the one made by
    // prepare is linear.
    EXPECT_EQ(samplerOf(target->getDepthTexture())->testDescriptor().minFilter(), MTLSamplerMinMagFilterNearest);
}

TEST_F(MetalRenderingManagerTest, RememberedTargetsFollowTheirViewsSize) {
    TestRenderView view;
    engine->start();
    engine->addView(&view);
    auto& m = manager();
    MetalRenderTargetCreateInfo a;
    // Differs from the viewport set later, so the replaced targets can be told from the originals
    // by their size.
    a.size = {256u, 256u};
    a.colorFormat = MTLPixelFormatRGBA8Unorm;
    a.minFilter = SamplerFilterType::Linear;
    a.magFilter = SamplerFilterType::Linear;
    MetalRenderTargetCreateInfo b;
    b.targetIndex = 1;
    b.colorTextureCount = 3;
    b.size = {256u, 256u};
    b.colorFormat = MTLPixelFormatBGRA8Unorm;
    b.wrapS = SamplerWrapType::Repeat;
    b.wrapT = SamplerWrapType::Repeat;
    b.depth.minFilter = SamplerFilterType::Linear;
    // The last argument decides whether the create info is remembered for the view. The third
    // target is made with false, so nothing is left to rebuild it from.
    auto oldA = m.createTextureRenderTarget(&view, a, true);
    auto oldB = m.createTextureRenderTarget(&view, b, true);
    m.createTextureRenderTarget(&view, a, false);

    // The change of the viewport is what causes the replacement. The targets looked up next are
    // new objects of 400 by 300, rebuilt from the remembered infos in the order they were created.
    view.setViewport({0, 0, 400, 300});
    auto const& newA = m.getRenderTarget(&view, 1);
    auto const& newB = m.getRenderTarget(&view, 2);
    // Index 0 is the default target, so the two remembered ones answer to 1 and 2. The
    // unremembered third target is gone after the size change.
    expectOutOfRange([&] { m.getRenderTarget(&view, 3); }, "vector");
    EXPECT_NE(newA, oldA);
    EXPECT_NE(newB, oldB);
    for (auto const& [made, was, format] : {std::make_tuple(newA, oldA, MTLPixelFormatRGBA8Unorm),
                                            std::make_tuple(newB, oldB, MTLPixelFormatBGRA8Unorm)}) {
        auto color = made->getMTLColorTexture(0);
        ASSERT_TRUE(color);
        EXPECT_EQ(color->width(), 400u);
        EXPECT_EQ(color->height(), 300u);
        EXPECT_EQ(color->pixelFormat(), format);
        EXPECT_EQ(made->getMTLDepthStencilTexture()->width(), 400u);
        EXPECT_EQ(made->getTargetCount(), was->getTargetCount());
        // The sampler states are the same objects as before, not just equal ones: a rebuilt target
        // takes over filters and wrap modes without making new states.
        EXPECT_EQ(samplerOf(made->getColorTexture(0)), samplerOf(was->getColorTexture(0)));
        EXPECT_EQ(samplerOf(made->getDepthTexture()), samplerOf(was->getDepthTexture()));
    }
    auto const& infos = m.getRenderTargetCreateInfos(&view);
    ASSERT_EQ(infos.size(), 2u);
    // The infos keep the size they were created with. Only the targets follow the view, so 256 by
    // 256 must not be read as the current size.
    EXPECT_EQ(infos[0].size, Size(256u, 256u));
    EXPECT_EQ(infos[1].size, Size(256u, 256u));
}

TEST_F(MetalRenderingManagerTest, ColourTexturesOfATargetWrapOneMetalTexture) {
    TestRenderView view;
    engine->start();
    MetalRenderTargetCreateInfo info;
    info.size = {64u, 64u};
    info.colorTextureCount = 3;
    auto target = manager().createTextureRenderTarget(&view, info, false);
    EXPECT_EQ(target->getTargetCount(), 3u);
    // Each colour index has its own wrapper object, but the loop shows that all of them refer to
    // the Metal texture and sampler state of index 0. Drawing into one is thus seen through the
    // others.
    EXPECT_NE(target->getColorTexture(0), target->getColorTexture(1));
    EXPECT_NE(target->getColorTexture(1), target->getColorTexture(2));
    for (unsigned i = 1; i < 3; ++i) {
        EXPECT_EQ(target->getMTLColorTexture(i), target->getMTLColorTexture(0));
        EXPECT_EQ(samplerOf(target->getColorTexture(i)), samplerOf(target->getColorTexture(0)));
    }
}

TEST_F(MetalRenderingManagerTest, GetRenderTargetNamesWhatIsMissing) {
    TestRenderView view;
    TestRenderView other;
    engine->start();
    auto& m = manager();
    // Index 0 is answered before the view is looked up, so a null view or one without targets gets
    // the default target.
    EXPECT_EQ(m.getRenderTarget(nullptr, 0), m.getDefaultRenderTarget());
    EXPECT_EQ(m.getRenderTarget(&view, 0), m.getDefaultRenderTarget());
    // The text tells which lookup failed: the map when the view has no targets at all, the vector
    // when it has some but not at that index. The wording is that of libc++.
    expectOutOfRange([&] { m.getRenderTarget(&view, 1); }, "map::at:  key not found");
    MetalRenderTargetCreateInfo info;
    info.size = {8u, 8u};
    m.createTextureRenderTarget(&other, info, false);
    expectOutOfRange([&] { m.getRenderTarget(&other, 2); }, "vector");
}

// Adds an upload step to the fixture, so that the tests can place an upload at a chosen moment of
// a frame.
class MetalUploadOrderingTest : public MetalGraphicsTest {
protected:
    // What a texture upload does: a blit buffer signalling a new event, the
    // event registered with the manager.
    MetalRenderingManager::EventPtr upload() {
        auto blit = manager().getBlitCommandBuffer();
        auto event = engine->mtlDevice->newEvent();
        manager().addEvent(event);
        // The blit buffer signals the event once its copies are done. The manager makes the
        // frame's sync buffer wait for it, which links the two queues.
        manager().commitBlitCommandBuffer(blit, event);
        return event;
    }
};

TEST_F(MetalUploadOrderingTest, UploadIsWaitedForByTheFrameOfItsSlotOnly) {
    engine->start();
    auto& m = manager();
    // Uses up slot 0 along with the wait for the upload made at the start, so the waits collected
    // below contain only this test's event.
    ASSERT_TRUE(engine->render({screenView()}));
    MetalRenderingManager::EventPtr event;
    engine->onFrameBegun = [&] {
        // Uploads once only. The four frames below use slots 1, 2, 0 and 1, so without the first
        // condition the last frame would upload again.
        if (!event && m.getCurrentSwapchainIndex() == 1) {
            event = upload();
        }
    };
    std::vector<std::vector<MTLEvent const*>> waits;
    std::vector<bool> listed;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(engine->render({screenView()}));
        waits.push_back(waitedEvents(*m.getSyncCommandBuffer()));
        listed.push_back(contains(m.getSlotEvents(1), event));
    }
    ASSERT_TRUE(event);
    using Waits = std::vector<MTLEvent const*>;
    // Just the frame that was being recorded in slot 1 waits. The event stays listed there for two
    // more frames, but being listed does not make those frames wait.
    EXPECT_EQ(waits, (std::vector<Waits>{{event.get()}, {}, {}, {}}));
    // It leaves slot 1 when the fourth frame moves into that slot again.
    EXPECT_EQ(listed, (std::vector<bool>{true, true, true, false}));
    ASSERT_TRUE(engine->mtlDevice->drainTimeline());
    EXPECT_EQ(event->signaledValue(), 1u);
}

// An upload that the frame of its slot can no longer wait for goes with the
// next frame, so no frame samples a texture before its copy ran.
TEST_F(MetalUploadOrderingTest, LateUploadsGoWithTheNextFrame) {
    enum class Moment { BetweenFrames, AfterTheLastView, InAFrameWithNothingDrawn };
    for (auto moment : {Moment::BetweenFrames, Moment::AfterTheLastView, Moment::InAFrameWithNothingDrawn}) {
        SCOPED_TRACE(static_cast<int>(moment));
        // A new engine for each case, so the first frame is in slot 0 and the second in slot 1
        // every time.
        engine = std::make_unique<MetalEngineHarness>();
        engine->start();
        auto& m = manager();
        // The default texture's upload at start is not the one looked at.
        std::vector<MTLEvent const*> startup;
        for (auto const& e : m.getSlotEvents(0)) {
            startup.push_back(e.get());
        }
        // Takes the list by value and removes the start-up events from the copy, leaving only the
        // waits that belong to the test's upload.
        auto const others = [&](std::vector<MTLEvent const*> events) {
            std::erase_if(events, [&](MTLEvent const* e) { return std::ranges::count(startup, e) > 0; });
            return events;
        };
        MetalRenderingManager::EventPtr event;
        FrameView first = screenView();
        if (moment == Moment::AfterTheLastView) {
            engine->afterViews = [&] { event = upload(); };
        } else if (moment == Moment::InAFrameWithNothingDrawn) {
            first.visible = false;
            first.rectangle = {0, 0, 0, 0};
            engine->onFrameBegun = [&] { event = upload(); };
        }
        // The result is not asserted, because the case with nothing drawn is expected to give
        // false here.
        engine->render({first});
        // Held on to because the next frame replaces the manager's current sync buffer, and the
        // waits of both frames are compared below.
        auto const firstSync = m.getSyncCommandBuffer();
        // The hooks are removed so that the second frame does not make an upload of its own and
        // overwrite the event.
        engine->afterViews = nullptr;
        engine->onFrameBegun = nullptr;
        if (moment == Moment::BetweenFrames) {
            event = upload();
        }
        ASSERT_TRUE(event);
        // The upload was made while slot 0 was the current one, yet it is not filed there: it is
        // held back for the frame that follows.
        EXPECT_FALSE(contains(m.getSlotEvents(0), event));

        ASSERT_TRUE(engine->render({screenView()}));
        EXPECT_EQ(m.getCurrentSwapchainIndex(), 1u);
        // The first frame must not list the wait, as it could no longer act on it. The next frame
        // carries it exactly once.
        EXPECT_EQ(others(waitedEvents(*firstSync)), std::vector<MTLEvent const*>{});
        EXPECT_EQ(others(waitedEvents(*m.getSyncCommandBuffer())), std::vector<MTLEvent const*>{event.get()});
        EXPECT_TRUE(contains(m.getSlotEvents(1), event));
        ASSERT_TRUE(engine->mtlDevice->drainTimeline());
    }
}

TEST_F(MetalRenderingManagerTest, AFrameThatAcquiredNoDrawablePresentsNone) {
    engine->start();
    auto& m = manager();
    ASSERT_TRUE(engine->render({screenView()}));
    // A view whose technique has no pass counts as drawn but acquires nothing.
    ASSERT_TRUE(engine->render({screenView({})}));
    EXPECT_EQ(m.getRenderCommandBuffer()->countOf(CommandKind::PresentDrawable), 0u);
    ASSERT_TRUE(engine->mtlDevice->drainTimeline());
    EXPECT_EQ(engine->layer->presentedCount(), 1u);
    // The frame without a drawable also took a permit, and it comes back although nothing was
    // presented.
    EXPECT_EQ(m.getFrameSemaphore()->value(), 3);
}

TEST_F(MetalRenderingManagerTest, WaitForIdleAfterResetHasNoQueueToWaitFor) {
    engine->start();
    auto& m = manager();
    ASSERT_TRUE(engine->render({screenView()}));
    m.reset();
    EXPECT_FALSE(m.isReady());
    EXPECT_FALSE(m.isRenderable());
    EXPECT_FALSE(m.getRenderQueue());
    EXPECT_FALSE(m.getBlitQueue());
    EXPECT_TRUE(m.getSlotEvents(0).empty());
    // With its queue gone the call has nothing to wait on. It has to return without failing and
    // must not create a queue again.
    m.waitForIdle();
    EXPECT_FALSE(m.getRenderQueue());
}

TEST_F(MetalRenderingManagerTest, EngineSequenceStartsDrawsResizesStopsAndReleases) {
    TestRenderView view;
    view.setViewport({0, 0, 800, 600});
    // Stopped before its first frame: the frame begun by the start is
    // committed unpresented, so nothing is left waiting on the GPU.
    engine->start();
    engine->stop();
    EXPECT_FALSE(manager().isReady());

    engine->start();
    engine->addView(&view);
    FrameView v;
    v.view = &view;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(engine->render({v}));
    }
    // The layer and the view are resized separately, so the viewport has to be changed to match on
    // the next line.
    engine->updateViewSize({640u, 480u});
    view.setViewport({0, 0, 640, 480});
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(engine->render({v}));
    }
    EXPECT_EQ(engine->layer->drawableSize(), (CGSize{640.0, 480.0}));
    engine->stop();
    EXPECT_FALSE(manager().isRenderable());

    // A stopped engine can be started again, and the view added earlier is still drawn without
    // being added a second time.
    engine->start();
    EXPECT_TRUE(manager().isRenderable());
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(engine->render({v}));
    }
    engine->stop();
    engine->release();
    ASSERT_TRUE(engine->mtlDevice->drainTimeline());
    // Three frames before the resize, two after it and two after the restart make 7. The start
    // that was stopped before its first frame adds none.
    EXPECT_EQ(engine->layer->presentedCount(), 7u);
}

}  // namespace
}  // namespace varmo::test::metal
