// The shape manager and the shape animators of a real map view over
// recording bridges: layers and style sets, the animator tables of the
// manager and the dimming screen, the wave effect, each animator message
// and its stop callback, and what dispose and the view's end leave.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/RecordingMapBridges.h"
#include "api/SdkTestDoubles.h"
#include "api/ShapeKindCases.h"
#include "varmo/api/shape/DimScreen.h"
#include "varmo/api/shape/ShapeAnimator.h"
#include "varmo/api/shape/ShapeLayer.h"
#include "varmo/api/shape/ShapeManager.h"
#include "varmo/api/shape/ShapeStyles.h"
#include "varmo/api/view/PublicLogger.h"
#include "varmo/api/view/VarmoMap.h"

namespace varmo::sdk {
namespace {

using doubles::ShapeMessage;
using ManagerTexts = std::vector<std::string>;

constexpr char kManagerView[] = "manager-view";

// The view name goes last, as in the recorded messages, so a message without arguments of its own,
// such as clearAllShapeAnimators, still has this one.
ShapeMessage managerMessage(std::string name, ManagerTexts args) {
    args.push_back(kManagerView);
    return {std::move(name), std::move(args), {}};
}

// An effect that is a ShapeAnimationEffect and nothing more.
using HostEffect = doubles::InertEffect<ShapeAnimationEffect>;

// These values come back in the expected createShapeAnimator message: 800 with CubicEaseOut as
// (800,5), the play count as 3, and the parameter as the last flag. By default that flag stays
// false, which the setHideAtStop steps in the message test rely on.
std::shared_ptr<WaveAnimationEffect> waveEffect(bool hideAtStop = false) {
    auto effect = WaveAnimationEffect::create();
    effect->addAnimationData(1.0f, 0.0f, 1.0f, 3.0f, 12);
    effect->setInterpolation({800, InterpolationMethodType::CubicEaseOut});
    effect->setPlayCount(3);
    effect->setHideAtStop(hideAtStop);
    return effect;
}

class SdkShapeManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        PublicLogger::registerType(logger);
        map = VarmoMap::create(kManagerView, platform::Rect{{0, 0}, {320, 240}}, engine);
        // The manager comes from the view and not from a factory, so it is already connected to
        // the engine's vector shape bridge.
        manager = map->getShapeManager();
    }

    std::vector<ShapeMessage>& sent() { return engine->vectorShapes->messages; }

    std::shared_ptr<doubles::RecordingLogger> logger = std::make_shared<doubles::RecordingLogger>();
    std::shared_ptr<doubles::RecordingMapEngine> engine = std::make_shared<doubles::RecordingMapEngine>();
    std::shared_ptr<VarmoMap> map;
    // This is a second owner of the manager beside the view, so a test that wants to see it freed
    // must reset this pointer as well as the map.
    std::shared_ptr<ShapeManager> manager;
};

// --- Layers and style sets --------------------------------------------------------

TEST_F(SdkShapeManagerTest, ANewLayerIsStoredAttachedAndSentWithTheLowBitsOfItsOrder) {
    struct Case {
        char const* id;
        std::int64_t zOrder;
        ShapeLayerPassType pass;
        char const* sentOrder;
        char const* sentPass;
    };
    // The message carries the low 32 bits of the order, read as a signed number. 2^32 + 7 leaves
    // 7, and -2^33 - 1 has all 32 low bits set, which reads as -1. Pass values go out as their
    // plain number, the unnamed 7 included.
    Case const cases[] = {
        {"plain", 5, ShapeLayerPassType::Vector, "5", "0"},
        {"top", -3, ShapeLayerPassType::VectorTop, "-3", "3"},
        {"unnamed pass", 9, ShapeLayerPassType{7}, "9", "7"},
        {"wide", (std::int64_t{1} << 32) + 7, ShapeLayerPassType::VectorRoute, "7", "2"},
        {"wide negative", -(std::int64_t{1} << 33) - 1, ShapeLayerPassType::VectorOverlay, "-1", "1"},
    };
    for (auto const& c : cases) {
        sent().clear();
        auto const layer = manager->addShapeLayer(c.id, c.zOrder, c.pass);
        ASSERT_NE(layer, nullptr) << c.id;
        EXPECT_EQ(manager->getShapeLayer(c.id), layer) << c.id;
        // Only the message is narrowed: the layer itself keeps the full 64-bit value it was given.
        EXPECT_EQ(layer->zOrder(), std::optional<std::int64_t>(c.zOrder)) << c.id;
        EXPECT_EQ(layer->map(), map) << c.id;
        EXPECT_EQ(layer->manager(), engine->vectorShapes) << c.id;
        EXPECT_EQ(
            sent(),
            (std::vector<ShapeMessage>{managerMessage("createShapeLayer", {c.id, c.sentOrder, c.sentPass})}))
            << c.id;
    }
    EXPECT_TRUE(logger->warnings.empty());
}

