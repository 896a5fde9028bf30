// The shape bridge on a map view built through the controller: shape layers
// by ID and pass, batches of shapes created with one completion, removals
// and clearing, showing, hiding, moving and turning shapes, the getters'
// view between frames, style sets and shape changes, circle-wave animators
// on the test clock, and shapes drawn into the view's frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bridge/ContainerTestSupport.h"
#include "bridge/ShapeViewFixture.h"
#include "support/ControllerHarness.h"
#include "support/LogCapture.h"
#include "varmo/api/shape/PolygonShape.h"
#include "varmo/api/shape/PolylineShape.h"
#include "varmo/api/shape/ShapeGeometry.h"
#include "varmo/api/shape/ShapeOptions.h"
#include "varmo/api/shape/ShapeStyles.h"
#include "varmo/api/shape/WaveAnimationData.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/IApiObject.h"
#include "varmo/app/api/MapVectorManager.h"
#include "varmo/app/api/shape/animation/ShapeAnimators.h"
#include "varmo/app/api/shape/style/PolylineStyle.h"
#include "varmo/base/command/Command.h"
#include "varmo/base/time/Clock.h"
#include "varmo/bridge/EngineInterface.h"
#include "varmo/bridge/QMCoordConverter.h"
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
using EngineVector = app::api::MapVectorManager;
using EngineShape = app::api::shape::IShape;

// The fill of a polygon whose style set is empty or unknown, in the byte order red, green, blue,
// alpha that the pixel tests compare.
constexpr std::uint32_t kOpaqueWhite = 0xFFFFFFFFu;
// The layer the tests' shapes go to unless a test names another.
constexpr char kLayer[] = "shapes";
// The layer of the batches that mark earlier builds as ended.
constexpr char kSentinelLayer[] = "sentinel-layer";

// `shapes` is the bridge a host calls and `vectors` the engine's manager behind it. Changes made
// through the bridge wait for a frame, so a typical test calls the bridge, runs frames, and then
// compares the bridge's getters with the engine's own objects.
class ShapeBridgeTest : public ShapeViewFixture {
protected:
    void SetUp() override {
        ShapeViewFixture::SetUp();
        // The base set-up can skip or fail and still return, and the harness must not be used
        // after that.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // The lookup by name returns a general protocol pointer; the cast gives null if something
        // else is registered under the name, and the assertion then keeps the test body from
        // running.
        shapes = std::dynamic_pointer_cast<bridge::MapVectorShapeManager>(
            harness.controller().engineInterface()->getManagerProtocol(bridge::MapVectorShapeManager::kName));
        ASSERT_NE(shapes, nullptr);
        vectors = EngineVector::Get(engine.get(), view.get());
        ASSERT_NE(vectors, nullptr);
        // Both layers are only queued here and come into being in the first frame a test runs.
        // Commands a test issues before that frame stand behind them in the queue, so they find
        // the layers.
        shapes->createShapeLayer(kLayer, 0, 0, "map");
        shapes->createShapeLayer(kSentinelLayer, 0, 0, "map");
    }

    // A square about the site's centre, `half` metres each way.
    std::shared_ptr<sdk::MapPolygonShapeOptions> square(std::string const& styleID = "",
                                                        std::int64_t zOrder = 0, double half = 20.0) const {
        // With the default `half` the square measures 40 by 40 metres, which is enough to cover
        // the view's centre pixel in the drawing tests.
        auto const options = sdk::MapPolygonShapeOptions::create(styleID, zOrder);
        options->setPolygons(squareAt(centre.x, centre.y, half));
        return options;
    }
    std::shared_ptr<sdk::MapPolylineShapeOptions> line() const {
        auto const options = sdk::MapPolylineShapeOptions::create("", 0);
        options->setPolylines(
            {sdk::MapPolyline::create({wgsAt(centre.x - 30, centre.y), wgsAt(centre.x + 30, centre.y)}, 0)});
        return options;
    }
    // A local square of 0.0002 degrees about `base`.
    std::shared_ptr<sdk::PolygonShapeOptions> localSquare(std::shared_ptr<MapPoint> const& base) const {
        auto const options = sdk::PolygonShapeOptions::create("", 0);
        // The corners are offsets from the base position, so the base alone decides where on the
        // map the square lies.
        options->setPolygons({sdk::Polygon::create(
            {{-1e-4, -1e-4}, {1e-4, -1e-4}, {1e-4, 1e-4}, {-1e-4, 1e-4}}, std::nullopt, 0)});
        options->setBasePosition(base);
        return options;
    }

    void addPolygons(std::vector<std::string> const& ids, std::string const& layerID = kLayer,
                     std::function<void()> block = {}) {
        // Each ID gets an options object of its own. The two lists must match in length, because
        // the bridge cuts a batch to the shorter one.
        std::vector<std::shared_ptr<sdk::MapPolygonShapeOptions>> options;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            options.push_back(square());
        }
        shapes->createMapPolygonShapes(ids, options, layerID, std::move(block), "map");
    }
    void addLine(std::string const& id, std::string const& layerID = kLayer, std::function<void()> block = {}) {
        shapes->createMapPolylineShapes({id}, {line()}, layerID, std::move(block), "map");
    }

    std::shared_ptr<EngineShape> engineShape(std::string const& id, ShapeType type,
                                             std::string const& layerID = kLayer) const {
        // An unknown layer ID yields the default layer, and an unknown shape ID yields a
        // placeholder, which is why neither result is checked for null here.
        auto const layer = vectors->getLayer(layerID);
        // Both branches are converted to the common interface because the conditional operator
        // needs one result type.
        return type == ShapeType::Polygon ? std::shared_ptr<EngineShape>(layer->getPolygon(id))
                                          : std::shared_ptr<EngineShape>(layer->getPolyline(id));
    }
    // Whether the layer holds a shape of that kind under the ID (not its
    // placeholder).
    bool holds(std::string const& id, ShapeType type, std::string const& layerID = kLayer) const {
        // A placeholder has an empty ID, so comparing IDs tells it from a real shape. The second
        // test keeps an empty `id` from matching the placeholder.
        return engineShape(id, type, layerID)->getId() == id && !id.empty();
    }
    // Whether the shape's build has finished and switched it on.
    bool built(std::string const& id, ShapeType type, std::string const& layerID = kLayer) const {
        // The enabled flag stands for a finished build. The `holds` test comes along so that a
        // placeholder, whatever its flag says, does not count as built.
        auto const object = std::dynamic_pointer_cast<app::api::IApiObject>(engineShape(id, type, layerID));
        return holds(id, type, layerID) && object && object->isEnable();
    }
    bool buildOf(std::string const& id, ShapeType type = ShapeType::Polygon,
                 std::string const& layerID = kLayer) {
        // Builds end in the background after the create command has run, so frames are pumped
        // until the flag turns; false means pumping ended without a built shape.
        return harness.pumpUntil([&] { return built(id, type, layerID); });
    }
    // The IDs of the engine's layers other than the fixture's two.
    std::set<std::string> layerIds() const {
        std::set<std::string> ids;
        for (auto const& [id, layer] : vectors->getLayers()) {
            if (id != kLayer && id != kSentinelLayer) {
                ids.insert(id);
            }
        }
        return ids;
    }
    // For an unknown layer ID this reads the default layer. An empty answer for such an ID
    // therefore also tells that no shape strayed into the default layer.
    std::set<std::string> idsOf(std::string const& layerID) const {
        auto const layer =
            std::dynamic_pointer_cast<app::api::shape::VectorLayer>(vectors->getLayer(layerID));
        return layer ? layer->getShapeIds() : std::set<std::string>{};
    }
    // The z-orders at which a pass draws the layer.
    std::vector<std::int32_t> passEntries(std::string const& pass, std::string const& layerID) const {
        // Every matching entry is collected, so a comparison with a one-element vector checks the
        // z-order and also that the layer is listed just once in the pass.
        std::vector<std::int32_t> found;
        for (auto const& p : view->getEffectTechnique()->getPasses(pass)) {
            for (auto const& info : p->getLayerInfos()) {
                if (info.layerName == layerID) {
                    found.push_back(info.zOrder);
                }
            }
        }
        return found;
    }
    // A batch posted after the commands under test whose completion marks
    // that the background builds queued before it have ended.
    void waitForEarlierBuilds() {
        int done = 0;
        // Each sentinel needs a new ID: a taken one would be refused, its batch would never
        // complete, and the wait below would fail.
        std::string const id = "sentinel-" + std::to_string(++_sentinels);
        shapes->createMapPolygonShapes(
            {id}, {square()}, kSentinelLayer, [&] { ++done; }, "map");
        // A fatal failure here leaves this helper but not the test that called it; the test goes
        // on with the failure recorded.
        ASSERT_TRUE(harness.pumpUntil([&] { return done == 1; }));
        // Two further frames leave room for blocks of earlier batches that arrive a little after
        // the sentinel's own.
        harness.pumpFrames(2);
    }

    std::shared_ptr<bridge::MapVectorShapeManager> shapes;
    std::shared_ptr<EngineVector> vectors;

