// A map view's label manager over a recording label bridge (the map view
// itself real, over recording bridges): one ID space for both layer kinds,
// removal and clearing by kind, styles, animators made from effects, the
// effects' first values, the animator's messages and stop callback, and
// disposal.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/RecordingLabelManager.h"
#include "api/RecordingMapBridges.h"
#include "api/SdkTestDoubles.h"
#include "varmo/api/label/LabelLayerOptions.h"
#include "varmo/api/label/LabelManager.h"
#include "varmo/api/label/LabelStyles.h"
#include "varmo/api/label/PoiAnimationEffects.h"
#include "varmo/api/label/PoiOptions.h"
#include "varmo/api/label/WaveTextOptions.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/PublicLogger.h"
#include "varmo/api/view/VarmoMap.h"

namespace varmo::sdk {
namespace {

using doubles::LabelMessage;
using Strings = std::vector<std::string>;

// SetUp creates the map under this name and sentMessage appends the same name, so an expected
// message matches only if the manager sent it for this map.
constexpr char kManagerView[] = "map-9";

// Builds an expected message. The arguments come by value, so the view name goes onto a private
// copy, in last place, where most bridge calls put it. The object list stays empty; a test that
// cares which objects were passed checks that list itself.
LabelMessage sentMessage(std::string name, Strings args) {
    args.push_back(kManagerView);
    return {std::move(name), std::move(args), {}};
}

// The layer ID is the one value that varies between tests; the manager keys its layers by it, and
// the recorder prints it as "layer options:" plus the ID.
std::shared_ptr<LabelLayerOptions> labelOptions(std::string layerID) {
    return LabelLayerOptions::create(std::move(layerID), CompetitionType::All, CompetitionUnit::IconAndText,
                                     OrderingType::Rank, 0);
}

// The same rules as labelOptions with a radius of 12 added, so the two kinds can be registered
// under one ID without differing in anything else they share.
std::shared_ptr<LodLabelLayerOptions> lodOptions(std::string layerID) {
    return LodLabelLayerOptions::create(std::move(layerID), CompetitionType::All, CompetitionUnit::IconAndText,
                                        OrderingType::Rank, 0, 12.0F);
}

// An effect of a class the label manager does not know.
class OtherEffect final : public PoiAnimationEffect {
public:
    // Fixed answers make the class concrete, and the setters drop what they are given. The effect
    // is therefore a complete object, and addPoiAnimator has to refuse it for its class, not for a
    // missing value.
    bool hideAtStop() const override { return false; }
    void setHideAtStop(bool) override {}
    bool removeAtStop() const override { return false; }
    void setRemoveAtStop(bool) override {}
};

// Wires a real map and its label manager to a recording engine and a recording logger. A test acts
// on labels, or on the layers and animators it hands out, then compares sent() with the expected
// messages and logger->warnings with the expected complaints. GoogleTest builds a new fixture for
// each test, so recorded messages do not leak from one test into the next.
class SdkLabelManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The logger is registered through a static call, not held by the map, so each test has to
        // put its own recorder in place before the code under test can warn.
        PublicLogger::registerType(logger);
        map = VarmoMap::create(kManagerView, platform::Rect{{0, 0}, {320, 240}}, engine);
        labels = LabelManager::create(map, *engine);
    }

    // Returns the recorder's own list, not a copy, so a test can clear it after its preparation
    // and then assert on just the messages that follow.
    std::vector<LabelMessage>& sent() { return engine->labels->messages; }

    // Members are destroyed in reverse order of declaration: labels and map let go first, while
    // the fixture still holds the engine and the logger.
    std::shared_ptr<doubles::RecordingLogger> logger = std::make_shared<doubles::RecordingLogger>();
    std::shared_ptr<doubles::RecordingMapEngine> engine = std::make_shared<doubles::RecordingMapEngine>();
    // The fixture's reference is what keeps the view alive: the manager does not own it, and
    // resetting this pointer destroys the map while labels stays usable.
    std::shared_ptr<VarmoMap> map;
    std::shared_ptr<LabelManager> labels;
};

// --- Layers -----------------------------------------------------------------

