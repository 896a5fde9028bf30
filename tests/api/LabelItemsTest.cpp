// The label item handles (POI, level-of-detail POI, wave text) against a
// recording label bridge: the message each operation sends with its
// arguments in the bridge's order, the badge record, the engine-backed
// properties, camera callbacks, tap events and what dropping them frees.
#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/RecordingLabelManager.h"
#include "api/SdkTestDoubles.h"
#include "varmo/api/label/LodPoi.h"
#include "varmo/api/label/Poi.h"
#include "varmo/api/label/PoiOptions.h"
#include "varmo/api/label/WaveText.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/PublicLogger.h"

namespace varmo::sdk {
namespace {

using doubles::LabelMessage;
using detail::PoiItemBase;
using Args = std::vector<std::string>;

// Layer and item ID of the POIs that the tables build. The expected argument lists spell them out
// as "L" and "p1", so those literals have to change together with these constants.
constexpr char kLayer[] = "L";
constexpr char kItem[] = "p1";
constexpr char kView[] = "map-1";

// The two POI kinds one table runs on.
struct PoiKind {
    // Names the kind in the trace of a failing row; no expectation depends on it.
    char const* name;
    char const* layerType;  // as the recorder renders it
    // Whether this kind logs a warning when it refuses a badge operation. When false, the badge
    // tests expect an empty warning list and prefer a row's lodMessages if it has them.
    bool warns;
    // Makes a new item for each row, so no badge record carries over from one row to the next. The
    // view comes in as a weak pointer, which lets a test pass one that points to nothing.
    std::function<std::shared_ptr<PoiItemBase>(bool badgeAddable, std::weak_ptr<ViewBase> view)> make;
};

// The order is relied on elsewhere: index 0 must stay the Poi, because one test casts the item
// made from it to Poi and others use its entry for messages that carry no layer type.
std::vector<PoiKind> const& poiKinds() {
    static std::vector<PoiKind> const kinds = {
        {"Poi", "0", true,
         [](bool badgeAddable, std::weak_ptr<ViewBase> view) {
             return Poi::create(kLayer, kItem, badgeAddable, std::move(view));
         }},
        {"LodPoi", "1", false,
         [](bool badgeAddable, std::weak_ptr<ViewBase> view) {
             return LodPoi::create(kLayer, kItem, badgeAddable, std::move(view));
         }},
    };
    return kinds;
}

// A message as the table writes it: "T" stands for the kind's layer type,
// and the view name is appended.
LabelMessage expected(PoiKind const& kind, std::string name, Args args) {
    // Whole arguments are compared, so no row may use "T" as a real ID or text. For the LodPoi,
    // {"p1", "L", "T"} becomes {"p1", "L", "1", "map-1"}.
    for (auto& arg : args) {
        if (arg == "T") {
            arg = kind.layerType;
        }
    }
    args.push_back(kView);
    // The object list stays empty even for messages that carry objects. The movement test checks
    // that list separately, and both of its checks can hold only because comparing two messages
    // leaves the objects out.
    return {std::move(name), std::move(args), {}};
}

class LabelItemsTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the new logger must be registered each
    // time for its list to receive that test's warnings.
    void SetUp() override { PublicLogger::registerType(logger); }

    // Returns the recorder's own list and not a copy: clearing it here empties the recorder, and a
    // later read sees whatever was sent since.
    std::vector<LabelMessage>& sent() { return engine->labels->messages; }

