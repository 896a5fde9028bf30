// The shape bridge on a map view built through the controller: shape layers
// by ID and pass, batches of shapes created with one completion, removals
// and clearing, showing, hiding, moving and turning shapes, the getters'
// view between frames, and shapes drawn into the view's frame.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bridge/ContainerTestSupport.h"
#include "support/ControllerHarness.h"
#include "support/LogCapture.h"
#include "varmo/api/shape/ShapeGeometry.h"
#include "varmo/api/shape/ShapeOptions.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/IApiObject.h"
#include "varmo/app/api/MapVectorManager.h"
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

constexpr std::uint32_t kClearColour = 0xF2EFE9FFu;
constexpr std::uint32_t kOpaqueWhite = 0xFFFFFFFFu;

class ShapeBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ControllerHarness::Options options;
        // Beyond the document's levels: held to its highest, where only the
        // map's clear colour shows around the site's centre.
        options.defaultLevel = 30;
        VARMO_START_CONTROLLER_HARNESS(harness, options);
        engine = harness.engine();
        view = engine->getRenderView("map");
        ASSERT_NE(view, nullptr);
        shapes = std::dynamic_pointer_cast<bridge::MapVectorShapeManager>(
            harness.controller().engineInterface()->getManagerProtocol(bridge::MapVectorShapeManager::kName));
        ASSERT_NE(shapes, nullptr);
        vectors = EngineVector::Get(engine.get(), view.get());
        ASSERT_NE(vectors, nullptr);
        auto const [longitude, latitude] = harness.siteCentre();
        centre = QMCoordConverter::to3857(longitude, latitude);
    }

    void frame() { harness.pumpFrames(1); }

    std::shared_ptr<MapPoint> wgsAt(double x, double y) const {
        auto const wgs = QMCoordConverter::to4326(x, y);
        return MapPoint::create(wgs.x, wgs.y);
    }
    // A square about the site's centre, `half` metres each way.
    std::shared_ptr<sdk::MapPolygonShapeOptions> square(std::string const& styleID = "",
                                                        std::int64_t zOrder = 0, double half = 20.0) const {
        auto const options = sdk::MapPolygonShapeOptions::create(styleID, zOrder);
        double const x = centre.x;
        double const y = centre.y;
        options->setPolygons({sdk::MapPolygon::create({wgsAt(x - half, y - half), wgsAt(x + half, y - half),
                                                       wgsAt(x + half, y + half), wgsAt(x - half, y + half)},
                                                      std::nullopt, 0)});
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
        options->setPolygons({sdk::Polygon::create(
            {{-1e-4, -1e-4}, {1e-4, -1e-4}, {1e-4, 1e-4}, {-1e-4, 1e-4}}, std::nullopt, 0)});
        options->setBasePosition(base);
        return options;
    }

    void addPolygons(std::vector<std::string> const& ids, std::string const& layerID = "",
                     std::function<void()> block = {}) {
        std::vector<std::shared_ptr<sdk::MapPolygonShapeOptions>> options;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            options.push_back(square());
        }
        shapes->createMapPolygonShapes(ids, options, layerID, std::move(block), "map");
    }
    void addLine(std::string const& id, std::string const& layerID = "", std::function<void()> block = {}) {
        shapes->createMapPolylineShapes({id}, {line()}, layerID, std::move(block), "map");
    }

    std::shared_ptr<EngineShape> engineShape(std::string const& id, ShapeType type,
                                             std::string const& layerID = "") const {
        auto const layer = vectors->getLayer(layerID);
        return type == ShapeType::Polygon ? std::shared_ptr<EngineShape>(layer->getPolygon(id))
                                          : std::shared_ptr<EngineShape>(layer->getPolyline(id));
    }
    // Whether the layer holds a shape of that kind under the ID (not its
    // placeholder).
    bool holds(std::string const& id, ShapeType type, std::string const& layerID = "") const {
        return engineShape(id, type, layerID)->getId() == id && !id.empty();
    }
    // Whether the shape's build has finished and switched it on.
    bool built(std::string const& id, ShapeType type, std::string const& layerID = "") const {
        auto const object = std::dynamic_pointer_cast<app::api::IApiObject>(engineShape(id, type, layerID));
        return holds(id, type, layerID) && object && object->isEnable();
    }
    bool buildOf(std::string const& id, ShapeType type = ShapeType::Polygon,
                 std::string const& layerID = "") {
        return harness.pumpUntil([&] { return built(id, type, layerID); });
    }
    std::set<std::string> idsOf(std::string const& layerID) const {
        auto const layer =
            std::dynamic_pointer_cast<app::api::shape::VectorLayer>(vectors->getLayer(layerID));
        return layer ? layer->getShapeIds() : std::set<std::string>{};
    }
    // The z-orders at which a pass draws the layer.
    std::vector<std::int32_t> passEntries(std::string const& pass, std::string const& layerID) const {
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
        std::string const id = "sentinel-" + std::to_string(++_sentinels);
        shapes->createMapPolygonShapes(
            {id}, {square()}, "sentinel-layer", [&] { ++done; }, "map");
        ASSERT_TRUE(harness.pumpUntil([&] { return done == 1; }));
        harness.pumpFrames(2);
    }

    ControllerHarness harness;
    std::shared_ptr<app::IAppEngine> engine;
    std::shared_ptr<view::IRenderView> view;
    std::shared_ptr<bridge::MapVectorShapeManager> shapes;
    std::shared_ptr<EngineVector> vectors;
    QMCoordConverter::Vector2 centre{};

