// Shape layers, polygons and polylines on a configured map view: the real
// engine builds on its background worker, completions run in later frames on
// the test clock, and the frames are read back from the OpenGL ES device on
// Mesa.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "DataPaths.h"
#include "app/api/shape/ShapePixels.h"
#include "app/api/shape/ShapeTestSupport.h"
#include "fixtures/MapSample.h"
#include "support/CompletionCalls.h"
#include "support/ConfiguredMapViewTest.h"
#include "support/LogCapture.h"
#include "varmo/app/AppObjectKey.h"
#include "varmo/app/api/shape/LineBatch.h"
#include "varmo/app/api/shape/VectorLayer.h"
#include "varmo/app/api/shape/component/IShapeComponents.h"
#include "varmo/base/time/FrameProfile.h"
#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/effect/IEffectTechnique.h"
#include "varmo/graphics/material/IMaterial.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/image/ImageData.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/layer/OrderedLayer.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/shape/IShape.h"

namespace varmo::test::shape {
namespace {

using app::api::shape::LayerData;
using app::api::shape::MapPolygonData;
using app::api::shape::MapPolygonPointsData;
using app::api::shape::MapPolylineData;
using app::api::shape::MapPolylinePointsData;
using app::api::shape::Polygon;
using app::api::shape::PolygonData;
using app::api::shape::PolygonPointsData;
using app::api::shape::Polyline;
using app::api::shape::PolylineData;
using app::api::shape::PolylinePointsData;
using app::api::shape::VectorLayer;
using Completion = app::api::shape::IVectorLayer::Completion;
using Vector2d = math::algebra::Vector2T<double, double>;
using Vector3d = math::algebra::Vector3T<double, double>;
using Vector4f = math::algebra::Vector4T<float, float>;

std::vector<Vector2d> box(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

using Calls = CompletionCalls;

// One map view for the suite; each test's layers are released after it.
class ShapeLayerTest : public ConfiguredMapViewTest {
protected:
    static void SetUpTestSuite() { startMapView("shape-layer-view"); }
    static void TearDownTestSuite() { stopMapView(); }

    void SetUp() override {
        ConfiguredMapViewTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        stylesSet = geometry::factory::StyleFactory::CreateStylesSet();
        stylesSet->initialize();
        // Style 0: red fill with a 2-pixel blue outline; style 1: green fill.
        polygonStyle = std::make_shared<PolygonStyle>(
            &engine(), view.get(),
            PolygonMultiStyleDatas{"areas", {{polygonEntry(0, kRed, 2.0f, kBlue)}, {polygonEntry(0, kGreen)}}},
            stylesSet);
        polygonStyle->initialize();
        // A 6-pixel blue line with a 2-pixel green outline.
        lineStyle = std::make_shared<PolylineStyle>(
            &engine(), view.get(), PolylineMultiStyleDatas{"roads", {{lineEntry(0, kBlue, 6.0f, 2.0f, kGreen)}}, {}, {}},
            stylesSet);
        lineStyle->initialize();
    }
    void TearDown() override {
        for (auto const& layer : layers) {
            layer->release();
        }
        layers.clear();
        if (polygonStyle) {
            polygonStyle->release();
            lineStyle->release();
            stylesSet->release(view->getGraphicsDevice());
        }
        if (harness) {
            harness->frame();
        }
    }

    static app::AppEngine& engine() { return harness->engine(); }

    std::shared_ptr<VectorLayer> makeLayer(std::string const& id, std::int32_t zOrder = 10000,
                                           std::int32_t passType = 0) {
        auto layer = std::make_shared<VectorLayer>(&engine(), view.get(), LayerData{id, zOrder, passType});
        layer->initialize();
        layer->enable();
        layers.push_back(layer);
        return layer;
    }

    // Frames until `done`, bounded by real time: the builds run on the
    // engine's worker thread.
    static bool until(std::function<bool()> const& done) {
        return harness->framesUntil(done, std::numeric_limits<int>::max(), std::chrono::seconds(30));
    }
    // The worker runs requests in order: once a later add has completed,
    // every earlier build has ended too.
    void drain(VectorLayer& layer) {
        Calls marker;
        std::string const id = "drain-" + std::to_string(++drains);
        layer.addPolygon(MapPolygonData{id, 0, {}, polygonStyle}, marker.completion());
        ASSERT_TRUE(until([&] { return marker.count == 1; }));
        layer.removePolygon(id, nullptr);
    }

    MapPolygonData mapPolygon(std::string const& id, std::vector<Vector2d> ring, std::int32_t zOrder = 0) {
        return {id, zOrder, {MapPolygonPointsData{std::move(ring), {}, 0}}, polygonStyle};
    }
    MapPolylineData mapLine(std::string const& id, std::vector<Vector2d> points) {
        return {id, 0, {MapPolylinePointsData{std::move(points), 0, 3}}, lineStyle};
    }
    std::vector<MapPolygonPointsData> mapRings(std::vector<Vector2d> ring) {
        return {MapPolygonPointsData{std::move(ring), {}, 0}};
    }

    // A polygon or polyline filed and enabled.
    template <class Shape>
    static bool enabled(std::shared_ptr<Shape> const& shape) {
        return until([&] { return shape->isEnable(); });
    }

    static scene::layer::OrderedLayer& ordered(VectorLayer& layer) {
        return dynamic_cast<scene::layer::OrderedLayer&>(*layer.getInternalLayer());
    }
    static bool inSceneLayer(VectorLayer& layer, scene::terrain::TileKey const& key) {
        return layer.getInternalLayer()->getContentTiles().count(key) != 0;
    }

    std::shared_ptr<geometry::style::IStylesSet> stylesSet;
    std::shared_ptr<PolygonStyle> polygonStyle;
    std::shared_ptr<PolylineStyle> lineStyle;
    std::vector<std::shared_ptr<VectorLayer>> layers;
    int drains = 0;
};

TEST_F(ShapeLayerTest, EveryShapeTakesTheNextKeyOfTheProcessCounter) {
    // The counter is pre-incremented from 0.
    auto const saved = app::AppObjectKey::_Key;
    app::AppObjectKey::_Key = 0;
    EXPECT_EQ(app::AppObjectKey::Next(), scene::terrain::TileKey(0, 0, 1));
    app::AppObjectKey::_Key = saved;

    auto const layer = makeLayer("keys");
    auto const a = std::dynamic_pointer_cast<Polygon>(layer->addPolygon(mapPolygon("a", box(0, 0, 1, 1)), nullptr));
    auto const line = std::dynamic_pointer_cast<Polyline>(layer->addPolyline(mapLine("l", box(0, 0, 1, 1)), nullptr));
    auto const b = std::dynamic_pointer_cast<Polygon>(layer->addPolygon(mapPolygon("b", box(0, 0, 1, 1)), nullptr));
    ASSERT_TRUE(a && line && b);
    auto const first = std::get<2>(a->getKey());
    EXPECT_EQ(line->getKey(), scene::terrain::TileKey(0, 0, first + 1));
    EXPECT_EQ(b->getKey(), scene::terrain::TileKey(0, 0, first + 2));
    EXPECT_EQ(app::AppObjectKey::_Key, first + 2);
}

TEST_F(ShapeLayerTest, ShowBeforeEnableOnlySetsTheFlag) {
    auto const layer = makeLayer("show-early");
    auto const polygon = std::dynamic_pointer_cast<Polygon>(layer->addPolygon(mapPolygon("p", box(0, 0, 10, 10)), nullptr));
    polygon->show();
    EXPECT_TRUE(polygon->isShow());
    EXPECT_FALSE(inSceneLayer(*layer, polygon->getKey()));
    ASSERT_TRUE(enabled(polygon));
    ASSERT_TRUE(inSceneLayer(*layer, polygon->getKey()));
    EXPECT_EQ(layer->getInternalLayer()->getContentTiles().at(polygon->getKey()), polygon->getSceneShape());
    EXPECT_TRUE(polygon->getSceneShape()->getVisible());

    // A layer without a scene layer (never initialised) takes no shape.
    VectorLayer bare(&engine(), view.get(), LayerData{"bare", 0, 0});
    Polygon orphan(&engine(), view.get(), &bare, mapPolygon("o", box(0, 0, 1, 1)));
    orphan.show();
    EXPECT_FALSE(orphan.isShow());
}

// A map polygon spanning x 100..300, y 50..150 sits at its box centre; the
// position stored before enable is an offset from it.
TEST_F(ShapeLayerTest, MapPolygonsSitAtTheirCentrePlusTheHostsOffset) {
    struct Case {
        const char* name;
        bool moveBeforeEnable;
        bool moveAfterEnable;
        Vector3d expected;
    };
    Case const cases[] = {
        {"untouched", false, false, {200, 100, 0}},
        {"moved before enable", true, false, {205, 100, 0}},
        {"moved after enable", false, true, {5, 0, 0}},
    };
    auto const layer = makeLayer("placement");
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const polygon = layer->addPolygon(mapPolygon(c.name, box(100, 50, 300, 150)), nullptr);
        auto const line = layer->addPolyline(mapLine(std::string(c.name) + "-line", box(100, 50, 300, 150)), nullptr);
        for (app::api::shape::IShape* shape : {static_cast<app::api::shape::IShape*>(polygon.get()),
                                               static_cast<app::api::shape::IShape*>(line.get())}) {
            if (c.moveBeforeEnable) {
                shape->setPosition({5, 0, 0});
            }
        }
        auto const p = std::dynamic_pointer_cast<Polygon>(polygon);
        auto const l = std::dynamic_pointer_cast<Polyline>(line);
        ASSERT_TRUE(enabled(p));
        ASSERT_TRUE(enabled(l));
        for (app::api::shape::IShape* shape : {static_cast<app::api::shape::IShape*>(p.get()),
                                               static_cast<app::api::shape::IShape*>(l.get())}) {
            if (c.moveAfterEnable) {
                shape->setPosition({5, 0, 0});
            }
            EXPECT_EQ(shape->getPosition(), c.expected);
        }
        EXPECT_EQ(p->getSceneShape()->getAbsolutePosition(), c.expected);
        EXPECT_EQ(l->getSceneShape()->getAbsolutePosition(), c.expected);
    }
}

TEST_F(ShapeLayerTest, ChangesKeepTheHostsTranslation) {
    auto const layer = makeLayer("changes");
    // Map polygon moved 10 m off its centre: the shift follows the new centre.
    auto const polygon = std::dynamic_pointer_cast<Polygon>(layer->addPolygon(mapPolygon("map", box(0, 0, 100, 100)), nullptr));
    // Local polyline at base B, moved to P: a local change keeps P; a map
    // change adds the new centre to it.
    Vector3d const base{1000, 2000, 0};
    PolylineData local{"local", 0, lineStyle, {PolylinePointsData{{{0, 0}, {50, 0}}, 0, 3}}, base};
    auto const line = std::dynamic_pointer_cast<Polyline>(layer->addPolyline(local, nullptr));
    // Map polyline moved before enable: its offset follows the new area.
    auto const mapLine_ = std::dynamic_pointer_cast<Polyline>(layer->addPolyline(mapLine("mapline", box(100, 50, 300, 150)), nullptr));
    mapLine_->setPosition({5, 0, 0});
    ASSERT_TRUE(enabled(polygon) && enabled(line) && enabled(mapLine_));
    EXPECT_EQ(line->getPosition(), base);
    polygon->setPosition({60, 50, 0});
    line->setPosition({1003, 2000, 0});

    auto const polygonComponents = polygon->getComponents();
    auto const lineComponents = line->getComponents();
    auto const mapLineComponents = mapLine_->getComponents();
    polygon->changeDataAndStyle(mapRings(box(1000, 0, 1200, 100)), polygonStyle);
    line->changeDataAndStyle(std::vector<PolylinePointsData>{{{{0, 0}, {0, 80}}, 0, 3}}, lineStyle);
    mapLine_->changeDataAndStyle(std::vector<MapPolylinePointsData>{{{{1000, 0}, {1200, 100}}, 0, 3}}, lineStyle);
    ASSERT_TRUE(until([&] {
        return polygon->getComponents() != polygonComponents && line->getComponents() != lineComponents &&
               mapLine_->getComponents() != mapLineComponents;
    }));
    EXPECT_EQ(polygon->getPosition(), Vector3d(1110, 50, 0));
    EXPECT_EQ(polygon->getSceneShape()->getAbsolutePosition(), Vector3d(1110, 50, 0));
    EXPECT_EQ(line->getPosition(), Vector3d(1003, 2000, 0));
    EXPECT_EQ(mapLine_->getPosition(), Vector3d(1105, 50, 0));

    auto const localComponents = line->getComponents();
    line->changeDataAndStyle(std::vector<MapPolylinePointsData>{{{{100, 0}, {300, 100}}, 0, 3}}, lineStyle);
    ASSERT_TRUE(until([&] { return line->getComponents() != localComponents; }));
    EXPECT_EQ(line->getPosition(), Vector3d(1203, 2050, 0));
    EXPECT_TRUE(polygon->isEnable() && line->isEnable() && mapLine_->isEnable());
}

TEST_F(ShapeLayerTest, RebuildsWhileNotEnabledOrBeingReleased) {
    auto const layer = makeLayer("rebuilds");
    // Two changes before enable: only the second is built.
    auto const early = std::dynamic_pointer_cast<Polygon>(layer->addPolygon(mapPolygon("early", box(0, 0, 10, 10)), nullptr));
    early->changeDataAndStyle(mapRings(box(100, 0, 110, 10)), polygonStyle);
    early->changeDataAndStyle(mapRings(box(200, 0, 210, 10)), polygonStyle);
    ASSERT_TRUE(until([&] { return early->getComponents()->getComponentPosition() == Vector3d(205, 5, 0); }));
    EXPECT_EQ(early->getComponentInitializer().getRequestCount(), 1);
    EXPECT_EQ(early->getPosition(), Vector3d(205, 5, 0));

    // Disabled while its rebuild runs: the completion enables it again.
    auto const flicker = std::dynamic_pointer_cast<Polygon>(layer->addPolygon(mapPolygon("flicker", box(0, 0, 10, 10)), nullptr));
    ASSERT_TRUE(enabled(flicker));
    auto const before = flicker->getComponents();
    flicker->changeDataAndStyle(mapRings(box(0, 0, 20, 20)), polygonStyle);
    flicker->disable();
    ASSERT_TRUE(until([&] { return flicker->getComponents() != before; }));
    EXPECT_TRUE(flicker->isEnable());
    EXPECT_EQ(flicker->getPosition(), Vector3d(10, 10, 0));
    // Enabled again with the same components: placed once only.
    flicker->disable();
    flicker->enable();
    EXPECT_EQ(flicker->getPosition(), Vector3d(10, 10, 0));
    EXPECT_EQ(flicker->getSceneShape()->getAbsolutePosition(), Vector3d(10, 10, 0));

    // Released with a rebuild in flight: the completion never runs.
    auto const gone = std::dynamic_pointer_cast<Polygon>(layer->addPolygon(mapPolygon("gone", box(0, 0, 10, 10)), nullptr));
    ASSERT_TRUE(enabled(gone));
    auto const kept = gone->getComponents();
    gone->changeDataAndStyle(mapRings(box(500, 0, 510, 10)), polygonStyle);
    layer->removePolygon("gone", nullptr);
    drain(*layer);
    EXPECT_EQ(gone->getComponents(), kept);
    EXPECT_FALSE(gone->isEnable());
    EXPECT_EQ(gone->getPosition(), Vector3d(5, 5, 0));
}

// Hidden and tinted after a rebuild was asked for and before it completes
// (the swap only runs in a later frame): the new scene shape stays out of
// the scene layer and carries the tint; shown again, it alone is listed.
TEST_F(ShapeLayerTest, HideAndTintDuringARebuildHoldForTheNewSceneShape) {
    auto const layer = makeLayer("rebuild-hidden");
    auto const polygon = std::dynamic_pointer_cast<Polygon>(layer->addPolygon(mapPolygon("p", box(0, 0, 10, 10)), nullptr));
    ASSERT_TRUE(enabled(polygon));
    polygon->show();
    auto const old = polygon->getSceneShape();
    ASSERT_TRUE(old && inSceneLayer(*layer, polygon->getKey()));

    auto const before = polygon->getComponents();
    polygon->changeDataAndStyle(mapRings(box(0, 0, 20, 20)), polygonStyle);
    Vector4f const tint{0.0f, 0.0f, 0.0f, 1.0f};
    polygon->setDiffuseColor(tint);
    polygon->hide();
    ASSERT_TRUE(until([&] { return polygon->getComponents() != before; }));
    auto const fresh = polygon->getSceneShape();
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, old);
    EXPECT_FALSE(polygon->isShow());
    EXPECT_FALSE(inSceneLayer(*layer, polygon->getKey()));
    EXPECT_TRUE(ordered(*layer).getShapes().empty());
    auto const& material = fresh->getMeshes().at(0)->getRenderables().at(0)->getMaterial();
    EXPECT_EQ(material->getParameter(graphics::material::MaterialType::DiffuseColor), tint);

