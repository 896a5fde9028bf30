/*
 * Couples two cameras through their update events: a change of the panorama camera moves and turns
 * the minimap camera, and a change of the minimap camera turns the panorama camera. Each handler
 * sets a running flag that the other one checks, so a change made by the sync does not echo back.
 * Nothing is synced until the manager has been enabled and setSceneLoaded(true) called. The
 * minimap is looked up again on each synced change, which is also when a view the engine has
 * dropped gets unbound.
 */
#include "varmo/app/api/WayscopeMinimapCameraSyncManager.h"

#include <algorithm>

#include "varmo/app/api/controller/CommonSphereNodeControlFunc.h"
#include "varmo/math/intersection/IntersectionT.h"
#include "varmo/math/primitive/PlaneT.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api {

namespace {

// The camera event type used for both cameras; adding and removing a listener must use the same
// value.
constexpr std::uint32_t kCameraUpdated = 0;

using Control = controller::CommonSphereNodeControlFunc;

// Accepts null, so callers can pass the result of a failed minimap lookup straight in.
std::shared_ptr<scene::node::camera::ICamera> cameraOf(view::IRenderView const* view) {
    if (view == nullptr || !view->getSceneManager()) {
        return nullptr;
    }
    return view->getSceneManager()->getCamera();
}

}  // namespace

WayscopeMinimapCameraSyncManager::WayscopeMinimapCameraSyncManager(IAppEngine* engine,
                                                                   view::IRenderView* view)
    : ApiManagerBase(engine, view, GetName()) {}

std::string const& WayscopeMinimapCameraSyncManager::GetName() {
    static std::string const& name = *new std::string("wayscope_minimap_camera_sync_manager");
    return name;
}

std::shared_ptr<WayscopeMinimapCameraSyncManager> WayscopeMinimapCameraSyncManager::Get(
    IAppEngine* engine, view::IRenderView* view) {
    return GetApiManager<WayscopeMinimapCameraSyncManager>(engine, view);
}

WayscopeMinimapCameraSyncManager::EulerAngle WayscopeMinimapCameraSyncManager::getEulerAngleRollPitch(
    std::shared_ptr<scene::node::INode> const& node) {
    if (!node) {
        return EulerAngle(0.0, 0.0, 0.0);
    }
    auto const angles = node->getAbsoluteOrientation().toMatrix3().toEulerAngleRollPitchYaw();
    // The first angle of the decomposition goes into the third slot, which both handlers use as
    // the heading; the first slot is fixed at 0.
    return EulerAngle(0.0, angles.second, angles.first);
}

std::shared_ptr<scene::node::camera::ICamera> WayscopeMinimapCameraSyncManager::_panoramaCamera() const {
    return cameraOf(_renderView);
}

void WayscopeMinimapCameraSyncManager::_listenToMinimap(bool listen) {
    // Works on the camera remembered at bind time, not on the view's present one, so the listener
    // comes off the object it was added to.
    auto const camera = _minimapCamera.lock();
    if (!camera || !_minimapCameraListener) {
        return;
    }
    if (listen) {
        camera->addEventListener(kCameraUpdated, _minimapCameraListener);
    } else {
        camera->removeEventListener(kCameraUpdated, _minimapCameraListener);
    }
}

void WayscopeMinimapCameraSyncManager::bindMinimap(view::IRenderView* view) {
    unbindMinimap();
    if (view == nullptr || _engine == nullptr) {
        return;
    }
    auto const& views = _engine->getRenderViews();
    // The caller's raw pointer is matched against the engine's list to get the shared pointer that
    // the weak reference needs.
    auto const found =
        std::find_if(views.begin(), views.end(), [view](auto const& listed) { return listed.get() == view; });
    if (found == views.end()) {
        return;
    }
    _minimap = *found;
    _minimapCamera = cameraOf(view);
    // While disabled, only the binding is stored; _doEnable adds the listener later.
    if (isEnable()) {
        _listenToMinimap(true);
    }
}

void WayscopeMinimapCameraSyncManager::unbindMinimap() {
    // Must come before the resets, because it finds the camera through _minimapCamera.
    _listenToMinimap(false);
    _minimapCamera.reset();
    _minimap.reset();
}

std::shared_ptr<view::IRenderView> WayscopeMinimapCameraSyncManager::getMinimap() {
    auto view = _minimap.lock();
    if (view && _engine != nullptr) {
        auto const& views = _engine->getRenderViews();
        // Being alive is not enough: another holder may keep a view that the engine no longer
        // lists, and such a view is unbound below. The lookup can therefore change the binding.
        if (std::find(views.begin(), views.end(), view) != views.end()) {
            return view;
        }
    }
    if (!_minimap.expired() || !_minimapCamera.expired() || view) {
        unbindMinimap();
    }
    _minimap.reset();
    return nullptr;
}

