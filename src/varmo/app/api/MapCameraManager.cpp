/*
 * Moves the map camera to a ground point, height and orientation, either at once or through
 * animated key transforms. A request has its tilt clamped and its camera position worked out for
 * the centre of the virtual viewport, then sets the camera or adds keys to the animator. Requests
 * queued during an animation wait in _pending, and _onEndAnimation() starts them one by one from
 * wherever the camera then stands. _notices runs alongside with one flag per animated request,
 * telling whether its end is announced; stop() sends the flags still waiting and discards the
 * pending requests.
 */
#include "varmo/app/api/MapCameraManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "varmo/app/api/MapGlobalAttributeManager.h"
#include "varmo/app/api/controller/CameraControlFunc.h"
#include "varmo/app/api/controller/ConstraintorFunc.h"
#include "varmo/app/api/controller/KeyTransform.h"
#include "varmo/app/api/controller/NodeConstraintor.h"
#include "varmo/app/api/controller/TransformAnimator.h"
#include "varmo/app/api/gui/IInfoWindow.h"
#include "varmo/app/api/label/IPointLabel.h"
#include "varmo/app/event/IAppEventManager.h"
#include "varmo/app/event/MapAppEventManager.h"
#include "varmo/image/ImageData.h"
#include "varmo/math/coords/GeoCoords2.h"
#include "varmo/math/intersection/IntersectionT.h"
#include "varmo/math/primitive/PlaneT.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api {

namespace {

using controller::InterpolationType;
using math::interpolation::InterpolationMethod;
using Plane = math::primitive::PlaneT<double, double>;
using Intersection = math::intersection::IntersectionT<double, double>;

// This is 180 / pi; the Euler angles here are in radians, while the turn durations are reckoned in
// degrees.
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kAngleEpsilon = 1e-7;

// Milliseconds per degree of turn, and the cap of a turn.
constexpr double kMillisecondsPerDegree = 10.0;
// At 10 ms per degree the cap is reached by a turn of 100 degrees.
constexpr double kMaxAngleMilliseconds = 1000.0;
// Milliseconds per viewport diagonal travelled, and the caps, for a mostly
// horizontal move and for one that is mostly a change of height.
constexpr double kMillisecondsPerDiagonal = 200.0;
// At 200 ms per diagonal the cap is reached after 12.5 viewport diagonals.
constexpr double kMaxDistanceMilliseconds = 2500.0;
constexpr double kMillisecondsPerDiagonalRising = 130.0;
// At 130 ms per diagonal the cap is reached after 20 viewport diagonals.
constexpr double kMaxDistanceMillisecondsRising = 2600.0;
// The floor applies to derived move durations only; a duration given by the caller is used as it
// is, and turns have no floor.
constexpr std::uint32_t kMinMoveMilliseconds = 160;
// A flight over the ground takes this share of the duration per leg.
constexpr double kFlightLegShare = 0.6;
// Space kept around a box brought into view, in pixels at density ratio 1.
constexpr float kEnteringMargin = 50.0f;

// The angles are in radians: first is forced to zero for every destination, second is the tilt,
// and third is the turn away from north.
MapCameraManager::EulerAngle const kZeroAngle{0.0, 0.0, 0.0};

// Expects an absolute angle. For example, 45 degrees gives 450 ms, 180 degrees is capped at 1000
// ms, and a negligible angle gives 0.
std::uint32_t angleMilliseconds(double degrees) {
    if (std::abs(degrees) <= kAngleEpsilon) {
        return 0;
    }
    return static_cast<std::uint32_t>(std::min(kMaxAngleMilliseconds, degrees * kMillisecondsPerDegree));
}

}  // namespace

MapCameraManager::MapCameraManager(IAppEngine* engine, view::IRenderView* view, bool stopOnGesture)
    : CameraManagerBase(engine, view, GetName(), stopOnGesture) {
    // The notice carries the same action code that _onBeginCamera() uses to tell this manager's
    // own events from those of others.
    _noticeEvent.sender = this;
    _noticeEvent.type = kEventNotice;
    _noticeEvent.actionType = kCameraInterfaceCode;
}

