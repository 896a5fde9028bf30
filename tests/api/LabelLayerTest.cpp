// Label layers and level-of-detail label layers attached to a recording
// label bridge and a real map view over recording bridges: made-up item IDs,
// duplicates, batches, completions that report only what still exists, the
// found IDs of list operations, layer properties, a detached layer, a layer
// whose view is gone and what dropping a layer frees.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/RecordingLabelManager.h"
#include "api/RecordingMapBridges.h"
#include "api/SdkTestDoubles.h"
#include "varmo/api/label/LabelLayer.h"
#include "varmo/api/label/LabelLayerOptions.h"
#include "varmo/api/label/LodLabelLayer.h"
#include "varmo/api/label/PoiOptions.h"
#include "varmo/api/label/WaveTextOptions.h"
#include "varmo/api/view/MapPoint.h"
#include "varmo/api/view/PublicLogger.h"
#include "varmo/api/view/VarmoMap.h"

namespace varmo::sdk {
namespace {

using doubles::LabelMessage;
using Args = std::vector<std::string>;
using Strings = std::vector<std::string>;

// The view name the fixture's map is created under. Messages name their view by this string, so
// the fixture and the expected messages have to share it.
constexpr char kLayerView[] = "map-7";

// Fills the name and the argument strings and leaves the third member empty. What a message
// carries as objects is checked separately, by count, in the test of unequal lists.
LabelMessage labelMessage(std::string name, Args args) {
    return {std::move(name), std::move(args), {}};
}

// The latitude stays at 10, so the longitude alone tells positions apart: at(4) shows up in a
// message as "point(4,10)".
std::shared_ptr<MapPoint> at(double longitude) {
    return MapPoint::create(longitude, 10.0);
}

// The two layer kinds behind one set of names.
struct LabelKind {
    using LayerT = LabelLayer;
    // The strings below are what the two kinds differ in. The ID prefix ends in the layer ID, here
    // "agp" before "roads", so a change of the layer ID has to be made in both.
    static constexpr char layerID[] = "roads";
    static constexpr char prefix[] = "agproads";
    // Messages name the layer type by this string. Messages whose own name already tells the kind,
    // such as the three below, carry no type argument.
    static constexpr char type[] = "0";
    static constexpr char duplicate[] = "Poi ID already exists.";
    static constexpr char clickable[] = "setLabelLayerClickable";
    static constexpr char showAll[] = "showAllPois";
    static constexpr char hideAll[] = "hideAllPois";
    static constexpr char exitTransitions[] = "clearAllExitTransitionLabels";

    // Each call gives a new layer under the same ID, attached to nothing. The 3 is the z-order
    // that the layer property test expects back from both kinds.
    static std::shared_ptr<LayerT> make() {
        return LabelLayer::create(*LabelLayerOptions::create(layerID, CompetitionType::All,
                                                             CompetitionUnit::IconFirst, OrderingType::Rank, 3));
    }
    // An add without a callback passes an empty one on, which the recorder writes as "no callback"
    // in the message.
    static auto addOne(LayerT& layer, std::shared_ptr<PoiOptions> const& option, std::shared_ptr<MapPoint> const& p,
                       LayerT::AddCallback callback = {}) {
        return layer.addPoi(option, p, std::move(callback));
    }
    // One option serves all points here and the result is a plain list. The per-entry form below
    // pairs options and points by index and returns an optional list, empty when nothing was made.
    static auto addMany(LayerT& layer, std::shared_ptr<PoiOptions> const& option, LayerT::Points const& points,
                        LayerT::AddListCallback callback = {}) {
        return layer.addPois(option, points, std::move(callback));
    }
    static auto addEach(LayerT& layer, LayerT::OptionsList const& options, LayerT::Points const& points,
                        LayerT::AddListCallback callback = {}) {
        return layer.addPois(options, points, std::move(callback));
    }
    static void removeOne(LayerT& layer, std::string const& id, LayerT::Callback callback = {}) {
        layer.removePoi(id, std::move(callback));
    }
    static void removeMany(LayerT& layer, Strings const& ids, LayerT::Callback callback = {}) {
        layer.removePois(ids, std::move(callback));
    }
    static void show(LayerT& layer, Strings const& ids) { layer.showPois(ids); }
    static void hide(LayerT& layer, Strings const& ids) { layer.hidePois(ids); }
    static void showEvery(LayerT& layer) { layer.showAllPois(); }
    static void hideEvery(LayerT& layer) { layer.hideAllPois(); }
    static void clearExit(LayerT& layer) { layer.clearAllExitTransitionPois(); }
    static auto getOne(LayerT const& layer, std::string const& id) { return layer.getPoi(id); }
    static auto getMany(LayerT const& layer, Strings const& ids) { return layer.getPois(ids); }
    static auto getAll(LayerT const& layer) { return layer.getAllPois(); }
};

// Offers the same member names as the label kind, because the typed tests are compiled against
// both. A helper added to one kind for such a test has to be added to the other too.
struct LodKind {
    using LayerT = LodLabelLayer;
    static constexpr char layerID[] = "lod";
    static constexpr char prefix[] = "aglplod";
    static constexpr char type[] = "1";
    static constexpr char duplicate[] = "LodPoi ID already exists.";
    static constexpr char clickable[] = "setLodLabelLayerClickable";
    static constexpr char showAll[] = "showAllLodPois";
    static constexpr char hideAll[] = "hideAllLodPois";
    static constexpr char exitTransitions[] = "clearAllExitTransitionLodLabels";

