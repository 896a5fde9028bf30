#include "varmo/view/RenderView.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "varmo/base/functional/Delegate.h"
#include "varmo/base/time/Clock.h"
#include "varmo/base/time/FrameProfile.h"
#include "varmo/content/AsyncContentManager.h"
#include "varmo/content/IContentManager.h"
#include "varmo/geometry/GeometryManager.h"
#include "varmo/geometry/factory/GeometryFactory.h"
#include "varmo/geometry/label/ILabelManager.h"
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/effect/IEffectTechnique.h"
#include "varmo/graphics/factory/EffectFactory.h"
#include "varmo/scene/CameraLensOf.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/factory/SceneManagerFactory.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/node/camera/lense/ILense.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/scene/traverser/ShapeCollector.h"
#include "varmo/view/RenderTargetManager.h"
#include "varmo/view/RenderViewTouchManager.h"

namespace varmo::view {

namespace {

constexpr std::uint32_t kOpenGlEsDevice = 0;
// Content completions run in what is left of a frame time at 60 Hz once the
// scene is updated, and never in less than the floor: what waits is
// delivered at once, and spread over frames only when delivering it all
// would overrun a frame time. The draw's own cost is not counted: where the
// draw alone overruns (Mesa on the processor), spreading the deliveries
// would only add slow frames before the map is complete.
constexpr long long kFrameTime = 16;
constexpr long long kMinimumDeliveryTime = 3;
// The default collector takes what a frame's unnamed layers collect.
constexpr int kDefaultCollectorSizeHint = 3000;
constexpr std::uint32_t kContentDelivered = 2;
constexpr std::uint32_t kCameraTransformUpdated = 0;
constexpr int kOrthogonalLense = 1;

constexpr std::int32_t key(ViewEffectParameterType kind) {
    return static_cast<std::int32_t>(kind);
}

// The first technique of a view, from the effect factory of its back end.
// It is empty and draws nothing until the view's document installs one.
std::shared_ptr<graphics::effect::IEffectTechnique> makeFirstTechnique(IRenderView* view) {
    return graphics::factory::EffectFactory::CreateViewTechnique(view);
}

}  // namespace

RenderView::RenderView(std::string name, graphics::device::IGraphicsDevice* device,
                       content::ContentManagerOption const& option,
                       std::shared_ptr<geometry::font::IFontManager> fontManager,
                       std::shared_ptr<content::asset::AssetManager> assetManager)
    : _name(std::move(name)),
      _device(device),
      _option(option),
      _fontManager(std::move(fontManager)),
      _assetManager(std::move(assetManager)),
      _preDrawEvent(this, RenderViewPreDraw),
      _postDrawEvent(this, RenderViewPostDraw),
      _sceneUpdatedEvent(this, RenderViewSceneUpdated),
      _viewportChangedEvent(this, RenderViewViewportChanged),
      _virtualViewportChangedEvent(this, RenderViewVirtualViewportChanged),
      _visibilityChangedEvent(this, RenderViewVisibilityChanged) {
    _effectParameters[key(ViewEffectParameterType::ViewInfo)] = Vector4f(1, 1, 1, 1);
    _effectParameters[key(ViewEffectParameterType::ViewLevel)] = Vector4f(1, 1, 1, 1);
    _effectParameters[key(ViewEffectParameterType::DimmedColor)] = Vector4f(1, 1, 1, 0);
}

RenderView::~RenderView() {
    // The redraw listener points at this view: a view dropped without release
    // must not leave it behind on a camera or content manager that lives on.
    if (!_releasing) {
        release();
    }
}

void RenderView::initialize() {
    _effectParameters[key(ViewEffectParameterType::ViewScale)] = Vector4f(1, 1, 1, 1);
    _touchManager = std::make_shared<RenderViewTouchManager>(this);
    if (_device != nullptr && _device->getInfo().deviceType == kOpenGlEsDevice) {
        _renderTargetManager = std::make_shared<RenderTargetManager>(_name, _device);
    }
    _defaultCollector = std::make_shared<scene::traverser::ShapeCollector>(kDefaultCollectorSizeHint);
    setEffectTechnique(makeFirstTechnique(this));

    // The content manager comes last; the scene takes it once it exists.
    _sceneManager = scene::factory::CreateDefaultSceneManager(this, nullptr);
    _sceneManager->initialize();
    _geometryManager = geometry::factory::CreateGeometryManager(this, _fontManager);
    _geometryManager->initialize();

    // Delivered content may bring labels or the ground they stand on: the
    // next frame places labels anew.
    _redrawListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const&) {
            if (_geometryManager && _geometryManager->getLabelManager()) {
                _geometryManager->getLabelManager()->noteLabelsChanged();
            }
            needDrawingAtNextFrame();
        });
    _contentManager = content::factory::CreateAsyncContentManager(_option, _assetManager);
    _contentManager->initialize();
    _contentManager->setExcutionTime(kMinimumDeliveryTime);
    _contentManager->addEventListener(kContentDelivered, _redrawListener);
    _sceneManager->setContentManager(_contentManager);
    _listenedCamera = _sceneManager->getCamera();
    if (_listenedCamera) {
        _listenedCamera->addEventListener(kCameraTransformUpdated, _redrawListener);
    }
    _sceneManager->update();
}

