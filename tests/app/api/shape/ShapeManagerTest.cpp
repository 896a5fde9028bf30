// The vector manager and the dim-screen manager of a configured map view,
// made by the view's manager table: their tables and defaults, their layers
// in the scene and the technique's passes, and the dimming read back from
// the frame drawn with OpenGL ES on Mesa.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/api/shape/ShapePixels.h"
#include "app/api/shape/ShapeTestSupport.h"
#include "support/ConfiguredMapViewTest.h"
#include "support/TestRenderView.h"
#include "varmo/app/api/MapDimScreenManager.h"
#include "varmo/app/api/MapVectorManager.h"
#include "varmo/app/api/shape/DimScreenLayer.h"
#include "varmo/app/api/shape/Polygon.h"
#include "varmo/app/api/shape/VectorLayer.h"
#include "varmo/app/api/shape/animation/ShapeAnimators.h"
#include "varmo/graphics/effect/IEffectPass.h"
#include "varmo/graphics/effect/IEffectTechnique.h"
#include "varmo/graphics/effect/RenderPass.h"
#include "varmo/graphics/factory/EffectFactory.h"
#include "varmo/graphics/gles/EffectTechnique.h"
#include "varmo/image/ImageData.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/layer/ILayer.h"
#include "DataPaths.h"

namespace varmo::test::shape_managers {
namespace {

using app::api::MapDimScreenManager;
using app::api::MapVectorManager;
using app::api::shape::DimScreenLayer;
using app::api::shape::LayerData;
using app::api::shape::MapPolygonData;
using app::api::shape::MapPolygonPointsData;
using app::api::shape::Polygon;
using app::api::shape::VectorLayer;
using app::api::shape::animation::NullShapeAnimator;
using app::api::shape::animation::PerLevelCircleWaveDatas;
using app::api::shape::style::PolygonStyle;
using app::api::shape::style::PolygonStyleDatas;
using app::api::shape::style::PolylineStyle;
using app::api::shape::style::PolylineStyleDatas;
using Vector2d = math::algebra::Vector2T<double, double>;

// The ring starts at the lowest x and y, runs counter-clockwise with y up, and does not repeat its
// first point. `half` is half the side: square(9, 9, 5) spans 4 to 14 on both axes.
std::vector<Vector2d> square(double cx, double cy, double half) {
    return {{cx - half, cy - half}, {cx + half, cy - half}, {cx + half, cy + half}, {cx - half, cy + half}};
}

// The view is started once for the suite, so its managers' tables can carry over from one test to
// the next. An id left filed would answer a later add with the old object, which is why the tests
// remove the styles and layers they add to the shared managers.
class ShapeManagerTest : public ConfiguredMapViewTest {
protected:
    static void SetUpTestSuite() { startMapView("shape-manager-view"); }
    static void TearDownTestSuite() { stopMapView(); }

    void SetUp() override {
        ConfiguredMapViewTest::SetUp();
        // A skip or fatal failure inside the base SetUp returns only from that function, so it has
        // to be checked here before the engine and view are used.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        vectors = MapVectorManager::Get(&engine(), view.get());
        dims = MapDimScreenManager::Get(&engine(), view.get());
        ASSERT_TRUE(vectors && dims);
        // `dim` is the concrete layer, which gives access to the inner scene layers and the colour
        // that the checks look at.
        dim = dims->getLayer();
        ASSERT_TRUE(dim);
    }
    void TearDown() override {
        // gtest runs TearDown even after SetUp was skipped or failed, so `dims` can still be null
        // here.
        if (dims) {
            // Clearing releases the highlights and switches the dimming off. The colour is put
            // back separately, because some tests change it and another one expects the initial
            // value.
            dims->clearAllShapes();
            dim->setDimColor(image::Color(DimScreenLayer::kInitialDimColor));
        }
        if (harness) {
            harness->frame();
        }
    }

    static app::AppEngine& engine() { return harness->engine(); }
    static bool until(std::function<bool()> const& done) {
        // The frame limit is set out of reach, so the 30 seconds are what bounds the wait. A
        // condition that is not met by then comes back false, and the callers assert on it.
        return harness->framesUntil(done, std::numeric_limits<int>::max(), std::chrono::seconds(30));
    }

