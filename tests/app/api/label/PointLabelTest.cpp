// POIs over their real render components and a real placement policy: when
// they are handed to placement, what survives a rebuild, badges, sharing and
// the movers on the manual clock.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "app/api/label/LodLabelTestSupport.h"
#include "geometry/label/GeometryFixture.h"
#include "support/TestLabelGroup.h"
#include "varmo/app/api/label/style/PointLabelStyle.h"
#include "varmo/app/api/label/API_Badge.h"
#include "varmo/app/api/label/API_PointLabel.h"
#include "varmo/app/api/label/component/PointLabelComponents.h"
#include "varmo/base/time/Clock.h"
#include "varmo/geometry/label/IIcon.h"
#include "varmo/geometry/label/IPointLabel.h"
#include "varmo/geometry/label/badge/IBadge.h"
#include "varmo/geometry/label/policy/LabelPolicy.h"
#include "varmo/geometry/style/ILabelStyle.h"
#include "varmo/image/ImageData.h"

namespace varmo::test::label {
namespace {

using app::api::label::API_Badge;
using app::api::label::API_PointLabel;
using app::api::label::BadgeData;
using app::api::label::InternalPointLabelData;
using app::api::label::component::EntryIndexAtLevel;
using app::api::label::component::PerLevelPointLabelComponents;
using app::api::label::component::PointLabelComponents;
using app::api::label::style::PointLabelStyleData;
using app::api::label::style::PointLabelStyleDatas;
using Vector2 = math::algebra::Vector2T<float, float>;
using Vector3 = math::algebra::Vector3T<double, double>;

// A new image on each call, so no two entries or badges share one. The default of 16 serves the
// entry icons; the tests ask for 4 when they make a badge.
std::shared_ptr<image::ImageData> iconImage(unsigned size = 16) {
    auto image = std::make_shared<image::ImageData>(size, size, image::PixelFormat::RGBA8888);
    image->fillColor(image::Color(0x3080C0FFu));
    return image;
}

// Entries at the given levels, each with an icon and the given style badges.
PointLabelStyleDatas styleSet(std::vector<int> const& levels, std::vector<BadgeData> const& badges = {}) {
    PointLabelStyleDatas datas;
    datas.id = "poi";
    for (int level : levels) {
        PointLabelStyleData entry;
        entry.level = level;
        entry.style.iconStyle.symbol = iconImage();
        entry.style.iconStyle.badges = badges;
        entry.style.textStyle.textLineStyles.emplace_back();
        datas.datas.push_back(entry);
    }
    return datas;
}

// A layer's view of its POIs: a view with a real geometry manager, style
// sets, a real policy, and the manual clock for the movers.
class PoiTest : public GeometryFixture {
protected:
    // The base fixture comes first, because start() and the group need what it provides. The
    // manual clock goes in last, and from then on the movers see time pass when a test calls
    // frameAfter.
    void SetUp() override {
        GeometryFixture::SetUp();
        // A skip or fatal failure in the base set-up returns from that function alone, so it has
        // to be asked for here before the engine and the view are used.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        start();
        group = std::make_unique<TestLabelGroup>(&view_, "layer");
        base::time::ManualClock::install();
    }
    // gtest calls this even when SetUp returned early, so the reset may meet a null group, which
    // is harmless for a unique_ptr. The group goes before the base takes down the view the group
    // was given.
    void TearDown() override {
        base::time::ManualClock::uninstall();
        group.reset();
        GeometryFixture::TearDown();
    }