MapCameraManager::~MapCameraManager() = default;

std::string const& MapCameraManager::GetName() {
    static std::string const& name = *new std::string("map_camera_manager");
    return name;
}

std::shared_ptr<MapCameraManager> MapCameraManager::Get(IAppEngine* engine, view::IRenderView* view) {
    return GetApiManager<MapCameraManager>(engine, view);
}

void MapCameraManager::_doInitialize() {
    // This has to come first, as the animator is used without a null check right below. The two
    // constraintors are the animated counterpart of the position and near/far constraints that
    // jumpAt() applies by hand.
    _initializeCamera(event::AppEventCategoryCamera);
    _animator->addConstraintor(std::make_shared<controller::CameraPositionConstraintor>(_engine, _renderView));
    _animator->addConstraintor(std::make_shared<controller::CameraNearFarConstraintor>(_engine, _renderView));
}

void MapCameraManager::_doRelease() {
    if (_animator) {
        _animator->clearConstraintor();
    }
}

// Takes the widest range the terrain allows; the setters below can only narrow or widen the limits
// within it.
void MapCameraManager::initLevel() {
    auto const& option = _renderView->getSceneManager()->getTerrain()->getOption();
    _cameraMinLevel = option.cameraMinLevel;
    _cameraMaxLevel = option.maxLevel;
}

void MapCameraManager::setCameraMinLevel(int level) {
    auto const& option = _renderView->getSceneManager()->getTerrain()->getOption();
    if (level < option.cameraMinLevel || level > option.maxLevel) {
        return;
    }
    // A level inside the terrain's range but above the current maximum is lowered to it, which
    // keeps minimum <= maximum. With a terrain range of 3 to 20 and a maximum of 15, asking for 18
    // stores 15, while asking for 25 is ignored.
    _cameraMinLevel = std::min(level, _cameraMaxLevel);
}

void MapCameraManager::setCameraMaxLevel(int level) {
    auto const& option = _renderView->getSceneManager()->getTerrain()->getOption();
    if (level < option.cameraMinLevel || level > option.maxLevel) {
        return;
    }
    // The mirror of the minimum: with a minimum of 10, asking for a maximum of 5 stores 10. To
    // move both limits upwards, raise the maximum first, otherwise the new minimum is cut to the
    // old maximum.
    _cameraMaxLevel = std::max(level, _cameraMinLevel);
}

void MapCameraManager::setStopOnGesture(bool stopOnGesture) {
    // Stopping first means that no animation begun under the old setting carries on under the new
    // one.
    stop();
    _stopOnGesture = stopOnGesture;
}

void MapCameraManager::_dispatchNotice() {
    if (_cameraDispatcher) {
        _cameraDispatcher->dispatch(_noticeEvent);
    }
}

MapCameraManager::EulerAngle MapCameraManager::_checkDestOrientation(EulerAngle const& orientation) const {
    EulerAngle clamped = orientation;
    // Without an attribute manager the tilt passes through unclamped. The minimum is checked last,
    // so it wins if the two limits should ever cross.
    if (auto const limits = MapGlobalAttributeManager::Get(_engine, _renderView)) {
        if (clamped.second > limits->getMaxTilt()) {
            clamped.second = limits->getMaxTilt();
        }
        if (limits->getMinTilt() > clamped.second) {
            clamped.second = limits->getMinTilt();
        }
    }
    clamped.first = 0.0;
    return clamped;
}