    polygon->show();
    ASSERT_EQ(ordered(*layer).getShapes().size(), 1u);
    EXPECT_EQ(ordered(*layer).getShapes().front(), fresh);
    EXPECT_EQ(layer->getInternalLayer()->getContentTiles().at(polygon->getKey()), fresh);
}

TEST_F(ShapeLayerTest, ZOrderAndTintReachTheSceneShape) {
    auto const layer = makeLayer("order");
    auto const a = std::dynamic_pointer_cast<Polygon>(layer->addPolygon(mapPolygon("a", box(0, 0, 10, 10)), nullptr));
    auto const b = std::dynamic_pointer_cast<Polygon>(layer->addPolygon(mapPolygon("b", box(0, 0, 10, 10)), nullptr));
    auto const c = std::dynamic_pointer_cast<Polygon>(layer->addPolygon(mapPolygon("c", box(0, 0, 10, 10)), nullptr));
    Vector4f const tint{0.25f, 0.5f, 0.75f, 1.0f};
    a->setDiffuseColor(tint);
    ASSERT_TRUE(enabled(a) && enabled(b) && enabled(c));
    a->show();
    b->show();
    auto const& shapes = ordered(*layer).getShapes();
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0], a->getSceneShape());

    // The tint stored before enable went to the first renderable's material.
    auto const& material = a->getSceneShape()->getMeshes().at(0)->getRenderables().at(0)->getMaterial();
    EXPECT_EQ(material->getParameter(graphics::material::MaterialType::DiffuseColor), tint);

    // Shown: re-inserted, so drawn after every shape of equal z-order.
    a->setZOrder(0);
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0], b->getSceneShape());
    EXPECT_EQ(shapes[1], a->getSceneShape());
    // Hidden: only stored until the shape is shown and enabled again.
    c->setZOrder(7);
    EXPECT_EQ(c->getZOrder(), 7);
    EXPECT_EQ(c->getSceneShape()->getZOrder(), 0);
    EXPECT_EQ(shapes.size(), 2u);

    // A scene shape without meshes keeps no colour, and nothing breaks.
    auto const empty = std::dynamic_pointer_cast<Polygon>(layer->addPolygon(MapPolygonData{"empty", 0, {}, polygonStyle}, nullptr));
    ASSERT_TRUE(enabled(empty));
    ASSERT_TRUE(empty->getSceneShape());
    EXPECT_TRUE(empty->getSceneShape()->getMeshes().empty());
    empty->setDiffuseColor(tint);
    EXPECT_EQ(empty->getDiffuseColor(), tint);
}