    // One entry at level 0 makes the style with a single look, anything else the one with a look
    // per level: {0} takes the first branch, {8} and {5, 12} the second. The size is tested first,
    // so front() is not reached on an empty set, which also lands in the second branch.
    std::shared_ptr<app::api::label::style::IPointLabelStyle> makePoint(PointLabelStyleDatas const& datas) {
        std::shared_ptr<app::api::label::style::IPointLabelStyle> style;
        if (datas.datas.size() == 1 && datas.datas.front().level == 0) {
            style = std::make_shared<app::api::label::style::PointLabelStyle>(engine.get(), &view_, datas);
        } else {
            style = std::make_shared<app::api::label::style::PerLevelPointLabelStyle>(engine.get(), &view_, datas);
        }
        // The pointer held here is the style interface, and initialize() is reached through
        // IApiObject. The result of the cast is used unchecked, so a style class added above has
        // to implement both.
        std::dynamic_pointer_cast<app::api::IApiObject>(style)->initialize();
        // The fixture keeps a reference of its own, so a style stays alive after a label has
        // changed to another one.
        styles.push_back(style);
        return style;
    }
    // What a label is constructed from. The group id is the name the fixture's group was made
    // with, and the style is already initialised when the record is returned.
    InternalPointLabelData record(std::string const& id, std::vector<int> const& levels = {0},
                                  std::vector<BadgeData> const& badges = {}) {
        InternalPointLabelData data;
        data.id = id;
        data.groupId = "layer";
        data.style = makePoint(styleSet(levels, badges));
        return data;
    }
    // The label is neither initialised nor enabled yet. Tests about what happens before those
    // steps start from here, the others from ready().
    std::shared_ptr<API_PointLabel> make(std::string const& id, std::vector<int> const& levels = {0},
                                         std::vector<BadgeData> const& badges = {}) {
        return std::make_shared<API_PointLabel>(engine.get(), &view_, group.get(), record(id, levels, badges));
    }
    // Built as on the background worker, then enabled as the layer's
    // completion does.
    std::shared_ptr<API_PointLabel> ready(std::string const& id, std::vector<int> const& levels = {0},
                                          std::vector<BadgeData> const& badges = {}) {
        auto label = make(id, levels, badges);
        label->initialize();
        label->enable();
        return label;
    }
    // How many labels this one hands to placement at a level, 0 or 1 in these tests. The policy is
    // emptied first, since labels left by an earlier call would be counted again. The cast relies
    // on the group holding a real LabelPolicy.
    std::size_t extracted(API_PointLabel& label, int level) {
        auto* const policy = dynamic_cast<geometry::label::policy::LabelPolicy*>(group->policy.get());
        policy->clearAllLabels();
        label.extractLabel(policy, level);
        return policy->getLabels().size();
    }
    // The clock is moved before the frame runs, so the movers see the whole step at once in a
    // single frame. With 0 a frame runs without any time passing.
    void frameAfter(int ms) {
        base::time::ManualClock::advance(std::chrono::milliseconds(ms));
        engine->runFrame();
    }