    static bool inScene(std::string const& id) { return view->getSceneManager()->getLayers().count(id) != 0; }
    // Entries for `layerId` in each pass registered under `pass`.
    static std::vector<int> entries(std::string const& pass, std::string const& layerId) {
        // The result has one count per pass, in the order getPasses lists them: {1, 0} means one
        // entry in the first pass and none in the second. A 2 would mean the layer was filed twice
        // in the same pass.
        std::vector<int> result;
        for (auto const& p : view->getEffectTechnique()->getPasses(pass)) {
            auto const& infos = p->getLayerInfos();
            result.push_back(int(std::count(infos.begin(), infos.end(), layerId)));
        }
        return result;
    }

    // The id is what getPolygon and removePolygon look the shape up by. The helper has to be
    // called as this->polygon where a local variable named `polygon` is being initialised, since
    // that name already hides it there.
    MapPolygonData polygon(std::string const& id, std::vector<Vector2d> ring,
                           std::shared_ptr<app::api::shape::style::IPolygonStyle> style) {
        return {id, 0, {MapPolygonPointsData{std::move(ring), {}, 0}}, std::move(style)};
    }

    std::shared_ptr<MapVectorManager> vectors;
    std::shared_ptr<MapDimScreenManager> dims;
    std::shared_ptr<DimScreenLayer> dim;
};

TEST_F(ShapeManagerTest, UnknownIdsAnswerDefaultsThatNeverReachTheMap) {
    EXPECT_EQ(harness->manager<MapVectorManager>(view.get()), vectors);
    // An unknown id answers a usable object instead of null, and the same one whatever the id. It
    // is handed out without being filed, so asking for a layer does not create a table entry.
    auto const layer = vectors->getLayer("no-such-layer");
    ASSERT_TRUE(layer);
    EXPECT_EQ(vectors->getLayer("another"), layer);
    auto const& internal = dynamic_cast<VectorLayer&>(*layer);
    // Initialised but not enabled: shapes can be added to this layer and get built, while the
    // layer itself stays out of the scene.
    EXPECT_TRUE(internal.isInitialize());
    EXPECT_FALSE(internal.isEnable());
    EXPECT_EQ(vectors->getLayers().count("no-such-layer"), 0u);

    // Built and shown, yet its scene layer is in no scene and no pass.
    auto const polygon = std::dynamic_pointer_cast<Polygon>(
        layer->addPolygon(this->polygon("lost", square(0, 0, 10), vectors->getPolygonStyle("none")), nullptr));
    polygon->show();
    // The polygon has to be really built before the checks below; finding nothing in the scene
    // would prove little while it was still waiting.
    ASSERT_TRUE(until([&] { return polygon->isEnable(); }));
    EXPECT_FALSE(inScene(internal.getInternalLayer()->getId()));
    for (const char* pass : {"vector", "vector_overlay", "vector_route", "vector_top"}) {
        for (int n : entries(pass, "")) {
            EXPECT_EQ(n, 0) << pass;
        }
    }
    // The default layer is shared by every unknown id, so a polygon left on it would still be
    // there for whoever asks next.
    layer->removePolygon("lost", nullptr);

    // Opaque white without an outline; a 1-pixel white line.
    auto const polygonStyle = std::dynamic_pointer_cast<PolygonStyle>(vectors->getPolygonStyle("none"));
    ASSERT_TRUE(polygonStyle);
    // Both sizes are asserted, not just expected, because the next lines index [0][0], which is
    // undefined on an empty list.
    ASSERT_EQ(polygonStyle->getDatas().styles.size(), 1u);
    ASSERT_EQ(polygonStyle->getDatas().styles[0].size(), 1u);
    EXPECT_EQ(polygonStyle->getDatas().styles[0][0].style.color, image::Color(0xFFFFFFFFu));
    EXPECT_EQ(polygonStyle->getDatas().styles[0][0].style.strokeWidth, 0.0f);
    auto const lineStyle = std::dynamic_pointer_cast<PolylineStyle>(vectors->getPolylineStyle("none"));
    ASSERT_TRUE(lineStyle);
    EXPECT_EQ(lineStyle->getDatas().styles[0][0].style.width, 1.0f);
    EXPECT_EQ(lineStyle->getDatas().styles[0][0].style.dashIndex, -1);
    // The cast checks the kind of object: an unknown animator id answers a NullShapeAnimator, not
    // a null pointer.
    EXPECT_TRUE(std::dynamic_pointer_cast<NullShapeAnimator>(vectors->getAnimator("none")));

    // The dim-screen manager's defaults are its own.
    auto const dimStyle = std::dynamic_pointer_cast<PolygonStyle>(dims->getPolygonStyle("none"));
    ASSERT_TRUE(dimStyle);
    EXPECT_NE(dimStyle, polygonStyle);
    EXPECT_EQ(dimStyle->getDatas().styles[0][0].style.color, image::Color(0xFFFFFFFFu));
    EXPECT_EQ(dimStyle->getDatas().styles[0][0].style.strokeWidth, 0.0f);
}

TEST_F(ShapeManagerTest, AFiledIdAnswersTheFirstObjectUnchanged) {
    auto const first = vectors->addLayer({"kept", 5, 0});
    // Same id with another z order and pass type. The new data is dropped: the layer keeps 5 and
    // 0, its single entry stays in "vector", and "vector_top" gets none.
    auto const again = vectors->addLayer({"kept", 7, 3});
    EXPECT_EQ(first, again);
    auto const& layer = dynamic_cast<VectorLayer&>(*first);
    EXPECT_EQ(layer.getZOrder(), 5);
    EXPECT_EQ(layer.getPassType(), 0);
    EXPECT_EQ(entries("vector", "kept"), std::vector<int>{1});
    EXPECT_EQ(entries("vector_top", "kept"), std::vector<int>{0});

    // One table runs the same check on both managers. The results are cast to shared_ptr<void> so
    // that one function type fits both, and comparing them still compares object addresses.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<void>(PolygonStyleDatas const&)> add;
    } const managers[] = {
        {"vector", [&](PolygonStyleDatas const& d) { return std::static_pointer_cast<void>(vectors->addPolygonStyle(d)); }},
        {"dim screen", [&](PolygonStyleDatas const& d) { return std::static_pointer_cast<void>(dims->addPolygonStyle(d)); }},
    };
    for (auto const& m : managers) {
        SCOPED_TRACE(m.name);
        auto const a = m.add(PolygonStyleDatas{"twice", {shape::polygonEntry(0, shape::kRed)}});
        auto const b = m.add(PolygonStyleDatas{"twice", {shape::polygonEntry(0, shape::kGreen)}});
        EXPECT_EQ(a, b);
    }
    auto const kept = std::dynamic_pointer_cast<PolygonStyle>(dims->getPolygonStyle("twice"));
    ASSERT_TRUE(kept);
    // Red comes from the first add, green from the second. Equal pointers alone would not show
    // this, since the second add could have overwritten the data of the object it returned.
    EXPECT_EQ(kept->getDatas().styles[0][0].style.color, image::Color(shape::kRed));
    auto const line = vectors->addPolylineStyle(PolylineStyleDatas{"line", {shape::lineEntry(0, shape::kBlue)}, {}, {}});
    // Even an empty style list under a filed id answers the first line style.
    EXPECT_EQ(vectors->addPolylineStyle(PolylineStyleDatas{"line", {}, {}, {}}), line);