    static std::shared_ptr<LayerT> make() {
        return LodLabelLayer::create(*LodLabelLayerOptions::create(
            layerID, CompetitionType::Upper, CompetitionUnit::IconAndText, OrderingType::ClosestToLowerLeft, 3, 20.0F));
    }
    static auto addOne(LayerT& layer, std::shared_ptr<PoiOptions> const& option, std::shared_ptr<MapPoint> const& p,
                       LayerT::AddCallback callback = {}) {
        return layer.addLodPoi(option, p, std::move(callback));
    }
    static auto addMany(LayerT& layer, std::shared_ptr<PoiOptions> const& option, LayerT::Points const& points,
                        LayerT::AddListCallback callback = {}) {
        return layer.addLodPois(option, points, std::move(callback));
    }
    static auto addEach(LayerT& layer, LayerT::OptionsList const& options, LayerT::Points const& points,
                        LayerT::AddListCallback callback = {}) {
        return layer.addLodPois(options, points, std::move(callback));
    }
    static void removeOne(LayerT& layer, std::string const& id, LayerT::Callback callback = {}) {
        layer.removeLodPoi(id, std::move(callback));
    }
    static void removeMany(LayerT& layer, Strings const& ids, LayerT::Callback callback = {}) {
        layer.removeLodPois(ids, std::move(callback));
    }
    static void show(LayerT& layer, Strings const& ids) { layer.showLodPois(ids); }
    static void hide(LayerT& layer, Strings const& ids) { layer.hideLodPois(ids); }
    static void showEvery(LayerT& layer) { layer.showAllLodPois(); }
    static void hideEvery(LayerT& layer) { layer.hideAllLodPois(); }
    static void clearExit(LayerT& layer) { layer.clearAllExitTransitionLodPois(); }
    static auto getOne(LayerT const& layer, std::string const& id) { return layer.getLodPoi(id); }
    static auto getMany(LayerT const& layer, Strings const& ids) { return layer.getLodPois(ids); }
    static auto getAll(LayerT const& layer) { return layer.getAllLodPois(); }
};

// Turns items into their IDs so that a failed comparison prints readable names. A null entry
// becomes "null", so a hole in a list shows as a mismatch and does not crash the test.
template <class Items>
Strings idsOf(Items const& items) {
    Strings ids;
    for (auto const& item : items) {
        ids.push_back(item ? item->itemID() : "null");
    }
    return ids;
}

// A recording label bridge, a real map view over recording bridges and a
// layer of the kind under test, attached to both.
template <class Kind>
class PoiLayerTest : public ::testing::Test {
protected:
    using LayerT = typename Kind::LayerT;

    // The logger is registered first so that warnings from the calls that follow land in this
    // test's own recorder. The layer needs both the manager and the map before its calls reach the
    // label bridge; a test that leaves both out covers the detached case.
    void SetUp() override {
        PublicLogger::registerType(logger);
        map = VarmoMap::create(kLayerView, platform::Rect{{0, 0}, {320, 240}}, engine);
        layer->setManager(labels);
        layer->setMap(map);
    }

    // Gives out the recorder's own list, not a copy, so a test can clear the messages of its
    // preparations and then compare just those of the calls it is about.
    std::vector<LabelMessage>& sent() { return labels->messages; }

    // A message of this kind: "T" is the layer type, "L" the layer ID; the
    // view name is inserted where "V" stands, or appended.
    LabelMessage expected(std::string name, Args args) const {
        // Placeholders let one expected message serve both kinds. For the label kind {"[b]", "L",
        // "T", "V"} becomes {"[b]", "roads", "0", "map-7"}, for the other one {"[b]", "lod", "1",
        // "map-7"}.
        bool viewPlaced = false;
        for (auto& arg : args) {
            // The whole argument has to match, so "[T]" would stay as it is, but an item whose ID
            // is just "T", "L" or "V" would be replaced. Test items must not use these three IDs.
            if (arg == "T") {
                arg = Kind::type;
            } else if (arg == "L") {
                arg = Kind::layerID;
            } else if (arg == "V") {
                arg = kLayerView;
                viewPlaced = true;
            }
        }
        // Without a "V" the view name goes last. Where another argument follows it, such as the
        // callback note, the "V" has to be written out to keep the order.
        if (!viewPlaced) {
            args.push_back(kLayerView);
        }
        return labelMessage(std::move(name), std::move(args));
    }

    // The made-up ID for a counter value: id(2) is "agproads2" for the label kind and "aglplod2"
    // for the level-of-detail kind.
    std::string id(int number) const { return Kind::prefix + std::to_string(number); }