    std::unique_ptr<TestLabelGroup> group;
    std::vector<std::shared_ptr<app::api::label::style::IPointLabelStyle>> styles;
};

// Compares x and y and leaves the height out. The default tolerance is for positions that were set
// or for the end of a move; checks in the middle of a move pass a wider one.
void expectAt(API_PointLabel const& label, double x, double y, double tolerance = 1e-6) {
    EXPECT_NEAR(label.getPosition().x, x, tolerance) << label.getId();
    EXPECT_NEAR(label.getPosition().y, y, tolerance) << label.getId();
}

TEST_F(PoiTest, PointLabelComponents_TheStyleChoosesOneLookOrALookPerLevel) {
    struct Case {
        char const* name;
        std::vector<int> levels;
        bool single;
        int minLevel;
    };
    // The second case is the telling one: it has a single entry too, but at level 8, so it still
    // gets a look per level and a lowest level of 8.
    std::vector<Case> const cases{
        {"one entry at level 0", {0}, true, 0},
        {"one entry at level 8", {8}, false, 8},
        {"entries at 5 and 12", {5, 12}, false, 5},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
            auto const label = ready("p", c.levels);
        auto const& components = label->getComponents();
        ASSERT_TRUE(components);
        // The two component classes are told apart by the cast, which gives null for the per-level
        // one.
        EXPECT_EQ(dynamic_cast<PointLabelComponents*>(components.get()) != nullptr, c.single);
        EXPECT_EQ(components->getMinLevel(), c.minLevel);
        ASSERT_TRUE(components->getLabel());
        label->show();
        // One level below the lowest entry nothing is handed over: -1, 7 and 4 in the three cases.
        // From the lowest entry up there is one label, and level 24, far above the last entry,
        // still has one.
        EXPECT_EQ(extracted(*label, c.minLevel - 1), 0u);
        EXPECT_EQ(extracted(*label, c.minLevel), 1u);
        EXPECT_EQ(extracted(*label, 24), 1u);
    }
}

TEST(PointLabelComponents, LevelsOutsideTheTableTakeItsNearestEnd) {
    // The view may report a level the table was not made for; reading past
    // it threw on the render thread every frame.
    std::vector<std::uint32_t> const indices{0, 0, 1, 1, 2};
    struct Case {
        int level;
        std::uint32_t entry;
    };
    // The position in the table is the level and the value is the entry: levels 0 and 1 use entry
    // 0, 2 and 3 entry 1, and 4 entry 2. Level -3 is read as position 0, and 5 and 40 as position
    // 4, the last one.
    for (auto const& c : std::vector<Case>{{-3, 0}, {0, 0}, {2, 1}, {4, 2}, {5, 2}, {40, 2}}) {
        EXPECT_EQ(EntryIndexAtLevel(indices, c.level), c.entry) << "level " << c.level;
    }
    // An empty table has no nearest end to read, so the answer is entry 0 without touching it.
    EXPECT_EQ(EntryIndexAtLevel({}, 7), 0u);
}

TEST_F(PoiTest, PointLabelComponents_StyleBadgesKeepTheFirstOfAnIdAndTheTableOfEntryZeroBeforeBinding) {
    // The z orders tell the two badges called "b" apart: 1 for the first and 9 for the second.
    // Finding 1 in the table below shows that the later one did not replace the earlier.
    std::vector<BadgeData> const badges{BadgeData{"b", iconImage(4), {1.0f, 0.0f}, 1, {}},
                                        BadgeData{"b", iconImage(4), {0.0f, 0.0f}, 9, {}},
                                        BadgeData{"c", iconImage(4), {0.0f, 1.0f}, 2, {}}};
    auto const label = make("p", {5, 12}, badges);
    // Initialised but not enabled, so no level has been bound yet and the bound index is still
    // negative.
    label->initialize();
    auto const* const components = dynamic_cast<PerLevelPointLabelComponents*>(label->getComponents().get());
    ASSERT_NE(components, nullptr);
    EXPECT_LT(components->getBoundIndex(), 0);
    auto const& table = components->getBadgeTable();
    // The addresses are compared, not the contents: the answer has to be the table of entry 0
    // itself. A copy would hold equal badges and lose whatever is added to it afterwards.
    EXPECT_EQ(&table, &components->getLevelComponents()[0].badges);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table.at("b")->getZOrder(), 1);
}

TEST_F(PoiTest, PointLabel_ShownOnlyAfterShowAndOnceEnabled) {
    auto const label = make("p");
    EXPECT_FALSE(label->isShow());
    // Showing is remembered before the label is built, and asking twice changes nothing. isShow()
    // answers what was asked for, which is why it is true here while placement still gets no label
    // until enable().
    label->show();
    label->show();
    EXPECT_TRUE(label->isShow());
    label->initialize();
    EXPECT_EQ(extracted(*label, 10), 0u) << "not enabled yet";
    label->enable();
    EXPECT_EQ(extracted(*label, 10), 1u);
    label->hide();
    label->hide();
    EXPECT_FALSE(label->isShow());
    EXPECT_EQ(extracted(*label, 10), 0u);
    EXPECT_EQ(label->getGroupId(), "layer");
    label->release();
}

TEST_F(PoiTest, PointLabel_StateSetBeforeEnableReachesTheDrawnLabelAtEnable) {
    auto const label = make("p");
    // None of these setters has a drawn label to write to yet. The values are held by the label
    // and written when enable() makes them reach the components.
    label->setScale({2.0f, 2.0f});
    label->setPosition({100.0, 200.0, 5.0});
    label->setScore(42);
    label->setClickable(true);
    EXPECT_FLOAT_EQ(label->getScale().x, 2.0f);
    label->initialize();
    label->enable();
    auto const& drawn = label->getComponents()->getLabel();
    ASSERT_TRUE(drawn);
    EXPECT_DOUBLE_EQ(drawn->getPosition().x, 100.0);
    EXPECT_DOUBLE_EQ(drawn->getPosition().y, 200.0);
    // The third coordinate of the position arrives as the drawn label's height, a float, while x
    // and y stay doubles.
    EXPECT_FLOAT_EQ(drawn->getHeight(), 5.0f);
    EXPECT_TRUE(drawn->getClickable());
    // The scale does not end up on the label itself but in the transform of its icon.
    EXPECT_FLOAT_EQ(drawn->getConstIcon().getConstTransform().getData().scale.x, 2.0f);
}

TEST_F(PoiTest, PointLabel_DecalIconForTheFlatTransformTypes) {
    for (int type : {1, 2, 3, 4}) {
            // The transform type has to be in the record before the label is constructed, so
            // make() cannot be used here. Types 1 and 2 give an ordinary icon, 3 and 4 a decal.
            auto data = record("p");
        data.transform.type = type;
        API_PointLabel label(engine.get(), &view_, group.get(), data);
        label.initialize();
        label.enable();
        ASSERT_TRUE(label.getComponents()->getLabel());
        EXPECT_EQ(label.getComponents()->getLabel()->getConstIcon().getDecal(), type >= 3) << "type " << type;
        label.release();
    }
}

TEST_F(PoiTest, PointLabel_BadgesOfTheHost) {
    auto const label = make("p");
    BadgeData const badge{"b", iconImage(4), {1.0f, 0.0f}, 3, {}};
    // Added before initialise, when there is no icon to attach it to. The badge waits in the
    // table, already shown, and is put on the icon by enable().
    auto const first = label->addBadge(badge);
    ASSERT_TRUE(first);
    first->show();
    // A held id answers the badge the table owns: a second one would be shown
    // by the caller and never leave the icon.
    EXPECT_EQ(label->addBadge(badge), first);
    label->initialize();
    label->enable();
    // Held by reference, so the checks further down see the icon's decorations as they change.
    auto const& decorations = label->getComponents()->getLabel()->getConstIcon().getDecorations();
    EXPECT_EQ(decorations.size(), 1u) << "attached at enable, once";

    // An unknown id is answered with an empty badge instead of null, so a caller may go on using
    // the result. Showing it attaches nothing: the icon still has its one decoration.
    auto const unknown = label->getBadge("nope");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->getId(), "");
    EXPECT_EQ(unknown->getZOrder(), 0);
    unknown->show();
    EXPECT_EQ(decorations.size(), 1u);

