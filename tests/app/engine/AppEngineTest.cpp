/*
 * Drives the engine through its lifecycle, frames, views, touches and background requests, with
 * OpenGL ES on an EGL host. SetUp makes the host and the application description, and a test may
 * still change that description before makeEngine builds the engine from it. Time comes from a
 * manual clock that moves only when a test, a queued command or a drawing callback advances it, so
 * budgets and elapsed times are exact. Recording views write their updates and draws into a
 * journal shared through the engine. Smaller suites at the end cover the engine guard and the map
 * view harness.
 */
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/engine/EngineTestSupport.h"
#include "support/HostAppInfo.h"
#include "support/LogCapture.h"
#include "support/MapViewHarness.h"
#include "support/OutsideService.h"
#include "support/TouchProbe.h"
#include "varmo/app/AppEngineGuard.h"
#include "varmo/app/api/ITouchEventListeningUi.h"
#include "varmo/app/input/touch/ITouchEventReceiver.h"
#include "varmo/app/input/touch/TouchEventManager.h"
#include "varmo/base/command/Command.h"
#include "varmo/base/time/Clock.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/content/asset/FileAssetAccessor.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/factory/EffectFactory.h"
#include "varmo/graphics/effect/IEffectTechnique.h"
#include "varmo/graphics/gles/EglHostDeviceInfo.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/view/RenderView.h"

namespace varmo::test::engine {
namespace {

using namespace std::chrono_literals;
using base::command::MakeCommand;
using base::time::ManualClock;

// The size of the host's surface and of the engine's view. The views addView makes by default are
// 32 by 24, a quarter of that area.
constexpr unsigned kWidth = 64;
constexpr unsigned kHeight = 48;
content::ContentManagerOption const kOption{2, 1, 1, 16, 0, 0, 0, 1};

// The engine over an EGL host on the process's display, on the manual clock.
// Its application description is the defaults with the host's device values
// and an asset manager over an empty folder.
class EngineTest : public ::testing::Test {
protected:
    // Without a host this returns early and leaves the reason in why. The test is not ended here
    // but at its first VARMO_ENGINE, when makeEngine finds no host and returns false.
    void SetUp() override {
        host = gles::tryMakeHost(why);
        if (!host) {
            return;
        }
        host->resize({kWidth, kHeight});
        // The manual clock has to be in place before an engine exists, because the first frame
        // counts its elapsed time from initialize.
        ManualClock::install();
        info.assetManager = std::make_shared<content::asset::AssetManager>();
        info.assetManager->setAssetAccessor(std::make_shared<content::asset::FileAssetAccessor>());
        info.paths.assetPath = dir.path();
        info.paths.documentPath = dir.path();
        info.paths.cachePath = dir.path();
        graphics::gles::fillDeviceInfo(*host, info.graphicsDeviceInfo);
        info.graphicsDeviceInfo.viewSize = {kWidth, kHeight};
    }
    // The engine goes first, while the host's context and the manual clock are still there for it.
    // Some tests have already stopped or released it, so both calls must bear being repeated; only
    // an engine that was reset is passed over. The clock is uninstalled under the same condition
    // under which SetUp installed it.
    void TearDown() override {
        if (engine) {
            engine->stop();
            engine->release();
            engine.reset();
        }
        if (host) {
            ManualClock::uninstall();
        }
    }

    // False (the test then returns) when there is no OpenGL ES here.
    bool makeEngine(bool recording = true) {
        if (!host) {
            return false;
        }
        engine = std::make_unique<ProbeEngine>(info);
        // Set before initialize, so the kind of view is settled before a test can create one.
        engine->recordingViews = recording;
        engine->initialize();
        return true;
    }
    // Initialised, started and resumed.
    bool runningEngine(bool recording = true) {
        // Both calls are needed: a started engine is active but still paused, and a paused one
        // neither runs its queues nor draws.
        if (!makeEngine(recording)) {
            return false;
        }
        engine->start();
        engine->resume();
        return true;
    }
    // Returns the view as the probe engine recorded it, not what createRenderView returned,
    // because tests need its ticks, callbacks and release count. It relies on an engine made with
    // recording on.
    std::shared_ptr<RecordingView> addView(std::string const& name, app::IAppEngine::Rectangle rect = {0, 0, 32, 24}) {
        engine->createRenderView(name, rect, kOption);
        return engine->recordingView(name);
    }
    // Records the engine events of every frame into `events`.
    void listenToEngineEvents() {
        // Event 2 is listened to as well, so that the frame tests can show that it does not
        // arrive.
        for (unsigned id : {0u, 1u, 2u, 4u, 5u, 6u}) {
            auto listener = base::functional::MakeDelegate<void(base::event::Event const&)>(
                [this](base::event::Event const& event) { events.push_back(event.type); });
            // The fixture keeps a reference too, so the delegates stay alive for the whole test
            // whatever the engine does with its own.
            listeners.push_back(listener);
            engine->addEventListener(id, listener);
        }
    }