TEST_F(SdkShapeManagerTest, ATakenLayerIdWarnsAndAnswersTheHeldLayerUnchanged) {
    auto const roads = manager->addShapeLayer("roads", 4, ShapeLayerPassType::Vector);
    sent().clear();
    // The held layer wins and both new arguments are ignored, so the order stays 4 and nothing
    // reaches the engine.
    EXPECT_EQ(manager->addShapeLayer("roads", 9, ShapeLayerPassType::VectorTop), roads);
    EXPECT_EQ(roads->zOrder(), std::optional<std::int64_t>(4));
    EXPECT_EQ(logger->warnings, ManagerTexts{"ShapeLayer roads already exists."});
    EXPECT_TRUE(sent().empty());

    // An empty ID is an ordinary one.
    auto const empty = manager->addShapeLayer("", 0, ShapeLayerPassType::Vector);
    EXPECT_EQ(manager->getShapeLayer(""), empty);
    EXPECT_EQ(manager->addShapeLayer("", 1, ShapeLayerPassType::Vector), empty);
    EXPECT_EQ(logger->warnings.back(), "ShapeLayer  already exists.");
}

TEST_F(SdkShapeManagerTest, RemovingALayerEmptiesAndDetachesItThenSendsOnce) {
    auto const layer = manager->addShapeLayer("roads", 4, ShapeLayerPassType::Vector);
    // This takes number 0 of the layer's counter, which the ID expected after the removal depends
    // on.
    auto const shape = layer->addPolygonShape(doubles::optionsFor<PolygonShapeOptions>({}));
    sent().clear();

    manager->removeShapeLayer("unknown");
    EXPECT_TRUE(sent().empty());

    manager->removeShapeLayer("roads");
    // The second call finds no layer under that ID any more and does nothing, which is why one
    // message is expected.
    manager->removeShapeLayer("roads");
    EXPECT_EQ(sent(), (std::vector<ShapeMessage>{managerMessage("removeShapeLayer", {"roads"})}));
    EXPECT_EQ(manager->getShapeLayer("roads"), nullptr);
    // The test still owns the layer, so it can see that removal emptied it and took its view. A
    // caller that keeps a removed layer is left with an empty, local one.
    EXPECT_TRUE(layer->getAllPolygonShapes().empty());
    EXPECT_EQ(layer->map(), nullptr);
    EXPECT_EQ(layer->manager(), engine->vectorShapes) << "the layer keeps its bridge";
    EXPECT_EQ(shape->view(), map) << "its shapes keep their view";

    // Detached, the layer works locally; its counter goes on.
    sent().clear();
    // With its view gone the layer still stores and numbers shapes: the counter stood at 1 after
    // the first shape, so the ID is agsroads1, and the bridge it still holds is not used.
    EXPECT_EQ(layer->addPolygonShape(doubles::optionsFor<PolygonShapeOptions>({}))->shapeID(), "agsroads1");
    EXPECT_TRUE(sent().empty());
}