    label->removeBadge("b");
    EXPECT_TRUE(decorations.empty());
    // The old badge is still held by the test, so its address cannot be taken by another object
    // and the comparison is meaningful.
    EXPECT_NE(label->getBadge("b"), first);
    label->release();
}

// The worker finishes rebuilds in any order: a newer style bound first
// stays, the older one finishing after it is dropped, and a badge request
// made while the older was the newest still applies, before the newer's own.
TEST_F(PoiTest, PointLabel_AnOlderRebuildFinishingLastLeavesTheNewerStyle) {
    lod::ManualWorkerEngine worker(assets.path(), cache.path());
    // The label is given the manual worker instead of the fixture's engine, so the test decides
    // when each rebuild runs and in which order the rebuilds complete.
    auto const label = std::make_shared<API_PointLabel>(&worker, &view_, group.get(), record("p"));
    label->initialize();
    label->enable();
    BadgeData const badge{"s", iconImage(4), {0.0f, 0.0f}, 0, {}};
    auto const older = makePoint(styleSet({0}, {badge}));
    auto const newer = makePoint(styleSet({0}, {badge}));

    // Counted after enable, so that the two rebuilds are found at before and before + 1 whatever
    // was requested earlier.
    auto const before = worker.requests.size();
    label->changeStyle(older, false);
    // Asked between the two changes, when the older style is the newest one requested. That style
    // is going to be dropped, so the request has to carry over to the newer one, which has a badge
    // of the same id.
    label->showStyleBadge("s");
    label->changeStyle(newer, false);
    // Fatal, because the next lines index both requests.
    ASSERT_EQ(worker.requests.size(), before + 2);
    (*worker.requests[before].work)();
    (*worker.requests[before + 1].work)();
    // Completed in reverse: the newer style is bound first, and the older one arriving afterwards
    // has to find itself out of date.
    worker.complete(before + 1);
    worker.complete(before);
    worker.next = worker.requests.size();

    EXPECT_EQ(label->getLabelData().style, newer);
    ASSERT_TRUE(label->getComponents());
    auto const& table = label->getComponents()->getBadgeTable();
    ASSERT_EQ(table.count("s"), 1u);
    EXPECT_TRUE(table.at("s")->isShow());
    label->release();
}