TEST_F(SdkLabelManagerTest, ALayerIsMadeAttachedAndSentWithItsVeryOptions) {
    // Kept in a variable because its address is compared below with the object that reached the
    // bridge.
    auto const options = labelOptions("roads");
    auto const layer = labels->addLabelLayer(options);

    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->layerID(), "roads");
    EXPECT_EQ(layer->map(), map);
    EXPECT_EQ(layer->manager(), engine->labels);
    ASSERT_EQ(sent().size(), 1U);
    EXPECT_EQ(sent()[0], sentMessage("createLabelLayer", {"layer options:roads"}));
    // The comparison above passes although sentMessage leaves the object list empty, so the
    // pointer needs this check of its own. It proves that the caller's options object itself was
    // handed over.
    EXPECT_EQ(sent()[0].objects, std::vector<void const*>{options.get()});
    // The lookup by kind and the lookup across both kinds must lead to the same handle.
    EXPECT_EQ(labels->getLabelLayer("roads"), layer);
    EXPECT_EQ(labels->getLayer("roads"), layer);

    // The new layer reaches the bridge at once.
    sent().clear();
    (void)layer->addPoi(PoiOptions::create("s"), MapPoint::create(1, 2));
    EXPECT_EQ(sent().size(), 1U);
}

// Six add calls, two messages: an ID that is already taken never reaches the bridge, whichever
// kind asks for it.
TEST_F(SdkLabelManagerTest, OneIdSpaceForBothKinds) {
    auto const roads = labels->addLabelLayer(labelOptions("roads"));
    auto const again = labels->addLabelLayer(labelOptions("roads"));
    // Asking again for the same kind is answered with the existing layer, so a caller gets a
    // usable handle along with the warning.
    EXPECT_EQ(again, roads);
    EXPECT_EQ(logger->warnings, Strings{"roads already exists."});

    // The ID belongs to a layer of the other kind, which cannot be returned as this type. The
    // answer is null, the existing layer is untouched, and a second warning is logged.
    auto const lodUnderRoads = labels->addLodLabelLayer(lodOptions("roads"));
    EXPECT_EQ(lodUnderRoads, nullptr);
    EXPECT_EQ(labels->getLodLabelLayer("roads"), nullptr);
    EXPECT_EQ(labels->getLabelLayer("roads"), roads);
    EXPECT_EQ(logger->warnings.size(), 2U);

    auto const lod = labels->addLodLabelLayer(lodOptions("lod"));
    EXPECT_EQ(labels->addLodLabelLayer(lodOptions("lod")), lod);
    EXPECT_EQ(labels->addLabelLayer(labelOptions("lod")), nullptr);
    EXPECT_EQ(labels->getLabelLayer("lod"), nullptr);

    // The outer parentheses keep the commas between the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(sent(), (std::vector{sentMessage("createLabelLayer", {"layer options:roads"}),
                                   sentMessage("createLodLabelLayer", {"lod layer options:lod"})}));
}

TEST_F(SdkLabelManagerTest, RemovalTakesOnlyALayerOfItsOwnKind) {
    auto const roads = labels->addLabelLayer(labelOptions("roads"));
    auto const lod = labels->addLodLabelLayer(lodOptions("lod"));
    (void)roads->addPoi(PoiOptions::create("s"), MapPoint::create(1, 2));
    (void)roads->addWaveText(WaveTextOptions::create("w"));
    (void)lod->addLodPoi(PoiOptions::create("s"), MapPoint::create(1, 2));
    // Drops the messages for creating the layers and their items, so the emptiness check below
    // speaks for the three removals alone.
    sent().clear();

    // A wrong kind is treated like an unknown ID: no message goes out and the layer stays
    // registered. Sending it anyway would let the engine and the manager's table disagree.
    labels->removeLabelLayer("lod");
    labels->removeLodLabelLayer("roads");
    labels->removeLabelLayer("nowhere");
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(labels->getLodLabelLayer("lod"), lod);
    EXPECT_EQ(labels->getLabelLayer("roads"), roads);

    // With the matching kind, each removal sends one message and frees the ID in the shared table.
    labels->removeLabelLayer("roads");
    labels->removeLodLabelLayer("lod");
    EXPECT_EQ(sent(), (std::vector{sentMessage("removeLabelLayer", {"roads"}),
                                   sentMessage("removeLodLabelLayer", {"lod"})}));
    EXPECT_EQ(labels->getLayer("roads"), nullptr);
    EXPECT_EQ(labels->getLayer("lod"), nullptr);
    // The engine drops the items with its layer; the handles empty their
    // tables without a message of their own.
    EXPECT_TRUE(roads->getAllPois().empty());
    EXPECT_TRUE(roads->getAllWaveTexts().empty());
    EXPECT_TRUE(lod->getAllLodPois().empty());
}