TEST_F(SdkShapeManagerTest, StyleSetsAreSentEveryTimeWithTheirRawCap) {
    auto const polygons = PolygonStyleSet::create("areas");
    manager->addPolygonStyleSet(polygons);
    // The same set is not filtered out the second time, so its message is expected twice.
    manager->addPolygonStyleSet(polygons);
    manager->addPolylineStyleSet(PolylineStyleSet::create("lines"));
    // The cap is sent as its number: the default gives 1, ArrowSecondForm gives 4, and a raw 7
    // passes through unchanged.
    for (auto cap : {PolylineCapType::ArrowSecondForm, PolylineCapType{7}}) {
        manager->addPolylineStyleSet(PolylineStyleSet::create("lines", {}, cap));
    }
    // A null set is skipped without a message, so the five expected ones all come from the calls
    // above.
    manager->addPolygonStyleSet(nullptr);
    manager->addPolylineStyleSet(nullptr);
    EXPECT_EQ(sent(), (std::vector<ShapeMessage>{
                          managerMessage("createPolygonStyleSet", {"[]", "areas"}),
                          managerMessage("createPolygonStyleSet", {"[]", "areas"}),
                          managerMessage("createPolylineStyleSet", {"[]", "lines", "1"}),
                          managerMessage("createPolylineStyleSet", {"[]", "lines", "4"}),
                          managerMessage("createPolylineStyleSet", {"[]", "lines", "7"}),
                      }));
}

// --- Animator tables: the manager's and the dimming screen's ---------------------------------

// One owner of animators, reached alike.
struct AnimatorOwner {
    char const* name;
    // These members wrap the calls of one owner so that a test body can run unchanged against the
    // manager and the dimming screen, which offer the same animator methods.
    std::function<std::shared_ptr<ShapeAnimator>(std::string const&,
                                                 std::shared_ptr<ShapeAnimationEffect> const&)>
        add;
    std::function<std::shared_ptr<ShapeAnimator>(std::string const&)> get;
    std::function<void(std::string const&)> remove;
    std::function<void()> clearAll;
    // Returns a reference, so clear() through it empties the bridge's own list and not a copy.
    std::function<std::vector<ShapeMessage>&()> sent;
    bool dimmed;
};

class ShapeAnimatorTablesTest : public SdkShapeManagerTest {
protected:
    std::vector<AnimatorOwner> owners() {
        // The locals are needed because a [=] capture of a member would capture only the this
        // pointer. As copies of shared pointers they also keep the manager, the dimming screen and
        // the engine alive while the owners are in use.
        auto const shapes = manager;
        auto const dim = map->dimScreen();
        auto const recorder = engine;
        return {
            {"shape manager",
             [=](auto const& id, auto const& effect) { return shapes->addShapeAnimator(id, effect); },
             [=](auto const& id) { return shapes->getShapeAnimator(id); },
             [=](auto const& id) { shapes->removeShapeAnimator(id); },
             [=] { shapes->clearAllShapeAnimators(); },
             [=]() -> std::vector<ShapeMessage>& { return recorder->vectorShapes->messages; }, false},
            {"dimming screen",
             [=](auto const& id, auto const& effect) { return dim->addShapeAnimator(id, effect); },
             [=](auto const& id) { return dim->getShapeAnimator(id); },
             [=](auto const& id) { dim->removeShapeAnimator(id); }, [=] { dim->clearAllShapeAnimators(); },
             [=]() -> std::vector<ShapeMessage>& { return recorder->dimScreen->messages; }, true},
        };
    }
};

