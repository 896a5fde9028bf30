// The camera constraints that run after every animator step and controller
// frame, and one animator step with its two constraintors, next to a bare
// getViewPosition of the same view: the ground query under the view centre
// that the position constraint makes and that dominates its cost. On a map
// view built from the sample documents served by nginx over TLS, warmed up
// before any timing. One smooth-pan frame and one pinch frame of the
// gesture controllers are measured beside them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <limits>
#include <memory>
#include <string>

#include "fixtures/MapSample.h"
#include "app/api/SampleMapView.h"
#include "geometry/RatioReporter.h"
#include "support/MapViewHarness.h"
#include "support/NginxServer.h"
#include "varmo/app/api/MapCameraManager.h"
#include "varmo/app/api/controller/ConstraintorFunc.h"
#include "varmo/app/api/controller/KeyTransform.h"
#include "varmo/app/api/controller/NodeConstraintor.h"
#include "varmo/app/api/controller/PanTiltCameraController.h"
#include "varmo/app/api/controller/TransformAnimator.h"
#include "varmo/app/api/controller/ZoomCameraController.h"
#include "varmo/app/input/touch/TouchEventManager.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/view/IRenderView.h"
#include "DataPaths.h"

namespace {

using namespace varmo;
namespace ctl = app::api::controller;

struct World {
    test::NginxServer server;
    test::MapViewHarness harness;
    std::shared_ptr<view::IRenderView> view;
    std::string error;

    World() {
        auto made = bench::MakeSampleMapView(server, harness, "camera-bench", error);
        if (!made) {
            return;
        }
        for (int i = 0; i < 30; ++i) {
            harness.frame();
        }
        view = made;
    }
    bool ready() const { return view != nullptr; }
    app::IAppEngine* engine() { return &harness.engine(); }
    std::shared_ptr<scene::node::camera::ICamera> const& camera() const {
        return view->getSceneManager()->getCamera();
    }

    static World& Get() {
        static World world;
        return world;
    }
};

void BM_BareGetViewPosition(benchmark::State& state) {
    auto& world = World::Get();
    if (!world.ready()) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    auto const centre = world.view->getVirtualViewport().getCenter();
    for (auto _ : state) {
        benchmark::DoNotOptimize(world.view->getViewPosition(centre));
    }
}
BENCHMARK(BM_BareGetViewPosition);

void BM_MinMaxPositionThenNearFar(benchmark::State& state) {
    auto& world = World::Get();
    if (!world.ready()) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    auto const& camera = world.camera();
    auto const position = camera->getAbsolutePosition();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            ctl::ConstraintorFunc::ConstraintMinMaxPosition(world.engine(), world.view.get(), position));
        ctl::ConstraintorFunc::ConstraintCameraNearFar(world.engine(), world.view.get(), camera);
    }
}
BENCHMARK(BM_MinMaxPositionThenNearFar);

// One step of a key that never ends: the key places the camera, both
// constraintors run and the camera rebuilds its transform.
void BM_AnimatorStepWithConstraintors(benchmark::State& state) {
    auto& world = World::Get();
    if (!world.ready()) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    auto const& camera = world.camera();
    ctl::PassiveTransformAnimator animator(world.engine());
    animator.addConstraintor(std::make_shared<ctl::CameraPositionConstraintor>(world.engine(), world.view.get()));
    animator.addConstraintor(std::make_shared<ctl::CameraNearFarConstraintor>(world.engine(), world.view.get()));
    animator.setNode(camera);
    auto key = std::make_shared<ctl::KeyTransform>();
    key->setPosition(camera->getAbsolutePosition());
    key->setOrientation(camera->getAbsoluteOrientation());
    key->setDuration(ctl::InterpolationType::All, std::numeric_limits<unsigned int>::max());
    animator.addKeyTransform(key);
    animator.start();
    for (auto _ : state) {
        animator.update();
    }
    animator.stop();
}
BENCHMARK(BM_AnimatorStepWithConstraintors);

// One frame of a one-finger pan whose finger moves every frame: the
// controller's step, the animator's step and its position constraintor.
void BM_SmoothPanFrame(benchmark::State& state) {
    auto& world = World::Get();
    if (!world.ready()) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    auto const touch = std::dynamic_pointer_cast<app::input::touch::TouchEventManager>(
        world.engine()->getTouchEventManager(world.view.get()));
    auto const centre = world.view->getVirtualViewport().getCenter();
    ctl::SmoothPanCameraController pan(world.engine(), world.view.get());
    pan.initialize();
    double time = 1000.0;
    touch->initPan(float(centre.x), float(centre.y), time);
    pan.enable();
    base::event::Event const update(nullptr, app::IAppEngine::kEventUpdate);
    float step = 1.0f;
    for (auto _ : state) {
        time += 16.0;
        step = -step;
        touch->addPan(step, 0.0f, time);
        pan.onUpdate(update);
    }
    pan.disable();
    pan.release();
    touch->resetAll();
}
BENCHMARK(BM_SmoothPanFrame);

// One frame of a two-finger pinch whose measure changes every frame.
void BM_PinchFrame(benchmark::State& state) {
    auto& world = World::Get();
    if (!world.ready()) {
        state.SkipWithError(world.error.c_str());
        return;
    }
    auto const touch = std::dynamic_pointer_cast<app::input::touch::TouchEventManager>(
        world.engine()->getTouchEventManager(world.view.get()));
    auto const centre = world.view->getVirtualViewport().getCenter();
    ctl::SmoothZoomCameraController zoom(world.engine(), world.view.get());
    zoom.initialize();
    touch->initZoom(300.0f, float(centre.x), float(centre.y));
    zoom.enable();
    base::event::Event const update(nullptr, app::IAppEngine::kEventUpdate);
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        touch->addZoom(wide ? 301.0f : 300.0f, float(centre.x), float(centre.y));
        zoom.onUpdate(update);
    }
    zoom.disable();
    zoom.release();
    touch->resetAll();
}
BENCHMARK(BM_PinchFrame);

}  // namespace

int main(int argc, char** argv) {
    return varmo::bench::runWithRatios(argc, argv,
                                       {{"BM_MinMaxPositionThenNearFar", "BM_BareGetViewPosition"},
                                        {"BM_AnimatorStepWithConstraintors", "BM_BareGetViewPosition"},
                                        {"BM_SmoothPanFrame", "BM_BareGetViewPosition"},
                                        {"BM_PinchFrame", "BM_BareGetViewPosition"}});
}
