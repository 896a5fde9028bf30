// Label layers and wave texts on the configured map view of the real engine:
// labels built on its background worker and enabled by their layer's
// completions, handed to placement with the map's own labels, and drawn on
// Mesa.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "DataPaths.h"
#include "app/api/MapViewSuite.h"
#include "graphics/gles/GlesTestSupport.h"
#include "support/LogCapture.h"
#include "varmo/app/api/label/API_PointLabel.h"
#include "varmo/app/api/label/API_PolylineLabel.h"
#include "varmo/app/api/label/LabelGroup.h"
#include "varmo/app/api/label/component/PolylineLabelComponents.h"
#include "varmo/app/api/label/style/PointLabelStyle.h"
#include "varmo/app/api/label/style/PolylineLabelStyle.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/geometry/label/IIcon.h"
#include "varmo/geometry/label/IPointLabel.h"
#include "varmo/geometry/label/IPolylineLabel.h"
#include "varmo/geometry/label/IText.h"
#include "varmo/geometry/label/policy/LabelPolicy.h"
#include "varmo/geometry/label/policy/deployment/ILabelDeployer.h"
#include "varmo/image/ImageData.h"
#include "varmo/physics/chunk/ILabelChunk.h"
#include "varmo/scene/label/ILabelManager.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"

namespace varmo::test::api {
namespace {

using app::api::label::API_PointLabel;
using app::api::label::API_PolylineLabel;
using app::api::label::ILabelGroup;
using app::api::label::LabelGroup;
using app::api::label::LabelGroupData;
using app::api::label::PointLabelData;
using app::api::label::PolylineLabelData;
using app::api::label::TextLineData;
using app::api::label::component::PerLevelPolylineLabelComponents;
using app::api::label::component::PolylineLabelComponents;
using app::api::label::style::IPointLabelStyle;
using app::api::label::style::IPolylineLabelStyle;
using Vector3 = math::algebra::Vector3T<double, double>;

// Turning the layer's data into a policy carries over id, competition settings, order and z-order,
// while the collection type, the clickable flag and the second-group flag are not set in the data
// here and have to come out as fixed values.
TEST(LabelGroupData, BecomesTheClickableHandedInPolicyOfTheLayer) {
    LabelGroupData data;
    data.id = "shops";
    data.competitionType = 3;
    data.competitionUnit = 1;
    data.orderType = 1;
    data.zOrder = 4321;
    auto const policy = data.toGeometry();
    EXPECT_EQ(policy.name, "shops");
    EXPECT_EQ(policy.competitionType, 3);
    EXPECT_EQ(policy.competitionUnit, 1);
    EXPECT_EQ(policy.collectionType, 1) << "labels are handed in, not collected from tiles";
    EXPECT_EQ(policy.sorterType, 1);
    EXPECT_EQ(policy.zOrder, 4321);
    EXPECT_TRUE(policy.clickable);
    EXPECT_FALSE(policy.secondGroup);
    // Without a z-order the data yields 10001, the same value that the fixture's layer() uses as
    // its default argument, so the z-orders 10000 and 10002 used further down lie on either side
    // of it.
    EXPECT_EQ(LabelGroupData{}.toGeometry().zOrder, 10001);
}

// The colour is packed with the first channel in the top byte, as drawnIn unpacks it further down:
// 0x2060A0FF gives 0x20, 0x60, 0xA0 and a full last channel.
std::shared_ptr<image::ImageData> filledSquare(unsigned size, std::uint32_t rgba) {
    auto image = std::make_shared<image::ImageData>(size, size, image::PixelFormat::RGBA8888);
    image->fillColor(image::Color(rgba));
    return image;
}

// Counts its calls and notes the order of completions in a shared journal.
struct Completions {
    // The callback copies the name but keeps a plain pointer to this object, so the object has to
    // outlive every callback that may still run. Make one callback per operation under its own
    // name, or count() cannot tell the operations apart.
    ILabelGroup::Completion make(std::string const& name) {
        return std::make_shared<std::function<void()>>([this, name] { order.push_back(name); });
    }
    // A name that has not completed gives 0, which is how tests show that a completion was not
    // called.
    std::size_t count(std::string const& name) const {
        return static_cast<std::size_t>(std::count(order.begin(), order.end(), name));
    }
    // One entry per call, in call order, so the same list answers both how often something
    // completed and what completed first.
    std::vector<std::string> order;
};

// A difference of up to 24 per channel counts as the same colour, which absorbs blending and
// rounding: 32 against 56 is alike, 32 against 57 is not. The fourth channel is not compared.
bool unlike(gles::Rgba const& p, gles::Rgba const& q) {
    return std::abs(p[0] - q[0]) > 24 || std::abs(p[1] - q[1]) > 24 || std::abs(p[2] - q[2]) > 24;
}

// A screen rectangle, ends included.
struct Box {
    // Since both ends count, {16, 8, 240, 32} is 225 by 25 pixels, and loops over a box must use
    // <= on both axes.
    int x0, y0, x1, y1;
};

// Pixels of `box` (the whole frame by default) whose colour differs from
// `colour` by more than a little in some channel.
int pixelsUnlike(image::ImageData const& a, gles::Rgba const& colour,
                 Box const& box = {0, 0, int(MapViewHarness::kWidth) - 1, int(MapViewHarness::kHeight) - 1}) {
    int differing = 0;
    for (int y = box.y0; y <= box.y1; ++y) {
        for (int x = box.x0; x <= box.x1; ++x) {
            // The bool adds 1 for a pixel that differs and 0 otherwise.
            differing += unlike(gles::pixelAt(a, x, y), colour);
        }
    }
    return differing;
}

// The fixture builds layers and styles directly on the engine and view of the suite and records
// each one, so that a test can return early from a failed ASSERT and still have everything
// released in TearDown. The remaining helpers either drive frames or run a single hand-over by
// hand and count what arrives in the policy.
class LabelLayerOnMapView : public MapViewSuite {
protected:
    // The order matters: a layer leaves the manager before it is released, styles go after the
    // layers whose labels use them, and the last frame runs before the suite's own teardown, while
    // harness and view are still there.
    void TearDown() override {
        for (auto const& layer : layers) {
            // A non-empty list means layer() has already gone through the view, so asking it for
            // the manager is valid here; the manager itself may still be null.
            if (labelManager()) {
                labelManager()->removeLabelLayer(layer->getId());
            }
            layer->release();
        }
        layers.clear();
        for (auto const& style : styles) {
            style->release();
        }
        // A test whose set-up stopped early may have no harness or view, and then there is nothing
        // to draw a last frame with.
        if (harness && view) {
            harness->frame();
        }
        MapViewSuite::TearDown();
    }