TEST_F(ShapeAnimatorTablesTest, AWaveMakesAnAnimatorOnceAndAnyOtherEffectNone) {
    for (auto const& owner : owners()) {
        auto const effect = waveEffect(true);
        auto const animator = owner.add("pulse", effect);
        ASSERT_NE(animator, nullptr) << owner.name;
        EXPECT_EQ(animator->animatorID(), "pulse");
        EXPECT_TRUE(animator->hideAtStop()) << owner.name;
        EXPECT_EQ(animator->dimmed(), owner.dimmed) << owner.name;
        EXPECT_EQ(animator->view(), map) << owner.name;
        EXPECT_EQ(owner.get("pulse"), animator) << owner.name;
        EXPECT_EQ(owner.sent(),
                  (std::vector<ShapeMessage>{managerMessage(
                      "createShapeAnimator", {"pulse", "(800,5)", "3", "[wave data]", "true"})}))
            << owner.name;

        // The effect was read once.
        effect->setHideAtStop(false);
        EXPECT_TRUE(animator->hideAtStop()) << owner.name;

        // A held ID answers the held animator whatever the effect.
        owner.sent().clear();
        // The ID is looked up before the effect matters. That is why even a null or unsupported
        // effect gives back the held animator here, while the same two effects under the free ID
        // other give null and store nothing.
        EXPECT_EQ(owner.add("pulse", WaveAnimationEffect::create()), animator) << owner.name;
        EXPECT_EQ(owner.add("pulse", std::make_shared<HostEffect>()), animator) << owner.name;
        EXPECT_EQ(owner.add("pulse", nullptr), animator) << owner.name;
        EXPECT_EQ(owner.add("other", std::make_shared<HostEffect>()), nullptr) << owner.name;
        EXPECT_EQ(owner.add("other", nullptr), nullptr) << owner.name;
        EXPECT_EQ(owner.get("other"), nullptr) << owner.name;
        EXPECT_TRUE(owner.sent().empty()) << owner.name;
    }
    EXPECT_TRUE(logger->warnings.empty());
}

TEST_F(ShapeAnimatorTablesTest, RemovedOrClearedAnimatorsFallSilent) {
    for (auto const& owner : owners()) {
        auto const removed = owner.add("removed", waveEffect());
        auto const cleared = owner.add("cleared", waveEffect());
        owner.sent().clear();

        owner.remove("unknown");
        EXPECT_TRUE(owner.sent().empty()) << owner.name;
        owner.remove("removed");
        EXPECT_EQ(owner.get("removed"), nullptr) << owner.name;
        owner.clearAll();
        // Clearing sends its message each time, also when the table is already empty, whereas a
        // removal sends only for an ID it holds.
        owner.clearAll();
        EXPECT_EQ(owner.get("cleared"), nullptr) << owner.name;
        EXPECT_EQ(owner.sent(), (std::vector<ShapeMessage>{managerMessage("removeShapeAnimator", {"removed"}),
                                                           managerMessage("clearAllShapeAnimators", {}),
                                                           managerMessage("clearAllShapeAnimators", {})}))
            << owner.name;

        owner.sent().clear();
        // Both bridges would answer true, so a false from isStart() below shows that a detached
        // animator does not take its answer from them.
        engine->vectorShapes->isStartAnswer = true;
        engine->dimScreen->isStartAnswer = true;
        for (auto const& animator : {removed, cleared}) {
            EXPECT_EQ(animator->view(), nullptr) << owner.name;
            animator->start();
            animator->stop();
            animator->addPolygonShape(nullptr);
            animator->clearAllShapes();
            // The flag changes in the animator itself, so it reads back as true although no
            // message goes out.
            animator->setHideAtStop(true);
            EXPECT_TRUE(animator->hideAtStop()) << owner.name << ": still stored";
            EXPECT_FALSE(animator->isStart()) << owner.name;
        }
        EXPECT_TRUE(owner.sent().empty()) << owner.name;
    }
}

// --- The wave effect ---------------------------------------------------------------------------