private:
    int _sentinels = 0;
};

// Shape layers.

TEST_F(ShapeBridgeTest, ALayerKeepsItsFirstPassAndZOrderAndThePassChoosesWhereItIsDrawn) {
    shapes->createShapeLayer("over", 5, 1, "map");
    shapes->createShapeLayer("over", 7, 3, "map");
    shapes->createShapeLayer("route", 0, 2, "map");
    EXPECT_TRUE(vectors->getLayers().empty());
    frame();
    EXPECT_EQ(vectors->getLayers().size(), 2u);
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
    shapes->setShapeLayerVisible(false, "nowhere", "map");
    shapes->removeShapeLayer("nowhere", "map");
    frame();
    EXPECT_FALSE(vectors->getLayer("")->isVisible());
    EXPECT_FALSE(shapes->getShapeLayerVisible("elsewhere", "map"));
    EXPECT_TRUE(shapes->getShapeLayerVisible("kept", "map"));
    EXPECT_EQ(vectors->getLayers().size(), 1u);

    shapes->removeShapeLayer("kept", "map");
    shapes->removeShapeLayer("kept", "map");
    frame();
    EXPECT_TRUE(vectors->getLayers().empty());
    EXPECT_TRUE(passEntries("vector", "kept").empty());
    // "kept" is now unknown too: the hidden default layer answers.
    EXPECT_FALSE(shapes->getShapeLayerVisible("kept", "map"));
}

TEST_F(ShapeBridgeTest, ShowAllAfterHidingThePolygonsShowsThemAndLeavesThePolylines) {
    shapes->createShapeLayer("both", 1, 0, "map");
    addPolygons({"p"}, "both");
    addLine("l", "both");
    shapes->showAllShapes("both", "map");
    ASSERT_TRUE(buildOf("p", ShapeType::Polygon, "both"));
    ASSERT_TRUE(buildOf("l", ShapeType::Polyline, "both"));
    EXPECT_TRUE(shapes->getShapeIsShow("p", ShapeType::Polygon, "both", "map"));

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
    addPolygons({"a", "b", "c"}, "batch", [&] {
        ++calls;
        allBuiltAtTheCall = built("a", ShapeType::Polygon, "batch") &&
                            built("b", ShapeType::Polygon, "batch") &&
                            built("c", ShapeType::Polygon, "batch");
    });
    // Without a block the shapes are made all the same.
    addPolygons({"x", "y", "z"}, "batch");
    EXPECT_EQ(calls, 0);
    frame();
    EXPECT_EQ(idsOf("batch"), (std::set<std::string>{"a", "b", "c", "x", "y", "z"}));
    ASSERT_TRUE(harness.pumpUntil([&] { return calls > 0; }));
    EXPECT_TRUE(allBuiltAtTheCall);
    harness.pumpFrames(3);
    EXPECT_EQ(calls, 1);
    for (char const* id : {"x", "y", "z"}) {
        EXPECT_TRUE(buildOf(id, ShapeType::Polygon, "batch")) << id;
    }
}

