// Level-of-detail label layers on the configured map view of the real
// engine: labels built and the tile lists updated on its background worker,
// completions and the hand-over in frames on the test clock.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/api/MapViewSuite.h"
#include "app/api/label/LodLabelTestSupport.h"
#include "support/AllocationCounter.h"
#include "varmo/app/AppEngine.h"
#include "varmo/app/api/label/API_PointLabel.h"
#include "varmo/app/api/label/LodLabelGroup.h"
#include "varmo/app/api/label/style/PointLabelStyle.h"
#include "varmo/geometry/IGeometryManager.h"
#include "varmo/geometry/label/LabelManager.h"
#include "varmo/geometry/label/policy/LabelPolicy.h"
#include "varmo/image/ImageData.h"
#include "varmo/scene/label/ILabelManager.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"

namespace varmo::test::api {
namespace {

using app::api::label::API_PointLabel;
using app::api::label::ILodPointLabel;
using app::api::label::LodLabelGroup;
using app::api::label::LodLabelGroupData;
using app::api::label::PointLabelData;
using app::api::label::style::IPointLabelStyle;
using Completion = LodLabelGroup::Completion;
using TileKey = scene::terrain::TileKey;

using lod::Gate;
using lod::GatedStyle;
using lod::kWait;

// Fixture for layers registered with the view's label manager. Requests run on the engine's worker
// and their completions run in frames, so a test must drive frames through settle or drainWorker
// before it checks what a completion does. What a call changes at once can be checked straight
// after it.
class LodLayerOnMapView : public MapViewSuite {
protected:
    void SetUp() override {
        MapViewSuite::SetUp();
        // gtest still calls TearDown after a skipped or fatally failed SetUp. Returning here
        // leaves style null and layers empty, which TearDown copes with.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        app::api::label::style::PointLabelStyleDatas datas;
        datas.id = "poi";
        app::api::label::style::PointLabelStyleData entry;
        auto icon = std::make_shared<image::ImageData>(16, 16, image::PixelFormat::RGBA8888);
        icon->fillColor(image::Color(0x3080C0FFu));
        entry.style.iconStyle.symbol = icon;
        entry.style.textStyle.textLineStyles.emplace_back();
        datas.datas.push_back(entry);
        style = std::make_shared<app::api::label::style::PointLabelStyle>(&engine(), view.get(), datas);
        style->initialize();
        tiles = view->getSceneManager()->getTerrain()->getTileSystem();
        layer = make("lod");
    }
    void TearDown() override {
        // Each layer leaves the label manager before it is released, so the manager never lists a
        // released layer. Every layer that make() built is covered, including those a test added
        // itself.
        for (auto const& made : layers) {
            labelManager()->removeLabelLayer(made->getId());
            made->release();
        }
        layers.clear();
        // The style goes after the layers, because their labels were made with it. It is null when
        // SetUp returned early.
        if (style) {
            style->release();
        }
        // The base class comes last: the removal above still needs the view to reach the label
        // manager.
        MapViewSuite::TearDown();
    }