TEST(WaveAnimationEffectTest, ANewEffectPlaysOnceWithoutEntriesAndAddsAppend) {
    auto const effect = WaveAnimationEffect::create();
    EXPECT_TRUE(effect->datas().empty());
    EXPECT_EQ(effect->playCount(), 1u);
    EXPECT_FALSE(effect->hideAtStop());
    EXPECT_EQ(effect->interpolation(), AnimationInterpolation{});
    EXPECT_EQ(effect->interpolation().duration, 0u);
    EXPECT_EQ(effect->interpolation().method, InterpolationMethodType{0});

    auto const first = WaveAnimationData::create(0.5f, 0.0f, 1.0f, 2.0f, 10);
    // Negative values go in here and the checks at the end read them back unchanged: creation
    // neither clamps nor refuses them.
    auto const second = WaveAnimationData::create(-1.0f, 2.0f, -3.0f, 4.0f, -5);
    auto const given = WaveAnimationEffect::create({first, second});
    given->addAnimationData(0.25f, 0.75f, 1.5f, 2.5f, 14);
    ASSERT_EQ(given->datas().size(), 3u);
    // Shared pointers compare by address, so the effect holds the caller's data objects
    // themselves, and the added entry comes after them.
    EXPECT_EQ(given->datas()[0], first);
    EXPECT_EQ(given->datas()[1], second);
    auto const& added = *given->datas()[2];
    EXPECT_EQ(added.startAlpha(), 0.25f);
    EXPECT_EQ(added.endAlpha(), 0.75f);
    EXPECT_EQ(added.startRadius(), 1.5f);
    EXPECT_EQ(added.endRadius(), 2.5f);
    EXPECT_EQ(added.level(), 14);
    EXPECT_EQ(given->playCount(), 1u);
    // Nothing is checked.
    EXPECT_EQ(second->startAlpha(), -1.0f);
    EXPECT_EQ(second->level(), -5);
}

// --- The animator's messages ---------------------------------------------------------------------

TEST_F(ShapeAnimatorTablesTest, EachCommandIsOneMessageToItsOwnersBridge) {
    // The shapes live in a layer of the shape manager, and the dimming screen's animator is given
    // the same ones, so an animator also accepts shapes that its own bridge did not create.
    auto const layer = manager->addShapeLayer("L", 0, ShapeLayerPassType::Vector);
    auto const polygon = layer->addPolygonShape(doubles::optionsFor<PolygonShapeOptions>({std::string("p")}));
    auto const mapPolygon =
        layer->addMapPolygonShape(doubles::optionsFor<MapPolygonShapeOptions>({std::string("mp")}));
    auto const polyline =
        layer->addPolylineShape(doubles::optionsFor<PolylineShapeOptions>({std::string("l")}));
    auto const mapPolyline =
        layer->addMapPolylineShape(doubles::optionsFor<MapPolylineShapeOptions>({std::string("ml")}));
    for (auto const& owner : owners()) {
        auto const animator = owner.add("a", waveEffect());
        // Adding the layer and its shapes has filled the vector shape list, and the check further
        // down needs the other owner's list to be empty, so both lists are cleared.
        engine->vectorShapes->messages.clear();
        engine->dimScreen->messages.clear();

        // A single shape is sent with the plural message as a list of one. An empty list is sent
        // too, as [].
        animator->addPolygonShape(polygon);
        animator->addPolygonShapes({});
        animator->addMapPolygonShape(mapPolygon);
        // Repeats are not filtered: the shape appears twice in the message.
        animator->addMapPolygonShapes({mapPolygon, mapPolygon});
        animator->addPolylineShape(polyline);
        animator->addPolylineShapes({polyline});
        animator->addMapPolylineShape(mapPolyline);
        animator->addMapPolylineShapes({});
        animator->clearAllShapes();
        // The effect left the flag false, so this sets no new value and sends nothing; only the
        // change to true on the next line is expected as a message.
        animator->setHideAtStop(false);
        animator->setHideAtStop(true);
        animator->stop();

        std::vector<ShapeMessage> expected{
            managerMessage("addPolygonShapes", {"[shape:p]", "a"}),
            managerMessage("addPolygonShapes", {"[]", "a"}),
            managerMessage("addMapPolygonShapes", {"[shape:mp]", "a"}),
            managerMessage("addMapPolygonShapes", {"[shape:mp,shape:mp]", "a"}),
        };
        if (!owner.dimmed) {
            // The dimming screen has no polylines: its animator sends none.
            expected.push_back(managerMessage("addPolylineShapes", {"[shape:l]", "a"}));
            expected.push_back(managerMessage("addPolylineShapes", {"[shape:l]", "a"}));
            expected.push_back(managerMessage("addMapPolylineShapes", {"[shape:ml]", "a"}));
            expected.push_back(managerMessage("addMapPolylineShapes", {"[]", "a"}));
        }
        expected.push_back(managerMessage("clearAllShapesInAnimator", {"a"}));
        expected.push_back(managerMessage("setHideAtStop", {"true", "a"}));
        expected.push_back(managerMessage("stopAnimator", {"a"}));
        EXPECT_EQ(owner.sent(), expected) << owner.name;
        auto const& elsewhere = owner.dimmed ? engine->vectorShapes->messages : engine->dimScreen->messages;
        EXPECT_TRUE(elsewhere.empty()) << owner.name;

        owner.sent().clear();
        engine->vectorShapes->isStartAnswer = true;
        engine->dimScreen->isStartAnswer = true;
        EXPECT_TRUE(animator->isStart()) << owner.name;
        EXPECT_EQ(owner.sent(), (std::vector<ShapeMessage>{managerMessage("getIsStartAnimator", {"a"})}))
            << owner.name;
        engine->vectorShapes->isStartAnswer = false;
        engine->dimScreen->isStartAnswer = false;
    }
}