void WayscopeMinimapCameraSyncManager::_onWayscopeCameraUpdate(base::event::Event const&) {
    if (!_sceneLoaded || _minimapSyncRunning) {
        return;
    }
    auto const minimap = getMinimap();
    auto const panoramaCamera = _panoramaCamera();
    auto const minimapCamera = cameraOf(minimap.get());
    if (!minimap || !panoramaCamera || !minimapCamera) {
        return;
    }
    // Makes _onMinimapCameraUpdate ignore the updates caused below. An early return added before
    // the flag is cleared would leave that direction switched off.
    _panoramaSyncRunning = true;
    auto const& rectangle = minimap->getViewport().getRectangle();
    view::IRenderView::Ray ray;
    // Aims the ray through the middle of the viewport, (200, 150) for one of 400 by 300. Its
    // distance t to the ground is how far the minimap camera is kept from its target.
    minimap->unproject(&ray, view::IRenderView::Vector2(rectangle.width * 0.5, rectangle.height * 0.5));
    double t = 0.0;
    // A centre ray parallel to the ground yields 0: the camera then stands
    // on the ground point itself.
    math::intersection::IntersectionT<double, double>::Intersect(
        &t, ray, math::primitive::PlaneT<double, double>::ZUpPlane());
    // The ground point under the panorama camera becomes the centre of the minimap.
    auto target = panoramaCamera->getAbsolutePosition();
    target.z = 0.0;
    double const pan = Control::GetCameraPanTiltAngle(_renderView).first;
    auto const e = getEulerAngleRollPitch(minimapCamera);
    // Keeps the minimap's own pitch and replaces only its heading with the panorama's pan.
    auto const q = Control::GetQuaternion(EulerAngle(e.first, e.second, pan));
    // The camera looks along its local -z, so d points backwards from the target to the camera.
    // With an identity q, d is (0, 0, 1), and t = 500 puts the camera 500 above the target.
    // Stepping back by t keeps the viewing distance while the heading turns.
    auto const d = -(q * scene::node::Vector3(0.0, 0.0, -1.0));
    minimapCamera->setPosition(target + d * t);
    minimapCamera->setOrientation(q);
    minimapCamera->updateTransform();
    _panoramaSyncRunning = false;
}

void WayscopeMinimapCameraSyncManager::_onMinimapCameraUpdate(base::event::Event const&) {
    if (!_sceneLoaded || _panoramaSyncRunning) {
        return;
    }
    auto const minimap = getMinimap();
    auto const panoramaCamera = _panoramaCamera();
    auto const minimapCamera = cameraOf(minimap.get());
    if (!panoramaCamera || !minimapCamera) {
        return;
    }
    _minimapSyncRunning = true;
    auto const e = getEulerAngleRollPitch(minimapCamera);
    auto p = Control::GetEulerAngle(panoramaCamera->getAbsoluteOrientation());
    // Only the heading is taken over; the panorama camera keeps its other two angles and its
    // position.
    p.third = e.third;
    panoramaCamera->setOrientation(Control::GetQuaternion(p));
    panoramaCamera->updateTransform();
    _minimapSyncRunning = false;
}

void WayscopeMinimapCameraSyncManager::_doInitialize() {
    _panoramaCameraListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const& event) { _onWayscopeCameraUpdate(event); });
    _minimapCameraListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const& event) { _onMinimapCameraUpdate(event); });
    // Both flags start set, which blocks both handlers until _doEnable clears them. The scene flag
    // is reset too, so setSceneLoaded(true) has to follow initialization.
    _panoramaSyncRunning = true;
    _minimapSyncRunning = true;
    _sceneLoaded = false;
}

void WayscopeMinimapCameraSyncManager::_doRelease() {
    // Needs the minimap listener, so it runs before the listeners are dropped; afterwards
    // _listenToMinimap would return without removing anything from the camera.
    unbindMinimap();
    _panoramaCameraListener.reset();
    _minimapCameraListener.reset();
}

void WayscopeMinimapCameraSyncManager::_doEnable() {
    if (auto const camera = _panoramaCamera()) {
        camera->addEventListener(kCameraUpdated, _panoramaCameraListener);
    }
    // The lookup first unbinds a minimap the engine dropped in the meantime, so only a listed one
    // is listened to.
    if (getMinimap()) {
        _listenToMinimap(true);
    }
    _panoramaSyncRunning = false;
    _minimapSyncRunning = false;
}

void WayscopeMinimapCameraSyncManager::_doDisable() {
    if (auto const camera = _panoramaCamera()) {
        camera->removeEventListener(kCameraUpdated, _panoramaCameraListener);
    }
    // The binding itself stays, so the next enable resumes with the same minimap.
    _listenToMinimap(false);
}

}  // namespace varmo::app::api