// Here position.x and position.y name the ground point to look at and position.z the camera
// height. The camera is posed with the wanted orientation, the position that brings that point to
// the centre of the virtual viewport is worked out from this pose, and the old pose is put back.
MapCameraManager::Vector3 MapCameraManager::_getDestPosition(Vector3 const& position,
                                                             EulerAngle const& orientation) const {
    auto const& camera = _camera();
    Vector3 const savedPosition = camera->getAbsolutePosition();
    Quaternion const savedOrientation = camera->getAbsoluteOrientation();
    camera->setPosition(position);
    camera->setOrientation(controller::GetQuaternionRollPitch(orientation));
    camera->updateTransform();
    Vector3 const destination = controller::CorrectPositionFromBasePositionWithZUpPlane(
        _renderView, position, Vector3(position.x, position.y, 0.0), _renderView->getVirtualViewport().getCenter());
    // The transform must be updated again after restoring, or the camera would go on reporting
    // matrices of the trial pose.
    camera->setPosition(savedPosition);
    camera->setOrientation(savedOrientation);
    camera->updateTransform();
    return destination;
}

void MapCameraManager::jumpAt(Vector3 const& position, EulerAngle const& orientation, bool notify) {
    // Ends the running animation and sends its waiting notices before the begin event of this jump
    // goes out.
    stop();
    _dispatch(_beginEvent);
    EulerAngle const clamped = _checkDestOrientation(orientation);
    // The position depends on the tilt, so it is worked out from the clamped orientation and not
    // from the requested one.
    Vector3 const destination = _getDestPosition(position, clamped);
    auto const& camera = _camera();
    camera->setPosition(destination);
    camera->setOrientation(controller::GetQuaternionRollPitch(clamped));
    // No animator runs during a jump, so its constraintors have no part in it and the limits are
    // applied here, before the transform is updated.
    controller::ConstraintorFunc::ConstraintCameraPosition(_engine, _renderView, camera);
    controller::ConstraintorFunc::ConstraintCameraNearFar(_engine, _renderView, camera);
    camera->updateTransform();
    _dispatch(_endEvent);
    if (notify) {
        _dispatchNotice();
    }
}

void MapCameraManager::jumpAt(Vector3 const& position, bool notify) {
    jumpAt(position, EulerAngle(_camera()->getEulerOrientation()), notify);
}

void MapCameraManager::jumpAt(Vector3 const& position, Quaternion const& orientation, bool notify) {
    jumpAt(position, controller::GetEulerAngleRollPitch(orientation), notify);
}

void MapCameraManager::jumpAt(EulerAngle const& orientation, bool notify) {
    EulerAngle const normalized = controller::NormalizeEulerAngle(orientation);
    Vector3 position = _renderView->getViewPosition(_renderView->getVirtualViewport().getCenter());
    // The view position supplies only the ground point at the viewport centre; the height is taken
    // from the camera, so that the jump turns about that point without zooming.
    position.z = _camera()->getAbsolutePosition().z;
    jumpAt(position, normalized, notify);
}

void MapCameraManager::moveAt(Vector3 const& position, EulerAngle const& orientation, std::uint32_t duration,
                              bool autoElevation, bool queue, bool notify) {
    if (!_animationEnabled) {
        // With animation switched off, duration, autoElevation and queue have no effect.
        jumpAt(position, orientation, notify);
        return;
    }
    EulerAngle const target = controller::NormalizeEulerAngle(orientation);
    // Queueing matters only while the animator runs; otherwise the request starts right away. The
    // flag is stored even when notify is false, so that _notices stays in step with the requests.
    if (queue && _animatorRunning()) {
        _pending.push_back({position, Vector3::Zero(), target, kZeroAngle, false, autoElevation, duration, true});
        _notices.push_back(notify);
        return;
    }
    if (!queue) {
        stop();
    }
    _dispatch(_beginEvent);
    _doMoveAt(position, target, duration, autoElevation);
    // The flag is added after stop(), which would have sent it at once, and before start(), so
    // that it is in place when the animation ends.
    _notices.push_back(notify);
    start();
}

void MapCameraManager::moveAt(Vector3 const& position, Quaternion const& orientation, std::uint32_t duration,
                              bool autoElevation, bool queue, bool notify) {
    moveAt(position, controller::GetEulerAngleRollPitch(orientation), duration, autoElevation, queue, notify);
}

