// The per-tile selection of level-of-detail label layers over synthetic POIs
// with chosen positions and scores, on the flat ground of the test view: a
// world of side 2^25 m centred on the origin, so that a level-17 tile is
// 256 m wide and a tile pixel at level 16 is 1 m.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "app/api/label/LodLabelTestSupport.h"
#include "geometry/label/GeometryFixture.h"
#include "support/AllocationCounter.h"
#include "varmo/app/api/label/API_PointLabel.h"
#include "varmo/app/api/label/LodLabelGroup.h"
#include "varmo/app/api/label/LodLabelSelection.h"
#include "varmo/app/api/label/component/PointLabelComponents.h"
#include "varmo/app/api/label/style/PointLabelStyle.h"
#include "varmo/geometry/factory/LabelFactory.h"
#include "varmo/geometry/label/IPointLabel.h"
#include "varmo/geometry/label/policy/LabelPolicy.h"
#include "varmo/image/ImageData.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/scene/terrain/TileNodeBase.h"

namespace varmo::test::label {
namespace {

using app::api::label::API_PointLabel;
using app::api::label::LodLabelGroup;
using app::api::label::LodLabelSelection;
using Labels = LodLabelSelection::Labels;
using LevelTiles = LodLabelSelection::LevelTiles;
using Limits = LodLabelSelection::Limits;
using Param = LodLabelSelection::Param;
using TileKey = scene::terrain::TileKey;
using Ids = std::vector<std::string>;

LodLabelSelection::Entries Snapshot(Labels const& labels) { return LodLabelSelection::Snapshot(labels); }

// The level-17 columns 65536 and 65537 meet at x = 256 m; both lie in the
// level-16 column 32768. Rows: y in (-256, 0] is level-17 row 65536 and
// (-512, -256] row 65537, both in level-16 row 32768.
constexpr double kColumnSeam = 256.0;
constexpr double kRowY = -100.0;
TileKey const kParent16{16, 32768, 32768};

// A leaf or inner tile as a traverser lists it.
class ListedTile : public scene::terrain::DefaultTileNode {
public:
    ListedTile(TileKey const& key, bool leaf) : DefaultTileNode(nullptr) {
        setKey(key);
        _leaf = leaf;
    }
};

class LodSelectionTest : public GeometryFixture {
protected:
    void SetUp() override {
        GeometryFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        start();
        terrain = lod::MakeFlatWorld(view_);
        tiles = terrain->getTileSystem();
        ASSERT_DOUBLE_EQ(tiles->getTileInfoPerLevel(16).resolution, 1.0);
    }
    void TearDown() override {
        for (auto const& label : made) {
            label->release();
        }
        made.clear();
        if (terrain) {
            terrain->release();
            view_.getSceneManager()->setTerrain(nullptr);
        }
        GeometryFixture::TearDown();
    }

    std::shared_ptr<API_PointLabel> label(std::string const& id, double x, double y, std::int64_t score,
                                          bool drawn = false) {
        app::api::label::InternalPointLabelData data;
        data.id = id;
        data.rank = score;
        data.position = {x, y, 0.0};
        if (drawn) {
            data.style = iconStyle();
        }
        auto made_ = std::make_shared<API_PointLabel>(engine.get(), &view_, nullptr, data);
        made.push_back(made_);
        return made_;
    }
    std::shared_ptr<app::api::label::style::IPointLabelStyle> iconStyle() {
        if (!style) {
            app::api::label::style::PointLabelStyleDatas datas;
            datas.id = "poi";
            app::api::label::style::PointLabelStyleData entry;
            entry.style.iconStyle.symbol = std::make_shared<image::ImageData>(8, 8, image::PixelFormat::RGBA8888);
            entry.style.textStyle.textLineStyles.emplace_back();
            datas.datas.push_back(entry);
            style = std::make_shared<app::api::label::style::PointLabelStyle>(engine.get(), &view_, datas);
            style->initialize();
        }
        return style;
    }
    LodLabelSelection selection(Limits limits) const { return LodLabelSelection(*tiles, limits); }
    static Limits limits(std::int32_t tileLimit, std::int32_t promotionCount) {
        return Limits{tileLimit, promotionCount, 20.0f, 1.0f};
    }

