// The collision tests that run per mesh and per label every frame: a bound's
// frustum test through the volume interface beside the math library's test
// on the same boxes, and label competition for 20-glyph labels. The per_test
// counter is the time of a single call.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "support/TestLabel.h"
#include "varmo/math/MathConstants.h"
#include "varmo/math/intersection/IntersectionT.h"
#include "varmo/physics/bound/AxisAlignedBoundingBox.h"
#include "varmo/physics/bound/PolylineLabelBound.h"
#include "varmo/physics/chunk/PointLabelChunkBase.h"
#include "varmo/physics/chunk/PolylineLabelChunk.h"

namespace {

using namespace varmo::math;
using namespace varmo::math::algebra;
using varmo::physics::bound::AxisAlignedBoundingBox;
using varmo::physics::bound::IBoundingVolume;
using varmo::physics::bound::PolylineBound;
using varmo::physics::bound::PolylineLabelBound;
using varmo::physics::chunk::ILabelChunk;
using varmo::physics::chunk::PointLabelIconChunk;
using varmo::physics::chunk::PointLabelTextChunk;
using varmo::physics::chunk::PolylineLabelChunk;

using V3 = Vector3T<double, double>;
using Box2 = primitive::AxisAlignedBox2T<float, float>;
using Frustum = primitive::FrustumT<double, double>;

constexpr int kCount = 1024;
constexpr int kGlyphs = 20;

void setPerTest(benchmark::State& state, int perIteration) {
    state.SetItemsProcessed(state.iterations() * perIteration);
    state.counters["per_test"] = benchmark::Counter(
        double(state.iterations()) * perIteration, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A camera over a field of boxes, about half of them in view.
struct Field {
    Frustum frustum;
    std::vector<std::shared_ptr<IBoundingVolume>> volumes;
    std::vector<primitive::AxisAlignedBoxT<double, double>> boxes;

    Field() {
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        using M4 = Matrix4T<double, double>;
        M4 projection;
        M4::BuildPerspectiveProjection(&projection, 60 * DegToRad, 1.5, 1.0, 2000.0);
        M4 view;
        M4::BuildInverseTransform(&view, V3(0, 0, 800), QuaternionT<double, double>::Identity(), V3(1, 1, 1));
        frustum.makeFrustumPlane(projection * view);
        for (int i = 0; i < kCount; ++i) {
            V3 const c(unit(rng) * 800, unit(rng) * 800, unit(rng) * 300);
            V3 const h(20 + 15 * unit(rng), 20 + 15 * unit(rng), 20 + 15 * unit(rng));
            auto volume = std::make_shared<AxisAlignedBoundingBox>();
            volume->fromExtremes(c - h, c + h);
            boxes.push_back(volume->getBox());
            volumes.push_back(std::move(volume));
        }
    }
};

Field const& field() {
    static Field const f;
    return f;
}

void BM_BoundIsInFrustum(benchmark::State& state) {
    Field const& f = field();
    for (auto _ : state) {
        int visible = 0;
        for (auto const& volume : f.volumes) {
            visible += volume->isInFrustum(f.frustum) ? 1 : 0;
        }
        benchmark::DoNotOptimize(visible);
    }
    setPerTest(state, kCount);
}
BENCHMARK(BM_BoundIsInFrustum);

// The reference: the same boxes, the same test, called directly.
void BM_MathFrustumBoxTest(benchmark::State& state) {
    Field const& f = field();
    using X = intersection::IntersectionT<double, double>;
    for (auto _ : state) {
        int visible = 0;
        for (auto const& box : f.boxes) {
            visible += X::Intersect(f.frustum, box) ? 1 : 0;
        }
        benchmark::DoNotOptimize(visible);
    }
    setPerTest(state, kCount);
}
BENCHMARK(BM_MathFrustumBoxTest);

// Glyph boxes along a slanted line starting at (x, y).
PolylineBound glyphLine(float x, float y, float rise) {
    PolylineBound line;
    for (int i = 0; i < kGlyphs; ++i) {
        Box2 glyph(x + 9.0f * i, y + rise * i, x + 9.0f * i + 8.0f, y + rise * i + 12.0f);
        line.box.expand(glyph);
        line.boxes.push_back(glyph);
    }
    return line;
}

std::shared_ptr<PolylineLabelChunk> lineChunk(PolylineBound const& bound) {
    auto chunk = std::make_shared<PolylineLabelChunk>();
    chunk->getPolylineLabelBound().getPolylineBound() = bound;
    chunk->getPolylineCompetitionBound().getPolylineBound() = bound;
    return chunk;
}

// Two parallel lines whose overall boxes overlap but whose glyphs never do:
// every pair is compared before the answer.
void BM_PolylineBoundCompete_Miss(benchmark::State& state) {
    PolylineLabelBound first;
    first.getPolylineBound() = glyphLine(0, 0, 4);
    PolylineLabelBound second;
    second.getPolylineBound() = glyphLine(0, 14, 4);
    for (auto _ : state) {
        benchmark::DoNotOptimize(first.compete(second));
    }
    setPerTest(state, 1);
}
BENCHMARK(BM_PolylineBoundCompete_Miss);

// Crossing lines that meet near their middles.
void BM_PolylineBoundCompete_Hit(benchmark::State& state) {
    PolylineLabelBound first;
    first.getPolylineBound() = glyphLine(0, 0, 4);
    PolylineLabelBound second;
    second.getPolylineBound() = glyphLine(0, 80, -4);
    for (auto _ : state) {
        benchmark::DoNotOptimize(first.compete(second));
    }
    setPerTest(state, 1);
}
BENCHMARK(BM_PolylineBoundCompete_Hit);

// A point icon against a point text, and against a 20-glyph line label it
// lies beside (inside the overall box, clear of every glyph).
void BM_PointChunkCompete(benchmark::State& state) {
    varmo::test::TestLabel a(varmo::physics::label::LabelData{}, 0.95f);
    varmo::test::TestLabel b;
    PointLabelIconChunk icon;
    icon.setLabel(&a);
    icon.setLabelBound(Box2(80, -20, 104, 4));
    icon.setCompetitionBound(Box2(80, -20, 104, 4));
    PointLabelTextChunk text;
    text.setLabel(&b);
    text.setLabelBound(Box2(100, 0, 160, 20));
    text.setCompetitionBound(Box2(100, 0, 160, 20));
    auto const line = lineChunk(glyphLine(0, 0, 1));
    ILabelChunk const* const others[] = {&text, line.get()};
    ILabelChunk const& other = *others[state.range(0)];
    for (auto _ : state) {
        benchmark::DoNotOptimize(icon.compete(other));
    }
    setPerTest(state, 1);
}
BENCHMARK(BM_PointChunkCompete)->Arg(0)->Arg(1)->ArgName("line_label");

}  // namespace
