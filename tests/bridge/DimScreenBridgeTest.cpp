// The dimming-screen bridge on a map view built through the controller: the
// cover as the z-order of the technique's "dim_screen" passes, the colour's
// bytes, the highlight polygons with their own style sets and batches, the
// screen's own animators on the test clock, and the dimming read back from
// the view's frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bridge/ContainerTestSupport.h"
#include "bridge/ShapeViewFixture.h"
#include "support/ControllerHarness.h"
#include "support/LogCapture.h"
#include "varmo/api/shape/PolygonShape.h"
#include "varmo/api/shape/ShapeGeometry.h"
#include "varmo/api/shape/ShapeOptions.h"
#include "varmo/api/shape/ShapeStyles.h"
#include "varmo/api/shape/WaveAnimationData.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/IApiObject.h"
#include "varmo/app/api/MapDimScreenManager.h"
#include "varmo/app/api/MapVectorManager.h"
#include "varmo/app/api/shape/DimScreenLayer.h"
#include "varmo/app/api/shape/animation/ShapeAnimators.h"
#include "varmo/bridge/EngineInterface.h"
#include "varmo/bridge/QMCoordConverter.h"
#include "varmo/bridge/managers/MapDimScreenManager.h"
#include "varmo/bridge/managers/MapVectorShapeManager.h"
#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/effect/IEffectTechnique.h"
#include "varmo/image/ImageData.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test {
namespace {

using bridge::QMCoordConverter;
using sdk::MapPoint;
using sdk::ShapeType;
using EngineDim = app::api::MapDimScreenManager;
using EngineVector = app::api::MapVectorManager;
using app::api::shape::DimScreenLayer;

// Packed as container::rgbaAt packs a pixel: red in the top byte, alpha in the lowest.
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kRed = 0xFF0000FFu;
constexpr std::uint32_t kGreen = 0x00FF00FFu;
constexpr char const* kDimEffect = DimScreenLayer::kEffectName;

// Gives each test the two bridge managers and the engine managers behind them for the same engine
// and view. Commands go in through the bridge and take effect when a frame runs, so a test pumps a
// frame before it looks at the engine's layer or at the bridge's getters.
class DimScreenBridgeTest : public ShapeViewFixture {
protected:
    void SetUp() override {
        ShapeViewFixture::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be noticed here before the harness and the engine are used.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        auto const interface = harness.controller().engineInterface();
        dims = std::dynamic_pointer_cast<bridge::MapDimScreenManager>(
            interface->getManagerProtocol(sdk::MapDimScreenManagerProtocol::kName));
        ASSERT_NE(dims, nullptr);
        shapes = std::dynamic_pointer_cast<bridge::MapVectorShapeManager>(
            interface->getManagerProtocol(bridge::MapVectorShapeManager::kName));
        ASSERT_NE(shapes, nullptr);
        // Asked for with the same engine and view as the bridge works on; with another view the
        // checks would look at a different screen.
        engineDims = EngineDim::Get(engine.get(), view.get());
        vectors = EngineVector::Get(engine.get(), view.get());
        ASSERT_TRUE(engineDims && vectors);
    }

    DimScreenLayer& layer() const { return *engineDims->getLayer(); }

    // A square about the site's centre, `half` metres each way.
    std::shared_ptr<sdk::MapPolygonShapeOptions> square(std::string const& styleID = "",
                                                        double half = 20.0) const {
        auto const options = sdk::MapPolygonShapeOptions::create(styleID, 0);
        options->setPolygons(squareAt(centre.x, centre.y, half));
        return options;
    }
    // Makes one square for each ID, so both arrays have the same length. All the squares lie on
    // the same spot, the centre, and stay hidden until showShapes.
    void highlight(std::vector<std::string> const& ids, std::function<void()> block = {},
                   std::string const& styleID = "") {
        std::vector<std::shared_ptr<sdk::MapPolygonShapeOptions>> options;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            options.push_back(square(styleID));
        }
        dims->createMapPolygonShapes(ids, options, std::move(block), "map");
    }
    static std::vector<std::shared_ptr<sdk::PolygonStyle>> fill(platform::Color colour) {
        return {sdk::PolygonStyle::create({sdk::PerLevelPolygonStyle::create(colour, 0)})};
    }