    // Members are destroyed in reverse order of declaration, so the fixture lets go of the layer
    // first, then of the map, and of the recorders last.
    std::shared_ptr<doubles::RecordingLogger> logger = std::make_shared<doubles::RecordingLogger>();
    std::shared_ptr<doubles::RecordingLabelManager> labels = std::make_shared<doubles::RecordingLabelManager>();
    std::shared_ptr<doubles::RecordingMapEngine> engine = std::make_shared<doubles::RecordingMapEngine>();
    // Apart from handles a test takes itself, the fixture is the owner that keeps the view alive.
    // Resetting this pointer is how a test makes the view go away.
    std::shared_ptr<VarmoMap> map;
    std::shared_ptr<LayerT> layer = Kind::make();
};

using LayerKinds = ::testing::Types<LabelKind, LodKind>;
// Runs each typed test once per kind, with TypeParam as the kind. The fixture is then a dependent
// base class, which is why the tests reach its members through "this".
TYPED_TEST_SUITE(PoiLayerTest, LayerKinds);

// The counter gives 0 and 1, then the host takes number 2 itself. The next made-up ID finds 2
// taken and moves on to 3, which leaves the counter at 4.
TYPED_TEST(PoiLayerTest, MadeUpIdsCountOnPastTheHostsIds) {
    auto& layer = *this->layer;
    auto const first = TypeParam::addOne(layer, PoiOptions::create("s"), at(1));
    auto const second = TypeParam::addOne(layer, PoiOptions::create("s"), at(2));
    auto const hosts = TypeParam::addOne(layer, PoiOptions::create("s", this->id(2)), at(3));
    // An ID given by the host does not move the counter, even when it looks like a made-up one.
    // The clash is settled when the next ID is made up.
    EXPECT_EQ(layer.idNum(), 2);
    auto const third = TypeParam::addOne(layer, PoiOptions::create("s"), at(4));

    EXPECT_EQ(idsOf(std::vector{first, second, hosts, third}),
              (Strings{this->id(0), this->id(1), this->id(2), this->id(3)}));
    EXPECT_EQ(layer.idNum(), 4);
    EXPECT_EQ(first->layerID(), TypeParam::layerID);
    EXPECT_EQ(first->view(), this->map);
    EXPECT_EQ(TypeParam::getOne(layer, this->id(2)), hosts);
    ASSERT_EQ(this->sent().size(), 4U);
    EXPECT_EQ(this->sent()[3],
              this->expected("createPoi", {this->id(3), "options:s", "point(4,10)", "L", "T", "V", "no callback"}));
}

// A refused add makes no item, logs one warning and runs its callback with null before the call
// returns. There is no engine answer to wait for, as no message is sent.
TYPED_TEST(PoiLayerTest, ATakenIdIsRefusedAtOnce) {
    auto& layer = *this->layer;
    auto const original = TypeParam::addOne(layer, PoiOptions::create("s", "a"), at(1));
    (void)TypeParam::addOne(layer, PoiOptions::create("s"), at(2));
    // Drops the two messages of the preparations, so that an empty list further down speaks for
    // the refused call alone.
    this->sent().clear();

    int calls = 0;
    bool gotNone = false;
    auto const refused = TypeParam::addOne(layer, PoiOptions::create("t", "a"), at(3), [&](auto item) {
        ++calls;
        gotNone = item == nullptr;
    });

    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(gotNone);
    EXPECT_EQ(this->logger->warnings, Strings{TypeParam::duplicate});
    EXPECT_TRUE(this->sent().empty());
    // The counter stands at 1 from the one made-up ID above. Neither the host's "a" nor the
    // refusal has used up a number.
    EXPECT_EQ(layer.idNum(), 1);
    // The table must still lead to the first item; a refusal that replaced the entry would cut the
    // host's handle off from its layer.
    EXPECT_EQ(TypeParam::getOne(layer, "a"), original);
}

// One ID cannot name several items, so the ID in a shared option is left aside and each position
// gets a number from the counter. The whole batch travels as one message with the IDs in the order
// of the positions.
TYPED_TEST(PoiLayerTest, OneOptionForManyPositionsMakesUpEveryId) {
    auto& layer = *this->layer;
    auto const made = TypeParam::addMany(layer, PoiOptions::create("s", "ignored"), {at(1), at(2)});

    EXPECT_EQ(idsOf(made), (Strings{this->id(0), this->id(1)}));
    EXPECT_EQ(TypeParam::getOne(layer, "ignored"), nullptr);
    EXPECT_EQ(this->sent(), std::vector{this->expected("createPois", {"[" + this->id(0) + "," + this->id(1) + "]",
                                                                      "options:s", "[point(1,10),point(2,10)]", "L",
                                                                      "T", "V", "no callback"})});
}

TYPED_TEST(PoiLayerTest, NoPositionsStillSendOnceAndReportNothing) {
    auto& layer = *this->layer;
    // The outer optional tells whether the callback ran, the inner one whether it was given a
    // list. A plain optional could not tell "not called yet" from "called with nothing".
    std::optional<std::optional<std::size_t>> reported;
    auto const made = TypeParam::addMany(layer, PoiOptions::create("s"), {}, [&](auto items) {
        // A missing list is stored as an empty inner value, which still leaves the outer optional
        // set.
        reported = items ? std::optional<std::size_t>(items->size()) : std::nullopt;
    });

    EXPECT_TRUE(made.empty());
    EXPECT_EQ(this->sent(),
              std::vector{this->expected("createPois", {"[]", "options:s", "[]", "L", "T", "V", "callback"})});
    // The message is out, but the callback waits for the engine. The recorder keeps the completion
    // until the test runs it by hand.
    EXPECT_FALSE(reported.has_value());
    ASSERT_EQ(this->labels->completions.size(), 1U);
    this->labels->completions[0]();
    ASSERT_TRUE(reported.has_value());
    EXPECT_FALSE(reported->has_value());
}

// The engine gets the full batch, with entries whose ID is taken, while the layer makes items for
// new IDs alone. The lengths of the message and of the returned list can therefore differ.
TYPED_TEST(PoiLayerTest, PerEntryBatchSendsTakenIdsButMakesOnlyNewOnes) {
    auto& layer = *this->layer;
    // Two entries under one new ID on an empty layer: the first makes it.
    auto const made = TypeParam::addEach(layer, {PoiOptions::create("s", "x"), PoiOptions::create("t", "x")},
                                         {at(1), at(2)});
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(idsOf(*made), Strings{"x"});
    // Both entries go out under "x", each with its own option and point, although the layer made a
    // single item for them.
    EXPECT_EQ(this->sent().back(),
              this->expected("createPoisWithOptions", {"[x,x]", "[options:s,options:t]", "[point(1,10),point(2,10)]",
                                                       "L", "T", "V", "no callback"}));

    // Every ID taken: nothing made, still one message; an entry without an
    // ID gets a made-up one.
    auto const none = TypeParam::addEach(layer, {PoiOptions::create("u", "x")}, {at(3)});
    // A batch that makes nothing returns no list at all, not an empty one, so callers have to test
    // the optional before they read it.
    EXPECT_FALSE(none.has_value());
    auto const fresh = TypeParam::addEach(layer, {PoiOptions::create("v", "x"), PoiOptions::create("w")},
                                          {at(4), at(5)});
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(idsOf(*fresh), Strings{this->id(0)});
    ASSERT_EQ(this->sent().size(), 3U);
    EXPECT_EQ(this->sent()[1].args[0], "[x]");
    // The taken "x" keeps its place in the message next to the made-up ID, although the returned
    // list holds the made-up one alone.
    EXPECT_EQ(this->sent()[2].args[0], "[x," + this->id(0) + "]");
    // Unlike a single add, a batch passes over taken IDs without a warning.
    EXPECT_TRUE(this->logger->warnings.empty());
}

// Entries past the shorter list are dropped with one warning, and the rest is sent as usual. With
// 3 options and 2 positions two items are made; with 0 options none, yet one message still goes
// out.
TYPED_TEST(PoiLayerTest, PerEntryBatchOfUnequalListsUsesTheCommonLength) {
    struct Case {
        std::size_t options;
        std::size_t positions;
    };
    for (Case const c : {Case{3, 2}, Case{2, 3}, Case{0, 2}}) {
        SCOPED_TRACE(std::to_string(c.options) + " options, " + std::to_string(c.positions) + " positions");
        // A new layer for each case keeps items from adding up, while the recorders are the
        // fixture's and carry over. They are cleared after attaching, so the counts below belong
        // to the add alone.
        auto const layer = TypeParam::make();
        layer->setManager(this->labels);
        layer->setMap(this->map);
        this->sent().clear();
        this->logger->warnings.clear();
        typename TypeParam::LayerT::OptionsList options;
        for (std::size_t i = 0; i < c.options; ++i) {
            options.push_back(PoiOptions::create("s"));
        }
        typename TypeParam::LayerT::Points positions;
        for (std::size_t i = 0; i < c.positions; ++i) {
            positions.push_back(at(static_cast<double>(i)));
        }

        auto const made = TypeParam::addEach(*layer, options, positions);

        std::size_t const common = std::min(c.options, c.positions);
        // With nothing in common the result may hold no list, which counts as zero here.
        EXPECT_EQ(made ? made->size() : 0U, common);
        EXPECT_EQ(TypeParam::getAll(*layer).size(), common);
        ASSERT_EQ(this->sent().size(), 1U);
        // Each pair contributes one option and one point: 3 options and 2 positions share a length
        // of 2, which gives 4 objects.
        EXPECT_EQ(this->sent()[0].objects.size(), 2 * common) << "options and positions sent";
        EXPECT_EQ(this->logger->warnings.size(), 1U);
    }
}

// What a callback receives is settled when the completion runs, not when the item was added. A
// single add then reports the item or null, a batch the list of those left, or no list when none
// is left.
TYPED_TEST(PoiLayerTest, CompletionsReportOnlyItemsThatStillExist) {
    auto& layer = *this->layer;
    // The two kinds have different item types; pointers to void let one list hold either and still
    // compare by identity.
    std::vector<std::shared_ptr<void>> reported;
    auto kept = TypeParam::addOne(layer, PoiOptions::create("s", "kept"), at(1),
                                  [&](auto item) { reported.push_back(item); });
    (void)TypeParam::addOne(layer, PoiOptions::create("s", "gone"), at(2),
                            [&](auto item) { reported.push_back(item); });
    // A starting value no completion could produce, so a callback that never ran cannot pass for
    // one that reported nothing.
    std::optional<Strings> batch = Strings{"not called"};
    (void)TypeParam::addMany(layer, PoiOptions::create("s"), {at(3), at(4)}, [&](auto items) {
        batch = items ? std::optional<Strings>(idsOf(*items)) : std::nullopt;
    });
    // Removed and released before the engine answers.
    TypeParam::removeMany(layer, {"gone", this->id(0)});

    // Three adds with a callback give three completions, in the order of the calls. The removal
    // had no callback and adds none.
    ASSERT_EQ(this->labels->completions.size(), 3U);
    for (std::size_t i = 0; i < 3; ++i) {
        this->labels->completions[i]();
    }
    EXPECT_EQ(reported, (std::vector<std::shared_ptr<void>>{kept, nullptr}));
    // The batch made numbers 0 and 1, and number 0 was removed above, so the list shrinks to
    // number 1.
    EXPECT_EQ(batch, std::optional<Strings>(Strings{this->id(1)}));

    // With the last item of the batch gone, running the same completion again gives no list
    // instead of an empty one.
    TypeParam::removeMany(layer, {this->id(1)});
    this->labels->completions[2]();
    EXPECT_EQ(batch, std::nullopt);
}

// This layer is given neither manager nor map. Items, lookups and the z-order still work from its
// own state, but callbacks of successful adds are dropped, since no engine will ever answer.
TYPED_TEST(PoiLayerTest, ADetachedLayerWorksLocallyAndNeverCallsBack) {
    auto const layer = TypeParam::make();
    int calls = 0;
    auto const item = TypeParam::addOne(*layer, PoiOptions::create("s", "a"), at(1), [&](auto) { ++calls; });
    (void)TypeParam::addMany(*layer, PoiOptions::create("s"), {at(2)}, [&](auto) { ++calls; });
    TypeParam::hide(*layer, {"a"});
    layer->setZOrder(9);
    layer->clearAllItems();

    // Clearing took the item out of the layer's table; the handle held here keeps the object
    // itself alive.
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->view(), nullptr);
    EXPECT_TRUE(TypeParam::getAll(*layer).empty());
    EXPECT_EQ(layer->zOrder(), 9);
    // Visibility is the engine's answer, not a stored value, so a layer with nobody to ask reports
    // false.
    EXPECT_FALSE(layer->visible());
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(this->sent().empty());

