#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "scene/LayerTestSupport.h"
#include "scene/ZoneTestSupport.h"
#include "varmo/scene/layer/IZoneDetail.h"
#include "varmo/scene/layer/IZoneLayer.h"
#include "varmo/scene/terrain/ITerrain.h"

namespace varmo::scene {
namespace {

using factory::LayerFactory;
using layer::LinkingInfo;
using terrain::TileKey;
using testing::MakeZoneShape;
using testing::Vector3;
using testing::ZoneFixture;
using testing::ZoneJournal;
using testing::ZoneSpec;
using Words = std::vector<std::string>;
using Vector2 = layer::ZoneLayer::Vector2;

constexpr double kX = ZoneFixture::kX;
constexpr double kY = ZoneFixture::kY;

// "key:zone/detail" per link, in order.
Words FlatLinks(layer::event::ZoneLayerEvent::LinkInfos const& links) {
    Words out;
    for (auto const& [key, infos] : links) {
        for (LinkingInfo const& info : infos) {
            out.push_back(key + ":" + info.zoneId + "/" + info.detailId);
        }
    }
    return out;
}

// A zone layer with a ready detail-zone layer (one sub-layer) of minimum
// level 14, enabled in a view looking down at level 15.
class ZoneLayerTest : public ::testing::Test {
protected:
    ZoneLayerTest() {
        detail->setMinLevel(14);
        zone->addZoneDetailLayer(std::dynamic_pointer_cast<layer::IZoneDetail>(detail));
        f.scene().addLayer(zone, false);
        zone->setEnable(true);
    }

    // The ground under a screen point of the portrait 1080 x 1920 view.
    Vector3 groundAt(double x, double y) { return f.tiles.view.getViewPosition(Vector2(x, y)); }

    ZoneFixture f;
    std::shared_ptr<layer::ZoneLayer> zone =
        std::dynamic_pointer_cast<layer::ZoneLayer>(LayerFactory::CreateZoneLayer(&f.tiles.view, "zones"));
    std::shared_ptr<layer::ILayer> detail = LayerFactory::CreateDetailZoneLayer(&f.tiles.view, "detail");
    std::shared_ptr<layer::ILayer> road = LayerFactory::CreateSubLayer(detail.get(), "road");
    ZoneJournal journal{*zone};
};

TEST_F(ZoneLayerTest, TheEnteredZoneCarriesItsDetailsAndLinks) {
    struct Case {
        char const* details;
        char const* linkTag;
        char const* detailId;
        Words zoneDetails;
        Words links;
    };
    Case const cases[] = {
        {"D1|D2|D3", "", "D1", {"D2", "D3"}, {}},
        {"D1", "", "D1", {"D1"}, {}},
        {"", "", "", {}, {}},
        // Runs of separators count as one.
        {"||D1||D2|", "", "D1", {"D2"}, {}},
        {"D1",
         "k1,Z2,DA|k1,Z3,DB|bad,item|k2,Z4,DC",
         "D1",
         {"D1"},
         {"k1:Z2/DA", "k1:Z3/DB", "k2:Z4/DC"}},
        {"D1", "k1,Z2,DA,extra|,,|k3,,Z5,,DE", "D1", {"D1"}, {"k3:Z5/DE"}},
    };
    TileKey const key{15, 7, 7};
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.details) + " / " + c.linkTag);
        journal.events.clear();
        zone->addShape(key, MakeZoneShape({{"Z1", kX, kY, 50, c.details, c.linkTag}}));
        f.postDraw();
        ASSERT_EQ(journal.words(), (Words{"+Z1"}));
        auto const& entered = journal.events[0];
        EXPECT_EQ(entered.zoneType, "zones");
        EXPECT_EQ(entered.sender, static_cast<base::object::IObject*>(zone.get()));
        EXPECT_EQ(entered.zoneDetailId, c.detailId);
        EXPECT_EQ(entered.zoneDetails, c.zoneDetails);
        EXPECT_EQ(FlatLinks(entered.zoneLinkInfos), c.links);
        EXPECT_EQ(zone->getCurrentDetailId(), c.detailId);

        // The tile goes: the left event names the zone and its detail only.
        zone->removeShape(key);
        f.postDraw();
        ASSERT_EQ(journal.words(), (Words{"+Z1", "-Z1"}));
        auto const& left = journal.events[1];
        EXPECT_EQ(left.zoneDetailId, c.detailId);
        EXPECT_TRUE(left.zoneDetails.empty());
        EXPECT_TRUE(left.zoneLinkInfos.empty());
        EXPECT_TRUE(zone->getCurrentZoneId().empty());
    }
}

