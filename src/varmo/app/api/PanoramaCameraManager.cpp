/*
 * Moves a panorama camera, either directly with a jump or by keys that an animator plays. A move
 * request turns its target into one key and start() plays it; a queued request made during an
 * animation waits in _pending until the end-of-animation handler turns it into the next key.
 * _keyCount follows the keys handed to the animator and decides whether it may start, so code that
 * adds or clears keys must update it too.
 */
#include "varmo/app/api/PanoramaCameraManager.h"

#include "varmo/app/api/controller/CommonSphereNodeControlFunc.h"
#include "varmo/app/api/controller/KeyTransform.h"
#include "varmo/app/api/controller/TransformAnimator.h"
#include "varmo/app/event/IAppEventManager.h"
#include "varmo/app/event/PanoramaApplicationEventManager.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"

namespace varmo::app::api {

namespace {

using controller::CommonSphereNodeControlFunc;
using controller::InterpolationType;
using math::interpolation::InterpolationMethod;

}  // namespace

PanoramaCameraManager::PanoramaCameraManager(IAppEngine* engine, view::IRenderView* view, bool stopOnGesture)
    : CameraManagerBase(engine, view, GetName(), stopOnGesture) {}

PanoramaCameraManager::~PanoramaCameraManager() = default;

std::string const& PanoramaCameraManager::GetName() {
    static std::string const& name = *new std::string("panorama_camera_manager");
    return name;
}

std::shared_ptr<PanoramaCameraManager> PanoramaCameraManager::Get(IAppEngine* engine, view::IRenderView* view) {
    return GetApiManager<PanoramaCameraManager>(engine, view);
}

void PanoramaCameraManager::_doInitialize() {
    _started = false;
    _initializeCamera(event::PanoramaAppEventCategoryCamera);
}

void PanoramaCameraManager::_doRelease() {
    if (_animator) {
        _animator->clearConstraintor();
    }
    _releaseCamera();
    _keyCount = 0;
}

void PanoramaCameraManager::_clearKeys() {
    _animator->clearKeyTransform();
    _keyCount = 0;
}

void PanoramaCameraManager::start() {
    if (!_enabled || _started || !_animator || _keyCount == 0) {
        return;
    }
    _play();
}

void PanoramaCameraManager::stop() {
    // When nothing was started, keys added by a request that has not been played yet keep their
    // count, and a later start() can still play them.
    if (!_started) {
        return;
    }
    _halt();
    _pending.clear();
    _keyCount = 0;
}

void PanoramaCameraManager::_doMoveAt(Vector3 const& position, Quaternion const& orientation, unsigned durationMs) {
    auto const camera = _camera();
    if (!_animator || !camera) {
        return;
    }
    auto key = std::make_shared<controller::KeyTransform>();
    key->setPosition(position);
    key->setOrientation(orientation);
    key->setDuration(InterpolationType::All, durationMs);
    key->setInterpolationMethod(InterpolationType::All, InterpolationMethod::Linear);
    key->setNode(camera);
    _animator->addKeyTransform(key);
    // Counted only after the animator has the key: the early return above leaves the count alone,
    // so start() does not run an animator without keys.
    ++_keyCount;
}

void PanoramaCameraManager::moveAt(Vector3 const& position, EulerAngle const& angles, unsigned durationMs, bool,
                                   bool queue) {
    // With queue set but nothing running, the request falls through and adds its key at once,
    // without a disable() first.
    if (queue && _animatorRunning()) {
        _pending.push_back({position, angles, durationMs});
        return;
    }
    // disable() reaches stop(), which empties the queue and zeroes the key count of a running
    // animation. It has to come before _doMoveAt(), or the new key would be forgotten and start()
    // would refuse to play it.
    if (!queue) {
        disable();
    }
    _dispatch(_beginEvent);
    _doMoveAt(position, angles.toQuaternion(), durationMs);
    enable();
}

void PanoramaCameraManager::moveAt(Vector3 const& position, Quaternion const& orientation, unsigned durationMs,
                                   bool ignored, bool queue) {
    // Goes through Euler angles because a pending move stores those, so both overloads share one
    // path.
    moveAt(position, CommonSphereNodeControlFunc::GetEulerAngle(orientation), durationMs, ignored, queue);
}

void PanoramaCameraManager::rotateAt(EulerAngle const& angles, double /*distance*/, unsigned durationMs, bool queue) {
    // The panorama camera stays at the sphere's centre: a rotation turns it
    // where it stands.
    if (queue && _animatorRunning()) {
        // The position stays empty because a move queued earlier may still shift the camera; it is
        // read when this turn comes up.
        _pending.push_back({std::nullopt, angles, durationMs});
        return;
    }
    if (!queue) {
        disable();
    }
    _dispatch(_beginEvent);
    auto const camera = _camera();
    if (camera) {
        _doMoveAt(camera->getAbsolutePosition(), CommonSphereNodeControlFunc::GetQuaternion(angles), durationMs);
    }
    enable();
}

void PanoramaCameraManager::jumpAt(Vector3 const& position, Quaternion const& orientation) {
    // Ends a running animation first, which would otherwise go on moving the camera away from the
    // target. The begin and end events then follow each other directly, as a jump has no duration.
    disable();
    _dispatch(_beginEvent);
    if (auto const camera = _camera()) {
        camera->setPosition(position);
        camera->setOrientation(orientation);
        camera->updateTransform();
    }
    _dispatch(_endEvent);
}

void PanoramaCameraManager::getBackNorth() {
    auto const camera = _camera();
    if (!camera) {
        return;
    }
    if (!camera->isTilt()) {
        rotateAt(EulerAngle(0.0, 0.0, 0.0), 0.0, 0, false);
        return;
    }
    // The angles come back as (0, tilt, heading), the layout the camera's own
    // Euler angles use: the heading goes to north, the tilt stays.
    EulerAngle angles = CommonSphereNodeControlFunc::GetEulerAngle(camera->getAbsoluteOrientation());
    // For example (0, 0.4, 1.2) becomes (0, 0.4, 0). The turn is a key of zero duration that
    // replaces a running animation.
    angles.third = 0.0;
    rotateAt(angles, 0.0, 0, false);
}

void PanoramaCameraManager::setStopOnGesture(bool flag) {
    disable();
    _stopOnGesture = flag;
}

void PanoramaCameraManager::_onBeginCamera(base::event::Event const& event) {
    // The manager announces its own moves with kCameraInterfaceCode; without this test, announcing
    // a move would cancel it.
    if (event.actionType != kCameraInterfaceCode && _enabled) {
        disable();
    }
}

void PanoramaCameraManager::_onEndAnimation(base::event::Event const& /*event*/) {
    if (_pending.empty()) {
        disable();
        return;
    }
    // Copied, since pop_front() destroys the element.
    PendingMove const next = _pending.front();
    _pending.pop_front();
    // The finished key must go before the next one is added, or it would be played again.
    _clearKeys();
    auto const camera = _camera();
    Vector3 const position = next.position ? *next.position : (camera ? camera->getAbsolutePosition() : Vector3());
    _doMoveAt(position, CommonSphereNodeControlFunc::GetQuaternion(next.angles), next.duration);
    if (_keyCount != 0) {
        // Called on the animator itself because start() returns early while _started is set. No
        // begin or end event is sent here between queued moves.
        _animator->start();
    }
}

}  // namespace varmo::app::api
