// The label bridge on a map view built through the controller: its record
// converters, the layer and item lookups, label layers over the layer
// types, POI styles as the engine registers them, POI creation with its
// completions, and a POI drawn into the read-back frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/LabelBridgeFixture.h"
#include "support/ControllerHarness.h"
#include "support/LogCapture.h"
#include "varmo/api/QMException.h"
#include "varmo/api/label/LabelLayerOptions.h"
#include "varmo/api/label/LabelStyles.h"
#include "varmo/api/label/Poi.h"
#include "varmo/api/label/PoiOptions.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/IApiObject.h"
#include "varmo/app/api/MapCameraManager.h"
#include "varmo/app/api/MapLabelManager.h"
#include "varmo/app/api/MapVectorManager.h"
#include "varmo/app/api/label/API_Badge.h"
#include "varmo/app/api/label/API_PointLabel.h"
#include "varmo/app/api/label/IInternalGroup.h"
#include "varmo/app/api/label/LabelGroup.h"
#include "varmo/app/api/label/LodLabelGroup.h"
#include "varmo/app/api/label/component/IPointLabelComponents.h"
#include "varmo/app/api/label/style/PointLabelStyle.h"
#include "varmo/app/api/shape/IVectorLayer.h"
#include "varmo/app/config/IViewManager.h"
#include "varmo/app/event/IAppEventManager.h"
#include "varmo/app/event/MapAppEventManager.h"
#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/bridge/MapAppModule.h"
#include "varmo/bridge/QMCoordConverter.h"
#include "varmo/bridge/managers/MapLabelManager.h"
#include "varmo/geometry/label/IIcon.h"
#include "varmo/geometry/label/IPointLabel.h"
#include "varmo/image/ImageData.h"
#include "varmo/image/ImageEncoder.h"
#include "varmo/physics/label/policy/ILabelPolicy.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test {
namespace {

using namespace label_bridge_test;

// The records and the bridge's frame need no engine: a bridge without a
// module converts everything but images.
TEST(LabelBridgeRecords, PoiOptionsBecomeOneCreationRecord) {
    auto const options = sdk::PoiOptions::create("style");
    options->setRank(-12);
    options->setClickable(true);
    // 2^32 + 7 does not fit the 32-bit type of the record. Cutting it to its low half gives 7,
    // while holding it at the largest value would give 2147483647, so the expected 7 below tells
    // which of the two is done.
    options->setTransformType(sdk::PoiTransformType{(std::int64_t{1} << 32) + 7});
    options->addText(sdk::PoiText::create("first", 3));
    // 2^31 is one more than the largest signed 32-bit value. A plain cut would turn it into
    // -2147483648, so unlike the transform type this field is held at 2147483647.
    options->addText(sdk::PoiText::create("second", std::uint64_t{1} << 31));
    options->addText(nullptr);
    options->addText(sdk::PoiText::create("fourth", 0));

    // createLabelData is static and takes the options as a raw pointer, so it needs no bridge
    // object and the caller keeps the options alive. The position goes in as it is: 1.5 and -2.5
    // come out unchanged, with no conversion from degrees at this step.
    auto const data = bridge::MapLabelManager::createLabelData(options.get(), "poi", {1.5, -2.5});
    EXPECT_EQ(data.id, "poi");
    EXPECT_EQ(data.rank, -12);
    EXPECT_TRUE(data.clickable);
    EXPECT_EQ(data.transform.type, 7) << "the low 32 bits";
    EXPECT_EQ(data.position.x, 1.5);
    EXPECT_EQ(data.position.y, -2.5);
    EXPECT_EQ(data.position.z, 0.0);
    EXPECT_EQ(data.style, nullptr) << "the task looks the style up";
    EXPECT_TRUE(data.badgeTexts.empty());
    ASSERT_EQ(data.texts.lines.size(), 4u) << "order kept; a missing text is an empty line";
    EXPECT_EQ(data.texts.lines[0].text, "first");
    EXPECT_EQ(data.texts.lines[0].styleIndex, 3);
    EXPECT_EQ(data.texts.lines[1].styleIndex, std::numeric_limits<std::int32_t>::max())
        << "held at the largest the engine keeps: still past every style, never wrapped onto one";
    EXPECT_EQ(data.texts.lines[2].text, "");
    EXPECT_EQ(data.texts.lines[2].styleIndex, 0);
    EXPECT_EQ(data.texts.lines[3].text, "fourth");

    // The temporary options live until the end of the whole statement, which is long enough for
    // the raw pointer taken from them. Options that were only given a style show the start values:
    // no lines, not clickable, transform type 1.
    auto const bare = bridge::MapLabelManager::createLabelData(sdk::PoiOptions::create("s").get(), "b", {});
    EXPECT_TRUE(bare.texts.lines.empty());
    EXPECT_EQ(bare.transform.type, 1);
    EXPECT_FALSE(bare.clickable);

    // Null options are accepted here. The id and the position still go into the record, and the
    // rest takes the same start values as bare options, so a caller that must refuse missing
    // options has to check for them before this call.
    auto const none = bridge::MapLabelManager::createLabelData(nullptr, "n", {3.0, 4.0});
    EXPECT_EQ(none.id, "n");
    EXPECT_EQ(none.position.x, 3.0);
    EXPECT_EQ(none.transform.type, 1);
    EXPECT_TRUE(none.texts.lines.empty());
}

TEST(LabelBridgeRecords, WithoutAModuleBadgesHaveNoImageAndCallsAreRefused) {
    // With no module there is no engine to ask, and the methods answer that in different ways: the
    // badge converter still fills its record but leaves the image null, the lookup returns null,
    // and the calls that would create something throw.
    bridge::MapLabelManager bridge(nullptr);
    // 2^32 - 1 has all of its low 32 bits set, which reads as -1 in the signed z-order of the
    // record.
    auto const badge =
        sdk::PoiBadge::create("b", solidPng(4, 2, 0xFF0000FFu), {0.25, -3.5}, (std::int64_t{1} << 32) - 1);
    auto const data = bridge.createBadgeData(badge.get(), "map");
    EXPECT_EQ(data.id, "b");
    EXPECT_EQ(data.image, nullptr);
    EXPECT_EQ(data.offset.x, 0.25f);
    EXPECT_EQ(data.offset.y, -3.5f);
    EXPECT_EQ(data.zOrder, -1);
    EXPECT_TRUE(data.textLineStyles.empty());
    EXPECT_EQ(bridge.getPointLabel("p", "l", LabelLayerType::Label, "map"), nullptr);
    // The options are null as well, yet the exception is the one for initialisation. With a module
    // in place null options are merely logged when the command runs, as the layer options test
    // shows.
    EXPECT_THROW(bridge.createLabelLayer(nullptr, "map"), sdk::QMInitializeException);
    EXPECT_THROW(bridge.createPoi("p", sdk::PoiOptions::create("s"), MapPoint::create(), "l", LabelLayerType::Label,
                                  "map", [] {}),
                 sdk::QMInitializeException);
}

TEST(LabelBridgeRecords, PathsBecomeThePathRecordOfTheEngine) {
    LogCapture log;
    // The points go in as degrees and come out as Web Mercator metres. The null in second place
    // must not break the list or leave a gap: four entries give a path of three, with 180 degrees
    // moving up to index 1.
    auto const data = bridge::MapLabelManager::pathDataOf(
        {MapPoint::create(0.0, 0.0), nullptr, MapPoint::create(180.0, 0.0), MapPoint::create(10.0, 50.0)},
        std::uint64_t{1} << 32, 2.5f, 75.0f, 0.0f);
    EXPECT_EQ(log.count("a path point is missing"), 1u);
    ASSERT_EQ(data.path.size(), 3u) << "in order, the missing point left out";
    EXPECT_NEAR(data.path[0].x, 0.0, 1e-9);
    EXPECT_NEAR(data.path[0].y, 0.0, 1e-9);
    // 180 degrees of longitude is half the circumference of the sphere, pi times the radius
    // 6378137, about 20037508.34 metres. The next point follows the same rule: 10 degrees is an
    // eighteenth of that, 1113194.91.
    EXPECT_NEAR(data.path[1].x, 3.14159265358979 * 6378137.0, 1e-6);
    EXPECT_NEAR(data.path[2].x, 1113194.91, 0.005);
    EXPECT_NEAR(data.path[2].y, 6446275.84, 0.005);
    for (auto const& point : data.path) {
        EXPECT_EQ(point.z, 0.0);
    }
    EXPECT_EQ(data.duration, 0u) << "the low 32 bits of 2^32";
    EXPECT_EQ(data.cornerRadius, 2.5f);
    EXPECT_EQ(data.jumpThreshold, 75.0f);
    EXPECT_EQ(data.baseRadian, 0.0f);
    // None of the arguments supplies this threshold, so 1.0 is what the record holds when the
    // bridge leaves it alone.
    EXPECT_EQ(data.positionThreshold, 1.0f);
    // An empty path is accepted and still carries the other values. The last argument is non-zero
    // here because the 0.0 of the call above could not be told from a value that was never copied.
    EXPECT_EQ(bridge::MapLabelManager::pathDataOf({}, 1500, 4.0f, 200.0f, 0.75f).baseRadian, 0.75f);
}

TEST_F(LabelBridgeTest, BadgeImagesAreConvertedForTheView) {
    auto const badge = sdk::PoiBadge::create("b", solidPng(4, 2, 0x00FF00FFu), {0.25, -3.5}, 9);
    // The same converter as in the test without a module, now on a bridge that has an engine and a
    // view: the image is filled in at the size of the PNG instead of staying null.
    auto const data = labels->createBadgeData(badge.get(), "map");
    ASSERT_NE(data.image, nullptr);
    EXPECT_EQ(data.image->getWidth(), 4u);
    EXPECT_EQ(data.image->getHeight(), 2u);
    EXPECT_EQ(data.zOrder, 9);

    // The capture starts after the first badge was converted, so the one "Image is nil" counted
    // below belongs to the badge without an image.
    LogCapture log;
    auto const bare = sdk::PoiBadge::create("bare", nullptr, {}, 0);
    auto const placeholder = labels->createBadgeData(bare.get(), "map");
    ASSERT_NE(placeholder.image, nullptr) << "the view's placeholder";
    EXPECT_EQ(placeholder.image->getWidth(), 1u);
    EXPECT_EQ(placeholder.image->getHeight(), 1u);
    EXPECT_EQ(log.count("Image is nil"), 1u);
}

TEST_F(LabelBridgeTest, LookupsAnswerPlaceholdersForUnknownIdsAndNothingForOtherTypes) {
    addLabelLayer("layer");
    addLodLayer("lod");
    labels->createPoi("known", sdk::PoiOptions::create("s"), centre(), "layer", LabelLayerType::Label, "map", {});
    // One frame is enough for the layer and POI commands to run, so the POI can be found by its
    // id. It need not be initialised for a lookup; the tests that read drawn parts wait for that
    // separately.
    harness.pumpFrames(1);
    auto const known = labels->getPointLabel("known", "layer", LabelLayerType::Label, "map");
    ASSERT_NE(known, nullptr);
    EXPECT_EQ(known->getId(), "known");

    // Each row changes one thing against the POI that exists: its id, its layer, the kind of
    // layer, or the type. The last row keeps a valid id and layer, so its null comes from the type
    // alone.
    struct Case {
        char const* poi;
        char const* layer;
        LabelLayerType type;
        bool placeholder;
    };
    for (auto const& c : {Case{"unknown", "layer", LabelLayerType::Label, true},
                          Case{"known", "no layer", LabelLayerType::Label, true},
                          Case{"unknown", "lod", LabelLayerType::Lod, true},
                          Case{"known", "layer", kOtherType, false}}) {
        SCOPED_TRACE(std::string(c.poi) + " in " + c.layer);
        auto const found = labels->getPointLabel(c.poi, c.layer, c.type, "map");
        if (c.placeholder) {
            ASSERT_NE(found, nullptr);
            // A placeholder is a real object but must not be the POI held under another id.
            // Callers therefore cannot use a null check to learn whether an id exists; a null
            // stands for an unusable type or view.
            EXPECT_NE(found, known);
        } else {
            EXPECT_EQ(found, nullptr);
        }
    }
    // No polyline was ever created, so this too is a placeholder. An unknown view, in contrast,
    // has no layer set to take a placeholder from, and the lookup answers null.
    EXPECT_NE(labels->getPolylineLabel("wave", "layer", "map"), nullptr);
    EXPECT_EQ(labels->getPointLabel("known", "layer", LabelLayerType::Label, "nowhere"), nullptr);
}

TEST_F(LabelBridgeTest, CommandsRunInPostingOrderAndGettersSeeTheOldStateUntilThen) {
    addLabelLayer("a");
    // The two ids get the same pair of commands in opposite order. "a" is added and then removed,
    // so it is gone; the removal of "b" comes before it exists and does nothing, so its later
    // creation stands. Any reordering of the queue would change one of the two results.
    labels->removeLabelLayer("a", "map");
    labels->removeLabelLayer("b", "map");
    addLabelLayer("b");
    EXPECT_TRUE(engineLabels->getGroups().empty()) << "nothing runs before the frame";
    harness.pumpFrames(1);
    EXPECT_EQ(group("a"), nullptr);
    EXPECT_NE(group("b"), nullptr);

    labels->setLayerVisible(false, "b", LabelLayerType::Label, "map");
    labels->setLayerZOrder(5, "b", LabelLayerType::Label, "map");
    // Getters read the engine directly instead of going through the queue, so until a frame has
    // run they give the layer's values from creation: visible, with z-order 10.
    EXPECT_TRUE(labels->getLayerVisible("b", LabelLayerType::Label, "map"));
    EXPECT_EQ(labels->getLayerZOrder("b", LabelLayerType::Label, "map"), 10);
    harness.pumpFrames(1);
    EXPECT_FALSE(labels->getLayerVisible("b", LabelLayerType::Label, "map"));
    EXPECT_EQ(labels->getLayerZOrder("b", LabelLayerType::Label, "map"), 5);
}

TEST_F(LabelBridgeTest, LayerMethodsOverTheLayerTypes) {
    struct Case {
        LabelLayerType type;
        bool labelHidden;  // after setLayerVisible(false) on both ids
        bool lodHidden;
        bool readsVisible;  // getLayerVisible of the hidden layer's id
        bool zOnLabel;      // setLayerZOrder reaches the label layer, else the LOD layer
        bool clearsLabel;   // clearLabelLayerItems with each id
        bool clearsLod;
    };
    // The three methods treat an unknown type differently. Visibility and clearing touch neither
    // layer, but the z-order goes to the LOD layer for anything that is not Label, and the
    // visibility getter answers true. Adding a layer type means checking each of these choices.
    for (auto const& c : {Case{LabelLayerType::Label, true, false, false, true, true, false},
                          Case{LabelLayerType::Lod, false, true, false, false, false, true},
                          Case{kOtherType, false, false, true, false, false, false}}) {
        SCOPED_TRACE(static_cast<int>(c.type));
        // The rows reuse the same ids, and a hidden layer with z-order -3 would spoil the next
        // row. The clear is posted before the additions, so within the one frame the old layers go
        // first and the new ones start with visible true and z-order 10.
        labels->clearAllLabelLayers("map");
        addLabelLayer("layer");
        addLodLayer("lod");
        labels->createPoi("p", sdk::PoiOptions::create("s"), centre(), "layer", LabelLayerType::Label, "map", {});
        labels->createPoi("q", sdk::PoiOptions::create("s"), centre(), "lod", LabelLayerType::Lod, "map", {});
        harness.pumpFrames(1);

        // The getter is asked about the layer that the row's type belongs to. The unknown type has
        // no layer of its own and asks about the label layer, which was not hidden.
        char const* const hiddenId = c.type == LabelLayerType::Lod ? "lod" : "layer";
        // Each setter is called with both ids under one type, so half of the calls name a layer of
        // the other kind. Those must do nothing: with type Label, the id "lod" must leave the LOD
        // layer visible, at z-order 10 and with its POI.
        labels->setLayerVisible(false, "layer", c.type, "map");
        labels->setLayerVisible(false, "lod", c.type, "map");
        labels->setLayerZOrder(-3, "layer", c.type, "map");
        labels->setLayerZOrder(-3, "lod", c.type, "map");
        labels->clearLabelLayerItems("layer", c.type, "map");
        labels->clearLabelLayerItems("lod", c.type, "map");
        harness.pumpFrames(1);

        EXPECT_EQ(!group("layer")->isVisible(), c.labelHidden);
        EXPECT_EQ(!lodGroup("lod")->isVisible(), c.lodHidden);
        EXPECT_EQ(labels->getLayerVisible(hiddenId, c.type, "map"), c.readsVisible);
        EXPECT_EQ(group("layer")->getZOrder(), c.zOnLabel ? -3 : 10);
        EXPECT_EQ(lodGroup("lod")->getZOrder(), c.zOnLabel ? 10 : -3);
        // The getter reads the layer the setter wrote.
        EXPECT_EQ(labels->getLayerZOrder(c.zOnLabel ? "layer" : "lod", c.type, "map"), -3);
        EXPECT_EQ(group("layer")->getPointLabels().empty(), c.clearsLabel);
        EXPECT_EQ(lodGroup("lod")->getLabelCount() == 0, c.clearsLod);
    }
}

TEST_F(LabelBridgeTest, RemovingAndClearingWithoutAnIdActOnOneKind) {
    // Each stage needs two filled layers of either kind, so fill empties the map and builds them
    // again. The POI id "p" is used in all four layers, which works because POI ids need only be
    // unique within a layer. A failed ASSERT in here leaves the lambda, not the test.
    auto const fill = [&] {
        labels->clearAllLabelLayers("map");
        for (auto const* id : {"l1", "l2"}) {
            addLabelLayer(id);
            labels->createPoi("p", sdk::PoiOptions::create("s"), centre(), id, LabelLayerType::Label, "map", {});
        }
        for (auto const* id : {"d1", "d2"}) {
            addLodLayer(id);
            labels->createPoi("p", sdk::PoiOptions::create("s"), centre(), id, LabelLayerType::Lod, "map", {});
        }
        harness.pumpFrames(1);
        ASSERT_EQ(engineLabels->getGroups().size(), 2u);
        ASSERT_EQ(engineLabels->getLodGroups().size(), 2u);
    };
    fill();
    // With no id given, the removal takes every layer of its own kind. The two LOD layers must
    // survive it, and in the next stage the roles are swapped.
    labels->removeLabelLayer(std::nullopt, "map");
    harness.pumpFrames(1);
    EXPECT_TRUE(engineLabels->getGroups().empty());
    EXPECT_EQ(engineLabels->getLodGroups().size(), 2u);

    fill();
    labels->removeLodLabelLayer(std::nullopt, "map");
    harness.pumpFrames(1);
    EXPECT_EQ(engineLabels->getGroups().size(), 2u);
    EXPECT_TRUE(engineLabels->getLodGroups().empty());

    fill();
    labels->clearLabelLayerItems(std::nullopt, LabelLayerType::Label, "map");
    harness.pumpFrames(1);
    EXPECT_TRUE(group("l1")->getPointLabels().empty());
    EXPECT_TRUE(group("l2")->getPointLabels().empty());
    EXPECT_EQ(lodGroup("d1")->getLabelCount(), 1u);

    // This goes on from the state of the clear above instead of filling again: l1 and l2 are
    // already empty, while d1 and d2 still hold one POI each, so their fall from 1 to 0 comes from
    // the LOD call. The unknown type posted after it must not take any layer away.
    labels->clearLabelLayerItems(std::nullopt, LabelLayerType::Lod, "map");
    labels->clearLabelLayerItems(std::nullopt, kOtherType, "map");
    harness.pumpFrames(1);
    EXPECT_EQ(lodGroup("d1")->getLabelCount(), 0u);
    EXPECT_EQ(lodGroup("d2")->getLabelCount(), 0u);
    EXPECT_EQ(engineLabels->getGroups().size(), 2u) << "the layers stay";

    // This is the one call here that covers both kinds and removes the layers themselves, where
    // clearLabelLayerItems removes only what they hold.
    labels->clearAllLabelLayers("map");
    harness.pumpFrames(1);
    EXPECT_TRUE(engineLabels->getGroups().empty());
    EXPECT_TRUE(engineLabels->getLodGroups().empty());
}

TEST_F(LabelBridgeTest, LayerOptionsAreReadWhenTheCommandRuns) {
    // The options object is kept in a variable because the bridge holds on to it until the frame:
    // the setters below change it after the call, and the engine's layer must show the later
    // values.
    auto const options =
        sdk::LabelLayerOptions::create("first", sdk::CompetitionType::All, sdk::CompetitionUnit::IconAndText,
                                       sdk::OrderingType::Rank, 10);
    labels->createLabelLayer(options, "map");
    // Changed after the call, before the frame.
    options->setCompetitionType(sdk::CompetitionType{(std::int64_t{1} << 32) + 1});
    options->setCompetitionUnit(sdk::CompetitionUnit::IconFirst);
    options->setOrderType(sdk::OrderingType::ClosestToLowerLeft);
    options->setZOrder(-1);
    // 2^32 + 44 is cut to its low 32 bits, so the layer's z-order is expected to be 44. The radius
    // 35.5 is a value a float holds exactly, so it can be compared without a tolerance.
    auto const lod = sdk::LodLabelLayerOptions::create("second", sdk::CompetitionType::Lower,
                                                       sdk::CompetitionUnit::IconFirst, sdk::OrderingType::Rank,
                                                       (std::int64_t{1} << 32) + 44, 35.5f);
    labels->createLodLabelLayer(lod, "map");
    LogCapture log;
    // The id "first" is already taken by the label layer posted above, although this layer is of
    // the other kind. Ids are shared between label and LOD layers: the second one is refused with
    // a warning and the first stays as it was.
    labels->createLodLabelLayer(sdk::LodLabelLayerOptions::create("first", sdk::CompetitionType::None,
                                                                  sdk::CompetitionUnit::IconAndText,
                                                                  sdk::OrderingType::Rank, 3, 1.0f),
                                "map");
    // Null options are found when the command runs and end in a log line with the name of the call
    // and the view. Nothing is thrown, unlike on a bridge without a module.
    labels->createLabelLayer(nullptr, "map");
    harness.pumpFrames(1);

    auto const first = group("first");
    ASSERT_NE(first, nullptr);
    auto const& policy = first->getInternalPolicy()->getPolicyData();
    EXPECT_EQ(policy.competitionType, 1u) << "the low 32 bits of 2^32 + 1";
    EXPECT_EQ(policy.competitionUnit, 1);
    EXPECT_EQ(policy.sorterType, 1);
    EXPECT_EQ(first->getZOrder(), -1);
    EXPECT_EQ(log.count("A lod group with the same ID( first ) already exists."), 1u);
    EXPECT_EQ(lodGroup("first"), nullptr);
    EXPECT_EQ(log.count("createLabelLayer(map): no layer options"), 1u);

    auto const second = lodGroup("second");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getRadius(), 35.5f);
    // The LOD options above carry no tile limit, so 128 is the value the layer has without one
    // being asked for.
    EXPECT_EQ(second->getTileLimit(), 128);
    EXPECT_EQ(second->getZOrder(), 44);
    EXPECT_EQ(second->getInternalPolicy()->getPolicyData().competitionType, 7u);
}