    std::shared_ptr<doubles::RecordingLogger> logger = std::make_shared<doubles::RecordingLogger>();
    std::shared_ptr<doubles::LabelEngine> engine = std::make_shared<doubles::LabelEngine>();
    // Built from the engine, so it must be declared after it: members are initialised in
    // declaration order. This is the fixture's one strong reference to the view, and some tests
    // drop it to see what happens without a view.
    std::shared_ptr<doubles::LabelTestView> view = doubles::LabelTestView::create(kView, engine);
};

// One message per operation, with the arguments in the bridge's order; the
// same operation sends nothing once the view is gone or while the engine
// interface answers no label bridge.
TEST_F(LabelItemsTest, EveryPoiOperationSendsItsMessage) {
    // The two lines differ in text and number so that the rendered list shows their order. One row
    // passes a, b, a and expects all three back, so repeated lines are kept.
    auto const lineA = PoiText::create("a", 0);
    auto const lineB = PoiText::create("b", 1);
    struct Case {
        char const* what;
        std::function<void(PoiItemBase&)> act;
        char const* message;
        Args args;
    } const cases[] = {
        {"show", [](PoiItemBase& p) { p.show(); }, "showPois", {"[p1]", "L", "T", "false", "false"}},
        {"hide", [](PoiItemBase& p) { p.hide(); }, "hidePois", {"[p1]", "L", "T"}},
        {"changeStyle with transition", [](PoiItemBase& p) { p.changeStyle("s2", true); }, "changePoiStyle",
         {"p1", "L", "T", "s2", "true"}},
        {"changeStyle without", [](PoiItemBase& p) { p.changeStyle("s2", false); }, "changePoiStyle",
         {"p1", "L", "T", "s2", "false"}},
        {"changeTextAndStyle", [&](PoiItemBase& p) { p.changeTextAndStyle({lineA, lineB, lineA}, "s3", true); },
         "changePoiText", {"[text:a/0,text:b/1,text:a/0]", "s3", "p1", "L", "T", "true"}},
        {"changeTextAndStyle, no texts", [](PoiItemBase& p) { p.changeTextAndStyle({}, "", false); },
         "changePoiText", {"[]", "", "p1", "L", "T", "false"}},
        {"showStyleBadge", [](PoiItemBase& p) { p.showStyleBadge("never-added"); }, "showStyleBadges",
         {"p1", "L", "T", "never-added"}},
        {"hideStyleBadge", [](PoiItemBase& p) { p.hideStyleBadge("sb"); }, "hideStyleBadges",
         {"p1", "L", "T", "sb"}},
        {"showAllStyleBadges", [](PoiItemBase& p) { p.showAllStyleBadges(); }, "showAllStyleBadges",
         {"p1", "L", "T"}},
        {"hideAllStyleBadges", [](PoiItemBase& p) { p.hideAllStyleBadges(); }, "hideAllStyleBadges",
         {"p1", "L", "T"}},
        {"setRank", [](PoiItemBase& p) { p.setRank(-5); }, "setPoiRank", {"-5", "p1", "L", "T"}},
        {"setClickable", [](PoiItemBase& p) { p.setClickable(true); }, "setPoiClickable",
         {"true", "p1", "L", "T"}},
        {"showWithAutoMove, no callback", [](PoiItemBase& p) { p.showWithAutoMove(nullptr); }, "showPois",
         {"[p1]", "L", "T", "true", "false"}},
    };
    for (auto const& kind : poiKinds()) {
        for (auto const& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ": " + c.what);
            sent().clear();
            // The temporary pointer keeps the item alive until act has returned. Making and
            // destroying the item also fall between the clear and the check, so neither may send a
            // message of its own.
            c.act(*kind.make(true, view));
            EXPECT_EQ(sent(), std::vector{expected(kind, c.message, c.args)});

            sent().clear();
            engine->answersLabels = false;
            c.act(*kind.make(true, view));
            // Restored before the item without a view acts, so that only the missing view can
            // explain its silence. The next row needs the bridge as well.
            engine->answersLabels = true;
            std::weak_ptr<ViewBase> gone;
            c.act(*kind.make(true, gone));
            EXPECT_TRUE(sent().empty());
        }
    }
    // Covers the rows of both kinds, including showStyleBadge with "never-added": a style badge ID
    // goes out without a check against the badge record, which would have made a Poi log a
    // warning.
    EXPECT_TRUE(logger->warnings.empty());
}

