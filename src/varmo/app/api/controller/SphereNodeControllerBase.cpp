#include "varmo/app/api/controller/SphereNodeControllerBase.h"

#include <utility>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/animation/PanoramaConstraintorFunc.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"

namespace varmo::app::api::controller {

SphereNodeControllerBase::SphereNodeControllerBase(IAppEngine* engine, view::IRenderView* view,
                                                   input::touch::GestureType gesture, std::string name)
    : NodeControllerUiBase(engine, view, std::move(name)), CameraControllerState(gesture) {}

SphereNodeControllerBase::~SphereNodeControllerBase() {
    // Dropped without release: the engine must not call into a destroyed
    // controller. The hooks of the derived classes are gone by now.
    if (_engine != nullptr) {
        if (_enabled) {
            _engine->removeEventListener(IAppEngine::kEventPostUpdate, _updateListener);
        }
        if (_busy) {
            _engine->removeEventListener(IAppEngine::kEventUpdate, _accelationListener);
        }
    }
}

void SphereNodeControllerBase::_doInitialize() {
    _updateListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const& event) { onUpdate(event); });
    _accelationListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const& event) { onAccelationUpdate(event); });
    _touchEventManager = _engine->getTouchEventManager(_renderView);
}

void SphereNodeControllerBase::_doEnable() {
    stopAccelation();
    _engine->addEventListener(IAppEngine::kEventPostUpdate, _updateListener);
    auto const& scene = _renderView->getSceneManager();
    _terrain = scene->getTerrain();
    _camera = scene->getCamera();
    _initCenterPosition();
    _engine->needDrawing();
}

void SphereNodeControllerBase::_doDisable() {
    stopAccelation();
    _engine->removeEventListener(IAppEngine::kEventPostUpdate, _updateListener);
}

void SphereNodeControllerBase::onUpdate(base::event::Event const& /*event*/) {
    if (_renderView != nullptr && _renderView->isValid() && _touchEventManager) {
        _doUpdate();
    }
}

void SphereNodeControllerBase::onAccelationUpdate(base::event::Event const& /*event*/) {
    // A run stopped earlier in this frame's update may still be called by
    // it: its end has been announced already.
    if (!_busy || _renderView == nullptr || !_renderView->isValid()) {
        return;
    }
    _doUpdateAccelation();
    if (!_busy) {
        stop();
    }
}

void SphereNodeControllerBase::startAccelation() {
    if (_busy || !_doStartAccelation()) {
        return;
    }
    _engine->addEventListener(IAppEngine::kEventUpdate, _accelationListener);
    _busy = true;
    _timer.start();
    // The first step belongs to the frame in which the gesture ended.
    _doUpdateAccelation();
}

void SphereNodeControllerBase::stopAccelation() {
    if (!_busy) {
        return;
    }
    _busy = false;
    _doStopAccelation();
    if (_engine != nullptr) {
        _engine->removeEventListener(IAppEngine::kEventUpdate, _accelationListener);
    }
}

void SphereNodeControllerBase::start() { _sendCameraEvent(kEventMoveStart, _gestureId, _camera); }

void SphereNodeControllerBase::stop() { _sendCameraEvent(kEventMoveEnd, _gestureId, _camera); }

void SphereNodeControllerBase::_correctPosition(Vector3 const& position) {
    if (!_camera) {
        return;
    }
    _camera->setPosition(animation::PanoramaConstraintorFunc::ConstraintMinMaxPosition(_engine, _renderView, position));
    animation::PanoramaConstraintorFunc::ConstraintCameraNearFar(_engine, _renderView, _camera);
    _camera->updateTransform();
}

Vector3 SphereNodeControllerBase::_directionThrough(double x, double y) {
    _renderView->unproject(&_ray, Vector2(x, y));
    return _ray.direction.normalizedCopy();
}

}  // namespace varmo::app::api::controller