    // Each manager has its own table, so "twice" was filed in both and has to be removed from
    // both.
    vectors->removePolygonStyle("twice");
    dims->removePolygonStyle("twice");
    vectors->removePolylineStyle("line");
    // Removal releases the style although the test still holds a pointer to it. That pointer keeps
    // the object alive, so its state can be read; the id itself now answers another object.
    EXPECT_FALSE(kept->isInitialize());
    EXPECT_NE(dims->getPolygonStyle("twice"), kept);
    vectors->removeLayer("kept");
}

TEST_F(ShapeManagerTest, RemovingALayerTakesItOutAndReleasesItsShapes) {
    auto const layer = vectors->addLayer({"removed", 3, 1});
    auto const style = vectors->addPolygonStyle(PolygonStyleDatas{"removed", {shape::polygonEntry(0, shape::kRed)}});
    auto const a = std::dynamic_pointer_cast<Polygon>(layer->addPolygon(polygon("a", square(0, 0, 5), style), nullptr));
    auto const b = std::dynamic_pointer_cast<Polygon>(layer->addPolygon(polygon("b", square(9, 9, 5), style), nullptr));
    ASSERT_TRUE(until([&] { return a->isEnable() && b->isEnable(); }));
    EXPECT_TRUE(inScene("removed"));
    // Pass type 1 files the layer under "vector_overlay", where type 0 in the test above went to
    // "vector".
    EXPECT_EQ(entries("vector_overlay", "removed"), std::vector<int>{1});

    // One call has to undo everything: the scene entry, the pass entry, the layer's shapes and the
    // table entry. The shapes are not removed one by one beforehand.
    vectors->removeLayer("removed");
    EXPECT_FALSE(inScene("removed"));
    EXPECT_EQ(entries("vector_overlay", "removed"), std::vector<int>{0});
    // The test's own pointers keep both polygons alive after the layer has gone, which is what
    // makes their released state readable.
    EXPECT_FALSE(a->isInitialize());
    EXPECT_FALSE(b->isInitialize());
    EXPECT_EQ(vectors->getLayers().count("removed"), 0u);
    EXPECT_NE(vectors->getLayer("removed"), layer);
    // The id is no longer filed, so this second removal has nothing to take out and must pass
    // quietly.
    vectors->removeLayer("removed");
    vectors->removePolygonStyle("removed");
}

TEST_F(ShapeManagerTest, ManagersTakeTheirLayersOutWhileDisabled) {
    vectors->addLayer({"follows", 4, 0});
    // Visibility and colour are set to values other than the defaults, so a layer that came back
    // reset after being enabled again would fail the checks at the end of the round.
    dim->setVisible(true);
    dim->setDimColor(image::Color(0x11223344u));
    auto const style = dims->getPolygonStyle("none");
    auto const highlight =
        std::dynamic_pointer_cast<Polygon>(dim->addPolygon(polygon("kept", square(0, 0, 5), style), nullptr));
    ASSERT_TRUE(until([&] { return highlight->isEnable(); }));
    // The dimming has two scene layers: one for the highlights, whose id is read here, and one for
    // the rectangle, whose id is a constant. Both have to follow the manager.
    auto const highlightId = dim->getInternalLayer()->getId();
    // The second round catches what one would miss: an entry left behind by disabling, or filed
    // again by enabling, would raise a count from 1 to 2.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        vectors->disable();
        dims->disable();
        for (auto const& id : {std::string("follows"), highlightId, std::string(DimScreenLayer::kRectangleLayerId)}) {
            EXPECT_FALSE(inScene(id)) << id;
        }
        EXPECT_EQ(entries("vector", "follows"), std::vector<int>{0});
        EXPECT_EQ(entries("dim_screen", highlightId), (std::vector<int>{0, 0}));
        EXPECT_EQ(entries("dim_screen", DimScreenLayer::kRectangleLayerId), (std::vector<int>{0, 0}));

        vectors->enable();
        dims->enable();
        for (auto const& id : {std::string("follows"), highlightId, std::string(DimScreenLayer::kRectangleLayerId)}) {
            EXPECT_TRUE(inScene(id)) << id;
        }
        EXPECT_EQ(entries("vector", "follows"), std::vector<int>{1});
        // The highlights enter the first "dim_screen" pass and the rectangle the second, so the
        // two lines hold mirrored counts.
        EXPECT_EQ(entries("dim_screen", highlightId), (std::vector<int>{1, 0}));
        EXPECT_EQ(entries("dim_screen", DimScreenLayer::kRectangleLayerId), (std::vector<int>{0, 1}));
        EXPECT_TRUE(dim->isVisible());
        EXPECT_EQ(dim->getDimColor(), image::Color(0x11223344u));
        // The highlight is the same object as before, still enabled: disabling the manager takes
        // scene layers and pass entries out but does not release the shapes.
        EXPECT_EQ(dim->getPolygon("kept"), highlight);
        EXPECT_TRUE(highlight->isEnable());
    }
    vectors->removeLayer("follows");
}