void MapCameraManager::moveAt(Vector3 const& position, std::uint32_t duration, bool autoElevation, bool queue,
                              bool notify) {
    // The orientation is read now, not when a queued move starts: a move queued behind a rotation
    // turns the camera back to the orientation it had at this call.
    moveAt(position, EulerAngle(_camera()->getEulerOrientation()), duration, autoElevation, queue, notify);
}

void MapCameraManager::_resolveRelative(Vector3 const& offset, EulerAngle const& orientationOffset, bool degrees,
                                        Vector3* position, EulerAngle* orientation) const {
    auto const& camera = _camera();
    view::IRenderView::Ray ray;
    _renderView->unproject(&ray, _renderView->getVirtualViewport().getCenter());
    double t = 0.0;
    // If the ray through the viewport centre misses the ground plane, as it can when looking
    // towards the horizon, the offset is counted from the camera's own position.
    Vector3 base = camera->getAbsolutePosition();
    if (Intersection::Intersect(&t, ray, Plane::ZUpPlane())) {
        Vector3 const hit = ray.origin + ray.direction * t;
        // The height stays the camera's, since destinations pair a ground point with a camera
        // height. With the view centred on (100, 200) and the camera at height 500, an offset of
        // (10, 0, 50) gives (110, 200, 550).
        base = {hit.x, hit.y, base.z};
    }
    if (degrees) {
        // A degree of latitude is 1/cos(latitude) times as many map metres
        // as at the equator, so the degrees are added before projecting.
        // Beyond the map's latitude the projection has no finite point.
        constexpr double kMapLatitude = 85.05112877980659 * math::DegToRad;
        // The geographic coordinates are in radians, hence the conversions. From latitude 80, an
        // offset of 10 degrees would reach the pole and is cut to about 85.05. Only x and y are
        // degrees; offset.z is added to the height in either mode.
        math::coords::GeoCoords2 geo{};
        geo.from3857({base.x, base.y});
        geo.longitude += offset.x * math::DegToRad;
        geo.latitude = std::clamp(geo.latitude + offset.y * math::DegToRad, -kMapLatitude, kMapLatitude);
        auto const moved = geo.to3857();
        *position = {moved.x, moved.y, base.z + offset.z};
    } else {
        *position = base + offset;
    }
    *orientation = controller::GetEulerAngleRollPitch(camera->getAbsoluteOrientation()) + orientationOffset;
}

void MapCameraManager::moveBy(Vector3 const& offset, EulerAngle const& orientationOffset, std::uint32_t duration,
                              bool autoElevation, bool queue, bool notify) {
    _moveBy(offset, orientationOffset, duration, autoElevation, queue, notify, false);
}

void MapCameraManager::moveByDegrees(Vector3 const& offset, EulerAngle const& orientationOffset,
                                     std::uint32_t duration, bool autoElevation, bool queue, bool notify) {
    _moveBy(offset, orientationOffset, duration, autoElevation, queue, notify, true);
}

void MapCameraManager::jumpByDegrees(Vector3 const& offset, EulerAngle const& orientationOffset, bool notify) {
    Vector3 target;
    EulerAngle targetOrientation;
    _resolveRelative(offset, controller::NormalizeEulerAngle(orientationOffset), true, &target, &targetOrientation);
    jumpAt(target, targetOrientation, notify);
}