    std::shared_ptr<scene::label::ILabelManager> labelManager() const {
        return view->getGeometryManager()->getLabelManager();
    }

    // Made, initialised, registered and enabled as the label manager does.
    std::shared_ptr<LabelGroup> layer(std::string const& id, std::int32_t competitionType = 0,
                                      std::int32_t zOrder = 10001) {
        LabelGroupData data;
        data.id = id;
        data.competitionType = competitionType;
        data.zOrder = zOrder;
        // The layer gets plain pointers to the engine and the view and so does not keep them
        // alive; it has to be released before either goes away.
        auto const made = std::make_shared<LabelGroup>(&engine(), view.get(), data);
        made->initialize();
        labelManager()->addLabelLayer(id, made);
        made->enable();
        // Recording the layer is what gets it unregistered and released in TearDown; a layer made
        // some other way would have to do both itself.
        layers.push_back(made);
        return made;
    }

    std::shared_ptr<IPointLabelStyle> poiStyle(std::uint32_t rgba, unsigned size = 20) {
        app::api::label::style::PointLabelStyleDatas datas;
        datas.id = "poi";
        app::api::label::style::PointLabelStyleData entry;
        entry.style.iconStyle.symbol = filledSquare(size, rgba);
        // One text line style with default values. Only the Mesa test gives its POIs text lines;
        // the other POIs are icons alone.
        entry.style.textStyle.textLineStyles.emplace_back();
        datas.datas.push_back(entry);
        auto const made = std::make_shared<app::api::label::style::PointLabelStyle>(&engine(), view.get(), datas);
        made->initialize();
        styles.push_back(made);
        return made;
    }

    // The class the label manager picks: one entry at level 0 is fixed,
    // anything else per level.
    std::shared_ptr<IPolylineLabelStyle> waveStyle(std::vector<int> const& levels, std::int32_t fontSize = 14) {
        app::api::label::style::PolylineLabelStyleDatas datas;
        datas.id = "wave";
        for (int level : levels) {
            app::api::label::style::PolylineLabelStyleData entry;
            entry.level = level;
            entry.style.textLineStyle.fontColor = image::Color(0x000000FFu);
            entry.style.textLineStyle.strokeThickness = 2;
            entry.style.textLineStyle.fontSize = fontSize;
            datas.datas.push_back(entry);
        }
        std::shared_ptr<app::api::IApiObject> made;
        // The choice depends on the level as well as the count: {0} makes the fixed class, while
        // {12} and {12, 15} both make the per-level one.
        if (levels.size() == 1 && levels.front() == 0) {
            made = std::make_shared<app::api::label::style::PolylineLabelStyle>(&engine(), view.get(), datas);
        } else {
            made = std::make_shared<app::api::label::style::PerLevelPolylineLabelStyle>(&engine(), view.get(), datas);
        }
        made->initialize();
        styles.push_back(made);
        // The two classes are held through their common base so that one variable and one list can
        // take either; the cast then recovers the style interface, and would give null for a class
        // that lacks it.
        return std::dynamic_pointer_cast<IPolylineLabelStyle>(made);
    }

    // Rank and text lines stay at their defaults; the Mesa test fills them in on the returned
    // copy.
    PointLabelData poi(std::string const& id, Vector3 const& at, std::shared_ptr<IPointLabelStyle> const& style) {
        PointLabelData data;
        data.id = id;
        data.position = at;
        data.style = style;
        return data;
    }

    // A horizontal line across the middle of the view.
    PolylineLabelData wave(std::string const& id, std::shared_ptr<IPolylineLabelStyle> const& style,
                           std::string const& text = "Wave text") {
        PolylineLabelData data;
        data.id = id;
        data.style = style;
        // The rank comes back as the score of the drawn record, where a later test expects the
        // same 7.
        data.rank = 7;
        data.text.text = text;
        // The line is 220 pixels long at the level shown when this is called. Its points are
        // stored in map units, so its length on screen changes if the view changes level
        // afterwards.
        double const m = metresPerPixel();
        data.points = {{home.x - 110.0 * m, home.y, 0.0}, {home.x + 110.0 * m, home.y, 0.0}};
        return data;
    }

