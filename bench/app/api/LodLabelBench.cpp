// The tile selection of level-of-detail label layers beside its floors: a
// batch build beside each label's row and column at every level plus one sort
// by score; one request per label in place (as the layer's background step
// works) beside the same requests each copying the whole table, and one batch
// build; and the per-frame hand-over of 50 visible tiles beside a plain loop
// handing the same labels over, as a label layer does with all of its labels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/api/LabelBenchRig.h"
#include "app/api/label/LodLabelTestSupport.h"
#include "support/TestRenderView.h"
#include "varmo/app/api/label/API_PointLabel.h"
#include "varmo/app/api/label/LodLabelSelection.h"
#include "varmo/app/api/label/style/PointLabelStyle.h"
#include "varmo/base/concurrency/Spinlock.h"
#include "varmo/geometry/factory/LabelFactory.h"
#include "varmo/geometry/label/policy/LabelPolicy.h"
#include "varmo/image/ImageData.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/scene/terrain/TileNodeBase.h"

namespace {

using namespace varmo;
using app::api::label::API_PointLabel;
using app::api::label::LodLabelSelection;
using LodLabels = LodLabelSelection::Labels;

constexpr int kLodMaxLevel = 17;

// A visible tile as the traverser lists it.
class LodBenchTile : public scene::terrain::DefaultTileNode {
public:
    explicit LodBenchTile(scene::terrain::TileKey const& key) : DefaultTileNode(nullptr) { setKey(key); }
};

// The label rig on the flat ground of a world of side 2^25 m.
struct LodRig : bench::LabelBenchRig {
    LodRig() {
        view.setViewport({0, 0, 1080, 1920});
        terrain = test::lod::MakeFlatWorld(view);
        tiles = terrain->getTileSystem();
    }
    ~LodRig() {
        for (auto const& label : drawn) {
            label->release();
        }
        terrain->release();
        view.getSceneManager()->setTerrain(nullptr);
    }

    // Undrawn labels spread over a 20 km square, random scores.
    LodLabels spread(int count) {
        std::mt19937 random(static_cast<unsigned>(count));
        std::uniform_real_distribution<double> place(-10000.0, 10000.0);
        LodLabels labels;
        labels.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            app::api::label::InternalPointLabelData data;
            data.id = "poi-" + std::to_string(i);
            data.rank = static_cast<std::int64_t>(random() % 100000);
            data.position = {place(random), place(random), 0.0};
            labels.push_back(std::make_shared<API_PointLabel>(engine.get(), &view, nullptr, data));
        }
        return labels;
    }
    // A built, enabled and shown label with an icon.
    std::shared_ptr<API_PointLabel> drawnLabel(int i) {
        if (!style) {
            app::api::label::style::PointLabelStyleDatas datas;
            datas.id = "lod-bench";
            app::api::label::style::PointLabelStyleData entry;
            entry.style.iconStyle.symbol = std::make_shared<image::ImageData>(16, 16, image::PixelFormat::RGBA8888);
            entry.style.textStyle.textLineStyles.emplace_back();
            datas.datas.push_back(entry);
            style = std::make_shared<app::api::label::style::PointLabelStyle>(engine.get(), &view, datas);
            style->initialize();
        }
        app::api::label::InternalPointLabelData data;
        data.id = "drawn-" + std::to_string(i);
        data.style = style;
        auto label = std::make_shared<API_PointLabel>(engine.get(), &view, nullptr, data);
        label->initialize();
        label->enable();
        label->show();
        drawn.push_back(label);
        return label;
    }
    LodLabelSelection selection() const { return LodLabelSelection(*tiles, LodLabelSelection::Limits{}); }

    std::shared_ptr<scene::terrain::ITerrain> terrain;
    std::shared_ptr<scene::terrain::ITileSystem> tiles;
    std::shared_ptr<app::api::label::style::PointLabelStyle> style;
    std::vector<std::shared_ptr<API_PointLabel>> drawn;
};

LodRig& lodRig() {
    static LodRig instance;
    return instance;
}

LodLabels const& spreadOf(int count) {
    static std::map<int, LodLabels> made;
    auto& labels = made[count];
    if (labels.empty()) {
        labels = lodRig().spread(count);
    }
    return labels;
}