TEST_F(LabelBridgeTest, LayerSwitchesReachTheirKindOfLayer) {
    addLabelLayer("layer");
    addLodLayer("lod");
    labels->createPoi("p", sdk::PoiOptions::create("s"), centre(), "layer", LabelLayerType::Label, "map", {});
    labels->createPoi("q", sdk::PoiOptions::create("s"), centre(), "lod", LabelLayerType::Lod, "map", {});
    // The switches are checked on POIs that have been built, so the test waits for p's background
    // step before it takes hold of both objects. Holding the objects themselves means that the
    // checks below do not depend on further lookups.
    ASSERT_TRUE(harness.pumpUntil([&] { return initialised(poi("layer", "p")); }));
    auto const p = poi("layer", "p");
    auto const q = lodGroup("lod")->getLabel("q");

    labels->hideAllPois("layer", "map");
    labels->hideAllLodPois("lod", "map");
    harness.pumpFrames(1);
    EXPECT_FALSE(p->isShow());
    EXPECT_FALSE(q->isShow());
    // Only the label layer is shown again while both POIs are hidden. That q stays hidden is what
    // proves the call is limited to its kind; showing both in one frame would hide a mix-up.
    labels->showAllPois("layer", "map");
    harness.pumpFrames(1);
    EXPECT_TRUE(p->isShow());
    EXPECT_FALSE(q->isShow()) << "the LOD layer's POIs are not the label layer's";
    labels->showAllLodPois("lod", "map");
    harness.pumpFrames(1);
    EXPECT_TRUE(q->isShow());

    labels->setLabelLayerClickable(false, "layer", "map");
    labels->setLodLabelLayerClickable(false, "lod", "map");
    harness.pumpFrames(1);
    // The switch is kept in the policy of the layer, which is where it is read back, and not in
    // the clickable value of each POI.
    EXPECT_FALSE(group("layer")->getInternalPolicy()->getPolicyData().clickable);
    EXPECT_FALSE(lodGroup("lod")->getInternalPolicy()->getPolicyData().clickable);
}