private:
    int _sentinels = 0;
};

// Shape layers.

TEST_F(ShapeBridgeTest, ALayerKeepsItsFirstPassAndZOrderAndThePassChoosesWhereItIsDrawn) {
    // The second call reuses the ID with z-order 7 and pass 3 and must change nothing. The checks
    // below find the layer at 5 in the overlay pass and nothing of it in the top pass.
    shapes->createShapeLayer("over", 5, 1, "map");
    shapes->createShapeLayer("over", 7, 3, "map");
    shapes->createShapeLayer("route", 0, 2, "map");
    // No frame has run yet, so not even the two layers queued by the fixture exist.
    EXPECT_TRUE(vectors->getLayers().empty());
    frame();
    EXPECT_EQ(layerIds(), (std::set<std::string>{"over", "route"}));
    EXPECT_EQ(passEntries("vector_overlay", "over"), std::vector<std::int32_t>{5});
    EXPECT_TRUE(passEntries("vector_top", "over").empty());
    EXPECT_EQ(passEntries("vector_route", "route"), std::vector<std::int32_t>{0});
    EXPECT_TRUE(shapes->getShapeLayerVisible("over", "map"));

    // The getter answers the old value until a frame has run the change.
    shapes->setShapeLayerVisible(false, "over", "map");
    EXPECT_TRUE(shapes->getShapeLayerVisible("over", "map"));
    frame();
    EXPECT_FALSE(shapes->getShapeLayerVisible("over", "map"));
    EXPECT_TRUE(shapes->getShapeLayerVisible("route", "map"));
}

TEST_F(ShapeBridgeTest, AnUnknownLayerIsTheDefaultLayerAndRemovingOneChangesNothing) {
    shapes->createShapeLayer("kept", 1, 0, "map");
    frame();
    // An unknown name resolves to the default layer, so this call hides that layer. The later
    // checks rely on it: a false answer for some other unknown ID shows that the hidden default
    // layer replied.
    shapes->setShapeLayerVisible(false, "nowhere", "map");
    // Unlike the visibility call, a removal must not fall back on the default layer, and it must
    // leave "kept" alone.
    shapes->removeShapeLayer("nowhere", "map");
    frame();
    EXPECT_FALSE(vectors->getLayer("")->isVisible());
    EXPECT_FALSE(shapes->getShapeLayerVisible("elsewhere", "map"));
    EXPECT_TRUE(shapes->getShapeLayerVisible("kept", "map"));
    EXPECT_EQ(layerIds(), (std::set<std::string>{"kept"}));

    // The second removal meets an ID that the first has just made unknown, within the same frame,
    // and must do no harm.
    shapes->removeShapeLayer("kept", "map");
    shapes->removeShapeLayer("kept", "map");
    frame();
    EXPECT_TRUE(layerIds().empty());
    // Removing a layer has to take it out of its drawing pass as well as out of the manager's
    // list.
    EXPECT_TRUE(passEntries("vector", "kept").empty());
    // "kept" is now unknown too: the hidden default layer answers.
    EXPECT_FALSE(shapes->getShapeLayerVisible("kept", "map"));
}

TEST_F(ShapeBridgeTest, ShowAllAfterHidingThePolygonsShowsThemAndLeavesThePolylines) {
    shapes->createShapeLayer("both", 1, 0, "map");
    addPolygons({"p"}, "both");
    addLine("l", "both");
    // Queued behind both create commands, so the shapes already exist in the layer when it runs,
    // although their builds may still be going on.
    shapes->showAllShapes("both", "map");
    ASSERT_TRUE(buildOf("p", ShapeType::Polygon, "both"));
    ASSERT_TRUE(buildOf("l", ShapeType::Polyline, "both"));
    EXPECT_TRUE(shapes->getShapeIsShow("p", ShapeType::Polygon, "both", "map"));

    // From here each kind is hidden in turn while the other is checked to stay shown, so a hide
    // that ignored the kind would be noticed in either direction.
    shapes->hideAllPolygonShapes("both", "map");
    frame();
    EXPECT_FALSE(shapes->getShapeIsShow("p", ShapeType::Polygon, "both", "map"));
    EXPECT_TRUE(shapes->getShapeIsShow("l", ShapeType::Polyline, "both", "map"));
    shapes->showAllShapes("both", "map");
    frame();
    EXPECT_TRUE(shapes->getShapeIsShow("p", ShapeType::Polygon, "both", "map"));
    EXPECT_TRUE(shapes->getShapeIsShow("l", ShapeType::Polyline, "both", "map"));
    shapes->hideAllPolylineShapes("both", "map");
    frame();
    EXPECT_TRUE(shapes->getShapeIsShow("p", ShapeType::Polygon, "both", "map"));
    EXPECT_FALSE(shapes->getShapeIsShow("l", ShapeType::Polyline, "both", "map"));
}

// Creation and removal.

TEST_F(ShapeBridgeTest, ABatchCallsItsBlockOnceAfterItsLastShapeIsBuilt) {
    shapes->createShapeLayer("batch", 1, 0, "map");
    int calls = 0;
    bool allBuiltAtTheCall = false;
    // The block records whether the three shapes were built at the moment of the call. Checking
    // after the pumping would prove nothing, since by then they could have finished late.
    addPolygons({"a", "b", "c"}, "batch", [&] {
        ++calls;
        allBuiltAtTheCall = built("a", ShapeType::Polygon, "batch") &&
                            built("b", ShapeType::Polygon, "batch") &&
                            built("c", ShapeType::Polygon, "batch");
    });
    // Without a block the shapes are made all the same.
    addPolygons({"x", "y", "z"}, "batch");
    EXPECT_EQ(calls, 0);
    // One frame is enough to put all six shapes into the layer; their builds end later, which is
    // why the completion is waited for separately.
    frame();
    EXPECT_EQ(idsOf("batch"), (std::set<std::string>{"a", "b", "c", "x", "y", "z"}));
    ASSERT_TRUE(harness.pumpUntil([&] { return calls > 0; }));
    EXPECT_TRUE(allBuiltAtTheCall);
    // The extra frames would expose a block that runs once per shape instead of once per batch.
    harness.pumpFrames(3);
    EXPECT_EQ(calls, 1);
    for (char const* id : {"x", "y", "z"}) {
        EXPECT_TRUE(buildOf(id, ShapeType::Polygon, "batch")) << id;
    }
}