// One batch listed into an empty table: thinning at every level.
void BM_LodBuild(benchmark::State& state) {
    auto const entries = LodLabelSelection::Snapshot(spreadOf(static_cast<int>(state.range(0))));
    auto const selection = lodRig().selection();
    for (auto _ : state) {
        LodLabelSelection::Param param;
        param.labels = entries;
        selection.build(param);
        benchmark::DoNotOptimize(param.levelTiles.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LodBuild)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The floor: each label's row and column at every level, and one sort of
// the labels by score.
void BM_LodBuildFloor(benchmark::State& state) {
    auto const& labels = spreadOf(static_cast<int>(state.range(0)));
    auto const& tiles = *lodRig().tiles;
    for (auto _ : state) {
        std::int64_t keys = 0;
        for (auto const& label : labels) {
            auto const& position = label->getPosition();
            for (int level = 0; level <= kLodMaxLevel; ++level) {
                keys += tiles.getRow(level, position.y) + tiles.getColumn(level, position.x);
            }
        }
        auto sorted = labels;
        std::sort(sorted.begin(), sorted.end(),
                  [](auto const& a, auto const& b) { return a->getScore() > b->getScore(); });
        benchmark::DoNotOptimize(keys);
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LodBuildFloor)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The labels added one request each, as the layer's background step adds
// them: in place, into the table lent out of the layer's lock. Per label the
// cost stays flat as the table grows.
void BM_LodAddOnePerRequest(benchmark::State& state) {
    auto const entries = LodLabelSelection::Snapshot(spreadOf(static_cast<int>(state.range(0))));
    auto const selection = lodRig().selection();
    for (auto _ : state) {
        LodLabelSelection::LevelTiles table;
        for (auto const& entry : entries) {
            LodLabelSelection::Param param;
            param.labels = {entry};
            param.levelTiles.swap(table);
            selection.add(param);
            table.swap(param.levelTiles);
        }
        benchmark::DoNotOptimize(table.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LodAddOnePerRequest)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The peer: each request copies the whole table, adds its label to the copy
// and swaps the copy in, as the layer's step did before it worked in place.
void BM_LodAddOnePerRequestCopying(benchmark::State& state) {
    auto const entries = LodLabelSelection::Snapshot(spreadOf(static_cast<int>(state.range(0))));
    auto const selection = lodRig().selection();
    for (auto _ : state) {
        LodLabelSelection::LevelTiles table;
        for (auto const& entry : entries) {
            LodLabelSelection::Param param;
            param.levelTiles = table;
            param.labels = {entry};
            selection.add(param);
            table.swap(param.levelTiles);
        }
        benchmark::DoNotOptimize(table.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LodAddOnePerRequestCopying)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same labels in one request: one build into an empty table.
void BM_LodAddOneBatch(benchmark::State& state) {
    auto const entries = LodLabelSelection::Snapshot(spreadOf(static_cast<int>(state.range(0))));
    auto const selection = lodRig().selection();
    for (auto _ : state) {
        LodLabelSelection::Param param;
        param.labels = entries;
        selection.build(param);
        benchmark::DoNotOptimize(param.levelTiles.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LodAddOneBatch)->Arg(10000)->Unit(benchmark::kMillisecond);

// 50 visible level-14 tiles of 32 drawn labels each, in a table that also
// lists labels at other levels and elsewhere.
struct LodHandOverScene {
    LodHandOverScene() {
        int made = 0;
        for (int row = 0; row < 5; ++row) {
            for (int column = 0; column < 10; ++column) {
                scene::terrain::TileKey const key{14, 8000 + row, 8000 + column};
                visible.emplace(key, std::make_shared<LodBenchTile>(key));
                auto& list = table[14][key];
                for (int i = 0; i < 32; ++i) {
                    auto label = lodRig().drawnLabel(made++);
                    list.push_back(LodLabelSelection::Entry::Of(label));
                    flat.emplace(label->getId(), label);
                    table[17][scene::terrain::TileKey{17, 64000 + row * 8 + i / 8, 64000 + column * 8 + i % 8}]
                        .push_back(LodLabelSelection::Entry::Of(label));
                }
            }
        }
        policy = geometry::factory::LabelFactory::CreatePolicy(&lodRig().view, {});
    }
    ~LodHandOverScene() { policy->release(); }

    LodLabelSelection::LevelTiles table;
    scene::traverser::ITileTraverser::NodeKeyTable visible;
    std::map<std::string, std::shared_ptr<API_PointLabel>> flat;
    std::shared_ptr<physics::label::policy::ILabelPolicy> policy;
    base::concurrency::Spinlock lock{200};
};

LodHandOverScene& handOverScene() {
    static LodHandOverScene instance;
    return instance;
}

// The layer's frame: under its lock, the lists of the visible tiles.
void BM_LodHandOver50Tiles(benchmark::State& state) {
    auto& scene = handOverScene();
    auto& policy = dynamic_cast<geometry::label::policy::LabelPolicy&>(*scene.policy);
    for (auto _ : state) {
        policy.clearAllLabels();
        base::concurrency::LockGuard<base::concurrency::Spinlock> guard(scene.lock);
        LodLabelSelection::HandOver(scene.table, scene.visible, 14, kLodMaxLevel, scene.policy.get());
        benchmark::DoNotOptimize(policy.getLabels().data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(scene.flat.size()));
}
BENCHMARK(BM_LodHandOver50Tiles)->Unit(benchmark::kMicrosecond);

// The floor: the same labels handed over from one table by id, as a label
// layer hands over all of its labels.
void BM_LodHandOverPlainLoop(benchmark::State& state) {
    auto& scene = handOverScene();
    auto& policy = dynamic_cast<geometry::label::policy::LabelPolicy&>(*scene.policy);
    for (auto _ : state) {
        policy.clearAllLabels();
        for (auto const& [id, label] : scene.flat) {
            label->extractLabel(scene.policy.get(), 14);
        }
        benchmark::DoNotOptimize(policy.getLabels().data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(scene.flat.size()));
}
BENCHMARK(BM_LodHandOverPlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