    // Why there is no host; VARMO_ENGINE reports it.
    std::string why;
    std::unique_ptr<platform::egl::EglHost> host;
    ScopedTempDir dir{"varmo-engine"};
    app::AppInfo info;
    std::unique_ptr<ProbeEngine> engine;
    // Event types in the order in which they arrived; tests clear it between frames.
    std::vector<unsigned> events;
    std::vector<base::event::EventListenerPtr> listeners;
};

// A macro so that the missing service is reported from the test body itself, which can then be
// left. It reads the fixture's why and evaluates the call once.
#define VARMO_ENGINE(call) \
    if (!(call)) VARMO_SERVICE_MISSING("OpenGL ES", why)

// ---- lifecycle ----

TEST_F(EngineTest, StateCallsActOnlyInTheirStateAndLogOnce) {
    // Capturing starts before the engine is made, because the first expected line is written
    // during initialize.
    LogCapture log;
    VARMO_ENGINE(makeEngine());
    std::string const id = "{" + std::to_string(engine->getEngineId()) + "}";
    EXPECT_TRUE(log.contains(">>> Initialize appEngine[RELEASE]" + id));
    // Stopped and paused are separate flags, and a new engine has both. start clears only the
    // first and resume only the second, which is why a started engine is active and paused at
    // once.
    EXPECT_TRUE(engine->isStopped());
    EXPECT_TRUE(engine->isPaused());
    EXPECT_FALSE(engine->isActive());

    // Each state call is made twice. The second finds the engine already in that state and must do
    // nothing, so the log line is counted instead of merely looked for.
    engine->start();
    engine->start();
    EXPECT_EQ(log.count(">>> Start appEngine[RELEASE]" + id), 1u);
    EXPECT_TRUE(engine->isActive());
    EXPECT_TRUE(engine->isPaused()) << "a started engine waits for resume";

    engine->resume();
    engine->resume();
    EXPECT_EQ(log.count("Engine" + id + " resumed."), 1u);
    EXPECT_FALSE(engine->isPaused());
    EXPECT_TRUE(engine->isActive());

    engine->pause();
    engine->pause();
    EXPECT_EQ(log.count("Engine" + id + " paused"), 1u);
    EXPECT_TRUE(engine->isActive()) << "a paused engine is active";

    engine->stop();
    engine->stop();
    EXPECT_EQ(log.count("Engine" + id + " stopped."), 1u);
    EXPECT_FALSE(engine->isActive());

    engine->release();
    EXPECT_TRUE(log.contains("Engine" + id + " released."));
    // The last line is written while the engine is destroyed. The id was copied into a string
    // above, since the engine can no longer be asked, and TearDown skips the empty pointer.
    engine.reset();
    EXPECT_TRUE(log.contains("Engine" + id + " destroyed"));
}

TEST_F(EngineTest, ThrowingHookIsLoggedAndReleasesTheGuard) {
    LogCapture log;
    VARMO_ENGINE(makeEngine());
    // Makes the engine's start hook throw. The exception must not reach the caller of start but
    // end in the log.
    engine->throwInStart = true;
    engine->start();
    EXPECT_TRUE(log.contains("Error while start"));
    // The flag changed before the hook ran, and the guard is free again.
    EXPECT_FALSE(engine->isStopped());
    // An engine whose start failed counts as started, so stop still acts on it. The start after
    // that must run to its end, which the graphics device shows.
    engine->stop();
    EXPECT_TRUE(engine->isStopped());
    EXPECT_TRUE(log.contains(" stopped."));
    engine->start();
    EXPECT_NE(engine->_getGraphicsDevice(), nullptr);
}

TEST_F(EngineTest, QueuedCommandsFollowTheLifecycle) {
    VARMO_ENGINE(makeEngine());
    int beforeStart = 0;
    // One command goes into each queue, and both raise the same counter, so the 0 below covers the
    // API and the input queue together.
    engine->invoke(MakeCommand([&] { ++beforeStart; }));
    engine->invokeInputCommand(MakeCommand([&] { ++beforeStart; }));
    engine->start();
    engine->resume();
    engine->render();
    EXPECT_EQ(beforeStart, 0) << "start empties the queues";

    int input = 0;
    // Here only the input queue is filled. The render after resume would run the command if pause
    // had left it there.
    engine->invokeInputCommand(MakeCommand([&] { ++input; }));
    engine->pause();
    engine->resume();
    engine->render();
    EXPECT_EQ(input, 0) << "pause drops pending input";

    int api = 0;
    // No frame is rendered between this and stop, so only stop itself can have run the command.
    engine->invoke(MakeCommand([&] { ++api; }));
    engine->stop();
    EXPECT_EQ(api, 1) << "stop runs pending API commands";
}

TEST_F(EngineTest, PausedFrameOnlyTicksTheViews) {
    VARMO_ENGINE(makeEngine());
    // Started but not resumed, so the engine is still paused when render is called.
    engine->start();
    auto view = addView("a");
    listenToEngineEvents();
    int ran = 0;
    engine->invoke(MakeCommand([&] { ++ran; }));
    // A drawing is asked for and a command is waiting, yet the pause outweighs both: render
    // returns false and the journal stays empty.
    engine->needDrawing();
    // The views are still told the time: after 7 ms on the clock the last tick must be 7, although
    // no update or draw took place.
    ManualClock::advance(7ms);
    EXPECT_FALSE(engine->render());
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(engine->journal->empty());
    ASSERT_FALSE(view->ticks.empty());
    EXPECT_EQ(view->ticks.back(), 7u);
    engine->stop();
    EXPECT_EQ(ran, 1) << "the command waited and ran at stop";
}

// ---- frame ----

TEST_F(EngineTest, FrameRaisesEngineEventsInOrder) {
    VARMO_ENGINE(runningEngine());
    addView("a");
    listenToEngineEvents();
    EXPECT_FALSE(engine->render());
    // Events 4 and 5 belong to the drawing. They appear only in the second frame, between 0 and 1,
    // because only that frame was asked to draw.
    EXPECT_EQ(events, (std::vector<unsigned>{6, 0, 1})) << "an idle frame";
    events.clear();
    engine->needDrawing();
    EXPECT_TRUE(engine->render());
    EXPECT_EQ(events, (std::vector<unsigned>{6, 0, 4, 5, 1})) << "a drawn frame; 2 is never raised";
}

TEST_F(EngineTest, ViewsGetTheElapsedMilliseconds) {
    VARMO_ENGINE(makeEngine());
    // This time passes before start, yet it belongs to the first frame: 40 ms are reported there.
    // The next frame counts from the previous one and gets 16.
    ManualClock::advance(40ms);
    engine->start();
    engine->resume();
    auto a = addView("a");
    auto b = addView("b");
    engine->render();
    EXPECT_EQ(engine->getElapsedTimeForCurrentFrame(), 40u) << "the first frame counts from initialize";
    ManualClock::advance(16ms);
    engine->render();
    EXPECT_EQ(engine->getElapsedTimeForCurrentFrame(), 16u);
    // Both views get the same two values: the elapsed time is taken once per frame, not measured
    // again for each view.
    EXPECT_EQ(a->ticks, (std::vector<std::uint32_t>{40, 16}));
    EXPECT_EQ(b->ticks, (std::vector<std::uint32_t>{40, 16}));
}

TEST_F(EngineTest, QueuesKeepTheirBudgetsAfterTheFirstCommand) {
    VARMO_ENGINE(runningEngine());
    struct Case {
        bool input;
        std::chrono::milliseconds cost;
        int queued;
        int expected;
    };
    // Input: 50 ms from the queue's start; API: 1 ms. The first command runs
    // whatever it costs.
    Case const cases[] = {
        {true, 20ms, 4, 3},  // 0, 20, 40 started below 50
        {true, 60ms, 3, 1},
        {false, 1ms, 3, 1},
        {false, 0ms, 3, 3},
    };
    for (auto const& c : cases) {
        int ran = 0;
        for (int i = 0; i < c.queued; ++i) {
            // Each command moves the manual clock by its own cost, so the time used in a queue is
            // exactly the sum of the commands already run. With a cost of 0 the budget is not
            // touched and all three API commands run in one frame.
            auto command = MakeCommand([&ran, cost = c.cost] {
                ++ran;
                ManualClock::advance(cost);
            });
            c.input ? engine->invokeInputCommand(command) : engine->invoke(command);
        }
        engine->render();
        EXPECT_EQ(ran, c.expected) << (c.input ? "input" : "api") << " cost " << c.cost.count();
        // Leave nothing for the next case.
        for (int frame = 0; frame < 8 && ran < c.queued; ++frame) {
            // A frame runs at least one waiting command, and no case leaves more than two behind,
            // so eight frames are ample.
            engine->render();
        }
        EXPECT_EQ(ran, c.queued);
    }
}

// Host commands that wait get as much of a frame as the last drawing took
// (1 ms at least): with a fixed slice, adding n objects one call each takes
// a number of frames that grows with n, each drawing all added so far.
TEST_F(EngineTest, WaitingHostCommandsGetAsMuchOfAFrameAsTheDrawingTook) {
    VARMO_ENGINE(runningEngine());
    auto const view = addView("slow");
    // Makes the view ask for a drawing in every frame, so each render below has a drawing whose
    // duration can be measured.
    view->wantsFrame = true;
    struct Case {
        std::chrono::milliseconds drawing;
        int expected;  // of 40 commands of 1 ms, run in the frame after
    };
    Case const cases[] = {
        {0ms, 1},
        {1ms, 1},
        {10ms, 10},
        {25ms, 25},
    };
    for (auto const& c : cases) {
        // Advancing the clock inside the callback is what makes the drawing take time. After 10 ms
        // of drawing the next frame has a slice of 10 ms, enough for ten commands of 1 ms; a
        // drawing of 0 ms still leaves the minimum of 1 ms and so one command.
        view->onDraw = [cost = c.drawing](RecordingView&) { ManualClock::advance(cost); };
        engine->render();
        int ran = 0;
        for (int i = 0; i < 40; ++i) {
            engine->invoke(MakeCommand([&ran] {
                ++ran;
                ManualClock::advance(1ms);
            }));
        }
        // The drawing of this frame sets the slice of the next.
        view->onDraw = nullptr;
        engine->render();
        EXPECT_EQ(ran, c.expected) << "after a drawing of " << c.drawing.count() << " ms";
        // The drawings now take no time, so the slice is back at 1 ms and one command runs per
        // frame. At most 39 are left over, so 60 frames are enough to empty the queue before the
        // next case.
        for (int frame = 0; frame < 60 && ran < 40; ++frame) {
            engine->render();
        }
        EXPECT_EQ(ran, 40);
    }
}

TEST_F(EngineTest, DrawsOnlyWhenAskedAndEachViewByItsViewport) {
    VARMO_ENGINE(runningEngine());
    auto valid = addView("valid", {0, 0, 32, 24});
    auto hidden = addView("hidden", {32, 0, 32, 24});
    // The three views differ in one respect each: one can be drawn, one is invisible and one has a
    // viewport without area.
    hidden->setVisible(false);
    addView("empty", {0, 24, 0, 0});
    // Drops whatever was written while the views were added, so the lists below hold one frame's
    // work only.
    engine->journal->clear();

    EXPECT_FALSE(engine->render()) << "nobody asked";
    // Updating does not depend on visibility or size: all three views are updated even in a frame
    // that draws nothing.
    EXPECT_EQ(*engine->journal, (std::vector<std::string>{"update valid", "update hidden", "update empty"}));

    engine->journal->clear();
    // The request comes from the view that cannot be seen, and still the whole frame is drawn. The
    // visible view draws, the hidden one is only cleared, and the one without area gets neither.
    hidden->wantsFrame = true;
    EXPECT_TRUE(engine->render());
    EXPECT_EQ(*engine->journal, (std::vector<std::string>{"update valid", "update hidden", "update empty",
                                                          "draw valid 0", "clear hidden 0"}));

    engine->pause();
    listenToEngineEvents();
    // The hidden view still wants a frame, but a paused engine does not draw for it.
    EXPECT_FALSE(engine->render());
    EXPECT_TRUE(events.empty()) << "no post-update while paused";
}

// Outside data that slips past its reader may throw from a view's update or
// drawing, or from a queued command: the engine drops that piece of the
// frame with one line naming the view and the step, and the other views,
// commands and later frames go on.
TEST_F(EngineTest, APieceOfTheFrameThatThrowsIsDroppedAndTheRestIsDrawn) {
    VARMO_ENGINE(runningEngine());
    auto broken = addView("broken", {0, 0, 32, 24});
    auto sound = addView("sound", {32, 0, 32, 24});
    broken->wantsFrame = true;
    sound->wantsFrame = true;
    // The same view fails in both steps. Its failed update must not cost it the drawing, and
    // neither failure may reach the other view.
    broken->onUpdate = [](RecordingView&) { throw std::out_of_range("address has no path: https://h?z=1"); };
    broken->onDraw = [](RecordingView&) { throw std::runtime_error("bad tile"); };
    std::vector<std::string> ran;
    engine->invoke(MakeCommand([] { throw std::runtime_error("bad document"); }));
    engine->invoke(MakeCommand([&ran] { ran.push_back("after the throwing command"); }));
    engine->journal->clear();

    LogCapture log;
    // The frame counts as drawn even though one of its drawings failed.
    EXPECT_TRUE(engine->render());
    // The journal names the broken view's steps as well, which shows that they were entered before
    // they threw.
    EXPECT_EQ(*engine->journal,
              (std::vector<std::string>{"update broken", "update sound", "draw broken 0", "draw sound 0"}));
    // The command queue stopped at the throw; the rest runs next frame.
    engine->render();
    // Two frames have run by now and the second command ran once: it was neither lost with the
    // throwing one nor repeated.
    EXPECT_EQ(ran, (std::vector<std::string>{"after the throwing command"}));
    // The view failed in both frames with the same message, so a count of 1 here already covers
    // the repetition.
    EXPECT_EQ(log.count("view broken scene update failed, its work of this frame is dropped: address has no path"),
              1u);
    EXPECT_EQ(log.count("view broken drawing failed, its work of this frame is dropped: bad tile"), 1u);
    EXPECT_EQ(log.count("API commands failed, its work of this frame is dropped: bad document"), 1u);

    // The same failure frame after frame is reported once; another is
    // reported again.
    engine->journal->clear();
    engine->render();
    EXPECT_EQ(*engine->journal,
              (std::vector<std::string>{"update broken", "update sound", "draw broken 0", "draw sound 0"}));
    EXPECT_EQ(log.count("view broken drawing failed"), 1u);
    // The step is the same but the message is new, and that makes it a new failure: the count goes
    // from 1 to 2.
    broken->onDraw = [](RecordingView&) { throw std::runtime_error("another bad tile"); };
    engine->render();
    EXPECT_EQ(log.count("view broken drawing failed"), 2u);
}

TEST_F(EngineTest, DefaultTargetIsClearedOnceBeforeTheFirstView) {
    VARMO_ENGINE(runningEngine());
    // The host's framebuffer starts red; each view paints its own half.
    glBindFramebuffer(GL_FRAMEBUFFER, host->getDefaultFramebuffer());
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The clear colour goes back to zeros, so the only red in the framebuffer is what was cleared
    // just now.
    glClearColor(0, 0, 0, 0);
    auto left = addView("left", {0, 0, 32, 48});
    auto right = addView("right", {32, 0, 32, 48});
    std::vector<std::array<int, 2>> seen;  // framebuffer binding, red at the view's centre
    // Makes a drawing callback for the half that starts at x. It first records the bound
    // framebuffer and the pixel it finds, then fills its half, so seen shows the state in which
    // the engine handed over.
    auto paint = [&](int x, std::array<GLfloat, 4> color) {
        return [&seen, x, color](RecordingView&) {
            GLint bound = 0;
            glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
            unsigned char pixel[4] = {};
            // The centre of a half 32 wide and 48 high: x + 16 and 24.
            glReadPixels(x + 16, 24, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
            seen.push_back({bound, pixel[0]});
            // The clear colour belongs to the context the engine draws with, so it is put back
            // after the fill.
            GLfloat saved[4];
            glGetFloatv(GL_COLOR_CLEAR_VALUE, saved);
            // glClear ignores the viewport. Without the scissor box the right view's clear would
            // wipe the left half and spoil the last check.
            glEnable(GL_SCISSOR_TEST);
            glScissor(x, 0, 32, 48);
            glClearColor(color[0], color[1], color[2], color[3]);
            glClear(GL_COLOR_BUFFER_BIT);
            glDisable(GL_SCISSOR_TEST);
            glClearColor(saved[0], saved[1], saved[2], saved[3]);
        };
    };
    left->onDraw = paint(0, {0, 1, 0, 1});
    right->onDraw = paint(32, {0, 0, 1, 1});
    engine->needDrawing();
    ASSERT_TRUE(engine->render());

    int const framebuffer = static_cast<int>(host->getDefaultFramebuffer());
    ASSERT_EQ(seen.size(), 2u);
    // Red is 0, so the red put there beforehand was gone before the first callback, and the host's
    // own framebuffer was bound.
    EXPECT_EQ(seen[0], (std::array<int, 2>{framebuffer, 0})) << "bound and cleared before the first view";
    EXPECT_EQ(seen[1], (std::array<int, 2>{framebuffer, 0}));
    unsigned char pixel[4] = {};
    glBindFramebuffer(GL_FRAMEBUFFER, host->getDefaultFramebuffer());
    // This point lies in the left half, painted green before the right view drew. Green at 255
    // means that nothing cleared the target between the two views.
    glReadPixels(16, 24, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[1], 255) << "the second view did not clear the first one's drawing";
}

// ---- views ----

TEST_F(EngineTest, ViewTablesStayConsistent) {
    LogCapture log;
    VARMO_ENGINE(runningEngine());
    auto a = addView("a", {0, 0, 10, 10});
    addView("b");
    addView("c");
    // The name decides: the existing view comes back, and the new rectangle is ignored. The width
    // stays 10, not 20.
    auto again = engine->createRenderView("a", {5, 5, 20, 20}, kOption);
    EXPECT_EQ(again, a);
    EXPECT_EQ(a->getViewport().getRectangle().width, 10) << "an existing view keeps its viewport";

    engine->removeRenderView("nobody");
    // The Korean text says that a render view which does not exist was to be removed; the name
    // follows. The call has no other effect, and three views remain.
    EXPECT_TRUE(log.contains("없는 render view를 지우려 함. nobody"));
    EXPECT_EQ(engine->getRenderViews().size(), 3u);

    // The middle view is removed, so both the order of the rest and the shift in the list are
    // checked. The lookup by name must forget it as well.
    engine->removeRenderView("b");
    ASSERT_EQ(engine->getRenderViews().size(), 2u);
    EXPECT_EQ(engine->getRenderViews()[0]->getName(), "a");
    EXPECT_EQ(engine->getRenderViews()[1]->getName(), "c");
    EXPECT_EQ(engine->getRenderView("b"), nullptr);
}

TEST_F(EngineTest, MakeViewBuildsTheManagerOnce) {
    VARMO_ENGINE(runningEngine());
    auto view = addView("a");
    EXPECT_EQ(engine->getViewManager(view.get()), nullptr);
    // This local hides the fixture's info, the application description, for the rest of the test.
    auto info = std::make_shared<CountingViewInfo>();
    auto manager = engine->makeView(view, info);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(info->managersMade, 1);
    EXPECT_EQ(info->lastManager->initializes, 1);
    EXPECT_EQ(info->lastManager->creates, 1);
    EXPECT_EQ(engine->getViewManager(view.get()), manager);

    auto other = std::make_shared<CountingViewInfo>();
    // The view already has a manager, so the second description makes none. The old manager is
    // kept and not initialised again, but it is told to create once more, now with the new
    // description.
    EXPECT_EQ(engine->makeView(view, other), manager);
    EXPECT_EQ(other->managersMade, 0);
    EXPECT_EQ(info->lastManager->initializes, 1);
    EXPECT_EQ(info->lastManager->creates, 2);
    // The manager holds the description weakly, so lock gives it back only while the test keeps
    // other alive.
    EXPECT_EQ(info->lastManager->lastInfo.lock(), other);
}

TEST_F(EngineTest, TouchReceiverAndManagersFollowTheLifecycle) {
    VARMO_ENGINE(makeEngine());
    EXPECT_EQ(engine->getTouchEventReceiver(), nullptr) << "made at start";
    engine->start();
    engine->resume();
    // A plain pointer into the engine. It is valid until stop, which drops the receiver, so the
    // test fetches a new one after the second start.
    auto* first = engine->getTouchEventReceiver();
    ASSERT_NE(first, nullptr);
    auto const ui = std::make_shared<ProbeUi>();
    first->addListeningUi("a", ui);

    auto view = addView("a");
    auto const manager = engine->getTouchEventManager(view.get());
    EXPECT_NE(std::dynamic_pointer_cast<app::input::touch::TouchEventManager>(manager), nullptr);
    EXPECT_NE(engine->getTouchEventManager(addView("b").get()), manager) << "one manager per view";
    EXPECT_EQ(engine->getTouchEventManager(nullptr), nullptr);
    // A real view, but one this engine did not create. A null view simply gets a null manager,
    // while an unknown one is an error and throws. The try block is there to check the message
    // too.
    RecordingView stranger("stranger", engine->journal);
    try {
        engine->getTouchEventManager(&stranger);
        ADD_FAILURE() << "an unknown view was accepted";
    } catch (std::logic_error const& e) {
        EXPECT_STREQ(e.what(), "invalid render view");
    }

    engine->stop();
    EXPECT_EQ(engine->getTouchEventReceiver(), nullptr);
    EXPECT_EQ(ui->resets, 1) << "the dropped receiver let its listeners go";
    engine->start();
    auto* second = engine->getTouchEventReceiver();
    ASSERT_NE(second, nullptr);
    // stop dropped the views with the receiver, so the view has to be created again before a touch
    // can fall on it.
    view = addView("a");
    // The point (5, 5) lies inside the view, and the listener had been registered under the same
    // name. It must stay silent, because that registration went with the old receiver.
    second->eventOccured(app::input::touch::TouchEventPhase::Began, 1, 5, 5, 0);
    EXPECT_EQ(ui->seen.size(), 0u) << "a new receiver, without the old one's listeners";
}

TEST_F(EngineTest, RemovedViewLeavesTheTouchReceiver) {
    VARMO_ENGINE(runningEngine());
    addView("a");
    auto* receiver = engine->getTouchEventReceiver();
    auto const ui = std::make_shared<ProbeUi>();
    receiver->addListeningUi("a", ui);
    receiver->eventOccured(app::input::touch::TouchEventPhase::Began, 1, 5, 5, 0);
    EXPECT_EQ(ui->seen.size(), 1u);
    EXPECT_EQ(receiver->getTouchPoint(1), app::input::touch::TouchPosition(5, 5));

    engine->removeRenderView("a");
    // (-1, -1) is the answer for a touch that is not tracked. Removing the view makes the receiver
    // forget touch 1, although no end of it was reported.
    EXPECT_EQ(receiver->getTouchPoint(1), app::input::touch::TouchPosition(-1, -1));
    // The view comes back under its old name. An entry left in the receiver would deliver the next
    // touch to the old listener, and the count would become 2.
    addView("a");
    receiver->eventOccured(app::input::touch::TouchEventPhase::Began, 2, 5, 5, 0);
    EXPECT_EQ(ui->seen.size(), 1u) << "the view's entry went with its listeners";
}

TEST_F(EngineTest, PauseResumeAndMakeViewResetTheTouches) {
    VARMO_ENGINE(runningEngine());
    auto view = addView("a");
    auto* receiver = engine->getTouchEventReceiver();
    auto const ui = std::make_shared<ProbeUi>();
    receiver->addListeningUi("a", ui);
    struct Step {
        const char* name;
        std::function<void()> call;
    };
    auto info = std::make_shared<CountingViewInfo>();
    int expected = 0;
    for (auto const& step : std::vector<Step>{{"pause", [&] { engine->pause(); }},
                                              {"resume", [&] { engine->resume(); }},
                                              {"makeView", [&] { engine->makeView(view, info); }}}) {
        SCOPED_TRACE(step.name);
        // Each step starts with a touch that is down, because the step before has cleared the last
        // one. The steps build on each other: resume needs the pause that precedes it.
        receiver->eventOccured(app::input::touch::TouchEventPhase::Began, 1, 5, 5, 0);
        step.call();
        // The counter runs across the steps, so each one must reset the listener exactly once, not
        // merely at least once.
        EXPECT_EQ(ui->resets, ++expected);
        EXPECT_EQ(receiver->getTouchPoint(1), app::input::touch::TouchPosition(-1, -1));
    }
}

TEST_F(EngineTest, PostUpdateFinishesEveryViewsTouchFrame) {
    using app::input::touch::GestureType;
    using app::input::touch::RecognizerState;
    VARMO_ENGINE(runningEngine());
    std::vector<std::shared_ptr<app::input::touch::TouchEventManager>> managers;
    for (auto const* name : {"a", "b"}) {
        auto const view = addView(name);
        managers.push_back(
            std::dynamic_pointer_cast<app::input::touch::TouchEventManager>(engine->getTouchEventManager(view.get())));
        ASSERT_NE(managers.back(), nullptr);
    }
    app::input::touch::TapPoints taps{};
    taps[0].used = true;
    taps[0].position = {3, 4};
    for (auto const& manager : managers) {
        // Three states that the end of a frame treats differently: a finished tap is cleared, a
        // Zoom that has Succeeded becomes Ended, and a Rotate still in Changed is left alone.
        manager->setState(GestureType::OneFingerSingleTap, RecognizerState::Ended);
        manager->setTapPos(taps, GestureType::OneFingerSingleTap);
        manager->setState(GestureType::Zoom, RecognizerState::Succeeded);
        manager->setState(GestureType::Rotate, RecognizerState::Changed);
    }
    // A consumer polls on event 0 of every frame.
    std::vector<bool> seen;
    // The listener asks while the frame is running, before the engine finishes the touches. That
    // is why the first frame still sees the tap and the second does not.
    auto const reader = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [&](base::event::Event const&) { seen.push_back(managers[0]->isProcessing(GestureType::OneFingerSingleTap)); });
    engine->addEventListener(app::IAppEngine::kEventUpdate, reader);

    engine->render();
    engine->render();
    EXPECT_EQ(seen, (std::vector<bool>{true, false})) << "the tap is read in one frame only";
    // Only the first view's manager was polled, but both must be finished: the engine does this
    // for every view, asked or not.
    for (auto const& manager : managers) {
        EXPECT_FALSE(manager->isProcessing(GestureType::OneFingerSingleTap));
        EXPECT_EQ(manager->getState(GestureType::Zoom), RecognizerState::Ended);
        EXPECT_EQ(manager->getState(GestureType::Rotate), RecognizerState::Changed);
    }
}

// ---- requests ----

TEST_F(EngineTest, RequestWhileStoppedIsNeverScheduled) {
    VARMO_ENGINE(makeEngine());
    std::atomic<int> ran{0};
    // The work and the completion raise the same counter, which is atomic because work runs on
    // another thread. The caller still gets a request object, but neither the later start, nor
    // three frames, nor release may run any of it.
    auto request = engine->requestProcessing(std::make_shared<std::function<void()>>([&] { ++ran; }),
                                             std::make_shared<std::function<void()>>([&] { ++ran; }), "stopped");
    ASSERT_NE(request, nullptr);
    engine->start();
    engine->resume();
    for (int i = 0; i < 3; ++i) engine->render();
    engine->release();
    EXPECT_EQ(ran.load(), 0);
}

// Runs frames until `done`, for at most ten seconds of real time: the work
// runs on the background thread, which may be idling in its back-off.
template <class Done>
bool framesUntil(ProbeEngine& engine, Done&& done) {
    // Measured on the real clock: the manual one does not move here, so a deadline taken from it
    // would not be reached.
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end) {
        engine.render();
        std::this_thread::yield();
    }
    // Asked once more after the loop, so a condition met by the last frame still counts although
    // the time is up.
    return done();
}

TEST_F(EngineTest, RequestCompletesOnTheRenderThreadInALaterFrame) {
    VARMO_ENGINE(runningEngine());
    std::promise<std::thread::id> workThread;
    auto workDone = workThread.get_future();
    std::thread::id completionThread;
    int completions = 0;
    // The pointer is moved into the work, which then holds the only strong reference. When watch
    // expires, the work function itself has been destroyed.
    auto captured = std::make_shared<int>(5);
    std::weak_ptr<int> watch = captured;
    auto request = engine->requestProcessing(
        std::make_shared<std::function<void()>>(
            [&workThread, captured = std::move(captured)] { workThread.set_value(std::this_thread::get_id()); }),
        std::make_shared<std::function<void()>>([&] {
            ++completions;
            completionThread = std::this_thread::get_id();
        }),
        "plain");
    // get waits until the work has run and gives the thread it ran on, which must not be this one.
    EXPECT_NE(workDone.get(), std::this_thread::get_id());
    // No frame has been rendered since the request, so the completion cannot have run yet, even
    // though the work is done.
    EXPECT_EQ(completions, 0) << "the completion waits for a frame";
    ASSERT_TRUE(framesUntil(*engine, [&] { return completions == 1; }));
    EXPECT_EQ(completionThread, std::this_thread::get_id());
    EXPECT_TRUE(watch.expired()) << "the work and its captures are freed after the completion";
    // A finished request is left with nothing to run: running it again does
    // nothing, neither the work nor the completion nor a throw.
    EXPECT_NO_THROW(request->execute());
    for (int i = 0; i < 3; ++i) engine->render();
    EXPECT_EQ(completions, 1);
}

// A request made by a command whose work ends while the same frame still
// drains the API queue: its completion is queued during that drain and must
// still wait for the next frame. A stop runs a completion still waiting.
TEST_F(EngineTest, ARequestMadeInAFrameCompletesInALaterOneOrAtTheStop) {
    VARMO_ENGINE(runningEngine());
    // The stopping round has to come last, because it leaves the engine stopped and nothing starts
    // it again.
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "running");
        int frame = 0;
        int requestFrame = -1;
        int completionFrame = -1;
        std::promise<void> laterWork;
        auto laterDone = laterWork.get_future();
        engine->invoke(MakeCommand([&] {
            requestFrame = frame;
            engine->requestProcessing(std::make_shared<std::function<void()>>([] {}),
                                      std::make_shared<std::function<void()>>([&] { completionFrame = frame; }),
                                      "in a frame");
            // The worker runs requests in order: when this one has run, the
            // first one's completion is in the API queue.
            engine->requestProcessing(std::make_shared<std::function<void()>>([&] { laterWork.set_value(); }),
                                      std::make_shared<std::function<void()>>(), "after it");
        }));
        // Holds the same drain of the API queue open until the second work has run, and with it
        // the first. The manual clock stands still, so the queue's time budget is not used up and
        // this command runs in the frame of the first one.
        engine->invoke(MakeCommand([&] {
            EXPECT_EQ(laterDone.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        }));
        ++frame;
        engine->render();
        // The counter was raised before render, so the commands saw frame 1. The completion was
        // queued during that frame and must not have run in it.
        ASSERT_EQ(requestFrame, 1);
        EXPECT_EQ(completionFrame, -1) << "not in the frame of the request";
        if (stop) {
            engine->stop();
            // The counter is still 1 because no further frame was rendered: stop itself ran the
            // waiting completion.
            EXPECT_EQ(completionFrame, 1) << "run before the engine stops";
            continue;
        }
        ++frame;
        engine->render();
        EXPECT_EQ(completionFrame, 2);
    }
}