TEST_F(ShapeBridgeTest, ATakenIdIsRefusedWithAWarningAndItsBatchNeverCallsItsBlock) {
    // Polygons and polylines share one set of IDs within a layer, so the new polygon must be
    // refused whichever kind holds the ID.
    for (ShapeType const holder : {ShapeType::Polygon, ShapeType::Polyline}) {
        SCOPED_TRACE(static_cast<int>(holder));
        std::string const layer = holder == ShapeType::Polygon ? "held-as-polygon" : "held-as-polyline";
        shapes->createShapeLayer(layer, 1, 0, "map");
        if (holder == ShapeType::Polygon) {
            addPolygons({"taken"}, layer);
        } else {
            addLine("taken", layer);
        }
        frame();
        LogCapture log;
        int calls = 0;
        // "taken" is refused while "fresh" is still made. The batch completes only when all its
        // records have been built, so one refusal is enough to hold its block back for good.
        addPolygons({"taken", "fresh"}, layer, [&] { ++calls; });
        ASSERT_TRUE(buildOf("fresh", ShapeType::Polygon, layer));
        EXPECT_TRUE(log.contains("A polygon shape with the same ID( taken ) already exists."));
        // Where a polyline holds the ID, asking for a polygon finds the placeholder and `holds`
        // answers false; where the first polygon holds it, the answer stays true.
        EXPECT_EQ(holds("taken", ShapeType::Polygon, layer), holder == ShapeType::Polygon);
        // The sentinel batch is queued after the one under test, so a count that is still 0 when
        // the sentinel completes means the block is not merely late.
        waitForEarlierBuilds();
        EXPECT_EQ(calls, 0);
    }

    // The same new ID twice in one batch: the first record makes the shape.
    LogCapture log;
    int calls = 0;
    shapes->createShapeLayer("twins", 1, 0, "map");
    shapes->createMapPolygonShapes(
        {"twin", "twin"}, {square("", 4), square("", 9)}, "twins", [&] { ++calls; }, "map");
    ASSERT_TRUE(buildOf("twin", ShapeType::Polygon, "twins"));
    // The records differ in z-order, 4 and 9, so reading 4 tells that the first one made the shape
    // and the second was refused.
    EXPECT_EQ(engineShape("twin", ShapeType::Polygon, "twins")->getZOrder(), 4);
    EXPECT_EQ(log.count("A polygon shape with the same ID( twin ) already exists."), 1u);
    waitForEarlierBuilds();
    EXPECT_EQ(calls, 0);
}

TEST_F(ShapeBridgeTest, OptionsAreReadAtTheCallAndALineWithoutPointsMakesNothing) {
    // The projected base is computed first so that the engine's position can be compared with it
    // in metres further down.
    auto const base = QMCoordConverter::to3857(127.0, 37.5);
    auto const options = localSquare(wgsAt(base.x, base.y));
    shapes->createPolygonShapes({"local"}, {options}, kLayer, {}, "map");
    // The options are altered after the call but before any frame. Had the command kept reading
    // the host's object, the shape would land at 10, 10 or have no outline at all.
    options->setBasePosition(MapPoint::create(10.0, 10.0));
    options->setPolygons({});
    ASSERT_TRUE(buildOf("local"));
    auto const position = engineShape("local", ShapeType::Polygon)->getPosition();
    EXPECT_NEAR(position.x, base.x, 1e-6);
    EXPECT_NEAR(position.y, base.y, 1e-6);

    int calls = 0;
    // No polylines are ever set on these options. The record makes no shape, so its batch has
    // nothing that could complete it and the block stays uncalled.
    auto const empty = sdk::MapPolylineShapeOptions::create("", 0);
    shapes->createMapPolylineShapes(
        {"bare"}, {empty}, kLayer, [&] { ++calls; }, "map");
    frame();
    EXPECT_FALSE(holds("bare", ShapeType::Polyline));
    waitForEarlierBuilds();
    EXPECT_EQ(calls, 0);
}

TEST_F(ShapeBridgeTest, ABatchIsAsLongAsTheShorterOfItsIdAndOptionsLists) {
    for (char const* layer : {"short", "long", "holes"}) {
        shapes->createShapeLayer(layer, 1, 0, "map");
    }
    LogCapture log;
    int calls = 0;
    // One ID and two options give a batch of one. Its block must still run, so the surplus option
    // may not be counted as a shape that is yet to be built.
    shapes->createMapPolygonShapes(
        {"only"}, {square(), square()}, "short", [&] { ++calls; }, "map");
    ASSERT_TRUE(harness.pumpUntil([&] { return calls == 1; }));
    EXPECT_TRUE(log.contains("1 shape IDs for 2 options"));
    EXPECT_EQ(idsOf("short"), std::set<std::string>{"only"});

    // Three IDs and one option also give a batch of one: "one" is made, while "two" and "three"
    // are dropped.
    shapes->createMapPolygonShapes(
        {"one", "two", "three"}, {square()}, "long", [&] { ++calls; }, "map");
    ASSERT_TRUE(harness.pumpUntil([&] { return calls == 2; }));
    EXPECT_EQ(idsOf("long"), std::set<std::string>{"one"});
    // An options list with a hole: the hole is left out of the batch.
    shapes->createMapPolygonShapes(
        {"n1", "n2"}, {nullptr, square()}, "holes", [&] { ++calls; }, "map");
    ASSERT_TRUE(harness.pumpUntil([&] { return calls == 3; }));
    // The hole takes "n1" with it and the remaining option stays paired with "n2". Closing up the
    // options list alone would have given the square to "n1".
    EXPECT_EQ(idsOf("holes"), std::set<std::string>{"n2"});
}

// The block reports that the command has run, not that something was removed. It fires in the same
// frame as the command, with no background work to wait for.
TEST_F(ShapeBridgeTest, ARemovalCallsItsBlockInItsCommandWhetherTheIdsNamedShapesOrNot) {
    addPolygons({"kept"});
    ASSERT_TRUE(buildOf("kept"));
    struct Case {
        std::vector<std::string> ids;
        ShapeType type;
    };
    // The first case names IDs that do not exist. The second names an existing ID under the wrong
    // type, so the polygon "kept" must survive both.
    for (Case const& c :
         {Case{{"none", "neither"}, ShapeType::Polygon}, Case{{"kept"}, ShapeType::Polyline}}) {
        int calls = 0;
        shapes->removeShapes(
            c.ids, c.type, kLayer, [&] { ++calls; }, "map");
        EXPECT_EQ(calls, 0);
        frame();
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(holds("kept", ShapeType::Polygon));
    }
    // An empty list never calls its block.
    int calls = 0;
    // With no IDs there is nothing to run the block for, unlike a list whose IDs simply match no
    // shape.
    shapes->removeShapes(
        {}, ShapeType::Polygon, kLayer, [&] { ++calls; }, "map");
    harness.pumpFrames(2);
    EXPECT_EQ(calls, 0);
}

TEST_F(ShapeBridgeTest, ARemovalInTheFrameOfTheCreateCallRemovesTheShapeAndTheBuildStillCompletes) {
    int created = 0;
    int removed = 0;
    addPolygons({"brief"}, kLayer, [&] { ++created; });
    // The removal stands behind the creation in the queue, so within one frame the shape is made
    // and then taken out again while its build is still to complete.
    shapes->removeShapes(
        {"brief"}, ShapeType::Polygon, kLayer, [&] { ++removed; }, "map");
    frame();
    EXPECT_FALSE(holds("brief", ShapeType::Polygon));
    EXPECT_EQ(removed, 1);
    // Removing the shape does not cancel its build, so the creating batch still reaches its count
    // and calls its block.
    ASSERT_TRUE(harness.pumpUntil([&] { return created == 1; }));
    // Checked again after the completion because a finishing build must not put the removed shape
    // back.
    EXPECT_FALSE(holds("brief", ShapeType::Polygon));
}

TEST_F(ShapeBridgeTest, ClearingRightAfterACreateCancelsItsBuilds) {
    int calls = 0;
    shapes->createShapeLayer("cleared", 1, 0, "map");
    addPolygons({"gone", "too"}, "cleared", [&] { ++calls; });
    addLine("line", "cleared");
    // Clearing differs from removing: it cancels the outstanding builds, so the creating batch
    // does not complete and its block stays uncalled even after the sentinel has come through.
    shapes->clearAllShapes("cleared", "map");
    frame();
    EXPECT_TRUE(idsOf("cleared").empty());
    waitForEarlierBuilds();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(idsOf("cleared").empty());
    // Clearing empties the layer but keeps it. Since the default layer was not hidden in this
    // test, the empty ID set above is the stronger sign and this checks the visibility alone.
    EXPECT_TRUE(shapes->getShapeLayerVisible("cleared", "map"));
}

