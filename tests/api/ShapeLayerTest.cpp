// Shape layers against a recording vector shape bridge and a real map view
// over recording bridges: generated IDs, single and batch adds with their
// refusals and completions, removal, showing and hiding, the whole-layer
// commands, a layer without a bridge or view, and what dropping frees.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/RecordingMapBridges.h"
#include "api/SdkTestDoubles.h"
#include "api/ShapeKindCases.h"
#include "varmo/api/shape/ShapeLayer.h"
#include "varmo/api/view/PublicLogger.h"
#include "varmo/api/view/VarmoMap.h"

namespace varmo::sdk {
namespace {

using doubles::CallbackLog;
using doubles::ShapeEntry;
using doubles::ShapeMessage;
using LayerKind = doubles::ShapeKindCase<ShapeLayer>;
using Texts = std::vector<std::string>;

constexpr char kLayerView[] = "shape-view";
// The layer ID is part of the generated shape IDs: layer L hands out agsL0, agsL1 and so on.
// Several expectations spell these out, so renaming the layer means rewriting them.
constexpr char kLayer[] = "L";

// The order of the entries matters: tests pick kinds by index, and the test on batches gone by the
// completion pairs its expected texts with them by position. The Map kinds sit at 1 and 3.
std::vector<LayerKind> layerKinds() {
    using doubles::shapeKindCase;
    // The third text is the type that remove, show and hide messages carry. Both polygon kinds
    // expect "0" and both polyline kinds "1", so such a message does not tell a PolygonShape from
    // a MapPolygonShape.
    return {
        shapeKindCase<ShapeLayer>("PolygonShape", "createPolygonShapes", "0", &ShapeLayer::addPolygonShape,
                                  &ShapeLayer::addPolygonShapes, &ShapeLayer::getPolygonShape,
                                  &ShapeLayer::getPolygonShapes, &ShapeLayer::getAllPolygonShapes,
                                  &ShapeLayer::removePolygonShape, &ShapeLayer::removePolygonShapes,
                                  &ShapeLayer::showPolygonShapes, &ShapeLayer::hidePolygonShapes),
        shapeKindCase<ShapeLayer>("MapPolygonShape", "createMapPolygonShapes", "0",
                                  &ShapeLayer::addMapPolygonShape, &ShapeLayer::addMapPolygonShapes,
                                  &ShapeLayer::getMapPolygonShape, &ShapeLayer::getMapPolygonShapes,
                                  &ShapeLayer::getAllMapPolygonShapes, &ShapeLayer::removeMapPolygonShape,
                                  &ShapeLayer::removeMapPolygonShapes, &ShapeLayer::showMapPolygonShapes,
                                  &ShapeLayer::hideMapPolygonShapes),
        shapeKindCase<ShapeLayer>("PolylineShape", "createPolylineShapes", "1", &ShapeLayer::addPolylineShape,
                                  &ShapeLayer::addPolylineShapes, &ShapeLayer::getPolylineShape,
                                  &ShapeLayer::getPolylineShapes, &ShapeLayer::getAllPolylineShapes,
                                  &ShapeLayer::removePolylineShape, &ShapeLayer::removePolylineShapes,
                                  &ShapeLayer::showPolylineShapes, &ShapeLayer::hidePolylineShapes),
        shapeKindCase<ShapeLayer>("MapPolylineShape", "createMapPolylineShapes", "1",
                                  &ShapeLayer::addMapPolylineShape, &ShapeLayer::addMapPolylineShapes,
                                  &ShapeLayer::getMapPolylineShape, &ShapeLayer::getMapPolylineShapes,
                                  &ShapeLayer::getAllMapPolylineShapes, &ShapeLayer::removeMapPolylineShape,
                                  &ShapeLayer::removeMapPolylineShapes, &ShapeLayer::showMapPolylineShapes,
                                  &ShapeLayer::hideMapPolylineShapes),
    };
}

// A kind other than `kind`, for IDs held across kinds.
LayerKind const& otherThan(std::vector<LayerKind> const& kinds, LayerKind const& kind) {
    // Pointer subtraction gives the index, so the argument must refer to an element of the vector
    // itself, not to a copy of one. Index 3 wraps round to (3 + 1) % 4 = 0. From index 0 the
    // result is 1, a kind with the same shape type "0", so the tests also show that shapes are
    // told apart by kind and not by type.
    return kinds[(static_cast<std::size_t>(&kind - kinds.data()) + 1) % kinds.size()];
}

// The view name goes last, after the arguments the caller lists. Their order counts, because tests
// compare whole messages and also read single positions, such as the completion marker at index 3
// of a create message.
ShapeMessage layerMessage(std::string name, Texts args) {
    args.push_back(kLayerView);
    return {std::move(name), std::move(args), {}};
}

// GoogleTest builds a new fixture object for each test, so the logger, engine, view and layer
// start afresh and no test sees the messages or warnings of another.
class SdkShapeLayerTest : public ::testing::Test {
protected:
    // The view must exist before attachedLayer runs, since that method hands the current value of
    // map to the new layer.
    void SetUp() override {
        PublicLogger::registerType(logger);
        map = VarmoMap::create(kLayerView, platform::Rect{{0, 0}, {320, 240}}, engine);
        layer = attachedLayer(kLayer);
    }