TEST_F(ShapeBridgeTest, ATakenIdIsRefusedWithAWarningAndItsBatchNeverCallsItsBlock) {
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
        addPolygons({"taken", "fresh"}, layer, [&] { ++calls; });
        ASSERT_TRUE(buildOf("fresh", ShapeType::Polygon, layer));
        EXPECT_TRUE(log.contains("A polygon shape with the same ID( taken ) already exists."));
        EXPECT_EQ(holds("taken", ShapeType::Polygon, layer), holder == ShapeType::Polygon);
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
    EXPECT_EQ(engineShape("twin", ShapeType::Polygon, "twins")->getZOrder(), 4);
    EXPECT_EQ(log.count("A polygon shape with the same ID( twin ) already exists."), 1u);
    waitForEarlierBuilds();
    EXPECT_EQ(calls, 0);
}

TEST_F(ShapeBridgeTest, OptionsAreReadAtTheCallAndALineWithoutPointsMakesNothing) {
    auto const base = QMCoordConverter::to3857(127.0, 37.5);
    auto const options = localSquare(wgsAt(base.x, base.y));
    shapes->createPolygonShapes({"local"}, {options}, "", {}, "map");
    options->setBasePosition(MapPoint::create(10.0, 10.0));
    options->setPolygons({});
    ASSERT_TRUE(buildOf("local"));
    auto const position = engineShape("local", ShapeType::Polygon)->getPosition();
    EXPECT_NEAR(position.x, base.x, 1e-6);
    EXPECT_NEAR(position.y, base.y, 1e-6);

    int calls = 0;
    auto const empty = sdk::MapPolylineShapeOptions::create("", 0);
    shapes->createMapPolylineShapes(
        {"bare"}, {empty}, "", [&] { ++calls; }, "map");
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
    shapes->createMapPolygonShapes(
        {"only"}, {square(), square()}, "short", [&] { ++calls; }, "map");
    ASSERT_TRUE(harness.pumpUntil([&] { return calls == 1; }));
    EXPECT_TRUE(log.contains("1 shape IDs for 2 options"));
    EXPECT_EQ(idsOf("short"), std::set<std::string>{"only"});

    shapes->createMapPolygonShapes(
        {"one", "two", "three"}, {square()}, "long", [&] { ++calls; }, "map");
    ASSERT_TRUE(harness.pumpUntil([&] { return calls == 2; }));
    EXPECT_EQ(idsOf("long"), std::set<std::string>{"one"});
    // An options list with a hole: the hole is left out of the batch.
    shapes->createMapPolygonShapes(
        {"n1", "n2"}, {nullptr, square()}, "holes", [&] { ++calls; }, "map");
    ASSERT_TRUE(harness.pumpUntil([&] { return calls == 3; }));
    EXPECT_EQ(idsOf("holes"), std::set<std::string>{"n2"});
}

TEST_F(ShapeBridgeTest, ARemovalCallsItsBlockInItsCommandWhetherTheIdsNamedShapesOrNot) {
    addPolygons({"kept"});
    ASSERT_TRUE(buildOf("kept"));
    struct Case {
        std::vector<std::string> ids;
        ShapeType type;
    };
    for (Case const& c :
         {Case{{"none", "neither"}, ShapeType::Polygon}, Case{{"kept"}, ShapeType::Polyline}}) {
        int calls = 0;
        shapes->removeShapes(
            c.ids, c.type, "", [&] { ++calls; }, "map");
        EXPECT_EQ(calls, 0);
        frame();
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(holds("kept", ShapeType::Polygon));
    }
    // An empty list never calls its block.
    int calls = 0;
    shapes->removeShapes(
        {}, ShapeType::Polygon, "", [&] { ++calls; }, "map");
    harness.pumpFrames(2);
    EXPECT_EQ(calls, 0);
}

TEST_F(ShapeBridgeTest, ARemovalInTheFrameOfTheCreateCallRemovesTheShapeAndTheBuildStillCompletes) {
    int created = 0;
    int removed = 0;
    addPolygons({"brief"}, "", [&] { ++created; });
    shapes->removeShapes(
        {"brief"}, ShapeType::Polygon, "", [&] { ++removed; }, "map");
    frame();
    EXPECT_FALSE(holds("brief", ShapeType::Polygon));
    EXPECT_EQ(removed, 1);
    ASSERT_TRUE(harness.pumpUntil([&] { return created == 1; }));
    EXPECT_FALSE(holds("brief", ShapeType::Polygon));
}