TEST_F(ShapeBridgeTest, ShapesForALayerThatDoesNotExistAreRefusedWithOneWarningAndNoBlock) {
    auto const polyline = [this] {
        auto const options = sdk::PolylineShapeOptions::create("", 0);
        options->setPolylines({sdk::Polyline::create({{0.0, 0.0}, {1e-4, 0.0}}, 0)});
        options->setBasePosition(wgsAt(centre.x, centre.y));
        return options;
    };
    using Create = std::function<void(std::string const&, std::function<void()>)>;
    // Pairs one create call with the name its warning is expected to start with, so that a single
    // loop can drive all four calls through the same checks.
    struct Case {
        char const* operation;
        Create create;
    };
    std::vector<Case> const cases{
        {"createMapPolygonShapes",
         [&](std::string const& layer, std::function<void()> block) {
             // This case sends two shapes where the others send one. The single warning expected
             // below therefore shows that the bridge warns per call and not per shape.
             shapes->createMapPolygonShapes({"a", "b"}, {square(), square()}, layer, std::move(block), "map");
         }},
        {"createPolygonShapes",
         [&](std::string const& layer, std::function<void()> block) {
             shapes->createPolygonShapes({"a"}, {localSquare(wgsAt(centre.x, centre.y))}, layer, std::move(block),
                                         "map");
         }},
        {"createMapPolylineShapes",
         [&](std::string const& layer, std::function<void()> block) {
             shapes->createMapPolylineShapes({"a"}, {line()}, layer, std::move(block), "map");
         }},
        {"createPolylineShapes",
         [&](std::string const& layer, std::function<void()> block) {
             shapes->createPolylineShapes({"a"}, {polyline()}, layer, std::move(block), "map");
         }},
    };
    // A layer removed before the shapes arrive is as unknown as one never
    // made.
    shapes->createShapeLayer("gone", 1, 0, "map");
    // Creation and removal are both queued ahead of the first case, so "gone" is already unknown
    // when the first shapes meant for it arrive.
    shapes->removeShapeLayer("gone", "map");
    for (auto const& c : cases) {
        // The empty name is refused as well, although looking it up in the engine gives the
        // default layer. Shapes must not end up there by way of a missing name.
        for (std::string const layer : {"unknown", "gone", ""}) {
            SCOPED_TRACE(std::string(c.operation) + " into \"" + layer + "\"");
            LogCapture log;
            int calls = 0;
            c.create(layer, [&] { ++calls; });
            waitForEarlierBuilds();
            EXPECT_EQ(calls, 0);
            EXPECT_EQ(log.count(std::string(c.operation) + "(map): no shape layer \"" + layer + "\""), 1u);
            EXPECT_TRUE(idsOf(layer).empty());
        }
        // The same call into a layer that exists makes its shapes.
        int calls = 0;
        // The counter-check: the same call succeeds once the layer exists, so the refusals above
        // were due to the layer and not to the options.
        c.create(kLayer, [&] { ++calls; });
        EXPECT_TRUE(harness.pumpUntil([&] { return calls == 1; })) << c.operation;
        // Each case uses the ID "a" again. Without clearing, the next case would find it taken and
        // its block would not be called.
        shapes->clearAllShapes(kLayer, "map");
        frame();
    }
    // None of the refused calls may have created the layer it named.
    EXPECT_TRUE(layerIds().empty());
}

// Visibility and placement.

TEST_F(ShapeBridgeTest, AShowInTheFrameOfTheCreateCallTakesEffectOnceTheShapeIsBuilt) {
    // The show is queued right behind the creation and thus reaches a shape that exists but need
    // not be built yet.
    addPolygons({"early"});
    shapes->showShapes({"early"}, ShapeType::Polygon, kLayer, "map");
    // Nothing has been made so far, so the getter is answered by a placeholder, which reads as not
    // shown.
    EXPECT_FALSE(shapes->getShapeIsShow("early", ShapeType::Polygon, kLayer, "map"));
    frame();
    // The shown state is kept on the shape itself and reads true after the command has run,
    // without waiting for the build.
    EXPECT_TRUE(shapes->getShapeIsShow("early", ShapeType::Polygon, kLayer, "map"));
    ASSERT_TRUE(buildOf("early"));
    EXPECT_TRUE(shapes->getShapeIsShow("early", ShapeType::Polygon, kLayer, "map"));

    // A later hide: the getter answers the old value until a frame has run it.
    shapes->hideShapes({"early"}, ShapeType::Polygon, kLayer, "map");
    EXPECT_TRUE(shapes->getShapeIsShow("early", ShapeType::Polygon, kLayer, "map"));
    frame();
    EXPECT_FALSE(shapes->getShapeIsShow("early", ShapeType::Polygon, kLayer, "map"));
}

TEST_F(ShapeBridgeTest, AHideAddressesOnlyShapesOfItsType) {
    // The order matters: the line is queued first and so takes the ID, and the polygon that
    // follows is refused.
    addLine("shared");
    addPolygons({"shared"});
    shapes->showShapes({"shared"}, ShapeType::Polyline, kLayer, "map");
    ASSERT_TRUE(buildOf("shared", ShapeType::Polyline));
    shapes->hideShapes({"shared"}, ShapeType::Polygon, kLayer, "map");
    frame();
    EXPECT_TRUE(shapes->getShapeIsShow("shared", ShapeType::Polyline, kLayer, "map"));
    // The polygon was refused (the ID is the polyline's), so the hide met
    // the placeholder.
    EXPECT_FALSE(holds("shared", ShapeType::Polygon));
}

TEST_F(ShapeBridgeTest, PositionsAndOrientationsRoundTripThroughTheEngineShape) {
    addPolygons({"moved"});
    ASSERT_TRUE(buildOf("moved"));
    // These first coordinates are a decoy. They are replaced before the frame, so finding 127.0
    // and 37.5 afterwards shows that the command reads the host's point when it runs, unlike the
    // options of a create call.
    auto const point = MapPoint::create(100.0, 10.0);
    shapes->setShapePosition(point, ShapeType::Polygon, "moved", kLayer, "map");
    // The point is read when the command runs.
    point->setWgsCoord({127.0, 37.5});
    shapes->setShapeOrientation(0.5, ShapeType::Polygon, "moved", kLayer, "map");
    // Before the frame the getters still answer from the shape's old state, for the position as
    // well as the angle.
    EXPECT_NE(shapes->getShapePosition("moved", ShapeType::Polygon, kLayer, "map")->wgsCoord().longitude, 127.0);
    EXPECT_EQ(shapes->getShapeOrientation("moved", ShapeType::Polygon, kLayer, "map"), 0.0);
    frame();
    auto const read = shapes->getShapePosition("moved", ShapeType::Polygon, kLayer, "map")->wgsCoord();
    EXPECT_NEAR(read.longitude, 127.0, 1e-9);
    EXPECT_NEAR(read.latitude, 37.5, 1e-9);
    auto const xy = QMCoordConverter::to3857(127.0, 37.5);
    // Compared exactly, since the engine should hold the very result of the same conversion. The
    // degrees read above went to metres and back, so they get a tolerance.
    EXPECT_EQ(engineShape("moved", ShapeType::Polygon)->getPosition().x, xy.x);
    EXPECT_EQ(engineShape("moved", ShapeType::Polygon)->getPosition().z, 0.0);
    EXPECT_NEAR(shapes->getShapeOrientation("moved", ShapeType::Polygon, kLayer, "map"), 0.5, 1e-12);

    // A local shape never moved reads its base position.
    shapes->createPolygonShapes({"local"}, {localSquare(MapPoint::create(126.5, 35.25))}, kLayer, {}, "map");
    // A single frame will do, because the position is available once the shape is made, whether or
    // not its build has ended.
    frame();
    auto const base = shapes->getShapePosition("local", ShapeType::Polygon, kLayer, "map")->wgsCoord();
    EXPECT_NEAR(base.longitude, 126.5, 1e-9);
    EXPECT_NEAR(base.latitude, 35.25, 1e-9);

    // An unknown ID reads a fresh placeholder.
    auto const unknown = shapes->getShapePosition("unknown", ShapeType::Polyline, kLayer, "map")->wgsCoord();
    EXPECT_EQ(unknown.longitude, 0.0);
    EXPECT_EQ(unknown.latitude, 0.0);
    EXPECT_EQ(shapes->getShapeOrientation("unknown", ShapeType::Polyline, kLayer, "map"), 0.0);
    EXPECT_FALSE(shapes->getShapeIsShow("unknown", ShapeType::Polyline, kLayer, "map"));
}