// These operations are called on a Poi only, and their messages carry no layer type. The rows
// share one item and run in turn, which works because each row looks only at the message it sent
// itself.
TEST_F(LabelItemsTest, PoiMovementAndSharingSendTheirMessages) {
    auto const poi = Poi::create(kLayer, kItem, true, view);
    auto const other = Poi::create(kLayer, "p2", true, view);
    auto const point = MapPoint::create(1, 2);
    std::vector<std::shared_ptr<MapPoint>> const path = {MapPoint::create(3, 4), point};
    struct Case {
        char const* what;
        std::function<void()> act;
        char const* message;
        Args args;
        // Addresses of the objects the message must carry, in argument order. The add rows list
        // both POIs; the remove rows list only the first, because the other one travels as its ID
        // "p2".
        std::vector<void const*> objects;
    } const cases[] = {
        {"setPosition", [&] { poi->setPosition(point); }, "setPoiPosition", {"point(1,2)", "p1", "L"},
         {point.get()}},
        {"setOrientation", [&] { poi->setOrientation(0.25); }, "setPoiOrientation", {"0.25", "p1", "L"}, {}},
        {"setPixelOffset", [&] { poi->setPixelOffset({3, -4.5}); }, "setPoiPixelOffset", {"(3,-4.5)", "p1", "L"},
         {}},
        {"moveAt", [&] { poi->moveAt(point, 1500); }, "movePoi", {"p1", "L", "point(1,2)", "1500"}, {point.get()}},
        {"rotateAt", [&] { poi->rotateAt(1.5, 300); }, "rotatePoi", {"p1", "L", "1.5", "300"}, {}},
        {"moveOnPath", [&] { poi->moveOnPath(path, 2000, 4.5F, 30); }, "movePoiOnPath",
         {"p1", "L", "[point(3,4),point(1,2)]", "2000", "4.5", "30"}, {path[0].get(), point.get()}},
        {"moveAndRotateOnPath", [&] { poi->moveAndRotateOnPath(path, 0.5F, 2000, 4.5F, 30); },
         "moveAndRotatePoi", {"p1", "L", "[point(3,4),point(1,2)]", "0.5", "2000", "4.5", "30"},
         {path[0].get(), point.get()}},
        {"sharePositionWithPoi", [&] { poi->sharePositionWithPoi(other); }, "addPoiPositionShare",
         {"poi:p1", "poi:p2"}, {poi.get(), other.get()}},
        {"removeSharePositionWithPoi", [&] { poi->removeSharePositionWithPoi(other); }, "removePoiPositionShare",
         {"poi:p1", "p2"}, {poi.get()}},
        {"shareTransformWithPoi", [&] { poi->shareTransformWithPoi(other); }, "addPoiTransformShareWithPoi",
         {"poi:p1", "poi:p2"}, {poi.get(), other.get()}},
        {"removeShareTransformWithPoi", [&] { poi->removeShareTransformWithPoi(other); },
         "removePoiTransformShareWithPoi", {"poi:p1", "p2"}, {poi.get()}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        sent().clear();
        c.act();
        // An assertion that stops the test on failure, since the next check reads the first
        // message and would index an empty list if nothing had been sent.
        ASSERT_EQ(sent(), std::vector{expected(poiKinds()[0], c.message, c.args)});
        // The very objects travel, not copies of them.
        EXPECT_EQ(sent()[0].objects, c.objects);
    }

    // An absent other POI has nothing to share with.
    sent().clear();
    poi->sharePositionWithPoi(nullptr);
    poi->removeShareTransformWithPoi(nullptr);
    EXPECT_TRUE(sent().empty());
}

// Each row: badge operations in turn on a POI of each kind (badges addable
// or not), the messages sent and the warnings a Poi logs; a LodPoi logs
// nothing and, unless the row says otherwise, sends the same.
TEST_F(LabelItemsTest, TheBadgeRecordDecidesWhatIsSent) {
    auto const a = PoiBadge::create("a", nullptr, {1, 2}, 0);
    auto const b = PoiBadge::create("b", nullptr, {}, 1);
    auto const c = PoiBadge::create("c", nullptr, {}, 2);
    // A different badge with the ID of b. It is rendered as "badge:b" too, and shows whether a
    // list is checked for repeats within itself.
    auto const otherB = PoiBadge::create("b", nullptr, {}, 3);
    struct Case {
        char const* what;
        bool badgeAddable;
        std::function<void(PoiItemBase&)> act;
        // Message names with arguments in the short form that expected() completes for each kind.
        std::vector<std::pair<char const*, Args>> messages;
        std::vector<std::string> poiWarnings;
        // Set only where the two kinds send different messages. Left empty, the LodPoi is held to
        // the same list as the Poi.
        std::optional<std::vector<std::pair<char const*, Args>>> lodMessages = std::nullopt;
    } const cases[] = {
        {"adding an ID twice", true,
         [&](PoiItemBase& p) {
             // The first add records the ID, so the second finds it, sends nothing and makes a Poi
             // log one warning.
             p.addBadge(a);
             p.addBadge(a);
         },
         {{"addBadges", {"[badge:a]", "p1", "L", "T"}}},
         {"badge a already exists."}},
        {"a list sends its new badges in order, two of one ID both", true,
         [&](PoiItemBase& p) {
             p.addBadge(a);
             // Only a is on record when this list arrives, so a is left out. Both b and otherB
             // pass, because the list is checked against the record as it stood before the call:
             // [b, a, c, otherB] goes out as [b, c, b].
             p.addBadges({b, a, c, otherB});
             // Every ID is known by now, so no message goes out, not even one with an empty list.
             // Unlike a single addBadge, a list logs nothing about the badges it leaves out.
             p.addBadges({a, c});
         },
         {{"addBadges", {"[badge:a]", "p1", "L", "T"}}, {"addBadges", {"[badge:b,badge:c,badge:b]", "p1", "L", "T"}}},
         {}},
        {"badges not addable", false,
         [&](PoiItemBase& p) {
             // A Poi refuses this add with a warning and does not record the badge. The list form
             // does not consult the flag, and it sends a along with b, which shows that a was not
             // on record.
             p.addBadge(a);
             p.addBadges({a, b});
         },
         {{"addBadges", {"[badge:a,badge:b]", "p1", "L", "T"}}},
         {"Can not add badges to a poi with absoluteRotationDecal transform type."},
         // The level-of-detail POI does not consult the flag: its addBadge
         // sends and records, so the list adds only the other badge.
         std::vector<std::pair<char const*, Args>>{{"addBadges", {"[badge:a]", "p1", "L", "T"}},
                                                   {"addBadges", {"[badge:b]", "p1", "L", "T"}}}},
        {"removing", true,
         [&](PoiItemBase& p) {
             // An unknown ID sends nothing and is warned about. The second removal of a below
             // counts as unknown too, because the first one took it off the record.
             p.removeBadge("x");
             p.addBadge(a);
             p.removeBadge("a");
             p.removeBadge("a");
         },
         {{"addBadges", {"[badge:a]", "p1", "L", "T"}}, {"removeBadges", {"[a]", "p1", "L", "T"}}},
         {"try to remove invalid badgeID x. ", "try to remove invalid badgeID a. "}},
        {"showing and hiding one", true,
         [&](PoiItemBase& p) {
             p.showBadge("x");
             p.hideBadge("y");
             p.addBadge(a);
             p.showBadge("a");
             p.hideBadge("a");
         },
         {{"addBadges", {"[badge:a]", "p1", "L", "T"}},
          {"showBadges", {"[a]", "p1", "L", "T"}},
          {"hideBadges", {"[a]", "p1", "L", "T"}}},
         {"try to show invalid badgeID x. ", "try to hide invalid badgeID y. "}},
        {"showing and hiding a list", true,
         [&](PoiItemBase& p) {
             // Nothing is on record yet, so no ID is left after filtering and no message is sent.
             // The list forms also stay silent where showBadge would warn.
             p.showBadges({"a"});
             p.addBadges({a, b});
             // Unknown IDs are dropped, while the caller's order and repeats are kept: x, b, a, b
             // goes out as b, a, b.
             p.showBadges({"x", "b", "a", "b"});
             p.hideBadges({"x", "y"});
             p.hideBadges({"a"});
         },
         {{"addBadges", {"[badge:a,badge:b]", "p1", "L", "T"}},
          {"showBadges", {"[b,a,b]", "p1", "L", "T"}},
          {"hideBadges", {"[a]", "p1", "L", "T"}}},
         {}},
        {"removing all before any badge", true, [&](PoiItemBase& p) { p.removeAllBadge(); }, {}, {}},
        {"removing all after one add and one remove", true,
         [&](PoiItemBase& p) {
             // The record is empty again when removeAllBadge runs, yet clearBadges is still sent.
             // The row above, which never added a badge, sends nothing, so what counts is that a
             // badge was added and not that one is left.
             p.addBadge(a);
             p.removeBadge("a");
             p.removeAllBadge();
         },
         {{"addBadges", {"[badge:a]", "p1", "L", "T"}},
          {"removeBadges", {"[a]", "p1", "L", "T"}},
          {"clearBadges", {"p1", "L", "T"}}},
         {}},
        {"removing all forgets the IDs", true,
         [&](PoiItemBase& p) {
             // After the clear, a is unknown again: showing it only warns, and adding it sends a
             // new message instead of being refused as a duplicate.
             p.addBadges({a, b});
             p.removeAllBadge();
             p.showBadge("a");
             p.addBadge(a);
         },
         {{"addBadges", {"[badge:a,badge:b]", "p1", "L", "T"}},
          {"clearBadges", {"p1", "L", "T"}},
          {"addBadges", {"[badge:a]", "p1", "L", "T"}}},
         {"try to show invalid badgeID a. "}},
    };
    for (auto const& kind : poiKinds()) {
        for (auto const& row : cases) {
            SCOPED_TRACE(std::string(kind.name) + ": " + row.what);
            sent().clear();
            logger->warnings.clear();
            row.act(*kind.make(row.badgeAddable, view));

            // The LodPoi falls back to the shared list when the row gives none of its own; the Poi
            // uses the shared list in either case.
            auto const& rows = (!kind.warns && row.lodMessages) ? *row.lodMessages : row.messages;
            std::vector<LabelMessage> messages;
            for (auto const& [name, args] : rows) {
                messages.push_back(expected(kind, name, args));
            }
            EXPECT_EQ(sent(), messages);
            EXPECT_EQ(logger->warnings, kind.warns ? row.poiWarnings : std::vector<std::string>{});
        }
    }
}

// The badge record follows the host's calls and not the messages that went out, so it changes even
// when a message has no bridge or no view to go through.
TEST_F(LabelItemsTest, BadgeIdsChangeWithoutABridgeOrAView) {
    auto const a = PoiBadge::create("a", nullptr, {}, 0);
    for (auto const& kind : poiKinds()) {
        SCOPED_TRACE(kind.name);
        // A view of its own for each kind, because the test drops it further down. The fixture's
        // view would stay alive through the fixture's reference.
        auto mapView = doubles::LabelTestView::create(kView, engine);
        auto const poi = kind.make(true, mapView);
        sent().clear();
        logger->warnings.clear();

        // Recorded although nothing went out.
        engine->answersLabels = false;
        poi->addBadge(a);
        engine->answersLabels = true;
        // The bridge is back, but the ID is already on record, so this add is refused as a
        // duplicate and sends nothing.
        poi->addBadge(a);
        EXPECT_TRUE(sent().empty());
        // An unknown ID would send nothing, so the message sent here proves that the add made
        // without a bridge was recorded.
        poi->showBadge("a");
        ASSERT_EQ(sent().size(), 1U);
        EXPECT_EQ(sent()[0].name, "showBadges");

        // Removed although nothing goes out; the host's slot still works.
        mapView.reset();
        EXPECT_EQ(poi->view(), nullptr);
        poi->removeBadge("a");
        // Finds nothing to remove, which shows that the first removal took effect without a view.
        poi->removeBadge("a");
        poi->setUserObject(std::string("host data"));
        EXPECT_EQ(std::any_cast<std::string>(poi->userObject()), "host data");
        EXPECT_EQ(sent().size(), 1U);
        // The first warning comes from the repeated addBadge, the second from the repeated
        // removeBadge; the other calls log nothing.
        std::vector<std::string> const warnings = {"badge a already exists.", "try to remove invalid badgeID a. "};
        EXPECT_EQ(logger->warnings, kind.warns ? warnings : std::vector<std::string>{});
    }
}

TEST_F(LabelItemsTest, EngineBackedPropertiesAskAtEveryRead) {
    auto& bridge = *engine->labels;
    // The recorder's fixed answers differ from zero and false, so a read that never reached the
    // bridge could not pass.
    bridge.rankAnswer = 42;
    bridge.clickableAnswer = true;
    bridge.isShowAnswer = true;
    for (auto const& kind : poiKinds()) {
        SCOPED_TRACE(kind.name);
        auto const poi = kind.make(true, view);
        sent().clear();
        EXPECT_EQ(poi->rank(), 42);
        // Read twice on purpose: the check below expects two getPoiRank messages, so a cached
        // answer would fail it.
        EXPECT_EQ(poi->rank(), 42);
        EXPECT_TRUE(poi->clickable());
        EXPECT_TRUE(poi->isShow());
        EXPECT_EQ(sent(), (std::vector{expected(kind, "getPoiRank", {"p1", "L", "T"}),
                                       expected(kind, "getPoiRank", {"p1", "L", "T"}),
                                       expected(kind, "getPoiClickable", {"p1", "L", "T"}),
                                       expected(kind, "getPoiIsShow", {"p1", "L", "T"})}));

        // A write is sent and not kept: the next read asks again.
        sent().clear();
        poi->setRank(7);
        // The recorder goes on answering 42 whatever is written. Reading 7 here would mean that
        // the item had kept the written value.
        EXPECT_EQ(poi->rank(), 42);
        EXPECT_EQ(sent().size(), 2U);
    }

    auto const poi = Poi::create(kLayer, kItem, true, view);
    bridge.positionAnswer = GeoCoordinate{127.5, 37.25};
    bridge.orientationAnswer = -1.25;
    bridge.pixelOffsetAnswer = {4, -6};
    sent().clear();
    auto const first = poi->position();
    auto const second = poi->position();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Each read builds a new point with equal coordinates, so a host must compare positions by
    // value and not by pointer.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->wgsCoord(), second->wgsCoord());
    EXPECT_EQ(first->wgsCoord(), (GeoCoordinate{127.5, 37.25}));
    EXPECT_EQ(poi->orientation(), -1.25);
    EXPECT_EQ(poi->pixelOffset(), (platform::Point{4, -6}));
    EXPECT_EQ(sent(), (std::vector{expected(poiKinds()[0], "getPoiPosition", {"p1", "L"}),
                                   expected(poiKinds()[0], "getPoiPosition", {"p1", "L"}),
                                   expected(poiKinds()[0], "getPoiOrientation", {"p1", "L"}),
                                   expected(poiKinds()[0], "getPoiPixelOffset", {"p1", "L"})}));

    // The engine no longer holds the POI: no position.
    bridge.positionAnswer.reset();
    EXPECT_EQ(poi->position(), nullptr);
}

// Without a view or a label bridge the reads answer what the engine answers
// for a POI it does not hold, and ask nothing.
TEST_F(LabelItemsTest, UnansweredReadsAreZeroFalseOrEmpty) {
    // The answers are set to values other than zero and false, so a zero below can only mean that
    // the bridge was not asked.
    auto& bridge = *engine->labels;
    bridge.rankAnswer = 42;
    bridge.clickableAnswer = true;
    bridge.isShowAnswer = true;
    bridge.positionAnswer = GeoCoordinate{1, 2};
    bridge.orientationAnswer = 3;
    bridge.pixelOffsetAnswer = {4, 5};
    bridge.waveTextIsShowAnswer = true;

    for (bool const viewGone : {true, false}) {
        SCOPED_TRACE(viewGone ? "view gone" : "no label bridge");
        auto mapView = doubles::LabelTestView::create(kView, engine);
        // Both items are made while the view and the bridge are still there, so the reads below
        // meet a loss that came after creation.
        std::vector<std::shared_ptr<PoiItemBase>> const pois = {poiKinds()[0].make(true, mapView),
                                                                poiKinds()[1].make(true, mapView)};
        // Position, orientation and pixel offset are read through Poi here. The unchecked cast
        // relies on entry 0 of the table making a Poi.
        auto const poi = std::static_pointer_cast<Poi>(pois[0]);
        auto const waveText = WaveText::create(kLayer, "w1", mapView);
        if (viewGone) {
            mapView.reset();
        } else {
            engine->answersLabels = false;
        }
        sent().clear();
        for (auto const& item : pois) {
            EXPECT_EQ(item->rank(), 0);
            EXPECT_FALSE(item->clickable());
            EXPECT_FALSE(item->isShow());
        }
        EXPECT_EQ(poi->position(), nullptr);
        EXPECT_EQ(poi->orientation(), 0.0);
        EXPECT_EQ(poi->pixelOffset(), (platform::Point{0, 0}));
        EXPECT_FALSE(waveText->isShow());
        EXPECT_TRUE(sent().empty());
        engine->answersLabels = true;
    }
}

TEST_F(LabelItemsTest, ShowWithAutoMoveQueuesItsCallbackBeforeSending) {
    for (auto const& kind : poiKinds()) {
        SCOPED_TRACE(kind.name);
        auto const poi = kind.make(true, view);
        sent().clear();
        std::size_t queuedAtSend = 0;
        // Looks at the view's queue while the message is being recorded. The callback must already
        // be in place then, so that a camera move that ends at once would still find it.
        engine->labels->onMessage = [&](LabelMessage const&) { queuedAtSend = view->pendingCameraCallbacks(); };
        int calls = 0;
        poi->showWithAutoMove([&] { ++calls; });
        // The hook refers to variables of this loop pass, so it must be removed before they go out
        // of scope.
        engine->labels->onMessage = nullptr;

        // The last two flags before the view name say that the camera moves and that a callback
        // waits. With a null callback the same call sends true and false.
        EXPECT_EQ(sent(), std::vector{expected(kind, "showPois", {"[p1]", "L", "T", "true", "true"})});
        EXPECT_EQ(queuedAtSend, 1U);
        EXPECT_EQ(calls, 0);
        view->runOldestCameraCallback();  // the camera move reports its end
        EXPECT_EQ(calls, 1);
        // The callback left the queue when it ran, so a second report finds the queue empty and
        // must not call it again.
        view->runOldestCameraCallback();
        EXPECT_EQ(calls, 1);

        // Without a callback nothing is queued.
        poi->showWithAutoMove(nullptr);
        EXPECT_EQ(view->pendingCameraCallbacks(), 0U);
        EXPECT_EQ(sent().back(), expected(kind, "showPois", {"[p1]", "L", "T", "true", "false"}));
    }
}

// The view matches camera reports to its queue by order alone: a callback
// whose message never went out must not take a place in it.
TEST_F(LabelItemsTest, ShowWithAutoMoveQueuesNothingWhenNoMessageGoesOut) {
    for (auto const& kind : poiKinds()) {
        SCOPED_TRACE(kind.name);
        // Dropped at the end of the loop body, so each kind needs its own view with an empty
        // queue.
        auto mapView = doubles::LabelTestView::create(kView, engine);
        auto const poi = kind.make(true, mapView);
        std::vector<std::string> ran;
        sent().clear();

        engine->answersLabels = false;
        poi->showWithAutoMove([&] { ran.push_back("unsent show"); });
        engine->answersLabels = true;
        EXPECT_EQ(mapView->pendingCameraCallbacks(), 0U);

        // The view's next camera move with a completion gets its own report.
        mapView->appendCameraCallback([&] { ran.push_back("camera move"); });
        // Had the unsent callback been queued, it would be the oldest, and this report would run
        // it in place of the camera move's own.
        mapView->runOldestCameraCallback();
        EXPECT_EQ(ran, std::vector<std::string>{"camera move"});

        // With the view gone the callback is dropped, never called.
        mapView.reset();
        poi->showWithAutoMove([&] { ran.push_back("after the view"); });
        EXPECT_TRUE(sent().empty());
        EXPECT_EQ(ran.size(), 1U);
    }
}

// The style rows with and without a transition expect the same arguments, because the flag is not
// part of the wave text message.
TEST_F(LabelItemsTest, WaveTextSendsItsMessages) {
    auto const waveText = WaveText::create(kLayer, "w1", view);
    engine->labels->waveTextIsShowAnswer = true;
    struct Case {
        char const* what;
        std::function<void()> act;
        char const* message;
        Args args;
    } const cases[] = {
        {"show", [&] { waveText->show(); }, "showWaveTexts", {"[w1]", "L"}},
        {"hide", [&] { waveText->hide(); }, "hideWaveTexts", {"[w1]", "L"}},
        {"changeStyle with transition", [&] { waveText->changeStyle("ws", true); }, "changeWaveTextStyle",
         {"w1", "L", "ws"}},
        {"changeStyle without", [&] { waveText->changeStyle("ws", false); }, "changeWaveTextStyle",
         {"w1", "L", "ws"}},
        // The layer ID comes before the item ID in this message.
        {"changeTextAndStyle", [&] { waveText->changeTextAndStyle("hello", "ws2"); }, "changeWaveTextData",
         {"hello", "ws2", "L", "w1"}},
        {"isShow", [&] { EXPECT_TRUE(waveText->isShow()); }, "getWaveTextIsShow", {"w1", "L"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        sent().clear();
        c.act();
        // Wave text messages carry no layer type, so the kind given here has no effect; expected()
        // is used only to add the view name.
        EXPECT_EQ(sent(), std::vector{expected(poiKinds()[0], c.message, c.args)});
    }

    // Drops the fixture's reference, the last one, as the wave text holds its view weakly. Later
    // operations send nothing, while the IDs stay readable because the item keeps them itself.
    view.reset();
    sent().clear();
    waveText->show();
    waveText->changeTextAndStyle("x", "y");
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(waveText->view(), nullptr);
    EXPECT_EQ(waveText->itemID(), "w1");
    EXPECT_EQ(waveText->layerID(), "L");
}

// Gives the tap tests a handler that is a member function. It writes to a log owned by the test,
// so an entry can still be read after its listener is gone; the log must outlive each listener.
class TapListener {
public:
    explicit TapListener(std::vector<std::string>& log) : log_(log) {}
    void onTap(PoiInteractionEventParam const& param) { log_.push_back("member:" + param.poiItem->itemID()); }

private:
    std::vector<std::string>& log_;
};

TEST_F(LabelItemsTest, TapHandlersRunInAddOrderWithTheItem) {
    for (auto const& kind : poiKinds()) {
        SCOPED_TRACE(kind.name);
        auto const poi = kind.make(true, view);
        std::vector<std::string> log;
        auto const first = std::make_shared<TapListener>(log);
        auto dying = std::make_shared<TapListener>(log);
        auto const second = std::make_shared<TapListener>(log);
        poi->addPoiTappedEventHandler<TapListener>(
            first, [&](TapListener&, PoiInteractionEventParam const& p) { log.push_back("first:" + p.poiItem->itemID()); });
        // This test holds the only strong reference to the target, so the reset below leaves the
        // handler registered with nothing to call.
        poi->addPoiTappedEventHandler<TapListener>(dying, &TapListener::onTap);
        auto const removed = poi->addPoiTappedEventHandler<TapListener>(
            second, [&](TapListener&, PoiInteractionEventParam const&) { log.push_back("removed"); });
        poi->addPoiTappedEventHandler<TapListener>(second, &TapListener::onTap);
        // Removes this one registration only. The handler added after it for the same target stays
        // and must still run.
        removed->dispose();
        dying.reset();  // its handler is skipped

        // The handlers here read only the item, so the first member can be null.
        PoiInteractionEventParam const param{nullptr, poi};
        poi->onPoiTapped(param);
        // Of the four handlers added, the dead target's is skipped and the disposed one is gone.
        // That leaves the first and the last, in the order they were added.
        EXPECT_EQ(log, (std::vector<std::string>{"first:p1", "member:p1"}));
        // The list is not cleared anywhere in this test, so making the item, adding handlers and
        // delivering a tap all have to send nothing.
        EXPECT_TRUE(sent().empty());
    }
}

TEST_F(LabelItemsTest, DestroyingAnItemReleasesItsHandlers) {
    for (auto const& kind : poiKinds()) {
        SCOPED_TRACE(kind.name);
        auto poi = kind.make(true, view);
        auto const target = std::make_shared<int>(0);
        auto const captured = std::make_shared<int>(0);
        std::weak_ptr<int> const watchCaptured = captured;
        auto const handle = poi->addPoiTappedEventHandler<int>(
            target, [captured](int& count, PoiInteractionEventParam const&) { count += *captured; });
        std::weak_ptr<PoiItemBase> const watch = poi;

        poi.reset();
        // The handle is still held at this point, so it must not keep the item alive.
        EXPECT_TRUE(watch.expired());
        handle->dispose();  // reaches no handler list, harmless
        EXPECT_EQ(*target, 0);
        EXPECT_FALSE(watchCaptured.expired());  // the handle still holds its record
    }
}

// The items hold their view weakly and their handler targets weakly, so
// handlers that target the items themselves or the view make no cycle.
TEST_F(LabelItemsTest, DroppingTheHostsReferencesFreesEveryItem) {
    std::weak_ptr<ViewBase> const watchView = view;
    auto poi = Poi::create(kLayer, "p1", true, view);
    auto lodPoi = LodPoi::create(kLayer, "q1", true, view);
    auto waveText = WaveText::create(kLayer, "w1", view);
    // The handler's target is the item that stores it. A strong reference to the target would make
    // the item own itself and it would never be freed.
    poi->addPoiTappedEventHandler<Poi>(poi, [](Poi& self, PoiInteractionEventParam const&) { self.hide(); });
    lodPoi->addPoiTappedEventHandler<ViewBase>(view, [](ViewBase&, PoiInteractionEventParam const&) {});
    // The callback captures a strong reference, and the view queues it because a message goes out.
    // From here on the view keeps lodPoi alive until the callback runs or the view is destroyed.
    poi->showWithAutoMove([keep = lodPoi] { keep->show(); });
    // The message carries both items, yet poi must still be freed by the reset below, so sharing
    // may not leave a strong reference to it behind.
    poi->sharePositionWithPoi(Poi::create(kLayer, "p2", true, view));
    waveText->setUserObject(std::make_shared<int>(5));

    std::weak_ptr<Poi> const watchPoi = poi;
    std::weak_ptr<LodPoi> const watchLodPoi = lodPoi;
    std::weak_ptr<WaveText> const watchWaveText = waveText;
    poi.reset();
    EXPECT_TRUE(watchPoi.expired());
    waveText.reset();
    EXPECT_TRUE(watchWaveText.expired());
    lodPoi.reset();
    EXPECT_FALSE(watchLodPoi.expired());  // the view's queued camera callback holds it, as the host asked
    // The view goes last. Destroying it destroys its queue and with it the captured reference, the
    // only thing still holding lodPoi. The handler on lodPoi that targets the view does not
    // prevent this, as it holds the view weakly.
    view.reset();
    EXPECT_TRUE(watchView.expired());
    EXPECT_TRUE(watchLodPoi.expired());
}

}  // namespace
}  // namespace varmo::sdk
