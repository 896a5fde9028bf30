// Drawn and idle is told per view and from every back end: a view that never
// drew is not called finished, and a host of the Metal container hears it as
// one of the OpenGL ES container does.

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "support/ControllerHarness.h"
#include "varmo/api/view/VarmoMap.h"
#include "varmo/bridge/container/QMViewContainer.h"
#include "varmo/content/IContentManager.h"
#include "varmo/platform/metal/MTLDevice.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test {
namespace {

// Counts a view's drawn-and-idle events for as long as it lives.
class IdleCount {
public:
    explicit IdleCount(sdk::VarmoMap& map)
        : handle_(map.addDrawnAndIdleEventHandler<int>(
              target_, [this](int&, std::shared_ptr<sdk::VarmoMap> const&) { ++events; })) {}
    ~IdleCount() { handle_->dispose(); }
    IdleCount(IdleCount const&) = delete;
    IdleCount& operator=(IdleCount const&) = delete;

    int events = 0;

private:
    std::shared_ptr<int> target_ = std::make_shared<int>(0);
    std::shared_ptr<sdk::DisposableEventHandler> handle_;
};

TEST(DrawnAndIdle, AViewThatNeverDrewIsNotToldItIsDrawnAndIdle) {
    ControllerHarness harness;
    VARMO_START_CONTROLLER_HARNESS(harness, ControllerHarness::Options{});
    ASSERT_NE(harness.map(), nullptr);
    IdleCount shown(*harness.map());
    // A second view over the same area, hidden from the start: the frames
    // the first one draws are none of its own.
    harness.controller().addView(harness.mapViewInfo("hidden", "map", 14, false));
    ASSERT_TRUE(harness.pumpUntil([&] { return harness.delegate().saw("addViewSucceeded hidden"); }));
    auto const hidden = std::dynamic_pointer_cast<sdk::VarmoMap>(harness.controller().getView("hidden"));
    ASSERT_NE(hidden, nullptr);
    IdleCount hiddenIdle(*hidden);

    ASSERT_TRUE(harness.pumpUntil([&] { return shown.events > 0; })) << "the shown view never settled";
    harness.pumpFrames(30);
    EXPECT_EQ(hiddenIdle.events, 0) << "a view that never drew was called drawn and idle";

    // Shown, it draws, loads and settles, and hears it.
    hidden->setEnabled(true);
    ASSERT_TRUE(harness.pumpUntil([&] { return hiddenIdle.events > 0; }))
        << "the view never settled once shown";
    auto const view = harness.engine()->getRenderView("hidden");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getContentManager()->getPendingCount(), 0u);
}

// The recording Metal device lets a host's default container be the Metal
// one: its map is built, loads and settles like the OpenGL ES one's.
TEST(DrawnAndIdle, AHostOfTheMetalContainerHearsItsMapIsDrawnAndIdle) {
    platform::metal::setRecordingDeviceEnabled(true);
    struct Restore {
        ~Restore() { platform::metal::setRecordingDeviceEnabled(std::nullopt); }
    } const restore;
    ControllerHarness harness;
    ControllerHarness::Options options;
    options.useGL = false;
    VARMO_START_CONTROLLER_HARNESS(harness, options);
    ASSERT_EQ(harness.container().renderMode(), bridge::QMViewContainer::kRenderModeMetal);
    ASSERT_NE(harness.map(), nullptr);
    IdleCount idle(*harness.map());

    ASSERT_TRUE(harness.pumpUntil([&] { return idle.events > 0; })) << "the Metal host never heard it";
    auto const view = harness.engine()->getRenderView(harness.viewName());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getContentManager()->getPendingCount(), 0u) << "told while content was still loading";
    harness.pumpFrames(30);
    EXPECT_EQ(idle.events, 1) << "nothing changed";
}

}  // namespace
}  // namespace varmo::test