    // A duplicate still answers at once.
    (void)TypeParam::addOne(*layer, PoiOptions::create("s", "b"), at(1));
    (void)TypeParam::addOne(*layer, PoiOptions::create("s", "b"), at(1), [&](auto found) {
        EXPECT_EQ(found, nullptr);
        ++calls;
    });
    // The one call comes from the refused duplicate, which does not depend on an engine; the
    // successful add of "b" had no callback.
    EXPECT_EQ(calls, 1);
}

// The list passed in sets the order, not the order of adding, and unknown IDs fall out. In a
// removal a repeated ID counts once: "c", "x", "a", "c" is sent as "[c,a]".
TYPED_TEST(PoiLayerTest, ListOperationsSendTheFoundIdsInListOrder) {
    auto& layer = *this->layer;
    (void)TypeParam::addEach(layer, {PoiOptions::create("s", "a"), PoiOptions::create("s", "b"),
                                     PoiOptions::create("s", "c")},
                             {at(1), at(2), at(3)});
    this->sent().clear();

    TypeParam::show(layer, {"c", "x", "a"});
    TypeParam::hide(layer, {"b", "y"});
    TypeParam::removeMany(layer, {"c", "x", "a", "c"});
    // A list without a single known ID still sends its message with an empty list, so the callback
    // has an engine answer to wait for.
    TypeParam::removeMany(layer, {"x", "y"}, [] {});
    bool called = false;
    // Removing a single unknown ID behaves differently from the list form: no message is sent and
    // the callback is not run.
    TypeParam::removeOne(layer, "zz", [&] { called = true; });
    TypeParam::removeOne(layer, "b");

    EXPECT_EQ(this->sent(), (std::vector{
                                this->expected("showPois", {"[c,a]", "L", "T", "false", "false", "V"}),
                                this->expected("hidePois", {"[b]", "L", "T", "V"}),
                                this->expected("removePois", {"[c,a]", "L", "T", "V", "no callback"}),
                                this->expected("removePois", {"[]", "L", "T", "V", "callback"}),
                                this->expected("removePoi", {"b", "L", "T", "V", "no callback"}),
                            }));
    EXPECT_FALSE(called);
    EXPECT_TRUE(TypeParam::getAll(layer).empty());
}

// Lookups send nothing to the engine. A list lookup follows the order asked for and skips unknown
// IDs; if it finds none it returns no list, whereas asking for all items of an empty layer gives
// an empty list.
TYPED_TEST(PoiLayerTest, LookupsReadTheTableOnly) {
    auto& layer = *this->layer;
    EXPECT_TRUE(TypeParam::getAll(layer).empty());
    EXPECT_EQ(TypeParam::getMany(layer, {"a"}), std::nullopt);
    (void)TypeParam::addEach(layer, {PoiOptions::create("s", "a"), PoiOptions::create("s", "b")}, {at(1), at(2)});
    this->sent().clear();

    auto const found = TypeParam::getMany(layer, {"b", "x", "a"});
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(idsOf(*found), (Strings{"b", "a"}));
    EXPECT_EQ(TypeParam::getAll(layer).size(), 2U);
    EXPECT_EQ(TypeParam::getOne(layer, "x"), nullptr);
    EXPECT_TRUE(this->sent().empty());
}

TYPED_TEST(PoiLayerTest, LayerPropertiesAndLayerWideMessages) {
    auto& layer = *this->layer;
    EXPECT_EQ(layer.layerID(), TypeParam::layerID);
    EXPECT_EQ(layer.zOrder(), 3);
    layer.setZOrder(7);
    EXPECT_EQ(layer.zOrder(), 7);

    // The recorder hands this value back as the engine's answer. Flipping it between two reads
    // shows that the layer asks each time and keeps no copy.
    this->labels->layerVisibleAnswer = false;
    EXPECT_FALSE(layer.visible());
    this->labels->layerVisibleAnswer = true;
    EXPECT_TRUE(layer.visible());
    layer.setVisible(false);
    layer.setClickable(true);
    TypeParam::showEvery(layer);
    TypeParam::hideEvery(layer);
    TypeParam::clearExit(layer);

    // The z-order reads above leave no trace in this list, as the layer answers them from its own
    // state, while both visibility reads appear.
    EXPECT_EQ(this->sent(), (std::vector{
                                this->expected("setLayerZOrder", {"7", "L", "T", "V"}),
                                this->expected("getLayerVisible", {"L", "T", "V"}),
                                this->expected("getLayerVisible", {"L", "T", "V"}),
                                this->expected("setLayerVisible", {"false", "L", "T", "V"}),
                                this->expected(TypeParam::clickable, {"true", "L", "V"}),
                                this->expected(TypeParam::showAll, {"L", "V"}),
                                this->expected(TypeParam::hideAll, {"L", "V"}),
                                this->expected(TypeParam::exitTransitions, {"L", "V"}),
                            }));

    // The rules the engine layer was made with stay there.
    this->sent().clear();
    layer.setCompetitionType(CompetitionType::Lower);
    EXPECT_EQ(layer.competitionType(), CompetitionType::Lower);
    EXPECT_TRUE(this->sent().empty());
}

// Both calls empty the layer's table, but clearing also tells the engine, with one message for the
// whole layer instead of one per item.
TYPED_TEST(PoiLayerTest, ClearSendsAndEmptiesRemoveOnlyEmpties) {
    auto& layer = *this->layer;
    (void)TypeParam::addMany(layer, PoiOptions::create("s"), {at(1), at(2)});
    this->sent().clear();

    // Called through the base type, the removal must still empty the table of the concrete kind.
    Layer& asLayer = layer;
    asLayer.removeAllItems();
    EXPECT_TRUE(TypeParam::getAll(layer).empty());
    EXPECT_TRUE(this->sent().empty());

    (void)TypeParam::addMany(layer, PoiOptions::create("s"), {at(1)});
    this->sent().clear();
    layer.clearAllItems();
    EXPECT_TRUE(TypeParam::getAll(layer).empty());
    EXPECT_EQ(this->sent(), std::vector{this->expected("clearLabelLayerItems", {"L", "T", "V"})});
    // Two IDs were made up before the first emptying and one after it, which gives 3. Numbering
    // goes on, so an ID handed out earlier does not come back for another item.
    EXPECT_EQ(layer.idNum(), 3) << "the counter is never reset";
}

// The manager is still set here, so this shows that a layer needs a living view as well before it
// sends. Adding, removing and the z-order go on locally, and the callbacks stay silent.
TYPED_TEST(PoiLayerTest, WithTheViewGoneOnlyTheLocalPartRuns) {
    auto& layer = *this->layer;
    std::weak_ptr<VarmoMap> const weakMap = this->map;
    this->map.reset();
    // The rest of the test means nothing if some other owner keeps the view alive, so it stops
    // here in that case.
    ASSERT_TRUE(weakMap.expired()) << "the layer holds its view weakly";

    int calls = 0;
    auto const item = TypeParam::addOne(layer, PoiOptions::create("s"), at(1), [&](auto) { ++calls; });
    layer.setZOrder(5);
    // The counter started at 0, so this ID names the item added above, and the removal takes it
    // out of the table.
    TypeParam::removeMany(layer, {this->id(0)}, [&] { ++calls; });

    EXPECT_NE(item, nullptr);
    EXPECT_TRUE(TypeParam::getAll(layer).empty());
    EXPECT_EQ(layer.zOrder(), 5);
    EXPECT_FALSE(layer.visible());
    EXPECT_TRUE(this->sent().empty());
    EXPECT_EQ(calls, 0);
}

TYPED_TEST(PoiLayerTest, DroppingTheLayerFreesItsItems) {
    auto items = TypeParam::addMany(*this->layer, PoiOptions::create("s"), {at(1), at(2)});
    // Weak handles watch the items without keeping them. The strong ones are released on the next
    // line, after which the layer should be their one owner.
    std::vector<std::weak_ptr<void>> weak(items.begin(), items.end());
    items.clear();
    std::weak_ptr<typename TypeParam::LayerT> const weakLayer = this->layer;

    this->layer.reset();

    // If an item or the map owned the layer, it would outlive the reset. The map is still there at
    // this point, so the release does not depend on the view going away.
    EXPECT_TRUE(weakLayer.expired());
    for (auto const& item : weak) {
        EXPECT_TRUE(item.expired());
    }
    EXPECT_NE(this->map, nullptr);
}

// --- Wave texts of a label layer --------------------------------------------

class WaveTextLayerTest : public PoiLayerTest<LabelKind> {};

// Wave texts and items share one counter. Numbers 0 and 1 are made up, the host takes 2, the last
// item gets 3, and so the wave text becomes "agproads4" and leaves the counter at 5.
TEST_F(WaveTextLayerTest, WaveTextsDrawFromThePoiCounter) {
    (void)layer->addPoi(PoiOptions::create("s"), at(1));
    (void)layer->addPoi(PoiOptions::create("s"), at(2));
    (void)layer->addPoi(PoiOptions::create("s", "agproads2"), at(3));
    (void)layer->addPoi(PoiOptions::create("s"), at(4));
    sent().clear();

    auto const waveText = layer->addWaveText(WaveTextOptions::create("w"));

    ASSERT_NE(waveText, nullptr);
    EXPECT_EQ(waveText->itemID(), "agproads4");
    EXPECT_EQ(waveText->layerID(), "roads");
    EXPECT_EQ(waveText->view(), map);
    EXPECT_EQ(layer->idNum(), 5);
    EXPECT_EQ(sent(), std::vector{labelMessage("createWaveText",
                                               {"wave options:w", "agproads4", "roads", kLayerView, "no callback"})});
}

// A made-up wave text ID is checked against the wave texts: 0 is taken by the host, so 1 is used
// and the counter stands at 2. The item added next starts from there, although "agproads0" is free
// among the items.
TEST_F(WaveTextLayerTest, AMadeUpWaveTextIdPassesTheHostsWaveTextIds) {
    (void)layer->addWaveText(WaveTextOptions::create("w", "agproads0"));
    auto const made = layer->addWaveText(WaveTextOptions::create("w"));
    auto const poi = layer->addPoi(PoiOptions::create("s"), at(1));

    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->itemID(), "agproads1");
    EXPECT_EQ(poi->itemID(), "agproads2");
    EXPECT_TRUE(logger->warnings.empty());
}

