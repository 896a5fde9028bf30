// POI render components built on one thread beside the bare label builder on
// the same records (icon and two DejaVu lines), and the per-frame binding
// check of a per-level set beside a bare indexed read of its level table. A
// label layer's per-frame hand-over of its shown POIs beside a loop handing
// the same drawn labels straight to its policy.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/api/LabelBenchRig.h"
#include "graphics/gles/GlesTestSupport.h"
#include "support/ScopedTempDir.h"
#include "varmo/content/asset/AssetManager.h"
#include "varmo/graphics/device/GraphicsDeviceInfo.h"
#include "varmo/graphics/gles/GraphicsDevice.h"
#include "support/TestEngine.h"
#include "support/TestLabelGroup.h"
#include "support/TestRenderView.h"
#include "varmo/app/api/label/LabelGroup.h"
#include "varmo/app/api/label/component/PointLabelComponents.h"
#include "varmo/app/api/label/style/PointLabelStyle.h"
#include "varmo/geometry/GeometryManager.h"
#include "varmo/geometry/builder/PointLabelBuilder.h"
#include "varmo/geometry/factory/GeometryFactory.h"
#include "varmo/geometry/font/FontManager.h"
#include "varmo/geometry/label/IPointLabel.h"
#include "varmo/geometry/label/PointLabelData.h"
#include "varmo/geometry/label/policy/LabelPolicy.h"
#include "varmo/geometry/style/ILabelStyle.h"
#include "varmo/image/ImageData.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"

namespace {

using namespace varmo;
using app::api::label::InternalPointLabelData;
using app::api::label::component::PerLevelPointLabelComponents;
using app::api::label::component::PointLabelComponents;
using app::api::label::style::PointLabelStyleData;
using app::api::label::style::PointLabelStyleDatas;

constexpr int kPois = 100;

// The label rig with a label layer for the per-level components.
struct Rig : bench::LabelBenchRig {
    Rig() { group = std::make_unique<test::TestLabelGroup>(&view, "bench"); }
    ~Rig() { group.reset(); }

    std::shared_ptr<app::api::label::style::IPointLabelStyle> style(std::vector<int> const& levels) {
        PointLabelStyleDatas datas;
        datas.id = "bench";
        for (int level : levels) {
            PointLabelStyleData entry;
            entry.level = level;
            entry.style.iconStyle.symbol = std::make_shared<image::ImageData>(24, 24, image::PixelFormat::RGBA8888);
            entry.style.textStyle.textLineStyles.resize(2);
            datas.datas.push_back(entry);
        }
        std::shared_ptr<app::api::label::style::IPointLabelStyle> made;
        if (levels.size() == 1 && levels.front() == 0) {
            made = std::make_shared<app::api::label::style::PointLabelStyle>(engine.get(), &view, datas);
        } else {
            made = std::make_shared<app::api::label::style::PerLevelPointLabelStyle>(engine.get(), &view, datas);
        }
        std::dynamic_pointer_cast<app::api::IApiObject>(made)->initialize();
        return made;
    }
    std::vector<InternalPointLabelData> records(std::vector<int> const& levels) {
        auto const labelStyle = style(levels);
        std::vector<InternalPointLabelData> result;
        for (int i = 0; i < kPois; ++i) {
            InternalPointLabelData data;
            data.id = "poi-" + std::to_string(i);
            data.style = labelStyle;
            data.position = {double(i) * 10.0, 0.0, 0.0};
            data.texts.lines = {{"Harbour " + std::to_string(i), 0}, {"Pier road", 1}};
            result.push_back(data);
        }
        return result;
    }