TEST_F(ShapeBridgeTest, AViewWithoutAVectorManagerIsSkippedWithAWarningAndReadsZeroValues) {
    LogCapture log;
    int calls = 0;
    // The empty layer name plays no part here: the view is looked up first, and the warning names
    // the missing view.
    shapes->createMapPolygonShapes(
        {"lost"}, {square()}, "", [&] { ++calls; }, "no-such-view");
    shapes->removeShapes(
        {"lost"}, ShapeType::Polygon, "", [&] { ++calls; }, "no-such-view");
    harness.pumpFrames(2);
    EXPECT_TRUE(log.contains("createMapPolygonShapes: no view named no-such-view"));
    EXPECT_TRUE(log.contains("removeShapes: no view named no-such-view"));
    // Even the removal's block, which otherwise runs in its command, must not be called when the
    // command found no view.
    waitForEarlierBuilds();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(shapes->getShapeIsShow("lost", ShapeType::Polygon, "", "no-such-view"));
    EXPECT_FALSE(shapes->getShapeLayerVisible("", "no-such-view"));
    auto const position = shapes->getShapePosition("lost", ShapeType::Polygon, "", "no-such-view");
    // The getter returns a real point at 0, 0 instead of null, so a host can read the coordinates
    // without a check.
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->wgsCoord().longitude, 0.0);
    EXPECT_EQ(position->wgsCoord().latitude, 0.0);
    EXPECT_EQ(shapes->getShapeOrientation("lost", ShapeType::Polygon, "", "no-such-view"), 0.0);
}

// Style sets and shape changes.

TEST_F(ShapeBridgeTest, APolylineStyleSetReachesTheEngineAsTheHostOrderedItsLevels) {
    // The half-transparent blue is there for the rounding: 0.5 times 255 is 127.5, which is
    // expected to arrive as 127, the 7F at the end of 0x0000FF7F.
    platform::Color const red{1.0, 0.0, 0.0, 1.0};
    platform::Color const blue{0.0, 0.0, 1.0, 0.5};
    // The long form takes colour, width, stroke colour, stroke width and level; the short form
    // takes colour, width and level and leaves the stroke at width 0 with a colour of 0, as the
    // table below expects.
    auto const first = sdk::PolylineStyle::create({sdk::PerLevelPolylineStyle::create(red, 6, blue, 2, 0),
                                                   sdk::PerLevelPolylineStyle::create(blue, 3, 10)});
    auto const second = sdk::PolylineStyle::create({sdk::PerLevelPolylineStyle::create(red, 1, 5)});
    shapes->createPolylineStyleSet({first, second}, "lines", 2, "map");
    // A second set under the taken ID, even in the same frame, is ignored.
    shapes->createPolylineStyleSet({second}, "lines", 0, "map");
    // The style sets are queued like other commands and are not visible to the engine before a
    // frame.
    EXPECT_EQ(vectors->getPolylineStyles().count("lines"), 0u);
    frame();
    auto const style =
        std::dynamic_pointer_cast<app::api::shape::style::PolylineStyle>(vectors->getPolylineStyle("lines"));
    ASSERT_NE(style, nullptr);
    auto const& datas = style->getDatas();
    EXPECT_EQ(datas.id, "lines");
    // The number 2 passed with the first set arrives as no cap. The ignored second call passed 0,
    // so a wrong overwrite would also be open to show here.
    EXPECT_EQ(datas.capType, app::api::shape::style::LineCap::None);
    EXPECT_TRUE(datas.dashes.empty());
    ASSERT_EQ(datas.styles.size(), 2u);
    ASSERT_EQ(datas.styles[0].size(), 2u);
    ASSERT_EQ(datas.styles[1].size(), 1u);
    struct Expected {
        std::int32_t level;
        float width;
        std::uint32_t colour;
        float strokeWidth;
        std::uint32_t strokeColour;
    };
    // The rows follow the order in which `got` is filled: both levels of the first style, then the
    // one level of the second. Each level keeps its place from the host's list.
    std::vector<Expected> const expected{{0, 6.0f, 0xFF0000FFu, 2.0f, 0x0000FF7Fu},
                                         {10, 3.0f, 0x0000FF7Fu, 0.0f, 0x00000000u},
                                         {5, 1.0f, 0xFF0000FFu, 0.0f, 0x00000000u}};
    std::vector<app::api::shape::style::PolylineStyleData> const got{datas.styles[0][0], datas.styles[0][1],
                                                                     datas.styles[1][0]};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].level, expected[i].level);
        EXPECT_EQ(got[i].style.width, expected[i].width);
        EXPECT_EQ(got[i].style.color, image::Color(expected[i].colour));
        EXPECT_EQ(got[i].style.strokeWidth, expected[i].strokeWidth);
        EXPECT_EQ(got[i].style.strokeColor, image::Color(expected[i].strokeColour));
        // An index of -1 goes with the empty dash list checked above: the line is solid.
        EXPECT_EQ(got[i].style.dashIndex, -1);
    }
}

TEST_F(ShapeBridgeTest, APolygonStyleSetKeepsItsFirstRegistrationAndStaysApartFromUnknownIds) {
    auto const style = [](platform::Color colour) {
        return sdk::PolygonStyle::create({sdk::PerLevelPolygonStyle::create(colour, 0)});
    };
    shapes->createPolygonStyleSet({style({0.0, 1.0, 0.0, 1.0})}, "fills", "map");
    frame();
    // Sent after a frame, when the first set is already registered, so this covers a different
    // path than two calls within one frame.
    shapes->createPolygonStyleSet({style({1.0, 0.0, 0.0, 1.0})}, "fills", "map");
    frame();
    auto const kept = vectors->getPolygonStyle("fills");
    // An unknown ID is answered with a stand-by style and not with null. The set must differ from
    // that one, or the colour check would be reading the wrong object.
    ASSERT_NE(kept, vectors->getPolygonStyle("no-such-set"));
    EXPECT_EQ(kept->getDatas().styles.at(0).at(0).style.color, image::Color(0x00FF00FFu));
}

// Animators.

class ShapeAnimatorBridgeTest : public ShapeBridgeTest {
protected:
    // One cycle in milliseconds; the run test multiplies it by the number of cycles to bound the
    // time a run takes.
    static constexpr std::uint32_t kCycle = 500;

    static std::vector<std::shared_ptr<sdk::WaveAnimationData>> wave() {
        return {sdk::WaveAnimationData::create(1.0f, 0.2f, 10.0f, 40.0f, 0)};
    }
    // Only queues the animator. A frame has to run before `engineAnimator` or `running` can find
    // it.
    void createAnimator(std::string const& id, std::uint64_t playCount, bool hideAtStop) {
        shapes->createShapeAnimator(id, {kCycle, sdk::InterpolationMethodType::Linear}, playCount, wave(),
                                    hideAtStop, "map");
    }
    // Built and shown polygons on the test's layer, handed to the animator.
    void polygonsInto(std::string const& animatorID, std::vector<std::string> const& ids) {
        addPolygons(ids);
        shapes->showShapes(ids, ShapeType::Polygon, kLayer, "map");
        for (auto const& id : ids) {
            // Waiting here means that the shapes are built and shown before the animator takes
            // them, so its effects are not mixed up with builds still in progress.
            ASSERT_TRUE(buildOf(id)) << id;
        }
        // A handle carries just the layer and shape IDs. The bridge finds the engine's shapes
        // through them, so a handle can also name something that does not exist.
        std::vector<std::shared_ptr<sdk::MapPolygonShape>> handles;
        for (auto const& id : ids) {
            handles.push_back(sdk::MapPolygonShape::create(kLayer, id));
        }
        shapes->addMapPolygonShapes(handles, animatorID, "map");
        // Runs the queued addition at once, so that callers can start the animator or read its
        // shapes right after this helper returns.
        frame();
    }
    // An unknown ID gives a null-object animator with an empty ID, so a removed animator can still
    // be asked for its ID through this.
    std::shared_ptr<app::api::shape::animation::API_ShapeAnimatorBase> engineAnimator(
        std::string const& id) const {
        return std::dynamic_pointer_cast<app::api::shape::animation::API_ShapeAnimatorBase>(
            vectors->getAnimator(id));
    }
    bool running(std::string const& id) { return shapes->getIsStartAnimator(id, "map"); }
};