// A polyline whose build threw holds no scene shape: nothing is placed,
// tinted or put into the scene layer.
TEST_F(ShapeLayerTest, PolylineWithoutSceneShapeStaysOffTheMap) {
    auto const layer = makeLayer("broken");
    LogCapture log;
    auto const line = std::dynamic_pointer_cast<Polyline>(layer->addPolyline(
        PolylineData{"nostyle", 0, nullptr, {PolylinePointsData{{{0, 0}, {10, 0}}, 0, 3}}, {7, 8, 0}}, nullptr));
    line->show();
    ASSERT_TRUE(enabled(line));
    EXPECT_TRUE(log.contains("fail to initialize nostyle"));
    EXPECT_FALSE(line->getSceneShape());
    EXPECT_FALSE(inSceneLayer(*layer, line->getKey()));
    line->setDiffuseColor({1, 0, 0, 1});
    line->setZOrder(3);
    line->setPosition({9, 9, 0});
    EXPECT_EQ(line->getPosition(), Vector3d(9, 9, 0));
    EXPECT_FALSE(inSceneLayer(*layer, line->getKey()));
}

TEST_F(ShapeLayerTest, TakenIdsAreRefused) {
    auto const layer = makeLayer("ids");
    Calls calls;
    auto const line = layer->addPolyline(mapLine("shared", box(0, 0, 1, 1)), calls.completion());
    auto const polygon = layer->addPolygon(mapPolygon("solo", box(0, 0, 1, 1)), calls.completion());
    LogCapture log;
    struct Case {
        const char* name;
        std::function<bool()> answersDefault;
        const char* warning;
    };
    Case const cases[] = {
        {"polygon over a polyline",
         [&] { return layer->addPolygon(mapPolygon("shared", box(0, 0, 1, 1)), calls.completion()) ==
                      layer->getPolygon("unknown"); },
         "A polygon shape with the same ID( shared ) already exists."},
        {"polyline over a polygon",
         [&] { return layer->addPolyline(mapLine("solo", box(0, 0, 1, 1)), calls.completion()) ==
                      layer->getPolyline("unknown"); },
         "A polyline shape with the same ID( solo ) already exists."},
        {"polygon over a polygon",
         [&] { return layer->addPolygon(mapPolygon("solo", box(0, 0, 1, 1)), calls.completion()) == polygon; },
         "A polygon shape with the same ID( solo ) already exists."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        EXPECT_TRUE(c.answersDefault());
        EXPECT_EQ(log.count(c.warning), 1u);
    }
    EXPECT_EQ(layer->getPolyline("shared"), line);
    EXPECT_EQ(layer->getPolygon("shared"), layer->getPolygon("unknown"));
    drain(*layer);
    EXPECT_EQ(calls.count, 2);

    // A map polyline without lines makes nothing and leaves its id free.
    Calls none;
    auto const empty = layer->addPolyline(MapPolylineData{"later", 0, {}, lineStyle}, none.completion());
    EXPECT_EQ(empty, layer->getPolyline("unknown"));
    auto const real = layer->addPolyline(mapLine("later", box(0, 0, 1, 1)), none.completion());
    EXPECT_NE(real, empty);
    ASSERT_TRUE(until([&] { return none.count == 1; }));
}

TEST_F(ShapeLayerTest, BatchesBuildInOneRequest) {
    auto const layer = makeLayer("batch");
    LogCapture log;
    Calls calls;
    auto const requests = layer->getInitializer().getRequestCount();
    auto const result = layer->addPolygons(
        std::vector<MapPolygonData>{mapPolygon("a", box(0, 0, 1, 1)), mapPolygon("b", box(0, 0, 1, 1)),
                                    mapPolygon("a", box(5, 5, 6, 6))},
        calls.completion());
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result[2], result[0]);
    EXPECT_NE(result[1], result[0]);
    EXPECT_EQ(log.count("already exists"), 1u);
    EXPECT_EQ(layer->getInitializer().getRequestCount(), requests + 1);
    EXPECT_EQ(calls.count, 0);
    ASSERT_TRUE(until([&] { return calls.count == 1; }));
    drain(*layer);
    EXPECT_EQ(calls.count, 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<Polygon>(result[0])->isEnable());
    EXPECT_TRUE(std::dynamic_pointer_cast<Polygon>(result[1])->isEnable());

    // An empty batch still completes, in a later frame.
    Calls empty;
    EXPECT_TRUE(layer->addPolygons(std::vector<PolygonData>{}, empty.completion()).empty());
    EXPECT_EQ(empty.count, 0);
    ASSERT_TRUE(until([&] { return empty.count == 1; }));
}