    // For an unknown ID getPolygon answers a placeholder instead of null, so the ID is read back
    // and compared. The empty ID is turned away first, since it names that placeholder.
    bool holds(std::string const& id) const { return !id.empty() && layer().getPolygon(id)->getId() == id; }
    // A polygon is in the layer as soon as its command has run, but it becomes enabled only when
    // its background build has ended. This asks for both.
    bool built(std::string const& id) const {
        auto const object = std::dynamic_pointer_cast<app::api::IApiObject>(layer().getPolygon(id));
        return holds(id) && object && object->isEnable();
    }
    // Pumps frames until the polygon is built, and answers false when the harness gives up
    // waiting.
    bool buildOf(std::string const& id) {
        return harness.pumpUntil([&] { return built(id); });
    }
    // The z-order of every "dim_screen" pass of the view's technique.
    std::vector<std::int32_t> dimZOrders() const {
        // One entry for each pass, in the technique's order; empty once the passes have been
        // removed.
        std::vector<std::int32_t> found;
        for (auto const& pass : view->getEffectTechnique()->getPasses(kDimEffect)) {
            found.push_back(pass->getZOrder());
        }
        return found;
    }
    // A batch posted after the commands under test whose completion marks
    // that the background builds queued before it have ended.
    void waitForEarlierBuilds() {
        // Relies on builds ending in the order they were queued. The sentinel stays in the layer
        // as a hidden polygon, so a test that compares the layer's whole set of IDs has to do so
        // before calling this.
        int done = 0;
        // Each sentinel needs a new ID: a taken one would be refused, its block would never run
        // and the wait would fail.
        std::string const id = "sentinel-" + std::to_string(++_sentinels);
        dims->createMapPolygonShapes(
            {id}, {square()}, [&] { ++done; }, "map");
        ASSERT_TRUE(harness.pumpUntil([&] { return done == 1; }));
        // The extra frames give the block of an earlier batch its chance to run, so that a count
        // of zero afterwards means it was not going to be called.
        harness.pumpFrames(2);
    }

    std::shared_ptr<bridge::MapDimScreenManager> dims;
    std::shared_ptr<bridge::MapVectorShapeManager> shapes;
    // The engine's side of `dims`, where tests read what a bridge command really changed.
    std::shared_ptr<EngineDim> engineDims;
    std::shared_ptr<EngineVector> vectors;

private:
    // Counts up before use, so the first sentinel of a test is "sentinel-1".
    int _sentinels = 0;
};

// The screen: cover and colour.

TEST_F(DimScreenBridgeTest, ACoverChoosesTheZOrderOfBothDimScreenPasses) {
    // Exactly two passes are needed first: with none, the comparisons below would be about missing
    // passes and not about the cover.
    ASSERT_EQ(dimZOrders().size(), 2u);
    struct Case {
        std::int64_t cover;
        std::int32_t zOrder;
    };
    // Cover 0 gives 2900, 1 gives 4000 and every other value tried gives 999999. Zero comes a
    // second time to show the way back from 999999. The last two are 4294967296 and 4294967297:
    // cut to 32 bits they would become 0 and 1 and wrongly pick 2900 and 4000.
    for (Case const c : {Case{0, 2900}, Case{1, 4000}, Case{2, 999999}, Case{3, 999999}, Case{-1, 999999},
                         Case{1000, 999999}, Case{0, 2900},
                         // Only the whole value counts: these end in the bits of 0 and 1.
                         Case{std::int64_t{1} << 32, 999999}, Case{(std::int64_t{1} << 32) + 1, 999999}}) {
        SCOPED_TRACE(c.cover);
        dims->setDimScreenCover(c.cover, "map");
        frame();
        EXPECT_EQ(dimZOrders(), (std::vector<std::int32_t>{c.zOrder, c.zOrder}));
    }
    // Nothing of the screen was used: it stays off, without shapes.
    EXPECT_FALSE(layer().isVisible());
    EXPECT_TRUE(layer().getShapeIds().empty());
    EXPECT_EQ(layer().getDimColor(), image::Color(DimScreenLayer::kInitialDimColor));
}

TEST_F(DimScreenBridgeTest, AColourIsCutToBytesByTruncation) {
    struct Case {
        platform::Color colour;
        std::uint32_t packed;
    };
    for (Case const c :
         {Case{{1.0, 1.0, 1.0, 1.0}, 0xFFFFFFFFu}, Case{{0.999, 0.999, 0.999, 0.999}, 0xFEFEFEFEu},
          Case{{1.0, 0.5, 0.0, 0.3}, 0xFF7F004Cu}, Case{{0.0, 0.0, 0.0, 0.5}, 0x0000007Fu},
          // Outside 0..1 and NaN: cut to the range, NaN as 0.
          Case{{2.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 1.0}, 0xFF0000FFu}}) {
        dims->setDimColor(c.colour, "map");
        frame();
        EXPECT_EQ(layer().getDimColor(), image::Color(c.packed)) << std::hex << c.packed;
    }
}