TEST_F(LabelBridgeTest, AViewTheEngineDoesNotHaveIsWarnedAboutAndAnswersNeutralValues) {
    LogCapture log;
    int completions = 0;
    // The view is looked up when the task runs, so the call itself succeeds. The completion is
    // dropped along with the task: a host that waits for it on an unknown view would wait for
    // ever.
    labels->createPoi("p", sdk::PoiOptions::create("s"), centre(), "layer", LabelLayerType::Label, "nowhere",
                      [&] { ++completions; });
    addLabelLayer("layer");
    labels->createLabelLayer(sdk::LabelLayerOptions::create("elsewhere", sdk::CompetitionType::None,
                                                            sdk::CompetitionUnit::IconAndText,
                                                            sdk::OrderingType::Rank, 1),
                             "nowhere");
    // One frame runs the tasks; the other two give an unwanted completion time to appear before
    // the count is checked.
    harness.pumpFrames(3);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(log.count("createPoi: no view named nowhere"), 1u);
    EXPECT_EQ(log.count("createLabelLayer: no view named nowhere"), 1u);
    EXPECT_EQ(group("elsewhere"), nullptr);
    EXPECT_NE(group("layer"), nullptr) << "the commands after it still run";
    // A layer of this id does exist, but in the view "map". Under an unknown view the getters do
    // not fall back to it and give false and 0 instead.
    EXPECT_FALSE(labels->getLayerVisible("layer", LabelLayerType::Label, "nowhere"));
    EXPECT_EQ(labels->getLayerZOrder("layer", LabelLayerType::Label, "nowhere"), 0);
}

// Styles.

TEST_F(LabelBridgeTest, PerLevelEntriesMakeSingleOrPerLevelStyles) {
    struct Case {
        char const* id;
        std::vector<std::int64_t> levels;
        bool single;
    };
    // One entry at level 0 is the case that makes a single style. One entry at level 5 has a level
    // that matters, and {0, 9} has two entries, so both need the per-level class.
    for (auto const& c : {Case{"level0", {0}, true}, Case{"level5", {5}, false}, Case{"two", {0, 9}, false}}) {
        std::vector<std::shared_ptr<sdk::PerLevelPoiStyle>> entries;
        for (auto const level : c.levels) {
            entries.push_back(sdk::PerLevelPoiStyle::createWithIconStyle(iconPart(solidPng(8, 8, 0xFFu)), 2.0f,
                                                                         level));
        }
        labels->createPoiStyle(entries, c.id, "map");
    }
    harness.pumpFrames(1);
    for (auto const& c : {Case{"level0", {0}, true}, Case{"level5", {5}, false}, Case{"two", {0, 9}, false}}) {
        SCOPED_TRACE(c.id);
        auto const registered = engineLabels->getStyle(c.id);
        // getStyle answers the default style for an id it does not know, never a null here, so the
        // id has to be compared first. Without this check the casts below could be judging the
        // default style.
        ASSERT_EQ(registered->getDatas().id, c.id);
        EXPECT_EQ(std::dynamic_pointer_cast<style::PointLabelStyle>(registered) != nullptr, c.single);
        EXPECT_EQ(std::dynamic_pointer_cast<style::PerLevelPointLabelStyle>(registered) != nullptr, !c.single);
        ASSERT_EQ(registered->getDatas().datas.size(), c.levels.size());
        EXPECT_EQ(registered->getDatas().datas.back().level, c.levels.back());
    }
}

TEST_F(LabelBridgeTest, StyleRecordsTakeWhatTheHostGaveAndStartValuesForTheRest) {
    auto const badge = sdk::PoiBadge::create("star", solidPng(2, 2, 0xFFFF00FFu), {0.5, 0.0}, 3);
    auto const full = textStyle(18);
    // The first line style has colour components outside 0 to 1 on purpose. The second has no text
    // style and the third is missing altogether, so the list covers a full line and two ways of
    // leaving one out.
    auto const lines = std::vector<std::shared_ptr<sdk::PoiTextLineStyle>>{
        sdk::PoiTextLineStyle::create(sdk::TextStyle::create(22, {1.5, -0.5, 0.25, 2.0}, 3,
                                                             {0.0, 0.0, 1.0, 0.5}, "font", -2, 1.25f, 0.5f)),
        sdk::PoiTextLineStyle::create(nullptr), nullptr};
    auto const text = textPart(lines);
    text->setTextLayoutValues({3, 1});
    // Four entries go in and three records come out. The missing third one is skipped with a
    // warning, so the entry of level 14 moves up and is found at index 2 below.
    std::vector<std::shared_ptr<sdk::PerLevelPoiStyle>> entries{
        sdk::PerLevelPoiStyle::createWithTextStyle(textPart({sdk::PoiTextLineStyle::create(full)}), 1.0f, 12),
        sdk::PerLevelPoiStyle::create(iconPart(nullptr, std::vector{badge}), text, 4.0f, 13),
        nullptr,
        sdk::PerLevelPoiStyle::create(iconPart(solidPng(8, 8, 0xFFu)), nullptr, 0.0f, 14),
    };
    LogCapture log;
    labels->createPoiStyle(entries, "mixed", "map");
    harness.pumpFrames(1);
    EXPECT_EQ(log.count("style mixed has a missing per-level entry"), 1u);

    auto const& datas = engineLabels->getStyle("mixed")->getDatas().datas;
    ASSERT_EQ(datas.size(), 3u);

    // The icon part of an entry: anchor, transition kinds, switches, badges.
    struct Icon {
        float anchorX, anchorY;
        geometry::style::TransitionType entrance, exit;
        bool entranceOn, exitOn;
        std::size_t badges;
    };
    // This helper also expects the symbol to be null, so it fits the first two records only. The
    // third has a symbol and is checked on its own at the end.
    auto const expectIcon = [](style::PointLabelStyleData const& data, Icon const& icon) {
        EXPECT_EQ(data.style.iconStyle.symbol, nullptr);
        EXPECT_EQ(data.style.iconStyle.anchorPoint.x, icon.anchorX);
        EXPECT_EQ(data.style.iconStyle.anchorPoint.y, icon.anchorY);
        EXPECT_EQ(data.style.iconStyle.transition.entrance, icon.entrance);
        EXPECT_EQ(data.style.iconStyle.transition.exit, icon.exit);
        EXPECT_EQ(data.enableIconEntranceTransition, icon.entranceOn);
        EXPECT_EQ(data.enableIconExitTransition, icon.exitOn);
        EXPECT_EQ(data.style.iconStyle.badges.size(), icon.badges);
    };

    // Text only, at level 12: the icon part keeps its start values.
    auto const& textOnly = datas[0];
    EXPECT_EQ(textOnly.level, 12);
    // These are the start values of an icon that the host said nothing about: centred anchor,
    // fading in and out with both switches on, no badges. The text part of the same entry was
    // given, so its entrance switch is off.
    expectIcon(textOnly, {0.5f, 0.5f, geometry::style::TransitionFade, geometry::style::TransitionFade, true, true, 0});
    EXPECT_FALSE(textOnly.enableTextEntranceTransition);
    EXPECT_TRUE(textOnly.style.textStyle.textLayouts.empty()) << "no layouts: none registered";
    EXPECT_EQ(textOnly.style.padding, 1.0f);
    ASSERT_EQ(textOnly.style.textStyle.textLineStyles.size(), 1u);
    EXPECT_EQ(textOnly.style.textStyle.textLineStyles[0].fontSize, 18);

    // An icon without a symbol still gives its anchor, kinds, switches and
    // badges; the text lines take their values, clamped colours and emoji.
    auto const& both = datas[1];
    EXPECT_EQ(both.level, 13);
    // Apart from the exit switch, each of these values differs from the start values checked
    // above, so a bridge that skipped the icon part because its symbol is missing would fail here.
    expectIcon(both, {0.25f, 1.0f, geometry::style::TransitionScale, geometry::style::TransitionNone, false, true, 1});
    ASSERT_EQ(both.style.iconStyle.badges.size(), 1u);
    EXPECT_EQ(both.style.iconStyle.badges[0].id, "star");
    EXPECT_EQ(both.style.iconStyle.badges[0].zOrder, 3);
    ASSERT_NE(both.style.iconStyle.badges[0].image, nullptr);
    EXPECT_EQ(both.style.textStyle.transition.entrance, geometry::style::TransitionFade);
    EXPECT_EQ(both.style.textStyle.transition.exit, geometry::style::TransitionScale);
    ASSERT_EQ(both.style.textStyle.textLayouts.size(), 2u);
    EXPECT_EQ(both.style.textStyle.textLayouts[0], geometry::style::LayoutType::Left);
    EXPECT_EQ(both.style.textStyle.textLayouts[1], geometry::style::LayoutType::Top);
    ASSERT_EQ(both.style.textStyle.textLineStyles.size(), 3u);
    auto const& line = both.style.textStyle.textLineStyles[0];
    EXPECT_EQ(line.font, "font");
    EXPECT_EQ(line.fontSize, 22);
    EXPECT_EQ(line.charSpace, -2);
    EXPECT_EQ(line.lineSpace, 1.25f);
    EXPECT_EQ(line.aspectRatio, 0.5f);
    EXPECT_EQ(line.strokeThickness, 3);
    // The red of 1.5 is held at 1 and gives FF, the green of -0.5 at 0 and gives 00, and the alpha
    // of 2.0 gives FF. The blue is 0.25 * 255 = 63.75 and becomes 3F: the fraction is cut off,
    // where rounding would give 40.
    EXPECT_EQ(line.fontColor, image::Color(0xFF003FFFu)) << "components clamped to 0..1";
    // The same cut shows in the alpha: 0.5 * 255 = 127.5 becomes 7F, not 80.
    EXPECT_EQ(line.strokeColor, image::Color(0x0000FF7Fu));
    // Both incomplete line styles keep their place in the list. A POI text names its style by
    // index, so dropping one would give the texts after it the wrong style.
    for (auto const& kept : {both.style.textStyle.textLineStyles[1], both.style.textStyle.textLineStyles[2]}) {
        EXPECT_EQ(kept.fontSize, 14) << "a missing text style keeps the start values";
        EXPECT_EQ(kept.fontColor, image::Color(0xFFFFFFFFu));
        EXPECT_EQ(kept.font, "");
    }
    for (auto const& data : datas) {
        EXPECT_TRUE(data.style.fixedScale);
        for (auto const& each : data.style.textStyle.textLineStyles) {
            EXPECT_TRUE(each.useEmoji);
        }
    }

    // An icon with its symbol, converted for the view.
    ASSERT_NE(datas[2].style.iconStyle.symbol, nullptr);
    EXPECT_EQ(datas[2].style.iconStyle.symbol->getWidth(), 8u);
}