TEST_F(ZoneLayerTest, TheNearestZoneInViewIsEnteredAndPanningSwitchesInOneFrame) {
    zone->addShape({15, 1, 1}, MakeZoneShape({{"far", kX - 300, kY}, {"near", kX + 100, kY}}));
    f.postDraw();
    f.postDraw();
    EXPECT_EQ(journal.words(), (Words{"+near"}));

    f.go(kX - 350, kY, 15);
    f.postDraw();
    EXPECT_EQ(journal.words(), (Words{"+near", "-near", "+far"}));

    // Out of view altogether: left, and nothing is entered.
    f.go(kX + 1e6, kY, 15);
    f.postDraw();
    EXPECT_EQ(journal.words(), (Words{"+near", "-near", "+far", "-far"}));
}

TEST_F(ZoneLayerTest, ZoneBoxesFollowTheShapeAndAZoneLivesWhileAnyTileCarriesIt) {
    auto const shape = MakeZoneShape({{"Z1", 10, 20, 5}, {"B", 0, 0, 1, "", "", "building"}});
    shape->setPosition(Vector3(1000, 2000, 0));
    shape->setScale(Vector3(2, 3, 1));
    shape->updateTransform();
    TileKey const a{15, 1, 1};
    TileKey const b{15, 1, 2};
    zone->addShape(a, shape);
    ASSERT_EQ(zone->getZoneBounds().at(a).size(), 1u) << "only chunks tagged as zones count";
    auto const& box = zone->getZoneBounds().at(a)[0].box;
    EXPECT_EQ(box.min, Vector3(1010, 2045, 0));
    EXPECT_EQ(box.max, Vector3(1030, 2075, 0));

    zone->addShape(b, MakeZoneShape({{"Z1", 0, 0}}));
    EXPECT_EQ(zone->getZoneInfos().at("Z1").refCount, 2);
    zone->removeShape(a);
    ASSERT_EQ(zone->getZoneInfos().count("Z1"), 1u);
    EXPECT_EQ(zone->getZoneInfos().at("Z1").refCount, 1);
    EXPECT_EQ(zone->getZoneBounds().count(a), 0u);
    // A key without content changes nothing.
    zone->removeShape(a);
    EXPECT_EQ(zone->getZoneInfos().at("Z1").refCount, 1);
    // A replaced shape takes its zones with it.
    zone->addShape(b, MakeZoneShape({{"Z2", 0, 0}}));
    EXPECT_EQ(zone->getZoneInfos().count("Z1"), 0u);
    zone->removeShape(b);
    EXPECT_TRUE(zone->getZoneInfos().empty());
    EXPECT_TRUE(zone->getZoneBounds().empty());
}

TEST_F(ZoneLayerTest, BelowTheDetailLevelTheZoneIsLeftOnceAndEnteredAgainOnTheWayBack) {
    zone->addShape({15, 1, 1}, MakeZoneShape({{"Z1", kX, kY}}));
    f.postDraw();
    f.go(kX, kY, 13);
    f.postDraw();
    f.postDraw();
    EXPECT_EQ(journal.words(), (Words{"+Z1", "-Z1"}));
    f.go(kX, kY, 15);
    f.postDraw();
    EXPECT_EQ(journal.words(), (Words{"+Z1", "-Z1", "+Z1"}));
}

TEST_F(ZoneLayerTest, TheZoneScaleOfTheCurrentLevelResizesTheCheckedPartOfTheView) {
    // A small zone near the left edge, half-way down the view.
    auto const edge = groundAt(60, 960);
    zone->addShape({15, 1, 1}, MakeZoneShape({{"Z1", edge.x, edge.y, 5}}));
    struct Case {
        int level;
        Vector2 scale;
        Words expected;
    };
    Case const cases[] = {
        {15, {1, 1}, {"+Z1"}},
        {15, {0.5, 0.5}, {"-Z1"}},
        // Another level's scale does not apply.
        {14, {1, 1}, {}},
        {15, {2, 2}, {"+Z1"}},
        // Levels past the terrain's maximum are ignored.
        {18, {0.5, 0.5}, {}},
        {-1, {0.5, 0.5}, {}},
    };
    for (auto const& c : cases) {
        journal.events.clear();
        zone->setZoneScale(c.level, c.scale);
        f.postDraw();
        EXPECT_EQ(journal.words(), c.expected) << c.level << " " << c.scale.x;
    }
    EXPECT_EQ(zone->getZoneScales().size(), 19u);
}

