// The info-window layer's per-frame work: 1000 shown info windows brought to
// the camera by `onPreDraw`, beside its floor: the same double-precision
// matrix chain (model less reference centre, view, projection, narrowed to
// float) over the same renderables' model transforms, results kept in a
// plain array. OpenGL ES on Mesa; compare the time against a 60 Hz frame
// (16.7 ms).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/gui/GuiBenchWorld.h"
#include "varmo/app/api/gui/CustomSprite.h"
#include "varmo/app/api/gui/GuiLayers.h"
#include "varmo/app/api/gui/InfoWindow.h"
#include "varmo/app/api/gui/builder/GuiComponentData.h"
#include "varmo/base/event/Event.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/image/Color.h"
#include "varmo/image/ImageData.h"
#include "varmo/math/algebra/Matrix4T.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/mesh/IMesh.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/node/shape/IShape.h"

namespace {

using namespace varmo;
namespace gui = app::api::gui;
using Matrix4d = math::algebra::Matrix4T<double, double>;
using Matrix4f = math::algebra::Matrix4T<float, float>;

// Times the info-window layer's `onPreDraw`, and separately the bare matrix products for the same
// renderables. Both benchmarks take their windows from `windowsWorld`, which builds them on first
// use and keeps them for the whole process, so whichever runs first pays for the setup outside its
// timed loop. The renderable count is reported by both, to show that they cover the same amount of
// work.
constexpr int kWindows = 1000;

// 1000 shown windows spread over the view's ground, made once per process.
struct WindowsWorld {
    std::shared_ptr<gui::InfoWindowLayer> layer;
    // Borrowed from the windows' meshes: removing a window or rebuilding its meshes after setup
    // would leave these dangling.
    std::vector<graphics::renderable::IRenderable*> renderables;
};

// Returns null once the shared world has marked the benchmark as skipped. That check comes before
// the static below, so nothing is built without a device.
WindowsWorld* windowsWorld(benchmark::State& state) {
    auto* w = bench::gui::guiBenchWorld(state);
    if (w == nullptr) {
        return nullptr;
    }
    static WindowsWorld* made = [w] {
        auto* world = new WindowsWorld;
        world->layer = std::make_shared<gui::InfoWindowLayer>(nullptr, w->view.get(),
                                                              gui::GuiLayerData{"bench_windows", 1000}, nullptr);
        world->layer->initialize();
        world->layer->enable();
        // One body and one image serve all the windows.
        auto body = std::make_shared<gui::builder::BitmapData>();
        body->image = std::make_shared<image::ImageData>(24, 16, image::PixelFormat::RGBA8888);
        body->image->fillColor(image::Color(0x3070A0FFu));
        for (int k = 0; k < kWindows; ++k) {
            gui::InfoWindowData data;
            data.id = "iw_" + std::to_string(k);
            data.body = body;
            // A grid of 40 columns and 25 rows, 25 units apart: window 41 lands at (25, 25) and
            // window 999 at (975, 600).
            data.position = {static_cast<double>((k % 40) * 25), static_cast<double>((k / 40) * 25), 0.0};
            auto const window = std::static_pointer_cast<gui::InfoWindow>(world->layer->addInfoWindow(data));
            window->show();
            // Collects every renderable of every mesh, so the total follows the shape of a window
            // and need not equal the number of windows.
            for (auto const& mesh : window->getShape()->getMeshes()) {
                for (auto const& renderable : mesh->getRenderables()) {
                    world->renderables.push_back(renderable.get());
                }
            }
        }
        return world;
    }();
    return made;
}

void BM_InfoWindowLayerPreDraw1000(benchmark::State& state) {
    auto* world = windowsWorld(state);
    if (world == nullptr) {
        return;
    }
    base::event::Event const event;
    for (auto _ : state) {
        world->layer->onPreDraw(event);
    }
    state.counters["renderables"] = static_cast<double>(world->renderables.size());
}
BENCHMARK(BM_InfoWindowLayerPreDraw1000)->Unit(benchmark::kMicrosecond);

void BM_BareMatrixChains1000(benchmark::State& state) {
    auto* world = windowsWorld(state);
    if (world == nullptr) {
        return;
    }
    auto* view = bench::gui::guiBenchWorld(state)->view.get();
    // The matrices, the centre and the model transforms are copied before the loop, which leaves
    // only arithmetic to be timed. The copies stay correct because nothing here moves the camera
    // or the windows.
    Matrix4d const projection = view->getSceneManager()->getCamera()->getLense()->getProjectionTransform();
    Matrix4d const reference = view->getReferenceViewMatrix();
    auto const centre = view->getReferenceCenter();
    std::vector<Matrix4d> models;
    for (auto* renderable : world->renderables) {
        models.push_back(renderable->getModelTransform());
    }
    std::vector<Matrix4f> out(models.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < models.size(); ++i) {
            Matrix4d model = models[i];
            // Elements 12 to 14 hold the translation. The centre is subtracted in double, before
            // narrowing: an x of 13500000.25 with a centre at 13500000 leaves 0.25, whereas a
            // float of that size can only step by 1.
            model.m[12] -= centre.x;
            model.m[13] -= centre.y;
            model.m[14] -= centre.z;
            // The model goes through the view first and the projection second, two full products
            // per renderable.
            Matrix4d const clip = projection * (reference * model);
            for (int k = 0; k < 16; ++k) {
                out[i].m[k] = static_cast<float>(clip.m[k]);
            }
        }
        // Together these two calls make the compiler treat the array as read, so the stores into
        // it cannot be removed.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["renderables"] = static_cast<double>(models.size());
}
BENCHMARK(BM_BareMatrixChains1000)->Unit(benchmark::kMicrosecond);

}  // namespace