// Highlight polygons.

TEST_F(DimScreenBridgeTest, ABatchCallsItsBlockOnceInALaterFrameAfterBothAreBuiltAndTheyStayHidden) {
    // The block records the state of both polygons at the moment it runs. Checking after the wait
    // would not do, since a block called too early could have been overtaken by the builds by
    // then.
    int calls = 0;
    bool bothBuilt = false;
    highlight({"one", "two"}, [&] {
        ++calls;
        bothBuilt = built("one") && built("two");
    });
    // Never inside the call; the builds may end within the frame that runs
    // the command.
    EXPECT_EQ(calls, 0);
    // One frame runs the create command, which puts both polygons in the layer whether or not
    // their builds have ended.
    frame();
    EXPECT_TRUE(holds("one") && holds("two"));
    ASSERT_TRUE(harness.pumpUntil([&] { return calls == 1; }));
    EXPECT_TRUE(bothBuilt);
    // Further frames would show a block that is called again.
    harness.pumpFrames(3);
    EXPECT_EQ(calls, 1);
    // Creating and building do not show a polygon, and showing one leaves the other of its batch
    // hidden.
    EXPECT_FALSE(dims->getShapeIsShow("one", "map"));
    dims->showShapes({"one"}, "map");
    frame();
    EXPECT_TRUE(dims->getShapeIsShow("one", "map"));
    EXPECT_FALSE(dims->getShapeIsShow("two", "map"));
}

TEST_F(DimScreenBridgeTest, ATakenIdIsRefusedWithAWarningAndItsBatchNeverCallsItsBlock) {
    highlight({"taken"});
    ASSERT_TRUE(buildOf("taken"));
    // Kept to compare the object itself: a replacement under the same ID would pass a check by ID
    // alone.
    auto const first = layer().getPolygon("taken");
    LogCapture log;
    int calls = 0;
    highlight({"taken"}, [&] { ++calls; });
    frame();
    EXPECT_TRUE(log.contains("A polygon shape with the same ID( taken ) already exists."));
    EXPECT_EQ(layer().getPolygon("taken"), first);
    // Without this wait, zero calls could simply mean that the second batch was still being built.
    waitForEarlierBuilds();
    EXPECT_EQ(calls, 0);
}

TEST_F(DimScreenBridgeTest, ARemovalCallsItsBlockInItsCommandAndAnEmptyOneNever) {
    highlight({"kept"});
    ASSERT_TRUE(buildOf("kept"));
    int calls = 0;
    // Neither ID exists, yet the block is due: it reports that the command has run, not that
    // something was removed.
    dims->removeShapes(
        {"none", "neither"}, [&] { ++calls; }, "map");
    EXPECT_EQ(calls, 0);
    frame();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(holds("kept"));
    // Both commands run in the frames below. The count staying at 1 shows that the empty list
    // dropped its block, and the second removal has no block to call but still takes its polygon
    // out.
    dims->removeShapes(
        {}, [&] { ++calls; }, "map");
    dims->removeShapes({"kept"}, {}, "map");
    harness.pumpFrames(2);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(holds("kept"));
}

// Create and clear are queued before any frame, so one frame runs both and the clear meets
// polygons whose builds may still be under way.
TEST_F(DimScreenBridgeTest, ClearingRightAfterACreateCancelsTheBuildsAndKeepsTheScreenOn) {
    dims->setDimScreenEnabled(true, "map");
    int calls = 0;
    highlight({"gone", "too"}, [&] { ++calls; });
    dims->clearAllShapes("map");
    frame();
    // Has to come before waitForEarlierBuilds, which adds a polygon of its own to this layer.
    EXPECT_TRUE(layer().getShapeIds().empty());
    EXPECT_TRUE(layer().isVisible());
    waitForEarlierBuilds();
    EXPECT_EQ(calls, 0);
}