RenderView::Vector3 RenderView::project(Vector3 const& position) const {
    auto const& rect = _viewport.getRectangle();
    double const w = rect.width;
    double const h = rect.height;
    Vector3 const n = _sceneManager->getCamera()->project(position);
    return {w * (n.x + 1.0) * 0.5, h - (n.y + 1.0) * h * 0.5, n.z};
}

RenderView::Vector2 RenderView::project2d(Vector3 const& position) const {
    auto const& rect = _viewport.getRectangle();
    double const w = rect.width;
    double const h = rect.height;
    Vector3 const n = _sceneManager->getCamera()->project(position);
    return {w * (n.x + 1.0) * 0.5, h - (n.y + 1.0) * h * 0.5};
}

void RenderView::emptyCollectors() {
    _collectors.clear();
}

void RenderView::draw(bool first) {
    _needDrawing = false;
    emptyCollectors();
    base::time::FrameProfile::enter(base::time::FrameStage::Collection);
    _sceneManager->extractScene(_collectors);
    if (_geometryManager) {
        base::time::FrameProfile::enter(base::time::FrameStage::LabelPlacement);
        _geometryManager->extractScene(&_collectors);
    }
    base::time::FrameProfile::enter(base::time::FrameStage::Other);
    auto const& camera = *_sceneManager->getCamera();
    _referenceViewMatrix = camera.getViewTransform();
    _referenceViewMatrix.setTranslation(Vector3::Zero());
    _referenceCenter = camera.getAbsolutePosition();

    dispatch(_preDrawEvent);
    if (_technique) {
        base::time::FrameProfile::enter(base::time::FrameStage::Passes);
        _technique->render(first);
        base::time::FrameProfile::enter(base::time::FrameStage::Other);
    }
    dispatch(_postDrawEvent);
}

void RenderView::clearArea(bool first) {
    _needDrawing = false;
    emptyCollectors();
    dispatch(_preDrawEvent);
    if (_technique) {
        _technique->renderEmpty(first);
    }
    dispatch(_postDrawEvent);
}

void RenderView::updateScene() {
    auto const start = base::time::steadyNow();
    if (isValid() && _sceneManager) {
        base::time::FrameProfile::enter(base::time::FrameStage::SceneUpdate);
        refreshViewInformation();
        _sceneManager->update();
        dispatch(_sceneUpdatedEvent);
    }
    if (_contentManager) {
        base::time::FrameProfile::enter(base::time::FrameStage::ContentDelivery);
        auto const spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(base::time::steadyNow() - start).count();
        _contentManager->setExcutionTime(static_cast<unsigned>(std::max(kMinimumDeliveryTime, kFrameTime - spent)));
        _contentManager->execute();
    }
    base::time::FrameProfile::enter(base::time::FrameStage::Other);
}