TEST_F(ShapeBridgeTest, ClearingRightAfterACreateCancelsItsBuilds) {
    int calls = 0;
    shapes->createShapeLayer("cleared", 1, 0, "map");
    addPolygons({"gone", "too"}, "cleared", [&] { ++calls; });
    addLine("line", "cleared");
    shapes->clearAllShapes("cleared", "map");
    frame();
    EXPECT_TRUE(idsOf("cleared").empty());
    waitForEarlierBuilds();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(idsOf("cleared").empty());
    EXPECT_TRUE(shapes->getShapeLayerVisible("cleared", "map"));
}

TEST_F(ShapeBridgeTest, ShapesOfAnUnknownLayerGoToTheDefaultLayerWhichClearingThatIdClears) {
    addPolygons({"stray"}, "unknown");
    ASSERT_TRUE(buildOf("stray", ShapeType::Polygon, ""));
    EXPECT_TRUE(vectors->getLayers().empty());
    shapes->clearAllShapes("unknown", "map");
    frame();
    EXPECT_TRUE(idsOf("").empty());
}

// Visibility and placement.

TEST_F(ShapeBridgeTest, AShowInTheFrameOfTheCreateCallTakesEffectOnceTheShapeIsBuilt) {
    addPolygons({"early"});
    shapes->showShapes({"early"}, ShapeType::Polygon, "", "map");
    EXPECT_FALSE(shapes->getShapeIsShow("early", ShapeType::Polygon, "", "map"));
    frame();
    EXPECT_TRUE(shapes->getShapeIsShow("early", ShapeType::Polygon, "", "map"));
    ASSERT_TRUE(buildOf("early"));
    EXPECT_TRUE(shapes->getShapeIsShow("early", ShapeType::Polygon, "", "map"));

    // A later hide: the getter answers the old value until a frame has run it.
    shapes->hideShapes({"early"}, ShapeType::Polygon, "", "map");
    EXPECT_TRUE(shapes->getShapeIsShow("early", ShapeType::Polygon, "", "map"));
    frame();
    EXPECT_FALSE(shapes->getShapeIsShow("early", ShapeType::Polygon, "", "map"));
}

TEST_F(ShapeBridgeTest, AHideAddressesOnlyShapesOfItsType) {
    addLine("shared");
    addPolygons({"shared"});
    shapes->showShapes({"shared"}, ShapeType::Polyline, "", "map");
    ASSERT_TRUE(buildOf("shared", ShapeType::Polyline));
    shapes->hideShapes({"shared"}, ShapeType::Polygon, "", "map");
    frame();
    EXPECT_TRUE(shapes->getShapeIsShow("shared", ShapeType::Polyline, "", "map"));
    // The polygon was refused (the ID is the polyline's), so the hide met
    // the placeholder.
    EXPECT_FALSE(holds("shared", ShapeType::Polygon));
}

TEST_F(ShapeBridgeTest, PositionsAndOrientationsRoundTripThroughTheEngineShape) {
    addPolygons({"moved"});
    ASSERT_TRUE(buildOf("moved"));
    auto const point = MapPoint::create(100.0, 10.0);
    shapes->setShapePosition(point, ShapeType::Polygon, "moved", "", "map");
    // The point is read when the command runs.
    point->setWgsCoord({127.0, 37.5});
    shapes->setShapeOrientation(0.5, ShapeType::Polygon, "moved", "", "map");
    EXPECT_NE(shapes->getShapePosition("moved", ShapeType::Polygon, "", "map")->wgsCoord().longitude, 127.0);
    EXPECT_EQ(shapes->getShapeOrientation("moved", ShapeType::Polygon, "", "map"), 0.0);
    frame();
    auto const read = shapes->getShapePosition("moved", ShapeType::Polygon, "", "map")->wgsCoord();
    EXPECT_NEAR(read.longitude, 127.0, 1e-9);
    EXPECT_NEAR(read.latitude, 37.5, 1e-9);
    auto const xy = QMCoordConverter::to3857(127.0, 37.5);
    EXPECT_EQ(engineShape("moved", ShapeType::Polygon)->getPosition().x, xy.x);
    EXPECT_EQ(engineShape("moved", ShapeType::Polygon)->getPosition().z, 0.0);
    EXPECT_NEAR(shapes->getShapeOrientation("moved", ShapeType::Polygon, "", "map"), 0.5, 1e-12);

    // A local shape never moved reads its base position.
    shapes->createPolygonShapes({"local"}, {localSquare(MapPoint::create(126.5, 35.25))}, "", {}, "map");
    frame();
    auto const base = shapes->getShapePosition("local", ShapeType::Polygon, "", "map")->wgsCoord();
    EXPECT_NEAR(base.longitude, 126.5, 1e-9);
    EXPECT_NEAR(base.latitude, 35.25, 1e-9);

    // An unknown ID reads a fresh placeholder.
    auto const unknown = shapes->getShapePosition("unknown", ShapeType::Polyline, "", "map")->wgsCoord();
    EXPECT_EQ(unknown.longitude, 0.0);
    EXPECT_EQ(unknown.latitude, 0.0);
    EXPECT_EQ(shapes->getShapeOrientation("unknown", ShapeType::Polyline, "", "map"), 0.0);
    EXPECT_FALSE(shapes->getShapeIsShow("unknown", ShapeType::Polyline, "", "map"));
}