TEST_F(SdkLabelManagerTest, ClearingTakesEveryLayerOfOneKindWithOneMessage) {
    auto const lod = labels->addLodLabelLayer(lodOptions("lod"));
    (void)lod->addLodPoi(PoiOptions::create("s"), MapPoint::create(1, 2));
    sent().clear();

    // No plain label layer exists yet, but the message is sent all the same. The level-of-detail
    // layer and its POI must survive it.
    labels->clearAllLabelLayers();
    // Clearing uses the message of a single removal, with "none" in the place of the layer ID.
    EXPECT_EQ(sent(), std::vector{sentMessage("removeLabelLayer", {"none"})});
    EXPECT_EQ(labels->getLodLabelLayer("lod"), lod);
    EXPECT_EQ(lod->getAllLodPois().size(), 1U);

    auto const a = labels->addLabelLayer(labelOptions("a"));
    auto const b = labels->addLabelLayer(labelOptions("b"));
    (void)a->addPoi(PoiOptions::create("s"), MapPoint::create(1, 2));
    sent().clear();
    labels->clearAllLabelLayers();
    // Two layers go, still with one message: the count does not depend on how many layers the
    // table held.
    EXPECT_EQ(sent(), std::vector{sentMessage("removeLabelLayer", {"none"})});
    EXPECT_EQ(labels->getLayer("a"), nullptr);
    EXPECT_EQ(labels->getLayer("b"), nullptr);
    // The handle outlives its registration, so it has to be emptied too; otherwise it would go on
    // listing a POI whose layer is gone.
    EXPECT_TRUE(a->getAllPois().empty());
    EXPECT_EQ(labels->getLodLabelLayer("lod"), lod);

    sent().clear();
    labels->clearAllLodLabelLayers();
    EXPECT_EQ(sent(), std::vector{sentMessage("removeLodLabelLayer", {"none"})});
    EXPECT_EQ(labels->getLayer("lod"), nullptr);
    EXPECT_TRUE(lod->getAllLodPois().empty());
}

TEST_F(SdkLabelManagerTest, StylesGoStraightToTheBridge) {
    labels->addPoiStyle(PoiStyle::create("poi style", {}));
    labels->addWaveTextStyle(WaveTextStyle::create("wave style", {}));
    labels->removePoiStyle("poi style");
    // A null style is accepted as an argument but goes no further than the manager.
    labels->addPoiStyle(nullptr);

    // Four calls leave three messages. The recorder prints the list of per-level styles before the
    // style ID, and both lists are empty here.
    EXPECT_EQ(sent(), (std::vector{sentMessage("createPoiStyle", {"[]", "poi style"}),
                                   sentMessage("createWaveTextStyle", {"[]", "wave style"}),
                                   sentMessage("removePoiStyle", {"poi style"})}));
    EXPECT_EQ(logger->warnings.size(), 1U);
}