TEST_F(ZoneLayerTest, ALevelPastTheScaleTableTakesItsLastEntry) {
    // The terrain's maximum level was 3 when this layer was made.
    auto const option = f.tiles.ground->getOption();
    auto shallow = option;
    shallow.maxLevel = 3;
    f.tiles.ground->setOption(shallow);
    auto const early = std::make_shared<layer::ZoneLayer>(&f.tiles.view);
    f.tiles.ground->setOption(option);
    ASSERT_EQ(early->getZoneScales().size(), 5u);
    early->setId("early");
    early->addZoneDetailLayer(std::dynamic_pointer_cast<layer::IZoneDetail>(detail));
    f.scene().addLayer(early, false);
    early->setEnable(true);
    ZoneJournal heard(*early);
    auto const edge = groundAt(60, 960);
    early->addShape({15, 1, 1}, MakeZoneShape({{"Z1", edge.x, edge.y, 5}}));

    early->setZoneScale(4, {0.5, 0.5});
    f.postDraw();
    EXPECT_TRUE(heard.events.empty());
    early->setZoneScale(4, {1, 1});
    f.postDraw();
    EXPECT_EQ(heard.words(), (Words{"+Z1"}));
}

TEST_F(ZoneLayerTest, DisablingLeavesTheZoneBeforeThePolicyGoesAndEnablingEntersItAgain) {
    auto const calls = std::make_shared<std::vector<std::string>>();
    zone->setLayerPolicy(std::make_shared<testing::RecordingPolicy>(calls));
    journal.onEvent = [&](layer::event::ZoneLayerEvent const& event) {
        calls->push_back(event.type == 0 ? "entered" : "left");
    };
    zone->addShape({15, 1, 1}, MakeZoneShape({{"Z1", kX, kY}}));
    f.postDraw();
    calls->clear();
    zone->setEnable(false);
    EXPECT_EQ(*calls, (Words{"left", "disable"}));
    // No detection while disabled.
    f.postDraw();
    EXPECT_EQ(journal.words(), (Words{"+Z1", "-Z1"}));

    calls->clear();
    zone->setEnable(true);
    f.postDraw();
    EXPECT_EQ(*calls, (Words{"enable", "entered"}));
    EXPECT_EQ(journal.words(), (Words{"+Z1", "-Z1", "+Z1"}));
}

TEST_F(ZoneLayerTest, WithoutAReadyDetailLayerNothingIsDetected) {
    zone->addShape({15, 1, 1}, MakeZoneShape({{"Z1", kX, kY}}));
    f.postDraw();
    ASSERT_EQ(journal.words(), (Words{"+Z1"}));

    // The style document's sub-layer goes: the zone is left.
    road.reset();
    EXPECT_FALSE(std::dynamic_pointer_cast<layer::IZoneDetail>(detail)->isValid());
    f.postDraw();
    EXPECT_EQ(journal.words(), (Words{"+Z1", "-Z1"}));

    // A zone layer that never got a detail layer.
    auto const lonely =
        std::dynamic_pointer_cast<layer::ZoneLayer>(LayerFactory::CreateZoneLayer(&f.tiles.view, "lonely"));
    f.scene().addLayer(lonely, false);
    lonely->setEnable(true);
    ZoneJournal heard(*lonely);
    lonely->addShape({15, 1, 1}, MakeZoneShape({{"Z1", kX, kY}}));
    f.postDraw();
    EXPECT_TRUE(heard.events.empty());
}

TEST_F(ZoneLayerTest, AttachingADetailLayerTakesItsMinimumLevel) {
    EXPECT_EQ(zone->getDetailZoneMinLevel(), 14);
    zone->setDetailZoneMinLevel(16);
    EXPECT_EQ(zone->getDetailZoneMinLevel(), 16);
    zone->addShape({15, 1, 1}, MakeZoneShape({{"Z1", kX, kY}}));
    f.postDraw();
    EXPECT_TRUE(journal.events.empty());
}

}  // namespace
}  // namespace varmo::scene