    static std::shared_ptr<scene::label::ILabelManager> const& labelManager() {
        return view->getGeometryManager()->getLabelManager();
    }
    // Initialised, enabled and registered as the label manager does it.
    std::shared_ptr<LodLabelGroup> make(std::string const& id, std::int32_t maxLabelsPerTile = 8, int zOrder = 10001) {
        // The id serves both as the layer's own id and as its name in the label manager. TearDown
        // removes by getId(), so the two have to stay equal.
        LodLabelGroupData data;
        data.maxLabelsPerTile = maxLabelsPerTile;
        data.groupData.id = id;
        data.groupData.zOrder = zOrder;
        auto made = std::make_shared<LodLabelGroup>(&engine(), view.get(), data);
        made->initialize();
        made->enable();
        labelManager()->addLabelLayer(id, made);
        layers.push_back(made);
        return made;
    }
    // Builds a record dx and dy metres away from home at height 0. The score goes into rank, and a
    // null labelStyle falls back to the fixture's style.
    PointLabelData record(std::string const& id, double dx = 0, double dy = 0, std::int64_t score = 0,
                          std::shared_ptr<IPointLabelStyle> const& labelStyle = nullptr) {
        PointLabelData data;
        data.id = id;
        data.rank = score;
        data.style = labelStyle ? labelStyle : style;
        data.position = {home.x + dx, home.y + dy, 0.0};
        return data;
    }
    // The completion holds a reference to the caller's counter, so the counter must outlive the
    // request. Tests settle, drain or clear before the counter goes out of scope.
    static Completion counting(int& count) {
        return std::make_shared<std::function<void()>>([&count] { ++count; });
    }
    // Until every request of the layer has completed.
    static bool settle(LodLabelGroup const& on) {
        // The pending count falls only as frames run the completions, so this drives frames
        // instead of just waiting. Once it returns true, the tile lists match the labels held and
        // expectConsistent may be called.
        return harness->framesUntil([&] { return on.getPendingRequestCount() == 0; }, 100000, kWait);
    }
    // Until the worker has run everything posted so far and the frames have
    // run its completions.
    static bool drainWorker() {
        bool done = false;
        // An empty step queued behind everything posted so far; its completion ends the wait.
        // Tests use this to show that a completion did not run: with no request pending, settle
        // would return at once and prove nothing.
        engine().requestProcessing(std::make_shared<std::function<void()>>([] {}),
                                   std::make_shared<std::function<void()>>([&done] { done = true; }), "drain");
        return harness->framesUntil([&] { return done; }, 100000, kWait);
    }
    // How many drawn labels one hand-over gives the layer's policy.
    static std::size_t handedOver(LodLabelGroup& from) {
        // Casting to a reference throws if the policy is of another class, so a wrong type cannot
        // pass as a count of 0. The policy is emptied first so that labels left by an earlier
        // frame or hand-over are not counted.
        auto& policy = dynamic_cast<geometry::label::policy::LabelPolicy&>(*from.getInternalPolicy());
        policy.clearAllLabels();
        from.extractVisibleLables(nullptr);
        return policy.getLabels().size();
    }
    // The levels listing the label, finest first.
    static std::vector<int> levelsOf(LodLabelGroup const& on, ILodPointLabel const* label) {
        // A level appears once for each list that holds the label. A label listed in one tile at
        // each level from 0 to 17 therefore gives 18 entries, the number the tests compare with.
        std::vector<int> levels;
        on.readLevelTiles([&](LodLabelGroup::LevelTiles const& table) {
            for (auto it = table.rbegin(); it != table.rend(); ++it) {
                for (auto const& [key, list] : it->second) {
                    for (auto const& listed : list) {
                        // Both sides are compared as the same base type, since a pointer to
                        // API_PointLabel and one to its base need not hold the same address.
                        if (static_cast<ILodPointLabel const*>(listed.label.get()) == label) {
                            levels.push_back(it->first);
                        }
                    }
                }
            }
        });
        return levels;
    }
    static std::size_t listedCount(LodLabelGroup const& on) {
        // Counts list entries, not labels: one label listed at all 18 levels adds 18. Tests
        // therefore compare it with 0 or use it as a rough size.
        std::size_t count = 0;
        on.readLevelTiles([&](LodLabelGroup::LevelTiles const& table) {
            for (auto const& [level, lists] : table) {
                for (auto const& [key, list] : lists) {
                    count += list.size();
                }
            }
        });
        return count;
    }
    // What the tables promise between requests: each held label once in the
    // deepest level; no label twice in one list; lists above the deepest
    // level within the tile limit; nothing listed that the layer does not
    // hold.
    static void expectConsistent(LodLabelGroup& on) {
        // A copy of one tile list. The lists are copied inside readLevelTiles and checked after it
        // returns, so getLabel is not called from within the callback, and the shared pointers
        // keep the labels alive meanwhile.
        struct Listed {
            int level;
            TileKey key;
            std::vector<std::shared_ptr<API_PointLabel>> labels;
        };
        std::vector<Listed> lists;
        on.readLevelTiles([&](LodLabelGroup::LevelTiles const& table) {
            for (auto const& [level, tileLists] : table) {
                for (auto const& [key, list] : tileLists) {
                    lists.push_back({level, key, {}});
                    for (auto const& entry : list) {
                        lists.back().labels.push_back(entry.label);
                    }
                }
            }
        });
        // Sum of the list sizes at the deepest level, compared at the end with the number of
        // labels the layer holds.
        std::size_t deepest = 0;
        for (auto const& list : lists) {
            SCOPED_TRACE(testing::Message() << "level " << list.level << " row " << std::get<1>(list.key) << " column "
                                            << std::get<2>(list.key));
            // The level is stored twice, as the key of the outer table and as the first part of
            // the tile key. Both must agree, or a lookup by tile key would search the wrong level.
            EXPECT_EQ(std::get<0>(list.key), list.level);
            EXPECT_FALSE(list.labels.empty()) << "an empty list stays filed";
            std::set<API_PointLabel const*> seen;
            for (auto const& label : list.labels) {
                EXPECT_TRUE(seen.insert(label.get()).second) << label->getId() << " listed twice";
                // For an id it does not hold, getLabel answers the placeholder, and for an id
                // removed and added again it answers the newer label. Either way a stale entry
                // compares unequal here.
                EXPECT_EQ(on.getLabel(label->getId()).get(), static_cast<app::api::label::IPointLabel*>(label.get()))
                    << label->getId() << " is not the layer's";
            }
            if (list.level < LodLabelGroup::kMaxLevel) {
                // The limit is read from the layer because it can be larger than the
                // maxLabelsPerTile given to make(): it also depends on the terrain's visible tile
                // resolution.
                EXPECT_LE(list.labels.size(), static_cast<std::size_t>(on.getTileLimit()));
            } else {
                // The deepest level has no limit, since it has to keep every label, including
                // those thinned out or cut further up.
                deepest += list.labels.size();
            }
        }
        // Holds only between requests. An added label counts in getLabelCount as soon as addLabels
        // returns, while its list entries appear when the worker has run the request.
        EXPECT_EQ(deepest, on.getLabelCount());
    }
    // Offsets from home of the centre of home's deepest tile.
    std::pair<double, double> deepestTileCentre() const {
        // Starting from the tile centre keeps labels placed 1 m to either side in the same
        // level-17 tile. Home itself could lie close to a tile edge, and then such labels would
        // not be thinned against each other.
        TileKey const key{17, tiles->getRow(17, home.y), tiles->getColumn(17, home.x)};
        auto const centre = tiles->getTileCenter(key);
        return {centre.x - home.x, centre.y - home.y};
    }