// A POI style is laid out by its sizes and offsets: a NaN padding or anchor
// would place every POI of the style nowhere. Refused whole, the POIs fall
// back to the default style with the warning that says so.
TEST_F(SdkLabelManagerTest, APoiStyleWithASizeOrOffsetTheEngineCannotUseIsRefused) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    // Varies the anchor alone, so a refused icon row can be blamed on that one value.
    auto const icon = [](platform::Point anchor) {
        return PoiIconStyle::create(nullptr, anchor, {}, false, false, std::nullopt);
    };
    // Varies line spacing and aspect ratio, which sit two levels down: text style, then line
    // style, then the text style that the level entry holds.
    auto const text = [](float lineSpace, float aspectRatio) {
        return PoiTextStyle::create({}, false, false,
                                    {PoiTextLineStyle::create(TextStyle::create(14, {0, 0, 0, 1}, 0, {0, 0, 0, 0}, "",
                                                                                0, lineSpace, aspectRatio))});
    };
    // One row per second entry. The warning is matched as a prefix, so a row spells out just the
    // part that names the entry, the property and the value.
    struct Case {
        char const* what;
        std::shared_ptr<PerLevelPoiStyle> second;  // after a sound first entry
        std::string warning;                       // empty: sent
    };
    // Each refused row breaks one value and leaves the rest usable. The limits differ by property:
    // padding 0 and line spacing 0 are accepted, while padding -1 and aspect ratio 0 are not.
    std::vector<Case> const cases = {
        {"sound", PerLevelPoiStyle::create(icon({0.5, 1.0}), text(0.0f, 1.0f), 2.0f, 10), ""},
        {"NaN padding", PerLevelPoiStyle::createWithIconStyle(icon({0.5, 1.0}), kNaN, 10),
         "addPoiStyle refused: entry 1 padding nan"},
        {"negative padding", PerLevelPoiStyle::createWithIconStyle(icon({0.5, 1.0}), -1.0f, 10),
         "addPoiStyle refused: entry 1 padding -1"},
        {"infinite anchor",
         PerLevelPoiStyle::createWithIconStyle(icon({std::numeric_limits<double>::infinity(), 0.0}), 0.0f, 10),
         "addPoiStyle refused: entry 1 anchor point (inf, 0)"},
        {"NaN line space", PerLevelPoiStyle::createWithTextStyle(text(kNaN, 1.0f), 0.0f, 10),
         "addPoiStyle refused: entry 1 line space nan"},
        {"aspect ratio 0", PerLevelPoiStyle::createWithTextStyle(text(0.0f, 0.0f), 0.0f, 10),
         "addPoiStyle refused: entry 1 aspect ratio 0"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        sent().clear();
        logger->warnings.clear();
        // The sound entry comes first and has index 0, so "entry 1" in a warning shows that
        // counting starts at zero and that checking goes on past the first entry.
        labels->addPoiStyle(PoiStyle::create(
            "s", {PerLevelPoiStyle::createWithIconStyle(icon({0.5, 0.5}), 0.0f, 0), c.second}));
        if (c.warning.empty()) {
            EXPECT_EQ(sent().size(), 1u);
            EXPECT_TRUE(logger->warnings.empty());
        } else {
            // Nothing at all is sent, not even the sound first entry: one bad value refuses the
            // complete style.
            EXPECT_TRUE(sent().empty());
            ASSERT_EQ(logger->warnings.size(), 1u);
            // Searching backwards from position 0 can match only at the very start, so a result of
            // 0 means the warning begins with the expected text. Whatever follows it is left open.
            EXPECT_EQ(logger->warnings[0].rfind(c.warning, 0), 0u) << logger->warnings[0];
        }
    }
}

TEST_F(SdkLabelManagerTest, WithTheViewGoneOnlyTheTablesChange) {
    // Watches the map without owning it, to show that the fixture held the last reference.
    std::weak_ptr<VarmoMap> const weak = map;
    map.reset();
    // Were the map still owned somewhere, the rest of the test would run against a living view and
    // prove nothing, so it stops here.
    ASSERT_TRUE(weak.expired());
    // Cleared after the reset, so that messages from the map's own teardown do not count below.
    sent().clear();

    auto const layer = labels->addLabelLayer(labelOptions("roads"));
    auto const animator = labels->addPoiAnimator("drop", DropAnimationEffect::create(10));
    ASSERT_NE(layer, nullptr);
    // The layer is created and registered as usual; what it lacks is a view to report to.
    EXPECT_EQ(layer->map(), nullptr);
    ASSERT_NE(animator, nullptr);
    labels->removeLabelLayer("roads");
    labels->clearAllPoiAnimators();
    EXPECT_EQ(labels->getLayer("roads"), nullptr);
    EXPECT_TRUE(sent().empty());
}