TEST_F(LabelBridgeTest, StylesAreReadInTheTaskAndTheFirstOfAnIdIsKept) {
    // The line and text objects are kept so that they can be changed between the call and the
    // frame. The style task reads through them when it runs, so even the nested line style is
    // taken in its later state: font size 30, not 10.
    auto const line = sdk::PoiTextLineStyle::create(textStyle(10));
    auto const text = textPart({line});
    labels->createPoiStyle({sdk::PerLevelPoiStyle::createWithTextStyle(text, 0.0f, 0)}, "s", "map");
    // A second style under the same id but with level 7 and no lines. Level 0 in the result shows
    // that the first registration was kept and not replaced or merged.
    labels->createPoiStyle({sdk::PerLevelPoiStyle::createWithTextStyle(textPart({}), 0.0f, 7)}, "s", "map");
    // Changed before the frame: what is registered.
    line->setTextStyle(textStyle(30));
    text->setTextLayouts({sdk::PoiTextLayout::Right});
    // The lookup answers the default style at this point, so the test compares the id instead of
    // expecting a null.
    EXPECT_NE(engineLabels->getStyle("s")->getDatas().id, "s") << "not registered before the frame";
    harness.pumpFrames(1);
    auto const& datas = engineLabels->getStyle("s")->getDatas().datas;
    ASSERT_EQ(datas.size(), 1u);
    EXPECT_EQ(datas[0].level, 0) << "the second registration is dropped";
    ASSERT_EQ(datas[0].style.textStyle.textLineStyles.size(), 1u);
    EXPECT_EQ(datas[0].style.textStyle.textLineStyles[0].fontSize, 30);
    ASSERT_EQ(datas[0].style.textStyle.textLayouts.size(), 1u);
    EXPECT_EQ(datas[0].style.textStyle.textLayouts[0], geometry::style::LayoutType::Right);
}

TEST_F(LabelBridgeTest, RemovingAStyleLeavesItsPoisDrawn) {
    addLabelLayer("layer");
    labels->createPoiStyle({sdk::PerLevelPoiStyle::createWithIconStyle(iconPart(solidPng(8, 8, 0xFFu)), 0.0f, 0)},
                           "used", "map");
    // Posted after the style it names: commands run in order, so when the POI task looks the style
    // up it is already registered. The other way round the POI would get the default style.
    labels->createPoi("p", sdk::PoiOptions::create("used"), centre(), "layer", LabelLayerType::Label, "map", {});
    ASSERT_TRUE(harness.pumpUntil([&] { return initialised(poi("layer", "p")); }));
    // Holding the pointer lets the test compare identity after the removal. The POI's own record
    // keeps the style object too, which is why the removal takes away the id and not what the POI
    // is drawn with.
    auto const used = engineLabels->getStyle("used");
    EXPECT_EQ(poi("layer", "p")->getLabelData().style, used);

    labels->removePoiStyle("used", "map");
    harness.pumpFrames(2);
    EXPECT_NE(engineLabels->getStyle("used"), used) << "the id now answers the default style";
    EXPECT_EQ(poi("layer", "p")->getLabelData().style, used);
    EXPECT_TRUE(initialised(poi("layer", "p")));
}

TEST_F(LabelBridgeTest, ChangingStyleOrTextShowsEveryStyleBadge) {
    addLabelLayer("layer");
    auto const badges = std::vector{sdk::PoiBadge::create("b1", solidPng(2, 2, 0xFF00FFFFu), {0.0, 0.0}, 0),
                                    sdk::PoiBadge::create("b2", solidPng(2, 2, 0x00FFFFFFu), {1.0, 1.0}, 1)};
    // The starting style has no badges at all, so the two badges counted later can only come from
    // the change to the other style.
    labels->createPoiStyle({sdk::PerLevelPoiStyle::createWithIconStyle(iconPart(solidPng(8, 8, 0xFFu)), 0.0f, 0)},
                           "plain", "map");
    // Fading icons: the switch decides whether a change fades in.
    labels->createPoiStyle(
        {sdk::PerLevelPoiStyle::createWithIconStyle(
            iconPart(solidPng(8, 8, 0xFF0000FFu), badges, {sdk::TransitionType::Fade, sdk::TransitionType::Fade}),
            0.0f, 0)},
        "badged", "map");
    auto const options = sdk::PoiOptions::create("plain");
    labels->createPoi("p", options, centre(), "layer", LabelLayerType::Label, "map", {});
    ASSERT_TRUE(harness.pumpUntil([&] { return initialised(poi("layer", "p")); }));
    auto const p = std::dynamic_pointer_cast<label::API_PointLabel>(poi("layer", "p"));
    ASSERT_NE(p, nullptr);

    struct Case {
        bool text;
        bool transition;
    };
    // The two calls share the change of style, so each is run with and without a transition. That
    // gives four rounds, all on the same POI.
    for (auto const& c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
        SCOPED_TRACE(std::string(c.text ? "text" : "style") + (c.transition ? " with" : " without"));
        // Each round first goes back to the plain style without a transition. Otherwise the second
        // round would change "badged" to "badged" and prove nothing.
        labels->changePoiStyle("p", "layer", LabelLayerType::Label, "plain", false, "map");
        // Two things are waited for: the record must name the new style and the POI must be
        // enabled again. The components read further down belong to a finished change only when
        // both hold.
        ASSERT_TRUE(harness.pumpUntil(
            [&] { return p->getLabelData().style == engineLabels->getStyle("plain") && p->isEnable(); }));
        if (c.text) {
            // The text call takes a style as well as the lines. The null in the list becomes an
            // empty second line, just as when a POI is created, so two lines are expected.
            labels->changePoiText({sdk::PoiText::create("new", 0), nullptr}, "badged", "p", "layer",
                                  LabelLayerType::Label, c.transition, "map");
        } else {
            labels->changePoiStyle("p", "layer", LabelLayerType::Label, "badged", c.transition, "map");
        }
        ASSERT_TRUE(harness.pumpUntil(
            [&] { return p->getLabelData().style == engineLabels->getStyle("badged") && p->isEnable(); }));
        auto const& components = p->getComponents();
        ASSERT_NE(components, nullptr);
        // The table holds one entry for each badge of the style. Being in it does not mean being
        // shown, so the flag is checked badge by badge.
        auto const& table = components->getBadgeTable();
        ASSERT_EQ(table.size(), 2u);
        for (auto const& [id, badge] : table) {
            EXPECT_TRUE(badge->isShow()) << id;
        }
        auto const drawn = components->getLabel();
        ASSERT_NE(drawn, nullptr);
        // The alpha is read in the state in which the wait above ended. Pumping more frames before
        // this point would let the fade go on and could carry the icon past 0.9.
        if (c.transition) {
            EXPECT_LT(drawn->getIcon().getAlpha(), 0.9f) << "fading in";
        } else {
            EXPECT_EQ(drawn->getIcon().getAlpha(), 1.0f) << "shown at once";
        }
        if (c.text) {
            ASSERT_EQ(p->getLabelData().texts.lines.size(), 2u);
            EXPECT_EQ(p->getLabelData().texts.lines[0].text, "new");
            EXPECT_EQ(p->getLabelData().texts.lines[1].text, "");
        }
    }

    // Another layer type changes nothing.
    labels->changePoiStyle("p", "layer", kOtherType, "plain", false, "map");
    // The last round left the badged style and the text "new" in place. Both calls name a valid
    // POI and layer, so it is the type alone that must stop them; the three frames give a change
    // time to show.
    labels->changePoiText({sdk::PoiText::create("other", 0)}, "plain", "p", "layer", kOtherType, false, "map");
    harness.pumpFrames(3);
    EXPECT_EQ(p->getLabelData().style, engineLabels->getStyle("badged"));
    EXPECT_EQ(p->getLabelData().texts.lines[0].text, "new");
}

// Creation.

TEST_F(LabelBridgeTest, APoiLandsAtItsMetresAndCompletesInALaterFrameOnTheMainThread) {
    addLabelLayer("layer");
    // The layer is built in a frame of its own, so that the frames counted below concern the POI
    // alone.
    harness.pumpFrames(1);
    // The completion records the thread it runs on. Part of the work is done by a background
    // worker, and the host must still be called back on the thread that pumps the frames.
    auto const mainThread = std::this_thread::get_id();
    // The counter goes up before each pump, so whatever happens inside a pump, the completion
    // included, sees the number of its own frame. -1 stands for "not yet" in the two numbers taken
    // from it.
    int frame = 0;
    int taskFrame = -1;
    int completionFrame = -1;
    bool initialisedThen = false;
    std::thread::id completionThread;
    labels->createPoi("p", sdk::PoiOptions::create("no such style"), MapPoint::create(10.0, 50.0), "layer",
                      LabelLayerType::Label, "map", [&] {
                          completionFrame = frame;
                          completionThread = std::this_thread::get_id();
                          initialisedThen = initialised(poi("layer", "p"));
                      });
    EXPECT_EQ(poi("layer", "p"), nullptr);
    // Frame by frame, bounded in real time: the background worker runs on
    // its own thread.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (completionFrame < 0 && std::chrono::steady_clock::now() < deadline) {
        ++frame;
        harness.pumpFrames(1);
        // The first frame after which the layer knows the POI is the frame that ran the task. The
        // completion has to come in a strictly later one, so a host may not count on it in the
        // frame that creates the POI.
        if (taskFrame < 0 && poi("layer", "p") != nullptr) {
            taskFrame = frame;
        }
        std::this_thread::yield();
    }
    ASSERT_GT(taskFrame, 0);
    EXPECT_GT(completionFrame, taskFrame);
    EXPECT_EQ(completionThread, mainThread);
    // By the time the host is told, the POI must be initialised. The flag was taken inside the
    // callback, because a check made out here could pass even if the initialising came afterwards.
    EXPECT_TRUE(initialisedThen);

    auto const created = poi("layer", "p");
    EXPECT_NEAR(created->getPosition().x, 1113194.91, 0.005);
    EXPECT_NEAR(created->getPosition().y, 6446275.84, 0.005);
    EXPECT_EQ(created->getPosition().z, 0.0);
    // The style id is unknown to the engine, so creation does not fail but uses whatever getStyle
    // answers for it.
    EXPECT_EQ(created->getLabelData().style, engineLabels->getStyle("no such style")) << "the default style";
}