// Also when the caller drops the request right after cancelling it, as an
// owner emptying its table of pending requests does.
TEST_F(EngineTest, CancelledRequestSkipsItsCompletion) {
    VARMO_ENGINE(runningEngine());
    for (bool dropped : {false, true}) {
        SCOPED_TRACE(dropped ? "cancelled and dropped" : "cancelled");
        std::promise<void> workRan;
        auto ran = workRan.get_future();
        int completions = 0;
        auto captured = std::make_shared<int>(1);
        std::weak_ptr<int> watch = captured;
        auto request = engine->requestProcessing(
            std::make_shared<std::function<void()>>([&, captured = std::move(captured)] { workRan.set_value(); }),
            std::make_shared<std::function<void()>>([&] { ++completions; }), "cancelled");
        // The work has run before the cancel, so it is the completion, not the work, that the
        // cancel has to hold back.
        ran.wait();
        request->cancel();
        if (dropped) {
            request.reset();
        }
        // The skipped completion still frees the work.
        ASSERT_TRUE(framesUntil(*engine, [&] { return watch.expired(); }));
        EXPECT_EQ(completions, 0);
    }
}

TEST_F(EngineTest, FailingWorkStillCompletes) {
    LogCapture log;
    VARMO_ENGINE(runningEngine());
    struct Case {
        const char* name;
        app::IAppEngine::WorkFunction work;
    };
    // Three ways for work to fail: it throws, it is a function object with nothing in it, or there
    // is no function object at all. Each must be logged under the request's name, and its
    // completion must still run, so a waiting caller is not left hanging.
    Case const cases[] = {
        {"throws", std::make_shared<std::function<void()>>([] { throw std::runtime_error("work broke"); })},
        {"empty", std::make_shared<std::function<void()>>()},
        {"null", nullptr},
    };
    for (auto const& c : cases) {
        int completions = 0;
        auto request = engine->requestProcessing(
            c.work, std::make_shared<std::function<void()>>([&] { ++completions; }), c.name);
        EXPECT_TRUE(framesUntil(*engine, [&] { return completions == 1; })) << c.name;
        EXPECT_TRUE(log.contains(std::string("request ") + c.name + " failed")) << c.name;
    }
}