double RenderView::fractionalLevel(int level, double height) const {
    auto const tileSystem = _sceneManager->getTerrain()->getTileSystem();
    double const b = tileSystem->getTileInfoPerLevel(level).height;
    double c = b;
    try {
        c = tileSystem->getTileInfoPerLevel(level + 1).height;
    } catch (std::out_of_range const&) {
        // The table's last level: nothing above to blend towards.
    }
    if (c == b) {
        return level;
    }
    return level + (height - b) / (c - b) - 0.5;
}

void RenderView::refreshViewInformation() {
    auto const& camera = _sceneManager->getCamera();
    if (!camera) {
        return;
    }
    double const h = camera->getAbsolutePosition().z;
    double const tiltFactor = camera->getTiltWeight() * 1.5 + 1.0;
    double const halfSide = _viewport.getRectangle().getMaxSideLength() * 0.5;
    _distancePerPixel = static_cast<float>(camera->getLense()->getTanWeight() * h / halfSide);
    _distancePerPixel = static_cast<float>(_distancePerPixel * tiltFactor);

    auto const& terrain = _sceneManager->getTerrain();
    auto const tileSystem = terrain ? terrain->getTileSystem() : nullptr;
    if (!tileSystem) {
        return;
    }
    int const level = tileSystem->getCurrentLevel();
    double const resolution = tileSystem->getTileInfoPerLevel(level).resolution;
    auto const l = static_cast<float>(std::fmin(fractionalLevel(level, h), terrain->getOption().maxLevel));
    float const f = std::floor(l);
    _effectParameters[key(ViewEffectParameterType::ViewInfo)] =
        Vector4f(_distancePerPixel, getDisplayScale(), static_cast<float>(resolution * tiltFactor), 1.0f);
    _effectParameters[key(ViewEffectParameterType::ViewLevel)] = Vector4f(f, l, std::exp2(10.0f - f), 1.0f);
}

void RenderView::unproject(Ray* ray, Vector2 const& point) const {
    auto const& rect = _viewport.getRectangle();
    double const w = rect.width;
    double const h = rect.height;
    auto const& camera = *_sceneManager->getCamera();
    auto const lense = camera.getLense();
    Vector3 const q = camera.unproject(Vector3((2.0 * point.x - w) / w, (2.0 * (h - point.y) - h) / h, 0.0));
    if (lense->getType() == kOrthogonalLense) {
        ray->origin = q + camera.getAbsolutePosition();
        ray->direction = -camera.getAbsoluteOrientation().getAxisZ();
    } else {
        ray->origin = camera.getAbsolutePosition();
        ray->direction = q.normalizedCopy();
    }
    ray->updateRayProperties();
    ray->screenPoint = point;
    ray->farDistance = lense->getFar();
    // One pick size for the process: the display scale does not change while
    // it runs, so the first view's answer serves every later call.
    static double const pickWidth = 6.0 * getDisplayScale();
    static double const pickHeight = 12.0 * getDisplayScale();
    ray->pickLower = Vector2(point.x - 0.5 * pickWidth, point.y - 0.9 * pickHeight);
    ray->pickUpper = Vector2(point.x + 0.5 * pickWidth, point.y + 0.1 * pickHeight);
}

void RenderView::release() {
    _releasing = true;
    if (_sceneManager) {
        _sceneManager->disableAllLayer();
    }
    if (_contentManager) {
        _contentManager->release();
        _contentManager->removeEventListener(kContentDelivered, _redrawListener);
        _contentManager.reset();
    }
    if (_listenedCamera) {
        _listenedCamera->removeEventListener(kCameraTransformUpdated, _redrawListener);
        _listenedCamera.reset();
    }
    if (_renderTargetManager) {
        _renderTargetManager->release();
    }
    emptyCollectors();
    if (_geometryManager) {
        _geometryManager->release();
        _geometryManager.reset();
    }
    if (_sceneManager) {
        _sceneManager->release();
        _sceneManager.reset();
    }
    if (_technique) {
        _technique->release();
        _technique.reset();
    }
}