// --- Animators --------------------------------------------------------------

TEST_F(SdkLabelManagerTest, AnimatorsAreMadeFromTheEffectsValuesOfTheMoment) {
    // The values differ from the defaults, so a value that was not carried over shows in the
    // message: 12.5 for the height, 3 plays, hidden at the stop.
    auto const drop = DropAnimationEffect::create(12.5F);
    drop->setInterpolation({300, InterpolationMethodType::CubicEaseOut});
    drop->setPlayCount(3);
    drop->setHideAtStop(true);
    auto const scale = ScaleAnimationEffect::create();
    scale->addKeyframe(ScaleAnimationKeyFrame::create({1.5, 2}, {100, InterpolationMethodType::Linear}));
    scale->addKeyframe(ScaleAnimationKeyFrame::create({1, 1}, {200, InterpolationMethodType::SineEaseIn}));
    scale->setRemoveAtStop(true);
    scale->setResetToInitialState(true);

    auto const dropAnimator = labels->addPoiAnimator("drop1", drop);
    auto const scaleAnimator = labels->addPoiAnimator("scale1", scale);
    drop->setPlayCount(9);  // read once: the animator keeps 3
    // An effect of an unknown class yields no animator, no table entry and no message, as the
    // checks below show one by one.
    auto const other = labels->addPoiAnimator("other1", std::make_shared<OtherEffect>());

    ASSERT_NE(dropAnimator, nullptr);
    ASSERT_NE(scaleAnimator, nullptr);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(labels->getPoiAnimator("other1"), nullptr);
    EXPECT_EQ(dropAnimator->animatorID(), "drop1");
    EXPECT_EQ(dropAnimator->view(), map);
    EXPECT_EQ(labels->getPoiAnimator("scale1"), scaleAnimator);
    // The flags are sent in the order hide, remove, reset. The drop hides, giving "true", "false";
    // the scale effect removes and resets, giving "false", "true", "true". Its play count was not
    // set and goes out as the default 1.
    EXPECT_EQ(sent(), (std::vector{
                          sentMessage("createDropPoiAnimator", {"drop1", "(300,5)", "3", "12.5", "true", "false"}),
                          sentMessage("createKeyFramePoiAnimator",
                                      {"scale1", "[frame(100,0),frame(200,13)]", "1", "false", "true", "true"}),
                      }));
}

TEST_F(SdkLabelManagerTest, ATakenAnimatorIdAnswersTheAnimatorUnderIt) {
    auto const first = labels->addPoiAnimator("drop1", DropAnimationEffect::create(10));
    sent().clear();
    // The second effect is of another class on purpose: the ID alone decides, and the new effect
    // is ignored instead of replacing the old one.
    auto const second = labels->addPoiAnimator("drop1", ScaleAnimationEffect::create());

    EXPECT_EQ(second, first);
    EXPECT_EQ(logger->warnings, Strings{"PoiAnimator drop1 already exists."});
    EXPECT_TRUE(sent().empty());
}

TEST_F(SdkLabelManagerTest, RemovedAnimatorsLoseTheirView) {
    auto const kept = labels->addPoiAnimator("a", DropAnimationEffect::create(10));
    auto const removed = labels->addPoiAnimator("b", DropAnimationEffect::create(10));
    sent().clear();

    labels->removePoiAnimator("b");
    // An unknown ID is passed over in silence, so the list below holds the one message for "b".
    labels->removePoiAnimator("unknown");
    EXPECT_EQ(sent(), std::vector{sentMessage("removePoiAnimator", {"b"})});
    EXPECT_EQ(labels->getPoiAnimator("b"), nullptr);
    EXPECT_EQ(removed->view(), nullptr);
    sent().clear();
    // The caller may still hold a removed animator. Without a view its calls must do nothing, or
    // they would address an ID that the engine has already dropped.
    removed->start();
    removed->addPoi(Poi::create("roads", "p", true, map));
    EXPECT_FALSE(removed->isStart());
    EXPECT_TRUE(sent().empty());

    labels->clearAllPoiAnimators();
    // Unlike the removal of an unknown animator, clearing sends its message even when the table is
    // already empty, so two calls give two messages.
    labels->clearAllPoiAnimators();
    EXPECT_EQ(sent(), (std::vector{sentMessage("clearAllPoiAnimators", {}), sentMessage("clearAllPoiAnimators", {})}));
    EXPECT_EQ(kept->view(), nullptr);
    EXPECT_EQ(labels->getPoiAnimator("a"), nullptr);
}

