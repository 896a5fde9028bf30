/*
 * Checks how a layer's enabled and visible flags, its terrain and its policy decide what it tells
 * the policy, which events it sends and what it files in a frame's collector table. LayerTest
 * builds one plain layer whose RecordingPolicy writes into a shared journal, and makeLive brings a
 * layer to the state in which extraction reaches that policy. LayerCacheKeyTest adds manual
 * clocks, so that cache keys and reset times can be worked out exactly. The remaining tests cover
 * loading options, ordered and dummy layers, layer events, the empty policy and the base of the
 * policies.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "scene/LayerTestSupport.h"
#include "scene/SceneTestSupport.h"
#include "scene/TileFixture.h"
#include "support/LogCapture.h"
#include "support/SceneDoubles.h"
#include "varmo/physics/bound/AxisAlignedBoundingBox.h"
#include "varmo/scene/factory/LayerFactory.h"
#include "varmo/scene/layer/DummyLayer.h"
#include "varmo/scene/layer/Layer.h"
#include "varmo/scene/layer/OrderedLayer.h"
#include "varmo/scene/layer/event/LayerEvent.h"
#include "varmo/scene/layer/policy/animation/EmptyShapeAnimator.h"
#include "varmo/scene/node/shape/Shape.h"
#include "varmo/scene/terrain/DefaultTerrain.h"

namespace varmo::scene {
namespace {

using testing::EventCounter;
using testing::FixedClocks;
using testing::MakeDrawableShape;
using testing::RecordingPolicy;
using Journal = std::vector<std::string>;
using PlainLayer = layer::Layer<layer::ILayer>;

// A layer over a real (placeholder) terrain with a policy that notes its
// calls. The collector does not test the frustum: there is no camera.
class LayerTest : public ::testing::Test {
protected:
    LayerTest() {
        // The journal has to exist before the policy, which takes a share of it. Binding the
        // policy below already writes "setLayer", so the journal is emptied last and tests start
        // from nothing.
        journal = std::make_shared<Journal>();
        policy = std::make_shared<RecordingPolicy>(journal);
        subject = std::make_shared<PlainLayer>();
        subject->setId("roads");
        subject->setCheckFrustum(false);
        subject->setLayerPolicy(policy);
        ground->initialize();
        journal->clear();
    }

    // Registered, enabled and visible, the journal emptied.
    void makeLive(layer::ILayer& target) {
        target.registTerrain(ground);
        target.setVisible(true);
        // Enabling comes after registering the terrain, because without a terrain setEnable(true)
        // only stores the flag and the policy is not told. A second setEnable(true) would not make
        // up for that.
        target.setEnable(true);
        journal->clear();
    }

    std::shared_ptr<terrain::ITerrain> ground = std::make_shared<terrain::DefaultTerrain>();
    // The policy writes into this same vector. Tests therefore empty it with clear(); putting a
    // new vector here would leave the policy writing into the old one.
    std::shared_ptr<Journal> journal;
    std::shared_ptr<RecordingPolicy> policy;
    std::shared_ptr<PlainLayer> subject;
};

TEST_F(LayerTest, ANewLayerIsDisabledInvisibleAndCollisionableWithTheEmptyPolicy) {
    auto const made = factory::LayerFactory::CreateLayer("water");
    EXPECT_EQ(made->getId(), "water");
    EXPECT_FALSE(made->getEnable());
    EXPECT_FALSE(made->getVisible());
    EXPECT_TRUE(made->getCollisionable());
    EXPECT_NE(std::dynamic_pointer_cast<layer::policy::EmptyLayerPolicy>(made->getPolicy()), nullptr);
    EXPECT_EQ(made->getTerrain(), nullptr);
    EXPECT_EQ(made->getContentManager(), nullptr);
    EXPECT_EQ(made->getContentUriFunc(), nullptr);
    EXPECT_TRUE(made->getCacheKey().empty());
    ASSERT_NE(std::dynamic_pointer_cast<physics::bound::AxisAlignedBoundingBox>(made->getArea()), nullptr);
    EXPECT_EQ(made->getContentOption().contentType, "unknown");
    EXPECT_EQ(made->getContentOption().diskCacheType, -1);

    auto const ordered = factory::LayerFactory::CreateOrderedLayer("api");
    EXPECT_NE(std::dynamic_pointer_cast<layer::OrderedLayer>(ordered), nullptr);
    // An ordered layer starts visible, unlike the plain and dummy layers, so enabling it on a
    // terrain is enough to make it draw.
    EXPECT_TRUE(ordered->getVisible());
    EXPECT_FALSE(ordered->getEnable());
    EXPECT_EQ(ordered->getId(), "api");

    auto const dummy = factory::LayerFactory::CreateDummyLayer("terrain");
    EXPECT_NE(std::dynamic_pointer_cast<layer::DummyLayer>(dummy), nullptr);
    EXPECT_FALSE(dummy->getVisible());
}

TEST_F(LayerTest, EnableBeforeTheTerrainOnlySetsTheFlag) {
    EventCounter enabled(*subject, layer::LayerEnabled);
    EventCounter disabled(*subject, layer::LayerDisabled);
    subject->setEnable(true);
    EXPECT_TRUE(subject->getEnable());
    EXPECT_TRUE(journal->empty());
    EXPECT_EQ(enabled.count, 0);

    // The flag is not acted on until the next change.
    subject->registTerrain(ground);
    subject->setEnable(true);
    EXPECT_TRUE(journal->empty());
    // Setting true again was no change, so the flag has to go down and up: the two changes give
    // one "disable" and one "enable", and one event of each kind.
    subject->setEnable(false);
    subject->setEnable(true);
    EXPECT_EQ(*journal, (Journal{"disable", "enable"}));
    EXPECT_EQ(disabled.count, 1);
    EXPECT_EQ(enabled.count, 1);
    EXPECT_EQ(enabled.lastSender, subject.get());

    // Unregistering disables while the terrain is still there: the policy
    // is told and event 3 goes out, then the terrain is dropped.
    journal->clear();
    subject->unregistTerrain(ground);
    EXPECT_FALSE(subject->getEnable());
    EXPECT_EQ(subject->getTerrain(), nullptr);
    EXPECT_EQ(*journal, (Journal{"disable"}));
    // One event came from setEnable(false) above, the second from unregistering.
    EXPECT_EQ(disabled.count, 2);
}

TEST_F(LayerTest, ReleaseDisablesAndDispatchesBeforeDroppingThePolicy) {
    subject->setContentManager(std::make_shared<test::StubContentManager>());
    subject->addShape({3, 1, 1}, MakeDrawableShape());
    makeLive(*subject);
    // Starts false, so the test also fails if the event does not arrive during release().
    bool policyHeldAtEvent = false;
    auto const listener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [&](base::event::Event const&) {
            journal->push_back("event 3");
            policyHeldAtEvent = subject->getPolicy() != nullptr && subject->getTerrain() != nullptr;
        });
    subject->addEventListener(layer::LayerDisabled, listener);

    subject->release();
    EXPECT_EQ(*journal, (Journal{"disable", "event 3"}));
    EXPECT_TRUE(policyHeldAtEvent);
    EXPECT_FALSE(subject->getEnable());
    EXPECT_EQ(subject->getContentManager(), nullptr);
    EXPECT_EQ(subject->getTerrain(), nullptr);
    EXPECT_EQ(subject->getPolicy(), nullptr);
    // release() lets go of the content manager, terrain and policy but keeps the content tiles:
    // the shape added at the start is still there.
    EXPECT_EQ(subject->getContentTiles().size(), 1u);
    // The listener refers to locals of this test, while the layer lives on in the fixture until
    // after they are gone, so it has to be removed here.
    subject->removeEventListener(layer::LayerDisabled, listener);
}

TEST_F(LayerTest, SetLayerPolicySwapsALivePolicyAndOnlyBindsOtherwise) {
    auto const second = std::make_shared<RecordingPolicy>(journal);
    subject->setLayerPolicy(second);
    // The layer is not enabled, so the outgoing policy gets no "disable". It is not unbound with a
    // null layer either, which would appear as "setLayer(null)".
    EXPECT_EQ(*journal, (Journal{"setLayer"}));
    EXPECT_EQ(second->getLayer(), subject.get());

    subject->setLayerPolicy(policy);
    makeLive(*subject);
    subject->setLayerPolicy(second);
    // Both policies write to the same journal, so this shows the order of the calls but not which
    // policy received each one. The new policy must be bound to the layer before it is enabled.
    EXPECT_EQ(*journal, (Journal{"disable", "setLayer", "enable"}));
    EXPECT_EQ(subject->getPolicy(), second);
}

TEST_F(LayerTest, DisabledOrInvisibleLayersStillFileTheirCollector) {
    subject->addShape({3, 0, 0}, MakeDrawableShape());
    struct Case {
        bool enable;
        bool visible;
        int shapes;
    };
    subject->registTerrain(ground);
    for (Case const c : {Case{false, false, 0}, Case{true, false, 0}, Case{false, true, 0}, Case{true, true, 1}}) {
        subject->setEnable(c.enable);
        subject->setVisible(c.visible);
        // A fresh table for each case, because an entry left from the case before would stay and
        // the filing could not be seen.
        traverser::ShapeCollectorTable frame;
        subject->extractVisibleShape(&frame);
        ASSERT_EQ(frame.count("roads"), 1u);
        // The table holds the layer's own collector and not a copy, so later extractions by the
        // layer also show through this entry.
        EXPECT_EQ(frame.at("roads").get(), subject->getShapeCollector());
        EXPECT_EQ(frame.at("roads")->getShapeCount(), c.shapes) << c.enable << c.visible;
    }

    // An entry already filed under the id stays.
    traverser::ShapeCollectorTable frame;
    auto const earlier = std::make_shared<test::BasicShapeCollector>();
    frame.emplace("roads", earlier);
    subject->extractVisibleShape(&frame);
    EXPECT_EQ(frame.at("roads"), earlier);
    // The loop ends with the layer enabled and visible and one shape collected. Extracting again
    // must leave the count at 1, not add up to 2.
    EXPECT_EQ(subject->getShapeCollector()->getShapeCount(), 1);
}

TEST_F(LayerTest, ContentTilesHoldOneShapePerKey) {
    auto const first = MakeDrawableShape();
    auto const second = MakeDrawableShape();
    subject->addShape({4, 2, 2}, first);
    subject->addShape({4, 2, 2}, second);
    // Removing a key that holds nothing is allowed and leaves the other entries alone.
    subject->removeShape({9, 9, 9});
    ASSERT_EQ(subject->getContentTiles().size(), 1u);
    EXPECT_EQ(subject->getContentTiles().at({4, 2, 2}), second);
    // In a plain layer the previous tiles are the same container as the current ones, so a change
    // to one is seen through the other.
    EXPECT_EQ(&subject->getPrevContentTiles(), &subject->getContentTiles());
    subject->removeShape({4, 2, 2});
    EXPECT_TRUE(subject->getContentTiles().empty());
}

TEST_F(LayerTest, PolicyExtractionDrawsOnlyShapesThatAcceptTheCollector) {
    auto const hidden = MakeDrawableShape();
    hidden->setVisible(false);
    auto const shown = MakeDrawableShape();
    subject->addShape({2, 0, 0}, hidden);
    subject->addShape({2, 0, 1}, shown);
    // A null shape may be filed under a key. It takes up an entry in the tiles, and extraction has
    // to skip it.
    subject->addShape({2, 0, 2}, nullptr);
    makeLive(*subject);
    traverser::ShapeCollectorTable frame;
    subject->extractVisibleShape(&frame);
    ASSERT_EQ(subject->getShapeCollector()->getShapeCount(), 1);
    EXPECT_EQ(subject->getShapeCollector()->getShapes().front(), shown);

    // The direct form goes to the policy whatever the flags.
    subject->setVisible(false);
    test::BasicShapeCollector direct;
    journal->clear();
    subject->extractVisibleShape(&direct);
    EXPECT_EQ(*journal, (Journal{"extract"}));
    EXPECT_EQ(direct.getShapeCount(), 0);  // the base draws nothing while invisible
}

TEST_F(LayerTest, SetAreaCopiesTheCornersIntoTheLayersOwnBox) {
    // Holding the box from before the call lets the test tell copying from replacing: the pointer
    // must stay the same while the corners change.
    auto const own = subject->getArea();
    auto other = std::make_shared<physics::bound::AxisAlignedBoundingBox>();
    other->fromExtremes({-5, -6, 0}, {7, 8, 9});
    subject->setArea(other);
    EXPECT_EQ(subject->getArea(), own);
    EXPECT_EQ(subject->getArea()->getMin(), (testing::Vector3(-5, -6, 0)));
    EXPECT_EQ(subject->getArea()->getMax(), (testing::Vector3(7, 8, 9)));
    // Changing the source box afterwards must not reach the layer. If the layer shared it, its
    // maximum would now be (1, 1, 1).
    other->fromExtremes({0, 0, 0}, {1, 1, 1});
    EXPECT_EQ(subject->getArea()->getMax(), (testing::Vector3(7, 8, 9)));
}

TEST_F(LayerTest, SettingTheAddressFunctionDispatchesEventOne) {
    EventCounter set(*subject, layer::LayerContentUriFuncSet);
    // A default-made function is enough here, as the event follows from setting it and not from
    // calling it.
    subject->setContentUriFunc(std::make_shared<terrain::TileUriFunc>());
    EXPECT_EQ(set.count, 1);
}

TEST_F(LayerTest, DestructionDropsTilesInKeyOrderAndCallsNobody) {
    auto const order = std::make_shared<Journal>();
    // Declared outside the block, so the counter outlives the layer and a listener called during
    // destruction could still write to it.
    int events = 0;
    auto const listener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [&events](base::event::Event const&) { ++events; });
    {
        auto doomed = std::make_shared<PlainLayer>();
        doomed->setLayerPolicy(policy);
        makeLive(*doomed);
        // Keys compare by their first number, then the second, then the third. That puts 3/9/9
        // first, and 5/0/7 before 5/1/0.
        for (auto const& [key, name] : std::map<terrain::TileKey, std::string>{
                 {{5, 1, 0}, "5/1/0"}, {{3, 9, 9}, "3/9/9"}, {{5, 0, 7}, "5/0/7"}}) {
            // A structured binding cannot be captured by a lambda in C++17, and name refers into a
            // map that is gone when the deleter runs. The deleter therefore keeps its own copy.
            std::string const label = name;
            // The custom deleter notes the label at the moment the last owner lets go of the
            // shape, which makes the order of destruction visible.
            doomed->addShape(key, std::shared_ptr<node::shape::IShape>(
                                      new node::shape::Shape(), [order, label](node::shape::IShape* shape) {
                                          order->push_back(label);
                                          delete shape;
                                      }));
        }
        for (unsigned type = 1; type <= 5; ++type) {
            doomed->addEventListener(type, listener);
        }
    }
    EXPECT_EQ(*order, (Journal{"3/9/9", "5/0/7", "5/1/0"}));
    // The layer was enabled when it died, yet the policy, which outlives it, gets neither
    // "disable" nor "setLayer(null)". Whoever needs these calls has to use release() or
    // unregistTerrain() first.
    EXPECT_TRUE(journal->empty());
    EXPECT_EQ(events, 0);
}

// ---- Cache keys and resets -------------------------------------------------

class LayerCacheKeyTest : public LayerTest {
protected:
    // As a member of the derived fixture, this is built after the layer and destroyed before it:
    // the manual clocks are in place for the test body, not for the making of subject.
    FixedClocks clocks;
};

TEST_F(LayerCacheKeyTest, KeysFollowTheResetPeriod) {
    struct Case {
        int month, day, hour, minute, second;
        unsigned resetTime;
        char const* key;
    };
    // The time is rounded down to a whole period and parts finer than the period's unit are left
    // out. With five minutes, 17:07:40 becomes 17:05; with twenty, 17:15 becomes 17:00 and 17:25
    // becomes 17:20; with two hours, hour 17 becomes 16; with thirty seconds, 40 becomes 30. Hours
    // are padded to two digits but the day is not. A period of a day or two leaves just the date
    // and its underscore, and zero gives an empty key.
    Case const cases[] = {
        {12, 12, 17, 7, 40, 300000, "_Dec12_17:05"},
        {12, 12, 17, 15, 2, 300000, "_Dec12_17:15"},
        {12, 12, 17, 15, 0, 1200000, "_Dec12_17:00"},
        {12, 12, 17, 25, 0, 1200000, "_Dec12_17:20"},
        {3, 2, 9, 30, 0, 3600000, "_Mar2_09"},
        {12, 12, 17, 7, 40, 7200000, "_Dec12_16"},
        {12, 12, 17, 7, 40, 30000, "_Dec12_17:07:30"},
        {12, 12, 17, 7, 40, 86400000, "_Dec12_"},
        {12, 12, 17, 7, 40, 172800000, "_Dec12_"},
        {12, 12, 17, 7, 40, 0, ""},
    };
    for (Case const& c : cases) {
        // The wall clock goes first, so that the key belongs to the time of this case.
        FixedClocks::SetWall(c.month, c.day, c.hour, c.minute, c.second);
        subject->setResetTime(c.resetTime);
        EXPECT_EQ(subject->getCacheKey(), c.key) << c.resetTime << " at " << c.hour << ":" << c.minute;
    }
}

TEST_F(LayerCacheKeyTest, ASubSecondResetTimeCountsAsOneSecond) {
    // The capture has to exist before setResetTime, which is expected to log the value it was
    // given.
    test::LogCapture log;
    FixedClocks::SetWall(12, 12, 17, 7, 40);
    subject->setResetTime(250);
    EXPECT_EQ(subject->getCacheKey(), "_Dec12_17:07:40");
    EXPECT_TRUE(log.contains("250 ms"));
}

TEST_F(LayerCacheKeyTest, AShortTimeTextGivesUnknownAndKeepsTheNextCheck) {
    // An arbitrary mark: if it is still there after the first call, the failed parse did not write
    // to next.
    std::uint32_t next = 77;
    EXPECT_EQ(layer::detail::MakeCacheKey("Sat Dec 12\n", 300000, &next), "_unknown");
    EXPECT_EQ(next, 77u);
    EXPECT_EQ(layer::detail::MakeCacheKey("Sat Dec 12 17:07:40 2026\n", 300000, &next), "_Dec12_17:05");
    // 17:07:40 lies 160 s into the period that began at 17:05:00, so 300 - 160 = 140 s remain.
    // That is 140000 ms, and the margin of 600 ms makes 140600.
    EXPECT_EQ(next, 140600u);
}

TEST_F(LayerCacheKeyTest, TheResetCheckRunsAtTheNextPeriodBoundary) {
    makeLive(*subject);
    FixedClocks::SetWall(12, 12, 17, 7, 40);
    subject->setResetTime(300000);
    ASSERT_EQ(subject->getCacheKey(), "_Dec12_17:05");

    // 140000 ms to 17:10:00 plus a 600 ms margin; the check needs more.
    FixedClocks::Advance(std::chrono::milliseconds(140600));
    traverser::ShapeCollectorTable frame;
    subject->extractVisibleShape(&frame);
    EXPECT_EQ(*journal, (Journal{"extract"}));
    EXPECT_EQ(subject->getCacheKey(), "_Dec12_17:05");

    // One more millisecond passes the limit and the time is now 17:10:00.601. The reset comes
    // before the extraction, so the policy draws after it has been reset, in the same call.
    FixedClocks::Advance(std::chrono::milliseconds(1));
    journal->clear();
    // The frame still holds the "roads" entry of the first call. That does not keep the layer from
    // checking the time or asking its policy to draw.
    subject->extractVisibleShape(&frame);
    EXPECT_EQ(*journal, (Journal{"reset", "extract"}));
    EXPECT_EQ(subject->getCacheKey(), "_Dec12_17:10");

    // Invisible layers do not check.
    FixedClocks::Advance(std::chrono::minutes(10));
    subject->setVisible(false);
    journal->clear();
    subject->extractVisibleShape(&frame);
    EXPECT_TRUE(journal->empty());
}

TEST_F(LayerCacheKeyTest, NoResetTimeMeansNoResets) {
    makeLive(*subject);
    subject->setResetTime(0);
    // Long enough to cross a day boundary, so even a daily period would have come to its end.
    FixedClocks::Advance(std::chrono::hours(30));
    traverser::ShapeCollectorTable frame;
    subject->extractVisibleShape(&frame);
    EXPECT_EQ(*journal, (Journal{"extract"}));
    EXPECT_TRUE(subject->getCacheKey().empty());
}

TEST_F(LayerCacheKeyTest, ResetOnlyActsOnAnEnabledLayer) {
    // The subject has a policy but has not been enabled, so the call must not reach that policy.
    subject->reset();
    EXPECT_TRUE(journal->empty());
    makeLive(*subject);
    subject->reset();
    EXPECT_EQ(*journal, (Journal{"reset"}));
}

// ---- Loading options -------------------------------------------------------

TEST_F(LayerCacheKeyTest, LoadingOptionsCarryTheContentOptionAndTheKeyedAddress) {
    testing::TileFixture tiles;
    auto data = std::make_shared<terrain::TileUriFuncData>();
    data->templates = {"http://127.0.0.1:8080/tiles/[z]/[x]/[y].w8q"};
    // The function is bound to the template data. The layer adds the tile key and its current
    // cache key when it calls it.
    subject->setContentUriFunc(tiles.tiles->getTileUriFunc(data));
    layer::ContentOption content;
    content.contentType = "w8q";
    content.priority = content::kLoadingPriorityHigh;
    content.group = "roads";
    content.diskCacheType = 0;
    content.memoryCache = true;
    subject->setContentOption(content);
    FixedClocks::SetWall(12, 12, 17, 7, 40);
    subject->setResetTime(300000);

    terrain::TileKey const key{7, 11, 13};
    auto const option = subject->makeLoadingOption(key);
    EXPECT_EQ(option.contentType.getName(), "w8q");
    EXPECT_EQ(option.priority, content::kLoadingPriorityHigh);
    EXPECT_EQ(option.group, "roads");
    // The content option's diskCacheType arrives under another name, as cacheType.
    EXPECT_EQ(option.cacheType, 0);
    EXPECT_TRUE(option.memoryCache);
    EXPECT_EQ(option.tileKey, key);
    // Nothing in this test sets a timeout, so the value is one that the option carries by default.
    EXPECT_EQ(option.timeout, 12000);
    std::string const address = option.uri.getUri();
    EXPECT_EQ(address, (*subject->getContentUriFunc())(key, "_Dec12_17:05").getUri());
    // Guards the substr below: for a shorter address, size() - 12 would wrap around and substr
    // would throw. The suffix "_Dec12_17:05" is 12 characters long.
    ASSERT_GE(address.size(), 12u);
    EXPECT_EQ(address.substr(address.size() - 12), "_Dec12_17:05");
    EXPECT_NE(address.find("/7/"), std::string::npos);
}

TEST_F(LayerTest, ALayerWithoutAnAddressFunctionGivesAnEmptyAddress) {
    test::LogCapture log;
    layer::ContentOption content;
    content.contentType = "png";
    subject->setContentOption(content);
    auto const option = subject->makeLoadingOption({1, 2, 3});
    EXPECT_TRUE(option.uri.getUri().empty());
    EXPECT_EQ(option.contentType.getName(), "png");
    EXPECT_EQ(option.tileKey, (terrain::TileKey{1, 2, 3}));
    // The missing function is reported with the layer's id, while the other fields of the option
    // are still filled in.
    EXPECT_TRUE(log.contains("roads"));
}

// ---- Ordered, dummy, event, empty policy ----------------------------------

std::vector<node::shape::IShape*> drawn(layer::ILayer& target) {
    // Reads the layer's own collector, so the result is that of the last extraction. The raw
    // pointers serve for comparison and are valid as long as the shapes are held elsewhere.
    std::vector<node::shape::IShape*> out;
    for (auto const& shape : target.getShapeCollector()->getShapes()) {
        out.push_back(shape.get());
    }
    return out;
}

TEST_F(LayerTest, OrderedLayersDrawByZOrderWithTiesInInsertionOrder) {
    auto const ordered = std::dynamic_pointer_cast<layer::OrderedLayer>(factory::LayerFactory::CreateOrderedLayer("api"));
    ordered->setCheckFrustum(false);
    ordered->setLayerPolicy(policy);
    makeLive(*ordered);
    // The z-orders are 5, 1, 5 and 0, so sorting gives d, b, a, c. Shapes a and c tie at 5 and
    // keep the order in which they were added, which needs a stable sort.
    auto const a = MakeDrawableShape(5);
    auto const b = MakeDrawableShape(1);
    auto const c = MakeDrawableShape(5);
    auto const d = MakeDrawableShape(0);
    ordered->addShape({0, 0, 1}, a);
    ordered->addShape({0, 0, 2}, b);
    ordered->addShape({0, 0, 3}, c);
    ordered->addShape({0, 0, 4}, d);
    traverser::ShapeCollectorTable frame;
    ordered->extractVisibleShape(&frame);
    EXPECT_EQ(drawn(*ordered), (std::vector<node::shape::IShape*>{d.get(), b.get(), a.get(), c.get()}));
    // The policy is not asked to draw.
    EXPECT_TRUE(journal->empty());

    // Removal keeps the others' order and does not sort again: a z-order
    // change waits for the next addition.
    a->setZOrder(-1);
    ordered->removeShape({0, 0, 2});
    // This key holds no shape, so the call must leave the list as it is.
    ordered->removeShape({0, 0, 9});
    ordered->extractVisibleShape(&frame);
    // Taking b out of d, b, a, c leaves d, a, c, although a now has z-order -1 and would come
    // first after a sort.
    EXPECT_EQ(drawn(*ordered), (std::vector<node::shape::IShape*>{d.get(), a.get(), c.get()}));

    // Replacing a key's shape takes the old one out of the list and sorts.
    auto const e = MakeDrawableShape(2);
    // Key 0/0/3 held c, so c leaves the list and e joins it. The sort that follows also picks up
    // the changed a: -1, 0, 2 gives a, d, e.
    ordered->addShape({0, 0, 3}, e);
    ordered->extractVisibleShape(&frame);
    EXPECT_EQ(drawn(*ordered), (std::vector<node::shape::IShape*>{a.get(), d.get(), e.get()}));
    EXPECT_EQ(ordered->getShapes().size(), 3u);

    // A disabled ordered layer files its empty collector.
    ordered->setEnable(false);
    traverser::ShapeCollectorTable next;
    ordered->extractVisibleShape(&next);
    ASSERT_EQ(next.count("api"), 1u);
    EXPECT_EQ(next.at("api")->getShapeCount(), 0);

    // The sorted list and the tiles by key hold the same shapes, so both have to be emptied
    // together.
    ordered->removeAllShapes();
    EXPECT_TRUE(ordered->getShapes().empty());
    EXPECT_TRUE(ordered->getContentTiles().empty());
}

TEST_F(LayerTest, ADummyLayerNeverFilesACollector) {
    auto const dummy = factory::LayerFactory::CreateDummyLayer("terrain");
    dummy->setCheckFrustum(false);
    dummy->addShape({1, 0, 0}, MakeDrawableShape());
    // The layer is enabled, visible and holds a shape, so an empty table can only come from the
    // dummy layer itself and not from its flags.
    makeLive(*dummy);
    traverser::ShapeCollectorTable frame;
    dummy->extractVisibleShape(&frame);
    EXPECT_TRUE(frame.empty());
    EXPECT_EQ(dummy->getContentTiles().size(), 1u);
}

TEST(LayerEvent, ANewEventHasKeyZeroAndNoDrag) {
    layer::LayerEvent event;
    EXPECT_EQ(event.key, (terrain::TileKey{0, 0, 0}));
    EXPECT_EQ(event.getDragVec().x, 0.0);
    EXPECT_EQ(event.getDragVec().y, 0.0);
    event.setDragVec({3.0, -4.0});
    EXPECT_EQ(event.getDragVec().y, -4.0);
}

TEST_F(LayerTest, TheEmptyPolicyDropsEverythingOnDisableAndNothingOnReset) {
    auto const plain = factory::LayerFactory::CreateLayer("plain");
    for (int column = 0; column < 3; ++column) {
        plain->addShape({2, 1, column}, MakeDrawableShape());
    }
    // The policy is called directly, since the layer has no terrain and would not pass setEnable
    // on to it.
    auto const& empty = plain->getPolicy();
    empty->enable();
    empty->reset();
    EXPECT_EQ(plain->getContentTiles().size(), 3u);
    EXPECT_EQ(empty->getCacheUpdator(), nullptr);
    // The policy reaches the tiles through the layer it was bound to when the factory made that
    // layer, and empties them.
    empty->disable();
    EXPECT_TRUE(plain->getContentTiles().empty());
}

TEST(LayerPolicyBase, APolicyAlwaysOwnsItsAnimator) {
    auto const journal = std::make_shared<Journal>();
    RecordingPolicy bare(journal);
    ASSERT_NE(bare.getOption().shapeAnimator, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<layer::policy::animation::EmptyShapeAnimator>(bare.getOption().shapeAnimator),
              nullptr);

    layer::policy::LayerPolicyOption option;
    option.shapeAnimator = factory::LayerFactory::CreateEmptyShapeAnimator();
    option.keepMaxLevel = true;
    RecordingPolicy cloned(journal, option);
    // The policy keeps a clone of the animator, so two policies made from one option do not share
    // an animator's state.
    EXPECT_NE(cloned.getOption().shapeAnimator, option.shapeAnimator);
    EXPECT_NE(cloned.getOption().shapeAnimator, nullptr);
    EXPECT_TRUE(cloned.getOption().keepMaxLevel);
    // This flag and the next are not set above, so they show the defaults of LayerPolicyOption
    // passing through unchanged.
    EXPECT_TRUE(cloned.getOption().zoomInOut);
    EXPECT_FALSE(cloned.getOption().showWaitingContent);

    auto const animator = factory::LayerFactory::CreateEmptyShapeAnimator();
    EXPECT_EQ(animator->getOption().type, 0);
    EXPECT_EQ(animator->getOption().duration, 0);
    EXPECT_EQ(animator->getOption().endAlpha, 0.0f);
}

}  // namespace
}  // namespace varmo::scene
