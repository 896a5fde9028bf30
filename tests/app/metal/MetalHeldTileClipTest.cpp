// The held-tile scene on the Metal engine over the project's Metal layer,
// tiles over nginx over TLS. The layer rasterises nothing, so the frame is
// judged by what it recorded: while a child tile loads, its ancestor's
// content is drawn between the ground clip setting its stencil bit and
// clearing it, and the clip's rectangle, taken to the screen, is that
// child's ground.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/engine/HeldTileClipSite.h"
#include "net/SharedServer.h"
#include "support/MapViewHarness.h"
#include "support/NginxServer.h"
#include "varmo/app/MTLAppEngine.h"
#include "varmo/content/IContentManager.h"
#include "varmo/graphics/metal/MetalGroundClip.h"
#include "varmo/graphics/metal/MetalRenderingManager.h"
#include "varmo/platform/metal/MTLCommandBuffer.h"
#include "varmo/platform/metal/MTLResources.h"
#include "varmo/view/IRenderView.h"
#include "DataPaths.h"

namespace varmo::test::engine::clip {
namespace {

namespace mtl = platform::metal;

constexpr std::uint32_t kBit = graphics::effect::MetalGroundClip::kStencilBit;

bool isDraw(mtl::CommandRecord const& r) {
    return r.kind == mtl::CommandKind::DrawPrimitives || r.kind == mtl::CommandKind::DrawIndexedPrimitives;
}

bool writesTheBit(mtl::CommandRecord const& r) {
    return r.draw.depthStencil != nullptr && r.draw.depthStencil->testDescriptor().frontFaceStencil.writeMask == kBit;
}

bool testsTheBit(mtl::CommandRecord const& r) {
    if (r.draw.depthStencil == nullptr) {
        return false;
    }
    auto const& face = r.draw.depthStencil->testDescriptor().frontFaceStencil;
    return face.stencilCompareFunction == mtl::MTLCompareFunctionEqual && face.readMask == kBit;
}

TEST(MetalHeldTileClip, TheAncestorIsDrawnOnlyThroughAClipOverTheLoadingChildsGround) {
    NginxServer* server = sharedServer();
    VARMO_REQUIRE_SERVER(server);
    MapViewHarness harness;
    MapViewHarness::Options options;
    options.assetRoot = VARMO_ASSET_ROOT;
    options.remoteFontLocation = server->tlsUrl("/fonts/");
    options.metal = true;
    std::string why;
    ASSERT_TRUE(harness.start(options, why)) << why;
    auto& engine = dynamic_cast<app::MTLAppEngine&>(harness.anyEngine());
    auto* manager = engine.getRenderingManager();
    ASSERT_NE(manager, nullptr);
    auto const view = harness.makeMapView(*server, "held-tile-clip-metal", "map", clipSite("held-tile-clip-metal"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(harness.framesUntil([&] { return !harness.viewEvents().empty(); }));
    ASSERT_EQ(harness.viewEvents().front(), 3u) << "the view failed to build";
    auto const& content = view->getContentManager();
    ASSERT_TRUE(content);
    auto const settle = [&] {
        engine.needDrawing();
        return harness.framesUntil([&] { return content->getPendingCount() == 0; }, std::numeric_limits<int>::max(),
                                   std::chrono::seconds(20));
    };

    // The parent drawn, then left behind: its content is held.
    auto const place = parentPlace();
    harness.lookAt(*view, place.centre.x, place.centre.y, kParentLevel);
    ASSERT_TRUE(settle());
    for (int i = 0; i < 30; ++i) harness.frame();
    double const away = 20 * grid::tileSizeAt(kParentLevel);
    harness.lookAt(*view, place.centre.x + away, place.centre.y, kParentLevel);
    ASSERT_TRUE(settle());
    for (int i = 0; i < 5; ++i) harness.frame();

    // Back, a level down: three children arrive, the fourth stays in flight.
    harness.lookAt(*view, place.centre.x, place.centre.y, kChildLevel);
    ASSERT_TRUE(harness.framesUntil([&] { return content->getPendingCount() == 1; },
                                    std::numeric_limits<int>::max(), std::chrono::seconds(20)));
    for (int i = 0; i < 30; ++i) harness.frame();
    ASSERT_EQ(content->getPendingCount(), 1) << "the fourth child arrived too soon for the test";
    std::shared_ptr<mtl::MTLCommandBuffer> buffer;
    ASSERT_TRUE(harness.framesUntil([&] {
        engine.needDrawing();
        buffer = manager->getRenderCommandBuffer();
        return harness.frame() && buffer && buffer->countOf(mtl::CommandKind::DrawIndexedPrimitives) > 0;
    }, 100));

    // Set, stand-ins, clear: every draw between them tests the bit, every
    // other draw leaves the bit alone, and the layer accepts them all.
    std::vector<mtl::CommandRecord> draws;
    for (auto const& r : buffer->commandLog()) {
        EXPECT_TRUE(r.valid) << mtl::describe(r);
        if (isDraw(r)) {
            draws.push_back(r);
        }
    }
    std::vector<std::size_t> writes;
    for (std::size_t i = 0; i < draws.size(); ++i) {
        if (writesTheBit(draws[i])) {
            writes.push_back(i);
        }
    }
    ASSERT_EQ(writes.size(), 2u) << "one layer holds the parent: one set, one clear";
    auto const [set, clear] = std::pair{writes[0], writes[1]};
    EXPECT_EQ(buffer->renderStateOf(draws[set]).stencilReference, kBit);
    EXPECT_EQ(buffer->renderStateOf(draws[clear]).stencilReference, 0u);
    ASSERT_GT(clear, set + 1) << "no stand-in between";
    for (std::size_t i = 0; i < draws.size(); ++i) {
        if (i > set && i < clear) {
            EXPECT_TRUE(testsTheBit(draws[i])) << "draw " << i;
        } else if (i != set && i != clear) {
            EXPECT_FALSE(testsTheBit(draws[i])) << "draw " << i;
        }
    }

    // The rectangle's corners, taken to the screen, are the corners of the
    // loading child's ground where the view projects them.
    EXPECT_EQ(draws[set].draw.count, 6u);
    std::vector<float> corners(4 * draws[set].draw.count);
    for (auto const& b : buffer->bindingsOf(draws[set])) {
        if (b.slot == mtl::BindingSlot::VertexBuffer && b.index == 0) {
            auto const* bytes = static_cast<mtl::MTLBuffer const*>(b.object);
            ASSERT_LE(b.offset + corners.size() * sizeof(float), bytes->length());
            std::memcpy(corners.data(), bytes->bytes() + b.offset, corners.size() * sizeof(float));
        }
    }
    auto const inside = offset(place, kQuarters[0], 0.25);
    auto const child = grid::tileCentre(kChildLevel, grid::columnOf(kChildLevel, inside.x),
                                        grid::rowOf(kChildLevel, inside.y));
    double const half = place.child / 2;
    auto const& rectangle = view->getViewport().getRectangle();
    std::ostringstream report;
    for (std::size_t k = 0; k < corners.size() / 4; ++k) {
        double const w = corners[4 * k + 3];
        double const sx = (corners[4 * k] / w + 1.0) * 0.5 * rectangle.width;
        double const sy = (1.0 - corners[4 * k + 1] / w) * 0.5 * rectangle.height;
        double nearest = std::numeric_limits<double>::max();
        for (auto const& [dx, dy] : {std::pair{-1, -1}, std::pair{1, -1}, std::pair{1, 1}, std::pair{-1, 1}}) {
            auto const s = view->project({child.x + dx * half, child.y + dy * half, 0.0});
            nearest = std::min(nearest, std::hypot(s.x - sx, s.y - sy));
        }
        report << "corner " << k << " at (" << sx << ", " << sy << "), " << nearest << " px from the child's\n";
        EXPECT_LT(nearest, 1.0) << report.str();
    }
    engine.waitForIdle();
}

}  // namespace
}  // namespace varmo::test::engine::clip