TEST_F(ShapeManagerTest, TheDimmingStartsHiddenAndShowsItsRectangleOnce) {
    // This is the layer as callers see it, while `dim` is the same layer as its concrete type. The
    // test switches it through the first and looks inside through the second.
    auto const layer = dims->getDimScreenLayer();
    EXPECT_EQ(layer, dims->getDimScreenLayer());
    EXPECT_EQ(layer->getId(), "highlight_on_dim_screen");
    EXPECT_FALSE(layer->isVisible());
    // Enabled and visible are separate states: the layer is already enabled while the dimming is
    // hidden.
    EXPECT_TRUE(dim->isEnable());
    // Black with the alpha in the last byte: 0x60 is 96 of 255, a little over a third.
    EXPECT_EQ(dim->getDimColor(), image::Color(0x00000060u));
    // Held by reference, so the checks further down read the same layer after the dimming has been
    // switched on and off.
    auto const& rectangle = *dim->getRectangleLayer();
    EXPECT_TRUE(rectangle.getContentTiles().empty());
    EXPECT_FALSE(rectangle.getVisible());

    // A highlight is built and shown, and still not drawn: its scene layer
    // is invisible.
    auto const highlight =
        std::dynamic_pointer_cast<Polygon>(layer->addPolygon(polygon("early", square(0, 0, 5), dims->getPolygonStyle("none")), nullptr));
    highlight->show();
    ASSERT_TRUE(until([&] { return highlight->isEnable(); }));
    EXPECT_EQ(dim->getInternalLayer()->getContentTiles().count(highlight->getKey()), 1u);
    EXPECT_FALSE(dim->getInternalLayer()->getVisible());

    layer->setVisible(true);
    // The repeated call must change nothing; a second rectangle would make the tile count below 2
    // instead of 1.
    layer->setVisible(true);
    EXPECT_TRUE(layer->isVisible());
    EXPECT_TRUE(rectangle.getVisible());
    // Asserted because the next two lines dereference begin(), which needs at least one tile.
    ASSERT_EQ(rectangle.getContentTiles().size(), 1u);
    EXPECT_EQ(rectangle.getContentTiles().begin()->first, dim->getDimShapeKey());
    EXPECT_EQ(rectangle.getContentTiles().begin()->second, dim->getDimShape());

    // The manager's clear: highlights released, the dimming off.
    dims->clearAllShapes();
    EXPECT_FALSE(highlight->isInitialize());
    // Both ids answer the same default polygon, which shows that "early" is no longer filed.
    EXPECT_EQ(dim->getPolygon("early"), dim->getPolygon("missing"));
    EXPECT_FALSE(layer->isVisible());
    EXPECT_TRUE(rectangle.getContentTiles().empty());
    EXPECT_FALSE(rectangle.getVisible());
}