TEST_F(ShapeLayerTest, RemovalsAndClearsBeforeTheBuildEnds) {
    auto const layer = makeLayer("removals");
    // Removed in the frame it was added: the remove completes at once, the
    // add after the build, with the polygon released and never drawn.
    Calls added;
    Calls removed;
    auto const polygon = std::dynamic_pointer_cast<Polygon>(layer->addPolygon(mapPolygon("p", box(0, 0, 1, 1)), added.completion()));
    polygon->show();
    layer->removePolygon("p", removed.completion());
    EXPECT_EQ(removed.count, 1);
    EXPECT_EQ(added.count, 0);
    ASSERT_TRUE(until([&] { return added.count == 1; }));
    EXPECT_FALSE(polygon->isEnable());
    EXPECT_FALSE(polygon->isInitialize());
    EXPECT_FALSE(inSceneLayer(*layer, polygon->getKey()));
    EXPECT_EQ(layer->getPolygon("p"), layer->getPolygon("unknown"));
    // An unknown id still completes.
    layer->removePolyline("nothing", removed.completion());
    EXPECT_EQ(removed.count, 2);

    // Cleared while builds are pending: those completions never run.
    Calls cleared;
    layer->addPolygon(mapPolygon("q", box(0, 0, 1, 1)), cleared.completion());
    layer->addPolyline(mapLine("r", box(0, 0, 1, 1)), cleared.completion());
    layer->clearAllShapes();
    EXPECT_TRUE(layer->getShapeIds().empty());
    drain(*layer);
    EXPECT_EQ(cleared.count, 0);

    // A layer destroyed without release: its pending builds never complete.
    Calls orphaned;
    {
        VectorLayer doomed(&engine(), view.get(), LayerData{"doomed", 0, 0});
        doomed.initialize();
        doomed.addPolygon(mapPolygon("d", box(0, 0, 1, 1)), orphaned.completion());
    }
    drain(*layer);
    EXPECT_EQ(orphaned.count, 0);
}