// The same ID may name one item and one wave text on a layer. A clash counts within one table,
// where it is refused as for items: null at once, a warning and no message.
TEST_F(WaveTextLayerTest, WaveTextAndPoiIdsAreSeparateSpaces) {
    auto const poi = layer->addPoi(PoiOptions::create("s", "same"), at(1));
    auto const waveText = layer->addWaveText(WaveTextOptions::create("w", "same"));
    EXPECT_NE(poi, nullptr);
    EXPECT_NE(waveText, nullptr);
    sent().clear();

    int calls = 0;
    auto const refused = layer->addWaveText(WaveTextOptions::create("w", "same"), [&](auto found) {
        EXPECT_EQ(found, nullptr);
        ++calls;
    });
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(logger->warnings, Strings{"WaveText ID already exists."});
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(layer->getWaveText("same"), waveText);
    // All IDs here came from the host, so the shared counter has not moved.
    EXPECT_EQ(layer->idNum(), 0);
}

// The engine reads a rank signed: 2^63 ranked lowest, unheard. A rank or
// line point the engine cannot use is refused as a duplicate ID is.
TEST_F(WaveTextLayerTest, ARankOrPointTheEngineCannotUseIsRefused) {
    // Each case spoils one property of otherwise usable options, so the warning it expects can
    // have no other cause.
    struct Case {
        char const* what;
        std::function<void(WaveTextOptions&)> set;
        std::string warning;
    };
    std::vector<Case> const cases = {
        {"rank 2^63", [](WaveTextOptions& o) { o.setRank(0x8000'0000'0000'0000ULL); },
         "addWaveText refused: rank 9223372036854775808 (0 to 9223372036854775807 wanted)"},
        {"the largest rank", [](WaveTextOptions& o) { o.setRank(~0ULL); },
         "addWaveText refused: rank 18446744073709551615 (0 to 9223372036854775807 wanted)"},
        {"a point off the globe",
         [](WaveTextOptions& o) {
             // The first point is valid and the second lies 10 degrees too far east. The warning
             // counts from zero and so names it as point 1.
             o.setPoints(std::vector{MapPoint::create(0.0, 0.0), MapPoint::create(190.0, 0.0)});
         },
         "addWaveText refused: line point 1 (190, 0) (longitude -180 to 180 and latitude -90 to 90 wanted)"},
    };
    // All cases use the ID "refused". That works because a refused add leaves no entry behind;
    // otherwise the second case would fail as a duplicate.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        logger->warnings.clear();
        sent().clear();
        auto const options = WaveTextOptions::create("w", "refused");
        c.set(*options);
        int calls = 0;
        EXPECT_EQ(layer->addWaveText(options, [&](auto found) {
            EXPECT_EQ(found, nullptr);
            ++calls;
        }),
                  nullptr);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(logger->warnings, Strings{c.warning});
        EXPECT_TRUE(sent().empty());
        EXPECT_EQ(layer->getWaveText("refused"), nullptr);
    }
    // The highest signed rank is the engine's to take.
    auto const options = WaveTextOptions::create("w", "highest");
    // This is 2^63 - 1, one below the first refused rank, so the two values together pin down the
    // exact limit.
    options->setRank(0x7FFF'FFFF'FFFF'FFFFULL);
    EXPECT_NE(layer->addWaveText(options), nullptr);
}

// The item "p" stands among the wave texts to show that their operations look in their own table
// alone. The callbacks of "a" and "b" are run at the end, in the order in which the two were
// added.
TEST_F(WaveTextLayerTest, WaveTextListOperationsAndCompletions) {
    std::vector<std::shared_ptr<WaveText>> reported;
    (void)layer->addWaveText(WaveTextOptions::create("w", "a"), [&](auto found) { reported.push_back(found); });
    auto const b = layer->addWaveText(WaveTextOptions::create("w", "b"), [&](auto found) { reported.push_back(found); });
    (void)layer->addWaveText(WaveTextOptions::create("w", "c"));
    (void)layer->addPoi(PoiOptions::create("s", "p"), at(1));
    sent().clear();

    layer->showWaveTexts({"c", "p", "a"});
    layer->hideWaveTexts({"b"});
    layer->removeWaveTexts({"a", "x", "a"});
    // There is no wave text "p", so this sends nothing and leaves the item of that name in place.
    // That is why seven calls give six messages below.
    layer->removeWaveText("p");
    layer->removeWaveText("c", [] {});
    layer->hideAllWaveTexts();
    layer->hideAllPois();

    EXPECT_EQ(sent(), (std::vector{
                          labelMessage("showWaveTexts", {"[c,a]", "roads", kLayerView}),
                          labelMessage("hideWaveTexts", {"[b]", "roads", kLayerView}),
                          labelMessage("removeWaveTexts", {"[a]", "roads", kLayerView, "no callback"}),
                          labelMessage("removeWaveText", {"c", "roads", kLayerView, "callback"}),
                          labelMessage("hideAllWaveTexts", {"roads", kLayerView}),
                          labelMessage("hideAllPois", {"roads", kLayerView}),
                      }));
    EXPECT_NE(layer->getPoi("p"), nullptr);
    // Since "a" and "c" were removed above, the lookup finds "b" alone. Hiding it did not take it
    // out of the table.
    auto const left = layer->getWaveTexts({"a", "b", "c"});
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(idsOf(*left), Strings{"b"});
    EXPECT_EQ(layer->getWaveTexts({"a"}), std::nullopt);

    // "a" was removed and released before the engine answered.
    labels->completions[0]();
    labels->completions[1]();
    EXPECT_EQ(reported, (std::vector<std::shared_ptr<WaveText>>{nullptr, b}));
}

// Wave texts and items live in separate tables, and both ways of emptying the layer have to reach
// both. For the engine one message with the layer ID and type covers the two.
TEST_F(WaveTextLayerTest, ClearingAndRemovingEmptyBothTables) {
    (void)layer->addWaveText(WaveTextOptions::create("w"));
    (void)layer->addPoi(PoiOptions::create("s"), at(1));
    sent().clear();
    layer->removeAllItems();
    EXPECT_TRUE(layer->getAllWaveTexts().empty());
    EXPECT_TRUE(layer->getAllPois().empty());
    EXPECT_TRUE(sent().empty());

    (void)layer->addWaveText(WaveTextOptions::create("w"));
    layer->clearAllItems();
    EXPECT_TRUE(layer->getAllWaveTexts().empty());
    EXPECT_EQ(sent().back(), labelMessage("clearLabelLayerItems", {"roads", "0", kLayerView}));
}

// Options that are null do not crash: each of the four adds logs one warning. The two single adds
// also run their callbacks with the refusal, which makes two calls.
TEST_F(WaveTextLayerTest, MissingOptionsAreRefusedWithAWarning) {
    int calls = 0;
    EXPECT_EQ(layer->addPoi(nullptr, at(1), [&](auto) { ++calls; }), nullptr);
    EXPECT_EQ(layer->addWaveText(nullptr, [&](auto) { ++calls; }), nullptr);
    // The typed null pointer picks the overload with one option for all points; a bare nullptr
    // would not say which of the two is meant as clearly.
    EXPECT_TRUE(layer->addPois(std::shared_ptr<PoiOptions>(), {at(1)}).empty());
    // The null entry is dropped together with its position, so "a" stays paired with the second
    // point, and the message holds "[point(2,10)]".
    auto const made = layer->addPois(LabelLayer::OptionsList{nullptr, PoiOptions::create("s", "a")}, {at(1), at(2)});
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(idsOf(*made), Strings{"a"});
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(logger->warnings.size(), 4U);
    // The batch is the one add that sends. A null shared option stops its call before the message,
    // unlike an empty list of positions, which is still sent.
    ASSERT_EQ(sent().size(), 1U);
    EXPECT_EQ(sent()[0], labelMessage("createPoisWithOptions", {"[a]", "[options:s]", "[point(2,10)]", "roads", "0",
                                                                kLayerView, "no callback"}));
}

}  // namespace
}  // namespace varmo::sdk
