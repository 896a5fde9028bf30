// POIs on the configured map view of the real engine: built on its background
// worker, enabled on the render thread as a label layer does it, restyled
// through the engine's background work, and drawn on Mesa.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/api/MapViewSuite.h"
#include "app/api/shape/ShapeTestSupport.h"
#include "graphics/gles/GlesTestSupport.h"
#include "support/TestLabelGroup.h"
#include "varmo/app/AppEngine.h"
#include "varmo/app/api/label/API_Badge.h"
#include "varmo/app/api/label/API_PointLabel.h"
#include "varmo/app/api/label/component/PointLabelComponents.h"
#include "varmo/app/api/label/style/PointLabelStyle.h"
#include "varmo/app/api/shape/Polygon.h"
#include "varmo/app/api/shape/VectorLayer.h"
#include "varmo/math/algebra/EulerAngleT.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/content/IContentManager.h"
#include "varmo/geometry/label/IIcon.h"
#include "varmo/geometry/label/IText.h"
#include "varmo/geometry/label/IPointLabel.h"
#include "varmo/geometry/label/policy/LabelPolicy.h"
#include "varmo/image/ImageData.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "DataPaths.h"

namespace varmo::test::api {
namespace {

using app::api::label::API_PointLabel;
using app::api::label::BadgeData;
using app::api::label::InternalPointLabelData;
using app::api::label::style::PointLabelStyleData;
using app::api::label::style::PointLabelStyleDatas;

std::shared_ptr<image::ImageData> filled(unsigned size, std::uint32_t rgba) {
    auto image = std::make_shared<image::ImageData>(size, size, image::PixelFormat::RGBA8888);
    image->fillColor(image::Color(rgba));
    return image;
}

class PoiOnMapView : public MapViewSuite {
protected:
    void SetUp() override {
        MapViewSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        group = std::make_unique<TestLabelGroup>(view.get(), "poi-layer");
    }
    void TearDown() override {
        for (auto const& label : labels) {
            label->release();
        }
        for (auto const& style : styles) {
            std::dynamic_pointer_cast<app::api::IApiObject>(style)->release();
        }
        MapViewSuite::TearDown();
    }

    // One entry per (level, icon colour), each with the style badges given.
    std::shared_ptr<app::api::label::style::IPointLabelStyle> style(
        std::vector<std::pair<int, std::uint32_t>> const& entries, std::vector<BadgeData> const& badges = {}) {
        PointLabelStyleDatas datas;
        datas.id = "poi";
        for (auto const& [level, colour] : entries) {
            PointLabelStyleData entry;
            entry.level = level;
            entry.style.iconStyle.symbol = filled(24, colour);
            entry.style.iconStyle.badges = badges;
            entry.style.textStyle.textLineStyles.emplace_back();
            datas.datas.push_back(entry);
        }
        std::shared_ptr<app::api::label::style::IPointLabelStyle> made;
        if (entries.size() == 1 && entries.front().first == 0) {
            made = std::make_shared<app::api::label::style::PointLabelStyle>(&engine(), view.get(), datas);
        } else {
            made = std::make_shared<app::api::label::style::PerLevelPointLabelStyle>(&engine(), view.get(), datas);
        }
        std::dynamic_pointer_cast<app::api::IApiObject>(made)->initialize();
        styles.push_back(made);
        return made;
    }

    // Initialised on the engine's worker and enabled in the completion, as a
    // label layer adds it.
    std::shared_ptr<API_PointLabel> add(std::string const& id,
                                        std::shared_ptr<app::api::label::style::IPointLabelStyle> const& labelStyle,
                                        bool shown = false) {
        InternalPointLabelData data;
        data.id = id;
        data.groupId = "poi-layer";
        data.style = labelStyle;
        data.position = {home.x, home.y, 0.0};
        auto const label = std::make_shared<API_PointLabel>(&engine(), view.get(), group.get(), data);
        labels.push_back(label);
        if (shown) {
            label->show();
        }
        auto const work = std::make_shared<std::function<void()>>([label] { label->initialize(); });
        auto const done = std::make_shared<std::function<void()>>([label] { label->enable(); });
        engine().requestProcessing(work, done, "add label");
        EXPECT_TRUE(harness->framesUntil([&] { return label->isEnable(); }, 1000000, std::chrono::minutes(1)));
        return label;
    }

