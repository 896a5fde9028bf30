// The dimming screen of a real map view over recording bridges: its
// initial state and property messages, generated IDs, single and batch adds
// of highlight shapes with their refusals and completions, removal,
// showing and hiding, a dimming screen without a bridge, and what the map
// view's end does to it.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/RecordingMapBridges.h"
#include "api/SdkTestDoubles.h"
#include "api/ShapeKindCases.h"
#include "varmo/api/shape/DimScreen.h"
#include "varmo/api/shape/ShapeStyles.h"
#include "varmo/api/view/PublicLogger.h"
#include "varmo/api/view/VarmoMap.h"

namespace varmo::sdk {
namespace {

using doubles::CallbackLog;
using doubles::ShapeEntry;
using doubles::ShapeMessage;
using HighlightKind = doubles::ShapeKindCase<DimScreen>;
using DimTexts = std::vector<std::string>;

// SetUp creates the map under this ID, and dimMessage puts the same ID at the end of the messages
// the tests expect. Changing it here changes both sides together.
constexpr char kDimView[] = "dim-view";

// The geographic kind first.
std::vector<HighlightKind> highlightKinds() {
    using doubles::shapeKindCase;
    // Tests rely on this order: kinds[0] is the geographic kind and kinds[1] the local one. The
    // table in the completion test for gone shapes is indexed the same way, so swapping the two
    // entries breaks its expectations.
    return {
        shapeKindCase<DimScreen>(
            "MapPolygonShape", "createMapPolygonShapes", "", &DimScreen::addHighlightMapPolygonShape,
            &DimScreen::addHighlightMapPolygonShapes, &DimScreen::getHighlightMapPolygonShape,
            &DimScreen::getHighlightMapPolygonShapes, &DimScreen::getAllHighlightMapPolygonShapes,
            &DimScreen::removeHighlightMapPolygonShape, &DimScreen::removeHighlightMapPolygonShapes,
            &DimScreen::showHighlightMapPolygonShapes, &DimScreen::hideHighlightMapPolygonShapes),
        shapeKindCase<DimScreen>(
            "PolygonShape", "createPolygonShapes", "", &DimScreen::addHighlightPolygonShape,
            &DimScreen::addHighlightPolygonShapes, &DimScreen::getHighlightPolygonShape,
            &DimScreen::getHighlightPolygonShapes, &DimScreen::getAllHighlightPolygonShapes,
            &DimScreen::removeHighlightPolygonShape, &DimScreen::removeHighlightPolygonShapes,
            &DimScreen::showHighlightPolygonShapes, &DimScreen::hideHighlightPolygonShapes),
    };
}

// Builds an expected message from a name and its own arguments, with the view ID added last:
// dimMessage("setDimColor", {"x"}) expects the arguments "x", "dim-view". The arguments are taken
// by value so that the ID can be appended. The third member stays empty, which also asserts that
// the message carries nothing there.
ShapeMessage dimMessage(std::string name, DimTexts args) {
    args.push_back(kDimView);
    return {std::move(name), std::move(args), {}};
}

// Gives each test its own logger, engine and map. The screen comes from the map, so tests that
// need a second, untouched screen create another map on the same or another engine.
class DimScreenTest : public ::testing::Test {
protected:
    // The logger is registered before the map exists, so warnings from creation on land in this
    // test's logger. GoogleTest builds a new fixture for each test, so no shapes or messages carry
    // over.
    void SetUp() override {
        PublicLogger::registerType(logger);
        map = VarmoMap::create(kDimView, platform::Rect{{0, 0}, {320, 240}}, engine);
        dim = map->dimScreen();
    }

    // Returns the recorder's own list by reference. Tests clear it after their preparation, so
    // that a later comparison covers only the calls under test.
    std::vector<ShapeMessage>& sent() { return engine->dimScreen->messages; }
    // Finds the opposite kind by address, not by name. The argument must therefore be an element
    // of this fixture's kinds: a copy would match neither address and get kinds[0] back, even if
    // it were a copy of kinds[0].
    HighlightKind const& other(HighlightKind const& kind) const {
        return &kind == &kinds[0] ? kinds[1] : kinds[0];
    }