bool RenderView::isValid() const {
    auto const& rectangle = _viewport.getRectangle();
    return rectangle.width > 0 && rectangle.height > 0 && _visible;
}

RenderView::Vector3 RenderView::getViewCenterPosition() const {
    auto const& rect = _viewport.getRectangle();
    return getViewPosition(Vector2(rect.width * 0.5, rect.height * 0.5));
}

RenderView::Vector3 RenderView::getViewPosition(Vector2 const& point) const {
    Ray ray;
    unproject(&ray, point);
    auto const& terrain = _sceneManager->getTerrain();
    return terrain ? terrain->getTerrainCoordinate(ray) : Vector3::Zero();
}

scene::traverser::IShapeCollector* RenderView::getShapeCollector(std::string const& name) const {
    auto const found = _collectors.find(name);
    return found != _collectors.end() ? found->second.get() : _defaultCollector.get();
}

graphics::renderable::IRenderableCollection const* RenderView::getRenderableCollection(
    std::string const& name) const {
    return getShapeCollector(name);
}

std::optional<graphics::effect::CameraLens> RenderView::getCameraLens() const {
    return scene::cameraLensOf(_sceneManager.get());
}

void RenderView::setEffectTechnique(std::shared_ptr<graphics::effect::IEffectTechnique> const& technique) {
    _technique = technique;
    if (_technique) {
        _technique->setRenderer(this);
    }
}

void RenderView::setSceneManager(std::shared_ptr<scene::ISceneManager> const& manager) {
    _sceneManager = manager;
    if (_sceneManager) {
        _sceneManager->setRenderView(this);
    }
}

std::shared_ptr<IRenderViewTouchManager> RenderView::getRenderViewTouchManager() const {
    return _touchManager;
}

void RenderView::setVisible(bool visible) {
    if (visible == _visible) {
        return;
    }
    _visible = visible;
    dispatch(_visibilityChangedEvent);
    needDrawingAtNextFrame();
}

void RenderView::setViewport(Rectangle const& rectangle) {
    if (rectangle == _viewport.getRectangle()) {
        return;
    }
    auto const camera = _sceneManager ? _sceneManager->getCamera() : nullptr;
    auto const terrain = _sceneManager ? _sceneManager->getTerrain() : nullptr;
    auto const tileSystem = terrain ? terrain->getTileSystem() : nullptr;
    _viewportChangedEvent.actionType = static_cast<std::uint32_t>(
        tileSystem && camera ? tileSystem->getLevelAtHeight(camera->getAbsolutePosition().z) : 0);

    _viewport.setRectangle(rectangle);
    if (camera) {
        auto const lense = camera->getLense();
        if (rectangle.width > rectangle.height) {
            lense->setUseFovY(false);
            lense->setAspectRatio(static_cast<double>(rectangle.height) / rectangle.width);
        } else {
            lense->setUseFovY(true);
            lense->setAspectRatio(static_cast<double>(rectangle.width) / rectangle.height);
        }
        camera->updateTransform();
    }
    if (tileSystem) {
        tileSystem->calculateHeightPerLevel();
    }
    if (_renderTargetManager) {
        _renderTargetManager->resizeRenderTarget(_viewport);
    }
    graphics::factory::EffectFactory::ApplyViewport(*this, rectangle);
    _virtualViewport.setRectangle(rectangle);
    dispatch(_viewportChangedEvent);
}

void RenderView::setVirtualViewport(Rectangle const& rectangle) {
    _virtualViewport.setRectangle(rectangle);
    dispatch(_virtualViewportChangedEvent);
}

void RenderView::setEffectParameter(ViewEffectParameterType kind, Vector4f const& value) {
    _effectParameters[key(kind)] = value;
}

RenderView::Vector4f const& RenderView::getEffectParameter(ViewEffectParameterType kind) const {
    return _effectParameters.at(key(kind));
}

float RenderView::getDisplayScale() const {
    return _device != nullptr ? _device->getInfo().densityRatio : 1.0f;
}

}  // namespace varmo::view