    int currentLevel() const {
        return view->getSceneManager()->getTerrain()->getTileSystem()->getCurrentLevel();
    }
    void lookAtLevel(int level) {
        harness->lookAt(*view, home.x, home.y, level);
        harness->frame();
        ASSERT_EQ(currentLevel(), level);
    }
    geometry::label::policy::LabelPolicy& policy() const {
        return dynamic_cast<geometry::label::policy::LabelPolicy&>(*group->policy);
    }
    // The layer's part in every drawn frame: the label goes to placement.
    void extractEachFrame(std::shared_ptr<API_PointLabel> const& label) {
        group->sources.push_back([this, label](physics::label::policy::ILabelPolicy* policy) {
            label->extractLabel(policy, currentLevel());
        });
    }

    // Whether the pixel where the POIs stand has that colour.
    bool drawnIn(std::uint32_t rgba) const {
        auto const at = view->project2d({home.x, home.y, 0.0});
        auto const frame = harness->readBack();
        auto const c = gles::pixelAt(*frame, int(at.x), int(at.y));
        int const want[3] = {int(rgba >> 24), int((rgba >> 16) & 0xff), int((rgba >> 8) & 0xff)};
        return std::abs(c[0] - want[0]) <= 24 && std::abs(c[1] - want[1]) <= 24 && std::abs(c[2] - want[2]) <= 24;
    }

    // Frames until the POIs' pixel has that colour, each one drawn: the map's
    // tiles of a new level come over the loopback on the content workers'
    // threads, so real time bounds the wait.
    bool framesUntilDrawnIn(std::uint32_t rgba) {
        return harness->framesUntil(
            [&] {
                engine().needDrawing();
                return drawnIn(rgba);
            },
            std::numeric_limits<int>::max(), std::chrono::minutes(1));
    }

    // Frames until one draws nothing with no content on its way, as the
    // controller decides that a view is drawn and idle.
    bool framesUntilSettled() {
        engine().needDrawing();
        auto const end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < end) {
            bool const drew = harness->frame();
            auto const& content = view->getContentManager();
            if (!drew && !(content && content->getPendingCount() != 0)) {
                return true;
            }
            // The content workers and the downloader run on their own threads.
            std::this_thread::yield();
        }
        return false;
    }

