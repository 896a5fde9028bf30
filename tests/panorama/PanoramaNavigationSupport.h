#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/AppTestSupport.h"
#include "app/api/CameraMoves.h"
#include "support/TestEngine.h"
#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/controller/CommonSphereNodeControlFunc.h"
#include "varmo/app/event/PanoramaApplicationEventManager.h"
#include "varmo/app/input/touch/TouchEventManager.h"
#include "varmo/base/time/Clock.h"
#include "varmo/view/IRenderView.h"

namespace varmo::test::panorama {

using api::CameraMove;
using app::input::touch::GestureType;
using app::input::touch::RecognizerState;

// The camera side of a panorama view on the test engine: the engine hands
// out a real touch event manager for the view, the view manager holds a
// panorama event manager with the camera and panorama categories, and a
// frame runs as the engine's do on the test clock (16 ms, update, post-update,
// then the touch manager's end of reading). Camera moves are recorded.
class PanoramaCameraRig {
public:
    static constexpr auto kFrame = std::chrono::milliseconds(16);

    // Without the manual clock (content and downloads on real time) frames
    // take no time.
    PanoramaCameraRig(view::IRenderView& view, std::string const& directory, bool manualClock = true)
        : engine(directory, directory), _manualClock(manualClock), _view(view) {
        if (_manualClock) {
            base::time::ManualClock::install();
        }
        touch = std::make_shared<app::input::touch::TouchEventManager>(&engine, &view);
        engine.touchEventManager = touch;
        auto madeEvents = std::make_shared<app::event::PanoramaApplicationEventManager>(&engine, &view);
        madeEvents->addEventCategory(app::event::PanoramaAppEventCategoryCamera);
        madeEvents->addEventCategory(app::event::PanoramaAppEventCategoryPanorama);
        events = madeEvents;
        registry->eventManager = events;
        engine.setViewManager(&view, registry);
        camera = events->getEventDispatcher(app::event::PanoramaAppEventCategoryCamera);
        recorder = std::make_unique<api::CameraMoveRecorder>(camera, moves);
    }
    ~PanoramaCameraRig() {
        recorder.reset();
        for (auto const& [name, manager] : registry->managers) {
            manager->release();
        }
        registry->managers.clear();
        engine.setViewManager(&_view, nullptr);
        if (_manualClock) {
            base::time::ManualClock::uninstall();
        }
    }
    PanoramaCameraRig(PanoramaCameraRig const&) = delete;
    PanoramaCameraRig& operator=(PanoramaCameraRig const&) = delete;

    // Registers (which initialises) and enables, as the view configuration
    // does.
    template <class M>
    std::shared_ptr<M> add(std::shared_ptr<M> manager) {
        registry->addApiManager(manager);
        manager->enable();
        return manager;
    }

    void frame() {
        if (_manualClock) {
            base::time::ManualClock::advance(kFrame);
        }
        engine.runFrame();
        engine.dispatch(base::event::Event(&engine, app::IAppEngine::kEventPostUpdate));
        touch->finishRead();
        touch->clearSucceeded();
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            frame();
        }
    }

    // The gestures as the recognisers leave them between frames.
    void beginPan() {
        panTime = 1000.0;
        auto const& r = _view.getViewport().getRectangle();
        touch->initPan(float(r.width) * 0.5f, float(r.height) * 0.5f, panTime);
        touch->setState(GestureType::Pan, RecognizerState::Began);
    }
    void panBy(double dx, double dy) {
        panTime += 16.0;
        touch->addPan(float(dx), float(dy), panTime);
        touch->setState(GestureType::Pan, RecognizerState::Changed);
    }
    void endPan() { touch->setState(GestureType::Pan, RecognizerState::Ended); }
    void beginZoom(float span) {
        touch->initZoom(span, 400.0f, 300.0f);
        touch->setState(GestureType::Zoom, RecognizerState::Began);
    }
    void zoomTo(float span) {
        touch->addZoom(span, 400.0f, 300.0f);
        touch->setState(GestureType::Zoom, RecognizerState::Changed);
    }
    void endZoom() { touch->setState(GestureType::Zoom, RecognizerState::Ended); }
    void doubleTapAt(double x, double y) {
        app::input::touch::TapPoints taps{};
        taps[0].used = taps[1].used = true;
        taps[0].position = taps[1].position = {float(x), float(y)};
        touch->setState(GestureType::OneFingerDoubleTap, RecognizerState::Ended);
        touch->setTapPos(taps, GestureType::OneFingerDoubleTap);
    }

    // Pan and tilt (radians) of the viewport's centre and of a point.
    app::api::controller::CommonSphereNodeControlFunc::EulerAngle centre() const {
        return app::api::controller::CommonSphereNodeControlFunc::GetCameraPanTiltAngle(&_view);
    }
    app::api::controller::CommonSphereNodeControlFunc::EulerAngle at(double x, double y) const {
        return app::api::controller::CommonSphereNodeControlFunc::GetScreenPointPanTiltAngle(&_view, {x, y});
    }

    TestEngine engine;
    std::shared_ptr<appevent::RegistryViewManager> registry = std::make_shared<appevent::RegistryViewManager>();
    std::shared_ptr<app::event::IAppEventManager> events;
    std::shared_ptr<app::input::touch::TouchEventManager> touch;
    std::shared_ptr<base::event::IEventDispatcher> camera;
    std::vector<CameraMove> moves;
    std::unique_ptr<api::CameraMoveRecorder> recorder;
    double panTime = 0.0;

private:
    bool _manualClock;
    view::IRenderView& _view;
};

}  // namespace varmo::test::panorama
