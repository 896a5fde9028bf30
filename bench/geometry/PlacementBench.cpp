#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point.hpp>
#include <boost/geometry/index/rtree.hpp>

#include "geometry/PlacementTestSupport.h"
#include "varmo/geometry/label/policy/LabelPolicy.h"
#include "varmo/geometry/label/policy/ReferenceData.h"
#include "varmo/geometry/label/policy/collection/CollectorParam.h"
#include "varmo/geometry/label/policy/collection/ILabelCollector.h"
#include "varmo/geometry/label/policy/deployment/ILabelDeployer.h"

// Counts heap allocations, so the placement frame can be shown to allocate
// nothing once it has run.
namespace {
std::atomic<long long> gAllocations{0};
}  // namespace

void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
// The replaced new above takes its blocks from malloc, so free is the match;
// the compiler cannot see that through the replacement.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using namespace varmo;
using geometry::label::policy::LabelPolicy;
using geometry::style::LayoutType;
using physics::label::ILabel;
using physics::label::policy::PolicyData;
using test::placement::Box;
using test::placement::BoxLabel;
using test::placement::PlacementView;

constexpr int kWidth = 1080;
constexpr int kHeight = 1920;
constexpr int kPolicies = 3;

// Icon boxes of 10 to 200 px anywhere in the view, each with a text box of
// the same height to its right; one layout, so every label is one icon test
// and at most one text test, as in the references.
struct Boxes {
    std::vector<Box> icons;
    std::vector<Box> texts;
    // The order in which placement meets the boxes: the labels of the first
    // policy (every third), then of the second, then of the third.
    std::vector<std::size_t> order;

    explicit Boxes(int count) {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> size(10.0f, 200.0f);
        std::uniform_real_distribution<float> x(0.0f, kWidth - 200.0f);
        std::uniform_real_distribution<float> y(0.0f, kHeight - 200.0f);
        for (int i = 0; i < count; ++i) {
            float const px = x(random);
            float const py = y(random);
            float const w = size(random);
            float const h = size(random);
            icons.push_back(test::placement::box(px, py, w * 0.3f, h));
            texts.push_back(test::placement::box(px + w * 0.3f, py, w * 0.7f, h));
        }
        for (int p = 0; p < kPolicies; ++p) {
            for (int i = p; i < count; i += kPolicies) {
                order.push_back(static_cast<std::size_t>(i));
            }
        }
    }
};

struct PlacementScene {
    PlacementView pv{kWidth, kHeight};
    Boxes boxes;
    std::vector<std::unique_ptr<BoxLabel>> labels;
    std::vector<std::unique_ptr<LabelPolicy>> policies;
    std::vector<std::vector<ILabel*>> handed;
    geometry::label::policy::collection::CollectorParam param;

    PlacementScene(int count, int unit) : boxes(count) {
        auto const image = std::make_shared<image::ImageData>(1u, 1u, image::PixelFormat::RGBA8888);
        handed.resize(kPolicies);
        for (int p = 0; p < kPolicies; ++p) {
            PolicyData data;
            data.name = "policy-" + std::to_string(p);
            data.competitionType = 1;
            data.competitionUnit = unit;
            policies.push_back(std::make_unique<LabelPolicy>(&pv.view, data));
            policies.back()->setReferenceData({&pv.info});
        }
        for (int i = 0; i < count; ++i) {
            labels.push_back(std::make_unique<BoxLabel>(boxes.icons[static_cast<std::size_t>(i)]));
            auto& label = *labels.back();
            label.label->setScore(count - i);
            label.label->setScreenPosition(boxes.icons[static_cast<std::size_t>(i)].min);
            label.label->text.setImages({image});
            label.label->text.setLayouts({LayoutType::Right}, LayoutType::Right);
            auto* chunk = label.textChunk.get();
            Box const text = boxes.texts[static_cast<std::size_t>(i)];
            label.label->text.onMakeBound = [chunk, text](LayoutType) {
                chunk->setLabelBound(text);
                chunk->setCompetitionBound(text);
            };
            handed[static_cast<std::size_t>(i % kPolicies)].push_back(label.get());
        }
        param.viewMin = Vector2f(-50, -50);
        param.viewMax = Vector2f(kWidth + 50, kHeight + 50);
    }