    std::shared_ptr<app::api::label::style::PointLabelStyle> style;
    std::shared_ptr<scene::terrain::ITileSystem> tiles;
    // Every layer made in the test, kept so that TearDown can unregister and release them all.
    std::vector<std::shared_ptr<LodLabelGroup>> layers;
    // The layer most tests use, registered as "lod". It is also the first entry of layers.
    std::shared_ptr<LodLabelGroup> layer;
};

TEST_F(LodLayerOnMapView, AHeldIdAnswersItsLabelWithoutCompletingWhileABatchAlwaysCompletes) {
    int first = 0;
    auto const a = layer->addLabel(record("a"), counting(first));
    ASSERT_TRUE(settle(*layer));
    EXPECT_EQ(first, 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<API_PointLabel>(a)->isEnable());

    int again = 0;
    // The second record has another position, yet the label already held comes back and no request
    // is posted.
    EXPECT_EQ(layer->addLabel(record("a", 500, 500), counting(again)), a);
    EXPECT_EQ(layer->getPendingRequestCount(), 0u) << "nothing to build";
    // Nothing is pending, so only a drain gives a wrongly posted completion the chance to run
    // before the count is checked.
    ASSERT_TRUE(drainWorker());
    EXPECT_EQ(again, 0);

    int batch = 0;
    // One held id, one new id and a repeat of the new one: three answers in the order of the
    // records, but only one new label, so the layer then holds two.
    auto const answered = layer->addLabels({record("a"), record("b"), record("b", 10, 10)}, counting(batch));
    ASSERT_EQ(answered.size(), 3u);
    EXPECT_EQ(answered[0], a);
    EXPECT_EQ(answered[1], answered[2]) << "an id of the same batch answers the label made for it";
    EXPECT_EQ(layer->getLabelCount(), 2u);

    int held = 0;
    layer->addLabels({record("a"), record("b")}, counting(held));
    // No frame has run since the previous batch, so its request still counts even if the worker
    // has finished it: that one and this one make 2.
    EXPECT_EQ(layer->getPendingRequestCount(), 2u) << "a batch of held ids still makes its request";
    ASSERT_TRUE(settle(*layer));
    EXPECT_EQ(batch, 1);
    EXPECT_EQ(held, 1);
    expectConsistent(*layer);
}

TEST_F(LodLayerOnMapView, IdsTheLayerDoesNotHoldAreNeitherRemovedNorCompletedAndAnswerThePlaceholder) {
    layer->addLabels({record("a"), record("b")}, nullptr);
    ASSERT_TRUE(settle(*layer));
    auto const placeholder = layer->getLabel("nobody");
    ASSERT_NE(placeholder, nullptr);
    EXPECT_TRUE(placeholder->getId().empty());
    // Every unknown id answers the same non-null object with an empty id, so callers tell a
    // missing label by its id or by comparing pointers, not by null.
    EXPECT_EQ(layer->getLabel("someone else"), placeholder);

    int removed = 0;
    layer->removeLabel("nobody", counting(removed));
    layer->removeLabels({"x", "y"}, counting(removed));
    // None of the three calls posts a request, not even the empty batch. Removal differs here from
    // addLabels, where a batch that creates nothing still completes.
    layer->removeLabels({}, counting(removed));
    EXPECT_EQ(layer->getPendingRequestCount(), 0u);
    ASSERT_TRUE(drainWorker());
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(layer->getLabelCount(), 2u);

    // A held id among them is removed, and completes.
    auto const b = std::dynamic_pointer_cast<API_PointLabel>(layer->getLabel("b"));
    layer->removeLabels({"x", "b"}, counting(removed));
    // Removal works in two stages. The label leaves the table and is disabled during the call; its
    // release waits for the completion, which is why isInitialize is checked only after settling.
    EXPECT_EQ(layer->getLabel("b"), placeholder) << "gone from the table at once";
    EXPECT_FALSE(b->isEnable());
    ASSERT_TRUE(settle(*layer));
    EXPECT_EQ(removed, 1);
    EXPECT_FALSE(b->isInitialize()) << "released by the completion";
    EXPECT_TRUE(levelsOf(*layer, b.get()).empty());
    expectConsistent(*layer);
}

TEST_F(LodLayerOnMapView, ALabelRemovedBeforeItsBuildEndsIsReleasedInsteadOfEnabled) {
    struct Case {
        char const* what;
        bool readd;
    };
    // In the second case the id is added again while the first label's removal is still pending.
    // The removal took the id out of the table at once, so the add makes a second label instead of
    // answering the first.
    for (auto const& c : {Case{"removed", false}, Case{"removed and added again", true}}) {
        SCOPED_TRACE(c.what);
        int added = 0;
        int removed = 0;
        auto const first = std::dynamic_pointer_cast<API_PointLabel>(layer->addLabel(record("a"), counting(added)));
        // Posted with no frame in between, so the add's completion, which would enable the label,
        // cannot have run yet, however far the worker has got with the build.
        layer->removeLabel("a", counting(removed));
        std::shared_ptr<API_PointLabel> second;
        if (c.readd) {
            second = std::dynamic_pointer_cast<API_PointLabel>(layer->addLabel(record("a", 20, 0), counting(added)));
        }
        ASSERT_TRUE(settle(*layer));
        EXPECT_EQ(added, c.readd ? 2 : 1) << "the add completions still run";
        EXPECT_EQ(removed, 1);
        EXPECT_FALSE(first->isEnable());
        EXPECT_FALSE(first->isInitialize());
        EXPECT_TRUE(levelsOf(*layer, first.get()).empty());
        if (second) {
            EXPECT_TRUE(second->isEnable());
            // Levels 0 to 17, one tile each. The late release of the first label must not take the
            // second one, which has the same id, out of the lists.
            EXPECT_EQ(levelsOf(*layer, second.get()).size(), 18u);
        }
        expectConsistent(*layer);
        layer->clearAllLabels();
    }
}

// Two labels 1 m apart in one deepest tile: a build thins them, an insertion
// into a filled table lists both.
TEST_F(LodLayerOnMapView, ClearCancelsPendingCompletionsAndTheNextBatchIsBuiltFromScratch) {
    auto const [cx, cy] = deepestTileCentre();
    int cancelled = 0;
    auto const old = layer->addLabels({record("old", cx, cy, 1)}, counting(cancelled));
    layer->clearAllLabels();
    // The clear drops pending requests during the call, so no frame is needed before the count
    // reads 0.
    EXPECT_EQ(layer->getPendingRequestCount(), 0u);
    ASSERT_TRUE(drainWorker());
    EXPECT_EQ(cancelled, 0);
    EXPECT_FALSE(std::dynamic_pointer_cast<API_PointLabel>(old[0])->isEnable());
    EXPECT_EQ(listedCount(*layer), 0u);

    // The table is empty after the clear, so this batch goes through the full build with thinning.
    // Score 10 wins over score 5 in the shared tile and alone goes up to the coarser levels.
    auto const built = layer->addLabels({record("high", cx, cy, 10), record("low", cx + 1, cy, 5)}, nullptr);
    ASSERT_TRUE(settle(*layer));
    EXPECT_EQ(levelsOf(*layer, built[0].get()).size(), 18u);
    EXPECT_EQ(levelsOf(*layer, built[1].get()), std::vector<int>{17}) << "thinned out of every coarser tile";

    auto const inserted = layer->addLabels({record("next", cx - 1, cy, 1)}, nullptr);
    ASSERT_TRUE(settle(*layer));
    // The new label has the lowest score, 1, but the coarser tiles hold only "high". With two
    // entries they stay within the limit, so nothing is cut and the label is listed at all 18
    // levels.
    EXPECT_EQ(levelsOf(*layer, inserted[0].get()).size(), 18u) << "an insertion does not thin";
    expectConsistent(*layer);
}

// A request posted before a clear holds labels the clear released. Here the
// engine's cancel waits for work under way, so
// the clear waits for a held step to end; a queued step never runs. Either
// way nothing cleared stays listed or built.
TEST_F(LodLayerOnMapView, AClearVoidsTheRequestsPostedBeforeIt) {
    // The two places where a request can be when the clear arrives: already running on the worker,
    // or still queued behind a step that blocks it.
    enum class Held { InItsWork, BehindAnotherRequest };
    for (Held const held : {Held::InItsWork, Held::BehindAnotherRequest}) {
        SCOPED_TRACE(held == Held::InItsWork ? "held in its work" : "queued behind another request");
        auto const earlier = layer->addLabels({record("a"), record("b", 30, 30)}, nullptr);
        // Only shown labels are handed over. Without this the check below for a hand-over above 0
        // could not pass, and the 0 after the clear would mean nothing.
        for (auto const& label : earlier) {
            label->show();
        }
        ASSERT_TRUE(settle(*layer));
        ASSERT_GT(listedCount(*layer), 0u);
        ASSERT_GT(handedOver(*layer), 0u);

        Gate gate;
        auto const gated = std::make_shared<GatedStyle>(style, gate);
        if (held == Held::BehindAnotherRequest) {
            // This step occupies the worker until the gate opens, so the request for "c" posted
            // next stays in the queue during the clear.
            engine().requestProcessing(std::make_shared<std::function<void()>>([&gate] { gate.waitOpen(); }),
                                       std::make_shared<std::function<void()>>([] {}), "hold the worker");
        }
        int added = 0;
        auto const late = std::dynamic_pointer_cast<API_PointLabel>(
            layer->addLabels({record("c", 60, 60, 0, held == Held::InItsWork ? gated : nullptr)}, counting(added))[0]);
        late->show();
        // Waits until the worker is really held at the gate. Otherwise the clear could come before
        // the step started, and the case named in the trace would not be the one tested.
        ASSERT_TRUE(harness->framesUntil([&] { return gate.entered(); }, 100000, kWait));

        // The clear would wait for the held work for ever: another thread
        // opens the gate as it begins.
        std::atomic<bool> clearing{false};
        std::thread opener([&] {
            while (!clearing.load()) {
                std::this_thread::yield();
            }
            gate.open();
        });
        // Set just before the clear, because the call itself may block. The gate may thus open
        // shortly before or during the clear; the checks below expect the same result in both
        // orders.
        clearing = true;
        layer->clearAllLabels();
        // The thread uses gate and clearing by reference, so it has to end before this round's
        // locals go away.
        opener.join();
        // Gives a step that wrongly survived the clear time to run, so that the zeros below are
        // not merely early.
        ASSERT_TRUE(drainWorker());

        EXPECT_EQ(added, 0);
        EXPECT_EQ(listedCount(*layer), 0u);
        EXPECT_EQ(handedOver(*layer), 0u);
        EXPECT_FALSE(late->isInitialize()) << "built after the clear, or never released";
        for (auto const& label : earlier) {
            EXPECT_FALSE(std::dynamic_pointer_cast<API_PointLabel>(label)->isInitialize());
        }
    }
}

TEST_F(LodLayerOnMapView, AHiddenLayerHandsNothingOver) {
    auto const shown = layer->addLabels({record("a"), record("b", 40, 40)}, nullptr);
    for (auto const& label : shown) {
        label->show();
    }
    ASSERT_TRUE(settle(*layer));
    EXPECT_EQ(handedOver(*layer), 2u);
    // Hides the layer without touching the labels, so making it visible again brings both back
    // with no further show().
    layer->setVisible(false);
    EXPECT_FALSE(layer->isVisible());
    EXPECT_EQ(handedOver(*layer), 0u);
    layer->setVisible(true);
    EXPECT_EQ(handedOver(*layer), 2u) << "the labels kept their own shown state";
    // Here the labels themselves are hidden: the layer stays visible and still hands over nothing.
    layer->hideAllLabels();
    EXPECT_EQ(handedOver(*layer), 0u);
}

TEST_F(LodLayerOnMapView, SetZOrderAnswersAtOnceAndReordersTheViewsPolicies) {
    // Its z-order of 20000 lies between the 10001 that "lod" starts with and the 30000 it gets
    // below, so the change must move "lod" past it.
    auto const other = make("lod-other", 8, 20000);
    auto const* manager = dynamic_cast<geometry::label::LabelManager const*>(labelManager().get());
    ASSERT_NE(manager, nullptr);
    // Index of the named policy in the manager's current order, or -1 if it is not there.
    auto const position = [&](std::string const& name) {
        auto const& ordered = manager->getOrderedPolicies();
        for (std::size_t i = 0; i < ordered.size(); ++i) {
            if (ordered[i].first == name) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    // The manager's order is read after a frame that was asked to draw, both before and after the
    // change, so the two positions compare like with like.
    engine().needDrawing();
    harness->frame();
    int const before = position("lod") - position("lod-other");
    ASSERT_NE(before, 0);
    layer->setZOrder(30000);
    EXPECT_EQ(layer->getZOrder(), 30000);
    EXPECT_EQ(layer->getInternalPolicy()->getPolicyData().zOrder, 30000);
    engine().needDrawing();
    harness->frame();
    int const after = position("lod") - position("lod-other");
    // Only the swap is checked: the difference of the positions must change its sign. Which end of
    // the list is drawn on top is left open.
    EXPECT_TRUE((before < 0) != (after < 0)) << before << " then " << after;
}

// One background step at a time, random adds and removes over a small pool
// of ids, with now and then a clear.
TEST_F(LodLayerOnMapView, RandomAddsAndRemovesKeepTheTileListsConsistent) {
    // The fixed seed repeats the same operations on each run, so a failing round can be
    // reproduced.
    std::mt19937 random(95);
    auto const uniform = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Gives 1 to most ids from "p0" to "p159". Ids may repeat within a batch and may or may not be
    // held, so duplicates, repeated adds and removals of unknown ids all occur.
    auto const someIds = [&](int most) {
        std::vector<std::string> ids;
        for (int i = 1 + uniform(most); i > 0; --i) {
            ids.push_back("p" + std::to_string(uniform(160)));
        }
        return ids;
    };
    // Offsets run from -3000 to 2999 m and scores from 0 to 999, so labels are spread over many
    // deepest tiles but meet in the coarser ones, where the tile limit applies.
    auto const recordOf = [&](std::string const& id) {
        return record(id, uniform(6000) - 3000.0, uniform(6000) - 3000.0, uniform(1000));
    };
    for (int round = 0; round < 80; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        // Out of 20 values, 8 add a batch, 3 add one label, 5 remove a batch, 3 remove one label
        // and 1 clears. Adds outweigh removals, so the layer fills up over the rounds.
        int const op = uniform(20);
        if (op < 8) {
            std::vector<PointLabelData> records;
            for (auto const& id : someIds(16)) {
                records.push_back(recordOf(id));
            }
            layer->addLabels(records, nullptr);
        } else if (op < 11) {
            layer->addLabel(recordOf(someIds(1)[0]), nullptr);
        } else if (op < 16) {
            layer->removeLabels(someIds(8), nullptr);
        } else if (op < 19) {
            layer->removeLabel(someIds(1)[0], nullptr);
        } else {
            layer->clearAllLabels();
        }
        // expectConsistent needs a layer without pending requests, so each round settles before
        // the check.
        ASSERT_TRUE(settle(*layer));
        expectConsistent(*layer);
        // Stops at the first broken round. Later rounds work on the same tables and would only
        // repeat the failure under other round numbers.
        if (HasFailure()) {
            break;
        }
    }
    // Guards against a run that checked nothing but empty tables.
    EXPECT_GT(layer->getLabelCount(), 0u);
}

// llvmpipe's own render threads are not what this suite checks, and the
// sanitizer cannot see into the uninstrumented driver: here the driver draws
// on the render thread.
class LodLayerConcurrency : public LodLayerOnMapView {
protected:
    // The variable is set before the base class sets up the suite, because the driver reads it
    // when it starts.
    static void SetUpTestSuite() {
        ::setenv("LP_NUM_THREADS", "0", 1);
        LodLayerOnMapView::SetUpTestSuite();
    }
    static void TearDownTestSuite() {
        // The base class is torn down while the driver still has its setting; after that, 2
        // threads are set for suites that run later in the process.
        LodLayerOnMapView::TearDownTestSuite();
        ::setenv("LP_NUM_THREADS", "2", 1);
    }
};

// Batches are built and listed on the worker while frames hand the visible
// tiles over on the render thread.
TEST_F(LodLayerConcurrency, AddsOnTheWorkerWhileFramesHandLabelsOver) {
    std::mt19937 random(7);
    auto const offset = [&] { return static_cast<double>(random() % 4000) - 2000.0; };
    // Never reset, so each of the 24 batches of 40 brings new ids, 960 in all.
    int next = 0;
    int completed = 0;
    for (int batch = 0; batch < 24; ++batch) {
        std::vector<PointLabelData> records;
        for (int i = 0; i < 40; ++i) {
            records.push_back(record("c" + std::to_string(next++), offset(), offset(), random() % 1000));
        }
        // Shown straight after the add, while the worker may still be building the labels. The
        // shown state has to survive the build, or the hand-over at the end would be empty.
        for (auto const& label : layer->addLabels(records, counting(completed))) {
            label->show();
        }
        // After batches 5, 11, 17 and 23, up to 20 random ids go. Some may belong to labels whose
        // build is still pending, and ids drawn twice or already gone are ignored.
        if (batch % 6 == 5) {
            std::vector<std::string> gone;
            for (int i = 0; i < 20; ++i) {
                gone.push_back("c" + std::to_string(random() % static_cast<unsigned>(next)));
            }
            layer->removeLabels(gone, nullptr);
        }
        // No settling inside the loop: requests pile up, so the frames hand labels over while the
        // worker changes the lists.
        harness->frame();
        harness->frame();
    }
    ASSERT_TRUE(settle(*layer));
    // One completion per batch, even where labels of the batch were removed before it completed.
    EXPECT_EQ(completed, 24);
    expectConsistent(*layer);
    EXPECT_GT(handedOver(*layer), 0u);

    // The render thread reads the table in place: handing over a table of
    // hundreds of labels allocates next to nothing.
    auto& policy = dynamic_cast<geometry::label::policy::LabelPolicy&>(*layer->getInternalPolicy());
    // handedOver has just filled the policy once, so the hand-over measured here is a repeat and
    // not the first. The policy is emptied again so that it takes the same labels.
    policy.clearAllLabels();
    auto const allocations = AllocationsOf([&] { layer->extractVisibleLables(nullptr); });
    EXPECT_LT(allocations, 10u) << "of " << listedCount(*layer) << " listed";
}

// The host moves and rescores labels on the render thread while the worker
// lists and sorts the same labels in its requests: the worker works from what
// each label was when its request was posted, never from the label itself.
TEST_F(LodLayerConcurrency, LabelsMoveAndRescoreWhileTheWorkerListsThem) {
    std::mt19937 random(11);
    auto const offset = [&] { return static_cast<double>(random() % 4000) - 2000.0; };
    // Labels whose own build has ended: the host may change them; earlier,
    // the worker is still building them.
    std::vector<std::shared_ptr<app::api::label::IPointLabel>> settled;
    int next = 0;
    for (int batch = 0; batch < 24; ++batch) {
        std::vector<PointLabelData> records;
        for (int i = 0; i < 40; ++i) {
            records.push_back(record("m" + std::to_string(next++), offset(), offset(), random() % 1000));
        }
        // The completion needs the labels that addLabels returns only after the completion was
        // passed in. Both share this vector: it is filled on return, and the completion reads it
        // in a later frame.
        auto const made = std::make_shared<std::vector<std::shared_ptr<ILodPointLabel>>>();
        *made = layer->addLabels(records, std::make_shared<std::function<void()>>([made, &settled] {
            for (auto const& label : *made) {
                // addLabels answers the narrower interface; setScore and setPosition are called
                // through IPointLabel.
                if (auto point = std::dynamic_pointer_cast<app::api::label::IPointLabel>(label)) {
                    settled.push_back(point);
                }
            }
            // Drops these references once the labels are copied, so a completion kept alive longer
            // does not hold on to labels.
            made->clear();
        }));
        if (batch % 4 == 3) {
            std::vector<std::string> gone;
            for (int i = 0; i < 10; ++i) {
                gone.push_back("m" + std::to_string(random() % static_cast<unsigned>(next)));
            }
            layer->removeLabels(gone, nullptr);
        }
        // Meanwhile the worker sorts lists that hold these.
        for (auto const& label : settled) {
            // A removed id answers the placeholder, so the comparison skips labels that are gone,
            // which may already be released and must not be changed.
            if (layer->getLabel(label->getId()) != label) {
                continue;
            }
            label->setScore(static_cast<std::int64_t>(random() % 1000));
            auto const& p = label->getPosition();
            // The new position is built in full before the call, so p may refer to the label's own
            // position. Each pass moves the label by 1 m in x and y while the worker may be
            // listing it.
            label->setPosition({p.x + 1.0, p.y - 1.0, p.z});
        }
        // Completions run only in frames on this thread, so settled grows here and never during
        // the loop above. That is why the vector needs no lock and its iterators stay valid.
        harness->frame();
    }
    // Also needed for lifetime: the remaining completions write to settled, which ends with this
    // test.
    ASSERT_TRUE(settle(*layer));
    EXPECT_FALSE(settled.empty());
    expectConsistent(*layer);
}

}  // namespace
}  // namespace varmo::test::api