// A style change asked for while the label cannot build waits, and is built
// once the label is enabled: the part that rebuilds is made at that first
// change and has to take up the steps the label went through before.
TEST_F(PoiTest, PointLabel_AStyleChangedBeforeTheLabelCanBuildIsBuiltOnceEnabled) {
    struct Case {
        char const* name;
        bool enabledBefore;
    };
    for (Case const& c : {Case{"disabled after it was enabled", true}, Case{"not initialised yet", false}}) {
        SCOPED_TRACE(c.name);
        lod::ManualWorkerEngine worker(assets.path(), cache.path());
        auto const label = std::make_shared<API_PointLabel>(&worker, &view_, group.get(), record("p"));
        if (c.enabledBefore) {
            label->initialize();
            label->enable();
            label->disable();
        }
        auto const changed = makePoint(styleSet({0}));
        auto const before = worker.requests.size();
        label->changeStyle(changed, false);
        EXPECT_EQ(worker.requests.size(), before) << "nothing is built while the label cannot take it";
        // The label that was disabled is already initialised and needs just enabling; the other
        // one still has both steps ahead of it.
        if (!c.enabledBefore) {
            label->initialize();
        }
        label->enable();
        // Exactly one rebuild is requested once the label can build, and the change made earlier
        // is neither lost nor requested twice.
        ASSERT_EQ(worker.requests.size(), before + 1);
        (*worker.requests[before].work)();
        worker.complete(before);
        worker.next = worker.requests.size();
        EXPECT_EQ(label->getLabelData().style, changed);
        label->release();
    }
}

TEST_F(PoiTest, PointLabel_ANeverInitialisedLabelAcceptsEveryCall) {
    auto const label = make("placeholder");
    label->show();
    label->setPosition({1.0, 2.0, 0.0});
    label->setOrientation(0.5f);
    label->setScale({3.0f, 3.0f});
    label->setAlpha(0.25f);
    label->setPixelOffset({4.0f, 5.0f});
    label->setScore(7);
    auto const badge = label->addBadge(BadgeData{"b", iconImage(4), {0.0f, 0.0f}, 0, {}});
    ASSERT_TRUE(badge);
    badge->show();
    label->changeStyle(makePoint(styleSet({3})), true);
    label->showStyleBadge("s");
    label->moveTo({10.0, 10.0, 0.0}, 100);
    label->hide();
    // Twice the duration of the move passes, yet the label stays at the 1, 2 that was set: without
    // being enabled it has no running mover. The setters, by contrast, answer with the values they
    // were given.
    frameAfter(200);
    expectAt(*label, 1.0, 2.0);
    EXPECT_FLOAT_EQ(label->getOrientation(), 0.5f);
    EXPECT_FLOAT_EQ(label->getAlpha(), 0.25f);
    EXPECT_EQ(label->getScore(), 7);
    EXPECT_FALSE(label->getComponents());
    // The cast to a reference throws if the badge is of another class, so the check cannot pass by
    // accident. Shown is not enabled: the badge waits for a label that is never built.
    EXPECT_FALSE(dynamic_cast<API_Badge&>(*badge).isEnable());
    EXPECT_EQ(extracted(*label, 10), 0u);
}