// Passes named "dim_screen" on a technique of their own: the layer enters
// them only when there are exactly two, the first for its highlights.
TEST_F(ShapeManagerTest, OnlyExactlyTwoDimPassesTakeTheDimming) {
    // One too few, the exact number and one too many.
    for (std::size_t count : {1u, 2u, 3u}) {
        SCOPED_TRACE(count);
        auto const technique = std::dynamic_pointer_cast<graphics::effect::EffectTechnique>(
            graphics::factory::EffectFactory::CreateEffectTechnique(view.get()));
        ASSERT_TRUE(technique);
        technique->addRenderPass(std::make_shared<graphics::effect::RenderPass>());
        for (std::size_t i = 0; i < count; ++i) {
            technique->addPass(graphics::factory::EffectFactory::CreateEffectPass(view.get(), "dim_screen",
                                                                                 "dim/dim_rect_vs", "dim/dim_rect_fs"),
                               0);
        }
        TestRenderView other("other");
        other.setEffectTechnique(technique);
        // The layer stands on its own here, without a manager, on a view other than the suite's.
        // The test therefore makes the initialize, enable and release calls itself.
        DimScreenLayer layer(&engine(), &other, LayerData{"counted", 7, 0});
        layer.initialize();
        layer.enable();
        // Both scene layers are added whatever the count; only the pass entries depend on it.
        EXPECT_EQ(other.getSceneManager()->getLayers().count("counted"), 1u);
        EXPECT_EQ(other.getSceneManager()->getLayers().count(DimScreenLayer::kRectangleLayerId), 1u);
        // Starts as one empty list per pass, which is the full expectation for counts 1 and 3.
        // Only count 2 replaces it with one name in each pass.
        std::vector<std::vector<std::string>> expected(count);
        if (count == 2) {
            expected = {{"counted"}, {DimScreenLayer::kRectangleLayerId}};
        }
        std::vector<std::vector<std::string>> actual;
        for (auto const& pass : technique->getPasses("dim_screen")) {
            auto& names = actual.emplace_back();
            for (auto const& info : pass->getLayerInfos()) {
                names.push_back(info.layerName);
                // The 7 from LayerData applies to the rectangle as well as to the highlights.
                EXPECT_EQ(info.zOrder, 7);
            }
        }
        EXPECT_EQ(actual, expected);
        // Released while the technique and the view still exist, so the checks can see that it
        // took its entries out of the passes and both layers out of the scene.
        layer.release();
        for (auto const& pass : technique->getPasses("dim_screen")) {
            EXPECT_TRUE(pass->getLayerInfos().empty());
        }
        EXPECT_TRUE(other.getSceneManager()->getLayers().empty());
        technique->release();
    }
}

