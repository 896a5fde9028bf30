// The view's label manager on a configured map view: one id space for both
// kinds of label layer, fallbacks for absent ids, style sets and animators
// by id, layers that follow the manager's enabling, and what its release
// leaves registered with the view.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/api/label/LabelManagerSuite.h"
#include "support/LogCapture.h"
#include "varmo/app/api/IApiObject.h"
#include "varmo/app/api/label/LabelGroup.h"
#include "varmo/app/api/label/LodLabelGroup.h"
#include "varmo/app/api/label/animation/PointLabelAnimators.h"
#include "varmo/app/api/label/style/PointLabelStyle.h"
#include "varmo/app/api/label/style/PolylineLabelStyle.h"
#include "varmo/app/factory/ApiManagerFactory.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/scene/label/ILabelManager.h"

namespace varmo::test::label_manager {
namespace {

using app::api::IApiObject;
using app::api::MapLabelManager;
using app::api::label::LabelGroupData;
using app::api::label::LodLabelGroupData;
using app::api::label::animation::AlphaAnimationDatas;
using app::api::label::animation::ScaleAlphaAnimationDatas;
using app::api::label::animation::TransformAnimationDatas;

class MapLabelManagerTest : public LabelManagerSuite {
protected:
    static void SetUpTestSuite() { startMapView("label-manager-view"); }
    static void TearDownTestSuite() { stopMapView(); }