TEST_F(EngineTest, HostDescriptionDrivesTheEngine) {
    // The description below is made from the host, so a missing host must end the test before it
    // is dereferenced. makeEngine returns false in that case, and the macro does the rest.
    if (!host) {
        VARMO_ENGINE(makeEngine());
    }
    // Replaces the description SetUp made. This works because the engine is only built further
    // down, from whatever info then holds.
    info = MakeHostAppInfo(*host, {dir.path() + "/assets", dir.path(), dir.path(), {kWidth, kHeight}});
    EXPECT_EQ(info.performanceLevel, 2);
    EXPECT_EQ(info.systemInfo.osType, 1);
    EXPECT_EQ(info.systemInfo.deviceKind, 0);
    EXPECT_EQ(info.systemInfo.osVersion.rfind("os:", 0), 0u);
    EXPECT_GE(info.systemInfo.cpuCount, 1);
    EXPECT_EQ(info.graphicsDeviceInfo.deviceType, 0u);
    EXPECT_EQ(info.graphicsDeviceInfo.shaderPrefix, "precision highp float;");
    EXPECT_EQ(info.graphicsDeviceInfo.rendererName, host->getRendererName());
    EXPECT_EQ(info.graphicsDeviceInfo.defaultFramebuffer, host->getDefaultFramebuffer());
    EXPECT_EQ(info.graphicsDeviceInfo.referenceDensity, 2.0f);
    EXPECT_GT(info.graphicsDeviceInfo.ppi, 0.0f);
    EXPECT_EQ(info.graphicsDeviceInfo.viewSize, (app::IAppEngine::Size{kWidth, kHeight}));

    VARMO_ENGINE(runningEngine(false));
    EXPECT_EQ(engine->getViewSize(), (app::IAppEngine::Size{kWidth, kHeight}));
    auto view = engine->createRenderView("map", {0, 0, int(kWidth), int(kHeight)}, kOption);
    ASSERT_NE(view, nullptr);
    EXPECT_NE(engine->getEngineState().find("OSType : 1\n"), std::string::npos);
}