TEST_F(DimScreenBridgeTest, TheScreensIdsAreApartFromTheVectorShapes) {
    shapes->createShapeLayer("vectors", 1, 0, "map");
    shapes->createMapPolygonShapes({"vector-only"}, {square()}, "vectors", {}, "map");
    // The ID exists only among the vector shapes. If the screen looked there too, the shape would
    // read as shown below.
    dims->showShapes({"vector-only"}, "map");
    // The frames pumped here also run the show command queued above, so the checks that follow
    // come after it.
    harness.pumpUntil([&] {
        return std::dynamic_pointer_cast<app::api::IApiObject>(
                   vectors->getLayer("vectors")->getPolygon("vector-only"))
            ->isEnable();
    });
    EXPECT_FALSE(shapes->getShapeIsShow("vector-only", ShapeType::Polygon, "vectors", "map"));
    EXPECT_FALSE(holds("vector-only"));
}

// No frame is pumped: the getters answer at once from the placeholder, with a real point at 0, 0
// and not null. Reading must not switch the screen on either.
TEST_F(DimScreenBridgeTest, TheGettersOfAnUnusedScreenReadItsHiddenPlaceholder) {
    EXPECT_FALSE(dims->getShapeIsShow("nothing", "map"));
    auto const position = dims->getShapePosition("nothing", "map");
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->wgsCoord().longitude, 0.0);
    EXPECT_EQ(position->wgsCoord().latitude, 0.0);
    EXPECT_EQ(dims->getShapeOrientation("nothing", "map"), 0.0);
    EXPECT_FALSE(layer().isVisible());
}

TEST_F(DimScreenBridgeTest, PositionsAndOrientationsRoundTripThroughTheEnginePolygon) {
    highlight({"moved"});
    ASSERT_TRUE(buildOf("moved"));
    // These first coordinates must not come back: reading 100, 10 below would mean that the call
    // had already taken the values.
    auto const point = MapPoint::create(100.0, 10.0);
    dims->setShapePosition(point, "moved", "map");
    // The point is read when the command runs.
    point->setWgsCoord({127.0, 37.5});
    dims->setShapeOrientation(0.5, "moved", "map");
    frame();
    auto const read = dims->getShapePosition("moved", "map")->wgsCoord();
    EXPECT_NEAR(read.longitude, 127.0, 1e-9);
    EXPECT_NEAR(read.latitude, 37.5, 1e-9);
    EXPECT_NEAR(dims->getShapeOrientation("moved", "map"), 0.5, 1e-12);
}

// Pairs are made up to the shorter array. One ID with three options gives one polygon, two IDs
// with one option give only "a", and each time the block still runs once for the polygons that
// were made.
TEST_F(DimScreenBridgeTest, AnIdArrayShorterThanItsOptionsMakesOnlyThePairedPolygons) {
    LogCapture log;
    int calls = 0;
    dims->createMapPolygonShapes(
        {"paired"}, {square(), square(), square()}, [&] { ++calls; }, "map");
    ASSERT_TRUE(harness.pumpUntil([&] { return calls == 1; }));
    EXPECT_TRUE(log.contains("1 shape IDs for 3 options"));
    EXPECT_EQ(layer().getShapeIds(), (std::set<std::string>{"paired"}));
    dims->createMapPolygonShapes(
        {"a", "b"}, {square()}, [&] { ++calls; }, "map");
    ASSERT_TRUE(harness.pumpUntil([&] { return calls == 2; }));
    EXPECT_EQ(layer().getShapeIds(), (std::set<std::string>{"paired", "a"}));
}

// The screen's animators.

class DimScreenAnimatorTest : public DimScreenBridgeTest {
protected:
    // A single level. Played, it makes the polygon grow while its alpha falls, which the pulse
    // test measures.
    static std::vector<std::shared_ptr<sdk::WaveAnimationData>> wave() {
        return {sdk::WaveAnimationData::create(1.0f, 0.2f, 10.0f, 40.0f, 0)};
    }
    // A template so that the same animator can be made on the screen's bridge and on the vector
    // shapes' bridge, and any difference between them comes from the manager alone.
    template <class Bridge>
    static void createAnimator(Bridge& bridge, std::string const& id, std::uint64_t playCount,
                               bool hideAtStop) {
        bridge.createShapeAnimator(id, {500, sdk::InterpolationMethodType::Linear}, playCount, wave(),
                                   hideAtStop, "map");
    }
    // The cast reaches getShapes, which the tests use to see what an animator holds. It gives null
    // for an animator of another kind.
    std::shared_ptr<app::api::shape::animation::API_ShapeAnimatorBase> engineAnimator(
        std::string const& id) const {
        return std::dynamic_pointer_cast<app::api::shape::animation::API_ShapeAnimatorBase>(
            engineDims->getAnimator(id));
    }
    // Built, shown highlights handed to the screen's animator by ID.
    void highlightsInto(std::string const& animatorID, std::vector<std::string> const& ids) {
        // Create and show are queued together; the frames pumped by buildOf run both and then wait
        // for the builds.
        highlight(ids);
        dims->showShapes(ids, "map");
        for (auto const& id : ids) {
            ASSERT_TRUE(buildOf(id)) << id;
        }
        std::vector<std::shared_ptr<sdk::MapPolygonShape>> handles;
        for (auto const& id : ids) {
            // A layer ID, which the screen never reads.
            handles.push_back(sdk::MapPolygonShape::create(std::string("ignored"), id));
        }
        // Adding is a command as well, so the animator holds the polygons only after the frame
        // below.
        dims->addMapPolygonShapes(handles, animatorID, "map");
        frame();
    }
};