TEST_F(PoiTest, PointLabel_FollowersTakeTheLeadersPositionAndAnimatedOrientation) {
    auto const a = ready("a");
    auto const b = ready("b");
    auto const c = ready("c");
    // b follows the position alone, c the whole transform. Both arrive at the same places below,
    // and the rotation is what tells them apart.
    a->addPositionShareLabel(b);
    a->addTransformShareLabel(c);

    a->moveTo({100.0, 0.0, 0.0}, 500);
    frameAfter(250);
    for (auto const* label : {a.get(), b.get(), c.get()}) {
        expectAt(*label, 50.0, 0.0, 1e-3);
    }
    frameAfter(250);
    for (auto const* label : {a.get(), b.get(), c.get()}) {
        expectAt(*label, 100.0, 0.0);
    }

    a->rotateTo(1.0f, 500);
    frameAfter(500);
    EXPECT_NEAR(a->getOrientation(), 1.0f, 1e-5);
    EXPECT_NEAR(c->getOrientation(), 1.0f, 1e-5);
    EXPECT_FLOAT_EQ(b->getOrientation(), 0.0f);

    // An orientation set directly stays with the leader: c keeps the 1.0 it got from the
    // animation, although it took every step of that.
    a->setOrientation(2.0f);
    EXPECT_FLOAT_EQ(a->getOrientation(), 2.0f);
    EXPECT_NEAR(c->getOrientation(), 1.0f, 1e-5);
    for (auto const& label : {a, b, c}) {
        label->release();
    }
}

TEST_F(PoiTest, PointLabel_ShareCyclesStopAtALabelAlreadyVisited) {
    // Each forwarded to the other without end and overflowed the stack.
    auto const a = ready("a");
    auto const b = ready("b");
    auto const c = ready("c");
    // The ring is a to b to c and back to a, and it mixes both kinds of sharing, so the visited
    // check has to cover them together. It is tried with a direct set and then with a mover.
    a->addTransformShareLabel(b);
    b->addPositionShareLabel(c);
    c->addTransformShareLabel(a);
    a->setPosition({3.0, 4.0, 0.0});
    for (auto const* label : {a.get(), b.get(), c.get()}) {
        expectAt(*label, 3.0, 4.0);
    }
    a->moveTo({13.0, 4.0, 0.0}, 100);
    frameAfter(100);
    for (auto const* label : {a.get(), b.get(), c.get()}) {
        expectAt(*label, 13.0, 4.0);
    }
    for (auto const& label : {a, b, c}) {
        label->release();
    }
}

TEST_F(PoiTest, PointLabelMovers_StraightMoves) {
    auto const label = ready("p");
    label->setPosition({10.0, 10.0, 0.0});

    // To where it is: still for the whole duration.
    label->moveTo({10.0, 10.0, 0.0}, 200);
    frameAfter(100);
    expectAt(*label, 10.0, 10.0);
    frameAfter(100);
    expectAt(*label, 10.0, 10.0);

    // A second move halfway starts from the halfway point with its own
    // duration.
    label->moveTo({110.0, 10.0, 0.0}, 1000);
    // Half of 1000 ms carries x from 10 to 60. The second move starts there, and half of its own
    // 100 ms takes y from 10 to 60.
    frameAfter(500);
    expectAt(*label, 60.0, 10.0, 1e-3);
    label->moveTo({60.0, 110.0, 0.0}, 100);
    frameAfter(50);
    expectAt(*label, 60.0, 60.0, 1e-3);
    frameAfter(50);
    expectAt(*label, 60.0, 110.0);

    // setPosition ends a running move.
    label->moveTo({0.0, 0.0, 0.0}, 100);
    frameAfter(50);
    label->setPosition({-5.0, -5.0, 0.0});
    // Time enough for the move to have ended at 0, 0 had it still been running.
    frameAfter(100);
    expectAt(*label, -5.0, -5.0);
    label->release();
}