// The concurrency suite: a cancel that meets the running work.
using EngineConcurrency = EngineTest;

// The suite name is an alias of the fixture, so these tests share its SetUp and TearDown but can
// be selected under a name of their own.
TEST_F(EngineConcurrency, CancelDuringTheWorkWaitsForIt) {
    VARMO_ENGINE(runningEngine());
    std::promise<void> started;
    std::promise<void> proceed;
    auto go = proceed.get_future().share();
    std::atomic<bool> workFinished{false};
    int completions = 0;
    auto captured = std::make_shared<int>(1);
    std::weak_ptr<int> watch = captured;
    // The work reports that it has begun and then blocks until the test lets it go, so the cancel
    // can be made while it is running. It takes a copy of captured, so the test still holds a
    // reference of its own.
    auto request = engine->requestProcessing(std::make_shared<std::function<void()>>([&, go, captured] {
                                                 started.set_value();
                                                 go.wait();
                                                 workFinished = true;
                                             }),
                                             std::make_shared<std::function<void()>>([&] { ++completions; }),
                                             "long");
    // Without this wait the cancel could come before the work has begun, which would be a
    // different case.
    started.get_future().wait();
    std::promise<bool> finishedAtCancel;
    auto seen = finishedAtCancel.get_future();
    // cancel blocks while the work runs, and the work waits for proceed. Called on this thread it
    // would never return, so it gets a thread of its own.
    std::thread canceller([&] {
        request->cancel();
        finishedAtCancel.set_value(workFinished.load());
    });
    proceed.set_value();
    // The flag is set before the work returns. Whether cancel was called before or after the work
    // was let go, it must find true once it has come back.
    EXPECT_TRUE(seen.get()) << "cancel returned before the running work ended";
    canceller.join();
    // Drops the test's own reference, so that watch expires when the engine frees the work.
    captured.reset();
    ASSERT_TRUE(framesUntil(*engine, [&] { return watch.expired(); }));
    EXPECT_EQ(completions, 0);
}