TEST_F(DimScreenAnimatorTest, TheScreensAnimatorsAreApartFromTheVectorManagers) {
    // Only the vector manager gets this ID, and it is given a shape so that a start that went to
    // the wrong manager would have something to play.
    createAnimator(*shapes, "shared-id", 1, false);
    shapes->createShapeLayer("vectors", 1, 0, "map");
    shapes->createMapPolygonShapes({"v"}, {square()}, "vectors", {}, "map");
    frame();
    shapes->addMapPolygonShapes({sdk::MapPolygonShape::create(std::string("vectors"), "v")}, "shared-id",
                                "map");
    int calls = 0;
    dims->startAnimator("shared-id", "map", [&] { ++calls; });
    harness.pumpFrames(3);
    EXPECT_FALSE(vectors->getAnimator("shared-id")->isStart());
    EXPECT_FALSE(dims->getIsStartAnimator("shared-id", "map"));
    // An unknown ID is answered with an animator whose own ID is empty, and asking leaves no entry
    // behind in the screen's map.
    EXPECT_EQ(engineDims->getAnimator("shared-id")->getId(), "");
    EXPECT_TRUE(engineDims->getAnimators().empty());
    EXPECT_EQ(calls, 0);

    // And the reverse: the screen's ID names nothing to the vector manager.
    createAnimator(*dims, "screen-only", 1, false);
    frame();
    EXPECT_EQ(engineDims->getAnimators().count("screen-only"), 1u);
    EXPECT_EQ(vectors->getAnimators().count("screen-only"), 0u);
}

// Follows a whole run of two plays: started, growing and fading, continued with the screen off,
// ended, and reported to the block one frame after the end.
TEST_F(DimScreenAnimatorTest, HighlightsPulseWhileTheScreenIsOnAndTheBlockRunsOnceAfterTheStop) {
    dims->setDimScreenEnabled(true, "map");
    createAnimator(*dims, "pulse", 2, true);
    highlightsInto("pulse", {"h1", "h2"});
    ASSERT_EQ(engineAnimator("pulse")->getShapes().size(), 2u);
    int calls = 0;
    dims->startAnimator("pulse", "map", [&] { ++calls; });
    frame();
    ASSERT_TRUE(dims->getIsStartAnimator("pulse", "map"));
    auto const polygon = layer().getPolygon("h1");
    // The starting values are read after the frame that started the run, so the comparison ten
    // frames later is between two states of the animation and not with the polygon's state before
    // it.
    auto const firstScale = polygon->getScale().x;
    auto const firstAlpha = polygon->getDiffuseColor().w;
    harness.pumpFrames(10);
    EXPECT_GT(polygon->getScale().x, firstScale);
    EXPECT_LT(polygon->getDiffuseColor().w, firstAlpha);

    // Switching the screen off neither stops the run nor loses the block.
    dims->setDimScreenEnabled(false, "map");
    frame();
    EXPECT_TRUE(dims->getIsStartAnimator("pulse", "map"));
    int frames = 0;
    // The limit makes a run that never ends fail the assertion below instead of hanging the test.
    while (dims->getIsStartAnimator("pulse", "map") && frames < 200) {
        frame();
        ++frames;
    }
    ASSERT_FALSE(dims->getIsStartAnimator("pulse", "map"));
    // In the frame that ends the run the block has not been called yet; the next frame calls it. A
    // caller that sees the animator stopped can therefore not assume that its block has run.
    EXPECT_EQ(calls, 0);
    frame();
    EXPECT_EQ(calls, 1);
    harness.pumpFrames(3);
    EXPECT_EQ(calls, 1);
    // The animator was created with hideAtStop, so its end hides every highlight it held, whatever
    // the screen's own state.
    EXPECT_FALSE(dims->getShapeIsShow("h1", "map"));
    EXPECT_FALSE(dims->getShapeIsShow("h2", "map"));
}