TEST_F(ShapeAnimatorTablesTest, TheStopCallbackInForceWhenTheStopArrivesIsCalled) {
    for (auto const& owner : owners()) {
        auto animator = owner.add("a", waveEffect());
        std::vector<std::string> calls;
        auto const record = [&](char const* tag) {
            // Builds a callback that notes its tag and the animator it was given, such as after:a.
            // It refers to calls, so it must not run after this loop round ends.
            return [&calls, tag](std::shared_ptr<Animator> stopped) {
                calls.push_back(std::string(tag) + ":" + (stopped ? stopped->animatorID() : "none"));
            };
        };
        auto const& completions =
            owner.dimmed ? engine->dimScreen->completions : engine->vectorShapes->completions;

        animator->setStopCallback(record("before"));
        // Starting hands the bridge a completion that acts as the stop notice; running it by hand
        // plays the engine's stop.
        animator->start();
        ASSERT_FALSE(completions.empty());
        auto const firstRun = completions.back();
        animator->setStopCallback(record("after"));
        // The callback is looked up when the stop arrives, not when start() is called: before was
        // in force at the start, but after is the one called.
        firstRun();
        EXPECT_EQ(calls, (std::vector<std::string>{"after:a"})) << owner.name;

        animator->start();
        auto const secondRun = completions.back();
        animator->setStopCallback({});
        secondRun();
        EXPECT_EQ(calls.size(), 1u) << owner.name << ": a cleared callback is not called";

        animator->setStopCallback(record("released"));
        animator->start();
        auto const thirdRun = completions.back();
        // Clearing drops the table's reference and the reset below drops the last one, so the
        // animator dies while a copy of its stop notice still exists. Running that copy finds no
        // animator and calls nothing, though a callback had been set.
        owner.clearAll();
        std::weak_ptr<ShapeAnimator> const weak = animator;
        animator.reset();
        EXPECT_TRUE(weak.expired()) << owner.name << ": the stop notice holds the animator weakly";
        thirdRun();
        EXPECT_EQ(calls.size(), 1u) << owner.name;
    }
}

TEST_F(ShapeAnimatorTablesTest, AnAnimatorWhoseViewIsGoneSendsNothingAndIsNotStarted) {
    auto const animator = manager->addShapeAnimator("a", waveEffect());
    engine->vectorShapes->isStartAnswer = true;
    sent().clear();
    // The manager and the animator are still held here, but they do not keep the view alive.
    map.reset();
    animator->start();
    // With a live view an empty list would still be sent, so the silence here comes from the view
    // being gone.
    animator->addPolylineShapes({});
    EXPECT_FALSE(animator->isStart());
    EXPECT_TRUE(sent().empty());
}

// --- Dispose and the view's end ---------------------------------------------------------------------