// Managers of their own on the same view, so the view's stay whole.
TEST_F(ShapeManagerTest, ReleaseLetsGoOfStyleSetsAndAnimatorsButNotTheLayers) {
    // Constructed directly, not through Get, which would answer the view's own manager; releasing
    // that one would break the tests that follow.
    MapVectorManager ownVectors(&engine(), view.get());
    ownVectors.initialize();
    auto const layer = ownVectors.addLayer({"own-layer", 1, 0});
    auto const polygonStyle = std::dynamic_pointer_cast<PolygonStyle>(
        ownVectors.addPolygonStyle(PolygonStyleDatas{"own", {shape::polygonEntry(0, shape::kRed)}}));
    auto const lineStyle = std::dynamic_pointer_cast<PolylineStyle>(
        ownVectors.addPolylineStyle(PolylineStyleDatas{"own", {shape::lineEntry(0, shape::kBlue)}, {}, {}}));
    PerLevelCircleWaveDatas const wave{"own", {}, {{0, 1, 0, 1, 2}}, false};
    auto const animator = ownVectors.addCircleWaveAnimator(wave);
    ownVectors.release();
    EXPECT_TRUE(ownVectors.getAnimators().empty());
    EXPECT_TRUE(ownVectors.getPolygonStyles().empty());
    EXPECT_TRUE(ownVectors.getPolylineStyles().empty());
    EXPECT_FALSE(ownVectors.getStylesSet());
    EXPECT_FALSE(polygonStyle->isInitialize());
    EXPECT_FALSE(lineStyle->isInitialize());
    EXPECT_FALSE(dynamic_cast<app::api::IApiObject&>(*animator).isInitialize());
    // The vector manager's release leaves its layers both filed and enabled, unlike the styles and
    // animators just checked.
    ASSERT_EQ(ownVectors.getLayers().count("own-layer"), 1u);
    EXPECT_TRUE(dynamic_cast<VectorLayer&>(*layer).isEnable());
    // The layer goes with its owner's table: the test takes it out first.
    dynamic_cast<VectorLayer&>(*layer).release();

    MapDimScreenManager ownDims(&engine(), view.get());
    ownDims.initialize();
    auto const dimStyle = std::dynamic_pointer_cast<PolygonStyle>(
        ownDims.addPolygonStyle(PolygonStyleDatas{"own", {shape::polygonEntry(0, shape::kRed)}}));
    auto const dimAnimator = ownDims.addCircleWaveAnimator(wave);
    auto const ownLayer = ownDims.getLayer();
    ownDims.release();
    EXPECT_TRUE(ownDims.getAnimators().empty());
    EXPECT_TRUE(ownDims.getPolygonStyles().empty());
    EXPECT_FALSE(ownDims.getStylesSet());
    EXPECT_FALSE(dimStyle->isInitialize());
    EXPECT_FALSE(dynamic_cast<app::api::IApiObject&>(*dimAnimator).isInitialize());
    // The dim-screen manager differs from the vector manager here: it still answers the same layer
    // after release, but that layer has been released with it.
    EXPECT_EQ(ownDims.getLayer(), ownLayer);
    EXPECT_FALSE(ownLayer->isInitialize());
    // The rectangle's id is a constant, so the view's dimming and the one just released use the
    // same id in one scene. Releasing one must not take out the other.
    EXPECT_TRUE(inScene(DimScreenLayer::kRectangleLayerId)) << "the view's own dimming is untouched";
}