TEST_F(DimScreenAnimatorTest, AnUnknownHighlightIdAddsTheLayersPlaceholder) {
    createAnimator(*dims, "ghost", 1, false);
    // The handle is accepted although nothing is called "nobody": the layer's lookup answers its
    // placeholder, and that is what the animator ends up holding.
    dims->addPolygonShapes(
        {sdk::PolygonShape::create(std::nullopt, "nobody", sdk::PolygonShapeOptions::create("", 0))}, "ghost",
        "map");
    frame();
    auto const& held = engineAnimator("ghost")->getShapes();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0], layer().getPolygon(""));
    EXPECT_FALSE(layer().isVisible());
}

// Creating "kept" again changes nothing: the play count stays 5, not 1. setHideAtStop then
// overrides the true given at creation, which is why the highlight is still shown after the stop.
TEST_F(DimScreenAnimatorTest, StopRemoveAndHideAtStopActOnTheScreensAnimator) {
    createAnimator(*dims, "kept", 5, true);
    createAnimator(*dims, "kept", 1, false);
    dims->setHideAtStop(false, "kept", "map");
    highlightsInto("kept", {"stays"});
    int calls = 0;
    dims->startAnimator("kept", "map", [&] { ++calls; });
    frame();
    ASSERT_TRUE(dims->getIsStartAnimator("kept", "map"));
    EXPECT_EQ(std::dynamic_pointer_cast<app::api::shape::animation::CircleWaveShapeAnimator>(
                  engineDims->getAnimator("kept"))
                  ->getPlayCount(),
              5);
    // Two stops queued before one frame must report a single end.
    dims->stopAnimator("kept", "map");
    dims->stopAnimator("kept", "map");
    harness.pumpFrames(3);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(dims->getShapeIsShow("stays", "map"));

    // A running animator removed still reports its end once.
    highlightsInto("kept", {"again"});
    // The count goes on from 1, so the 2 expected below stands for exactly one more call, made for
    // the removal.
    dims->startAnimator("kept", "map", [&] { ++calls; });
    frame();
    ASSERT_TRUE(dims->getIsStartAnimator("kept", "map"));
    dims->removeShapeAnimator("kept", "map");
    harness.pumpFrames(3);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(engineDims->getAnimators().empty());
}

TEST_F(DimScreenAnimatorTest, AWaveWithoutLevelsIsRefusedAndItsIdNamesTheScreensNullAnimator) {
    LogCapture log;
    dims->createShapeAnimator("flat", {500, sdk::InterpolationMethodType::Linear}, 1, {}, true, "map");
    frame();
    EXPECT_TRUE(log.contains("A circle wave animator without levels( flat ) is refused."));
    EXPECT_TRUE(engineDims->getAnimators().empty());
    // A refused animator is not null to its callers: the lookup gives a NullShapeAnimator, so
    // later calls with this ID still have an object to act on.
    EXPECT_NE(std::dynamic_pointer_cast<app::api::shape::animation::NullShapeAnimator>(
                  engineDims->getAnimator("flat")),
              nullptr);
}

// Drawn dimming.