void MapCameraManager::_moveBy(Vector3 const& offset, EulerAngle const& orientationOffset, std::uint32_t duration,
                               bool autoElevation, bool queue, bool notify, bool degrees) {
    EulerAngle const angleOffset = controller::NormalizeEulerAngle(orientationOffset);
    Vector3 target;
    EulerAngle targetOrientation;
    if (!_animationEnabled) {
        _resolveRelative(offset, angleOffset, degrees, &target, &targetOrientation);
        jumpAt(target, targetOrientation, notify);
        return;
    }
    if (queue && _animatorRunning()) {
        // The offset is stored unresolved and applied when the request's turn comes. Two queued
        // moves of 100 metres therefore add up to 200, whereas resolving both here would aim them
        // at nearly the same point.
        _pending.push_back(
            {Vector3::Zero(), offset, kZeroAngle, angleOffset, true, autoElevation, duration, true, degrees});
        _notices.push_back(notify);
        return;
    }
    if (!queue) {
        stop();
    }
    // Resolved only after stop(), so that the offset counts from where the interrupted camera came
    // to rest.
    _resolveRelative(offset, angleOffset, degrees, &target, &targetOrientation);
    _dispatch(_beginEvent);
    _doMoveAt(target, targetOrientation, duration, autoElevation);
    _notices.push_back(notify);
    start();
}

void MapCameraManager::rotateAt(EulerAngle const& orientation, std::uint32_t duration, bool queue, bool notify) {
    EulerAngle const target = controller::NormalizeEulerAngle(orientation);
    if (queue && _animatorRunning()) {
        _pending.push_back({Vector3::Zero(), Vector3::Zero(), target, kZeroAngle, false, false, duration, false});
        _notices.push_back(notify);
        return;
    }
    if (!queue) {
        stop();
    }
    _dispatch(_beginEvent);
    _doRotateAt(target, duration);
    _notices.push_back(notify);
    start();
}

void MapCameraManager::getBackNorth(bool notify) {
    auto const& camera = _camera();
    if (!camera->isTilt()) {
        rotateAt(kZeroAngle, 0, false, notify);
        return;
    }
    EulerAngle untilted = camera->getEulerOrientation();
    // The tilt is taken out first with the turn kept, and the turn to north follows as a queued
    // request. Tilted by 30 degrees and turned by 90, the camera takes 300 ms and then 900 ms,
    // provided the minimum tilt allows zero.
    untilted.second = 0.0;
    bool const turns = std::abs(untilted.third) > kAngleEpsilon;
    // When no turn follows, the untilting carries the notice.
    rotateAt(untilted, 0, notify, notify && !turns);
    if (turns) {
        rotateAt(kZeroAngle, 0, true, notify);
    }
}

void MapCameraManager::noticeWithoutMoving() {
    // While notices wait (an animation runs, or a request could not start)
    // this one waits behind them and goes out with the last of them.
    if (_started || !_notices.empty()) {
        _notices.push_back(true);
        return;
    }
    _dispatchNotice();
}