    // Measured by projecting two points 1000 units apart in x: if they land 50 pixels apart, the
    // result is 20. The value holds for the current level only, and the two points must not fall
    // on the same pixel column, or the division has a zero divisor.
    double metresPerPixel() const {
        auto const a = view->project2d({home.x, home.y, 0.0});
        auto const b = view->project2d({home.x + 1000.0, home.y, 0.0});
        return 1000.0 / static_cast<double>(std::abs(b.x - a.x));
    }

    int currentLevel() const { return view->getSceneManager()->getTerrain()->getTileSystem()->getCurrentLevel(); }
    // The frame comes before the check because the tile system's level is read after the view has
    // been drawn at its new position. A failed ASSERT leaves this helper only, so the calling test
    // carries on with the failure recorded.
    void lookAtLevel(int level) {
        harness->lookAt(*view, home.x, home.y, level);
        harness->frame();
        ASSERT_EQ(currentLevel(), level);
    }

    // The limit is one minute of time, with the frame count left open, because labels are built on
    // a background worker and the number of frames drawn meanwhile says nothing about its
    // progress. Callers must check the result, since false means the condition was not met.
    bool framesUntil(std::function<bool()> const& done) {
        return harness->framesUntil(done, std::numeric_limits<int>::max(), std::chrono::minutes(1));
    }
    // Frames until the engine no longer asks for one: what an operation asks
    // for afterwards is its own.
    void settle() { ASSERT_TRUE(harness->framesUntil([] { return !engine().getNeedDrawing(); }, 200)); }

    // The tests need the concrete class for state such as isEnable() and getComponents(). The cast
    // gives null for a label of another class.
    static std::shared_ptr<API_PointLabel> asPoi(std::shared_ptr<app::api::label::IPointLabel> const& label) {
        return std::dynamic_pointer_cast<API_PointLabel>(label);
    }
    static std::shared_ptr<API_PolylineLabel> asWave(std::shared_ptr<app::api::label::IPolylineLabel> const& label) {
        return std::dynamic_pointer_cast<API_PolylineLabel>(label);
    }
    // Casting to a reference throws std::bad_cast if the layer's policy is of another class, so a
    // wrong type ends the test instead of giving a null pointer to follow.
    static geometry::label::policy::LabelPolicy& policyOf(LabelGroup const& group) {
        return dynamic_cast<geometry::label::policy::LabelPolicy&>(*group.getInternalPolicy());
    }
    // What one hand-over of the layer gives its policy.
    static std::size_t handedOver(LabelGroup& group) {
        // The policy is emptied first because ordinary frames hand over to it as well, and their
        // labels would be counted again. It keeps the labels of this call afterwards.
        auto& policy = policyOf(group);
        policy.clearAllLabels();
        group.extractVisibleLables(nullptr);
        return policy.getLabels().size();
    }
    // The wave text's hand-over at `level`, whatever the view shows.
    static std::size_t handedAt(LabelGroup& group, API_PolylineLabel& label, int level) {
        // This calls the label directly and goes around the layer, so the layer's visibility has
        // no say in it and the result is 0 or 1.
        auto& policy = policyOf(group);
        policy.clearAllLabels();
        label.extractLabel(&policy, level);
        return policy.getLabels().size();
    }