class DimScreenPixels : public DimScreenBridgeTest {
protected:
    // Answers 0 while there is no frame to read. That has alpha 0, so it cannot be taken for
    // kWhite, kRed or kGreen.
    std::uint32_t pixelAt(unsigned x, unsigned y) const {
        auto const frame = harness.lastFrame();
        return frame ? container::rgbaAt(*frame, x, y) : 0u;
    }
    // The squares made by the fixture lie about the site's centre, so this is the pixel that shows
    // a highlight or a vector shape.
    std::uint32_t centrePixel() const {
        auto const frame = harness.lastFrame();
        return frame ? pixelAt(frame->getWidth() / 2, frame->getHeight() / 2) : 0u;
    }
    // A pixel near the frame's corner, away from every shape.
    std::uint32_t cornerPixel() const { return pixelAt(10, 10); }
    bool becomes(std::function<bool()> const& done) {
        return harness.pumpUntil(
            [&] {
                // Asked for before every check, so the next pumped frame draws again and the
                // pixels read are not left over from before the command.
                engine->needDrawing();
                return done();
            },
            std::chrono::seconds(20));
    }
    // Compares exactly, alpha included, so it suits opaque colours that were not blended.
    bool centreBecomes(std::uint32_t colour) {
        return becomes([&] { return centrePixel() == colour; });
    }
    // Each colour channel within `tolerance` of `expected` (alpha ignored).
    static bool near(std::uint32_t pixel, std::uint32_t expected, int tolerance = 8) {
        // The shifts pick red, green and blue. The tolerance is needed since blending and halved
        // round differently: alpha 0.5 is stored as 127, which leaves 128 of a full channel, while
        // halved gives 127.
        for (int shift : {24, 16, 8}) {
            int const got = static_cast<int>((pixel >> shift) & 0xFFu);
            int const want = static_cast<int>((expected >> shift) & 0xFFu);
            if (std::abs(got - want) > tolerance) {
                return false;
            }
        }
        return true;
    }
    // The clear colour at half strength: black over it at alpha 0.5.
    static std::uint32_t halved(std::uint32_t colour) {
        // Starts with full alpha and adds the halved channels, so kGreen 0x00FF00FF becomes
        // 0x007F00FF.
        std::uint32_t result = 0xFFu;
        for (int shift : {24, 16, 8}) {
            result |= (((colour >> shift) & 0xFFu) / 2) << shift;
        }
        return result;
    }
    // Only queues the two commands; the caller has to pump frames before the dimming shows.
    void dimHalfBlack() {
        dims->setDimColor({0.0, 0.0, 0.0, 0.5}, "map");
        dims->setDimScreenEnabled(true, "map");
    }
};

TEST_F(DimScreenPixels, TheScreenHalvesTheMapAndDisablingBringsTheClearColourBack) {
    harness.readBackFrames(true);
    // Seeing the bare clear colour first proves that the map is drawn and read back, so a later
    // change comes from the dimming.
    ASSERT_TRUE(centreBecomes(kClearColour)) << std::hex << centrePixel();
    dimHalfBlack();
    EXPECT_TRUE(becomes([&] { return near(cornerPixel(), halved(kClearColour)); }))
        << std::hex << cornerPixel();
    dims->setDimScreenEnabled(false, "map");
    EXPECT_TRUE(becomes([&] { return cornerPixel() == kClearColour; })) << std::hex << cornerPixel();
}

TEST_F(DimScreenPixels, AHighlightKeepsItsOwnColourAboveTheDimmingAcrossDisabling) {
    harness.readBackFrames(true);
    ASSERT_TRUE(centreBecomes(kClearColour)) << std::hex << centrePixel();
    dims->createPolygonStyleSet(fill({1.0, 0.0, 0.0, 1.0}), "red", "map");
    highlight({"lit"}, {}, "red");
    dims->showShapes({"lit"}, "map");
    dimHalfBlack();
    // Exact red: dimming drawn over the highlight would have left about half of it.
    ASSERT_TRUE(centreBecomes(kRed)) << std::hex << centrePixel();
    EXPECT_TRUE(near(cornerPixel(), halved(kClearColour))) << std::hex << cornerPixel();

    // Off: neither the dimming nor the highlight is drawn; back on: both,
    // the highlight still shown.
    dims->setDimScreenEnabled(false, "map");
    ASSERT_TRUE(centreBecomes(kClearColour)) << std::hex << centrePixel();
    // Whether a highlight is shown is its own state, apart from the screen's. Disabling stops the
    // drawing but leaves this state alone, so enabling needs no new showShapes.
    EXPECT_TRUE(dims->getShapeIsShow("lit", "map"));
    dims->setDimScreenEnabled(true, "map");
    EXPECT_TRUE(centreBecomes(kRed)) << std::hex << centrePixel();
}

TEST_F(DimScreenPixels, AVectorStyleSetIdGivesAHighlightTheScreensDefaultWhiteFill) {
    harness.readBackFrames(true);
    ASSERT_TRUE(centreBecomes(kClearColour)) << std::hex << centrePixel();
    // Registered with the vector bridge only. The screen keeps style sets of its own, does not
    // find this one and falls back to white; red here would mean that the two share them.
    shapes->createPolygonStyleSet(fill({1.0, 0.0, 0.0, 1.0}), "vector-red", "map");
    highlight({"white"}, {}, "vector-red");
    dims->showShapes({"white"}, "map");
    dimHalfBlack();
    EXPECT_TRUE(centreBecomes(kWhite)) << std::hex << centrePixel();
}