// ---- stop, release, guard ----

TEST_F(EngineTest, StopReleasesViewsManagersDeviceAndPlatformInterface) {
    VARMO_ENGINE(runningEngine());
    auto view = addView("a");
    auto info = std::make_shared<CountingViewInfo>();
    engine->makeView(view, info);
    auto platform = std::make_shared<RecordingPlatformInterface>();
    engine->setAppPlatformInterface(platform);
    ASSERT_NE(engine->_getGraphicsDevice(), nullptr);

    // The test keeps the view and the manager's description, so the release counts can still be
    // read after the engine has let go. Each must be exactly 1.
    engine->stop();
    EXPECT_EQ(info->lastManager->releases, 1);
    EXPECT_EQ(view->releases, 1);
    EXPECT_TRUE(engine->getRenderViews().empty());
    EXPECT_EQ(engine->getRenderView("a"), nullptr);
    // The view is no longer in the engine's tables, so asking with the old pointer finds no
    // manager.
    EXPECT_EQ(engine->getViewManager(view.get()), nullptr);
    EXPECT_EQ(engine->_getGraphicsDevice(), nullptr);
    EXPECT_EQ(engine->getAppPlatformInterface(), nullptr);
    EXPECT_EQ(platform->calls.load(), 0) << "the engine only keeps the platform interface";

    // The device is not lost for good: the next start makes one again.
    engine->start();
    EXPECT_NE(engine->_getGraphicsDevice(), nullptr);
}