TEST_F(ShapeLayerTest, PassTypesChooseThePassesAndVisibilityHidesAll) {
    auto const technique = view->getEffectTechnique();
    ASSERT_TRUE(technique);
    auto const entries = [&](std::string const& pass, std::string const& layerId) {
        std::vector<std::int32_t> found;
        for (auto const& p : technique->getPasses(pass)) {
            for (auto const& info : p->getLayerInfos()) {
                if (info.layerName == layerId) {
                    found.push_back(info.zOrder);
                }
            }
        }
        return found;
    };
    auto const topLate = makeLayer("top-late", 10, 3);
    auto const topEarly = makeLayer("top-early", 5, 3);
    auto const nowhere = makeLayer("nowhere", 5, 7);
    EXPECT_EQ(entries("vector_top", "top-early"), std::vector<std::int32_t>{5});
    EXPECT_EQ(entries("vector_top", "top-late"), std::vector<std::int32_t>{10});
    for (const char* pass : {"vector", "vector_overlay", "vector_route", "vector_top"}) {
        EXPECT_TRUE(entries(pass, "nowhere").empty()) << pass;
    }
    // The pass draws its layers in ascending z-order (sorted when it draws).
    engine().needDrawing();
    harness->frame();
    for (auto const& p : technique->getPasses("vector_top")) {
        auto const& infos = p->getLayerInfos();
        auto const early = std::find(infos.begin(), infos.end(), std::string("top-early"));
        auto const late = std::find(infos.begin(), infos.end(), std::string("top-late"));
        EXPECT_LT(early, late);
    }
    {
        LogCapture log;
        makeLayer("top-early", 1, 3);
        EXPECT_TRUE(log.contains("cannot insert duplicated layer to pass: top-early"));
        EXPECT_EQ(entries("vector_top", "top-early"), std::vector<std::int32_t>{5});
    }
    // Released: out of the passes.
    topLate->release();
    EXPECT_TRUE(entries("vector_top", "top-late").empty());

    auto const a = topEarly->addPolygon(mapPolygon("a", box(0, 0, 1, 1)), nullptr);
    auto const b = topEarly->addPolygon(mapPolygon("b", box(0, 0, 1, 1)), nullptr);
    a->show();
    topEarly->setVisible(false);
    EXPECT_FALSE(topEarly->isVisible());
    EXPECT_TRUE(a->isShow());
    EXPECT_FALSE(b->isShow());
    topEarly->setVisible(true);
    EXPECT_TRUE(topEarly->isVisible());
    topEarly->showAllShapes();
    EXPECT_TRUE(b->isShow());
    topEarly->hideAllPolygons();
    EXPECT_FALSE(a->isShow() || b->isShow());
}

// On the drawn frame: a red polygon with a hole (outlined in blue) and a
// blue line outlined in green, each layer of its own pass type.
class ShapeLayerPixels : public ShapeLayerTest {
protected:
    static Rgb at(image::ImageData const& frame, Vector2d const& p) { return rgbAt(frame, p); }
    static bool reddish(Rgb c) { return c.r > 200 && c.g < 80 && c.b < 80; }
    static bool bluish(Rgb c) { return c.b > 200 && c.r < 80 && c.g < 80; }
    static bool greenish(Rgb c) { return c.g > 200 && c.r < 80 && c.b < 80; }
    static bool near(Rgb a, Rgb b, int tolerance) {
        return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
               std::abs(a.b - b.b) <= tolerance;
    }
    static bool same(Rgb a, Rgb b) { return near(a, b, 8); }
};