TEST_F(LabelBridgeTest, CreationCompletesOncePerCallAndNeverForATakenIdOrAnotherType) {
    addLabelLayer("layer");
    addLodLayer("lod");
    addLabelLayer("sentinel");
    harness.pumpFrames(1);
    auto const options = sdk::PoiOptions::create("s");
    auto const at = [](double x) { return MapPoint::create(x, 1.0); };
    struct Case {
        char const* name;
        std::function<void(bridge::MapLabelManager::HostCompletion)> call;
        std::vector<std::string> labelIds;  // the label layer's ids afterwards
        std::size_t lodCount;
        int completions;
        std::size_t takenWarnings;
    };
    // The cases run one after another on the same layers and build on each other: labelIds and
    // lodCount give the whole content so far, not what the case added. Moving or removing a case
    // changes the expected values of those after it.
    std::vector<Case> const cases{
        {"single",
         [&](auto done) { labels->createPoi("a", options, at(1), "layer", LabelLayerType::Label, "map", done); },
         {"a"}, 0, 1, 0},
        {"taken id",
         [&](auto done) { labels->createPoi("a", options, at(2), "layer", LabelLayerType::Label, "map", done); },
         {"a"}, 0, 0, 1},
        {"batch with an id twice",
         [&](auto done) {
             // The second "b" is refused with one warning, while "b" and "c" are made. The batch
             // still reports once for all of its POIs, whereas a single POI with a taken id
             // reports nothing.
             labels->createPois({"b", "c", "b"}, options, {at(3), at(4), at(5)}, "layer", LabelLayerType::Label,
                                "map", done);
         },
         {"a", "b", "c"}, 0, 1, 1},
        {"empty batch",
         [&](auto done) { labels->createPois({}, options, {}, "layer", LabelLayerType::Label, "map", done); },
         {"a", "b", "c"}, 0, 1, 0},
        {"more ids than positions",
         [&](auto done) {
             // Four ids meet three positions, so the shorter list sets the length: "d", "e" and
             // "f" are made and "g" is left out. The batch still completes once.
             labels->createPoisWithOptions({"d", "e", "f", "g"}, {options, options, options, options},
                                           {at(6), at(7), at(8)}, "layer", LabelLayerType::Label, "map", done);
         },
         {"a", "b", "c", "d", "e", "f"}, 0, 1, 0},
        {"LOD layer",
         [&](auto done) {
             labels->createPois({"h", "i"}, options, {at(1), at(2)}, "lod", LabelLayerType::Lod, "map", done);
         },
         {"a", "b", "c", "d", "e", "f"}, 2, 1, 0},
        {"LOD layer, taken id",
         [&](auto done) { labels->createPoi("h", options, at(3), "lod", LabelLayerType::Lod, "map", done); },
         {"a", "b", "c", "d", "e", "f"}, 2, 0, 0},
        {"another type",
         [&](auto done) {
             // Both the single and the batch form are tried with the unknown type. Neither makes a
             // POI nor calls back, which is why the content stays that of the case before.
             labels->createPoi("j", options, at(1), "layer", kOtherType, "map", done);
             labels->createPois({"k"}, options, {at(1)}, "layer", kOtherType, "map", done);
         },
         {"a", "b", "c", "d", "e", "f"}, 2, 0, 0},
        {"no completion",
         [&](auto) { labels->createPoi("l", options, at(1), "layer", LabelLayerType::Label, "map", {}); },
         {"a", "b", "c", "d", "e", "f", "l"}, 2, 0, 0},
    };
    int sentinels = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        int completions = 0;
        // The callback holds a reference to a counter that lives for one round only. Waiting for
        // the sentinel below is also what keeps a late callback from reaching a counter that is
        // gone.
        c.call([&] { ++completions; });
        // The background worker builds in request order, so this POI's
        // completion comes after those of the case.
        labels->createPoi("sentinel " + std::string(c.name), options, at(0), "sentinel", LabelLayerType::Label,
                          "map", [&] { ++sentinels; });
        // Each round posts one sentinel, so the target is one more than the count so far. The
        // sentinels carry the name of their case in their id and live in a layer of their own, so
        // none is refused as taken and none turns up in the contents checked below.
        int const expected = sentinels + 1;
        ASSERT_TRUE(harness.pumpUntil([&] { return sentinels == expected; }));
        // These extra frames would bring out a second completion for the same call, which the
        // check for exactly one or none has to catch.
        harness.pumpFrames(2);
        auto const held = group("layer")->getLabelIds();
        std::vector<std::string> ids(held.begin(), held.end());
        EXPECT_EQ(ids, c.labelIds);
        EXPECT_EQ(lodGroup("lod")->getLabelCount(), c.lodCount);
        EXPECT_EQ(completions, c.completions);
        EXPECT_EQ(log.count("A point label with the same ID("), c.takenWarnings);
    }
    auto const first = poi("layer", "b");
    ASSERT_NE(first, nullptr);
    // The batch put the first "b" at longitude 3 and the repeated one at longitude 5, so the
    // position shows which of the two records was kept.
    EXPECT_NEAR(first->getPosition().x, bridge::QMCoordConverter::to3857(3.0, 1.0).x, 1e-6)
        << "the first record of a repeated id wins";
}

TEST_F(LabelBridgeTest, MissingOptionsPositionsAndIdsAreSkippedOrRefused) {
    addLabelLayer("layer");
    auto const options = sdk::PoiOptions::create("s");
    auto const at = MapPoint::create(1.0, 1.0);
    LogCapture log;
    int completions = 0;
    auto const done = [&] { ++completions; };
    // A missing option set or a missing position refuses the whole call: each of these three logs
    // "nothing is created" and none of them runs its completion.
    labels->createPoi("no options", nullptr, at, "layer", LabelLayerType::Label, "map", done);
    labels->createPoi("no position", options, nullptr, "layer", LabelLayerType::Label, "map", done);
    labels->createPois({"x"}, nullptr, {at}, "layer", LabelLayerType::Label, "map", done);
    EXPECT_EQ(log.count("nothing is created"), 3u);
    // Entries without options or position are skipped; a list shorter than
    // the positions bounds the batch.
    labels->createPois({"a", "b", "c"}, options, {at, nullptr, at}, "layer", LabelLayerType::Label, "map", done);
    // The two options bound the batch, so "f" is cut off, and "e" is skipped because its options
    // are missing. Only "d" is made.
    labels->createPoisWithOptions({"d", "e", "f"}, {options, nullptr}, {at, at, at}, "layer",
                                  LabelLayerType::Label, "map", done);
    // One id for two positions: "g" is made and the second position is left over.
    labels->createPois({"g"}, options, {at, at}, "layer", LabelLayerType::Label, "map", done);
    // The two skipped entries are "b", which has no position, and "e", which has no options. The
    // two messages about the number created come from the batches of "d" and "g", whose lists
    // differ in length.
    EXPECT_EQ(log.count("skipped"), 2u);
    EXPECT_EQ(log.count("POIs are created"), 2u);
    // One completion comes from each of the three batches. A skipped entry does not hold back the
    // report for the rest, and the refused calls add nothing, so the count must still be 3 after
    // two more frames.
    ASSERT_TRUE(harness.pumpUntil([&] { return completions == 3; }));
    harness.pumpFrames(2);
    EXPECT_EQ(completions, 3);
    auto const held = group("layer")->getLabelIds();
    std::vector<std::string> ids(held.begin(), held.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "c", "d", "g"}));
}

// POIs that exist: showing, hiding, removing, and their properties.

TEST_F(LabelBridgeTest, ShowingMovesTheCameraOnlyWhenAskedAndShowsEveryStyleBadge) {
    addLabelLayer("layer");
    auto const badge = sdk::PoiBadge::create("b", solidPng(2, 2, 0xFF00FFFFu), {0.0, 0.0}, 0);
    labels->createPoiStyle({sdk::PerLevelPoiStyle::createWithIconStyle(
                               iconPart(solidPng(8, 8, 0xFFu), std::vector{badge}), 0.0f, 0)},
                           "badged", "map");
    auto const [longitude, latitude] = harness.siteCentre();
    // Far outside the view at level 14.
    auto const far = MapPoint::create(longitude + 0.5, latitude + 0.5);
    labels->createPoisWithOptions({"near", "far"}, {sdk::PoiOptions::create("badged"), sdk::PoiOptions::create("badged")},
                                  {centre(), far}, "layer", LabelLayerType::Label, "map", {});
    ASSERT_TRUE(harness.pumpUntil([&] { return initialised(poi("layer", "near")) && initialised(poi("layer", "far")); }));
    // Emptying the record of host calls here makes the later check for an empty list speak of the
    // show call alone and not of the setting up.
    harness.map()->take();
    auto const cameraAt = [&] { return view->getSceneManager()->getCamera()->getAbsolutePosition(); };
    auto const start = cameraAt();

    // No move asked: the callback flag does nothing.
    labels->showPois({"near", "far"}, "layer", LabelLayerType::Label, false, true, "map");
    // 20 frames of 16 ms are 320 ms, longer than the 300 ms a camera move takes, so a move started
    // by mistake would have shown by now.
    harness.pumpFrames(20);
    EXPECT_TRUE(poi("layer", "near")->isShow());
    EXPECT_TRUE(poi("layer", "far")->isShow());
    EXPECT_EQ(cameraAt().x, start.x);
    EXPECT_EQ(cameraAt().y, start.y);
    EXPECT_TRUE(harness.map()->take().empty());

    // Shown again with its style badges hidden: they show again.
    auto const near = std::dynamic_pointer_cast<label::API_PointLabel>(poi("layer", "near"));
    // The badges are hidden directly on the engine's POI, in this thread and without a command.
    // The check after it makes sure that there is something for the next show call to undo.
    near->hideAllStyleBadge();
    ASSERT_FALSE(near->getComponents()->getBadgeTable().at("b")->isShow());
    labels->showPois({"near"}, "layer", LabelLayerType::Label, false, false, "map");
    harness.pumpFrames(1);
    EXPECT_TRUE(near->getComponents()->getBadgeTable().at("b")->isShow());

    // With a move the camera brings the far POI into view and reports the end.
    labels->showPois({"far"}, "layer", LabelLayerType::Label, true, true, "map");
    // The frames are counted by the calls of the condition, which is why the counter sits inside
    // it. At 16 ms each, at least 19 are needed to reach 300 ms, and up to 37 stay under the limit
    // of 600.
    int frames = 0;
    ASSERT_TRUE(harness.pumpUntil([&] {
        ++frames;
        auto const calls = harness.map()->calls;
        return std::find(calls.begin(), calls.end(), "camera done") != calls.end();
    }));
    // 16 ms frames: the move takes its 300 ms (the report comes a few
    // frames after the end).
    EXPECT_GE(frames * 16, 300);
    EXPECT_LT(frames * 16, 600);
    auto const farMetres = bridge::QMCoordConverter::to3857(longitude + 0.5, latitude + 0.5);
    // project2d takes metres, not degrees, so the point is converted first. The bounds are the 320
    // by 240 of the view: the POI that was far outside must now lie within it.
    auto const onScreen = view->project2d({farMetres.x, farMetres.y, 0.0});
    EXPECT_GE(onScreen.x, 0.0);
    EXPECT_LE(onScreen.x, 320.0);
    EXPECT_GE(onScreen.y, 0.0);
    EXPECT_LE(onScreen.y, 240.0);

    labels->hidePois({"near", "far"}, "layer", LabelLayerType::Label, "map");
    // Both POIs are hidden in the same frame before this runs. The id and the layer are valid, so
    // "near" would be shown if the type were not looked at.
    labels->showPois({"near"}, "layer", LabelLayerType{5}, false, false, "map");
    harness.pumpFrames(1);
    EXPECT_FALSE(poi("layer", "near")->isShow()) << "another layer type shows nothing";
    EXPECT_FALSE(poi("layer", "far")->isShow());
}