    // Builds the layer directly and connects it by hand, so no shape manager holds it and the
    // caller is its only owner. Each call returns a new object with its own table and counter: two
    // layers named M both begin at agsM0.
    std::shared_ptr<ShapeLayer> attachedLayer(std::string const& id) const {
        auto made = ShapeLayer::create(id, 7);
        made->setManager(engine->vectorShapes);
        made->setMap(map);
        return made;
    }

    std::vector<ShapeMessage>& sent() { return engine->vectorShapes->messages; }

    std::shared_ptr<doubles::RecordingLogger> logger = std::make_shared<doubles::RecordingLogger>();
    std::shared_ptr<doubles::RecordingMapEngine> engine = std::make_shared<doubles::RecordingMapEngine>();
    std::shared_ptr<VarmoMap> map;
    std::shared_ptr<ShapeLayer> layer;
    std::vector<LayerKind> const kinds = layerKinds();
};

// --- IDs ------------------------------------------------------------------------

TEST_F(SdkShapeLayerTest, GeneratedIdsFollowOneCounterAcrossKindsAndBatchesAndNeverComeBack) {
    auto const& polygon = kinds[0];
    Texts ids;
    for (int i = 0; i < 3; ++i) {
        ids.push_back(polygon.addOne(*layer, {}, nullptr)->shapeID());
    }
    EXPECT_EQ(ids, (Texts{"agsL0", "agsL1", "agsL2"}));

    // A removal frees no number; the other kinds and the batches count on.
    polygon.removeOne(*layer, "agsL2", nullptr);
    // Numbers 0 to 2 are used, and removing agsL2 does not give 2 back, so this kind gets 3 and
    // the batch of two after it gets 4 and 5.
    EXPECT_EQ(kinds[3].addOne(*layer, {}, nullptr)->shapeID(), "agsL3");
    EXPECT_EQ(doubles::shapeText(kinds[2].addSeveral(*layer, {{}, {}}, nullptr)), "[agsL4,agsL5]");
    EXPECT_EQ(layer->getPolygonShape("agsL2"), nullptr);

    // An empty ID is an ordinary one: used as given, then taken.
    auto const empty = polygon.addOne(*layer, {std::string()}, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->shapeID(), "");
    EXPECT_EQ(layer->getPolygonShape(""), empty);
    // IDs are unique across the whole layer, so a polygon's ID also blocks a MapPolygonShape. The
    // warning names the kind that was being added, not the one that holds the ID.
    EXPECT_EQ(kinds[1].addOne(*layer, {std::string()}, nullptr), nullptr);
    EXPECT_EQ(logger->warnings, Texts{"MapPolygonShape ID already exists."});
}

TEST_F(SdkShapeLayerTest, AHostIdOnTheNextCandidateIsSkippedWhateverItsKind) {
    for (auto const& kind : kinds) {
        auto const fresh = attachedLayer("M");
        ASSERT_NE(kind.addOne(*fresh, {std::string("agsM0")}, nullptr), nullptr) << kind.name;
        // Candidate 0 is agsM0 and is taken, so the counter moves on and candidate 1 gives agsM1.
        // The search has to look at IDs of all kinds, since the holder changes with each round.
        EXPECT_EQ(fresh->addPolygonShape(doubles::optionsFor<PolygonShapeOptions>({}))->shapeID(), "agsM1")
            << kind.name;
        // The counter stands at 2: the skipped candidate used a number.
        EXPECT_EQ(fresh->addPolylineShape(doubles::optionsFor<PolylineShapeOptions>({}))->shapeID(), "agsM2")
            << kind.name;
    }
}

// --- Adding one ---------------------------------------------------------------------

TEST_F(SdkShapeLayerTest, ARefusedAddWarnsOnceAndAnswersNoneAtOnce) {
    struct Case {
        char const* what;
        bool valid;
        bool taken;
        char const* warning;  // after the kind's name
    };
    // The third row fixes the order of the checks: options are examined before the ID, so an add
    // that fails both gives the options warning alone.
    Case const cases[] = {
        {"invalid options", false, false, "Options."},
        {"an ID held by another kind", true, true, " ID already exists."},
        {"both: only the options are named", false, true, "Options."},
    };
    for (auto const& kind : kinds) {
        for (auto const& c : cases) {
            auto const fresh = attachedLayer("M");
            otherThan(kinds, kind).addOne(*fresh, {std::string("held")}, nullptr);
            sent().clear();
            logger->warnings.clear();

            // The text none is recorded when the callback gets an empty shape. It must be there as
            // soon as the add returns, with no completion run by the test.
            CallbackLog calls;
            auto const made = kind.addOne(
                *fresh, {c.taken ? std::optional<std::string>("held") : std::nullopt, c.valid}, &calls);
            // For PolygonShape the rows give "Invalid PolygonShapeOptions.", then "PolygonShape ID
            // already exists.", then "Invalid PolygonShapeOptions." again.
            std::string const warning = std::string(c.valid ? "" : "Invalid ") + kind.name + c.warning;
            EXPECT_EQ(made, nullptr) << kind.name << ": " << c.what;
            EXPECT_EQ(calls, Texts{"none"}) << kind.name << ": " << c.what;
            EXPECT_EQ(logger->warnings, Texts{warning}) << kind.name << ": " << c.what;
            EXPECT_TRUE(sent().empty()) << kind.name << ": " << c.what;
            EXPECT_EQ(otherThan(kinds, kind).getAll(*fresh).size(), 1u) << kind.name << ": " << c.what;
            EXPECT_TRUE(kind.getAll(*fresh).empty()) << kind.name << ": " << c.what;
            // The counter did not move.
            EXPECT_EQ(kind.addOne(*fresh, {}, nullptr)->shapeID(), "agsM0") << kind.name << ": " << c.what;
        }
    }
}

TEST_F(SdkShapeLayerTest, EmptyOptionsAreRefusedAsInvalid) {
    CallbackLog calls;
    EXPECT_EQ(
        layer->addMapPolylineShape(nullptr, [&](auto shape) { calls.push_back(doubles::shapeText(shape)); }),
        nullptr);
    EXPECT_EQ(calls, Texts{"none"});
    EXPECT_EQ(logger->warnings, Texts{"Invalid MapPolylineShapeOptions."});
    EXPECT_EQ(layer->addPolygonShapes({nullptr}), std::nullopt);
    EXPECT_TRUE(sent().empty());
}

TEST_F(SdkShapeLayerTest, AValidAddIsStoredBeforeItsOneMessageAndItsCompletionHoldsTheShapeWeakly) {
    for (auto const& kind : kinds) {
        sent().clear();
        std::shared_ptr<Shape> foundAtMessage;
        // The hook runs while the bridge receives the message, so the lookup shows whether the
        // shape is already in the layer's table at that point. The first argument is a bracketed
        // list; dropping its first and last characters turns [s-PolygonShape] into s-PolygonShape.
        engine->vectorShapes->onMessage = [&](ShapeMessage const& message) {
            foundAtMessage = kind.get(*layer, message.args[0].substr(1, message.args[0].size() - 2));
        };
        CallbackLog calls;
        auto shape = kind.addOne(*layer, {std::string("s-" + kind.name)}, &calls);
        // The hook refers to locals of this loop round, so it has to be removed before they go out
        // of scope and before the later messages arrive.
        engine->vectorShapes->onMessage = nullptr;

        ASSERT_NE(shape, nullptr) << kind.name;
        EXPECT_EQ(foundAtMessage, shape) << kind.name;
        EXPECT_EQ(shape->layerID(), std::optional<std::string>(kLayer)) << kind.name;
        EXPECT_EQ(std::dynamic_pointer_cast<detail::ShapeHandleBase>(shape)->view(), map) << kind.name;
        EXPECT_EQ(sent(),
                  (std::vector<ShapeMessage>{layerMessage(
                      kind.createMessage, {"[s-" + kind.name + "]", "[options:style]", kLayer, "callback"})}))
            << kind.name;
        EXPECT_TRUE(calls.empty()) << "only the engine's completion answers";

        engine->vectorShapes->completions.back()();
        EXPECT_EQ(calls, Texts{"s-" + kind.name}) << kind.name;

        // Removed and dropped before the engine answers: none.
        auto gone = kind.addOne(*layer, {}, &calls);
        auto const completion = engine->vectorShapes->completions.back();
        kind.removeOne(*layer, gone->shapeID(), nullptr);
        std::weak_ptr<Shape> const weak = gone;
        // The removal took the layer's reference and this drops the test's, so the shape must die
        // here even though the copied completion still exists.
        gone.reset();
        EXPECT_TRUE(weak.expired()) << kind.name << ": the completion holds the shape weakly";
        completion();
        EXPECT_EQ(calls, (Texts{"s-" + kind.name, "none"})) << kind.name;

        // Without a callback the bridge gets no completion.
        sent().clear();
        kind.addOne(*layer, {}, nullptr);
        ASSERT_EQ(sent().size(), 1u);
        EXPECT_EQ(sent()[0].args[3], "no callback") << kind.name;
    }
}

// --- Adding several -----------------------------------------------------------------------

TEST_F(SdkShapeLayerTest, ABatchSendsOnlyItsNewShapesAndHandsBackTheHeldOnesOfItsKindInInputOrder) {
    for (auto const& kind : kinds) {
        auto const fresh = attachedLayer("M");
        auto const held = kind.addOne(*fresh, {std::string("held")}, nullptr);
        auto const other = otherThan(kinds, kind).addOne(*fresh, {std::string("other")}, nullptr);
        sent().clear();

        CallbackLog calls;
        // Traced through: held is of this kind and comes back as it is, the empty entry becomes
        // agsM0, the entry with invalid options drops out, other belongs to another kind and drops
        // out, and new is created. The dropped entries leave no gap in the result.
        auto const result = kind.addSeveral(
            *fresh,
            {{std::string("held")}, {}, {std::nullopt, false}, {std::string("other")}, {std::string("new")}},
            &calls);

        EXPECT_EQ(doubles::shapeText(result), "[held,agsM0,new]") << kind.name;
        ASSERT_TRUE(result) << kind.name;
        EXPECT_EQ((*result)[0], held) << kind.name;
        EXPECT_TRUE(logger->warnings.empty()) << kind.name << ": batches skip silently";
        EXPECT_EQ(
            sent(),
            (std::vector<ShapeMessage>{layerMessage(
                kind.createMessage, {"[agsM0,new]", "[options:style,options:style]", "M", "callback"})}))
            << kind.name;
        // The shape of the other kind keeps its ID, in the table and the engine.
        EXPECT_EQ(otherThan(kinds, kind).get(*fresh, "other"), other) << kind.name;
        EXPECT_EQ(kind.get(*fresh, "other"), nullptr) << kind.name;

        EXPECT_TRUE(calls.empty());
        engine->vectorShapes->completions.back()();
        // The completion hands over the whole result, including the held shape that was not in the
        // message.
        EXPECT_EQ(calls, Texts{"[held,agsM0,new]"}) << kind.name;
    }
}

TEST_F(SdkShapeLayerTest, ABatchThatMakesNothingAnswersNothingAtOnceAndSendsNothing) {
    for (auto const& kind : kinds) {
        auto const fresh = attachedLayer("M");
        kind.addOne(*fresh, {std::string("a")}, nullptr);
        kind.addOne(*fresh, {std::string("b")}, nullptr);
        sent().clear();
        // The three lists make nothing in different ways: all IDs already held by this kind, no
        // entries, and invalid options alone. In the first case the held shapes are not handed
        // back, unlike in a batch that also makes something new.
        for (auto const& entries :
             {std::vector<ShapeEntry>{{std::string("a")}, {std::string("b")}}, std::vector<ShapeEntry>{},
              std::vector<ShapeEntry>{{std::nullopt, false}}}) {
            CallbackLog calls;
            EXPECT_EQ(kind.addSeveral(*fresh, entries, &calls), std::nullopt) << kind.name;
            // The text nothing stands for an absent list, as opposed to [] for a list without
            // entries.
            EXPECT_EQ(calls, Texts{"nothing"}) << kind.name;
        }
        EXPECT_TRUE(sent().empty()) << kind.name;
    }
}

TEST_F(SdkShapeLayerTest, ABatchWhoseShapesAreAllGoneByTheCompletionHandsOverByKind) {
    // Only the geographic polygons hand an empty list over.
    Texts const expected{"nothing", "[]", "nothing", "nothing"};
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        auto const& kind = kinds[i];
        CallbackLog calls;
        // The result is kept in a variable because it owns the shapes until the reset below, so
        // the test decides when they die. The same two IDs can serve each kind because every round
        // removes them from the layer again.
        auto result = kind.addSeveral(*layer, {{std::string("gone-a")}, {std::string("gone-b")}}, &calls);
        auto const completion = engine->vectorShapes->completions.back();
        kind.removeSeveral(*layer, {"gone-a", "gone-b"}, nullptr);
        // Order matters: the layer gives up the shapes first, then this drops their last owner,
        // and only then does the completion run.
        result.reset();
        completion();
        EXPECT_EQ(calls, Texts{expected[i]}) << kind.name;
    }
}

// --- Removing, showing, hiding, getting ------------------------------------------------------

TEST_F(SdkShapeLayerTest, RemovalsTakeOnlyTheirKindAndClearTheViewOfWhatTheyTake) {
    for (auto const& kind : kinds) {
        auto const fresh = attachedLayer("M");
        auto const& other = otherThan(kinds, kind);
        auto const foreign = other.addOne(*fresh, {std::string("foreign")}, nullptr);
        auto const one = kind.addOne(*fresh, {std::string("one")}, nullptr);
        auto const two = kind.addOne(*fresh, {std::string("two")}, nullptr);
        auto const three = kind.addOne(*fresh, {std::string("three")}, nullptr);
        sent().clear();

        CallbackLog calls;
        // A wrong kind or an unknown ID ends a single removal early, with no message and no
        // callback. The later check that calls holds removed exactly once covers these two as
        // well.
        kind.removeOne(*fresh, "foreign", &calls);
        kind.removeOne(*fresh, "unknown", &calls);
        EXPECT_TRUE(sent().empty()) << kind.name;
        EXPECT_EQ(other.get(*fresh, "foreign"), foreign) << kind.name;

        kind.removeOne(*fresh, "one", &calls);
        EXPECT_EQ(sent(), (std::vector<ShapeMessage>{
                              layerMessage("removeShapes", {"[one]", kind.shapeType, "M", "callback"})}))
            << kind.name;
        EXPECT_EQ(kind.get(*fresh, "one"), nullptr) << kind.name;
        // Taking a shape out by ID also clears its view, in contrast to clearAllShapes, after
        // which the shapes keep it.
        EXPECT_EQ(std::dynamic_pointer_cast<detail::ShapeHandleBase>(one)->view(), nullptr) << kind.name;
        engine->vectorShapes->completions.back()();
        EXPECT_EQ(calls, Texts{"removed"}) << kind.name;

        sent().clear();
        // Traced in input order: three is taken, foreign is of another kind, unknown is not held,
        // the second three is already gone, and two is taken, which leaves [three,two].
        kind.removeSeveral(*fresh, {"three", "foreign", "unknown", "three", "two"}, &calls);
        EXPECT_EQ(sent(), (std::vector<ShapeMessage>{layerMessage(
                              "removeShapes", {"[three,two]", kind.shapeType, "M", "callback"})}))
            << kind.name;
        for (auto const& gone : {two, three}) {
            EXPECT_EQ(std::dynamic_pointer_cast<detail::ShapeHandleBase>(gone)->view(), nullptr) << kind.name;
        }
        EXPECT_TRUE(kind.getAll(*fresh).empty()) << kind.name;
        EXPECT_EQ(std::dynamic_pointer_cast<detail::ShapeHandleBase>(foreign)->view(), map) << kind.name;

        // Nothing of the kind left: an empty list still goes out.
        sent().clear();
        // Unlike a single removal, a batch sends its message even when it takes nothing.
        kind.removeSeveral(*fresh, {"foreign"}, &calls);
        EXPECT_EQ(sent(), (std::vector<ShapeMessage>{
                              layerMessage("removeShapes", {"[]", kind.shapeType, "M", "callback"})}))
            << kind.name;
        EXPECT_EQ(other.get(*fresh, "foreign"), foreign) << kind.name;
    }
}

TEST_F(SdkShapeLayerTest, ShowingAndHidingSendTheHeldIdsOfAnyKindWithTheOperationsType) {
    layer->addPolylineShape(doubles::optionsFor<PolylineShapeOptions>({std::string("line")}));
    layer->addMapPolygonShape(doubles::optionsFor<MapPolygonShapeOptions>({std::string("area")}));
    for (auto const& kind : kinds) {
        sent().clear();
        // The kind sets only the type in the message; IDs are looked up across all kinds. So line
        // and area go through for each kind, unknown is dropped and the repeated line stays:
        // [line,area,line].
        kind.show(*layer, {"line", "unknown", "area", "line"});
        kind.hide(*layer, {"unknown"});
        EXPECT_EQ(sent(), (std::vector<ShapeMessage>{
                              layerMessage("showShapes", {"[line,area,line]", kind.shapeType, kLayer}),
                              layerMessage("hideShapes", {"[]", kind.shapeType, kLayer})}))
            << kind.name;
    }
}

TEST_F(SdkShapeLayerTest, GettersAnswerTheirKindOnlyAndAskNothing) {
    for (auto const& kind : kinds) {
        auto const fresh = attachedLayer("M");
        otherThan(kinds, kind).addOne(*fresh, {std::string("foreign")}, nullptr);
        EXPECT_TRUE(kind.getAll(*fresh).empty()) << kind.name;
        auto const a = kind.addOne(*fresh, {std::string("a")}, nullptr);
        auto const b = kind.addOne(*fresh, {std::string("b")}, nullptr);
        sent().clear();

        EXPECT_EQ(kind.get(*fresh, "foreign"), nullptr) << kind.name;
        // When none of the IDs match, the answer is an absent list and not an empty one, while
        // getAll answers with an empty list.
        EXPECT_EQ(kind.getSeveral(*fresh, {"foreign", "unknown"}), std::nullopt) << kind.name;
        // Order and repeats follow the request: b, then a, then b again, with foreign left out
        // because it is of another kind.
        EXPECT_EQ(doubles::shapeText(kind.getSeveral(*fresh, {"b", "foreign", "a", "b"})), "[b,a,b]")
            << kind.name;
        auto const all = kind.getAll(*fresh);
        EXPECT_EQ(all.size(), 2u) << kind.name;
        EXPECT_TRUE(sent().empty()) << kind.name;
    }
}

// --- The whole layer ------------------------------------------------------------------------

TEST_F(SdkShapeLayerTest, WholeLayerCommandsSendOneMessageAndChangeNothingLocally) {
    struct Case {
        char const* message;
        void (ShapeLayer::*command)();
    };
    Case const cases[] = {
        {"showAllPolygonShapes", &ShapeLayer::showAllPolygonShapes},
        {"hideAllPolygonShapes", &ShapeLayer::hideAllPolygonShapes},
        {"showAllPolylineShapes", &ShapeLayer::showAllPolylineShapes},
        {"hideAllPolylineShapes", &ShapeLayer::hideAllPolylineShapes},
        {"showAllShapes", &ShapeLayer::showAllShapes},
        {"hideAllShapes", &ShapeLayer::hideAllShapes},
    };
    layer->addPolygonShape(doubles::optionsFor<PolygonShapeOptions>({}));
    for (auto const& c : cases) {
        sent().clear();
        ((*layer).*c.command)();
        EXPECT_EQ(sent(), (std::vector<ShapeMessage>{layerMessage(c.message, {kLayer})})) << c.message;
        EXPECT_EQ(layer->getAllPolygonShapes().size(), 1u) << c.message;
    }
}

TEST_F(SdkShapeLayerTest, ClearingSendsOnceWhileEmptyingItemsSendsNothingAndTheCounterGoesOn) {
    // This shape takes agsL0 and the next one agsL1, so after both are cleared the next generated
    // ID is agsL2.
    auto const kept = layer->addPolygonShape(doubles::optionsFor<PolygonShapeOptions>({}));
    layer->addMapPolylineShape(doubles::optionsFor<MapPolylineShapeOptions>({}));
    sent().clear();

    layer->clearAllShapes();
    EXPECT_EQ(sent(), (std::vector<ShapeMessage>{layerMessage("clearAllShapes", {kLayer})}));
    EXPECT_TRUE(layer->getAllPolygonShapes().empty());
    EXPECT_TRUE(layer->getAllMapPolylineShapes().empty());
    EXPECT_EQ(kept->view(), map) << "the shapes keep their view";
    EXPECT_EQ(layer->addPolygonShape(doubles::optionsFor<PolygonShapeOptions>({}))->shapeID(), "agsL2");

    sent().clear();
    Layer& asLayer = *layer;
    asLayer.removeAllItems();
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(layer->getAllPolygonShapes().empty());
    EXPECT_EQ(layer->addPolygonShape(doubles::optionsFor<PolygonShapeOptions>({}))->shapeID(), "agsL3");
}

TEST_F(SdkShapeLayerTest, TheLayerFaceStoresTheDrawingOrderAndAsksTheBridgeForVisibility) {
    Layer& asLayer = *layer;
    sent().clear();
    EXPECT_EQ(asLayer.layerID(), std::optional<std::string>(kLayer));
    EXPECT_EQ(asLayer.zOrder(), std::optional<std::int64_t>(7));
    // The value 2 to the power 40 does not fit in 32 bits, so reading it back shows that the layer
    // keeps the full 64-bit order. The int64_t operand is needed because shifting a 32-bit int
    // that far is undefined.
    asLayer.setZOrder(std::int64_t{1} << 40);
    EXPECT_EQ(asLayer.zOrder(), std::optional<std::int64_t>(std::int64_t{1} << 40));
    EXPECT_TRUE(sent().empty()) << "the engine layer keeps its drawing order";

    engine->vectorShapes->layerVisibleAnswer = true;
    // The answer comes from the bridge, and asking is itself a recorded message, which is why two
    // messages are expected below.
    EXPECT_TRUE(asLayer.visible());
    asLayer.setVisible(false);
    EXPECT_EQ(sent(), (std::vector<ShapeMessage>{layerMessage("getShapeLayerVisible", {kLayer}),
                                                 layerMessage("setShapeLayerVisible", {"false", kLayer})}));
}

// --- Without a bridge or a view -----------------------------------------------------------------

TEST_F(SdkShapeLayerTest, ALayerWithoutABridgeOrViewKeepsItsShapesLocallyAndCallsNothingBack) {
    // This layer gets neither bridge nor view, while viewGone has the bridge but no view; the lack
    // of a view alone is enough to keep a layer local.
    auto const unattached = ShapeLayer::create("U", 0);
    auto const viewGone = attachedLayer("G");
    viewGone->setMap({});
    // Set to true so that the false answer further down can only come from the layer itself, not
    // from the bridge.
    engine->vectorShapes->layerVisibleAnswer = true;
    for (auto const& target : {unattached, viewGone}) {
        for (auto const& kind : kinds) {
            sent().clear();
            CallbackLog calls;
            auto const shape = kind.addOne(*target, {}, &calls);
            ASSERT_NE(shape, nullptr) << kind.name;
            EXPECT_EQ(kind.get(*target, shape->shapeID()), shape) << kind.name;
            auto const batch = kind.addSeveral(*target, {{}, {shape->shapeID()}}, &calls);
            EXPECT_EQ(batch ? batch->size() : 0u, 2u) << kind.name;
            kind.show(*target, {shape->shapeID()});
            kind.removeOne(*target, shape->shapeID(), &calls);
            kind.removeSeveral(*target, {(*batch)[0]->shapeID()}, &calls);
            EXPECT_TRUE(kind.getAll(*target).empty()) << kind.name;
            // With no engine to answer, successful adds and removals do not call back at all,
            // although a refused add on an attached layer answers at once.
            EXPECT_TRUE(calls.empty()) << kind.name;
            EXPECT_TRUE(sent().empty()) << kind.name;
        }
        target->showAllShapes();
        target->clearAllShapes();
        target->setVisible(true);
        EXPECT_FALSE(target->visible());
        EXPECT_TRUE(sent().empty());
    }
}

// --- Lifetime --------------------------------------------------------------------------------

TEST_F(SdkShapeLayerTest, DroppingTheLayerFreesItsShapesAndTheLayerHoldsItsViewWeakly) {
    // Only a weak pointer is kept, so the layer's table is the sole owner, which the check before
    // the reset confirms.
    std::weak_ptr<Shape> shape = layer->addPolygonShape(doubles::optionsFor<PolygonShapeOptions>({}));
    auto batch = layer->addMapPolylineShapes({doubles::optionsFor<MapPolylineShapeOptions>({})});
    ASSERT_TRUE(batch);
    std::weak_ptr<Shape> const batched = (*batch)[0];
    // The returned list owns the shape too, so it has to go before dropping the layer can free the
    // shape.
    batch.reset();
    std::weak_ptr<ShapeLayer> const weakLayer = layer;
    EXPECT_FALSE(shape.expired());

    layer.reset();
    EXPECT_TRUE(weakLayer.expired());
    EXPECT_TRUE(shape.expired());
    EXPECT_TRUE(batched.expired());

    auto const kept = attachedLayer("K");
    std::weak_ptr<VarmoMap> const weakMap = map;
    map.reset();
    EXPECT_TRUE(weakMap.expired()) << "a layer does not keep its view alive";
    EXPECT_EQ(kept->map(), nullptr);
}

}  // namespace
}  // namespace varmo::sdk