TEST_F(DimScreenPixels, TheCoverDecidesWhetherTheTopShapeLayerIsDimmed) {
    harness.readBackFrames(true);
    ASSERT_TRUE(centreBecomes(kClearColour)) << std::hex << centrePixel();
    shapes->createPolygonStyleSet(fill({0.0, 1.0, 0.0, 1.0}), "green", "map");
    shapes->createShapeLayer("top", 1, 3, "map");
    shapes->createMapPolygonShapes({"top-shape"}, {square("green")}, "top", {}, "map");
    shapes->showShapes({"top-shape"}, ShapeType::Polygon, "top", "map");
    // The shape has to be seen at full strength first, or the undimmed cases below would prove
    // nothing.
    ASSERT_TRUE(centreBecomes(kGreen)) << std::hex << centrePixel();
    dimHalfBlack();
    struct Case {
        std::int64_t cover;
        std::uint32_t centre;
    };
    // Each case reads differently from the one before, so a cover that
    // changed nothing shows.
    for (Case const c : {Case{2, halved(kGreen)}, Case{0, kGreen}, Case{2, halved(kGreen)}, Case{1, kGreen},
                         Case{-1, halved(kGreen)}}) {
        SCOPED_TRACE(c.cover);
        dims->setDimScreenCover(c.cover, "map");
        EXPECT_TRUE(becomes([&] { return near(centrePixel(), c.centre); })) << std::hex << centrePixel();
        // The map around it is dimmed under every cover.
        EXPECT_TRUE(near(cornerPixel(), halved(kClearColour))) << std::hex << cornerPixel();
    }
}

TEST_F(DimScreenPixels, ATechniqueWithoutTheDimScreenPassesDrawsNoDimming) {
    harness.readBackFrames(true);
    ASSERT_TRUE(centreBecomes(kClearColour)) << std::hex << centrePixel();
    // The technique as a document without the "dim_screen" operation makes it.
    auto const technique = view->getEffectTechnique();
    // A list of its own, so removing passes from the technique does not disturb the loop that
    // walks it.
    auto const passes = technique->getPasses(kDimEffect);
    for (auto const& pass : passes) {
        technique->removePass(pass);
    }
    ASSERT_TRUE(technique->getPasses(kDimEffect).empty());

    dims->createPolygonStyleSet(fill({1.0, 0.0, 0.0, 1.0}), "red", "map");
    highlight({"lit"}, {}, "red");
    dims->showShapes({"lit"}, "map");
    dimHalfBlack();
    // Setting the cover has no pass to act on here and must simply do nothing.
    dims->setDimScreenCover(0, "map");
    // Waits for the build, so that a missing red square is due to the missing passes and not to an
    // unfinished polygon.
    ASSERT_TRUE(buildOf("lit"));
    engine->needDrawing();
    harness.pumpFrames(3);
    EXPECT_EQ(cornerPixel(), kClearColour) << std::hex << cornerPixel();
    EXPECT_EQ(centrePixel(), kClearColour) << std::hex << centrePixel();
    // The screen's state is on although nothing is drawn: the state lives in the layer, the
    // drawing in the passes.
    EXPECT_TRUE(layer().isVisible());
}

// The public shape handles: a polygon without a layer ID talks to the
// screen's bridge.
TEST_F(DimScreenPixels, APublicHighlightHandleShowsAndHidesThroughTheScreensBridge) {
    harness.readBackFrames(true);
    ASSERT_TRUE(centreBecomes(kClearColour)) << std::hex << centrePixel();
    dims->createPolygonStyleSet(fill({1.0, 0.0, 0.0, 1.0}), "red", "map");
    highlight({"handle"}, {}, "red");
    dimHalfBlack();
    auto const handle = sdk::MapPolygonShape::create(std::nullopt, "handle");
    // The handle holds only an ID until it is given the map, through which show, hide and isShow
    // find the screen's bridge.
    handle->setView(harness.map());
    handle->show();
    ASSERT_TRUE(centreBecomes(kRed)) << std::hex << centrePixel();
    EXPECT_TRUE(handle->isShow());
    handle->hide();
    // With the highlight hidden the centre shows the dimmed map, not the clear colour, because the
    // screen itself stays on.
    EXPECT_TRUE(becomes([&] { return near(centrePixel(), halved(kClearColour)); }))
        << std::hex << centrePixel();
    EXPECT_FALSE(handle->isShow());
}

}  // namespace
}  // namespace varmo::test