void MapCameraManager::_doMoveAt(Vector3 const& position, EulerAngle const& orientation, std::uint32_t duration,
                                 bool autoElevation) {
    auto const& camera = _camera();
    EulerAngle const clamped = _checkDestOrientation(orientation);
    Vector3 const destination = _getDestPosition(position, clamped);
    Vector3 const current = camera->getAbsolutePosition();
    auto const tileSystem = _renderView->getSceneManager()->getTerrain()->getTileSystem();

    double const horizontal = std::hypot(destination.x - current.x, destination.y - current.y);
    double const rise = std::abs(destination.z - current.z);
    double const travel = current.distance(destination);
    // The distance is measured in pixels at a level halfway between the current one and that of
    // the target height, rounded down: levels 14 and 17 give 15.
    int const middleLevel = static_cast<int>(
        static_cast<double>(tileSystem->getCurrentLevel() + tileSystem->getLevelAtHeight(position.z)) * 0.5);
    double const pixels = travel / tileSystem->getTileInfoPerLevel(middleLevel).resolution;
    double const diagonal = _renderView->getViewport().getRectangle().getDiagonalLength();

    // Zero asks for a derived duration, the longest of the turn time, the travel time and the
    // floor. On a 2000 pixel diagonal, a horizontal move of 10000 pixels is 5 diagonals or 1000
    // ms; a 45 degree turn made along with it needs 450 ms and changes nothing.
    if (duration == 0) {
        EulerAngle const& now = camera->getEulerOrientation();
        double const angle = std::max(std::abs(now.second - clamped.second), std::abs(now.third - clamped.third)) *
                             kDegreesPerRadian;
        std::uint32_t const angleTime = angleMilliseconds(angle);
        std::uint32_t const distanceTime =
            horizontal > rise
                ? static_cast<std::uint32_t>(
                      std::min(kMaxDistanceMilliseconds, pixels / diagonal * kMillisecondsPerDiagonal))
                : static_cast<std::uint32_t>(
                      std::min(kMaxDistanceMillisecondsRising, pixels / diagonal * kMillisecondsPerDiagonalRising));
        duration = std::max({angleTime, distanceTime, kMinMoveMilliseconds});
    }

    Quaternion const targetOrientation = controller::GetQuaternionRollPitch(clamped);
    // Only a mostly horizontal move of more than three diagonals is flown in two legs over a via
    // point. Each leg takes 0.6 of the duration, so 1000 ms becomes 600 + 600, and the flight
    // lasts 1200 ms.
    if (autoElevation && pixels > 3.0 * diagonal && horizontal > rise) {
        auto const leg = static_cast<unsigned int>(duration * kFlightLegShare);
        auto via = std::make_shared<controller::KeyTransform>();
        // The via point is a position from which start and destination fit on the screen, with a
        // ratio of 1.2.
        via->setPosition(controller::GetCameraPositionFitScreen(_renderView, camera, current, destination, 1.2));
        via->setOrientation(_backNorthAtViaPoint ? Quaternion::Identity() : targetOrientation);
        via->setDuration(InterpolationType::All, leg);
        via->setInterpolationMethod(InterpolationType::All, InterpolationMethod::Linear);
        // The climb slows towards the via point and the descent below starts slowly, so the height
        // changes gently where the legs meet while the ground movement stays linear.
        via->setInterpolationMethod(InterpolationType::PositionZ, InterpolationMethod::CubicOut);
        if (_backNorthAtViaPoint) {
            via->setInterpolationMethod(InterpolationType::Rotation, InterpolationMethod::CubicOut);
        }
        via->setNode(camera);

        auto last = std::make_shared<controller::KeyTransform>();
        last->setPosition(destination);
        last->setOrientation(targetOrientation);
        last->setDuration(InterpolationType::All, leg);
        last->setInterpolationMethod(InterpolationType::All, InterpolationMethod::Linear);
        last->setInterpolationMethod(InterpolationType::Rotation, InterpolationMethod::CubicIn);
        last->setInterpolationMethod(InterpolationType::PositionZ, InterpolationMethod::CubicIn);
        last->setNode(camera);

        _animator->addKeyTransform(via);
        _animator->addKeyTransform(last);
        return;
    }
    auto key = std::make_shared<controller::KeyTransform>();
    key->setPosition(destination);
    key->setOrientation(targetOrientation);
    key->setDuration(InterpolationType::All, duration);
    key->setInterpolationMethod(InterpolationType::All, InterpolationMethod::Linear);
    key->setNode(camera);
    _animator->addKeyTransform(key);
}

void MapCameraManager::_doRotateAt(EulerAngle const& orientation, std::uint32_t duration) {
    auto const& camera = _camera();
    EulerAngle const clamped = _checkDestOrientation(orientation);
    // Unlike in _doMoveAt() there is no floor, so a camera that already has the orientation gets a
    // duration of 0.
    if (duration == 0) {
        EulerAngle const& now = camera->getEulerOrientation();
        double const angle =
            std::max(std::abs(now.second - clamped.second), std::abs(now.third - clamped.third)) * kDegreesPerRadian;
        duration = static_cast<std::uint32_t>(std::min(kMaxAngleMilliseconds, angle * kMillisecondsPerDegree));
    }
    auto key = std::make_shared<controller::CameraTiltTransform>(_engine, _renderView);
    key->setPosition(camera->getAbsolutePosition());
    key->setOrientation(controller::GetQuaternionRollPitch(clamped));
    key->setDuration(InterpolationType::All, duration);
    key->setInterpolationMethod(InterpolationType::All, InterpolationMethod::Linear);
    key->setNode(camera);
    _animator->addKeyTransform(key);
}