TEST_F(EngineTest, ViewCreatedWithoutDeviceIsRefused) {
    LogCapture log;
    VARMO_ENGINE(makeEngine(false));
    // The engine is initialised but not started and has no device yet. The call gives null, logs
    // one line and leaves nothing in the view list.
    EXPECT_EQ(engine->createRenderView("early", {0, 0, 10, 10}, kOption), nullptr);
    EXPECT_TRUE(log.contains("render view early not created"));
    EXPECT_TRUE(engine->getRenderViews().empty());
    engine->start();
    // start is enough to create a view; the engine has not been resumed. The view must use the
    // engine's own device, not one of its own.
    auto view = engine->createRenderView("late", {0, 0, 10, 10}, kOption);
    ASSERT_NE(view, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<view::RenderView>(view), nullptr);
    EXPECT_EQ(view->getGraphicsDevice(), engine->_getGraphicsDevice());
}

TEST_F(EngineTest, RemovalQueuedForTeardownDoesNotDeadlock) {
    VARMO_ENGINE(runningEngine());
    addView("a");
    addView("b");
    // The removal needs the engine's guard, which stop already holds while it drains the queue. It
    // gets through because the same thread may take the guard again.
    engine->invoke(MakeCommand([this] { engine->removeRenderView("a"); }));
    engine->stop();  // drains the removal while holding the guard
    EXPECT_EQ(engine->getRenderView("a"), nullptr);
    engine->start();
    addView("c");
    // A second round with release in place of stop: the engine is still active here, so release
    // has to drain the queue on its own.
    engine->invoke(MakeCommand([this] { engine->removeRenderView("c"); }));
    engine->release();  // drains again under the guard
    EXPECT_EQ(engine->getRenderView("c"), nullptr);
}

TEST_F(EngineTest, ReleaseSingletonLetsANewEngineRun) {
    VARMO_ENGINE(runningEngine());
    engine->stop();
    engine->release();
    engine.reset();
    // Called once the engine is stopped, released and destroyed. The engine made next uses the
    // same host and description and must be able to draw a frame.
    app::AppEngineBase::ReleaseSingltonInstance();
    VARMO_ENGINE(runningEngine());
    addView("a");
    engine->needDrawing();
    EXPECT_TRUE(engine->render());
}

// ---- state report ----