TEST_F(SdkLabelManagerTest, DisposeEmptiesEverythingWithoutAMessage) {
    auto const layer = labels->addLabelLayer(labelOptions("roads"));
    auto const lod = labels->addLodLabelLayer(lodOptions("lod"));
    (void)layer->addPoi(PoiOptions::create("s"), MapPoint::create(1, 2));
    (void)lod->addLodPoi(PoiOptions::create("s"), MapPoint::create(1, 2));
    auto const animator = labels->addPoiAnimator("a", DropAnimationEffect::create(10));
    // Disposal comes after a full set-up of both layer kinds and an animator, so any message seen
    // from here on would come from dispose or later.
    sent().clear();

    labels->dispose();

    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(labels->getLayer("roads"), nullptr);
    EXPECT_EQ(labels->getLayer("lod"), nullptr);
    EXPECT_EQ(labels->getPoiAnimator("a"), nullptr);
    EXPECT_TRUE(layer->getAllPois().empty());
    EXPECT_TRUE(lod->getAllLodPois().empty());
    EXPECT_EQ(animator->view(), map) << "the animator keeps its view until the view goes";
    // Without its view the manager sends nothing more.
    labels->addPoiStyle(PoiStyle::create("s", {}));
    EXPECT_TRUE(sent().empty());
}

TEST_F(SdkLabelManagerTest, AnAnimatorsMessagesCarryItsId) {
    auto const animator = labels->addPoiAnimator("drop1", DropAnimationEffect::create(10));
    auto const poi = Poi::create("roads", "p1", true, map);
    auto const other = Poi::create("roads", "p2", true, map);
    sent().clear();
    // The recorder's prepared answer is true, so a true result from isStart below can be traced to
    // the bridge and not to a state kept in the animator; start is never called here.
    engine->labels->isStartAnimatorAnswer = true;

    animator->addPoi(poi);
    // The null in the middle is skipped and the order of the others kept: the bridge receives p1
    // and p2. The single addPoi above travels as a list of one under the same message name.
    animator->addPois({poi, nullptr, other});
    animator->clearAllPois();
    animator->stop();
    // This question is itself a message, so it has to come before the comparison that expects
    // getIsStartAnimator last.
    EXPECT_TRUE(animator->isStart());

    EXPECT_EQ(sent(), (std::vector{
                          sentMessage("addPois", {"[poi:p1]", "drop1"}),
                          sentMessage("addPois", {"[poi:p1,poi:p2]", "drop1"}),
                          sentMessage("clearAllPoisInAnimator", {"drop1"}),
                          sentMessage("stopAnimator", {"drop1"}),
                          sentMessage("getIsStartAnimator", {"drop1"}),
                      }));
}