TEST_F(SdkShapeManagerTest, DisposeForgetsEverythingWithoutAMessage) {
    auto const layer = manager->addShapeLayer("roads", 0, ShapeLayerPassType::Vector);
    layer->addPolygonShape(doubles::optionsFor<PolygonShapeOptions>({}));
    auto const animator = manager->addShapeAnimator("a", waveEffect());
    sent().clear();

    // Dispose empties and detaches the layers as a removal does, but it sends nothing and, unlike
    // a removal, leaves the animators their view.
    manager->dispose();
    EXPECT_EQ(manager->getShapeLayer("roads"), nullptr);
    EXPECT_EQ(manager->getShapeAnimator("a"), nullptr);
    EXPECT_EQ(layer->map(), nullptr);
    EXPECT_TRUE(layer->getAllPolygonShapes().empty());
    EXPECT_EQ(animator->view(), map) << "animators keep their view";
    EXPECT_TRUE(sent().empty());

    // From then on everything is local.
    auto const later = manager->addShapeLayer("later", 0, ShapeLayerPassType::Vector);
    EXPECT_EQ(later->map(), nullptr);
    manager->addShapeAnimator("b", waveEffect());
    manager->clearAllShapeAnimators();
    manager->removeShapeLayer("later");
    EXPECT_TRUE(sent().empty());
}

TEST_F(SdkShapeManagerTest, DroppingTheViewFreesTheManagerItsLayersAndItsAnimators) {
    std::weak_ptr<ShapeManager> const weakManager = manager;
    std::weak_ptr<ShapeLayer> const layer = manager->addShapeLayer("roads", 0, ShapeLayerPassType::Vector);
    std::weak_ptr<Shape> const shape =
        manager->getShapeLayer("roads")->addPolygonShape(doubles::optionsFor<PolygonShapeOptions>({}));
    std::weak_ptr<ShapeAnimator> const animator = manager->addShapeAnimator("a", waveEffect());
    std::weak_ptr<ShapeAnimator> const dimAnimator = map->dimScreen()->addShapeAnimator("d", waveEffect());
    std::weak_ptr<VarmoMap> const weakMap = map;
    // The fixture's own pointer would keep the manager alive past the view, so it goes first.
    manager.reset();
    engine->vectorShapes->messages.clear();
    engine->dimScreen->messages.clear();

    map.reset();
    EXPECT_TRUE(weakMap.expired());
    for (bool expired : {weakManager.expired(), layer.expired(), shape.expired(), animator.expired(),
                         dimAnimator.expired()}) {
        EXPECT_TRUE(expired);
    }
    // Teardown is silent. The fixture holds the engine, so its bridges outlive the view and can be
    // checked for messages sent while it was ending.
    EXPECT_TRUE(engine->vectorShapes->messages.empty());
    EXPECT_TRUE(engine->dimScreen->messages.empty());
}

TEST_F(SdkShapeManagerTest, AnEngineWithoutAShapeBridgeLeavesTheManagerLocal) {
    auto const lacking = std::make_shared<doubles::RecordingMapEngine>();
    // The engine double turns down the bridge with this name, so the view is created without a
    // shape bridge.
    lacking->refused = MapVectorShapeManagerProtocol::kName;
    auto const view = VarmoMap::create("lacking", platform::Rect{{0, 0}, {1, 1}}, lacking);
    auto const& local = view->getShapeManager();
    ASSERT_NE(local, nullptr);
    auto const layer = local->addShapeLayer("roads", 0, ShapeLayerPassType::Vector);
    EXPECT_EQ(layer->manager(), nullptr);
    EXPECT_NE(layer->addPolygonShape(doubles::optionsFor<PolygonShapeOptions>({})), nullptr);
    auto const animator = local->addShapeAnimator("a", waveEffect());
    ASSERT_NE(animator, nullptr);
    animator->start();
    local->clearAllShapeAnimators();
    // The double still has its recorder, which stays empty because the manager was not given it.
    EXPECT_TRUE(lacking->vectorShapes->messages.empty());
}

}  // namespace
}  // namespace varmo::sdk
