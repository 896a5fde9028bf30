#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DemoSession.h"
#include "linux_demo/RecordingEngine.h"
#include "GlContainer.h"
#include "support/ScopedTempDir.h"
#include "varmo/image/ImageData.h"
#include "varmo/platform/FrameTimer.h"
#include "varmo/platform/HostApplication.h"
#include "varmo/platform/egl/HeadlessGlSurface.h"

namespace varmo::demo {
namespace {

using platform::ApplicationState;
using platform::HostApplication;
using platform::WindowEvent;
using platform::egl::HeadlessGlSurface;
using PixelSize = platform::GlSurface::PixelSize;

std::unique_ptr<HeadlessGlSurface> tryMakeSurface(PixelSize size, std::string& why) {
    try {
        return std::make_unique<HeadlessGlSurface>(size);
    } catch (platform::egl::EglUnavailableError const& error) {
        why = error.what();
        return nullptr;
    }
}

std::uint32_t pixelAt(image::ImageData const& frame, unsigned x, unsigned y) {
    unsigned char const* row = frame.getConstBuffer() + static_cast<std::size_t>(y) * frame.getLineByteLength();
    std::uint32_t value = 0;
    std::memcpy(&value, row + x * 4, 4);
    return value;
}

constexpr std::uint32_t kRed = 0xFF0000FFu;  // RGBA bytes in memory order, little-endian

class GlContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        HostApplication::setState(ApplicationState::Active);
        std::string why;
        surface = tryMakeSurface({320, 240}, why);
        if (!surface) {
            char const* ci = std::getenv("CI");
            if (ci != nullptr && std::strcmp(ci, "true") == 0) {
                FAIL() << "no OpenGL ES on this CI machine: " << why;
            }
            GTEST_SKIP() << why;
        }
        container = std::make_unique<GlContainer>(*surface, timer, engine);
    }

    void TearDown() override {
        container.reset();
        HostApplication::setState(ApplicationState::Active);
    }

    // initialize, startEngine and startRendering, with the calls forgotten.
    void startRendering() {
        ASSERT_TRUE(container->initialize());
        container->startEngine();
        container->startRendering();
        engine.take();
    }

    void resizeLayer(unsigned width, unsigned height) {
        surface->setPixelSize({width, height});
        container->layout();
    }

    std::unique_ptr<HeadlessGlSurface> surface;
    platform::ManualFrameTimer timer;
    RecordingEngine engine;
    std::unique_ptr<GlContainer> container;
};

TEST_F(GlContainerTest, DrivesTheEngineThroughItsLifecycleInOrder) {
    ASSERT_TRUE(container->initialize());
    EXPECT_EQ(engine.take(), (std::vector<std::string>{"create"}));
    EXPECT_TRUE(container->glContextOK());
    EXPECT_TRUE(container->bufferCreated());
    EXPECT_EQ(container->bufferSize(), (PixelExtent{320, 240}));
    // The engine draws into the container's own framebuffer, never 0 headless.
    EXPECT_NE(engine.surface.framebuffer, 0u);
    EXPECT_EQ(engine.surface.framebuffer, container->mainFrameBufferObject());
    EXPECT_FALSE(engine.surface.rendererName.empty());

    container->startEngine();
    EXPECT_EQ(engine.take(), (std::vector<std::string>{"setViewSize 320x240", "start"}));
    EXPECT_TRUE(container->isActive());
    EXPECT_FALSE(container->isAnimating());
    container->startEngine();
    EXPECT_TRUE(engine.take().empty());

    container->startRendering();
    EXPECT_EQ(engine.take(), (std::vector<std::string>{"createConfigs 320x240", "resume", "needDrawing"}));
    EXPECT_TRUE(container->isAnimating());
    // The display's rate, with no lower bound below it.
    EXPECT_EQ(timer.preferredFps(), 60);
    EXPECT_EQ(timer.minFps(), 60);

    surface->setReadBack(true);
    ASSERT_TRUE(timer.tick());
    EXPECT_EQ(engine.take(), (std::vector<std::string>{"render"}));
    auto const frame = surface->lastPresentedFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->getWidth(), 320u);
    EXPECT_EQ(pixelAt(*frame, 160, 120), kRed);

    container->releaseEngine();
    EXPECT_EQ(engine.take(), (std::vector<std::string>{"stop", "release"}));
    EXPECT_FALSE(container->isActive());
    EXPECT_FALSE(container->isAnimating());
    EXPECT_EQ(container->mainFrameBufferObject(), 0u);
    container->releaseEngine();
    container.reset();
    EXPECT_TRUE(engine.take().empty());
}