std::string header(std::string const& body) {
    // The fixed part of the report around the view section. An empty body means no views: the
    // closing rule then follows the heading directly. The size is kWidth by kHeight, and the
    // remaining values are those the test and SetUp put into info.
    return "DeviceInfo\n"
           "DeviceName : box\n"
           "DeviceVersion : 1.2\n"
           "OSType : 1\n"
           "OSVersion : os:6.1.0\n"
           "SDKVersion : 3.4.5\n"
           "DocumentPath : /docs\n"
           "ViewSize : 64, 48\n"
           "density : 2, ppi : 360\n"
           "AppName : probe\n"
           "========================\n"
           "RenderView Infos\n" +
           body + "========================\n";
}

TEST_F(EngineTest, StateReportIsByteExact) {
    // These fields are set before makeEngine, because the engine is built from info. The document
    // path replaces the temporary folder, whose name is different in each run.
    info.systemInfo.deviceName = "box";
    info.systemInfo.deviceVersion = "1.2";
    info.systemInfo.osType = 1;
    info.systemInfo.osVersion = "os:6.1.0";
    info.sdkVersion = "3.4.5";
    info.appName = "probe";
    info.paths.documentPath = "/docs";
    VARMO_ENGINE(makeEngine());
    EXPECT_EQ(engine->getEngineState(), header("") + "Engine state : stopped\n");
    engine->start();
    // Started but not resumed is reported as paused.
    EXPECT_EQ(engine->getEngineState(), header("") + "Engine state : paused\n");
    engine->resume();
    EXPECT_EQ(engine->getEngineState(), header("") + "Engine state : running\n");

    // One view for each form the report knows: without a manager, with a manager that is not built
    // yet, and with a built one. Their sizes differ, so a mix-up would show in the text.
    auto bare = addView("bare", {0, 0, 30, 20});
    auto waiting = addView("waiting", {0, 0, 40, 30});
    auto built = addView("built", {0, 0, 50, 40});
    auto info1 = std::make_shared<CountingViewInfo>();
    info1->data.appName = "app1";
    info1->data.viewInfoName = "day";
    engine->makeView(waiting, info1);
    auto info2 = std::make_shared<CountingViewInfo>();
    info2->data.appName = "app2";
    info2->data.viewInfoName = "night";
    engine->makeView(built, info2);
    // Only this flag separates the third view from the second; it turns the state into created and
    // brings the further sections into the report.
    info2->lastManager->built = true;
    // A technique without render passes, so the operations section consists of its headings only
    // and the expected text stays fixed.
    built->setEffectTechnique(graphics::factory::EffectFactory::CreateEffectTechnique(built.get()));
    ASSERT_EQ(built->getEffectTechnique()->getRenderPassCount(), 0u);

    auto const& camera = built->getSceneManager()->getCamera();
    auto const& position = camera->getAbsolutePosition();
    int const level = built->getSceneManager()->getTerrain()->getTileSystem()->getLevelAtHeight(position.z);
    // Worked out from the camera as it stands instead of being written down. The coordinates are
    // cut to whole numbers, as the report prints them, and the level is the one the tile system
    // gives for the camera's height.
    std::string const positionLine = "position : " + std::to_string(static_cast<long long>(position.x)) + ", " +
                                     std::to_string(static_cast<long long>(position.y)) +
                                     ", level : " + std::to_string(level) + "\n";
    // The view without a manager has empty names. The two views that are not created end after
    // their state, so the position line appears only once.
    std::string const views =
        "appName : , viewInfoName : , size : 30, 20, State : not created\n"
        "- - - - - - - - - - - - - - -\n"
        "appName : app1, viewInfoName : day, size : 40, 30, State : not created\n"
        "- - - - - - - - - - - - - - -\n"
        "appName : app2, viewInfoName : night, size : 50, 40, State : created\n"
        "Graphics Operations\n"
        "-------------------\n"
        "Collector : Renderables\n"
        "----------------------------\n" +
        positionLine + "- - - - - - - - - - - - - - -\n";
    EXPECT_EQ(engine->getEngineState(), header(views) + "Engine state : running\n");

    engine->pause();
    engine->stop();
    // Both flags are set now, and the views are gone from the report as well.
    EXPECT_EQ(engine->getEngineState(), header("") + "Engine state : stopped\n") << "stopped wins over paused";
}

}  // namespace
}  // namespace varmo::test::engine

namespace varmo::test::engine {
namespace {

TEST(AppEngineGuardTest, HolderMayReenterOthersWait) {
    auto guard = app::AppEngineGuard::GetInstance();
    guard->lock();
    guard->lock();
    // Tries from a second thread, because the holder itself would always get in. try_lock does not
    // wait, so a held guard gives false instead of hanging the test, and a guard that was taken is
    // released on the thread that took it.
    auto tryFromOtherThread = [&guard] {
        bool taken = false;
        std::thread other([&] {
            taken = guard->getLockObj().try_lock();
            if (taken) {
                guard->unlock();
            }
        });
        other.join();
        return taken;
    };
    // The guard counts its locks. After two locks one unlock is not enough, and only the second
    // lets another thread in.
    EXPECT_FALSE(tryFromOtherThread());
    guard->unlock();
    EXPECT_FALSE(tryFromOtherThread()) << "still held once";
    guard->unlock();
    EXPECT_TRUE(tryFromOtherThread());
}

// The same instance is handed out until ReleaseInstance is called; the next request then makes a
// new one. first is kept for the comparison.
TEST(AppEngineGuardTest, ReleasedInstanceIsMadeAgain) {
    auto first = app::AppEngineGuard::GetInstance();
    EXPECT_EQ(app::AppEngineGuard::GetInstance(), first);
    app::AppEngineGuard::ReleaseInstance();
    EXPECT_NE(app::AppEngineGuard::GetInstance(), first);
}

}  // namespace
}  // namespace varmo::test::engine

namespace varmo::test::engine {
namespace {

TEST(MapViewHarnessTest, DrivesTheRealEngineFrameByFrame) {
    MapViewHarness harness;
    std::string why;
    // Starts with default settings. Without OpenGL ES here it returns false and puts the reason
    // into why.
    if (!harness.start({}, why)) {
        VARMO_SERVICE_MISSING("OpenGL ES", why);
    }
    auto view = harness.createView("map");
    ASSERT_NE(view, nullptr);
    auto info = std::make_shared<CountingViewInfo>();
    auto manager = harness.makeView(view, info);
    EXPECT_EQ(harness.engine().getViewManager(view.get()), manager);
    EXPECT_EQ(harness.apiManager(view.get(), "map_camera_manager"), nullptr);
    // The harness moves the clock by itself: one frame is 16 ms, which is the elapsed time the
    // engine must report.
    harness.frame();
    EXPECT_EQ(harness.engine().getElapsedTimeForCurrentFrame(), 16u);
    harness.engine().needDrawing();
    EXPECT_TRUE(harness.frame());
    // The picture read back has the harness's own width, so it covers the whole surface.
    auto frame = harness.readBack();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getWidth(), MapViewHarness::kWidth);
}

}  // namespace
}  // namespace varmo::test::engine