// Does nothing while disabled or already started. Keys and notices added by the caller then stay
// where they are until stop() deals with them.
void MapCameraManager::start() {
    if (!_enabled || _started || !_animator) {
        return;
    }
    _play();
}

void MapCameraManager::stop() {
    while (!_notices.empty()) {
        bool const notify = _notices.front();
        // The flag is taken off before the notice goes out, so a listener that calls stop() in
        // turn does not send the same one again.
        _notices.pop_front();
        if (notify) {
            _dispatchNotice();
        }
    }
    // Nothing plays: whatever a request left behind while the manager could
    // not start goes, so that it does not play before the next request.
    _pending.clear();
    if (!_started) {
        // The keys are dropped only when the animator is idle; if it still runs without _started
        // being set, it keeps them.
        if (_animator && !_animatorRunning()) {
            _animator->clearKeyTransform();
        }
        return;
    }
    _halt();
}

void MapCameraManager::_onBeginCamera(base::event::Event const& event) {
    // Another source has begun to move the camera, so this manager gives way. Begin events with
    // its own code are let through, or its own requests would stop themselves.
    if (event.actionType != kCameraInterfaceCode) {
        stop();
    }
}

void MapCameraManager::_onEndAnimation(base::event::Event const&) {
    if (_pending.empty()) {
        // With no request left, stop() sends the last request's notice along with those that
        // noticeWithoutMoving() lined up behind it.
        stop();
        return;
    }
    if (!_notices.empty()) {
        bool const notify = _notices.front();
        _notices.pop_front();
        if (notify) {
            _dispatchNotice();
        }
    }
    // A copy is taken because the entry is removed next and a relative request has its position
    // and orientation filled in below.
    Request request = _pending.front();
    _pending.pop_front();
    // The finished request's keys must go before the new ones are added, or they would play again.
    _animator->clearKeyTransform();
    if (request.relative) {
        _resolveRelative(request.offset, request.orientationOffset, request.degrees, &request.position,
                         &request.orientation);
    }
    if (request.move) {
        _doMoveAt(request.position, request.orientation, request.duration, request.autoElevation);
    } else {
        _doRotateAt(request.orientation, request.duration);
    }
    // The animator is started directly, since start() returns at once while _started is set.
    _animator->start();
}

void MapCameraManager::moveToEnteringViewport(std::shared_ptr<label::IPointLabel> const& label,
                                              std::uint32_t duration, bool notify) {
    int const level = _renderView->getSceneManager()->getTerrain()->getTileSystem()->getCurrentLevel();
    auto const& style = label->getLabelData().style;
    auto const* data = style ? style->getData(level) : nullptr;
    // Without style data or an icon at the current level there is no box to fit, so the camera
    // stays and only the notice is sent.
    if (data == nullptr || !data->iconStyle.symbol) {
        if (notify) {
            _dispatchNotice();
        }
        return;
    }
    float const s = _engine->getAppInfo().graphicsDeviceInfo.densityRatio;
    auto const margin = static_cast<float>(static_cast<unsigned int>(kEnteringMargin * s));
    auto const& image = data->iconStyle.symbol->getSize();
    // At a density ratio of 2, a 32 pixel icon gives 64 + 100 = 164 pixels. The margin is part of
    // the box, so the anchor divides it: an anchor of 0.5 leaves 50 pixels on either side.
    Size const size(static_cast<unsigned int>(static_cast<float>(image.width) * s + margin),
                    static_cast<unsigned int>(static_cast<float>(image.height) * s + margin));
    moveToEnteringViewport(label->getPosition(), data->iconStyle.anchorPoint, size, duration, notify);
}