TEST_F(ShapeLayerPixels, ShapesAreDrawnWhereTheHostPutThem) {
    auto const site = fixtures::mapSampleSite();
    double const m = view->getDistancePerPixel();
    double const cx = site.centre.x;
    double const cy = site.centre.y;
    auto const screen = [&](double x, double y) {
        auto const s = view->project({x, y, 0});
        return Vector2d{s.x, s.y};
    };
    // The polygon: 120 pixels wide, a 40-pixel hole in the middle; the line
    // 60 pixels below its lower edge.
    double const half = 60 * m;
    double const hole = 20 * m;
    // Rings are drawn as given: closed here, so the outline goes all round.
    auto const closed = [](std::vector<Vector2d> ring) {
        ring.push_back(ring.front());
        return ring;
    };
    MapPolygonData area{"area", 0,
                        {MapPolygonPointsData{closed(box(cx - half, cy - half, cx + half, cy + half)),
                                              {closed(box(cx - hole, cy - hole, cx + hole, cy + hole))},
                                              0}},
                        polygonStyle};
    double const lineY = cy - half - 30 * m;
    // The map as it stands once its own features are drawn and nothing more
    // asks for a frame. The view goes idle while the body of its vector tile
    // is still on its way, and that tile (one tile holds the sample's
    // polygon and line) lands under the probes below: a backdrop read before
    // it arrived would differ from every later frame.
    Vector2d const sampleRing =
        screen(site.polygonCentre.x + 0.5 * (site.polygonHalfSize + site.holeHalfSize), site.polygonCentre.y);
    Rgb const sampleFill{int(site.fillColour >> 24), int((site.fillColour >> 16) & 0xff),
                         int((site.fillColour >> 8) & 0xff)};
    ASSERT_TRUE(until([&] {
        auto const drawn = harness->readBack();
        return drawn && near(at(*drawn, sampleRing), sampleFill, 24);
    })) << "the sample map was never drawn: " << harness->writeFrame(std::string(VARMO_TEST_OUTPUT_DIR) +
                                                                       "/ShapeLayerPixels.png");
    ASSERT_TRUE(harness->settle(*view)) << "the map never came to rest";
    auto const backdropFrame = harness->readBack();
    ASSERT_TRUE(backdropFrame);
    Rgb const backdrop = at(*backdropFrame, screen(cx, cy));

    std::vector<std::shared_ptr<VectorLayer>> byPass;
    for (std::int32_t pass = 0; pass < 4; ++pass) {
        byPass.push_back(makeLayer("pixels-" + std::to_string(pass), 10, pass));
    }
    Calls done;
    auto const polygon = byPass[0]->addPolygon(area, done.completion());
    auto const line = byPass[3]->addPolyline(mapLine("line", {{cx - half, lineY}, {cx + half, lineY}}), done.completion());
    // Small squares in the other two passes, left and right of the line.
    auto const left = byPass[1]->addPolygon(
        MapPolygonData{"left", 0, {MapPolygonPointsData{box(cx - 110 * m, cy - 10 * m, cx - 90 * m, cy + 10 * m), {}, 1}}, polygonStyle},
        done.completion());
    auto const right = byPass[2]->addPolygon(
        MapPolygonData{"right", 0, {MapPolygonPointsData{box(cx + 90 * m, cy - 10 * m, cx + 110 * m, cy + 10 * m), {}, 1}}, polygonStyle},
        done.completion());
    for (app::api::shape::IShape* shape : {static_cast<app::api::shape::IShape*>(polygon.get()),
                                           static_cast<app::api::shape::IShape*>(line.get()),
                                           static_cast<app::api::shape::IShape*>(left.get()),
                                           static_cast<app::api::shape::IShape*>(right.get())}) {
        shape->show();
    }
    ASSERT_TRUE(until([&] { return done.count == 4; }));

    Vector2d const fill = screen(cx - 40 * m, cy);
    Vector2d const edge = screen(cx - half, cy);
    Vector2d const lineMiddle = screen(cx, lineY);
    Vector2d const lineEnd = screen(cx + half + 3 * m, lineY);
    std::string const framePath = std::string(VARMO_TEST_OUTPUT_DIR) + "/ShapeLayerPixels.png";
    std::shared_ptr<image::ImageData> frame;
    auto const shows = [&](std::function<bool(image::ImageData const&)> const& test) {
        return framesUntilDrawn(*harness, frame, test);
    };
    ASSERT_TRUE(shows([&](auto const& f) { return reddish(at(f, fill)); })) << harness->writeFrame(framePath);
    EXPECT_TRUE(same(at(*frame, screen(cx, cy)), backdrop)) << "the hole shows the map";
    Rgb const e = at(*frame, edge);
    EXPECT_TRUE(bluish(e)) << "outline on the edge: " << e.r << " " << e.g << " " << e.b;
    EXPECT_TRUE(bluish(at(*frame, lineMiddle)));
    // The cap reaches past the last point.
    EXPECT_FALSE(same(at(*frame, lineEnd), at(*backdropFrame, lineEnd)));
    EXPECT_TRUE(greenish(at(*frame, screen(cx - 100 * m, cy))));
    EXPECT_TRUE(greenish(at(*frame, screen(cx + 100 * m, cy))));

    // An invisible layer keeps its shapes, shown, but draws none of them.
    byPass[0]->setVisible(false);
    EXPECT_TRUE(polygon->isShow());
    EXPECT_TRUE(shows([&](auto const& f) { return same(at(f, fill), at(*backdropFrame, fill)); }))
        << harness->writeFrame(framePath);
    byPass[0]->setVisible(true);
    EXPECT_TRUE(shows([&](auto const& f) { return reddish(at(f, fill)); })) << harness->writeFrame(framePath);

    // The tint multiplies the palette colour.
    polygon->setDiffuseColor({0.0f, 0.0f, 0.0f, 1.0f});
    EXPECT_TRUE(shows([&](auto const& f) {
        Rgb const c = at(f, fill);
        return c.r < 40 && c.g < 40 && c.b < 40;
    })) << harness->writeFrame(framePath);

    // Hidden: the map again.
    polygon->hide();
    line->hide();
    EXPECT_TRUE(shows([&](auto const& f) {
        return same(at(f, fill), at(*backdropFrame, fill)) && same(at(f, lineMiddle), at(*backdropFrame, lineMiddle));
    })) << harness->writeFrame(framePath);
}

// Map polylines of 5,000, 12,000 and 100,000 points zigzagging across the
// view are drawn end to end: no piece of them is left out of the tile's
// blocks.
TEST_F(ShapeLayerPixels, LongMapPolylinesAreDrawnToTheirFarEnd) {
    auto const site = fixtures::mapSampleSite();
    double const m = view->getDistancePerPixel();
    auto const screen = [&](double dx, double dy) {
        auto const s = view->project({site.centre.x + dx * m, site.centre.y + dy * m, 0});
        return Vector2d{s.x, s.y};
    };
    auto const layer = makeLayer("long-lines", 10, 3);
    std::string const framePath = std::string(VARMO_TEST_OUTPUT_DIR) + "/ShapeLongLines.png";
    for (std::size_t const count : {std::size_t{5000}, std::size_t{12000}, std::size_t{100000}}) {
        SCOPED_TRACE(count);
        std::vector<Vector2d> points;
        points.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            double const dx = -150.0 + 300.0 * static_cast<double>(i) / static_cast<double>(count - 1);
            points.emplace_back(site.centre.x + dx * m, site.centre.y + (i % 2 == 0 ? -30.0 : 30.0) * m);
        }
        Calls done;
        std::string const id = "long-" + std::to_string(count);
        auto const line = layer->addPolyline(mapLine(id, points), done.completion());
        line->show();
        ASSERT_TRUE(until([&] { return done.count == 1; }));
        std::shared_ptr<image::ImageData> frame;
        EXPECT_TRUE(framesUntilDrawn(*harness, frame, [&](auto const& f) {
            return bluish(at(f, screen(-140, 0))) && bluish(at(f, screen(0, 0))) && bluish(at(f, screen(140, 0)));
        })) << harness->writeFrame(framePath);
        layer->removePolyline(id, nullptr);
    }
}

// Overlapping polylines of one layer in two styles and two z-orders, drawn
// from the layer's shared buffers: merged into a few draws, the frame is the
// one the same ranges make drawn one shape at a time, and within a unit of
// the frame the shapes' own buffers make (the batch's vertices are offsets
// from another origin).
class LineBatchPixels : public ShapeLayerPixels {
protected:
    using FrameProfile = base::time::FrameProfile;

    // A view of its own, made with the profile on: its context counts the
    // draws by layer only when made so.
    static void SetUpTestSuite() {
        FrameProfile::setEnabled(true);
        startMapView("line-batch-view");
    }
    static void TearDownTestSuite() {
        stopMapView();
        FrameProfile::setEnabled(false);
    }

    void SetUp() override {
        ShapeLayerPixels::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // A 4-pixel red line outlined in blue, solid, beside the blue one.
        redStyle = std::make_shared<PolylineStyle>(
            &engine(), view.get(),
            PolylineMultiStyleDatas{"red-roads", {{lineEntry(0, kRed, 4.0f, 2.0f, kBlue)}}, {}, {}},
            stylesSet);
        redStyle->initialize();
    }
    void TearDown() override {
        ShapeLayerPixels::TearDown();
        if (redStyle) {
            redStyle->release();
        }
    }

