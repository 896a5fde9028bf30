// The Metal engine on the project's Metal layer: device and drawable sizes
// through initialize, start and size changes, the swap chain and retired
// resources per frame, when a frame draws, which view clears, the frame with
// nothing to draw, and the views' render targets following their viewports.

#include <memory>
#include <string>
#include <vector>

#include "app/metal/MetalAppTestSupport.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/graphics/metal/MetalRenderTarget.h"
#include "varmo/graphics/metal/MetalResourceManager.h"
#include "varmo/platform/metal/MTLCommandBuffer.h"
#include "varmo/platform/metal/MTLResources.h"

namespace varmo::test::metal_app {
namespace {

namespace mtl = platform::metal;
using engine::CountingViewInfo;
using engine::RecordingView;

class MTLAppEngineTest : public MetalAppTest {
protected:
    // A running engine with recording views.
    void runRecording() {
        makeEngine();
        engine->recordingViews = true;
    }
    std::shared_ptr<RecordingView> recordingView(std::string const& name, app::IAppEngine::Rectangle rect) {
        engine->createRenderView(name, rect, kViewOption);
        return engine->recordingView(name);
    }
    // A view manager that reports the view built.
    void buildView(std::shared_ptr<RecordingView> const& view) {
        auto viewInfo = std::make_shared<CountingViewInfo>();
        engine->makeView(view, viewInfo);
        viewInfo->lastManager->built = true;
        viewInfos.push_back(viewInfo);
    }
    void listenToEngineEvents() {
        for (unsigned id : {1u, 4u, 5u}) {
            auto listener = base::functional::MakeDelegate<void(base::event::Event const&)>(
                [this](base::event::Event const& event) { events.push_back(event.type); });
            listeners.push_back(listener);
            engine->addEventListener(id, listener);
        }
    }
    // What the frames asked of the views, scene updates aside.
    std::vector<std::string> journal() const {
        std::vector<std::string> lines;
        for (auto const& line : *engine->journal) {
            if (line.rfind("update", 0) != 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    std::vector<std::shared_ptr<CountingViewInfo>> viewInfos;
    std::vector<unsigned> events;
    std::vector<base::event::EventListenerPtr> listeners;
};

TEST_F(MTLAppEngineTest, AnEmptyViewSizeGivesTwoByTwoUntilTheFirstSizeAfterStart) {
    info.graphicsDeviceInfo.viewSize = {0, 0};
    makeEngine(false);
    EXPECT_EQ(device().getViewSize(), (app::IAppEngine::Size{2, 2}));

    // Before start the size is only stored.
    engine->setViewSize({100, 80});
    EXPECT_EQ(engine->getViewSize(), (app::IAppEngine::Size{100, 80}));
    EXPECT_EQ(device().getViewSize(), (app::IAppEngine::Size{2, 2}));

    engine->start();
    engine->resume();
    EXPECT_TRUE(engine->isDrawingReady());
    EXPECT_EQ(layer->drawableSize(), (mtl::CGSize{2.0, 2.0}));

    engine->setViewSize({64, 48});
    EXPECT_EQ(device().getViewSize(), (app::IAppEngine::Size{64, 48}));
    EXPECT_EQ(layer->drawableSize(), (mtl::CGSize{64.0, 48.0}));
    auto const depth = manager().getDefaultRenderTarget()->getMTLDepthStencilTexture();
    ASSERT_TRUE(depth);
    EXPECT_EQ(depth->width(), 64u);
    EXPECT_EQ(depth->height(), 48u);

    // After stop, sizes are stored again.
    engine->stop();
    engine->setViewSize({32, 32});
    EXPECT_EQ(device().getViewSize(), (app::IAppEngine::Size{64, 48}));
}

// The first drawn frame runs in the slot start prepared; every later one
// advances. Retired buffers go one slot ahead of the frame's, before it
// advances.
TEST_F(MTLAppEngineTest, SwapChainAdvancesFromTheSecondFrameAndRetiredBuffersGoOneSlotAhead) {
    runRecording();
    auto const view = recordingView("a", {0, 0, 64, 48});
    view->wantsFrame = true;
    buildView(view);
    ASSERT_EQ(manager().getSwapChainImageCount(), 3u);
    ASSERT_EQ(manager().getCurrentSwapchainIndex(), 0u);

    auto* resources = device().getResourceManager();
    auto retire = [&](unsigned slot) {
        auto buffer = mtlDevice->newBufferWithLength(16, mtl::MTLResourceCPUCacheModeDefaultCache);
        std::weak_ptr<mtl::MTLBuffer> weak = buffer;
        resources->delayedDeleteBuffer(std::move(buffer), slot);
        return weak;
    };
    auto const inSlot1 = retire(1);
    auto const inSlot2 = retire(2);
    auto const inSlot0 = retire(0);

    struct Frame {
        std::uint32_t slotAfter;
        bool slot1Freed, slot2Freed, slot0Freed;
    };
    for (auto const& f : std::vector<Frame>{{0, true, false, false},
                                            {1, true, false, false},
                                            {2, true, true, false},
                                            {0, true, true, true}}) {
        ASSERT_TRUE(engine->render());
        EXPECT_EQ(manager().getCurrentSwapchainIndex(), f.slotAfter);
        EXPECT_EQ(inSlot1.expired(), f.slot1Freed) << "after the frame in slot " << f.slotAfter;
        EXPECT_EQ(inSlot2.expired(), f.slot2Freed) << "after the frame in slot " << f.slotAfter;
        EXPECT_EQ(inSlot0.expired(), f.slot0Freed) << "after the frame in slot " << f.slotAfter;
    }
}

TEST_F(MTLAppEngineTest, AFrameDrawsOnlyWhenReadyAskedAndBuilt) {
    struct Case {
        const char* name;
        bool asked;
        bool built;
        bool resetManager;
        bool draws;
    };
    for (auto const& c : std::vector<Case>{{"asked and built", true, true, false, true},
                                           {"nothing asked", false, true, false, false},
                                           {"no view built", true, false, false, false},
                                           {"manager not ready", true, true, true, false}}) {
        SCOPED_TRACE(c.name);
        runRecording();
        listenToEngineEvents();
        auto const view = recordingView("a", {0, 0, 64, 48});
        view->wantsFrame = c.asked;
        if (c.built) {
            buildView(view);
        }
        if (c.resetManager) {
            manager().reset();
        }
        events.clear();
        auto const buffer = manager().getRenderCommandBuffer();
        ASSERT_TRUE(buffer);
        EXPECT_EQ(engine->render(), c.draws);
        // The post-update step runs in every case; pre-render only in a drawn frame.
        EXPECT_EQ(std::count(events.begin(), events.end(), 1u), 1);
        EXPECT_EQ(std::count(events.begin(), events.end(), 4u), c.draws ? 1 : 0);
        EXPECT_EQ(journal(), c.draws ? std::vector<std::string>{"draw a 1"} : std::vector<std::string>{});
        EXPECT_EQ(buffer->countOf(mtl::CommandKind::PresentDrawable), c.draws ? 1u : 0u);
        listeners.clear();
        viewInfos.clear();
        engine->stop();
        engine->release();
        engine.reset();
    }
}

// The first view that takes part clears the frame; views without an area
// take no part; a hidden view with an area is cleared.
TEST_F(MTLAppEngineTest, TheFirstViewTakingPartClearsAndLaterOnesLoad) {
    struct Case {
        const char* name;
        bool firstVisible;
        std::vector<std::string> journal;
    };
    for (auto const& c : std::vector<Case>{{"both shown", true, {"draw a 1", "draw b 0"}},
                                           {"first hidden", false, {"clear a 1", "draw b 0"}}}) {
        SCOPED_TRACE(c.name);
        runRecording();
        auto const a = recordingView("a", {0, 0, 32, 48});
        auto const empty = recordingView("empty", {0, 0, 0, 48});
        auto const b = recordingView("b", {32, 0, 32, 48});
        a->setVisible(c.firstVisible);
        b->wantsFrame = true;
        buildView(b);
        EXPECT_TRUE(engine->render());
        EXPECT_EQ(journal(), c.journal);
        viewInfos.clear();
        engine->stop();
        engine->release();
        engine.reset();
    }
}

TEST_F(MTLAppEngineTest, AFrameWithOnlyEmptyViewportsCommitsNothingToPresent) {
    runRecording();
    auto const view = recordingView("a", {0, 0, 0, 0});
    view->wantsFrame = true;
    buildView(view);
    for (int frame = 0; frame < 4; ++frame) {
        auto const buffer = manager().getRenderCommandBuffer();
        ASSERT_TRUE(buffer);
        // A frame that kept its permit would block the fourth one here.
        EXPECT_FALSE(engine->render());
        EXPECT_GE(buffer->status(), mtl::MTLCommandBufferStatusCommitted);
        EXPECT_EQ(buffer->countOf(mtl::CommandKind::PresentDrawable), 0u);
        EXPECT_EQ(buffer->countOf(mtl::CommandKind::BeginRenderPass), 0u);
    }
    EXPECT_EQ(layer->presentedCount(), 0u);
    EXPECT_TRUE(journal().empty());
}

// A view made by the engine is registered for resizes: its additional
// targets are made again at its new viewport size.
TEST_F(MTLAppEngineTest, AViewsAdditionalTargetsFollowItsViewport) {
    makeEngine();
    auto const view = makeView("map", {0, 0, 160, 120});
    ASSERT_TRUE(view);
    graphics::MetalRenderTargetCreateInfo target;
    target.size = {160, 120};
    target.colorFormat = manager().getLayerFormat();
    manager().createTextureRenderTarget(view.get(), target, true);
    auto const before = manager().getRenderTarget(view.get(), 1);

    view->setViewport({0, 0, 100, 50});
    auto const after = manager().getRenderTarget(view.get(), 1);
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);
    EXPECT_EQ(after->getMTLColorTexture(0)->width(), 100u);
    EXPECT_EQ(after->getMTLColorTexture(0)->height(), 50u);
}

}  // namespace
}  // namespace varmo::test::metal_app