    static Ids idsAt(LevelTiles const& table, TileKey const& key) {
        Ids ids;
        auto const level = table.find(std::get<0>(key));
        if (level == table.end()) {
            return ids;
        }
        if (auto const list = level->second.find(key); list != level->second.end()) {
            for (auto const& entry : list->second) {
                ids.push_back(entry.label->getId());
            }
        }
        return ids;
    }
    // The levels at which the label is listed anywhere, finest first.
    static std::vector<int> levelsListing(LevelTiles const& table, API_PointLabel const* label) {
        std::vector<int> levels;
        for (auto it = table.rbegin(); it != table.rend(); ++it) {
            for (auto const& [key, list] : it->second) {
                for (auto const& listed : list) {
                    if (listed.label.get() == label) {
                        levels.push_back(it->first);
                    }
                }
            }
        }
        return levels;
    }

    std::shared_ptr<scene::terrain::ITerrain> terrain;
    std::shared_ptr<scene::terrain::ITileSystem> tiles;
    std::shared_ptr<app::api::label::style::PointLabelStyle> style;
    std::vector<std::shared_ptr<API_PointLabel>> made;
};

TEST_F(LodSelectionTest, AParentIsOneLevelUpWithRowAndColumnHalvedDownwards) {
    struct Case {
        TileKey child;
        TileKey parent;
    };
    for (auto const& c : {Case{{17, 65537, 65536}, {16, 32768, 32768}}, Case{{17, 3, 2}, {16, 1, 1}},
                          Case{{17, -1, -1}, {16, -1, -1}}, Case{{17, -2, 5}, {16, -1, 2}},
                          Case{{17, -3, 0}, {16, -2, 0}}}) {
        EXPECT_EQ(LodLabelSelection::ParentKey(c.child), c.parent);
    }
    // The deepest tile comes from the tile system.
    auto const poi = label("p", kColumnSeam + 1.0, kRowY, 0);
    EXPECT_EQ(selection(limits(128, 64)).deepestKey(poi->getPosition(), 17), (TileKey{17, 65536, 65537}));
}

// d at level 16 is 20 m: two labels closer than d * sqrt(2) (28.28 m) thin
// out only when they share their level-17 tile.
TEST_F(LodSelectionTest, ThinningKeepsApartOnlyTheLabelsOfOneChildTile) {
    struct Case {
        char const* what;
        double highX, lowX;
        Ids promoted;
    };
    Case const cases[] = {
        {"one child tile, 25 m apart", 100.0, 125.0, {"high"}},
        {"one child tile, 30 m apart", 100.0, 130.0, {"high", "low"}},
        {"two child tiles, 10 m apart", kColumnSeam + 5.0, kColumnSeam - 5.0, {"high", "low"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        Param param;
        param.labels = Snapshot({label("low", c.lowX, kRowY, 5), label("high", c.highX, kRowY, 10)});
        selection(limits(128, 64)).build(param);
        // The walk into level 15 leaves each level-16 list sorted by score.
        EXPECT_EQ(idsAt(param.levelTiles, kParent16), c.promoted);
        EXPECT_EQ(idsAt(param.levelTiles, {17, 65536, 65536}).size() + idsAt(param.levelTiles, {17, 65536, 65537}).size(),
                  2u)
            << "the deepest level keeps every label";
    }
}

TEST_F(LodSelectionTest, BuildPromotesAtMostPromotionCountPerChildAndCutsParentsToTheTileLimit) {
    auto const build = [&](Labels labels) {
        Param param;
        param.labels = Snapshot(labels);
        selection(limits(4, 2)).build(param);
        return param.levelTiles;
    };
    // Five separated labels of one child tile: the two best go up.
    auto const one = build({label("s1", 10, kRowY, 1), label("s2", 50, kRowY, 2), label("s3", 90, kRowY, 3),
                            label("s4", 130, kRowY, 4), label("s5", 170, kRowY, 5)});
    EXPECT_EQ(idsAt(one, kParent16), (Ids{"s5", "s4"}));
    EXPECT_EQ(idsAt(one, {17, 65536, 65536}).size(), 5u);

    // Four children promote two each: the parent received eight and keeps the
    // four best, best first.
    Labels four;
    int score = 0;
    for (double y : {kRowY, -400.0}) {
        for (double x : {20.0, 300.0}) {
            for (double dx : {0.0, 100.0}) {
                ++score;
                four.push_back(label("c" + std::to_string(score), x + dx, y, score));
            }
        }
    }
    auto const full = build(four);
    EXPECT_EQ(idsAt(full, kParent16), (Ids{"c8", "c7", "c6", "c5"}));
    for (auto const& [level, lists] : full) {
        for (auto const& [key, list] : lists) {
            if (level < 17) {
                EXPECT_LE(list.size(), 4u) << "level " << level;
            }
        }
    }
}

// tileLimit 2, one promoted per child. A (10) and B (9) sit 40 m apart in two
// child tiles of one level-16 tile, which they fill; at level 15, where d is
// 40 m, only A goes up, so the coarser tiles have room.
TEST_F(LodSelectionTest, AnAddedLabelIsListedAtEveryLevelWithRoomAndRemovalFreesWithoutPromoting) {
    auto const tileSelection = selection(limits(2, 1));
    Param param;
    auto const a = label("A", kColumnSeam - 20.0, kRowY, 10);
    auto const b = label("B", kColumnSeam + 20.0, kRowY, 9);
    param.labels = Snapshot({a, b});
    tileSelection.build(param);
    ASSERT_EQ(idsAt(param.levelTiles, kParent16), (Ids{"A", "B"}));
    ASSERT_EQ(idsAt(param.levelTiles, {15, 16384, 16384}), (Ids{"A"}));

    auto const c = label("C", kColumnSeam - 60.0, kRowY, 1);
    param.labels = Snapshot({c});
    tileSelection.add(param);
    std::vector<int> everyLevelBut16{17};
    for (int level = 15; level >= 0; --level) {
        everyLevelBut16.push_back(level);
    }
    EXPECT_EQ(levelsListing(param.levelTiles, c.get()), everyLevelBut16) << "cut from the full level-16 tile only";
    EXPECT_EQ(idsAt(param.levelTiles, kParent16), (Ids{"A", "B"}));
    EXPECT_EQ(idsAt(param.levelTiles, {15, 16384, 16384}), (Ids{"A", "C"}));

    // Removing A frees a place at level 16 that C, cut there, does not take.
    param.labels = Snapshot({a});
    tileSelection.remove(param);
    EXPECT_TRUE(levelsListing(param.levelTiles, a.get()).empty());
    EXPECT_EQ(idsAt(param.levelTiles, kParent16), (Ids{"B"}));
    EXPECT_EQ(levelsListing(param.levelTiles, c.get()), everyLevelBut16);

    // A label moved since it was listed leaves its old tiles all the same.
    c->setPosition({kColumnSeam + 5000.0, -7000.0, 0.0});
    ASSERT_NE(tileSelection.deepestKey(c->getPosition(), 17), (TileKey{17, 65536, 65536}));

    // A tile whose last label goes is dropped from its level.
    param.labels = Snapshot({b, c});
    tileSelection.remove(param);
    for (auto const& [level, lists] : param.levelTiles) {
        EXPECT_TRUE(lists.empty()) << "level " << level;
    }
}

// The worker never reads a label the render thread may be changing: a full
// list drops the entry listed with the lowest score (the newest of equals),
// and a rescored label counts with its new score once it is listed again.
// The newest entry takes the dropped one's place.
TEST_F(LodSelectionTest, AFullListDropsTheLowestScoreItWasListedWith) {
    auto const tileSelection = selection(limits(3, 1));
    Param param;
    auto const add = [&](std::shared_ptr<API_PointLabel> const& poi) {
        param.labels = Snapshot({poi});
        tileSelection.add(param);
    };
    add(label("A", 20, kRowY, 5));
    auto const b = label("B", 60, kRowY, 3);
    add(b);
    b->setScore(10);
    add(label("C", 100, kRowY, 1));
    EXPECT_EQ(idsAt(param.levelTiles, kParent16), (Ids{"A", "B", "C"}));
    add(label("D", 140, kRowY, 1));
    EXPECT_EQ(idsAt(param.levelTiles, kParent16), (Ids{"A", "B", "C"})) << "the newest of equals goes";

    param.labels = Snapshot({b});
    tileSelection.remove(param);
    add(b);
    EXPECT_EQ(idsAt(param.levelTiles, kParent16), (Ids{"A", "C", "B"}));
    add(label("E", 180, kRowY, 4));
    EXPECT_EQ(idsAt(param.levelTiles, kParent16), (Ids{"A", "E", "B"}));
    add(label("F", 220, kRowY, 6));
    EXPECT_EQ(idsAt(param.levelTiles, kParent16), (Ids{"A", "F", "B"}));
    add(label("G", 20, kRowY - 50, 7));
    EXPECT_EQ(idsAt(param.levelTiles, kParent16), (Ids{"G", "F", "B"})) << "listed again, B counts with 10";
}

// Drawn labels in chosen tiles; the visible tiles as the traverser lists
// them: which lists reach the policy at which current level.
TEST_F(LodSelectionTest, TheHandOverTakesTilesOfTheCappedCurrentLevelAndCoarserLeaves) {
    auto const policy = geometry::factory::LabelFactory::CreatePolicy(&view_, {});
    auto& labelPolicy = dynamic_cast<geometry::label::policy::LabelPolicy&>(*policy);
    LevelTiles table;
    std::map<physics::label::ILabel const*, std::string> drawn;
    auto const list = [&](TileKey const& key, std::string const& id) {
        auto const poi = label(id, 0, 0, 0, true);
        poi->initialize();
        poi->enable();
        poi->show();
        drawn[static_cast<physics::label::ILabel const*>(poi->getComponents()->getDrawableLabel().get())] =
            id;
        table[std::get<0>(key)][key].push_back(LodLabelSelection::Entry::Of(poi));
    };
    list({17, 1, 1}, "17");
    list({16, 0, 0}, "16 leaf");
    list({16, 0, 1}, "16 inner");
    list({15, 0, 0}, "15 leaf");
    list({17, 2, 2}, "17 not visible");
    list({18, 1, 1}, "18");
    scene::traverser::ITileTraverser::NodeKeyTable visible;
    for (auto const& [key, leaf] : std::vector<std::pair<TileKey, bool>>{
             {{17, 1, 1}, false}, {{16, 0, 0}, true}, {{16, 0, 1}, false}, {{15, 0, 0}, true}, {{18, 1, 1}, true}}) {
        visible.emplace(key, std::make_shared<ListedTile>(key, leaf));
    }
    struct Case {
        int currentLevel;
        std::set<std::string> handed;
    };
    for (auto const& c : {Case{19, {"17", "16 leaf"}}, Case{17, {"17", "16 leaf"}}, Case{16, {"16 leaf", "16 inner", "15 leaf"}},
                          Case{14, {}}}) {
        SCOPED_TRACE(c.currentLevel);
        labelPolicy.clearAllLabels();
        LodLabelSelection::HandOver(table, visible, c.currentLevel, 17, policy.get());
        std::set<std::string> handed;
        for (auto const* given : labelPolicy.getLabels()) {
            handed.insert(drawn.at(given));
        }
        EXPECT_EQ(handed, c.handed);
    }

    // The hand-over walks the visible tiles only: a table of thousands of
    // labels elsewhere costs it no copy.
    for (int i = 0; i < 20000; ++i) {
        table[17][TileKey{17, 100 + i, 100}].push_back(LodLabelSelection::Entry::Of(made.front()));
    }
    labelPolicy.clearAllLabels();
    LodLabelSelection::HandOver(table, visible, 19, 17, policy.get());
    labelPolicy.clearAllLabels();
    auto const allocations =
        AllocationsOf([&] { LodLabelSelection::HandOver(table, visible, 19, 17, policy.get()); });
    EXPECT_LT(allocations, 10u);
    policy->release();
}

TEST_F(LodSelectionTest, LargeVisibleTilesKeepFourTimesTheLabelsAndPromoteHalf) {
    struct Case {
        double visibleTileResolution;
        std::int32_t maxLabelsPerTile;
        std::int32_t tileLimit, promotionCount;
    };
    for (auto const& c : {Case{512, 128, 128, 64}, Case{767.5, 128, 128, 64}, Case{768, 128, 512, 256},
                          Case{1024, 128, 512, 256}, Case{512, 3, 3, 1}, Case{512, 4, 4, 2}, Case{768, 1, 4, 2},
                          Case{512, 1, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.visibleTileResolution << " px, " << c.maxLabelsPerTile);
        auto option = terrain->getOption();
        option.visibleTileResolution = c.visibleTileResolution;
        terrain->setOption(option);
        app::api::label::LodLabelGroupData data;
        data.maxLabelsPerTile = c.maxLabelsPerTile;
        LodLabelGroup const layer(engine.get(), &view_, data);
        EXPECT_EQ(layer.getTileLimit(), c.tileLimit);
        EXPECT_EQ(layer.getPromotionCount(), c.promotionCount);
    }
}

// The worker's contract lets a cancelled step run on: a clear that comes
// while a step is under way, building its labels, leaves that step nothing
// to build or list. The step is held in the build of C, which C
// leaves the table before the clear; the clear still releases C, waiting on
// C's own lock, so the gate opens once the clear has emptied the table.
TEST_F(LodSelectionTest, AClearDuringAStepUnderWayLeavesItNothingToPublish) {
    lod::ManualWorkerEngine worker(assets.path(), cache.path());
    app::api::label::LodLabelGroupData data;
    data.groupData.id = "lod";
    LodLabelGroup layer(&worker, &view_, data);
    layer.initialize();
    auto const record = [&](std::string const& id, double x,
                            std::shared_ptr<app::api::label::style::IPointLabelStyle> labelStyle = nullptr) {
        app::api::label::PointLabelData record;
        record.id = id;
        record.position = {x, kRowY, 0.0};
        record.style = labelStyle ? labelStyle : iconStyle();
        return record;
    };
    auto const listed = [&] {
        std::size_t count = 0;
        layer.readLevelTiles([&](LevelTiles const& table) {
            for (auto const& [level, lists] : table) {
                for (auto const& [key, list] : lists) {
                    count += list.size();
                }
            }
        });
        return count;
    };
    layer.addLabels({record("a", 20), record("b", 300)}, nullptr);
    worker.runAll();
    ASSERT_GT(listed(), 0u);

    lod::Gate gate;
    int added = 0;
    auto const batch = layer.addLabels(
        {record("c", 60, std::make_shared<lod::GatedStyle>(iconStyle(), gate)), record("d", 100)},
        std::make_shared<std::function<void()>>([&added] { ++added; }));
    auto const step = worker.requests.back().work;
    std::thread busy([step] { (*step)(); });
    ASSERT_TRUE(gate.waitEntered());
    layer.removeLabel("c", nullptr);
    std::thread opener([&] {
        auto const deadline = std::chrono::steady_clock::now() + lod::kWait;
        while (listed() != 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        gate.open();
    });
    layer.clearAllLabels();
    opener.join();
    busy.join();
    worker.next = worker.requests.size();
    for (std::size_t i = 0; i < worker.requests.size(); ++i) {
        worker.complete(i);
    }
    EXPECT_EQ(added, 0);
    EXPECT_EQ(listed(), 0u) << "the step listed labels the clear released";
    EXPECT_FALSE(std::dynamic_pointer_cast<API_PointLabel>(batch[1])->isInitialize())
        << "built after the clear, with nobody left to release it";
    EXPECT_FALSE(std::dynamic_pointer_cast<API_PointLabel>(batch[0])->isInitialize())
        << "removed, and its removal cancelled by the clear";

    // The next batch starts from an empty table.
    layer.addLabels({record("e", 20)}, nullptr);
    worker.runAll();
    EXPECT_EQ(listed(), 18u);
    layer.release();
}

}  // namespace
}  // namespace varmo::test::label