TEST_F(PoiTest, PointLabelMovers_PathMoves) {
    auto const label = ready("p");
    app::api::label::animation::PathData path;
    path.duration = 100;

    // Without points the spline would read a first point that is not there.
    label->setPosition({1.0, 1.0, 0.0});
    label->moveOnPath(path);
    frameAfter(100);
    expectAt(*label, 1.0, 1.0);

    // One point: the label jumps there.
    path.path = {{50.0, 60.0, 0.0}};
    label->moveOnPath(path);
    // A tenth of the duration has passed and the label is already at the point, so nothing was
    // interpolated on the way.
    frameAfter(10);
    expectAt(*label, 50.0, 60.0);

    // Turning with the path: heading +x is a quarter turn from +y.
    path.path = {{0.0, 0.0, 0.0}, {1000.0, 0.0, 0.0}};
    path.duration = 1000;
    // Travelled, not jumped.
    path.jumpThreshold = 5000.0f;
    label->moveAndRotateOnPath(path);
    frameAfter(500);
    expectAt(*label, 500.0, 0.0, 1.0);
    EXPECT_NEAR(label->getOrientation(), std::numbers::pi / 2, 1e-4);
    // A rotation ends that movement.
    label->rotateTo(0.0f, 100);
    // The remaining 500 ms would have taken the path to x = 1000. The label staying at 500 shows
    // that the path movement ended, not merely its turning.
    frameAfter(500);
    expectAt(*label, 500.0, 0.0, 1.0);
    EXPECT_NEAR(label->getOrientation(), 0.0f, 1e-5);

    // A new path during a path movement: the rest of the old one first, then
    // the new points, over the new duration.
    label->moveOnPath(path);
    // The path is started over from its first point, so half the duration gives 500 again.
    frameAfter(500);
    expectAt(*label, 500.0, 0.0, 1.0);
    app::api::label::animation::PathData more;
    more.path = {{1000.0, 1000.0, 0.0}};
    more.duration = 1000;
    more.jumpThreshold = 5000.0f;
    label->moveOnPath(more);
    frameAfter(500);
    // 500 m left of the old path and 1000 m of the new: halfway is 250 m
    // past the old end, less what the rounded corner cuts.
    expectAt(*label, 1000.0, 250.0, 10.0);
    frameAfter(500);
    expectAt(*label, 1000.0, 1000.0, 1e-6);
    label->release();
}

TEST_F(PoiTest, PointLabelMovers_TurnsTheShortWayAndScalesWhileMoving) {
    auto const label = ready("p");
    label->setOrientation(3.0f);
    // From 3.0 to -3.0 is 6 radians through 0 but about 0.28 across the half turn. The middle of
    // the short way may come out as plus or minus pi, hence the absolute value below.
    label->rotateTo(-3.0f, 100);
    frameAfter(50);
    // Halfway the short way round is the half turn, not 0.
    EXPECT_NEAR(std::abs(label->getOrientation()), std::numbers::pi, 1e-3);

    label->moveTo({100.0, 0.0, 0.0}, 100);
    // The two movers run side by side: halfway the scale is 2, between 1 and 3, and x is 50.
    label->scaleTo({3.0f, 3.0f}, 100);
    frameAfter(50);
    EXPECT_NEAR(label->getScale().x, 2.0f, 1e-4);
    expectAt(*label, 50.0, 0.0, 1e-3);
    frameAfter(50);
    EXPECT_FLOAT_EQ(label->getScale().y, 3.0f);
    label->release();
}

TEST_F(PoiTest, PointLabelMovers_ADisabledMoverKeepsItsClockAndFinishesAtOnceWhenLate) {
    auto const label = ready("p");
    label->moveTo({100.0, 0.0, 0.0}, 100);
    label->disable();
    // No position is written while disabled, but the 300 ms still count against the move's 100.
    // After enabling, a frame with no further time is enough to put the label at the end instead
    // of starting the move afresh.
    frameAfter(300);
    expectAt(*label, 0.0, 0.0);
    label->enable();
    frameAfter(0);
    expectAt(*label, 100.0, 0.0);
    label->release();
}

}  // namespace
}  // namespace varmo::test::label