    std::vector<std::shared_ptr<LabelGroup>> layers;
    // Held through the common base so that POI styles and both kinds of wave style share one list.
    std::vector<std::shared_ptr<app::api::IApiObject>> styles;
};

// POIs and wave texts share one set of ids within a layer. The test tries each kind against an id
// held by the other, and a batch that repeats an id within itself.
TEST_F(LabelLayerOnMapView, TakenIdsAreWarnedAboutAndAnswerWhatHoldsThem) {
    auto const group = layer("ids");
    Completions done;
    auto const waveText = asWave(group->addPolylineLabel(wave("shared", waveStyle({0})), done.make("wave")));
    LogCapture log;

    auto const poiOverWave = group->addLabel(poi("shared", home, poiStyle(0xFF0000FFu)), done.make("poi"));
    EXPECT_EQ(log.count("A point label with the same ID( shared ) already exists."), 1u);
    // An id that nothing holds gives the same object, so comparing the two identifies it without
    // knowing how it is made.
    EXPECT_EQ(poiOverWave, group->getLabel("absent")) << "the stand-in POI";
    EXPECT_EQ(group->getPolylineLabel("shared"), waveText) << "the wave text is untouched";
    EXPECT_TRUE(group->getPointLabels().empty());

    log.clear();
    auto const style = poiStyle(0x00FF00FFu);
    // Three entries, two answers: the first "p" is added, the second finds it held, logs the
    // warning and answers with the same label, and "shared" belongs to the wave text and is left
    // out.
    auto const batch = group->addLabels({poi("p", home, style), poi("p", home, style), poi("shared", home, style)},
                                        done.make("batch"));
    ASSERT_EQ(batch.size(), 2u) << "the wave text's id adds nothing";
    EXPECT_EQ(batch[0], batch[1]);
    EXPECT_EQ(log.count("A point label with the same ID( p ) already exists."), 1u);
    EXPECT_EQ(group->getPointLabels().size(), 1u);
    EXPECT_EQ(group->getLabelIds(), (std::set<std::string>{"p", "shared"}));

    // A batch of ids that are all taken still completes, once.
    auto const again = group->addLabels({poi("p", home, style)}, done.make("taken batch"));
    EXPECT_EQ(again, std::vector<std::shared_ptr<app::api::label::IPointLabel>>{batch[0]});
    ASSERT_TRUE(framesUntil([&] { return done.count("taken batch") == 1 && done.count("batch") == 1; }));
    // A second call of the completion would come in a later frame, so a few more are drawn before
    // the count is held to exactly one.
    for (int i = 0; i < 5; ++i) {
        harness->frame();
    }
    EXPECT_EQ(done.count("taken batch"), 1u);
    EXPECT_EQ(done.count("poi"), 0u) << "a refused add calls no completion";
    EXPECT_TRUE(asPoi(batch[0])->isEnable());

    log.clear();
    auto const waveOverPoi = group->addPolylineLabel(wave("p", waveStyle({0})), done.make("wave over poi"));
    EXPECT_EQ(log.count("A polyline label with the same ID( p ) already exists."), 1u);
    EXPECT_EQ(waveOverPoi, group->getPolylineLabel("absent"));
}

TEST_F(LabelLayerOnMapView, RemovesCompleteAtOnceAndAskForAFrameWhetherTheIdIsHeldOrNot) {
    auto const group = layer("removes");
    Completions done;
    group->addLabel(poi("p", home, poiStyle(0xFF0000FFu)), nullptr);
    group->addPolylineLabel(wave("w", waveStyle({0})), nullptr);
    // The POI must be enabled first, so that its row below removes a finished label and not one
    // still being built.
    ASSERT_TRUE(framesUntil([&] { return asPoi(group->getLabel("p"))->isEnable(); }));
    struct Case {
        char const* name;
        std::function<void()> remove;
    };
    // The rows run in order and share one layer: "p" and "w" are still held when their own rows
    // come, and the layer is empty after the last. The name serves as trace text and as completion
    // name at once. Each lambda refers to the test's locals, so the table must not outlive them.
    std::vector<Case> const cases{
        {"absent POI", [&] { group->removeLabel("absent", done.make("absent POI")); }},
        {"held POI", [&] { group->removeLabels({"p", "absent"}, done.make("held POI")); }},
        {"absent wave text", [&] { group->removePolylineLabel("nope", done.make("absent wave text")); }},
        {"held wave text", [&] { group->removePolylineLabels({"w"}, done.make("held wave text")); }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The request for a frame must be down before the remove, or the check after it would pass
        // on a request left by an earlier row.
        settle();
        c.remove();
        // No frame is drawn between the remove and this check, so the completion has to run inside
        // the call itself.
        EXPECT_EQ(done.count(c.name), 1u);
        EXPECT_TRUE(engine().getNeedDrawing());
    }
    EXPECT_TRUE(group->getLabelIds().empty());
    EXPECT_TRUE(group->getPointLabels().empty());
    EXPECT_TRUE(group->getPolylineLabels().empty());
}

TEST_F(LabelLayerOnMapView, BuildsOutrunByRemovesAndClearsReleaseTheirLabels) {
    auto const group = layer("races");
    auto const other = layer("control");
    auto const style = poiStyle(0xFF0000FFu);
    Completions done;

    // Removed before its build completes: the completion releases it and
    // still calls the caller, after the remove's completion.
    auto const removed = asPoi(group->addLabel(poi("gone", home, style), done.make("add gone")));
    // No frame has been drawn since the add, so its completion is still outstanding at this point.
    group->removeLabel("gone", done.make("remove gone"));

    // Re-added under its id before the first build finished.
    auto const first = asPoi(group->addLabel(poi("again", home, style), done.make("add first")));
    group->removeLabel("again", nullptr);
    // Two builds are now under way for one id. When the first one ends it must neither enable its
    // own label nor disturb the second, which "again" has to answer with.
    auto const second = asPoi(group->addLabel(poi("again", home, style), done.make("add second")));

    ASSERT_TRUE(framesUntil([&] { return done.count("add gone") == 1 && done.count("add second") == 1; }));
    // The remove completes inside its call, and so comes ahead of every add completion, which
    // needs a finished build.
    EXPECT_EQ(done.order.front(), "remove gone");
    EXPECT_FALSE(removed->isEnable());
    EXPECT_FALSE(removed->isInitialize()) << "released";
    EXPECT_FALSE(first->isInitialize()) << "released";
    EXPECT_TRUE(second->isEnable());
    EXPECT_EQ(group->getLabel("again"), second);

    // Cleared right after the add: that build's completion never runs. The
    // control layer's later build shows when it would have.
    auto const cleared = asPoi(group->addLabel(poi("cleared", home, style), done.make("add cleared")));
    group->clearAllLabels();
    // The control goes on another layer with the same style, so that it is unaffected by the clear
    // and takes the same path as the build it is compared with.
    other->addLabel(poi("control", home, style), done.make("control"));
    ASSERT_TRUE(framesUntil([&] { return done.count("control") == 1; }));
    harness->frame();
    EXPECT_EQ(done.count("add cleared"), 0u);
    EXPECT_FALSE(cleared->isEnable());
    EXPECT_FALSE(second->isInitialize()) << "cleared with the layer's labels";
    EXPECT_TRUE(group->getLabelIds().empty());
}

// Visibility exists twice: on the layer and on each label. A label is handed over only when both
// allow it, and changing the layer's flag must leave the labels' own flags alone.
TEST_F(LabelLayerOnMapView, AHiddenLayerHandsNothingOverAndItsLabelsKeepTheirShownState) {
    auto const group = layer("visibility");
    auto const style = poiStyle(0xFF0000FFu);
    group->addLabels({poi("a", home, style), poi("b", home, style)}, nullptr);
    group->addPolylineLabel(wave("w", waveStyle({0})), nullptr);
    ASSERT_TRUE(framesUntil([&] { return asWave(group->getPolylineLabel("w"))->isEnable(); }));
    group->showAllLabels();
    group->showAllPolylineLabels();
    // Two POIs and one wave text.
    EXPECT_EQ(handedOver(*group), 3u);

    group->setVisible(false);
    EXPECT_FALSE(group->isVisible());
    EXPECT_EQ(handedOver(*group), 0u);
    EXPECT_TRUE(group->getLabel("a")->isShow());
    EXPECT_TRUE(group->getPolylineLabel("w")->isShow());

    // This hides the POIs only; wave texts have their own pair of calls. It is done while the
    // layer is hidden, so the count after showing the layer again proves that the change was kept:
    // 3 - 2 = 1.
    group->hideAllLabels();
    group->setVisible(true);
    EXPECT_EQ(handedOver(*group), 1u) << "the wave text alone is still shown";

    // What is handed over follows the tables from the next frame on.
    group->showAllLabels();
    group->removeLabel("a", nullptr);
    // From three shown labels, removing "a" leaves "b" and the wave text, removing "w" leaves "b",
    // and the clear leaves none.
    EXPECT_EQ(handedOver(*group), 2u);
    group->removePolylineLabel("w", nullptr);
    EXPECT_EQ(handedOver(*group), 1u);
    group->clearAllLabels();
    EXPECT_EQ(handedOver(*group), 0u);
}

// Two layers that compete with every other one, each with a POI on the same
// spot: the higher z-order takes it, from the next placement after a change.
TEST_F(LabelLayerOnMapView, ZOrderDecidesWhoTakesTheSpotFromTheNextPlacementWithoutAskingForAFrame) {
    auto const low = layer("low", 1, 10000);
    auto const high = layer("high", 1, 10002);
    for (auto const& group : {low, high}) {
        group->addLabel(poi(group->getId() + "-poi", home, poiStyle(0x2060A0FFu)), nullptr);
        group->showAllLabels();
    }
    ASSERT_TRUE(framesUntil([&] {
        return asPoi(low->getLabel("low-poi"))->isEnable() && asPoi(high->getLabel("high-poi"))->isEnable();
    }));
    // Counts the labels of this layer whose icon the last placement accepted, as opposed to those
    // merely handed over.
    auto const placed = [](LabelGroup const& group) {
        return policyOf(group).getDeployer()->getIconRenderableLabels().size();
    };
    ASSERT_TRUE(framesUntil([&] {
        // Asking for a frame on each check keeps the engine drawing, and so placing, until the
        // expected state is reached.
        engine().needDrawing();
        return placed(*high) == 1;
    }));
    EXPECT_EQ(placed(*low), 0u);

    // The earlier requests have to run out first; otherwise the check that a z-order change asks
    // for no frame would see an old request.
    settle();
    // 10003 now beats the other layer's 10002, so the same spot must change hands in the single
    // frame drawn below.
    low->setZOrder(10003);
    EXPECT_EQ(low->getZOrder(), 10003);
    EXPECT_FALSE(engine().getNeedDrawing());
    engine().needDrawing();
    harness->frame();
    EXPECT_EQ(placed(*low), 1u);
    EXPECT_EQ(placed(*high), 0u);
}

TEST_F(LabelLayerOnMapView, WaveTextIsHandedOverOnlyWhenShownAndFromItsFirstEntrysLevel) {
    auto const group = layer("waves");
    struct Case {
        char const* name;
        std::vector<int> levels;
        bool single;
        int minLevel;
    };
    // The second row is the one to remember: a lone entry at level 12 still gets the single-entry
    // components with minimum level 0, so it is handed over below level 12 too. With two entries
    // the first one's level becomes the lower limit.
    std::vector<Case> const cases{
        {"one entry at level 0", {0}, true, 0},
        {"one entry at level 12", {12}, true, 0},
        {"entries at 12 and 15", {12, 15}, false, 12},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const label = asWave(group->addPolylineLabel(wave(c.name, waveStyle(c.levels)), nullptr));
        ASSERT_TRUE(framesUntil([&] { return label->isEnable(); }));
        // The cast tells the two component classes apart: it succeeds for the single-entry class
        // and gives null for the per-level one.
        EXPECT_EQ(dynamic_cast<PolylineLabelComponents*>(label->getComponents().get()) != nullptr, c.single);
        EXPECT_EQ(label->getComponents()->getMinLevel(), c.minLevel);
        EXPECT_FALSE(label->isShow());
        EXPECT_EQ(handedAt(*group, *label, 14), 0u) << "not shown yet";
        label->show();
        // For {12, 15} the four hand-overs at levels 1, 11, 12 and 20 give 0, 0, 1, 1; for both
        // other rows they give 1 each time.
        EXPECT_EQ(handedAt(*group, *label, 1), c.minLevel <= 1 ? 1u : 0u);
        EXPECT_EQ(handedAt(*group, *label, 11), c.minLevel <= 11 ? 1u : 0u);
        EXPECT_EQ(handedAt(*group, *label, 12), 1u);
        EXPECT_EQ(handedAt(*group, *label, 20), 1u);
    }

    // The drawn record: ids, score, the text and the layer.
    auto const& drawn = asWave(group->getPolylineLabel("entries at 12 and 15"))->getComponents()->getLabel();
    EXPECT_EQ(drawn->getData().id, "entries at 12 and 15");
    EXPECT_EQ(drawn->getData().name, "Wave text");
    // The record's type is the id of the layer, and its score is the rank that wave() sets.
    EXPECT_EQ(drawn->getData().type, "waves");
    EXPECT_EQ(drawn->getData().score, 7);
}

TEST_F(LabelLayerOnMapView, CrossingAnEntryBoundaryRebindsTheWaveTextOnce) {
    auto const group = layer("boundary");
    // Starting at level 11 puts the view in the range of the first entry, from 5 up to 11, one
    // step below the boundary at 12.
    lookAtLevel(11);
    auto const label = asWave(group->addPolylineLabel(wave("w", waveStyle({5, 12}, 12)), nullptr));
    ASSERT_TRUE(framesUntil([&] { return label->isEnable(); }));
    label->show();
    auto const* components = dynamic_cast<PerLevelPolylineLabelComponents*>(label->getComponents().get());
    ASSERT_NE(components, nullptr);
    auto const& drawn = components->getLabel();
    // A re-bind replaces the drawn image; a marker image shows whether the
    // frames of the view (which hand the layer over) did one.
    auto const marker = filledSquare(2, 0xFFFFFFFFu);
    // The marker is planted before the frames and looked for after them. If it is still there, no
    // bind took place. A false result therefore leaves the marker as the drawn image, and each
    // call has to plant it anew.
    auto const rebound = [&](std::function<void()> const& frames) {
        drawn->getIcon().setImage(marker);
        frames();
        return drawn->getIcon().getImage() != marker;
    };
    auto const oneFrame = [&] {
        engine().needDrawing();
        harness->frame();
    };
    // The first bind happens in a frame after the label is shown. It has to be over before the
    // marker is used, or it would be taken for a re-bind.
    ASSERT_TRUE(framesUntil([&] {
        engine().needDrawing();
        return components->getBoundIndex() == 0;
    }));
    EXPECT_FALSE(rebound(oneFrame)) << "same entry: no re-bind";

    EXPECT_TRUE(rebound([&] { lookAtLevel(12); })) << "the level-12 entry is bound";
    EXPECT_EQ(components->getBoundIndex(), 1);
    // The image must be the one built for the second entry, which shows that the bind took the
    // right result and not merely a new one.
    EXPECT_EQ(drawn->getIcon().getImage(), components->getStyleResults()[1].horizontalImage);
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_FALSE(rebound(oneFrame)) << "frame " << frame;
    }
    lookAtLevel(14);
}

TEST_F(LabelLayerOnMapView, ChangesWhileHiddenOrDisabled) {
    auto const group = layer("changes");
    auto const label = asWave(group->addPolylineLabel(wave("w", waveStyle({0})), nullptr));
    ASSERT_TRUE(framesUntil([&] { return label->isEnable(); }));

    // Hidden: it stays hidden, the swap plays no entrance, and the record
    // holds the new text and style.
    auto const next = waveStyle({0}, 18);
    // Holding the old components keeps them alive after the swap. That makes the pointer
    // comparison below reliable and allows the check that their drawn label has been let go.
    auto const before = label->getComponents();
    label->changeTextAndStyle(TextLineData{"New text", 0}, next);
    // The change is built in the background like a first build, so the new look shows up as a
    // different components object some frames later.
    ASSERT_TRUE(framesUntil([&] { return label->getComponents() != before; }));
    EXPECT_TRUE(label->isEnable());
    EXPECT_FALSE(label->isShow());
    EXPECT_FALSE(label->getComponents()->getLabel()->isEntrance());
    EXPECT_FALSE(before->getLabel()) << "the old look is released";
    EXPECT_EQ(label->getLabelData().text.text, "New text");
    EXPECT_EQ(label->getLabelData().style, next);
    EXPECT_EQ(label->getComponents()->getLabel()->getData().name, "New text");
    EXPECT_EQ(handedAt(*group, *label, 14), 0u);
    label->show();
    EXPECT_EQ(handedAt(*group, *label, 14), 1u);

    // Disabled: only the last of several changes is built, at enable.
    label->disable();
    // Taken after the disable as a baseline, so that the three changes and the enable can be
    // counted on their own.
    auto const requests = label->getComponentInitializer().getRequestCount();
    for (char const* text : {"one", "two", "three"}) {
        label->changeTextAndStyle(TextLineData{text, 0}, next);
    }
    // While the label is disabled the changes are held back, and its data still gives the text of
    // the last look that was built.
    EXPECT_EQ(label->getLabelData().text.text, "New text");
    auto const disabledLook = label->getComponents();
    label->enable();
    ASSERT_TRUE(framesUntil([&] { return label->getComponents() != disabledLook; }));
    // Builds for "one" or "two" would show up late, so more frames pass before exactly one new
    // request is confirmed.
    for (int i = 0; i < 5; ++i) {
        harness->frame();
    }
    EXPECT_EQ(label->getComponentInitializer().getRequestCount(), requests + 1);
    EXPECT_EQ(label->getLabelData().text.text, "three");
    EXPECT_EQ(label->getComponents()->getLabel()->getData().name, "three");
}

TEST_F(LabelLayerOnMapView, AWaveTextWithoutADrawnLabelStaysDisabled) {
    auto const group = layer("broken");
    auto data = wave("one point", waveStyle({0}));
    // A single point makes no line, so the build ends without a drawn label. The add still
    // completes, and show() afterwards must not get anything handed over.
    data.points.resize(1);
    Completions done;
    auto const label = asWave(group->addPolylineLabel(data, done.make("add")));
    ASSERT_TRUE(framesUntil([&] { return done.count("add") == 1; }));
    EXPECT_FALSE(label->getComponents()->getLabel());
    EXPECT_FALSE(label->isEnable());
    label->show();
    EXPECT_EQ(handedAt(*group, *label, 14), 0u);
}

// On Mesa: 50 POIs packed closer than they are wide, with DejaVu text, and a
// wave text, on plain ground of the map, in a layer that competes with every
// policy. What is placed is drawn at its map position and overlaps nothing
// else placed; the hidden layer leaves that ground bare.
TEST_F(LabelLayerOnMapView, PlacedWithTheMapsLabelsWithoutOverlapsAndGoneWhenHidden) {
    // The sample's ground colour, once its area and road are drawn.
    gles::Rgba ground{};
    ASSERT_TRUE(framesUntil([&] {
        engine().needDrawing();
        auto const now = harness->readBack();
        // The top left pixel serves as the ground colour. While the frame is one plain colour the
        // count is 0, so passing 2000 shows that the map's own features have been drawn.
        ground = gles::pixelAt(*now, 0, 0);
        return pixelsUnlike(*now, ground) > 2000;
    }));
    // Map positions of screen pixels: the camera looks straight down.
    auto const centre = view->project2d({home.x, home.y, 0.0});
    double const m = metresPerPixel();
    // Tells whether screen y grows with map y. If it runs the other way the sign is -1, and a
    // pixel 10 below the centre maps to home.y - 10 * m.
    double const ySign = view->project2d({home.x, home.y + 1000.0, 0.0}).y > centre.y ? 1.0 : -1.0;
    auto const mapAt = [&](double x, double y) {
        return Vector3{home.x + (x - centre.x) * m, home.y + (y - centre.y) * m * ySign, 0.0};
    };
    // The ground below the area: POIs from (85, 200), wave text along y = 20.
    Box const poiGround{76, 186, 190, 254};
    // The wave text runs from x 24 to 232 at y 20, which leaves 8 pixels at each end and 12 above
    // and below.
    Box const waveGround{16, 8, 240, 32};
    {
        auto const now = harness->readBack();
        // Both areas must be bare before any label is added, since the end of the test takes a
        // bare area as proof that the labels are gone. The frame in the message is written only if
        // the check fails.
        ASSERT_EQ(pixelsUnlike(*now, ground, poiGround) + pixelsUnlike(*now, ground, waveGround), 0)
            << "the ground is bare; frame written to "
            << harness->writeFrame(std::string(VARMO_TEST_OUTPUT_DIR) + "/LabelLayerGround.png");
    }

    auto const group = layer("mesa", 1);
    // Distinct colours, each channel one of four steps apart.
    auto const colourOf = [](int i) {
        std::uint32_t const steps[4] = {0x20, 0x60, 0xA0, 0xE0};
        // The index is split into base-4 digits, one per channel: 27 gives 3, 2, 1 and so
        // 0xE0A060FF. That makes 64 colours for the 50 POIs, and steps of 64 stay well clear of
        // the tolerance of 24 in unlike().
        return (steps[i % 4] << 24) | (steps[(i / 4) % 4] << 16) | (steps[(i / 16) % 4] << 8) | 0xFFu;
    };
    std::vector<PointLabelData> datas;
    // Ten columns 10 pixels apart and five rows 12 apart, under icons 20 pixels wide: POI 37 sits
    // at (155, 236) and overlaps its neighbours, so placement has to turn some away.
    for (int i = 0; i < 50; ++i) {
        auto data = poi("poi-" + std::to_string(i), mapAt(85 + 10 * (i % 10), 200 + 12 * (i / 10)),
                        poiStyle(colourOf(i)));
        data.texts.lines = {{"P" + std::to_string(i), 0}};
        data.rank = 50 - i;
        datas.push_back(data);
    }
    auto waveData = wave("wave", waveStyle({0}), "Wave text along a line");
    // Replaces the line across the middle of the view, which would run over the map's own
    // features, with one on the bare strip.
    waveData.points = {mapAt(24, 20), mapAt(232, 20)};
    Completions done;
    group->addLabels(datas, done.make("pois"));
    group->addPolylineLabel(waveData, done.make("wave"));
    group->showAllLabels();
    group->showAllPolylineLabels();
    ASSERT_TRUE(framesUntil([&] { return done.count("pois") == 1 && done.count("wave") == 1; }));
    for (auto const& [id, label] : group->getPointLabels()) {
        ASSERT_TRUE(label->isEnable()) << id;
        // Text images must exist for each POI, or the overlap check would pass without any text
        // having taken part.
        ASSERT_FALSE(label->getComponents()->getLabel()->getConstText().getImages().empty()) << "DejaVu text";
    }

    auto const& deployer = *policyOf(*group).getDeployer();
    auto const& waveDrawn = asWave(group->getPolylineLabel("wave"))->getComponents()->getLabel();
    // Looks the label up by id on each call, so it gives the record drawn now.
    auto const drawnOf = [&](int i) { return asPoi(group->getLabel(datas[i].id))->getComponents()->getLabel(); };
    auto const drawnIn = [&](image::ImageData const& frame, int i) {
        auto const p = view->project2d(datas[i].position);
        std::uint32_t const rgba = colourOf(i);
        // Compares the pixel at the POI's own position with its own colour. An icon still fading
        // in, or covered by another one, does not match. The 255 fills the fourth channel, which
        // unlike() does not compare.
        return !unlike(gles::pixelAt(frame, int(p.x), int(p.y)),
                       {int(rgba >> 24), int((rgba >> 16) & 0xff), int((rgba >> 8) & 0xff), 255});
    };
    // Placed POIs by index, once their entrances have played out.
    std::vector<int> placed;
    std::string const shot = std::string(VARMO_TEST_OUTPUT_DIR) + "/LabelLayerPlaced.png";
    bool const drawn = framesUntil([&] {
        engine().needDrawing();
        // The list is rebuilt on each check because placement may differ from frame to frame;
        // without this the indices would pile up.
        placed.clear();
        auto const& icons = deployer.getIconRenderableLabels();
        for (int i = 0; i < 50; ++i) {
            // The deployer lists plain pointers to drawn labels, so membership is a matter of
            // identity, not of id.
            if (std::find(icons.begin(), icons.end(), drawnOf(i).get()) != icons.end()) {
                placed.push_back(i);
            }
        }
        bool const waveThere = std::find(icons.begin(), icons.end(), waveDrawn.get()) != icons.end();
        auto const frame = harness->readBack();
        // The test for an empty list is needed because all_of is true for an empty range, and the
        // wait would end before any POI was placed.
        return waveThere && !placed.empty() &&
               std::all_of(placed.begin(), placed.end(), [&](int i) { return drawnIn(*frame, i); });
    });
    ASSERT_TRUE(drawn) << placed.size() << " placed; frame written to " << harness->writeFrame(shot);
    EXPECT_LT(placed.size(), 50u) << "packed closer than they are wide, some must give way; frame written to "
                                  << harness->writeFrame(shot);
    auto const frame = harness->readBack();
    EXPECT_GT(pixelsUnlike(*frame, ground, waveGround), 20) << "the wave text is drawn; frame written to "
                                                              << harness->writeFrame(shot);

    // No two placed labels collide, by the placement's own test on the boxes
    // of this frame.
    std::vector<physics::label::ILabel*> drawnLabels;
    for (int i : placed) {
        drawnLabels.push_back(drawnOf(i).get());
    }
    drawnLabels.push_back(waveDrawn.get());
    auto const& texts = deployer.getTextRenderableLabels();
    auto const chunksOf = [&texts](physics::label::ILabel* label) {
        // The icon's box is taken for every label, the text's box only if the deployer also placed
        // the text, because a label can be drawn with its icon alone and its text then takes up no
        // room.
        std::vector<std::shared_ptr<physics::chunk::ILabelChunk>> chunks{label->getIcon().getChunk()};
        if (std::find(texts.begin(), texts.end(), label) != texts.end()) {
            chunks.push_back(label->getText().getChunk());
        }
        return chunks;
    };
    for (std::size_t a = 0; a < drawnLabels.size(); ++a) {
        // Starting at a + 1 visits each pair once and keeps a label from being tested against
        // itself: 10 labels make 45 pairs.
        for (std::size_t b = a + 1; b < drawnLabels.size(); ++b) {
            for (auto const& ca : chunksOf(drawnLabels[a])) {
                for (auto const& cb : chunksOf(drawnLabels[b])) {
                    // A label part may have no box, and then there is nothing to collide with.
                    if (ca && cb) {
                        EXPECT_FALSE(ca->compete(*cb)) << drawnLabels[a]->getData().id << " and "
                                                       << drawnLabels[b]->getData().id << "; frame written to "
                                                       << harness->writeFrame(shot);
                    }
                }
            }
        }
    }

    // Hidden: once the exits have played, the ground is bare again.
    group->setVisible(false);
    bool const gone = framesUntil([&] {
        engine().needDrawing();
        auto const now = harness->readBack();
        // Neither count can be negative, so a sum of 0 means that both areas are bare.
        return pixelsUnlike(*now, ground, poiGround) + pixelsUnlike(*now, ground, waveGround) == 0;
    });
    EXPECT_TRUE(gone) << "frame written to "
                      << harness->writeFrame(std::string(VARMO_TEST_OUTPUT_DIR) + "/LabelLayerHidden.png");
    EXPECT_TRUE(group->getLabel("poi-0")->isShow()) << "the labels keep their own state";
}

}  // namespace
}  // namespace varmo::test::api
