#include "varmo/app/AppShareBoard.h"

#include "varmo/app/IAppEngine.h"
#include "varmo/app/config/IViewManager.h"
#include "varmo/app/event/IAppEventManager.h"
#include "varmo/app/event/MapAppEventManager.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/math/algebra/Vector4T.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app {

namespace {

using Guard = base::concurrency::LockGuard<base::concurrency::Spinlock>;
using Vector4 = math::algebra::Vector4T<double, double>;

constexpr int kOrthogonalLense = 1;
// The scene camera's transform-updated event on its category.
constexpr std::uint32_t kCameraTransformUpdated = 0;

std::shared_ptr<event::IAppEventManager> AppEventManagerOf(IAppEngine& engine, view::IRenderView& view) {
    auto const& viewManager = engine.getViewManager(&view);
    return viewManager ? viewManager->getAppEventManager() : nullptr;
}

scene::node::camera::ICamera* CameraOf(view::IRenderView& view) {
    auto const& scene = view.getSceneManager();
    return scene ? scene->getCamera().get() : nullptr;
}

// One pick area for the process: the display scale of the first view
// unprojected, by whichever board, serves every later call.
AppShareBoard::PickArea const& PickAreaFor(view::IRenderView& view) {
    static AppShareBoard::PickArea const& area = *new AppShareBoard::PickArea([&view] {
        double scale = 1.0;
        if (auto const* device = view.getGraphicsDevice()) {
            scale = device->getInfo().densityRatio;
        }
        return AppShareBoard::PickArea{6.0 * scale, 12.0 * scale};
    }());
    return area;
}

}  // namespace

void AppShareBoard::Snapshot::saveCamera() {
    auto const alive = view.lock();
    if (!alive) {
        return;
    }
    auto const* camera = CameraOf(*alive);
    if (camera == nullptr) {
        return;
    }
    auto const lense = camera->getLense();
    Guard guard(lock);
    position = camera->getAbsolutePosition();
    orientation = camera->getAbsoluteOrientation();
    if (lense) {
        unprojection = lense->getUnprojectionTransform();
        lenseType = lense->getType();
    }
}

void AppShareBoard::Snapshot::saveViewport() {
    auto const alive = view.lock();
    if (!alive) {
        return;
    }
    Guard guard(lock);
    viewport = alive->getViewport().getRectangle();
}

AppShareBoard::AppShareBoard(std::shared_ptr<IAppEngine> const& engine, std::shared_ptr<view::IRenderView> const& view)
    : _snapshot(std::make_shared<Snapshot>()), _view(view), _engine(engine) {
    _snapshot->view = view;
    std::weak_ptr<Snapshot> const weak = _snapshot;
    _resizeListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [weak](base::event::Event const&) {
            if (auto const snapshot = weak.lock()) {
                snapshot->saveViewport();
            }
        });
    _cameraListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [weak](base::event::Event const&) {
            if (auto const snapshot = weak.lock()) {
                snapshot->saveCamera();
            }
        });

    auto const aliveView = _view.lock();
    if (!aliveView) {
        return;
    }
    _snapshot->saveCamera();
    _snapshot->saveViewport();
    aliveView->addEventListener(view::RenderViewViewportChanged, _resizeListener);
    if (auto const aliveEngine = _engine.lock()) {
        if (auto const events = AppEventManagerOf(*aliveEngine, *aliveView)) {
            events->addEventListener(event::AppEventCategorySceneCamera, kCameraTransformUpdated, _cameraListener);
        }
    }
}

AppShareBoard::~AppShareBoard() {
    auto const aliveView = _view.lock();
    if (!aliveView) {
        return;
    }
    aliveView->removeEventListener(view::RenderViewViewportChanged, _resizeListener);
    if (auto const aliveEngine = _engine.lock()) {
        if (auto const events = AppEventManagerOf(*aliveEngine, *aliveView)) {
            events->removeEventListener(event::AppEventCategorySceneCamera, kCameraTransformUpdated, _cameraListener);
        }
    }
}

AppShareBoard::Vector3 AppShareBoard::getCameraPosition() const {
    Guard guard(_snapshot->lock);
    return _snapshot->position;
}

AppShareBoard::Quaternion AppShareBoard::getCameraOrientation() const {
    Guard guard(_snapshot->lock);
    return _snapshot->orientation;
}

std::int32_t AppShareBoard::getLevel() const {
    double height = 0.0;
    {
        Guard guard(_snapshot->lock);
        height = _snapshot->position.z;
    }
    auto const view = _view.lock();
    if (!view || !view->getSceneManager()) {
        return 0;
    }
    auto const& terrain = view->getSceneManager()->getTerrain();
    auto const tileSystem = terrain ? terrain->getTileSystem() : nullptr;
    return tileSystem ? tileSystem->getLevelAtHeight(height) : 0;
}

void AppShareBoard::unproject(Ray* ray, Vector2 const& point) const {
    auto const view = _view.lock();
    if (ray == nullptr || !view) {
        return;
    }
    Rectangle viewport;
    Quaternion orientation;
    Matrix4 unprojection;
    Vector3 position;
    int lenseType = 0;
    {
        Guard guard(_snapshot->lock);
        viewport = _snapshot->viewport;
        orientation = _snapshot->orientation;
        unprojection = _snapshot->unprojection;
        position = _snapshot->position;
        lenseType = _snapshot->lenseType;
    }
    if (viewport.width <= 0 || viewport.height <= 0) {
        return;
    }
    double const w = viewport.width;
    double const h = viewport.height;
    double const x = (2.0 * point.x - w) / w;
    double const y = (2.0 * (h - point.y) - h) / h;
    if (lenseType == kOrthogonalLense) {
        Vector4 const q = unprojection * Vector4(x, y, 0.0, 0.0);
        ray->origin = orientation * Vector3(q.x, q.y, q.z) + position;
        ray->direction = -orientation.getAxisZ();
    } else {
        Vector4 const q = unprojection * Vector4(x, y, 0.0, 1.0);
        ray->origin = position;
        ray->direction = (orientation * Vector3(q.x / q.w, q.y / q.w, q.z / q.w)).normalizedCopy();
    }
    ray->updateRayProperties();
    PickArea const& area = PickAreaFor(*view);
    ray->screenPoint = point;
    ray->pickLower = Vector2(point.x - 0.5 * area.width, point.y - 0.9 * area.height);
    ray->pickUpper = Vector2(point.x + 0.5 * area.width, point.y + 0.1 * area.height);
}

void AppShareBoard::onRenderViewResized(base::event::Event const& /*event*/) { _snapshot->saveViewport(); }

void AppShareBoard::onCameraTransformChanged(base::event::Event const& /*event*/) { _snapshot->saveCamera(); }

}  // namespace varmo::app