TEST_F(ShapeBridgeTest, AViewWithoutAVectorManagerIsSkippedWithAWarningAndReadsZeroValues) {
    LogCapture log;
    int calls = 0;
    shapes->createMapPolygonShapes(
        {"lost"}, {square()}, "", [&] { ++calls; }, "no-such-view");
    shapes->removeShapes(
        {"lost"}, ShapeType::Polygon, "", [&] { ++calls; }, "no-such-view");
    harness.pumpFrames(2);
    EXPECT_TRUE(log.contains("createMapPolygonShapes: no view named no-such-view"));
    EXPECT_TRUE(log.contains("removeShapes: no view named no-such-view"));
    waitForEarlierBuilds();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(shapes->getShapeIsShow("lost", ShapeType::Polygon, "", "no-such-view"));
    EXPECT_FALSE(shapes->getShapeLayerVisible("", "no-such-view"));
    auto const position = shapes->getShapePosition("lost", ShapeType::Polygon, "", "no-such-view");
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->wgsCoord().longitude, 0.0);
    EXPECT_EQ(position->wgsCoord().latitude, 0.0);
    EXPECT_EQ(shapes->getShapeOrientation("lost", ShapeType::Polygon, "", "no-such-view"), 0.0);
}

// Drawn shapes.

class ShapeBridgePixels : public ShapeBridgeTest {
protected:
    std::uint32_t centrePixel() const {
        auto const frame = harness.lastFrame();
        return frame ? container::rgbaAt(*frame, frame->getWidth() / 2, frame->getHeight() / 2) : 0u;
    }
    bool centreBecomes(std::uint32_t colour) {
        return harness.pumpUntil([&] {
            engine->needDrawing();
            return centrePixel() == colour;
        });
    }
};

TEST_F(ShapeBridgePixels, APolygonWithAnUnknownStyleSetIsDrawnWhiteWhileShown) {
    harness.readBackFrames(true);
    ASSERT_TRUE(centreBecomes(kClearColour)) << std::hex << centrePixel();

    // The view's default layer never reaches the scene: the shape goes into
    // a layer of its own.
    shapes->createShapeLayer("drawn", 1, 0, "map");
    shapes->createMapPolygonShapes({"white"}, {square("no-such-style-set")}, "drawn", {}, "map");
    shapes->showShapes({"white"}, ShapeType::Polygon, "drawn", "map");
    ASSERT_TRUE(centreBecomes(kOpaqueWhite)) << std::hex << centrePixel();
    shapes->hideShapes({"white"}, ShapeType::Polygon, "drawn", "map");
    EXPECT_TRUE(centreBecomes(kClearColour)) << std::hex << centrePixel();
}

TEST_F(ShapeBridgePixels, ALayerOfAnUnknownPassDrawsNothing) {
    harness.readBackFrames(true);
    ASSERT_TRUE(centreBecomes(kClearColour)) << std::hex << centrePixel();
    shapes->createShapeLayer("no-pass", 1, 7, "map");
    shapes->createMapPolygonShapes({"unseen"}, {square()}, "no-pass", {}, "map");
    shapes->showShapes({"unseen"}, ShapeType::Polygon, "no-pass", "map");
    ASSERT_TRUE(buildOf("unseen", ShapeType::Polygon, "no-pass"));
    EXPECT_TRUE(shapes->getShapeIsShow("unseen", ShapeType::Polygon, "no-pass", "map"));
    engine->needDrawing();
    harness.pumpFrames(3);
    EXPECT_EQ(centrePixel(), kClearColour) << std::hex << centrePixel();
}

}  // namespace
}  // namespace varmo::test