TEST_F(ShapeAnimatorBridgeTest, AStartWithoutShapesIsRefusedAndItsBlockNeverRuns) {
    createAnimator("empty", 1, true);
    int calls = 0;
    // The animator exists but holds no shapes. The start is refused and its block is dropped
    // instead of being kept for a later start.
    shapes->startAnimator("empty", "map", [&] { ++calls; });
    frame();
    EXPECT_FALSE(running("empty"));
    // Shapes added afterwards and a stop do not bring the dropped block back.
    polygonsInto("empty", {"late"});
    shapes->stopAnimator("empty", "map");
    // At about 16 ms a frame, 40 frames take 640 ms, longer than one cycle of 500 ms, so a run
    // started by mistake would have had time to end and call the block.
    harness.pumpFrames(40);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(running("empty"));
    // The refused start leaves the animator usable: it has accepted the shape added later.
    EXPECT_EQ(engineAnimator("empty")->getShapes().size(), 1u);
}

TEST_F(ShapeAnimatorBridgeTest, ARunPlaysItsCyclesStopsByItselfAndCallsItsBlockOnceInALaterFrame) {
    struct Case {
        std::uint64_t playCount;
        int cycles;
        bool hideAtStop;
    };
    // A play count of 0 is expected to run one cycle, just as 1 does. The cases also cover both
    // settings of hiding at the stop.
    for (Case const c : {Case{3, 3, true}, Case{0, 1, false}, Case{1, 1, true}}) {
        SCOPED_TRACE(c.playCount);
        // Each case gets IDs of its own, because a second animator or shape under a taken ID would
        // be ignored.
        std::string const id = "wave-" + std::to_string(c.playCount);
        std::string const shape = "pulse-" + std::to_string(c.playCount);
        createAnimator(id, c.playCount, c.hideAtStop);
        polygonsInto(id, {shape});
        int calls = 0;
        shapes->startAnimator(id, "map", [&] { ++calls; });
        frame();
        ASSERT_TRUE(running(id));
        // Taken after the frame that began the run, so the time measured below leaves out the wait
        // in the queue.
        auto const started = base::time::steadyNow();
        EXPECT_TRUE(shapes->getShapeIsShow(shape, ShapeType::Polygon, kLayer, "map"));
        // The wave scales the shape while it runs.
        EXPECT_NE(engineShape(shape, ShapeType::Polygon)->getScale().x, 1.0);

        // Three cycles of 500 ms need about 94 frames of 16 ms. The limit of 400 merely keeps a
        // run that does not end from hanging the test.
        int frames = 0;
        while (running(id) && frames < 400) {
            EXPECT_EQ(calls, 0);
            frame();
            ++frames;
        }
        ASSERT_FALSE(running(id));
        // Test-clock time: the last cycle ends in the frame past its end.
        auto const elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(base::time::steadyNow() - started).count();
        // For three cycles the bounds are 1500 and 3 times 532, or 1596 ms; for one cycle they are
        // 500 and 532. The margin allows each cycle two frames of overshoot.
        EXPECT_GE(elapsed, c.cycles * static_cast<long long>(kCycle));
        EXPECT_LE(elapsed, c.cycles * static_cast<long long>(kCycle + 2 * 16));
        EXPECT_TRUE(engineAnimator(id)->getComplete());
        // The run has ended but its block has not been called: the completion is handed on and
        // arrives in the following frame.
        EXPECT_EQ(calls, 0);
        frame();
        EXPECT_EQ(calls, 1);
        harness.pumpFrames(3);
        EXPECT_EQ(calls, 1);
        // The shape was shown during the run, so what the getter says now depends on the
        // animator's setting alone.
        EXPECT_EQ(shapes->getShapeIsShow(shape, ShapeType::Polygon, kLayer, "map"), !c.hideAtStop);
        // A stop lets the shapes go: a start without new ones does nothing.
        shapes->startAnimator(id, "map", [&] { ++calls; });
        frame();
        EXPECT_FALSE(running(id));
    }
}

TEST_F(ShapeAnimatorBridgeTest, AStopCallsTheBlockOnceAndShapesAddedWhileRunningAreIgnored) {
    // Five cycles last 2500 ms, far longer than the few frames this test runs, so the run ends by
    // the stop call and not by itself.
    createAnimator("held", 5, false);
    polygonsInto("held", {"a"});
    int calls = 0;
    shapes->startAnimator("held", "map", [&] { ++calls; });
    frame();
    ASSERT_TRUE(running("held"));
    addPolygons({"b"});
    ASSERT_TRUE(buildOf("b"));
    // Both this addition and the clearing after it must be ignored during a run. An accepted
    // addition would leave two shapes and an accepted clearing none, so a count of 1 rules out
    // either.
    shapes->addMapPolygonShapes({sdk::MapPolygonShape::create(kLayer, "b")}, "held", "map");
    shapes->clearAllShapesInAnimator("held", "map");
    frame();
    EXPECT_EQ(engineAnimator("held")->getShapes().size(), 1u);

    // The second stop finds the animator already stopped in the same frame and must not call the
    // block again.
    shapes->stopAnimator("held", "map");
    shapes->stopAnimator("held", "map");
    frame();
    EXPECT_FALSE(running("held"));
    harness.pumpFrames(3);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(shapes->getShapeIsShow("a", ShapeType::Polygon, kLayer, "map"));
}

TEST_F(ShapeAnimatorBridgeTest, RemovingOrClearingRunningAnimatorsCallsEachCompletionOnce) {
    createAnimator("removed", 5, false);
    createAnimator("cleared", 5, false);
    polygonsInto("removed", {"r"});
    polygonsInto("cleared", {"c"});
    int removed = 0;
    int cleared = 0;
    shapes->startAnimator("removed", "map", [&] { ++removed; });
    shapes->startAnimator("cleared", "map", [&] { ++cleared; });
    frame();
    ASSERT_TRUE(running("removed") && running("cleared"));
    shapes->removeShapeAnimator("removed", "map");
    frame();
    // The lookup now falls back on the null-object animator, whose ID is empty; the cleared one
    // must still be running beside it.
    EXPECT_EQ(engineAnimator("removed")->getId(), "");
    EXPECT_TRUE(running("cleared"));
    shapes->clearAllShapeAnimators("map");
    // Completions come in a later frame than the stop that causes them, so several frames are run
    // before counting.
    harness.pumpFrames(4);
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(cleared, 1);
    EXPECT_TRUE(vectors->getAnimators().empty());
}

TEST_F(ShapeAnimatorBridgeTest, ASecondCreateKeepsTheFirstAndHideAtStopCanBeTurnedOff) {
    createAnimator("once", 2, true);
    createAnimator("once", 7, false);
    frame();
    auto const animator = std::dynamic_pointer_cast<app::api::shape::animation::CircleWaveShapeAnimator>(
        vectors->getAnimator("once"));
    ASSERT_NE(animator, nullptr);
    // The second create asked for 7 cycles without hiding, so reading 2 and true shows that
    // neither setting was taken over.
    EXPECT_EQ(animator->getPlayCount(), 2);
    EXPECT_TRUE(animator->getHideAtStop());

    // Changes the setting on the existing animator before its run, so the stop below must leave
    // the shape visible although the animator was made to hide it.
    shapes->setHideAtStop(false, "once", "map");
    polygonsInto("once", {"stays"});
    // An empty block is allowed: the run starts and stops with nobody to tell.
    shapes->startAnimator("once", "map", {});
    frame();
    ASSERT_TRUE(running("once"));
    shapes->stopAnimator("once", "map");
    frame();
    EXPECT_FALSE(running("once"));
    EXPECT_TRUE(shapes->getShapeIsShow("stays", ShapeType::Polygon, kLayer, "map"));
}