// The camera manager dispatches a move's start while it takes the request,
// so the POIs' shown states at each camera event tell which came first: a's
// request before a shows, b's after a shows and before b does (b's request
// cuts a's move, which reports its notice and end on the way).
TEST_F(LabelBridgeTest, EachPoiAskedToMoveHasItsCameraRequestBeforeItShows) {
    addLabelLayer("layer");
    labels->createPoiStyle(
        {sdk::PerLevelPoiStyle::createWithIconStyle(iconPart(solidPng(8, 8, 0xFFu)), 0.0f, 0)}, "icon",
        "map");
    auto const [longitude, latitude] = harness.siteCentre();
    // Outside the view on opposite sides: each needs a move of its own. b
    // lies up and left, where its icon's anchor (bottom, near the left)
    // ends well inside the view.
    auto const bAt = MapPoint::create(longitude - 0.5, latitude + 0.5);
    labels->createPoisWithOptions(
        {"a", "b"}, {sdk::PoiOptions::create("icon"), sdk::PoiOptions::create("icon")},
        {MapPoint::create(longitude + 0.5, latitude - 0.5), bAt}, "layer", LabelLayerType::Label, "map", {});
    ASSERT_TRUE(
        harness.pumpUntil([&] { return initialised(poi("layer", "a")) && initialised(poi("layer", "b")); }));
    // Both POIs are hidden before the recording starts, so that a plus sign in an event can only
    // come from the show call under test.
    labels->hidePois({"a", "b"}, "layer", LabelLayerType::Label, "map");
    harness.pumpFrames(1);
    auto const a = poi("layer", "a");
    auto const b = poi("layer", "b");
    ASSERT_FALSE(a->isShow());
    ASSERT_FALSE(b->isShow());

    using Camera = app::api::MapCameraManager;
    // "<event> <code> a<+|-> b<+|->", + for shown.
    std::vector<std::string> seen;
    // Camera events do not come through the bridge; the test listens on the view's own dispatcher,
    // and so sees them while the camera manager is still handling the request.
    auto const dispatcher = engine->getViewManager(view.get())
                                ->getAppEventManager()
                                ->getEventDispatcher(app::event::AppEventCategoryCamera);
    ASSERT_NE(dispatcher, nullptr);
    // The listener notes whether a and b are shown at the moment of the event, not after the
    // frame. That is what makes the order of request and show visible although both happen within
    // one task.
    auto const listener =
        base::functional::MakeDelegate<void(base::event::Event const&)>([&](base::event::Event const& event) {
            char const* const kinds[] = {"start", "end", "notice"};
            seen.push_back(std::string(event.type < 3 ? kinds[event.type] : "other") + " " +
                           std::to_string(event.actionType) + " a" + (a->isShow() ? "+" : "-") + " b" +
                           (b->isShow() ? "+" : "-"));
        });
    constexpr unsigned kTypes[] = {Camera::kEventMoveStart, Camera::kEventMoveEnd, Camera::kEventNotice};
    for (auto const type : kTypes) {
        dispatcher->addEventListener(type, listener);
    }
    // The listener refers to local variables, so it must be gone before they are. This object is
    // declared after them and is therefore destroyed first, also when a failed ASSERT leaves the
    // test early.
    struct Unlisten {
        std::function<void()> run;
        ~Unlisten() { run(); }
    } const unlisten{[&] {
        for (auto const type : kTypes) {
            dispatcher->removeEventListener(type, listener);
        }
    }};

    labels->showPois({"a", "b"}, "layer", LabelLayerType::Label, true, true, "map");
    harness.pumpFrames(1);
    // The order reads: a's request starts while both are hidden, then a is shown. b's request cuts
    // that move, which gives a's notice and end with a shown and b still hidden, and then b's own
    // start. b shows after that, too late for any of these four events.
    EXPECT_EQ(seen, (std::vector<std::string>{"start 17 a- b-", "notice 17 a+ b-", "end 17 a+ b-",
                                              "start 17 a+ b-"}));
    EXPECT_TRUE(a->isShow());
    EXPECT_TRUE(b->isShow());

    // The later request plays to its end: b is brought into view, and each
    // request has had its one notice.
    ASSERT_TRUE(harness.pumpUntil([&] {
        // The first notice is the one of a's cut move, already seen above. The second comes when
        // b's move has played out, so waiting for two is waiting for the camera to arrive.
        return std::count_if(seen.begin(), seen.end(),
                             [](std::string const& event) { return event.starts_with("notice"); }) == 2;
    }));
    auto const bMetres =
        bridge::QMCoordConverter::to3857(bAt->wgsCoord().longitude, bAt->wgsCoord().latitude);
    auto const onScreen = view->project2d({bMetres.x, bMetres.y, 0.0});
    EXPECT_GE(onScreen.x, 0.0);
    EXPECT_LE(onScreen.x, 320.0);
    EXPECT_GE(onScreen.y, 0.0);
    EXPECT_LE(onScreen.y, 240.0);
}

TEST_F(LabelBridgeTest, RemovalCompletesAsTheLayerKindDoes) {
    addLabelLayer("layer");
    addLodLayer("lod");
    auto const options = sdk::PoiOptions::create("s");
    labels->createPois({"a", "b", "c"}, options, {centre(), centre(), centre()}, "layer",
                       LabelLayerType::Label, "map", {});
    labels->createPois({"a", "b"}, options, {centre(), centre()}, "lod", LabelLayerType::Lod, "map", {});
    // Removal has to start from a settled state. For the label layer the last POI of the batch is
    // waited for; for the LOD layer its count and its pending requests are, because work still
    // under way would mix with the removals counted below.
    ASSERT_TRUE(harness.pumpUntil([&] {
        return initialised(poi("layer", "c")) && lodGroup("lod") && lodGroup("lod")->getLabelCount() == 2 &&
               lodGroup("lod")->getPendingRequestCount() == 0;
    }));
    struct Case {
        char const* name;
        std::function<void(bridge::MapLabelManager::HostCompletion)> call;
        int atOnce;  // completions by the end of the frame that runs the task
        int later;   // completions once the background step is done
    };
    // A label layer reports in the frame that runs the task, whether or not it held the id and
    // even for an empty list. A LOD layer reports only if it removed something, and then after its
    // background step. The cases run in order on the same layers, and together they take away "a"
    // and "b" from one and "a" from the other.
    std::vector<Case> const cases{
        {"label layer, held", [&](auto done) { labels->removePoi("a", "layer", LabelLayerType::Label, "map", done); }, 1, 1},
        {"label layer, unknown", [&](auto done) { labels->removePoi("x", "layer", LabelLayerType::Label, "map", done); }, 1, 1},
        {"label layer, empty list", [&](auto done) { labels->removePois({}, "layer", LabelLayerType::Label, "map", done); }, 1, 1},
        {"label layer, list", [&](auto done) { labels->removePois({"b", "x"}, "layer", LabelLayerType::Label, "map", done); }, 1, 1},
        {"LOD layer, unknown", [&](auto done) { labels->removePoi("x", "lod", LabelLayerType::Lod, "map", done); }, 0, 0},
        {"LOD layer, empty list", [&](auto done) { labels->removePois({}, "lod", LabelLayerType::Lod, "map", done); }, 0, 0},
        {"LOD layer, held", [&](auto done) { labels->removePoi("a", "lod", LabelLayerType::Lod, "map", done); }, 0, 1},
        {"another type", [&](auto done) { labels->removePois({"c"}, "layer", LabelLayerType{5}, "map", done); }, 0, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        int completions = 0;
        c.call([&] { ++completions; });
        harness.pumpFrames(1);
        // Checked after exactly one frame, which separates the two kinds: the label layer has
        // already reported, while the LOD layer has only started its step.
        EXPECT_EQ(completions, c.atOnce);
        // An empty request queue marks the end of the background step. The two frames after it let
        // the completion reach the main thread, and let a second one show itself if there were
        // any.
        ASSERT_TRUE(harness.pumpUntil([&] { return lodGroup("lod")->getPendingRequestCount() == 0; }));
        harness.pumpFrames(2);
        EXPECT_EQ(completions, c.later);
    }
    auto const held = group("layer")->getLabelIds();
    std::vector<std::string> ids(held.begin(), held.end());
    EXPECT_EQ(ids, std::vector<std::string>{"c"});
    EXPECT_EQ(lodGroup("lod")->getLabelCount(), 1u);
    // An empty completion is allowed: the POI is removed and there is simply nobody to call.
    labels->removePoi("c", "layer", LabelLayerType::Label, "map", {});
    harness.pumpFrames(1);
    EXPECT_TRUE(group("layer")->getLabelIds().empty()) << "removed without a completion";
}

TEST_F(LabelBridgeTest, PropertiesRoundTripInALaterFrame) {
    addLabelLayer("layer");
    addLodLayer("lod");
    labels->createPoi("p", sdk::PoiOptions::create("s"), MapPoint::create(1.0, 2.0), "layer", LabelLayerType::Label,
                      "map", {});
    labels->createPoi("q", sdk::PoiOptions::create("s"), MapPoint::create(1.0, 2.0), "lod", LabelLayerType::Lod, "map",
                      {});
    ASSERT_TRUE(harness.pumpUntil([&] { return initialised(poi("layer", "p")); }));

    labels->setPoiPosition(MapPoint::create(10.0, 50.0), "p", "layer", "map");
    labels->setPoiOrientation(0.1, "p", "layer", "map");
    labels->setPoiPixelOffset({1.5, -2.25}, "p", "layer", "map");
    // Read before the frame: the old values.
    EXPECT_NEAR(labels->getPoiPosition("p", "layer", "map")->wgsCoord().longitude, 1.0, 1e-9);
    // The angle of 0.0 here and the offset below are the start values, as the setters are still
    // waiting in the queue.
    EXPECT_EQ(labels->getPoiOrientation("p", "layer", "map"), 0.0);
    EXPECT_EQ(labels->getPoiPixelOffset("p", "layer", "map").x, 0.0);
    harness.pumpFrames(1);
    auto const first = labels->getPoiPosition("p", "layer", "map");
    auto const second = labels->getPoiPosition("p", "layer", "map");
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second) << "a new point at every read";
    EXPECT_NEAR(first->wgsCoord().longitude, 10.0, 1e-9);
    EXPECT_NEAR(first->wgsCoord().latitude, 50.0, 1e-9);
    // The engine keeps the angle as a float. 0.1 has no exact float, and the nearest one widened
    // back to double is 0.10000000149011612, so comparing with a plain 0.1 would fail.
    EXPECT_EQ(labels->getPoiOrientation("p", "layer", "map"), 0.10000000149011612);
    // 1.5 and -2.25 are sums of powers of two and survive a float unchanged, which is why these
    // are compared exactly.
    EXPECT_EQ(labels->getPoiPixelOffset("p", "layer", "map").x, 1.5);
    EXPECT_EQ(labels->getPoiPixelOffset("p", "layer", "map").y, -2.25);

    struct Case {
        char const* id;
        char const* layer;
        LabelLayerType type;
        bool set;  // whether a rank, click and show reach a POI of that type
    };
    // The last row asks again for p, which by then has rank -7, is clickable and is shown from the
    // first row. Getting 0 and false all the same shows that the getters look at the type and do
    // not simply find p.
    for (auto const& c : {Case{"p", "layer", LabelLayerType::Label, true}, Case{"q", "lod", LabelLayerType::Lod, true},
                          Case{"p", "layer", kOtherType, false}}) {
        SCOPED_TRACE(static_cast<int>(c.type));
        labels->setPoiRank(-7, c.id, c.layer, c.type, "map");
        labels->setPoiClickable(true, c.id, c.layer, c.type, "map");
        labels->showPois({c.id}, c.layer, c.type, false, false, "map");
        harness.pumpFrames(1);
        EXPECT_EQ(labels->getPoiRank(c.id, c.layer, c.type, "map"), c.set ? -7 : 0);
        EXPECT_EQ(labels->getPoiClickable(c.id, c.layer, c.type, "map"), c.set);
        EXPECT_EQ(labels->getPoiIsShow(c.id, c.layer, c.type, "map"), c.set);
    }

    // An id a fresh layer does not hold reads its placeholder, which every
    // such id shares.
    addLabelLayer("fresh");
    // The placeholder is read from a layer that nothing has written to yet, so the zeros and
    // falses below are its start values.
    harness.pumpFrames(1);
    auto const ghost = labels->getPoiPosition("ghost", "fresh", "map");
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->wgsCoord().longitude, 0.0);
    EXPECT_EQ(ghost->wgsCoord().latitude, 0.0);
    EXPECT_EQ(labels->getPoiOrientation("ghost", "fresh", "map"), 0.0);
    EXPECT_EQ(labels->getPoiRank("ghost", "fresh", LabelLayerType::Label, "map"), 0);
    EXPECT_FALSE(labels->getPoiClickable("ghost", "fresh", LabelLayerType::Label, "map"));
    EXPECT_FALSE(labels->getPoiIsShow("ghost", "fresh", LabelLayerType::Label, "map"));
    // A write to an unknown id is not dropped: it lands on the layer's placeholder. The rank of 5
    // is then read back under a different unknown id, so a value from a getter is no proof that
    // the POI exists.
    labels->setPoiRank(5, "ghost", "fresh", LabelLayerType::Label, "map");
    harness.pumpFrames(1);
    EXPECT_EQ(labels->getPoiRank("another ghost", "fresh", LabelLayerType::Label, "map"), 5);

    // A missing point moves nothing.
    LogCapture log;
    // The missing point is found when the command runs. It leaves a log line that names the view
    // and the POI, and the longitude stays at 10.
    labels->setPoiPosition(nullptr, "p", "layer", "map");
    harness.pumpFrames(1);
    EXPECT_EQ(log.count("setPoiPosition(map): POI p has no position to take"), 1u);
    EXPECT_NEAR(labels->getPoiPosition("p", "layer", "map")->wgsCoord().longitude, 10.0, 1e-9);
}