// On the drawn frame: a white square in the top shape pass, a red highlight
// in its middle, and the dimming over both.
TEST_F(ShapeManagerTest, DimmingDarkensTheMapButNotItsHighlights) {
    using shape::Rgb;
    auto const at = shape::rgbAt;
    // A tolerance of 3 per channel absorbs rounding. The levels tested, 255, 159 and 127, lie at
    // least 32 apart, so no colour can match two of them.
    auto const grey = [](Rgb c, int level) {
        return std::abs(c.r - level) <= 3 && std::abs(c.g - level) <= 3 && std::abs(c.b - level) <= 3;
    };
    // Tight enough to notice dimming: pure red under the default colour would fall to about 159,
    // far below 247.
    auto const red = [](Rgb c) { return c.r > 247 && c.g < 8 && c.b < 8; };

    auto const site = fixtures::mapSampleSite();
    // Map distance covered by one pixel. Sizes multiplied by it are in pixels, so the sheet is
    // about 120 pixels wide and the highlight about 30.
    double const m = view->getDistancePerPixel();
    auto const screen = [&](double x, double y) {
        auto const s = view->project({x, y, 0});
        return Vector2d{s.x, s.y};
    };
    double const cx = site.centre.x;
    double const cy = site.centre.y;
    auto const white = vectors->addPolygonStyle(PolygonStyleDatas{"white", {shape::polygonEntry(0, 0xFFFFFFFFu)}});
    auto const top = vectors->addLayer({"under-the-dimming", 1, 3});
    auto const sheet = top->addPolygon(polygon("sheet", square(cx, cy, 60 * m), white), nullptr);
    sheet->show();
    auto const redStyle = dims->addPolygonStyle(PolygonStyleDatas{"red", {shape::polygonEntry(0, shape::kRed)}});
    auto const highlight = dim->addPolygon(polygon("spot", square(cx, cy, 15 * m), redStyle), nullptr);
    highlight->show();

    // 40 pixels from the centre is inside the sheet, which reaches 60, and outside the highlight,
    // which reaches 15. The centre lies in both.
    Vector2d const paper = screen(cx + 40 * m, cy);
    Vector2d const spot = screen(cx, cy);
    std::string const framePath = std::string(VARMO_TEST_OUTPUT_DIR) + "/DimScreenPixels.png";
    std::shared_ptr<image::ImageData> frame;
    // A change may take several frames to appear, so the test is tried on successive frames and
    // not on the next one alone.
    auto const shows = [&](std::function<bool(image::ImageData const&)> const& test) {
        return shape::framesUntilDrawn(*harness, frame, test);
    };
    // Switched off: white paper, and the highlight is not drawn.
    ASSERT_TRUE(shows([&](auto const& f) { return grey(at(f, paper), 255) && grey(at(f, spot), 255); }))
        << harness->writeFrame(framePath);

    dim->setVisible(true);
    // 0x60 is 96, so white under the black rectangle becomes 255 * (1 - 96 / 255) = 159.
    EXPECT_TRUE(shows([&](auto const& f) { return grey(at(f, paper), 159) && red(at(f, spot)); }))
        << "0x00000060 over white; the highlight undimmed: " << harness->writeFrame(framePath);

    dim->setDimColor(image::Color(0x00000080u));
    // 0x80 is 128, which leaves 255 - 128 = 127. The colour is changed while the dimming is
    // showing, so this also checks that a visible rectangle takes the new one.
    EXPECT_TRUE(shows([&](auto const& f) { return grey(at(f, paper), 127) && red(at(f, spot)); }))
        << harness->writeFrame(framePath);

    dim->setVisible(false);
    // The same picture as before switching on: hiding the dimming hides the highlight too, so the
    // centre shows the white sheet again.
    EXPECT_TRUE(shows([&](auto const& f) { return grey(at(f, paper), 255) && grey(at(f, spot), 255); }))
        << harness->writeFrame(framePath);
    // Removing the layer releases the sheet with it. The highlight is left to TearDown, where
    // clearAllShapes releases it.
    vectors->removeLayer("under-the-dimming");
    vectors->removePolygonStyle("white");
    dims->removePolygonStyle("red");
}

}  // namespace
}  // namespace varmo::test::shape_managers