TEST_F(ShapeAnimatorBridgeTest, AWaveWithoutLevelsIsRefusedAndItsIdNamesTheNullAnimator) {
    // A list holding only a null entry counts as having no levels, just like an empty list, and
    // must not reach the engine as a level.
    for (auto const& datas : {std::vector<std::shared_ptr<sdk::WaveAnimationData>>{},
                              std::vector<std::shared_ptr<sdk::WaveAnimationData>>{nullptr}}) {
        LogCapture log;
        shapes->createShapeAnimator("flat", {kCycle, sdk::InterpolationMethodType::Linear}, 1, datas, true,
                                    "map");
        frame();
        EXPECT_TRUE(log.contains("A circle wave animator without levels( flat ) is refused."));
        // The refused ID is absent from the list of animators, yet asking for it still returns a
        // usable null animator, so later calls with that ID have something to act on.
        EXPECT_EQ(vectors->getAnimators().count("flat"), 0u);
        EXPECT_NE(std::dynamic_pointer_cast<app::api::shape::animation::NullShapeAnimator>(
                      vectors->getAnimator("flat")),
                  nullptr);
    }
    // The null animator runs its cycle on the shapes it is given, scaling none.
    polygonsInto("flat", {"plain"});
    // A null animator keeps the rules of a run, so it is shown as running and calls its block at
    // the end. Only the effect on the shape is left out, as the scale of 1 tells.
    int calls = 0;
    shapes->startAnimator("flat", "map", [&] { ++calls; });
    frame();
    EXPECT_TRUE(running("flat"));
    EXPECT_EQ(engineShape("plain", ShapeType::Polygon)->getScale().x, 1.0);
    ASSERT_TRUE(harness.pumpUntil([&] { return calls == 1; }));
    EXPECT_TRUE(shapes->getShapeIsShow("plain", ShapeType::Polygon, kLayer, "map"));
}

TEST_F(ShapeAnimatorBridgeTest, PolylinesJoinAnAnimatorThroughTheirOwnLayer) {
    // Layer, animator and part of the handles share the name "lines" without getting in each
    // other's way, since layers and animators are looked up separately.
    shapes->createShapeLayer("lines", 1, 0, "map");
    addLine("line", "lines");
    ASSERT_TRUE(buildOf("line", ShapeType::Polyline, "lines"));
    createAnimator("lines", 1, false);
    shapes->addMapPolylineShapes({sdk::MapPolylineShape::create(std::string("lines"), "line")}, "lines",
                                 "map");
    // A shape of a layer the ID does not name: the default layer's placeholder.
    shapes->addMapPolylineShapes({sdk::MapPolylineShape::create(std::string("elsewhere"), "line")}, "lines",
                                 "map");
    // Runs both additions, which were queued one after the other, so the animator holds its shapes
    // in that order.
    frame();
    auto const& held = engineAnimator("lines")->getShapes();
    // The handle with the unknown layer is not dropped: it adds a placeholder with an empty ID.
    // That makes two shapes, and the assertion guards the indexing below.
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0], engineShape("line", ShapeType::Polyline, "lines"));
    EXPECT_EQ(held[1]->getId(), "");
}

// Drawn shapes.

class ShapeBridgePixels : public ShapeBridgeTest {
protected:
    // Reads the last frame that was read back and gives 0 when there is none, so a missing frame
    // is not taken for one of the colours the tests wait for.
    std::uint32_t centrePixel() const {
        auto const frame = harness.lastFrame();
        return frame ? container::rgbaAt(*frame, frame->getWidth() / 2, frame->getHeight() / 2) : 0u;
    }
    bool centreBecomes(std::uint32_t colour) {
        // A new drawing is requested on every turn, so the comparison does not depend on something
        // else having asked for a redraw.
        return harness.pumpUntil([&] {
            engine->needDrawing();
            return centrePixel() == colour;
        });
    }
};

// The test clock moved by the engine thread's own readings: every reading
// there costs 20 microseconds, so a command that reads the clock once per
// shape spends time as it makes them, as a real one does.
// Once stepping stops, the time spent so far stays on the clock.
std::atomic<std::int64_t> renderThreadReadings{0};
// While this is set, each reading on the engine's thread moves the clock on; other threads read
// the time without moving it.
std::atomic<bool> stepping{false};
// Filled in by a command that runs on the engine's thread. This has to happen before stepping
// starts, or no reading would be recognised as that thread's.
std::thread::id renderThread;

base::time::TimePoint steppingNow() noexcept {
    auto const now = base::time::ManualClock::now();
    // The time already spent is added even when nothing is counted. Without it, threads would
    // disagree about the time and the clock would jump back when stepping ends.
    if (!stepping.load() || std::this_thread::get_id() != renderThread) {
        return now + std::chrono::microseconds(20) * renderThreadReadings.load();
    }
    // fetch_add returns the count before this reading, so 1 is added to include it: the first
    // reading is 20 microseconds ahead of the manual clock and the second 40.
    return now + std::chrono::microseconds(20) * (renderThreadReadings.fetch_add(1) + 1);
}

// A batch of 1,000 polygons takes more than the frame's time for host
// commands: it is made over several frames, each stopping at the budget,
// and a show the host asked for after it still finds every shape. At the
// end every shape is built, shown and drawn.
TEST_F(ShapeBridgePixels, ABatchLargerThanAFramesBudgetIsSpreadOverFramesAheadOfLaterCommands) {
    // The centre pixel is taken from frames read back from the view, so this has to be on before
    // any colour is waited for.
    harness.readBackFrames(true);
    ASSERT_TRUE(centreBecomes(kClearColour)) << std::hex << centrePixel();
    shapes->createShapeLayer("many", 1, 0, "map");
    // The thread's ID is recorded and the frame after it run before the stepping clock is
    // installed, which compares every caller with that ID.
    engine->invoke(base::command::MakeCommand([] { renderThread = std::this_thread::get_id(); }));
    frame();

    // The count is cleared before stepping begins, so the batch starts with no time spent.
    renderThreadReadings = 0;
    stepping = true;
    base::time::setSteadyClockSource(&steppingNow);
    constexpr int kShapes = 1000;
    std::vector<std::string> ids;
    std::vector<std::shared_ptr<sdk::MapPolygonShapeOptions>> options;
    for (int i = 0; i < kShapes; ++i) {
        ids.push_back("p" + std::to_string(i));
        // A 40 x 25 grid of touching 10-metre squares over the centre.
        options.push_back(sdk::MapPolygonShapeOptions::create("", 0));
        // The column is i % 40 and the row i / 40 in whole numbers. Square 0 is centred at -195,
        // -115 and square 999 at 195, 125; with a half side of 5 metres, neighbours touch and the
        // centre is covered.
        options.back()->setPolygons(squareAt(centre.x + 10.0 * (i % 40 - 20) + 5.0,
                                             centre.y + 10.0 * (i / 40 - 12) + 5.0, 5.0));
    }
    int blocks = 0;
    shapes->createMapPolygonShapes(ids, options, "many", [&] { ++blocks; }, "map");
    // Queued directly behind the batch. If it ran while the batch was still being spread over
    // frames, the shapes not yet made would miss it and stay hidden.
    shapes->showShapes(ids, ShapeType::Polygon, "many", "map");

    std::vector<std::size_t> heldAfterFrame;
    // One frame is run per turn and the running total of shapes in the layer noted, until all
    // 1,000 are there.
    while (heldAfterFrame.empty() || heldAfterFrame.back() < kShapes) {
        frame();
        heldAfterFrame.push_back(idsOf("many").size());
        ASSERT_LT(heldAfterFrame.size(), 200u) << "the batch never ended";
    }
    stepping = false;
    // The frames draw little, so host commands get the 1 ms floor: 50 shapes
    // at one reading each.
    std::size_t before = 0;
    // The totals are cumulative, so the difference to the previous one is what a single frame
    // made. One millisecond at 20 microseconds a shape allows 50.
    for (std::size_t held : heldAfterFrame) {
        EXPECT_LE(held - before, 50u) << "over the budget after " << before;
        before = held;
    }
    // At no more than 50 shapes a frame, 1,000 shapes need at least 20 frames; fewer would mean
    // the batch was not split at the budget.
    EXPECT_GE(heldAfterFrame.size(), 20u);

    // Spreading the work over frames does not split the completion: the block still comes once for
    // the whole batch.
    ASSERT_TRUE(harness.pumpUntil([&] { return blocks == 1; }));
    for (auto const& id : ids) {
        ASSERT_TRUE(built(id, ShapeType::Polygon, "many")) << id;
        ASSERT_TRUE(shapes->getShapeIsShow(id, ShapeType::Polygon, "many", "map")) << id;
    }
    EXPECT_TRUE(centreBecomes(kOpaqueWhite)) << std::hex << centrePixel();
}

