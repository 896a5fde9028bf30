// A configured map view on the Metal engine over the project's Metal layer:
// the map asset set with its Metal shaders, the fixture writer's sample map
// over nginx over TLS, the engine's own frame loop on the test clock. The
// layer rasterises nothing, so the frames are checked by what they recorded
// and by the clears the presented image holds.

#include <gtest/gtest.h>

#include <string>

#include "fixtures/MapSample.h"
#include "net/SharedServer.h"
#include "support/MapViewHarness.h"
#include "support/NginxServer.h"
#include "varmo/app/MTLAppEngine.h"
#include "varmo/graphics/metal/MetalEffectTechnique.h"
#include "varmo/graphics/metal/MetalRenderingManager.h"
#include "varmo/image/ImageData.h"
#include "varmo/platform/metal/CAMetalLayer.h"
#include "varmo/platform/metal/MTLCommandBuffer.h"
#include "varmo/view/IRenderView.h"
#include "DataPaths.h"

namespace varmo::test {
namespace {

namespace mtl = platform::metal;

TEST(MetalMapViewEngineIntegration, ConfiguredMapViewBuildsAndDrawsItsRenderPassesOnTheMetalEngine) {
    NginxServer* server = sharedServer();
    VARMO_REQUIRE_SERVER(server);
    MapViewHarness harness;
    MapViewHarness::Options options;
    options.assetRoot = VARMO_ASSET_ROOT;
    options.remoteFontLocation = server->tlsUrl("/fonts/");
    options.width = 320;
    options.height = 240;
    options.metal = true;
    std::string why;
    ASSERT_TRUE(harness.start(options, why)) << why;
    auto& engine = dynamic_cast<app::MTLAppEngine&>(harness.anyEngine());
    auto* manager = engine.getRenderingManager();
    ASSERT_NE(manager, nullptr);

    auto const view = harness.makeMapView(*server, "metal-map-view");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(harness.framesUntil([&] { return !harness.viewEvents().empty(); })) << "the view was never built";
    ASSERT_EQ(harness.viewEvents().front(), 3u) << "the view failed to build";

    // The map technique, built by the Metal reader: its passes carry pipelines.
    auto const technique = std::dynamic_pointer_cast<graphics::effect::MetalEffectTechnique>(view->getEffectTechnique());
    ASSERT_TRUE(technique);
    ASSERT_EQ(technique->getRenderPassCount(), 1u);
    for (const char* name :
         {"raster", "vector", "building", "building_outline", "route", "label", "sprite", "dim_screen"}) {
        EXPECT_FALSE(technique->getPasses(name).empty()) << name;
    }
    auto const clear = technique->getRenderPass(0)->getClearColor();
    EXPECT_DOUBLE_EQ(clear.red, 0xF2 / 255.0);
    EXPECT_DOUBLE_EQ(clear.green, 0xEF / 255.0);
    EXPECT_DOUBLE_EQ(clear.blue, 0xE9 / 255.0);

    // Every drawn frame opens the render pass into the drawable, cleared to
    // the technique's colour, and presents.
    int drawn = 0;
    for (int frame = 0; frame < 200 && drawn < 3; ++frame) {
        engine.needDrawing();
        auto const buffer = manager->getRenderCommandBuffer();
        if (!harness.frame()) {
            continue;
        }
        ++drawn;
        ASSERT_TRUE(buffer);
        ASSERT_GE(buffer->countOf(mtl::CommandKind::BeginRenderPass), 1u);
        EXPECT_EQ(buffer->countOf(mtl::CommandKind::PresentDrawable), 1u);
        for (auto const& record : buffer->commandLog()) {
            if (record.kind != mtl::CommandKind::BeginRenderPass) {
                continue;
            }
            auto const& attachment = buffer->renderPassOf(record).colorAttachments()[0];
            EXPECT_EQ(attachment.loadAction(), mtl::MTLLoadActionClear);
            EXPECT_DOUBLE_EQ(attachment.clearColor().red, clear.red);
            EXPECT_DOUBLE_EQ(attachment.clearColor().blue, clear.blue);
            break;
        }
    }
    EXPECT_EQ(drawn, 3);

    // Over the sample map the passes draw the fixture writer's tiles.
    auto const site = fixtures::mapSampleSite();
    harness.lookAt(*view, site.centre.x, site.centre.y, 14);
    std::size_t draws = 0;
    ASSERT_TRUE(harness.framesUntil([&] {
        engine.needDrawing();
        auto const buffer = manager->getRenderCommandBuffer();
        draws = buffer ? buffer->countOf(mtl::CommandKind::DrawIndexedPrimitives) +
                             buffer->countOf(mtl::CommandKind::DrawPrimitives)
                       : 0;
        return draws > 0;
    })) << "no frame drew the tiles";

    // The presented image holds the clear colour (nothing is rasterised).
    std::shared_ptr<image::ImageData> image;
    ASSERT_TRUE(harness.framesUntil(
        [&] {
            image = harness.readBack();
            return image != nullptr;
        },
        1000));
    ASSERT_EQ(image->getWidth(), options.width);
    unsigned char const* centre =
        image->getBuffer() + std::size_t(options.height / 2) * image->getLineByteLength() + (options.width / 2) * 4;
    EXPECT_EQ(int(centre[0]), 0xF2);
    EXPECT_EQ(int(centre[1]), 0xEF);
    EXPECT_EQ(int(centre[2]), 0xE9);
    EXPECT_EQ(int(centre[3]), 0xFF);

    std::string const state = engine.getEngineState();
    EXPECT_NE(state.find("Engine state : running\n"), std::string::npos) << state;
    engine.waitForIdle();
}

}  // namespace
}  // namespace varmo::test