    // Lines zigzagging over one another around the view's centre; the first
    // third in the red style, every fourth a z-order above the rest.
    std::vector<MapPolylineData> scene(int count) {
        auto const site = fixtures::mapSampleSite();
        double const m = view->getDistancePerPixel();
        std::uint32_t seed = 2024u;
        auto const next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<double>(seed >> 8) / static_cast<double>(1u << 24);
        };
        std::vector<MapPolylineData> lines;
        for (int i = 0; i < count; ++i) {
            std::vector<Vector2d> points;
            for (int k = 0; k < 3; ++k) {
                points.emplace_back(site.centre.x + (next() * 220.0 - 110.0) * m,
                                    site.centre.y + (next() * 220.0 - 110.0) * m);
            }
            lines.push_back(
                {"l" + std::to_string(i),
                 i % 4 == 0 ? 1 : 0,
                 {MapPolylinePointsData{std::move(points), 0, 3}},
                 i < count / 3
                     ? std::static_pointer_cast<app::api::shape::style::IPolylineStyle>(redStyle)
                     : std::static_pointer_cast<app::api::shape::style::IPolylineStyle>(lineStyle)});
        }
        return lines;
    }

    // The lines added to `layer` and shown, built and drawn once.
    std::vector<std::shared_ptr<Polyline>> fill(VectorLayer& layer,
                                                std::vector<MapPolylineData> const& lines) {
        Calls done;
        std::vector<std::shared_ptr<Polyline>> shapes;
        for (auto const& line : lines) {
            auto const shape =
                std::dynamic_pointer_cast<Polyline>(layer.addPolyline(line, done.completion()));
            shape->show();
            shapes.push_back(shape);
        }
        EXPECT_TRUE(until([&] { return done.count == static_cast<int>(lines.size()); }));
        settle();
        return shapes;
    }

    // The map's own documents, label tiles and fonts still arrive while the
    // lines are built: the compared frames wait for all of it.
    static void settle() { EXPECT_TRUE(harness->settle(*view)) << "the map never came to rest"; }

    struct Drawn {
        std::shared_ptr<image::ImageData> frame;
        std::uint64_t draws = 0;
        std::uint64_t bufferBytes = 0;
    };
    // One frame drawn and read back, with the layer's draws and every buffer
    // byte uploaded in it.
    static Drawn draw(std::string const& layerId) {
        settle();
        auto const before = FrameProfile::snapshot();
        auto const layersBefore = FrameProfile::layerSnapshot();
        engine().needDrawing();
        harness->frame();
        auto const totals = FrameProfile::snapshot().since(before);
        auto const layers = FrameProfile::layersSince(FrameProfile::layerSnapshot(), layersBefore);
        Drawn drawn;
        EXPECT_EQ(totals.drawnFrames, 1u);
        auto const row = layers.find(layerId);
        drawn.draws = row != layers.end() ? row->second.draws : 0;
        drawn.bufferBytes = totals.bufferBytes;
        drawn.frame = harness->readBack();
        return drawn;
    }

    struct Difference {
        std::size_t bytes = 0;
        int largest = 0;
    };
    static Difference compare(image::ImageData const& a, image::ImageData const& b) {
        Difference difference;
        std::size_t const size = a.getLineByteLength() * a.getHeight();
        EXPECT_EQ(size, b.getLineByteLength() * b.getHeight());
        for (std::size_t i = 0; i < size; ++i) {
            int const delta = std::abs(int(a.getConstBuffer()[i]) - int(b.getConstBuffer()[i]));
            difference.bytes += delta != 0 ? 1 : 0;
            difference.largest = std::max(difference.largest, delta);
        }
        return difference;
    }

    // Whether the line's scene shape has buffers of its own (a batched one
    // lets them go while the shared buffers draw it).
    static bool ownBuffers(Polyline const& line) {
        auto const& shape = line.getComponents() ? line.getComponents()->getShape() : nullptr;
        return shape && !shape->getMeshes().empty() && shape->getMeshes().front()->getIndices() != nullptr;
    }

    std::shared_ptr<PolylineStyle> redStyle;
};

TEST_F(LineBatchPixels, ALayersLinesAreDrawnInAFewDrawsAsTheyWouldBeOneByOne) {
    constexpr int kLines = 60;
    auto const lines = scene(kLines);
    // The sample map's own tile in place first: frames read before it landed
    // would differ from every later one.
    auto const site = fixtures::mapSampleSite();
    auto const ring = view->project(
        {site.polygonCentre.x + 0.5 * (site.polygonHalfSize + site.holeHalfSize), site.polygonCentre.y, 0});
    Rgb const sampleFill{int(site.fillColour >> 24), int((site.fillColour >> 16) & 0xff),
                         int((site.fillColour >> 8) & 0xff)};
    ASSERT_TRUE(until([&] {
        auto const drawn = harness->readBack();
        return drawn && near(at(*drawn, Vector2d{ring.x, ring.y}), sampleFill, 24);
    }));
    settle();

    // The same scene, each shape from its own buffers as before batching.
    auto const alone = makeLayer("alone", 10, 0);
    alone->setLinesBatched(false);
    auto const aloneShapes = fill(*alone, lines);
    auto const batched = makeLayer("batched", 10, 0);
    auto const batchedShapes = fill(*batched, lines);
    auto* const batch = batched->getLineBatch();
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->getShapeCount(), std::size_t(kLines));
    EXPECT_EQ(alone->getLineBatch(), nullptr);

    // Changes after the lines were drawn together, made to both layers: one
    // hidden, one removed, one restyled, one half faded, one raised, one
    // moved by the host.
    for (auto const& [layer, shapes] : {std::pair{alone, aloneShapes}, std::pair{batched, batchedShapes}}) {
        shapes[5]->hide();
        layer->removePolyline("l7", nullptr);
        std::vector<MapPolylinePointsData> restyled = lines[9].polylines;
        shapes[9]->changeDataAndStyle(restyled, redStyle);
        shapes[11]->setDiffuseColor({1.0f, 1.0f, 1.0f, 0.5f});
        shapes[13]->setZOrder(1);
        auto const moved = shapes[15]->getPosition();
        shapes[15]->setPosition({moved.x + 12 * view->getDistancePerPixel(), moved.y, moved.z});
    }
    ASSERT_TRUE(until([&] { return aloneShapes[9]->isEnable() && batchedShapes[9]->isEnable(); }));
    drain(*alone);
    drain(*batched);
    EXPECT_TRUE(ownBuffers(*aloneShapes[0]));
    EXPECT_FALSE(ownBuffers(*batchedShapes[0])) << "the shared buffers hold a batched line's vertices";

    std::string const framePath = std::string(VARMO_TEST_OUTPUT_DIR) + "/LineBatch.png";
    batched->setVisible(false);
    auto const own = draw("alone");
    alone->setVisible(false);
    batched->setVisible(true);
    auto const merged = draw("batched");
    batch->setMaxShapesPerDraw(1);
    auto const oneByOne = draw("batched");
    batch->setMaxShapesPerDraw(0);
    batched->setVisible(false);
    auto const backdrop = draw("batched");
    batched->setVisible(true);
    ASSERT_TRUE(own.frame && merged.frame && oneByOne.frame && backdrop.frame);

    // The lines are there at all.
    EXPECT_GT(compare(*merged.frame, *backdrop.frame).bytes, 1000u) << harness->writeFrame(framePath);
    // Merging changes nothing of what the shared ranges draw.
    Difference const split = compare(*merged.frame, *oneByOne.frame);
    EXPECT_EQ(split.bytes, 0u) << harness->writeFrame(framePath);
    // The shared origin moves a few edge pixels by one unit at most.
    Difference const rebased = compare(*merged.frame, *own.frame);
    EXPECT_LE(rebased.largest, 1) << harness->writeFrame(framePath);

    // 58 lines shown: one draw per line alone. Merged, one per stretch of a
    // style in the draw order: red (in three pieces around the faded and the
    // moved line, each drawn by itself), blue, red again from the restyled
    // line (re-added at the end of z-order 0) on through the red lines of
    // z-order 1, blue, and the raised red line (re-added at the end of
    // z-order 1): 9.
    EXPECT_EQ(own.draws, std::uint64_t(kLines - 2));
    EXPECT_EQ(oneByOne.draws, std::uint64_t(kLines - 2));
    EXPECT_EQ(merged.draws, 9u);
    // A frame that changes nothing uploads nothing.
    EXPECT_EQ(merged.bufferBytes, 0u);
    // The faded and the moved line, drawn by themselves, have their own
    // buffers back, made from what they were built with.
    EXPECT_TRUE(ownBuffers(*batchedShapes[11]));
    EXPECT_TRUE(ownBuffers(*batchedShapes[15]));

    // The fade over: the line goes back into the shared draws.
    batchedShapes[11]->setDiffuseColor({1.0f, 1.0f, 1.0f, 1.0f});
    EXPECT_LT(draw("batched").draws, merged.draws);

    // Emptied: nothing of it is drawn, and it fills again.
    batched->clearAllShapes();
    auto const empty = draw("batched");
    EXPECT_EQ(empty.draws, 0u);
    batched->setVisible(false);
    auto const without = draw("batched");
    batched->setVisible(true);
    EXPECT_EQ(compare(*empty.frame, *without.frame).bytes, 0u) << harness->writeFrame(framePath);
    EXPECT_EQ(batch->getShapeCount(), 0u);
    fill(*batched, scene(4));
    EXPECT_EQ(draw("batched").draws, 2u);
}