TEST_F(ShapeBridgePixels, APolygonWithAnUnknownStyleSetIsDrawnWhiteWhileShown) {
    harness.readBackFrames(true);
    ASSERT_TRUE(centreBecomes(kClearColour)) << std::hex << centrePixel();

    // The view's default layer never reaches the scene: the shape goes into
    // a layer of its own.
    shapes->createShapeLayer("drawn", 1, 0, "map");
    shapes->createMapPolygonShapes({"white"}, {square("no-such-style-set")}, "drawn", {}, "map");
    shapes->showShapes({"white"}, ShapeType::Polygon, "drawn", "map");
    // A style set that cannot be found does not keep the shape from being drawn; it falls back on
    // the white default.
    ASSERT_TRUE(centreBecomes(kOpaqueWhite)) << std::hex << centrePixel();
    shapes->hideShapes({"white"}, ShapeType::Polygon, "drawn", "map");
    EXPECT_TRUE(centreBecomes(kClearColour)) << std::hex << centrePixel();
}

TEST_F(ShapeBridgePixels, ALayerOfAnUnknownPassDrawsNothing) {
    harness.readBackFrames(true);
    ASSERT_TRUE(centreBecomes(kClearColour)) << std::hex << centrePixel();
    // The pass number 7 matches no pass. The layer is still made, so its shapes can be built and
    // shown, but nothing puts them on the screen.
    shapes->createShapeLayer("no-pass", 1, 7, "map");
    shapes->createMapPolygonShapes({"unseen"}, {square()}, "no-pass", {}, "map");
    shapes->showShapes({"unseen"}, ShapeType::Polygon, "no-pass", "map");
    ASSERT_TRUE(buildOf("unseen", ShapeType::Polygon, "no-pass"));
    EXPECT_TRUE(shapes->getShapeIsShow("unseen", ShapeType::Polygon, "no-pass", "map"));
    engine->needDrawing();
    // Waiting for the clear colour would succeed at once, since the centre has it already. Frames
    // are therefore run after the shape is built and shown, and the pixel is read afterwards.
    harness.pumpFrames(3);
    EXPECT_EQ(centrePixel(), kClearColour) << std::hex << centrePixel();
}

TEST_F(ShapeBridgePixels, AChangeRedrawsAShapeWithItsNewStyleSetOrTheDefaultForAnUnknownOne) {
    harness.readBackFrames(true);
    ASSERT_TRUE(centreBecomes(kClearColour)) << std::hex << centrePixel();
    constexpr std::uint32_t kRed = 0xFF0000FFu;
    platform::Color const red{1.0, 0.0, 0.0, 1.0};
    shapes->createPolygonStyleSet({sdk::PolygonStyle::create({sdk::PerLevelPolygonStyle::create(red, 0)})},
                                  "red-fill", "map");
    // At width 24 the line is far thicker than the default look, so the later change shows in the
    // width as well as the colour.
    shapes->createPolylineStyleSet(
        {sdk::PolylineStyle::create({sdk::PerLevelPolylineStyle::create(red, 24, 0)})}, "wide-red", 1, "map");
    shapes->createShapeLayer("drawn", 1, 0, "map");

    // A white polygon turns red.
    shapes->createMapPolygonShapes({"fill"}, {square()}, "drawn", {}, "map");
    shapes->showShapes({"fill"}, ShapeType::Polygon, "drawn", "map");
    ASSERT_TRUE(centreBecomes(kOpaqueWhite)) << std::hex << centrePixel();
    // The change also takes an outline, here the same square again. No further show is called, so
    // the red pixel tells that the changed shape stayed visible.
    shapes->changeMapPolygonStyle("red-fill", square()->polygons(), "fill", "drawn", "map");
    ASSERT_TRUE(centreBecomes(kRed)) << std::hex << centrePixel();
    // The polygon covers the centre and has to go before the line is tested, or its red would be
    // mistaken for the line's.
    shapes->removeShapes({"fill"}, ShapeType::Polygon, "drawn", {}, "map");
    ASSERT_TRUE(centreBecomes(kClearColour)) << std::hex << centrePixel();

    // A wide red line across the centre becomes a thin white one.
    auto const options = sdk::MapPolylineShapeOptions::create("wide-red", 0);
    // The points come from the same helper that the later change uses, so the two looks differ in
    // style alone.
    options->setPolylines(line()->polylines());
    shapes->createMapPolylineShapes({"line"}, {options}, "drawn", {}, "map");
    shapes->showShapes({"line"}, ShapeType::Polyline, "drawn", "map");
    ASSERT_TRUE(centreBecomes(kRed)) << std::hex << centrePixel();
    // Collects 17 pixels from 8 above the centre to 8 below it, cutting across the horizontal
    // line. Without a frame the result is empty.
    auto const column = [&] {
        std::vector<std::uint32_t> pixels;
        auto const frame = harness.lastFrame();
        for (unsigned dy = 0; frame && dy <= 16; ++dy) {
            pixels.push_back(
                container::rgbaAt(*frame, frame->getWidth() / 2, frame->getHeight() / 2 - 8 + dy));
        }
        return pixels;
    };
    auto const count = [](std::vector<std::uint32_t> const& pixels, std::uint32_t colour) {
        return std::count(pixels.begin(), pixels.end(), colour);
    };
    // At least 9 of the 17 pixels must be red, which proves the line was wide before the change.
    EXPECT_GE(count(column(), kRed), 9);
    shapes->changeMapPolylineStyle("no-such-set", line()->polylines(), "line", "drawn", "map");
    // The default look: one white unit wide, so a pixel or two across the
    // line's width, blended into the clear colour at its edges.
    auto const whitened = [](std::uint32_t pixel) {
        // The shifts pick out red, green and blue and leave alpha aside. Blending white into the
        // clear colour can raise a channel but not lower it, so one darker channel rules the pixel
        // out.
        for (int shift : {24, 16, 8}) {
            if (((pixel >> shift) & 0xFFu) < ((kClearColour >> shift) & 0xFFu)) {
                return false;
            }
        }
        return pixel != kClearColour;
    };
    // Each pixel must be clear or whitened, for example 15 clear and 2 whitened out of 17. An
    // empty column fails because at least one lit pixel is required.
    auto const thinWhite = [&](std::vector<std::uint32_t> const& pixels) {
        auto const lit = std::count_if(pixels.begin(), pixels.end(), whitened);
        return count(pixels, kRed) == 0 && lit >= 1 && lit <= 2 &&
               count(pixels, kClearColour) + lit == static_cast<long>(pixels.size());
    };
    // The old look may stay on screen for some frames while the change is built, so the column is
    // read again each turn, for up to 20 seconds, and printed if it never fits.
    EXPECT_TRUE(harness.pumpUntil(
        [&] {
            engine->needDrawing();
            return thinWhite(column());
        },
        std::chrono::seconds(20)))
        << ::testing::PrintToString(column());
}

}  // namespace
}  // namespace varmo::test