TEST_F(GlContainerTest, AFrameThatDrewNothingIsNotShown) {
    startRendering();
    surface->setReadBack(true);
    engine.draws = false;
    ASSERT_TRUE(timer.tick());
    EXPECT_EQ(engine.take(), (std::vector<std::string>{"render"}));
    EXPECT_FALSE(surface->lastPresentedFrame());
}

TEST_F(GlContainerTest, NoEngineMeansNothingStarts) {
    engine.makes = false;
    EXPECT_FALSE(container->initialize());
    container->startEngine();
    container->startRendering();
    EXPECT_FALSE(container->isActive());
    EXPECT_FALSE(container->isAnimating());
    container->releaseEngine();
    EXPECT_EQ(engine.take(), (std::vector<std::string>{"create"}));
}

TEST_F(GlContainerTest, LeavesTheEnginesBindingsAsItFoundThem) {
    startRendering();
    // What the engine's rendering context last bound, and remembers.
    GLuint engineBuffer = 0;
    glGenRenderbuffers(1, &engineBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, engineBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    auto bound = [](GLenum which) {
        GLint name = 0;
        glGetIntegerv(which, &name);
        return static_cast<GLuint>(name);
    };
    engine.draws = false;
    resizeLayer(100, 50);
    EXPECT_EQ(bound(GL_RENDERBUFFER_BINDING), engineBuffer);
    EXPECT_EQ(bound(GL_FRAMEBUFFER_BINDING), 0u);
    engine.draws = true;
    ASSERT_TRUE(timer.tick());
    // The recording engine binds the container's framebuffer to draw.
    EXPECT_EQ(bound(GL_RENDERBUFFER_BINDING), engineBuffer);
    EXPECT_EQ(bound(GL_FRAMEBUFFER_BINDING), container->mainFrameBufferObject());
    glDeleteRenderbuffers(1, &engineBuffer);
}

TEST_F(GlContainerTest, ResizeWhileRenderingGivesEngineViewAndBuffersTheNewSize) {
    startRendering();
    resizeLayer(800, 3);
    // The engine's size never goes below 4; the buffers have the layer's.
    EXPECT_EQ(engine.take(), (std::vector<std::string>{"setViewSize 800x4", "viewResized 800x3", "needDrawing"}));
    EXPECT_EQ(container->bufferSize(), (PixelExtent{800, 3}));

    surface->setReadBack(true);
    ASSERT_TRUE(timer.tick());
    auto const frame = surface->lastPresentedFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->getWidth(), 800u);
    EXPECT_EQ(frame->getHeight(), 3u);
    EXPECT_EQ(pixelAt(*frame, 799, 2), kRed);

    // Laying out at the same size makes no new buffers and tells nobody.
    engine.take();
    container->layout();
    EXPECT_EQ(engine.take(), (std::vector<std::string>{"setViewSize 800x4"}));
}

TEST(GlContainer, EngineViewSizeRaisesSidesBelowFiveToFour) {
    struct Case {
        PixelExtent layer;
        PixelExtent engine;
    };
    for (auto const& c : std::vector<Case>{{{0, 0}, {4, 4}},
                                           {{1, 4}, {4, 4}},
                                           {{5, 2}, {5, 4}},
                                           {{3, 6}, {4, 6}},
                                           {{1280, 720}, {1280, 720}}}) {
        EXPECT_EQ(GlContainer::engineViewSize(c.layer), c.engine) << c.layer.width << "x" << c.layer.height;
    }
}

TEST_F(GlContainerTest, ResizeWhileHiddenWaitsForTheNextResume) {
    startRendering();
    container->windowEvent(WindowEvent::Hidden);
    EXPECT_EQ(engine.take(), (std::vector<std::string>{"pause"}));
    resizeLayer(200, 100);
    EXPECT_TRUE(engine.take().empty());
    EXPECT_EQ(container->bufferSize(), (PixelExtent{320, 240}));

    container->windowEvent(WindowEvent::Shown);
    EXPECT_EQ(engine.take(), (std::vector<std::string>{"setViewSize 200x100", "viewResized 200x100", "needDrawing",
                                                       "createConfigs 200x100", "resume", "needDrawing"}));
    EXPECT_EQ(container->bufferSize(), (PixelExtent{200, 100}));
}