    std::unique_ptr<TestLabelGroup> group;
    std::vector<std::shared_ptr<API_PointLabel>> labels;
    std::vector<std::shared_ptr<app::api::label::style::IPointLabelStyle>> styles;
};

TEST_F(PoiOnMapView, RestyledThroughTheBackgroundWorkerWithStateAndStyleBadgesKept) {
    std::vector<BadgeData> const badges{BadgeData{"new", filled(6, 0xFF0000FFu), {1.0f, 0.0f}, 1, {}},
                                        BadgeData{"kept", filled(6, 0x00FF00FFu), {0.0f, 0.0f}, 1, {}}};
    auto const label = add("p", style({{0, 0x2060A0FFu}}, {badges[1]}));
    ASSERT_TRUE(label->isEnable());
    label->showStyleBadge("kept");
    label->setPixelOffset({3.0f, -4.0f});
    auto const before = label->getComponents();

    for (bool transition : {false, true}) {
        SCOPED_TRACE(transition ? "with entrance" : "without entrance");
        auto const next = style({{0, 0xA06020FFu}}, badges);
        auto const old = label->getComponents();
        label->changeStyle(next, transition);
        // Issued before the new look is bound: it waits for it.
        label->showStyleBadge("new");
        ASSERT_TRUE(harness->framesUntil([&] { return label->getComponents() != old; }, 1000000,
                                         std::chrono::minutes(1)));
        auto const& now = label->getComponents();
        EXPECT_TRUE(label->isEnable());
        EXPECT_EQ(label->getLabelData().style, next);
        EXPECT_FALSE(old->getLabel()) << "the old look is released";
        ASSERT_TRUE(now->getLabel());
        EXPECT_TRUE(now->getBadgeTable().at("new")->isShow());
        EXPECT_TRUE(now->getBadgeTable().at("kept")->isShow()) << "shown before the change";
        EXPECT_FLOAT_EQ(now->getLabel()->getPixelOffset().y, -4.0f);
        EXPECT_EQ(now->getLabel()->getCompleteIconEntrance(), !transition);
    }
    EXPECT_NE(label->getComponents(), before);
}

TEST_F(PoiOnMapView, ReleasedDuringARestyleTheCompletionNeverRuns) {
    auto const label = add("p", style({{0, 0x2060A0FFu}}));
    auto const components = label->getComponents();
    label->changeStyle(style({{0, 0xA06020FFu}}), true);
    label->release();
    for (int i = 0; i < 30; ++i) {
        harness->frame();
    }
    EXPECT_EQ(label->getComponents(), components);
    EXPECT_FALSE(label->isEnable());
}

TEST_F(PoiOnMapView, CrossingALevelBoundarySwapsTheLookWithTheTransitionsTheEntriesAllow) {
    struct Case {
        char const* name;
        bool entranceFlags;
        bool entranceAfterBoundary;
        bool showAfterEnable;
    };
    std::vector<Case> const cases{{"every flag set", true, true, false},
                                  {"entrance flags of level 12 off", false, false, false},
                                  // The entrance at enable is still to come: the
                                  // show adds no second one for later.
                                  {"entrance flags of level 12 off, shown after enable", false, false, true}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto labelStyle = style({{5, 0x2060A0FFu}, {12, 0xA06020FFu}});
        auto datas = labelStyle->getDatas();
        datas.datas[1].enableIconEntranceTransition = c.entranceFlags;
        datas.datas[1].enableTextEntranceTransition = c.entranceFlags;
        labelStyle = std::make_shared<app::api::label::style::PerLevelPointLabelStyle>(&engine(), view.get(), datas);
        std::dynamic_pointer_cast<app::api::IApiObject>(labelStyle)->initialize();
        styles.push_back(labelStyle);

        lookAtLevel(11);
        // Shown before it is enabled, the entrance at enable is its first.
        auto const label = add(std::string("p-") + c.name, labelStyle, !c.showAfterEnable);
        if (c.showAfterEnable) {
            label->show();
        }
        auto const* components =
            dynamic_cast<app::api::label::component::PerLevelPointLabelComponents*>(label->getComponents().get());
        ASSERT_NE(components, nullptr);
        auto const& drawn = components->getLabel();
        label->extractLabel(group->policy.get(), currentLevel());
        EXPECT_EQ(components->getBoundIndex(), 0);
        auto const icon11 = drawn->getConstIcon().getImage();
        // The first entrance played to its end.
        drawn->skipEntrance();
        ASSERT_TRUE(drawn->getCompleteIconEntrance());
        std::size_t const exitsBefore = policy().getExitIconLabels().size();

        lookAtLevel(12);
        label->extractLabel(group->policy.get(), currentLevel());
        EXPECT_EQ(components->getBoundIndex(), 1);
        EXPECT_NE(drawn->getConstIcon().getImage(), icon11) << "the level-12 icon";
        EXPECT_GT(policy().getExitIconLabels().size(), exitsBefore) << "the level-5 icon leaves";
        EXPECT_EQ(!drawn->getCompleteIconEntrance(), c.entranceAfterBoundary);
        lookAtLevel(14);
    }
}

// On Mesa: the icon is drawn where the POI's map position falls on the
// screen, once its build is in and it is shown.
TEST_F(PoiOnMapView, DrawnAtItsMapPositionAfterItsBuild) {
    std::uint32_t const magenta = 0xFF00FFFFu;
    auto const labelStyle = style({{0, magenta}});
    auto const label = add("drawn", labelStyle);
    app::api::label::PointTextData texts;
    texts.lines = {{"Poi", 0}};
    label->changeTextAndStyle(texts, labelStyle, false);
    ASSERT_TRUE(harness->framesUntil([&] { return label->getLabelData().texts.lines.size() == 1; }, 1000000,
                                     std::chrono::minutes(1)));
    ASSERT_FALSE(label->getComponents()->getLabel()->getConstText().getImages().empty()) << "DejaVu text";
    extractEachFrame(label);
    harness->frame();
    EXPECT_FALSE(drawnIn(magenta)) << "not shown yet";
    label->show();
    bool const drawn = framesUntilDrawnIn(magenta);
    EXPECT_TRUE(drawn) << "frame written to "
                       << harness->writeFrame(std::string(VARMO_TEST_OUTPUT_DIR) + "/PoiDrawn.png");
}

// On Mesa: the alpha the host set holds through a restyle, with or without
// its entrance transition, once the entrance has played.
TEST_F(PoiOnMapView, TheHostsAlphaHoldsThroughARestyle) {
    std::uint32_t const magenta = 0xFF00FFFFu;
    std::uint32_t const yellow = 0xFFFF00FFu;
    auto const label = add("faded", style({{0, magenta}}));
    extractEachFrame(label);
    // The ground the icon is blended over: the map's tiles under it may still
    // be arriving or fading in after an earlier test moved the camera.
    ASSERT_TRUE(framesUntilSettled());
    auto const at = view->project2d({home.x, home.y, 0.0});
    auto const ground = gles::pixelAt(*harness->readBack(), int(at.x), int(at.y));
    // Half the icon's colour over the ground it covers.
    auto const halfOver = [&](std::uint32_t rgba) {
        std::uint32_t mixed = 0xFFu;
        for (int channel = 0; channel < 3; ++channel) {
            int const icon = int((rgba >> (24 - 8 * channel)) & 0xFFu);
            mixed |= std::uint32_t((icon + ground[channel]) / 2) << (24 - 8 * channel);
        }
        return mixed;
    };
    label->setAlpha(0.5f);
    label->show();
    ASSERT_TRUE(framesUntilDrawnIn(halfOver(magenta)))
        << harness->writeFrame(std::string(VARMO_TEST_OUTPUT_DIR) + "/PoiHalfMagenta.png");

    for (bool const transition : {false, true}) {
        SCOPED_TRACE(transition ? "with entrance" : "without entrance");
        std::uint32_t const colour = transition ? magenta : yellow;
        auto const old = label->getComponents();
        label->changeStyle(style({{0, colour}}), transition);
        ASSERT_TRUE(harness->framesUntil([&] { return label->getComponents() != old; }, 1000000,
                                         std::chrono::minutes(1)));
        auto const& drawn = label->getComponents()->getLabel();
        ASSERT_TRUE(drawn);
        ASSERT_TRUE(harness->framesUntil(
            [&] {
                engine().needDrawing();
                return drawn->getCompleteIconEntrance();
            },
            1000, std::chrono::minutes(1)));
        EXPECT_FLOAT_EQ(drawn->getConstIcon().getAlpha(), 0.5f);
        EXPECT_TRUE(framesUntilDrawnIn(halfOver(colour)))
            << harness->writeFrame(std::string(VARMO_TEST_OUTPUT_DIR) + "/PoiHalfRestyled.png");
        EXPECT_FALSE(drawnIn(colour)) << "drawn at full opacity";
    }
}

// On Mesa: a per-level POI shows the icon of the entry whose range holds the
// view's level, and the other one past the boundary.
TEST_F(PoiOnMapView, APerLevelIconSwitchesAtTheLevelBoundary) {
    std::uint32_t const magenta = 0xFF00FFFFu;
    std::uint32_t const cyan = 0x00FFFFFFu;
    lookAtLevel(11);
    auto const label = add("levels", style({{5, magenta}, {12, cyan}}), true);
    extractEachFrame(label);
    EXPECT_TRUE(framesUntilDrawnIn(magenta))
        << harness->writeFrame(std::string(VARMO_TEST_OUTPUT_DIR) + "/PoiLevel11.png");
    lookAtLevel(12);
    EXPECT_TRUE(framesUntilDrawnIn(cyan))
        << harness->writeFrame(std::string(VARMO_TEST_OUTPUT_DIR) + "/PoiLevel12.png");
    lookAtLevel(14);
}

// A map polygon in a POI's transform shares stands where the POI stands and
// turns with it, frame by frame, while the POI's movers run on the test clock.
TEST_F(PoiOnMapView, APolygonInTheTransformSharesFollowsThePositionAndAnimatedOrientation) {
    using Polygon = app::api::shape::Polygon;
    using Vector3d = math::algebra::Vector3T<double, double>;
    auto const stylesSet = geometry::factory::StyleFactory::CreateStylesSet();
    stylesSet->initialize();
    auto const areaStyle = std::make_shared<shape::PolygonStyle>(
        &engine(), view.get(),
        shape::PolygonMultiStyleDatas{"areas", {{shape::polygonEntry(0, shape::kRed)}}}, stylesSet);
    areaStyle->initialize();
    auto const layer = std::make_shared<app::api::shape::VectorLayer>(
        &engine(), view.get(), app::api::shape::LayerData{"follow-layer", 10000, 0});
    layer->initialize();
    layer->enable();
    app::api::shape::MapPolygonData area{
        "area", 0, {app::api::shape::MapPolygonPointsData{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {}, 0}}, areaStyle};
    auto const polygon = std::dynamic_pointer_cast<Polygon>(layer->addPolygon(area, nullptr));
    ASSERT_NE(polygon, nullptr);
    ASSERT_TRUE(harness->framesUntil([&] { return polygon->isEnable(); }, 1000000, std::chrono::minutes(1)));

    auto const label = add("leader", style({{0, 0xFF00FFFFu}}));
    label->addTransformShareShape(polygon);
    label->addTransformShareShape(polygon);
    Vector3d const target{home.x + 100.0, home.y + 50.0, 0.0};
    label->moveTo(target, 160);
    for (int frame = 0; frame < 12; ++frame) {
        harness->frame();
        Vector3d const at = label->getPosition();
        EXPECT_EQ(polygon->getPosition(), at) << "frame " << frame;
        EXPECT_EQ(polygon->getSceneShape()->getAbsolutePosition(), at) << "frame " << frame;
    }
    EXPECT_EQ(polygon->getPosition(), target);

    label->rotateTo(1.0f, 160);
    float previous = label->getOrientation();
    for (int frame = 0; frame < 12; ++frame) {
        harness->frame();
        auto const turn = math::algebra::EulerAngleT<double, double>(0.0, 0.0, label->getOrientation()).toQuaternion();
        auto const& held = polygon->getOrientation();
        EXPECT_NEAR(held.x, turn.x, 1e-9) << "frame " << frame;
        EXPECT_NEAR(held.y, turn.y, 1e-9) << "frame " << frame;
        EXPECT_NEAR(held.z, turn.z, 1e-9) << "frame " << frame;
        EXPECT_NEAR(held.w, turn.w, 1e-9) << "frame " << frame;
        EXPECT_GE(label->getOrientation(), previous);
        previous = label->getOrientation();
    }
    EXPECT_NEAR(label->getOrientation(), 1.0f, 1e-5);
    EXPECT_GT(std::abs(polygon->getOrientation().z), 0.4) << "turned by about one radian";

    // Once taken out, or once the POI is released, the polygon stays put.
    label->removeTransformShareShape("area");
    label->setPosition(home);
    EXPECT_EQ(polygon->getPosition(), target);
    label->addTransformShareShape(polygon);
    label->release();
    label->setPosition(home);
    EXPECT_EQ(polygon->getPosition(), target);

    layer->release();
    areaStyle->release();
    stylesSet->release(view->getGraphicsDevice());
    harness->frame();
}

}  // namespace
}  // namespace varmo::test::api
