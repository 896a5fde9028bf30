// The run the options ask for, driven tick by tick: which frames count, when
// the layer is resized, which read-backs are written under which names, and a
// stage whose last frame did not draw at its size.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DemoSession.h"
#include "support/ScopedTempDir.h"
#include "varmo/image/ImageData.h"
#include "varmo/platform/Image.h"

namespace varmo::demo {
namespace {

// A layer whose presents read back a grey frame of its current size, the
// way a surface does when read-back is on.
class ReadBackLayer final : public platform::GlSurface {
public:
    platform::GlSurfaceKind kind() const override { return platform::GlSurfaceKind::Headless; }
    bool makeCurrent() override { return true; }
    bool isCurrent() const override { return true; }
    PixelSize pixelSize() const override { return {static_cast<unsigned>(size.width), static_cast<unsigned>(size.height)}; }
    bool drawsToDefaultFramebuffer() const override { return false; }
    bool allocateColorStorage() override { return true; }
    void present() override {
        if (readBack()) {
            auto frame = std::make_shared<image::ImageData>(static_cast<unsigned>(size.width),
                                                            static_cast<unsigned>(size.height),
                                                            image::PixelFormat::RGBA8888);
            keepPresentedFrame(std::move(frame));
        }
    }
    void release() override {}

    PixelExtent size{32, 16};
};

class DemoSessionTest : public ::testing::Test {
protected:
    // One tick: the container ran (or could not), drawing or not.
    void tick(DemoSession& session, bool ran = true, bool drawn = true) {
        if (ran && drawn) {
            layer.present();
        }
        FrameRecord record;
        record.ran = ran;
        record.drawn = ran && drawn;
        session.onFrame(record);
    }

    DemoSession::Hooks hooks() {
        DemoSession::Hooks made;
        made.resizeLayer = [this](PixelExtent size) {
            resizes.push_back(size);
            layer.size = size;
        };
        made.finished = [this] { ++finished; };
        made.needDrawing = [this] { ++drawRequests; };
        made.bufferSize = [this] { return layer.size; };
        return made;
    }

    test::ScopedTempDir dir{"demo-session"};
    ReadBackLayer layer;
    std::vector<PixelExtent> resizes;
    int finished = 0;
    int drawRequests = 0;
};

TEST_F(DemoSessionTest, WritesTheLastFrameAtEachSizeAndEndsOnce) {
    DemoOptions options;
    options.frames = 3;
    options.resizes = {{64, 32}};
    options.png = dir.file("demo.png");
    DemoSession session(options, layer, hooks());
    EXPECT_FALSE(layer.readBack()) << "only the stage's last frame is read back";

    tick(session, true, false);
    EXPECT_EQ(drawRequests, 0);
    tick(session, true, false);
    EXPECT_EQ(drawRequests, 1) << "the stage's last frame is forced to draw";
    EXPECT_TRUE(layer.readBack());
    tick(session);
    EXPECT_EQ(resizes, (std::vector<PixelExtent>{{64, 32}}));
    EXPECT_EQ(session.written(), (std::vector<std::string>{dir.file("demo-1.png")}));
    EXPECT_FALSE(layer.readBack());

    // A tick the container could not draw does not count.
    tick(session, false);
    for (int i = 0; i < 3; ++i) {
        tick(session);
    }
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(session.done());
    EXPECT_TRUE(session.failures().empty()) << session.failures().front();
    EXPECT_EQ(session.written(), (std::vector<std::string>{dir.file("demo-1.png"), dir.file("demo.png")}));
    EXPECT_EQ(session.frameLog().entries().size(), 6u);

    auto const first = platform::Image::fromFile(dir.file("demo-1.png"));
    auto const last = platform::Image::fromFile(dir.file("demo.png"));
    ASSERT_TRUE(first && last);
    EXPECT_EQ(first->width(), 32);
    EXPECT_EQ(last->width(), 64);
    EXPECT_EQ(last->height(), 32);

    tick(session);
    EXPECT_EQ(finished, 1);
}

TEST_F(DemoSessionTest, ReportsAStageWhoseLastFrameWasNotDrawnAtItsSize) {
    DemoOptions options;
    options.frames = 1;
    options.resizes = {{64, 32}};
    options.png = dir.file("demo.png");
    DemoSession session(options, layer, hooks());
    tick(session);
    tick(session, true, false);
    EXPECT_TRUE(session.done());
    EXPECT_EQ(session.written(), (std::vector<std::string>{dir.file("demo-1.png")}));
    ASSERT_EQ(session.failures().size(), 1u);
    EXPECT_NE(session.failures()[0].find("no frame was shown at 64x32"), std::string::npos) << session.failures()[0];
}

TEST_F(DemoSessionTest, WithoutAFrameCountItOnlyLogs) {
    DemoOptions options;
    options.png = dir.file("demo.png");
    DemoSession session(options, layer, hooks());
    for (int i = 0; i < 5; ++i) {
        tick(session, true, i % 2 == 0);
    }
    EXPECT_FALSE(session.done());
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(session.written().empty());
    EXPECT_EQ(session.frameLog().entries().size(), 5u);
}

}  // namespace
}  // namespace varmo::demo