TEST_F(GlContainerTest, HidingPausesAndShowingResumesAndAsksForAFrame) {
    startRendering();
    struct Step {
        WindowEvent event;
        ApplicationState state;
        std::vector<std::string> calls;
        bool animating;
    };
    std::vector<Step> const steps = {
        {WindowEvent::FocusLost, ApplicationState::Active, {}, true},
        {WindowEvent::Minimized, ApplicationState::Background, {"pause"}, false},
        {WindowEvent::Hidden, ApplicationState::Background, {}, false},
        {WindowEvent::Restored, ApplicationState::Active, {"createConfigs 320x240", "resume", "needDrawing"}, true},
        {WindowEvent::Shown, ApplicationState::Active, {}, true},
        {WindowEvent::Hidden, ApplicationState::Background, {"pause"}, false},
        {WindowEvent::Shown, ApplicationState::Active, {"createConfigs 320x240", "resume", "needDrawing"}, true},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        container->windowEvent(steps[i].event);
        EXPECT_EQ(HostApplication::state(), steps[i].state) << i;
        EXPECT_EQ(engine.take(), steps[i].calls) << i;
        EXPECT_EQ(container->isAnimating(), steps[i].animating) << i;
    }
}

TEST_F(GlContainerTest, AnInactiveApplicationSkipsItsFrames) {
    startRendering();
    HostApplication::setState(ApplicationState::Inactive);
    std::vector<FrameRecord> records;
    container->setFrameObserver([&](FrameRecord const& record) { records.push_back(record); });
    ASSERT_TRUE(timer.tick());
    EXPECT_TRUE(engine.take().empty());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(records[0].ran);
    HostApplication::setState(ApplicationState::Active);
    ASSERT_TRUE(timer.tick());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records[1].ran);
    EXPECT_TRUE(records[1].drawn);
}

TEST_F(GlContainerTest, SessionWritesTheLastFrameAtEachSizeAndEndsOnce) {
    test::ScopedTempDir dir("demo-session");
    DemoOptions options;
    options.frames = 3;
    options.resizes = {{64, 32}};
    options.png = dir.file("demo.png");
    int finished = 0;
    std::vector<PixelExtent> resizes;
    DemoSession::Hooks hooks;
    hooks.resizeLayer = [&](PixelExtent size) {
        resizes.push_back(size);
        resizeLayer(static_cast<unsigned>(size.width), static_cast<unsigned>(size.height));
    };
    hooks.finished = [&] { ++finished; };
    DemoSession session(options, *container, *surface, engine, hooks);
    container->setFrameObserver([&](FrameRecord const& record) { session.onFrame(record); });
    startRendering();
    // Only the stage's last frame is forced to draw.
    engine.draws = false;

    ASSERT_TRUE(timer.tick());
    ASSERT_TRUE(timer.tick());
    EXPECT_EQ(engine.take(), (std::vector<std::string>{"render", "render", "needDrawing"}));
    engine.draws = true;
    ASSERT_TRUE(timer.tick());
    EXPECT_EQ(resizes, (std::vector<PixelExtent>{{64, 32}}));
    EXPECT_EQ(session.written(), (std::vector<std::string>{dir.file("demo-1.png")}));
    EXPECT_FALSE(surface->readBack());

    // A tick the container could not draw does not count.
    HostApplication::setState(ApplicationState::Inactive);
    ASSERT_TRUE(timer.tick());
    HostApplication::setState(ApplicationState::Active);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(timer.tick());
    }
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(session.done());
    EXPECT_TRUE(session.failures().empty()) << session.failures().front();
    EXPECT_EQ(session.written(), (std::vector<std::string>{dir.file("demo-1.png"), dir.file("demo.png")}));
    EXPECT_EQ(session.frameLog().entries().size(), 6u);

    auto const frame = surface->lastPresentedFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->getWidth(), 64u);
    EXPECT_EQ(frame->getHeight(), 32u);

    ASSERT_TRUE(timer.tick());
    EXPECT_EQ(finished, 1);
}

TEST_F(GlContainerTest, SessionReportsAStageWhoseLastFrameWasNotDrawnAtItsSize) {
    test::ScopedTempDir dir("demo-session");
    DemoOptions options;
    options.frames = 1;
    options.resizes = {{64, 32}};
    options.png = dir.file("demo.png");
    DemoSession::Hooks hooks;
    hooks.resizeLayer = [&](PixelExtent size) {
        resizeLayer(static_cast<unsigned>(size.width), static_cast<unsigned>(size.height));
    };
    DemoSession session(options, *container, *surface, engine, hooks);
    container->setFrameObserver([&](FrameRecord const& record) { session.onFrame(record); });
    startRendering();
    ASSERT_TRUE(timer.tick());
    engine.draws = false;
    ASSERT_TRUE(timer.tick());
    EXPECT_TRUE(session.done());
    EXPECT_EQ(session.written(), (std::vector<std::string>{dir.file("demo-1.png")}));
    ASSERT_EQ(session.failures().size(), 1u);
    EXPECT_NE(session.failures()[0].find("no frame was shown at 64x32"), std::string::npos) << session.failures()[0];
}

}  // namespace
}  // namespace varmo::demo