    using Vector2f = math::algebra::Vector2T<float, float>;

    // Collect, sort and deploy every policy; returns the icons placed.
    std::size_t frame() {
        pv.newFrame();
        std::size_t placed = 0;
        for (std::size_t p = 0; p < policies.size(); ++p) {
            auto& policy = *policies[p];
            policy.reset();
            policy.addLabels(handed[p].cbegin(), handed[p].cend());
            policy.collect(param);
            policy.getCollector()->sort();
            policy.deploy();
            placed += policy.getDeployer()->getIconRenderableLabels().size();
        }
        return placed;
    }
};

void BM_Placement(benchmark::State& state) {
    PlacementScene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // Labels shown in one frame hold their place more easily in the next, so
    // the placed set settles over a few frames; the lists reach their final
    // capacity with it.
    std::size_t placed = 0;
    for (int i = 0; i < 20; ++i) {
        placed = scene.frame();
    }
    long long const before = gAllocations.load();
    long long frames = 0;
    for (auto _ : state) {
        placed = scene.frame();
        benchmark::DoNotOptimize(placed);
        ++frames;
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(gAllocations.load() - before) / static_cast<double>(std::max(frames, 1LL));
    state.counters["placed"] = static_cast<double>(placed);
}
BENCHMARK(BM_Placement)
    ->ArgNames({"labels", "unit"})
    ->ArgsProduct({{1000, 2000, 5000, 20000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

bool meets(Box const& a, Box const& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}

// The same greedy pass, icon and text as one unit, against every box placed
// so far.
void BM_NaiveGreedy(benchmark::State& state) {
    Boxes const boxes(static_cast<int>(state.range(0)));
    std::vector<Box> placed;
    for (auto _ : state) {
        placed.clear();
        for (std::size_t const i : boxes.order) {
            auto const blocks = [&](Box const& b) {
                return std::any_of(placed.begin(), placed.end(), [&](Box const& p) { return meets(p, b); });
            };
            if (!blocks(boxes.icons[i]) && !blocks(boxes.texts[i])) {
                placed.push_back(boxes.icons[i]);
                placed.push_back(boxes.texts[i]);
            }
        }
        benchmark::DoNotOptimize(placed.data());
    }
    state.counters["placed"] = static_cast<double>(placed.size() / 2);
}
BENCHMARK(BM_NaiveGreedy)->ArgName("labels")->Arg(1000)->Arg(2000)->Arg(5000)->Arg(20000)->Unit(
    benchmark::kMicrosecond);

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using RPoint = bg::model::point<float, 2, bg::cs::cartesian>;
using RBox = bg::model::box<RPoint>;

RBox toR(Box const& b) {
    return RBox(RPoint(b.min.x, b.min.y), RPoint(b.max.x, b.max.y));
}

// The same greedy pass over an R-tree: query the icon and text boxes, insert
// both when neither meets a placed box (boundaries count, as above).
void BM_RTreeGreedy(benchmark::State& state) {
    Boxes const boxes(static_cast<int>(state.range(0)));
    bgi::rtree<RBox, bgi::quadratic<16>> tree;
    std::size_t placed = 0;
    long long const before = gAllocations.load();
    long long frames = 0;
    for (auto _ : state) {
        tree.clear();
        placed = 0;
        for (std::size_t const i : boxes.order) {
            RBox const icon = toR(boxes.icons[i]);
            RBox const text = toR(boxes.texts[i]);
            if (tree.qbegin(bgi::intersects(icon)) != tree.qend() ||
                tree.qbegin(bgi::intersects(text)) != tree.qend()) {
                continue;
            }
            tree.insert(icon);
            tree.insert(text);
            ++placed;
        }
        benchmark::DoNotOptimize(placed);
        ++frames;
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(gAllocations.load() - before) / static_cast<double>(std::max(frames, 1LL));
    state.counters["placed"] = static_cast<double>(placed);
}
BENCHMARK(BM_RTreeGreedy)->ArgName("labels")->Arg(1000)->Arg(2000)->Arg(5000)->Arg(20000)->Unit(
    benchmark::kMicrosecond);

}  // namespace
