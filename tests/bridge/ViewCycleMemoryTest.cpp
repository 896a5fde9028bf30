// A host that adds and removes a view again and again: whatever the engine
// keeps for a view goes with it (the driver's buffer stores kept for reuse
// too, once no view is left), so the heap stays flat however many cycles
// run.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "support/AllocationCounter.h"
#include "support/ControllerHarness.h"
#include "support/LoopbackPeers.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/bridge/controller/QMController.h"
#include "varmo/content/IContentManager.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/gles/RenderingContextGLES2.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test {
namespace {

struct FontAddressReset {
    ~FontAddressReset() { bridge::QMController::setFontServiceAddress(""); }
};

// The font the map's styles name is still on its way (its server holds
// every request) while the views come and go: each view's wait for it must
// end with the view.
TEST(ViewCycles, LeaveNothingOfTheViewBehind) {
    FontAddressReset const reset;
    ScriptedHttpPeer fonts("", true, true);
    ASSERT_TRUE(fonts.ok());
    ControllerHarness harness;
    ControllerHarness::Options options;
    options.frame = {{0.0, 0.0}, {256.0, 256.0}};
    options.addMapView = false;
    VARMO_START_CONTROLLER_HARNESS(harness, options);
    bridge::QMController::setFontServiceAddress(fonts.url("/font/"));
    // A font only that server has.
    for (auto const& entry : std::filesystem::recursive_directory_iterator(harness.service().folder())) {
        if (!entry.is_regular_file()) {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        std::string const named = "\"Noto Sans KR Medium\"";
        if (auto const at = text.find(named); at != std::string::npos) {
            text.replace(at, named.size(), "\"Harbour Sans\"");
            std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << text;
        }
    }
    auto& controller = harness.controller();
    auto& delegate = harness.delegate();
    int cycles = 0;
    auto const cycle = [&] {
        delegate.take();
        controller.addView(harness.mapViewInfo("v2", "map", 14));
        ASSERT_TRUE(harness.pumpUntil([&] { return delegate.toldOfView(); }));
        ASSERT_TRUE(delegate.saw("addViewSucceeded v2"));
        // Until its layers have their styles and have asked for their fonts.
        auto const view = harness.engine()->getRenderView("v2");
        ASSERT_NE(view, nullptr);
        auto const& contents = view->getSceneManager()->getContentManager();
        ASSERT_TRUE(harness.pumpUntil([&] { return contents->getPendingCount() == 0; }));
        std::weak_ptr<scene::ISceneManager> const scene = view->getSceneManager();
        auto const context = std::dynamic_pointer_cast<graphics::device::RenderingContextGLES2>(
            view->getGraphicsDevice()->getRenderingContext());
        ASSERT_NE(context, nullptr);
        controller.removeView("v2");
        harness.drainCommands();
        harness.pumpFrames(1);
        ASSERT_EQ(harness.engine()->getRenderView("v2"), nullptr);
        EXPECT_TRUE(scene.expired()) << "the scene of the view removed in cycle " << cycles;
        // With no view left, the stores of its deleted buffers went back to
        // the driver too.
        EXPECT_EQ(context->getReusableStoreBytes(), 0u) << "kept after cycle " << cycles;
        ++cycles;
    };
    // The first cycles fill what is made once (shaders, fonts, caches up to
    // their bounds); then every further cycle must give back what it took.
    constexpr int kWarmCycles = 20;
    constexpr int kCounted = 60;
    for (int i = 0; i < kWarmCycles; ++i) {
        ASSERT_NO_FATAL_FAILURE(cycle());
    }
    ASSERT_GT(fonts.requestsRead(), 0) << "no font was asked for";
    std::size_t const warm = liveHeapBytes();
    for (int i = 0; i < kCounted; ++i) {
        ASSERT_NO_FATAL_FAILURE(cycle());
    }
    std::size_t const after = liveHeapBytes();
    // A view's scene is tens of kilobytes; allow a few hundred bytes a cycle
    // for what a frame holds at the moment it is read.
    std::ptrdiff_t const grown = static_cast<std::ptrdiff_t>(after) - static_cast<std::ptrdiff_t>(warm);
    EXPECT_LT(grown, static_cast<std::ptrdiff_t>(kCounted * 512))
        << "the heap grew by " << grown << " bytes over " << kCounted << " cycles (" << warm << " -> "
        << after << ")";
}

}  // namespace
}  // namespace varmo::test
