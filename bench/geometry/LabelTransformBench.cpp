/*
 * Times label quad transforms and entrance animations with Google Benchmark. The first two
 * benchmarks feed the same quad, pivot and transform values to PointTransform::apply and to
 * written-out arithmetic, so the gap between them is what the transform object costs. The third
 * steps two shared animators over many labels, each label holding its own transform, and restarts
 * them outside the timed part.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "support/TestLabel.h"
#include "varmo/geometry/label/TransformBase.h"
#include "varmo/geometry/label/transition/LabelTransitions.h"
#include "varmo/scene/node/camera/Camera.h"

namespace {

using namespace varmo::geometry::label;
using Vector2 = TransformBase::Vector2;
using Quaternion = TransformBase::Quaternion;

// Corner 1 lies on the pivot (10, 20), so the written-out arithmetic moves it by the translation
// alone, to (13, 18).
LabelQuad sampleQuad() {
    LabelQuad quad{};
    quad[0].position = Vector2(10, 21);
    quad[1].position = Vector2(10, 20);
    quad[2].position = Vector2(11, 20);
    quad[3].position = Vector2(11, 21);
    return quad;
}

TransformData sampleData(TransformType type, OrientationMethod orientation = OrientationMethod::Screen) {
    TransformData data;
    data.info = {type, orientation};
    data.scale = Vector2(1.5f, 1.25f);
    data.translation = Vector2(3, -2);
    // The sine and cosine of the half angle give a unit quaternion, here a turn of 0.6 radians
    // about z.
    data.rotation = Quaternion(0, 0, std::sin(0.3f), std::cos(0.3f));
    return data;
}

void BM_PointTransformApply(benchmark::State& state) {
    varmo::scene::node::camera::Camera camera;
    // A roll of 0.4 radians, so the camera's rotation is not the identity.
    camera.setOrientation({0, 0, std::sin(0.2), std::cos(0.2)});
    camera.updateTransform();
    PointTransform transform(camera);
    transform.setData(sampleData(static_cast<TransformType>(state.range(0)),
                                  static_cast<OrientationMethod>(state.range(1))));
    LabelQuad quad = sampleQuad();
    Vector2 const pivot(10, 20);
    for (auto _ : state) {
        transform.apply(&quad, pivot);
        benchmark::DoNotOptimize(quad);
        // The quad is transformed in place, so without this reset the transforms would pile up
        // from pass to pass. The hand-written loop pays for the same copy.
        quad = sampleQuad();
    }
}
// Orientation 1 (screen) against the floor; 2 (upright) adds the camera
// roll and the upright test once per quad.
BENCHMARK(BM_PointTransformApply)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {1, 2}})->ArgNames({"type", "orientation"});

// The floor: the scale-rotate-translate arithmetic written out, with the
// quaternion already at hand.
void BM_HandWrittenSRT(benchmark::State& state) {
    TransformData const data = sampleData(TransformType::SRT);
    Quaternion const q = data.rotation;
    LabelQuad quad = sampleQuad();
    Vector2 const pivot(10, 20);
    for (auto _ : state) {
        for (auto& v : quad) {
            // The rotation comes before the scale, and since 1.5 and 1.25 differ, swapping them
            // would change the result.
            v.position = (q * (v.position - pivot)) * data.scale + data.translation + pivot;
        }
        benchmark::DoNotOptimize(quad);
        quad = sampleQuad();
    }
}
BENCHMARK(BM_HandWrittenSRT);

// One frame of entrance updates over 10k labels sharing one fade and one
// scale animator; reported per label.
void BM_EntranceUpdate10k(benchmark::State& state) {
    constexpr int kLabels = 10000;
    varmo::scene::node::camera::Camera camera;
    camera.updateTransform();
    std::vector<std::unique_ptr<varmo::test::TestLabel>> labels;
    std::vector<std::shared_ptr<PointTransform>> transforms;
    transition::FadeInTextAnimator fade;
    transition::ScaleUpIconAnimator scale;
    for (int i = 0; i < kLabels; ++i) {
        labels.push_back(std::make_unique<varmo::test::TestLabel>());
        transforms.push_back(std::make_shared<PointTransform>(camera));
        labels.back()->icon.realTransform = transforms.back();
    }
    auto restart = [&] {
        for (auto& label : labels) {
            fade.initializeLabel(label.get(), *label);
            scale.initializeLabel(label.get(), *label);
        }
    };
    restart();
    int frames = 0;
    for (auto _ : state) {
        for (auto& label : labels) {
            fade.update(label.get(), 1.0f / 60.0f);
            scale.update(label.get(), 1.0f / 60.0f);
        }
        // Ten frames of 1/60 s advance the animations by about 0.17 s.
        if (++frames == 10) {  // keep the animations running
            state.PauseTiming();
            restart();
            frames = 0;
            state.ResumeTiming();
        }
    }
    // One item is one label with both its fade and its scale update.
    state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_EntranceUpdate10k);

}  // namespace