    std::shared_ptr<doubles::RecordingLogger> logger = std::make_shared<doubles::RecordingLogger>();
    std::shared_ptr<doubles::RecordingMapEngine> engine = std::make_shared<doubles::RecordingMapEngine>();
    std::shared_ptr<VarmoMap> map;
    std::shared_ptr<DimScreen> dim;
    // Const, so the vector never reallocates and the addresses that other() compares stay valid
    // for the whole test.
    std::vector<HighlightKind> const kinds = highlightKinds();
};

// --- The dimming ------------------------------------------------------------------

TEST_F(DimScreenTest, ANewOneIsOffBlackAtThirtyPercentOverEverythingAndHasSentNothing) {
    ASSERT_NE(dim, nullptr);
    EXPECT_FALSE(dim->isEnabled());
    EXPECT_EQ(dim->cover(), DimScreenCover{2});
    // The extra parentheses keep the commas of the braced value from being read as macro argument
    // separators.
    EXPECT_EQ(dim->color(), (platform::Color{0, 0, 0, 0.3}));
    EXPECT_EQ(dim->map(), map);
    EXPECT_TRUE(sent().empty());
    // Highlights belong to the dimming bridge, so the bridge for shapes on layers must stay quiet
    // too.
    EXPECT_TRUE(engine->vectorShapes->messages.empty());
}

TEST_F(DimScreenTest, OnlyAChangedSwitchIsSentWhileColourAndCoverAreSentEveryTime) {
    // The screen starts switched off, so of these four calls the first and the third change
    // something and give the two expected messages. The repeated calls are dropped.
    dim->setEnabled(true);
    dim->setEnabled(true);
    dim->setEnabled(false);
    dim->setEnabled(false);
    platform::Color const red{1, 0, 0, 0.5};
    dim->setColor(red);
    // The same colour again is still sent, which is why the expected list holds the colour message
    // twice.
    dim->setColor(red);
    // The cover wraps a plain integer. The value 5 is forwarded and stored just like the others,
    // so the screen neither clamps nor rejects it.
    for (std::int64_t cover : {0, 1, 2, 5}) {
        dim->setCover(DimScreenCover{cover});
    }
    // The whole list is compared at once, so an extra, missing or reordered message fails the
    // test.
    EXPECT_EQ(sent(), (std::vector<ShapeMessage>{
                          dimMessage("setDimScreenEnabled", {"true"}),
                          dimMessage("setDimScreenEnabled", {"false"}),
                          dimMessage("setDimColor", {"rgba(1,0,0,0.5)"}),
                          dimMessage("setDimColor", {"rgba(1,0,0,0.5)"}),
                          dimMessage("setDimScreenCover", {"0"}),
                          dimMessage("setDimScreenCover", {"1"}),
                          dimMessage("setDimScreenCover", {"2"}),
                          dimMessage("setDimScreenCover", {"5"}),
                      }));
    EXPECT_FALSE(dim->isEnabled());
    EXPECT_EQ(dim->color(), red);
    EXPECT_EQ(dim->cover(), DimScreenCover{5});
}

TEST_F(DimScreenTest, AStyleSetGoesToTheDimmingBridge) {
    auto const set = PolygonStyleSet::create("dim-style");
    dim->addPolygonStyleSet(set);
    // A null set is ignored: the expected list holds only the message for the real set.
    dim->addPolygonStyleSet(nullptr);
    EXPECT_EQ(sent(), (std::vector<ShapeMessage>{dimMessage("createPolygonStyleSet", {"[]", "dim-style"})}));
}

// --- IDs ----------------------------------------------------------------------------

TEST_F(DimScreenTest, GeneratedIdsShareOneCounterThatSkipsHeldIdsAndSurvivesClearing) {
    // One counter serves both kinds: the geographic shape takes 0 and the local one 1. Separate
    // counters would give both kinds the suffix 0.
    EXPECT_EQ(kinds[0].addOne(*dim, {}, nullptr)->shapeID(), "zidedu_screen0");
    EXPECT_EQ(kinds[1].addOne(*dim, {}, nullptr)->shapeID(), "zidedu_screen1");
    // Removing the shape does not give its number back. The batch add below gets 2, not the freed
    // 1.
    kinds[1].removeOne(*dim, "zidedu_screen1", nullptr);
    EXPECT_EQ(doubles::shapeText(kinds[0].addSeveral(*dim, {{}}, nullptr)), "[zidedu_screen2]");
    // Clearing empties the screen but leaves the counter alone, so the next generated suffix is 3.
    dim->clearAllHighlightShapes();
    EXPECT_EQ(kinds[1].addOne(*dim, {}, nullptr)->shapeID(), "zidedu_screen3");

    // Each round needs a new map, because the counter belongs to the screen and has to start at 0
    // for the collision to happen.
    for (auto const& kind : kinds) {
        auto const freshMap = VarmoMap::create("fresh", platform::Rect{{0, 0}, {1, 1}}, engine);
        auto const& fresh = freshMap->dimScreen();
        // The caller takes the very ID the counter would produce first. The generator must step
        // over it, giving 1 and then 2, whichever kind holds the ID.
        ASSERT_NE(kind.addOne(*fresh, {std::string("zidedu_screen0")}, nullptr), nullptr);
        EXPECT_EQ(kinds[0].addOne(*fresh, {}, nullptr)->shapeID(), "zidedu_screen1") << kind.name;
        EXPECT_EQ(kinds[1].addOne(*fresh, {}, nullptr)->shapeID(), "zidedu_screen2") << kind.name;
    }
}

// --- Adding one -----------------------------------------------------------------------

TEST_F(DimScreenTest, ARefusedAddWarnsOnceAndAnswersNoneAtOnce) {
    // The flag valid decides whether the options pass their own check, and taken decides whether
    // the request asks for the ID the other kind already holds.
    struct Case {
        char const* what;
        bool valid;
        bool taken;
    };
    Case const cases[] = {
        {"invalid options", false, false},
        {"an ID held by the other kind", true, true},
        {"both: only the options are named", false, true},
    };
    for (auto const& kind : kinds) {
        for (auto const& c : cases) {
            dim->clearAllHighlightShapes();
            // The ID is held by the opposite kind on purpose: IDs are unique across the whole
            // screen, not just within one kind.
            other(kind).addOne(*dim, {std::string("held")}, nullptr);
            sent().clear();
            logger->warnings.clear();

            CallbackLog calls;
            // With taken unset no ID is requested, so the invalid options are the only possible
            // reason for the refusal.
            auto const made = kind.addOne(
                *dim, {c.taken ? std::optional<std::string>("held") : std::nullopt, c.valid}, &calls);
            // The options are checked before the ID. When both are bad, a PolygonShape is refused
            // with "Invalid PolygonShapeOptions." and the held ID is not mentioned.
            std::string const warning =
                c.valid ? kind.name + " ID already exists." : "Invalid " + kind.name + "Options.";
            EXPECT_EQ(made, nullptr) << kind.name << ": " << c.what;
            // The callback has already run by the time the add returns, since no bridge message
            // went out whose completion could trigger it later.
            EXPECT_EQ(calls, DimTexts{"none"}) << kind.name << ": " << c.what;
            EXPECT_EQ(logger->warnings, DimTexts{warning}) << kind.name << ": " << c.what;
            EXPECT_TRUE(sent().empty()) << kind.name << ": " << c.what;
            EXPECT_TRUE(kind.getAll(*dim).empty()) << kind.name << ": " << c.what;
            // The shape that held the ID must survive the refused add.
            EXPECT_EQ(other(kind).getAll(*dim).size(), 1u) << kind.name << ": " << c.what;
        }
    }
}

TEST_F(DimScreenTest, AValidAddIsStoredBeforeItsMessageAndItsCompletionSkipsAGoneShape) {
    for (auto const& kind : kinds) {
        sent().clear();
        std::shared_ptr<Shape> foundAtMessage;
        // The hook runs while the bridge receives the message, so the lookup sees the screen at
        // that very moment. It finds the shape only if the screen stores it before sending.
        engine->dimScreen->onMessage = [&](ShapeMessage const&) { foundAtMessage = kind.get(*dim, "kept"); };
        CallbackLog calls;
        auto const kept = kind.addOne(*dim, {std::string("kept")}, &calls);
        // The hook refers to a local of this round and would also run for the later messages,
        // overwriting what it found, so it is taken off straight after the add.
        engine->dimScreen->onMessage = nullptr;

        ASSERT_NE(kept, nullptr) << kind.name;
        EXPECT_EQ(foundAtMessage, kept) << kind.name;
        // A highlight sits on the dimming screen and not on a layer, so it has no layer ID, though
        // it does know its map view.
        EXPECT_EQ(kept->layerID(), std::nullopt) << kind.name;
        EXPECT_EQ(std::dynamic_pointer_cast<detail::ShapeHandleBase>(kept)->view(), map) << kind.name;
        EXPECT_EQ(sent(), (std::vector<ShapeMessage>{
                              dimMessage(kind.createMessage, {"[kept]", "[options:style]", "callback"})}))
            << kind.name;
        // Copied now, because the next add puts its own completion at the back of the list.
        auto const keptDone = engine->dimScreen->completions.back();

        auto gone = kind.addOne(*dim, {std::string("gone")}, &calls);
        auto const goneDone = engine->dimScreen->completions.back();
        kind.removeOne(*dim, "gone", nullptr);
        // Removal drops the screen's reference and this line drops the test's own. Only with both
        // gone is the shape really destroyed before its completion runs.
        gone.reset();

        // The completion of the gone shape runs first and must add nothing to the log. The other
        // one then reports "kept", which shows that each completion stands for its own shape.
        goneDone();
        keptDone();
        EXPECT_EQ(calls, DimTexts{"kept"}) << kind.name << ": a gone shape is not reported";
        // The next kind uses the same ID on the same screen, and IDs are shared between kinds, so
        // a leftover shape would make that add fail.
        kind.removeOne(*dim, "kept", nullptr);
    }
}

// --- Adding several ---------------------------------------------------------------------

TEST_F(DimScreenTest, ABatchSendsOnlyItsNewShapesAndSkipsIdsOfTheOtherKind) {
    for (auto const& kind : kinds) {
        dim->clearAllHighlightShapes();
        auto const held = kind.addOne(*dim, {std::string("held")}, nullptr);
        auto const foreign = other(kind).addOne(*dim, {std::string("foreign")}, nullptr);
        sent().clear();
        logger->warnings.clear();

        CallbackLog calls;
        // Four entries, four outcomes: "new" is made, the invalid options are dropped, "foreign"
        // is skipped because the other kind holds it, and "held" answers with the existing shape.
        // That leaves "[new,held]" as the result, while the message names only "[new]".
        auto const result = kind.addSeveral(
            *dim,
            {{std::string("new")}, {std::nullopt, false}, {std::string("foreign")}, {std::string("held")}},
            &calls);
        EXPECT_EQ(doubles::shapeText(result), "[new,held]") << kind.name;
        // Unlike a single add, the batch passes over invalid options and foreign IDs without a
        // warning.
        EXPECT_TRUE(logger->warnings.empty()) << kind.name;
        EXPECT_EQ(sent(), (std::vector<ShapeMessage>{
                              dimMessage(kind.createMessage, {"[new]", "[options:style]", "callback"})}))
            << kind.name;
        EXPECT_EQ(other(kind).get(*dim, "foreign"), foreign) << kind.name;
        // The held shape is the same object as before, so the batch did not replace it.
        EXPECT_EQ(kind.get(*dim, "held"), held) << kind.name;

        // The completion hands over the same list the call returned, including the held shape that
        // was not part of the message.
        engine->dimScreen->completions.back()();
        EXPECT_EQ(calls, DimTexts{"[new,held]"}) << kind.name;
    }
}

TEST_F(DimScreenTest, ABatchThatMakesNothingAnswersByKindAndCallsBackAtOnce) {
    kinds[0].addOne(*dim, {std::string("map-a")}, nullptr);
    kinds[1].addOne(*dim, {std::string("local-a")}, nullptr);
    sent().clear();
    struct Case {
        // A reference, so the table uses the fixture's own kinds and copies none of their function
        // members.
        HighlightKind const& kind;
        std::vector<ShapeEntry> entries;
        char const* answer;
    };
    // The kinds differ when nothing new is made. The geographic kind answers with no list at all,
    // even if the ID it was given is held. The local kind answers with a list of the held shapes
    // among the entries, which may be empty.
    Case const cases[] = {
        {kinds[0], {{std::string("map-a")}}, "nothing"},
        {kinds[0], {}, "nothing"},
        {kinds[1], {{std::string("local-a")}, {std::nullopt, false}}, "[local-a]"},
        {kinds[1], {}, "[]"},
        // A held ID of the other kind makes nothing either.
        {kinds[1], {{std::string("map-a")}}, "[]"},
    };
    for (auto const& c : cases) {
        CallbackLog calls;
        EXPECT_EQ(doubles::shapeText(c.kind.addSeveral(*dim, c.entries, &calls)), c.answer) << c.kind.name;
        // The callback gets "nothing" for both kinds, even where the call itself returned
        // "[local-a]". It runs before the call returns, as no message is sent.
        EXPECT_EQ(calls, DimTexts{"nothing"}) << c.kind.name;
    }
    EXPECT_TRUE(sent().empty());
}

TEST_F(DimScreenTest, ABatchWhoseShapesAreAllGoneByTheCompletionHandsOverByKind) {
    // The geographic kind reports nothing; the local kind does not call.
    std::vector<DimTexts> const expected{{"nothing"}, {}};
    // Counted by index because the expected logs sit in a parallel list in the order of kinds.
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        CallbackLog calls;
        auto result = kinds[i].addSeveral(*dim, {{std::string("a")}, {std::string("b")}}, &calls);
        auto const completion = engine->dimScreen->completions.back();
        kinds[i].removeSeveral(*dim, {"a", "b"}, nullptr);
        // The returned list owns the shapes too. Without this reset they would outlive their
        // removal, and the completion could still find them.
        result.reset();
        completion();
        EXPECT_EQ(calls, expected[i]) << kinds[i].name;
    }
}

// --- Removing, showing, hiding, getting ------------------------------------------------------

TEST_F(DimScreenTest, RemovalsTakeOnlyTheirKindWhileShowingAndHidingTakeEitherKind) {
    for (auto const& kind : kinds) {
        dim->clearAllHighlightShapes();
        auto const foreign = other(kind).addOne(*dim, {std::string("foreign")}, nullptr);
        auto const one = kind.addOne(*dim, {std::string("one")}, nullptr);
        kind.addOne(*dim, {std::string("two")}, nullptr);
        sent().clear();

        EXPECT_EQ(kind.get(*dim, "foreign"), nullptr) << kind.name;
        // If none of the IDs belongs to this kind, the answer is no list, not an empty one.
        EXPECT_EQ(kind.getSeveral(*dim, {"foreign", "unknown"}), std::nullopt) << kind.name;
        // Showing looks at both kinds: "foreign" and "one" are sent in the order given, and
        // "unknown" is left out.
        kind.show(*dim, {"foreign", "unknown", "one"});
        // A request in which no ID is known still sends a message, with an empty list.
        kind.hide(*dim, {"unknown"});

        CallbackLog calls;
        // Single removals of a foreign or an unknown ID send nothing, so "one" gives the first
        // removal message.
        kind.removeOne(*dim, "foreign", &calls);
        kind.removeOne(*dim, "unknown", &calls);
        kind.removeOne(*dim, "one", &calls);
        // The foreign ID is skipped and the repeated "two" counts once, leaving "[two]". A batch
        // removal sends even when nothing is left, as the "[]" of the next call shows.
        kind.removeSeveral(*dim, {"foreign", "two", "two"}, &calls);
        kind.removeSeveral(*dim, {"unknown"}, &calls);
        EXPECT_EQ(sent(), (std::vector<ShapeMessage>{
                              dimMessage("showShapes", {"[foreign,one]"}),
                              dimMessage("hideShapes", {"[]"}),
                              dimMessage("removeShapes", {"[one]", "callback"}),
                              dimMessage("removeShapes", {"[two]", "callback"}),
                              dimMessage("removeShapes", {"[]", "callback"}),
                          }))
            << kind.name;
        // The callbacks travel with the messages and the recording bridge does not run them by
        // itself. The calls that sent nothing do not run theirs either.
        EXPECT_TRUE(calls.empty()) << kind.name;
        // Removal detaches the shape from its view. The test still holds the object, so it can see
        // that.
        EXPECT_EQ(std::dynamic_pointer_cast<detail::ShapeHandleBase>(one)->view(), nullptr) << kind.name;
        EXPECT_EQ(std::dynamic_pointer_cast<detail::ShapeHandleBase>(foreign)->view(), map) << kind.name;
        EXPECT_TRUE(kind.getAll(*dim).empty()) << kind.name;
        EXPECT_EQ(other(kind).get(*dim, "foreign"), foreign) << kind.name;
    }
}

TEST_F(DimScreenTest, ClearingSendsOnceAndLeavesTheShapesTheirView) {
    auto const shape = dim->addHighlightPolygonShape(doubles::optionsFor<PolygonShapeOptions>({}));
    sent().clear();
    // One message without any shape IDs covers the whole screen. It carries only the view ID.
    dim->clearAllHighlightShapes();
    EXPECT_EQ(sent(), (std::vector<ShapeMessage>{dimMessage("clearAllShapes", {})}));
    EXPECT_TRUE(dim->getAllHighlightPolygonShapes().empty());
    // Here clearing differs from removal: a cleared shape that is still held elsewhere keeps
    // answering with the map.
    EXPECT_EQ(shape->view(), map);

    dim->addHighlightPolygonShape(doubles::optionsFor<PolygonShapeOptions>({}));
    sent().clear();
    // This empties the screen as well, but only locally, with no message to the bridge.
    dim->removeAllItems();
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(dim->getAllHighlightPolygonShapes().empty());
}

// --- Without a bridge ---------------------------------------------------------------------

TEST_F(DimScreenTest, WithoutABridgeEverythingIsLocalAndNoCompletionComes) {
    // The bridge can be absent in two ways, refused by the engine or missing from it. Both must
    // leave the screen in the same local mode.
    for (bool refused : {false, true}) {
        auto const lacking = std::make_shared<doubles::RecordingMapEngine>();
        (refused ? lacking->refused : lacking->missing) = MapDimScreenManagerProtocol::kName;
        // The map stays in a named variable because the screen is used through a plain reference
        // below and has to stay alive.
        auto const view = VarmoMap::create("lacking", platform::Rect{{0, 0}, {1, 1}}, lacking);
        auto& local = *view->dimScreen();
        for (auto const& kind : kinds) {
            CallbackLog calls;
            auto const shape = kind.addOne(local, {}, &calls);
            ASSERT_NE(shape, nullptr);
            EXPECT_EQ(kind.get(local, shape->shapeID()), shape);
            EXPECT_EQ(doubles::shapeText(kind.addSeveral(local, {{std::string("b")}}, &calls)), "[b]");
            // Besides testing removal, this frees "b" for the second kind, which adds the same ID
            // to the same screen.
            kind.removeSeveral(local, {"b"}, &calls);
            // The adds and the removal succeeded, yet no callback ran: without a bridge there is
            // nobody to complete them.
            EXPECT_TRUE(calls.empty()) << kind.name;
        }
        local.setEnabled(true);
        local.setCover(DimScreenCover{0});
        EXPECT_TRUE(local.isEnabled());
        EXPECT_EQ(local.cover(), DimScreenCover{0});
        EXPECT_TRUE(lacking->dimScreen->messages.empty());
    }
}

// --- The view's end -----------------------------------------------------------------------

TEST_F(DimScreenTest, DroppingTheViewFreesTheHighlightShapesAndLeavesTheScreenLocal) {
    // Only a weak pointer is kept, so from here on the screen's own reference is what keeps the
    // shape alive.
    std::weak_ptr<Shape> const shape =
        dim->addHighlightMapPolygonShape(doubles::optionsFor<MapPolygonShapeOptions>({}));
    std::weak_ptr<VarmoMap> const weakMap = map;
    EXPECT_FALSE(shape.expired());
    // Cleared before the view goes, so the last check also covers anything sent while the view is
    // being destroyed.
    sent().clear();

    // The fixture held the only strong reference to the map. The screen outlives it, because the
    // fixture holds that separately.
    map.reset();
    EXPECT_TRUE(weakMap.expired()) << "the dimming screen holds its view weakly";
    EXPECT_TRUE(shape.expired());
    EXPECT_EQ(dim->map(), nullptr);
    EXPECT_TRUE(dim->getAllHighlightMapPolygonShapes().empty());

    CallbackLog calls;
    // A screen without a view still makes and stores shapes, but it sends nothing and calls nobody
    // back.
    EXPECT_NE(kinds[1].addOne(*dim, {}, &calls), nullptr);
    dim->setEnabled(true);
    dim->setColor(platform::Color{});
    dim->clearAllHighlightShapes();
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(sent().empty());

    std::weak_ptr<DimScreen> const weakDim = dim;
    dim.reset();
    // Resetting the last outside reference must destroy the screen, so nothing it owns may refer
    // back to it strongly.
    EXPECT_TRUE(weakDim.expired());
}

}  // namespace
}  // namespace varmo::sdk