void MapCameraManager::moveToEnteringViewport(std::shared_ptr<gui::IInfoWindow> const& window,
                                              std::uint32_t duration, bool notify) {
    float const s = _engine->getAppInfo().graphicsDeviceInfo.densityRatio;
    auto const margin = static_cast<unsigned int>(kEnteringMargin * s);
    Size const view = window->getViewSize();
    // The anchor (0.5, 1) places the box centred above the window's position. Only the margin is
    // scaled by density here; the view size is used as given.
    moveToEnteringViewport(window->getPosition(), Vector2f(0.5f, 1.0f),
                           Size(view.width + margin, view.height + margin), duration, notify);
}

void MapCameraManager::moveToEnteringViewport(Vector3 const& position, Vector2f const& anchor, Size const& size,
                                              std::uint32_t duration, bool notify) {
    Vector3 const p = _renderView->project(position);
    auto const boxX = static_cast<int>(p.x - static_cast<double>(static_cast<float>(size.width) * anchor.x));
    auto const boxY = static_cast<int>(p.y - static_cast<double>(static_cast<float>(size.height) * anchor.y));
    auto const width = static_cast<int>(size.width);
    auto const height = static_cast<int>(size.height);
    auto const& v = _renderView->getVirtualViewport().getRectangle();
    // The left and top edges are tried first.
    auto const shift = [](int viewStart, int viewLength, int boxStart, int boxLength) {
        // The result is how far the box has to move on screen. For a viewport from 0 to 1000 and a
        // box 200 long, a start of -30 gives 30, a start of 900 gives -100, and a start of 400
        // gives 0.
        int const before = viewStart - boxStart;
        if (before > 0) {
            return before;
        }
        int const after = (viewStart + viewLength) - (boxStart + boxLength);
        return after < 0 ? after : 0;
    };
    int const dx = shift(v.x, v.width, boxX, width);
    int const dy = shift(v.y, v.height, boxY, height);
    if (dx == 0 && dy == 0) {
        if (notify) {
            _dispatchNotice();
        }
        return;
    }
    Vector3 const w = _renderView->getViewPosition({p.x + dx, p.y + dy});
    Vector3 const centre = _renderView->getViewPosition(_renderView->getVirtualViewport().getCenter());
    // w is the ground point now seen where the position should appear. Moving the view centre by
    // position - w brings the position there: to shift it right on screen, the camera goes left.
    Vector3 target = centre + (position - w);
    target.z = _camera()->getAbsolutePosition().z;
    // The orientation is kept, and since the move is not queued it replaces a running animation.
    moveAt(target, duration, true, false, notify);
}

double MapCameraManager::getCameraHeightPerLevel(int level) const {
    return _renderView->getSceneManager()->getTerrain()->getTileSystem()->getTileInfoPerLevel(level).height;
}

MapCameraManager::Vector3 MapCameraManager::getCameraPositionFitScreen(Vector3 const& a, Vector3 const& b,
                                                                       double ratio) const {
    return controller::GetCameraPositionFitScreen(_renderView, _camera(), a, b, ratio);
}

MapCameraManager::Vector3 MapCameraManager::getCameraPositionFitScreen(std::vector<Vector3> const& points,
                                                                       double ratio) const {
    // One point or none spans no box, so the camera's present position is returned.
    if (points.size() < 2) {
        return _camera()->getAbsolutePosition();
    }
    constexpr double largest = std::numeric_limits<double>::max();
    // The bounds start inverted so that the first point sets both. Points (0, 10) and (5, 0) end
    // as the corners (0, 0) and (5, 10), which need not be points of the input.
    Vector3 low(largest, largest, largest);
    Vector3 high(-largest, -largest, -largest);
    for (auto const& point : points) {
        low = {std::min(low.x, point.x), std::min(low.y, point.y), std::min(low.z, point.z)};
        high = {std::max(high.x, point.x), std::max(high.y, point.y), std::max(high.z, point.z)};
    }
    return getCameraPositionFitScreen(low, high, ratio);
}

}  // namespace varmo::app::api