// A batched line lets its own buffers go. Hidden, and shown again after its
// layer stopped batching the lines it shows, it is drawn by itself: from
// buffers of its own made again, the picture as before.
TEST_F(LineBatchPixels, ALineShownAgainOutsideTheBatchIsDrawnFromItsOwnBuffers) {
    auto const layer = makeLayer("rejoin", 10, 0);
    auto const shapes = fill(*layer, scene(4));
    auto const together = draw("rejoin");
    ASSERT_TRUE(together.frame);
    EXPECT_EQ(together.draws, 2u);
    for (auto const& shape : shapes) {
        EXPECT_FALSE(ownBuffers(*shape));
        shape->hide();
    }
    layer->setLinesBatched(false);
    for (auto const& shape : shapes) {
        shape->show();
    }
    auto const apart = draw("rejoin");
    ASSERT_TRUE(apart.frame);
    EXPECT_EQ(apart.draws, 4u);
    for (auto const& shape : shapes) {
        EXPECT_TRUE(ownBuffers(*shape));
    }
    EXPECT_LE(compare(*together.frame, *apart.frame).largest, 1)
        << harness->writeFrame(std::string(VARMO_TEST_OUTPUT_DIR) + "/LineRejoin.png");
}

// Lines long enough that a group's vertices fill more than one pair of
// 16-bit buffers, added in two rounds so that a pair drawn in one frame
// fills up in a later one: a stretch ends where a pair is full and goes on
// in the next, and nothing of either is lost, nor when a line leaves and the
// group is laid out again.
TEST_F(LineBatchPixels, AGroupSpillsIntoFurtherBuffersWhenOneIsFull) {
    auto const site = fixtures::mapSampleSite();
    double const m = view->getDistancePerPixel();
    std::vector<MapPolylineData> lines;
    for (int i = 0; i < 12; ++i) {
        std::vector<Vector2d> points;
        for (int k = 0; k < 1500; ++k) {
            double const x = -110.0 + 220.0 * k / 1499.0;
            points.emplace_back(site.centre.x + x * m,
                                site.centre.y + (-100.0 + 18.0 * i + (k % 2) * 6.0) * m);
        }
        lines.push_back(
            {"long" + std::to_string(i), 0, {MapPolylinePointsData{std::move(points), 0, 3}}, lineStyle});
    }
    auto const alone = makeLayer("spill-alone", 10, 0);
    alone->setLinesBatched(false);
    fill(*alone, lines);
    alone->setVisible(false);
    auto const batched = makeLayer("spill", 10, 0);
    fill(*batched, {lines.begin(), lines.begin() + 5});
    draw("spill");
    fill(*batched, {lines.begin() + 5, lines.end()});

    auto const compareLayers = [&](std::uint64_t shown) {
        batched->setVisible(false);
        alone->setVisible(true);
        auto const own = draw("spill-alone");
        alone->setVisible(false);
        batched->setVisible(true);
        auto const merged = draw("spill");
        batched->getLineBatch()->setMaxShapesPerDraw(1);
        auto const oneByOne = draw("spill");
        batched->getLineBatch()->setMaxShapesPerDraw(0);
        ASSERT_TRUE(own.frame && merged.frame && oneByOne.frame);
        EXPECT_EQ(compare(*merged.frame, *oneByOne.frame).bytes, 0u);
        Difference const rebased = compare(*merged.frame, *own.frame);
        EXPECT_LE(rebased.largest, 1);
        EXPECT_LT(rebased.bytes, 200u);
        EXPECT_EQ(own.draws, shown);
        EXPECT_GE(merged.draws, 2u);
        EXPECT_LT(merged.draws, shown);
    };
    {
        SCOPED_TRACE("added in two rounds");
        compareLayers(12);
    }
    alone->removePolyline("long3", nullptr);
    batched->removePolyline("long3", nullptr);
    {
        SCOPED_TRACE("one removed");
        compareLayers(11);
    }
}

}  // namespace
}  // namespace varmo::test::shape