TEST_F(LabelBridgeTest, MovesAndTurnsRunWithTheFrameTimeAndReadTheirPointsInTheTask) {
    addLabelLayer("layer");
    labels->createPoi("p", sdk::PoiOptions::create("s"), MapPoint::create(1.0, 1.0), "layer", LabelLayerType::Label,
                      "map", {});
    ASSERT_TRUE(harness.pumpUntil([&] { return initialised(poi("layer", "p")); }));
    auto const p = poi("layer", "p");
    auto const metres = [](double longitude, double latitude) {
        return bridge::QMCoordConverter::to3857(longitude, latitude);
    };

    // The target is read when the command runs.
    auto const target = MapPoint::create(5.0, 5.0);
    // The move is asked for towards 5, 5, and the same point object is then set to 0, 0 before any
    // frame. 12 frames of 16 ms are 192 ms, past the 160 ms of the move, so the POI has arrived at
    // whichever target was read.
    labels->movePoi("p", "layer", target, 160, "map");
    target->setWgsCoord({0.0, 0.0});
    harness.pumpFrames(12);
    EXPECT_NEAR(p->getPosition().x, 0.0, 1e-6);
    EXPECT_NEAR(p->getPosition().y, 0.0, 1e-6);

    // A turn with a duration of 0 has no steps in between; two frames are enough to find it done.
    labels->rotatePoi("p", "layer", 0.1, 0, "map");
    harness.pumpFrames(2);
    EXPECT_EQ(p->getOrientation(), 0.1f) << "narrowed to a float";
    // The float just above pi, which the engine may keep as the same turn
    // the other way round.
    labels->rotatePoi("p", "layer", 3.14159265358979, 0, "map");
    harness.pumpFrames(2);
    EXPECT_NEAR(std::fabs(p->getOrientation()), 3.1415927f, 1e-6f);

    // A straight move issued during a path move stops the path and starts
    // from where the POI stands.
    labels->movePoiOnPath("p", "layer", {MapPoint::create(0.0, 0.0), MapPoint::create(0.0, 1.0)}, 10'000, 4.0f,
                          1.0e9f, "map");
    // 60 frames are 960 ms of a 10 second path that runs one degree north, so the POI stands at
    // roughly 0.1 degrees. The bounds of 0.01 and 0.5 leave room on both sides and still show that
    // it is neither at the start nor at the end.
    harness.pumpFrames(60);
    auto const midway = p->getPosition();
    EXPECT_GT(midway.y, metres(0.0, 0.01).y);
    EXPECT_LT(midway.y, metres(0.0, 0.5).y);
    labels->movePoi("p", "layer", MapPoint::create(1.0, 0.0), 10'000, "map");
    harness.pumpFrames(1);
    // In one frame of a 10 second move the POI hardly moves. A jump back to the start of the path
    // would change y by about 0.1 degrees, ten times the tolerance allowed here.
    EXPECT_NEAR(p->getPosition().y, midway.y, metres(0.0, 0.01).y) << "no jump back to the path's start";
    // 700 frames are 11.2 seconds, which covers the whole of the new move. A path still running
    // next to it would have pulled y towards one degree north.
    harness.pumpFrames(700);
    EXPECT_NEAR(p->getPosition().x, metres(1.0, 0.0).x, 1.0);
    EXPECT_NEAR(p->getPosition().y, 0.0, 1.0) << "the path did not go on";

    LogCapture log;
    // A move without a target is logged and leaves the POI where the last move ended; the ten
    // frames would cover the 100 ms if it had been started after all.
    labels->movePoi("p", "layer", nullptr, 100, "map");
    harness.pumpFrames(10);
    EXPECT_EQ(log.count("movePoi(map): POI p has no target; not moved"), 1u);
    EXPECT_NEAR(p->getPosition().x, metres(1.0, 0.0).x, 1.0);
}

TEST_F(LabelBridgeTest, SharesCarryFollowersAlongAndCyclesEnd) {
    addLabelLayer("layer");
    std::vector<std::string> const ids{"a", "b", "c", "d", "e", "f"};
    // The vector holds six pointers to one and the same point. That is enough because the points
    // are only read here, and it puts all six POIs at one place.
    labels->createPois(ids, sdk::PoiOptions::create("s"), sdk::MapLabelManagerProtocol::Points(ids.size(), MapPoint::create(1.0, 1.0)),
                       "layer", LabelLayerType::Label, "map", {});
    ASSERT_TRUE(harness.pumpUntil([&] { return initialised(poi("layer", "f")); }));
    // A share is given two handles that name a layer and an id. They are made by hand here instead
    // of coming from the bridge, so it is these names that lead to the POIs.
    auto const handle = [](char const* id) { return sdk::Poi::create("layer", id, true, {}); };
    auto const at = [&](char const* id) {
        auto const metres = poi("layer", id)->getPosition();
        return bridge::QMCoordConverter::to4326(metres.x, metres.y);
    };
    // Shares are commands too. They are posted before the move and so are in force when it runs,
    // which is why the one frame pumped here covers both.
    auto const moveA = [&](double degrees) {
        labels->setPoiPosition(MapPoint::create(degrees, degrees), "a", "layer", "map");
        harness.pumpFrames(1);
    };

    // One entry for a follower added twice; an id never added removes nothing.
    labels->addPoiPositionShare(handle("a"), handle("b"), "map");
    labels->addPoiPositionShare(handle("a"), handle("b"), "map");
    labels->removePoiPositionShare(handle("a"), "never", "map");
    moveA(2.0);
    EXPECT_NEAR(at("b").x, 2.0, 1e-9);
    // One removal must be enough although the follower was added twice. With two entries kept, b
    // would still follow a to 3.0 in the next step.
    labels->removePoiPositionShare(handle("a"), "b", "map");
    moveA(3.0);
    EXPECT_NEAR(at("b").x, 2.0, 1e-9) << "the one entry is gone";

    // A transform follower moves and turns with its leader's turns, not with
    // an orientation set directly.
    labels->addPoiTransformShareWithPoi(handle("a"), handle("c"), "map");
    labels->setPoiOrientation(0.5, "a", "layer", "map");
    harness.pumpFrames(1);
    EXPECT_EQ(poi("layer", "c")->getOrientation(), 0.0f);
    labels->rotatePoi("a", "layer", 1.0, 0, "map");
    harness.pumpFrames(2);
    // The leader turned from 0.5 to 1.0 while the follower started from 0.0. A follower that ends
    // at 1.0 has taken over the leader's angle; adding the leader's change would have left it at
    // 0.5.
    EXPECT_NEAR(poi("layer", "c")->getOrientation(), 1.0f, 1e-6f);
    moveA(4.0);
    EXPECT_NEAR(at("c").y, 4.0, 1e-9);

    // A position follower keeps its orientation while its leader turns along
    // a path.
    labels->addPoiPositionShare(handle("a"), handle("b"), "map");
    labels->moveAndRotatePoi("a", "layer", {MapPoint::create(4.0, 4.0), MapPoint::create(4.5, 4.2)}, 0.0f, 160,
                             4.0f, 1.0e9f, "map");
    // 15 frames are 240 ms, past the 160 ms of the move, so a has reached the end of its path and
    // turned away from 1.0. b is at the same end point but still has its first angle.
    harness.pumpFrames(15);
    EXPECT_NE(poi("layer", "a")->getOrientation(), 1.0f);
    EXPECT_EQ(poi("layer", "b")->getOrientation(), 0.0f);
    EXPECT_NEAR(at("b").x, 4.5, 1e-6);

    // Chains pass positions on; cycles end with every POI at the new place.
    labels->addPoiPositionShare(handle("c"), handle("d"), "map");
    // The position goes two steps here: c follows a through the transform share made earlier, and
    // d follows c through the new position share.
    moveA(5.0);
    EXPECT_NEAR(at("d").x, 5.0, 1e-9);
    // This closes a ring from a over c and d back to a, and the next two calls make a ring of e
    // and f. A change handed on without an end would never return from the frame, so reaching the
    // checks below is part of the test.
    labels->addPoiPositionShare(handle("d"), handle("a"), "map");
    labels->addPoiTransformShareWithPoi(handle("e"), handle("f"), "map");
    labels->addPoiTransformShareWithPoi(handle("f"), handle("e"), "map");
    moveA(6.0);
    labels->setPoiPosition(MapPoint::create(7.0, 7.0), "e", "layer", "map");
    harness.pumpFrames(1);
    for (auto const* id : {"a", "c", "d"}) {
        EXPECT_NEAR(at(id).x, 6.0, 1e-9) << id;
    }
    EXPECT_NEAR(at("f").x, 7.0, 1e-9);
    EXPECT_NEAR(at("e").x, 7.0, 1e-9);

    LogCapture log;
    // A POI that follows itself would be the shortest ring of all. It is refused with a message
    // when the command runs, and so is a share whose leading POI is missing.
    labels->addPoiPositionShare(handle("a"), handle("a"), "map");
    labels->addPoiTransformShareWithPoi(nullptr, handle("a"), "map");
    harness.pumpFrames(1);
    EXPECT_EQ(log.count("addPoiPositionShare(map): POI a cannot follow itself"), 1u);
    EXPECT_EQ(log.count("addPoiTransformShareWithPoi(map): the leading POI is missing"), 1u);
}

// Shape type 0 looks among the polygons, any other among the polylines:
// seen through the shape layer's placeholders, which an unknown id names.
TEST_F(LabelBridgeTest, AShapeShareFindsItsShapeByType) {
    auto const vectors = app::api::MapVectorManager::Get(engine.get(), view.get());
    ASSERT_NE(vectors, nullptr);
    // No such layer was ever made, yet the lookup must give an object that can be asked for
    // shapes. Its polygon and polyline are separate objects even under the same id, so each can
    // show whether it was the one to follow.
    auto const layer = vectors->getLayer("no shapes");
    ASSERT_NE(layer, nullptr);
    auto const polygon = layer->getPolygon("shape");
    auto const polyline = layer->getPolyline("shape");
    ASSERT_NE(polygon, nullptr);
    ASSERT_NE(polyline, nullptr);
    addLabelLayer("layer");
    labels->createPoi("a", sdk::PoiOptions::create("s"), MapPoint::create(1.0, 1.0), "layer", LabelLayerType::Label,
                      "map", {});
    ASSERT_TRUE(harness.pumpUntil([&] { return initialised(poi("layer", "a")); }));
    auto const leader = sdk::Poi::create("layer", "a", true, {});
    struct Case {
        std::int64_t type;
        bool polygonFollows;
    };
    double degrees = 2.0;
    // Types 1 and 2 expect the same result, which shows that the choice is "0 or anything else"
    // and not a lookup by value.
    for (auto const& c : {Case{0, true}, Case{1, false}, Case{2, false}}) {
        SCOPED_TRACE(c.type);
        labels->addPoiTransformShareWithShape(leader, "shape", c.type, "no shapes", "map");
        labels->setPoiPosition(MapPoint::create(degrees, degrees), "a", "layer", "map");
        harness.pumpFrames(1);
        auto const followed = [&] {
            return c.polygonFollows ? polygon->getPosition() : polyline->getPosition();
        };
        auto const other = [&] { return c.polygonFollows ? polyline->getPosition() : polygon->getPosition(); };
        // The position is compared exactly, since the shape takes the metres of the POI as they
        // are. The other shape must not have moved along, which would mean that the type was not
        // looked at.
        EXPECT_EQ(followed(), poi("layer", "a")->getPosition());
        EXPECT_NE(other(), poi("layer", "a")->getPosition());
        // Removal needs only the shape's id; a placeholder is filed under its
        // own.
        labels->removePoiTransformShareWithShape(
            leader, c.polygonFollows ? polygon->getId() : polyline->getId(), "map");
        // After the removal the POI moves to a place that it has not been to before, so a shape
        // left behind cannot match by chance. For the same reason the degrees go up by one before
        // the next round.
        labels->setPoiPosition(MapPoint::create(degrees + 0.5, degrees), "a", "layer", "map");
        harness.pumpFrames(1);
        EXPECT_NE(followed(), poi("layer", "a")->getPosition());
        degrees += 1.0;
    }
}

TEST_F(LabelBridgeTest, APoiIconIsDrawnAtItsPoint) {
    constexpr std::uint32_t kColour = 0xE0209AFFu;
    addLabelLayer("layer", 10001);
    addIconStyle("icon", kColour);
    auto const at = centre();
    labels->createPoi("p", sdk::PoiOptions::create("icon"), at, "layer", LabelLayerType::Label, "map", {});
    ASSERT_TRUE(harness.pumpUntil([&] { return initialised(poi("layer", "p")); }));
    labels->showAllPois("layer", "map");
    harness.readBackFrames(true);
    auto const metres = bridge::QMCoordConverter::to3857(at->wgsCoord().longitude, at->wgsCoord().latitude);
    // The lambda answers an optional, as there may be no frame read back yet. The waits below
    // count that as "not yet".
    auto const colourAtPoi = [&] { return colourAt(metres.x, metres.y); };
    EXPECT_TRUE(harness.pumpUntil([&] {
        // Each turn of the wait asks for a drawing, so the test does not rely on something else
        // making the map draw a new frame.
        engine->needDrawing();
        auto const colour = colourAtPoi();
        return colour && nearRgba(*colour, kColour);
    })) << std::hex << colourAtPoi().value_or(0);
    // Hidden again, the map shows there.
    labels->hideAllPois("layer", "map");
    // The condition wants a colour that is there and differs from the icon's. Taking a missing
    // colour for a hidden icon would end the wait without having seen the map.
    EXPECT_TRUE(harness.pumpUntil([&] {
        engine->needDrawing();
        auto const colour = colourAtPoi();
        return colour && !nearRgba(*colour, kColour);
    }));
}


// A style's padding is a margin in half points round each icon when labels
// compete: two icons 8 points wide whose centres stand 20 points apart keep
// a gap of 12 points, which a padding of 8 half points a side (4 points)
// leaves open and one of 20 (10 points) closes, so the lower rank gives way.
// The text of a style with layouts gets the margin too: texts "HH" 18
// points wide at points 40 apart leave 22 between them, which 16 half
// points a side leave open and 30 close.
TEST_F(LabelBridgeTest, PaddingWidensTheIconsAndTextsPlaceAmongCompetingLabels) {
    constexpr std::uint32_t kHigh = 0xE0209AFFu;
    constexpr std::uint32_t kLow = 0x20C040FFu;
    struct Case {
        char const* name;
        bool text;
        float padding;
        // Where the lower rank stands from the higher, in points: left, clear
        // of the sample map's own labels to the right.
        double apart;
        bool lowShown;
    };
    std::vector<Case> const cases = {
        {"icons without padding", false, 0.0f, -20.0, true},
        {"icons with a margin short of the gap", false, 8.0f, -20.0, true},
        {"icons with a margin past the gap", false, 20.0f, -20.0, false},
        {"texts without padding", true, 0.0f, -40.0, true},
        {"texts with a margin short of the gap", true, 16.0f, -40.0, true},
        {"texts with a margin past the gap", true, 30.0f, -40.0, false},
    };
    auto const at = centre();
    auto const metres = bridge::QMCoordConverter::to3857(at->wgsCoord().longitude, at->wgsCoord().latitude);
    // The place of the higher rank on screen. The sampling further down and the place of the lower
    // rank are both measured from it.
    auto const screen = view->project2d({metres.x, metres.y, 0.0});
    // Whether the last frame shows the colour near the POI's point: a
    // text's stems stand up to 10 pixels to its sides, none in its middle.
    auto const shows = [&](double dx, std::uint32_t rgba) {
        // The lambda looks for one near match in a window of 21 by 9 pixels round the point.
        // Coordinates are cast to unsigned, so the window has to stay inside the frame: with the
        // largest distance of -40, screen.x must be at least 50.
        auto const frame = harness.lastFrame();
        if (!frame) {
            return false;
        }
        for (int y = -4; y <= 4; ++y) {
            for (int x = -10; x <= 10; ++x) {
                auto const colour = container::rgbaAt(*frame, static_cast<unsigned>(screen.x + dx + x),
                                                      static_cast<unsigned>(screen.y + y));
                if (nearRgba(colour, rgba)) {
                    return true;
                }
            }
        }
        return false;
    };
    auto const colourOf = [](std::uint32_t rgba) {
        // Undoes the packing of the 32-bit colour into components from 0 to 1. The alpha byte is
        // not read but set to 1, which fits the two colours used here.
        return platform::Color{((rgba >> 24) & 0xFFu) / 255.0, ((rgba >> 16) & 0xFFu) / 255.0,
                               ((rgba >> 8) & 0xFFu) / 255.0, 1.0};
    };
    auto const addStyle = [&](std::string const& id, std::uint32_t rgba, Case const& c) {
        // Without fades the labels appear in their full colour at once, so a search by colour does
        // not depend on how far a transition has come.
        sdk::PoiTransition const still{sdk::TransitionType::None, sdk::TransitionType::None};
        auto const icon = sdk::PoiIconStyle::create(solidPng(16, 16, rgba), {0.5, 0.5}, still, true, true,
                                                    std::nullopt);
        auto const line = sdk::PoiTextLineStyle::create(
            sdk::TextStyle::create(28, colourOf(rgba), 0, platform::Color::clear(), "", 0, 1.0f, 1.0f));
        auto const words = sdk::PoiTextStyle::create(still, true, true, {line});
        words->setTextLayouts({sdk::PoiTextLayout::Center});
        // The padding goes to the part that the case is about, an icon or a text, and never to
        // both, so each case shows the effect of the margin on that part alone.
        labels->createPoiStyle({c.text ? sdk::PerLevelPoiStyle::createWithTextStyle(words, c.padding, 0)
                                       : sdk::PerLevelPoiStyle::createWithIconStyle(icon, c.padding, 0)},
                               id, "map");
    };
    harness.readBackFrames(true);
    int round = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Every round gets a layer of its own, and the style ids are built from its name. A style
        // id that is already registered keeps its first version, so with fixed names each later
        // round would still use the padding of the first.
        std::string const layer = "rivals" + std::to_string(round++);
        labels->createLabelLayer(sdk::LabelLayerOptions::create(layer, sdk::CompetitionType::All,
                                                                sdk::CompetitionUnit::IconAndText,
                                                                sdk::OrderingType::Rank, 10001),
                                 "map");
        addStyle(layer + "high", kHigh, c);
        addStyle(layer + "low", kLow, c);
        // The distance is given on screen, while createPoi takes degrees. The point is therefore
        // taken from the screen to metres and from there to degrees.
        auto const beside = view->getViewPosition({screen.x + c.apart, screen.y});
        auto const besideWgs = bridge::QMCoordConverter::to4326(beside.x, beside.y);
        auto const options = [&](std::string const& style, std::int64_t rank) {
            auto made = sdk::PoiOptions::create(style);
            made->setRank(rank);
            // An icon case adds no text, so nothing but the icon takes part in the competition
            // there. The index 0 names the one line style that addStyle makes.
            if (c.text) {
                made->addText(sdk::PoiText::create("HH", 0));
            }
            return made;
        };
        // The lower rank is made first: the rank, not the order of making,
        // decides who is placed first.
        labels->createPoi("low", options(layer + "low", 1), MapPoint::create(besideWgs.x, besideWgs.y), layer,
                          LabelLayerType::Label, "map", {});
        labels->createPoi("high", options(layer + "high", 2), at, layer, LabelLayerType::Label, "map", {});
        ASSERT_TRUE(harness.pumpUntil([&] { return initialised(poi(layer, "high")) && initialised(poi(layer, "low")); }));
        labels->showAllPois(layer, "map");
        // The higher rank is placed first whatever the padding.
        EXPECT_TRUE(harness.pumpUntil([&] {
            engine->needDrawing();
            return shows(0.0, kHigh);
        }));
        // Competition settles within a few frames; these give it room.
        for (int i = 0; i < 10; ++i) {
            // A frame is asked for each time before pumping, so that these ten frames are drawn
            // and the last one read back shows the settled result.
            engine->needDrawing();
            harness.pumpFrames(1);
        }
        // This one check covers both outcomes: the lower rank is found at its own place when the
        // gap stays open and is absent when the margins close it.
        EXPECT_EQ(shows(c.apart, kLow), c.lowShown);
        // The removal is posted ahead of the next round's commands, so the labels of this round no
        // longer take part when the next pair competes for the same place.
        labels->removeLabelLayer(layer, "map");
    }
}

}  // namespace
}  // namespace varmo::test