    std::unique_ptr<test::TestLabelGroup> group;
};

Rig& rig() {
    static Rig instance;
    return instance;
}

std::vector<int> levelsOf(std::int64_t arg) { return arg == 1 ? std::vector<int>{0} : std::vector<int>{0, 8, 14}; }

// Arg 1: a style for every level; arg 3: three per-level entries.
void BM_PoiComponentsBuild(benchmark::State& state) {
    auto const records = rig().records(levelsOf(state.range(0)));
    for (auto _ : state) {
        for (auto const& record : records) {
            std::shared_ptr<app::api::label::component::IPointLabelComponents> components;
            if (state.range(0) == 1) {
                components = std::make_shared<PointLabelComponents>(rig().engine.get(), &rig().view, record);
            } else {
                components = std::make_shared<PerLevelPointLabelComponents>(rig().engine.get(), &rig().view,
                                                                            rig().group.get(), record);
            }
            components->initialize();
            benchmark::DoNotOptimize(components->getLabel().get());
            components->release();
        }
    }
    state.SetItemsProcessed(state.iterations() * kPois);
}
BENCHMARK(BM_PoiComponentsBuild)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

// The peer: the label builder alone on the same records, one drawn label per
// entry.
void BM_PoiBuilderAlone(benchmark::State& state) {
    auto const records = rig().records(levelsOf(state.range(0)));
    auto const* const style = records.front().style->getStyle();
    for (auto _ : state) {
        for (auto const& record : records) {
            auto const data = record.toGeometryData();
            for (auto const& entry : style->getDatas()) {
                auto const label = geometry::builder::PointLabelBuilder::BuildLabel(rig().view, data, entry.data);
                benchmark::DoNotOptimize(label.get());
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kPois);
}
BENCHMARK(BM_PoiBuilderAlone)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

// A bound per-level set asked for its drawable label while the level stays.
void BM_PerLevelDrawableLabel(benchmark::State& state) {
    auto const records = rig().records({0, 8, 14});
    PerLevelPointLabelComponents components(rig().engine.get(), &rig().view, rig().group.get(), records.front());
    components.initialize();
    components.enable();
    for (auto _ : state) {
        benchmark::DoNotOptimize(components.getDrawableLabel().get());
    }
    components.release();
}
BENCHMARK(BM_PerLevelDrawableLabel);

// The floor: the level looked up in the same table by a bare indexed read.
void BM_LevelTableRead(benchmark::State& state) {
    auto const records = rig().records({0, 8, 14});
    auto const& indices = records.front().style->getStyle()->getIndices();
    auto& view = rig().view;
    for (auto _ : state) {
        int const level = view.getSceneManager()->getTerrain()->getTileSystem()->getCurrentLevel();
        benchmark::DoNotOptimize(indices[static_cast<std::size_t>(level)]);
    }
}
BENCHMARK(BM_LevelTableRead);

constexpr int kLayerPois = 10000;

// A layer of shown POIs, built and enabled as the layer's completion does;
// icons only: the hand-over never looks at the look.
struct LayerRig {
    LayerRig() {
        app::api::label::LabelGroupData data;
        data.id = "layer-bench";
        group = std::make_shared<app::api::label::LabelGroup>(rig().engine.get(), &rig().view, data);
        group->initialize();
        auto const style = rig().style({0});
        for (int i = 0; i < kLayerPois; ++i) {
            app::api::label::PointLabelData poi;
            poi.id = "poi-" + std::to_string(i);
            poi.style = style;
            poi.position = {double(i % 100) * 10.0, double(i / 100) * 10.0, 0.0};
            group->addLabel(poi, nullptr);
        }
        for (auto const& [id, label] : group->getPointLabels()) {
            label->initialize();
            label->enable();
            label->show();
            drawn.push_back(label->getComponents()->getDrawableLabel());
        }
    }
    ~LayerRig() { group->release(); }

    std::shared_ptr<app::api::label::LabelGroup> group;
    std::vector<std::shared_ptr<geometry::label::IPointLabel>> drawn;
};

LayerRig& layerRig() {
    static LayerRig instance;
    return instance;
}

// One frame's hand-over of the layer: every POI checks shown, enabled and
// level, then goes to the policy.
void BM_LayerHandOver(benchmark::State& state) {
    auto& layer = layerRig();
    auto* const policy = layer.group->getInternalPolicy();
    for (auto _ : state) {
        policy->clearAllLabels();
        layer.group->extractVisibleLables(nullptr);
    }
    auto const* const handed = dynamic_cast<geometry::label::policy::LabelPolicy const*>(policy);
    if (handed == nullptr || handed->getLabels().size() != static_cast<std::size_t>(kLayerPois)) {
        state.SkipWithError("not every POI was handed over");
    }
    state.SetItemsProcessed(state.iterations() * kLayerPois);
}
BENCHMARK(BM_LayerHandOver)->Unit(benchmark::kMicrosecond);

// The floor: the same drawn labels handed straight to the same policy.
void BM_LabelsStraightToPolicy(benchmark::State& state) {
    auto& layer = layerRig();
    auto* const policy = layer.group->getInternalPolicy();
    for (auto _ : state) {
        policy->clearAllLabels();
        for (auto const& label : layer.drawn) {
            policy->addLabel(label);
        }
    }
    state.SetItemsProcessed(state.iterations() * kLayerPois);
}
BENCHMARK(BM_LabelsStraightToPolicy)->Unit(benchmark::kMicrosecond);

}  // namespace