TEST_F(SdkLabelManagerTest, TheStopCallbackInForceWhenTheStopArrivesIsCalled) {
    // The flags switch on steps of the loop body in the order they are declared; calls is how
    // often the callback must have run once the stop has arrived.
    struct Case {
        char const* name;
        bool setBeforeStart;
        bool setAfterStart;
        bool clearAfterStart;
        bool releaseAnimator;
        int calls;
    } const cases[] = {
        {"set before start", true, false, false, false, 1},
        {"set after start", false, true, false, false, 1},
        {"cleared after start", true, false, true, false, 0},
        {"animator released", true, false, false, true, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder is shared by all rows. Without clearing, completions[0] would be the first
        // row's completion and not the current one.
        engine->labels->completions.clear();
        sent().clear();
        // Made directly and not through the manager, so the ID "a" can be used again in each row
        // without meeting a taken ID.
        auto animator = PoiAnimator::create(map, "a");
        // A strong reference here or in the callback would keep the animator alive and spoil the
        // row that releases it.
        std::weak_ptr<PoiAnimator> const weak = animator;
        int calls = 0;
        bool gotItself = false;
        // Captures the row's counters by reference. That holds because the completion runs within
        // the same pass of the loop.
        auto const callback = [&](std::shared_ptr<Animator> const& stopped) {
            ++calls;
            gotItself = stopped == weak.lock();
        };
        if (c.setBeforeStart) {
            animator->setStopCallback(callback);
        }
        animator->start();
        if (c.setAfterStart) {
            animator->setStopCallback(callback);
        }
        if (c.clearAfterStart) {
            animator->setStopCallback({});
        }
        if (c.releaseAnimator) {
            animator.reset();
        }
        // Written out by hand because the view name is not last here: "callback" follows it. The
        // message is the same in the row that has no callback set at the start.
        LabelMessage const started{"startAnimator", {"a", kManagerView, "callback"}, {}};
        EXPECT_EQ(sent(), std::vector{started});
        ASSERT_EQ(engine->labels->completions.size(), 1U);
        EXPECT_EQ(calls, 0) << "nothing before the stop arrives";

        // Plays the engine reporting the stop. The animator looks up its callback at this moment,
        // which is why one set after the start runs and one cleared after the start does not.
        engine->labels->completions[0]();

        EXPECT_EQ(calls, c.calls);
        // Also checks the argument: where a call is expected, the callback must receive the very
        // animator that was started.
        EXPECT_EQ(gotItself, c.calls > 0);
        if (c.releaseAnimator) {
            EXPECT_TRUE(weak.expired()) << "the completion holds the animator weakly";
        }
    }
}

// --- Effects ----------------------------------------------------------------

TEST_F(SdkLabelManagerTest, NewEffectsStartPlain) {
    auto const drop = DropAnimationEffect::create(7.5F);
    // Reading through the base type shows that a drop effect also serves as an info window effect,
    // with the same defaults.
    InfoWindowAnimationEffect const& asInfoWindow = *drop;
    EXPECT_EQ(drop->pixelHeight(), 7.5F);
    EXPECT_EQ(asInfoWindow.playCount(), 1U);
    EXPECT_EQ(asInfoWindow.interpolation(), (AnimationInterpolation{0, InterpolationMethodType::Linear}));
    EXPECT_FALSE(asInfoWindow.hideAtStop());
    EXPECT_FALSE(drop->removeAtStop());

    // The list's element type makes the compiler confirm that all four kinds share the key frame
    // base, so one loop can check them.
    std::vector<std::shared_ptr<KeyFrameAnimationEffect>> const kinds{
        TransformAnimationEffect::create(), ScaleAnimationEffect::create(), AlphaAnimationEffect::create(),
        ScaleAlphaAnimationEffect::create()};
    for (auto const& effect : kinds) {
        EXPECT_TRUE(effect->keyFrames().empty());
        EXPECT_FALSE(effect->hideAtStop());
        EXPECT_FALSE(effect->removeAtStop());
        EXPECT_FALSE(effect->resetToInitialState());
    }
}

TEST_F(SdkLabelManagerTest, AKeyFrameAddedTwiceIsListedTwice) {
    auto const effect = AlphaAnimationEffect::create();
    auto const frame = AlphaAnimationKeyFrame::create(0.5F, {100, InterpolationMethodType::Linear});
    // Its first number, 50, is smaller than the 100 of the frame before it, so a list sorted by
    // that number would fail below. The frames must stay in the order of adding.
    auto const last = AlphaAnimationKeyFrame::create(1.0F, {50, InterpolationMethodType::Linear});
    effect->addKeyframe(frame);
    effect->addKeyframe(frame);
    effect->addKeyframe(last);

    auto const frames = effect->keyFrames();
    ASSERT_EQ(frames.size(), 3U);
    EXPECT_EQ(frames[0], frame);
    EXPECT_EQ(frames[1], frame);
    EXPECT_EQ(frames[2], last);
}

}  // namespace
}  // namespace varmo::sdk
