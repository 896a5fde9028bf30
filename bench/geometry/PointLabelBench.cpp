/*
 * Measures what 10,000 point labels cost per frame, against the cost of projecting their positions
 * alone. A Scene lays the labels out as a ground grid under a tilted camera and binds one shared
 * style to them; this setup runs before the timed loop. BM_PointLabelFrame then takes each label
 * through screen position, view test, bounds and vertex writing, while BM_ProjectOnly sends the
 * same positions through the same view. Both report labels per second, so the two rates compare
 * directly.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "support/TestRenderView.h"
#include "varmo/base/container/ByteArray.h"
#include "varmo/geometry/label/PointLabel.h"
#include "varmo/geometry/label/PointLabelStyleResult.h"
#include "varmo/image/ImageData.h"
#include "varmo/physics/label/HeightParam.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"

namespace {

using namespace varmo;
using geometry::label::PointLabel;
using Vector2 = math::algebra::Vector2T<float, float>;
using Vector3d = math::algebra::Vector3T<double, double>;

constexpr int kLabels = 10000;

struct Scene {
    // Declared before the labels, which are constructed from it, so that it is destroyed after
    // them.
    test::TestRenderView view;
    std::vector<std::unique_ptr<PointLabel>> labels;

    Scene() {
        view.setViewport({0, 0, 1280, 720});
        auto& camera = *view.getSceneManager()->getCamera();
        // Half of a 40 degree tilt in radians: 40 * pi / 360 is about 0.349, or 20 degrees. A
        // quaternion takes the sine and cosine of the half angle, here for a turn about the x
        // axis.
        double const half = 40.0 * 3.141592653589793 / 360.0;
        camera.setPosition(Vector3d(0, -800, 1000));
        camera.setOrientation({std::sin(half), 0.0, 0.0, std::cos(half)});
        camera.updateTransform();
        geometry::label::PointLabelStyleResult style;
        style.iconImage = std::make_shared<image::ImageData>(24, 24, image::PixelFormat::RGBA8888);
        style.anchor = Vector2(0.5f, 1.0f);
        style.layouts = {geometry::style::LayoutType::Bottom};
        style.textLines = {{std::make_shared<image::ImageData>(80, 16, image::PixelFormat::RGBA8888), 1.2f}};
        style.padding = 2.0f;
        for (int i = 0; i < kLabels; ++i) {
            labels.push_back(std::make_unique<PointLabel>(view));
            // Rows of 100 labels, 20 units apart; the integer division picks the row. Label 1234
            // is column 34, row 12, at (-320, -260).
            labels.back()->setPosition({static_cast<double>(i % 100) * 20.0 - 1000.0,
                                        static_cast<double>(i / 100) * 20.0 - 500.0});
            labels.back()->bindStyleResult(style, {});
        }
    }
};

// What the collectors, the deployer and the vertex pass do with one shown
// label in a frame.
void BM_PointLabelFrame(benchmark::State& state) {
    Scene scene;
    physics::label::HeightParam const param{1.0, 0.0, 1.0e6};
    base::container::ByteArray bytes(kLabels * 2 * 80);
    Vector2 const viewMin(0, 0);
    Vector2 const viewMax(1280, 720);
    Vector2 const texel(1.0f / 1024, 1.0f / 1024);
    for (auto _ : state) {
        bytes.reset();
        int inView = 0;
        for (auto& label : scene.labels) {
            label->updateScreenPosition(param);
            // The result is only counted: a label outside the view still goes through every step
            // below.
            inView += label->isInViewBound(viewMin, viewMax) ? 1 : 0;
            label->updateViewScale();
            label->getIcon().makeBound();
            label->getIcon().makeCompetitionBound(1.0f);
            // The text bound is made from the icon, so the icon's own bound has to be made first.
            label->getText().makeBound(label->getConstIcon());
            label->getText().makeCompetitionBound(1.0f);
            label->getConstIcon().fillVertices(&bytes, {0, 0}, texel);
            label->getConstText().fillVertices(&bytes, {0, 0}, texel);
        }
        benchmark::DoNotOptimize(inView);
    }
    state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_PointLabelFrame)->Unit(benchmark::kMicrosecond);

// The floor: the same points projected through the view alone.
void BM_ProjectOnly(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        double sum = 0.0;
        for (auto& label : scene.labels) {
            auto const p = label->getPosition();
            sum += scene.view.project(Vector3d(p.x, p.y, 0.0)).x;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_ProjectOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