    static LabelGroupData layer(std::string const& id) {
        LabelGroupData data;
        data.id = id;
        return data;
    }
    static LodLabelGroupData lodLayer(std::string const& id) {
        LodLabelGroupData data;
        data.groupData.id = id;
        return data;
    }
    template <class P>
    static bool enabled(std::shared_ptr<P> const& object) {
        auto const api = std::dynamic_pointer_cast<IApiObject>(object);
        return api && api->isEnable();
    }
    bool hasPolicy(std::string const& name) const {
        return view->getGeometryManager()->getLabelManager()->getPolicy(name) != nullptr;
    }
};

TEST_F(MapLabelManagerTest, IsTheMapViewsEntryFoundByItsKeyAndAbsentElsewhere) {
    auto const& table = app::factory::MapApiManagerFactories();
    EXPECT_STREQ(table[16].name, "map_label_manager");
    EXPECT_EQ(table[16].create, &app::factory::CreateMapLabelManager);
    EXPECT_EQ(harness->apiManager(view.get(), "map_label_manager"), labels);
    EXPECT_TRUE(labels->isEnable()) << "the view is visible";
    auto const bare = harness->createView("bare-view");
    EXPECT_EQ(MapLabelManager::Get(&engine(), bare.get()), nullptr) << "a view without a view manager";
}

TEST_F(MapLabelManagerTest, BothKindsOfLayerShareOneIdSpaceAndAbsentIdsAnswerTheFallbacks) {
    LogCapture log;
    auto const shops = labels->addGroup(layer("shops"));
    auto const towns = labels->addLodGroup(lodLayer("towns"));
    EXPECT_TRUE(enabled(shops));
    EXPECT_TRUE(hasPolicy("shops"));
    EXPECT_TRUE(enabled(towns));

    auto const defaultGroup = labels->getGroup("nowhere");
    auto const defaultLod = labels->getLodGroup("nowhere");
    EXPECT_NE(defaultGroup, shops);
    EXPECT_FALSE(enabled(defaultGroup)) << "what is added to the fallback never reaches the screen";
    EXPECT_FALSE(enabled(defaultLod));
    EXPECT_EQ(labels->getGroup("towns"), defaultGroup) << "a level-of-detail id is no label layer";
    EXPECT_EQ(labels->getLodGroup("shops"), defaultLod);

    EXPECT_EQ(labels->addGroup(layer("towns")), defaultGroup);
    EXPECT_EQ(log.count("A group with the same ID( towns ) already exists."), 1u);
    EXPECT_EQ(labels->addLodGroup(lodLayer("shops")), defaultLod);
    EXPECT_EQ(log.count("A lod group with the same ID( shops ) already exists."), 1u);
    EXPECT_EQ(labels->addGroup(layer("shops")), shops) << "the same kind answers the layer itself";

    labels->removeGroup("shops");
    EXPECT_FALSE(hasPolicy("shops"));
    EXPECT_EQ(labels->getGroup("shops"), defaultGroup);
    auto const reused = labels->addLodGroup(lodLayer("shops"));
    EXPECT_NE(reused, defaultLod) << "a removed id is free for either kind";
    labels->removeLodGroup("towns");
    EXPECT_NE(labels->addGroup(layer("towns")), defaultGroup);
    EXPECT_EQ(labels->getGroupIds(), (std::set<std::string>{"shops", "towns"}));
    labels->clearAllGroups();
    EXPECT_TRUE(labels->getGroupIds().empty());
    EXPECT_TRUE(labels->getGroups().empty());
    EXPECT_TRUE(labels->getLodGroups().empty());
}

TEST_F(MapLabelManagerTest, LayersFollowTheManagersEnabling) {
    auto const before = labels->addGroup(layer("before"));
    labels->disable();
    EXPECT_FALSE(enabled(before));
    EXPECT_FALSE(hasPolicy("before"));
    auto const during = labels->addGroup(layer("during"));
    auto const lodDuring = labels->addLodGroup(lodLayer("lod-during"));
    EXPECT_FALSE(enabled(during)) << "added while disabled";
    EXPECT_FALSE(enabled(lodDuring));
    labels->enable();
    EXPECT_TRUE(enabled(before));
    EXPECT_TRUE(enabled(during));
    EXPECT_TRUE(enabled(lodDuring));
    EXPECT_TRUE(hasPolicy("during"));
}

TEST_F(MapLabelManagerTest, StyleSetsByIdAndTheClassTheEntriesChoose) {
    using app::api::label::style::PerLevelPointLabelStyle;
    using app::api::label::style::PointLabelStyle;
    struct Case {
        char const* name;
        std::vector<int> levels;
        bool perLevel;
    } const cases[] = {{"one entry at level 0", {0}, false},
                       {"one entry at level 3", {3}, true},
                       {"two entries", {0, 12}, true}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const made = labels->addStyle(poiStyleRecord(c.name, c.levels));
        EXPECT_EQ(std::dynamic_pointer_cast<PerLevelPointLabelStyle>(made) != nullptr, c.perLevel);
        EXPECT_EQ(std::dynamic_pointer_cast<PointLabelStyle>(made) != nullptr, !c.perLevel);
        EXPECT_EQ(labels->getStyle(c.name), made);
        labels->removeStyle(c.name);
    }

    auto const first = labels->addStyle(poiStyleRecord("kept", {0}));
    EXPECT_EQ(labels->addStyle(poiStyleRecord("kept", {0, 5, 9})), first) << "a filed id keeps its set";
    labels->removeStyle("kept");
    EXPECT_EQ(labels->getStyle("kept"), labels->getStyle("")) << "the default set";
    auto const second = labels->addStyle(poiStyleRecord("kept", {0, 5, 9}));
    EXPECT_NE(second, first);
    EXPECT_NE(std::dynamic_pointer_cast<PerLevelPointLabelStyle>(second), nullptr);
    labels->removeStyle("kept");
}

TEST_F(MapLabelManagerTest, AStyleRecordWithoutEntriesIsRefusedForTheDefaultSet) {
    LogCapture log;
    app::api::label::style::PointLabelStyleDatas point;
    point.id = "hollow";
    EXPECT_EQ(labels->addStyle(point), labels->getStyle("absent"));
    EXPECT_EQ(log.count("The label style( hollow ) has no entry."), 1u);
    app::api::label::style::PolylineLabelStyleDatas wave;
    wave.id = "hollow-wave";
    EXPECT_EQ(labels->addPolylineStyle(wave), labels->getPolylineStyle("absent"));
    EXPECT_EQ(log.count("The polyline label style( hollow-wave ) has no entry."), 1u);
    // Nothing was filed: a good record under the id builds a set.
    auto const good = labels->addStyle(poiStyleRecord("hollow"));
    EXPECT_NE(good, labels->getStyle("absent"));
    labels->removeStyle("hollow");
}

TEST_F(MapLabelManagerTest, AnEmptyKeyFrameListPlaysOneNeutralFrameOf100Ms) {
    struct Case {
        char const* name;
        std::function<MapLabelManager::AnimatorPtr()> make;
    };
    std::vector<Case> const cases{
        {"alpha", [&] { return labels->addAlphaAnimator(AlphaAnimationDatas{"empty-alpha", {}, false, false, false}); }},
        {"scale and alpha",
         [&] { return labels->addScaleAlphaAnimator(ScaleAlphaAnimationDatas{"empty-sa", {}, false, false, false}); }},
        {"transform",
         [&] { return labels->addTransformAnimator(TransformAnimationDatas{"empty-t", {}, false, false, false}); }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const label = pois(1).front();
        label->setAlpha(0.4f);
        auto const home = label->getPosition();
        auto const animator = c.make();
        animator->addPointLabel(label);
        animator->start(nullptr);
        EXPECT_EQ(framesUntilStopped(animator), 7) << "100 ms at 16 ms a frame";
        EXPECT_TRUE(animator->getComplete());
        EXPECT_FLOAT_EQ(label->getAlpha(), 1.0f);
        EXPECT_FLOAT_EQ(label->getScale().x, 1.0f);
        EXPECT_NEAR(label->getPosition().x, home.x, 1e-6);
    }
}

TEST_F(MapLabelManagerTest, AnimatorsByIdAndTheNullAnimatorForAbsentIds) {
    auto const drop = labels->addDropAnimator({"anim", 100.0f, {160, 1, 0}, false, false});
    EXPECT_EQ(labels->addAlphaAnimator({"anim", {}, false, true, false}), drop) << "whatever its kind";
    EXPECT_EQ(labels->getAnimator("anim"), drop);

    auto const null = labels->getAnimator("absent");
    ASSERT_NE(null, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<app::api::label::animation::NullLabelAnimator>(null), nullptr);
    auto const label = pois(1).front();
    auto const home = label->getPosition();
    null->addPointLabel(label);
    CompletionCalls never;
    null->start(never.completion());
    EXPECT_FALSE(null->isStart());
    null->stop();
    frames(3);
    EXPECT_EQ(never.count, 0);
    EXPECT_EQ(label->getPosition().y, home.y);

    // Removing a running animator stops it with its restore and completion.
    drop->addPointLabel(label);
    CompletionCalls done;
    drop->start(done.completion());
    frames(3);
    labels->removeAnimator("anim");
    EXPECT_FALSE(drop->isStart());
    EXPECT_EQ(label->getPosition().y, home.y);
    EXPECT_EQ(labels->getAnimator("anim"), null);
    frames(2);
    EXPECT_EQ(done.count, 1);
}

// Each line takes the format its style index names: a second line in a
// larger format makes the image taller than one line alone.
TEST_F(MapLabelManagerTest, TextImagesStackTheLinesInTheirFormats) {
    app::api::label::style::TextLineStyleData small;
    small.fontSize = 14;
    small.fontColor = image::Color(0x202020FFu);
    auto large = small;
    large.fontSize = 28;
    auto const one = labels->makeTextImage({"Harbour", 0}, small);
    auto const two = labels->makeTextImage({{"Harbour", 0}, {"Harbour", 1}}, {small, large});
    ASSERT_TRUE(one);
    ASSERT_TRUE(two);
    EXPECT_GT(one->getWidth(), 0u);
    EXPECT_GT(two->getHeight(), one->getHeight() * 2) << "the second line in the larger format";
}

// A second manager on the same view: its release must take its layers out
// of the view's label manager, or the view would keep asking released
// layers for labels.
TEST_F(MapLabelManagerTest, ReleaseUnregistersItsLayersFromTheView) {
    auto second = std::make_shared<MapLabelManager>(&engine(), view.get());
    second->initialize();
    second->enable();
    std::weak_ptr<app::api::label::ILabelGroup> layerSeen = second->addGroup(layer("second-layer"));
    std::weak_ptr<app::api::label::ILodLabelGroup> lodSeen = second->addLodGroup(lodLayer("second-lod"));
    EXPECT_TRUE(hasPolicy("second-layer"));
    second->release();
    EXPECT_FALSE(hasPolicy("second-layer"));
    EXPECT_EQ(second->getGroupIds().size(), 2u) << "the ids stay until the manager goes";
    second.reset();
    frames(2);
    EXPECT_TRUE(layerSeen.expired()) << "still held by the view's label manager";
    EXPECT_TRUE(lodSeen.expired());
}

}  // namespace
}  // namespace varmo::test::label_manager
