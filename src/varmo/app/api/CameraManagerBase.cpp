#include "varmo/app/api/CameraManagerBase.h"

#include <utility>

#include "varmo/app/api/ViewEventDispatcher.h"
#include "varmo/app/api/controller/TransformAnimator.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api {

CameraManagerBase::CameraManagerBase(IAppEngine* engine, view::IRenderView* view, std::string const& name,
                                     bool stopOnGesture)
    : ApiManagerBase<IApiManager>(engine, view, name), _stopOnGesture(stopOnGesture) {
    for (auto [record, type] : {std::pair{&_beginEvent, kEventMoveStart}, std::pair{&_endEvent, kEventMoveEnd}}) {
        record->sender = this;
        record->type = type;
        record->actionType = kCameraInterfaceCode;
    }
}

CameraManagerBase::~CameraManagerBase() {
    if (_animator) {
        _animator->removeEventListener(controller::TransformAnimatorStopped, _endAnimationListener);
        _animator->stop();
    }
    if (_cameraDispatcher && _listeningToGestures) {
        _cameraDispatcher->removeEventListener(kEventMoveStart, _beginCameraListener);
    }
}

void CameraManagerBase::_initializeCamera(std::uint32_t cameraCategory) {
    _animator = std::make_shared<controller::TransformAnimator>(_engine);
    _animator->setNode(_camera());
    _beginCameraListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const& event) { _onBeginCamera(event); });
    _endAnimationListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const& event) { _onEndAnimation(event); });
    _cameraDispatcher = ViewEventDispatcher(_engine, _renderView, cameraCategory);
}

std::shared_ptr<scene::node::camera::ICamera> CameraManagerBase::_camera() const {
    if (_renderView == nullptr || !_renderView->getSceneManager()) {
        return nullptr;
    }
    return _renderView->getSceneManager()->getCamera();
}

bool CameraManagerBase::_animatorRunning() const {
    return _animator && _animator->getStatus() == controller::TransformAnimatorStatusRunning;
}

void CameraManagerBase::_dispatch(event::CameraApplicationEvent& record) {
    if (auto const camera = _camera()) {
        record.setPosition(camera->getAbsolutePosition());
        record.setOrientation(camera->getAbsoluteOrientation());
    }
    if (_cameraDispatcher) {
        _cameraDispatcher->dispatch(record);
    }
}

void CameraManagerBase::_releaseCamera() {
    _animator.reset();
    _beginCameraListener.reset();
    _endAnimationListener.reset();
    _cameraDispatcher.reset();
}

void CameraManagerBase::_play() {
    if (_stopOnGesture && _cameraDispatcher) {
        _cameraDispatcher->addEventListener(kEventMoveStart, _beginCameraListener);
        _listeningToGestures = true;
    }
    _animator->addEventListener(controller::TransformAnimatorStopped, _endAnimationListener);
    _animator->start();
    _started = true;
}

void CameraManagerBase::_halt() {
    _started = false;
    _dispatch(_endEvent);
    if (_listeningToGestures && _cameraDispatcher) {
        _cameraDispatcher->removeEventListener(kEventMoveStart, _beginCameraListener);
    }
    _listeningToGestures = false;
    _animator->removeEventListener(controller::TransformAnimatorStopped, _endAnimationListener);
    _animator->stop();
    _animator->clearKeyTransform();
}

}  // namespace varmo::app::api
