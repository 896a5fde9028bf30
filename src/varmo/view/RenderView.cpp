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
#include "varmo/graphics/device/IGraphicsDevice.h"
#include "varmo/graphics/effect/IEffectTechnique.h"
#include "varmo/graphics/factory/EffectFactory.h"
#include "varmo/graphics/view/RenderTargetManager.h"
#include "varmo/view/RenderViewTouchManager.h"

namespace varmo::view {

namespace {

constexpr std::uint32_t kOpenGlEsDevice = 0;
// Content completions run in what is left of a frame time at 60 Hz once the
// scene is updated, and never in less than the floor: what waits is
// delivered at once, and spread over frames only when delivering it all
// would overrun a frame time. The draw's own cost is not counted: where the
// draw alone overruns (Mesa on the processor), spreading the deliveries
// would only add slow frames before the map is complete. For the same
// reason a frame that comes more than five frame times after the last one
// delivers for a fifth of that time: at a fixed budget a map whose frames
// are eight times slower took eight times as many frames to arrive (250
// layers over one map handed their tiles over a few hundred a frame at
// 130 ms a frame). A larger share drained them sooner still, but then so
// many layers faded their own views of the shared tiles at once that the
// start's peak memory went up by as much as its views. A pause of the
// host's counts only up to its cap.
constexpr long long kFrameTime = 16;
constexpr long long kMinimumDeliveryTime = 3;
constexpr long long kFrameShareDivisor = 5;
constexpr long long kFramePeriodCap = 250;
constexpr std::uint32_t kContentDelivered = 2;

constexpr std::int32_t key(graphics::view::ViewEffectParameterType kind) {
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
                       std::shared_ptr<content::asset::AssetManager> assetManager,
                       std::unique_ptr<IRenderViewScene> scene)
    : _name(std::move(name)),
      _device(device),
      _option(option),
      _fontManager(std::move(fontManager)),
      _assetManager(std::move(assetManager)),
      _scene(std::move(scene)),
      _preDrawEvent(this, RenderViewPreDraw),
      _postDrawEvent(this, RenderViewPostDraw),
      _sceneUpdatedEvent(this, RenderViewSceneUpdated),
      _viewportChangedEvent(this, RenderViewViewportChanged),
      _virtualViewportChangedEvent(this, RenderViewVirtualViewportChanged),
      _visibilityChangedEvent(this, RenderViewVisibilityChanged) {
    _effectParameters[key(graphics::view::ViewEffectParameterType::ViewInfo)] = Vector4f(1, 1, 1, 1);
    _effectParameters[key(graphics::view::ViewEffectParameterType::ViewLevel)] = Vector4f(1, 1, 1, 1);
    _effectParameters[key(graphics::view::ViewEffectParameterType::DimmedColor)] = Vector4f(1, 1, 1, 0);
    if (!_scene) {
        throw std::invalid_argument("a render view needs a scene to build");
    }
}

RenderView::~RenderView() {
    // The redraw listener points at this view: a view dropped without release
    // must not leave it behind on a camera or content manager that lives on.
    if (!_releasing) {
        release();
    }
}

void RenderView::initialize() {
    _effectParameters[key(graphics::view::ViewEffectParameterType::ViewScale)] = Vector4f(1, 1, 1, 1);
    _touchManager = std::make_shared<RenderViewTouchManager>(this);
    if (_device != nullptr && _device->getInfo().deviceType == kOpenGlEsDevice) {
        _renderTargetManager = std::make_shared<graphics::view::RenderTargetManager>(_name, _device);
    }
    _defaultCollector = _scene->makeDefaultCollector();
    setEffectTechnique(makeFirstTechnique(this));

    // The content manager comes last; the scene takes it once it exists.
    _scene->build(this, _fontManager);

    // Delivered content may bring labels or the ground they stand on: the
    // next frame places labels anew.
    _redrawListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const&) {
            _scene->noteLabelsChanged();
            needDrawingAtNextFrame();
        });
    _contentManager = content::factory::CreateAsyncContentManager(_option, _assetManager);
    _contentManager->initialize();
    _contentManager->setExcutionTime(kMinimumDeliveryTime);
    _contentManager->addEventListener(kContentDelivered, _redrawListener);
    _scene->attach(_contentManager, _redrawListener);
}

RenderView::Vector3 RenderView::project(Vector3 const& position) const {
    auto const& rect = _viewport.getRectangle();
    double const w = rect.width;
    double const h = rect.height;
    Vector3 const n = _scene->projectNormalized(position);
    return {w * (n.x + 1.0) * 0.5, h - (n.y + 1.0) * h * 0.5, n.z};
}

RenderView::Vector2 RenderView::project2d(Vector3 const& position) const {
    auto const& rect = _viewport.getRectangle();
    double const w = rect.width;
    double const h = rect.height;
    Vector3 const n = _scene->projectNormalized(position);
    return {w * (n.x + 1.0) * 0.5, h - (n.y + 1.0) * h * 0.5};
}

void RenderView::emptyCollectors() {
    _collectors.clear();
}

void RenderView::draw(bool first) {
    _needDrawing = false;
    emptyCollectors();
    base::time::FrameProfile::enter(base::time::FrameStage::Collection);
    _scene->extractShapes(_collectors);
    if (_scene->getGeometryManager()) {
        base::time::FrameProfile::enter(base::time::FrameStage::LabelPlacement);
        _scene->extractLabels(_collectors);
    }
    base::time::FrameProfile::enter(base::time::FrameStage::Other);
    _referenceViewMatrix = _scene->getViewTransform();
    _referenceViewMatrix.setTranslation(Vector3::Zero());
    _referenceCenter = _scene->getCameraPosition();

    dispatch(_preDrawEvent);
    if (_technique) {
        base::time::FrameProfile::enter(base::time::FrameStage::Passes);
        _technique->render(first);
        base::time::FrameProfile::enter(base::time::FrameStage::Other);
    }
    dispatch(_postDrawEvent);
    if (_contentManager) {
        // Disk-cache checks and downloads that finished while this frame was
        // built take their next step now (a download starts, an import goes
        // to a worker), not after the driver has drawn the frame and the next
        // one has begun: on a slow frame each such wait costs a frame.
        base::time::FrameProfile::enter(base::time::FrameStage::ContentDelivery);
        _contentManager->advance();
        base::time::FrameProfile::enter(base::time::FrameStage::Other);
    }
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
    std::optional<base::time::TimePoint> const last = std::exchange(_lastUpdate, start);
    if (isValid() && _scene->getSceneManager()) {
        base::time::FrameProfile::enter(base::time::FrameStage::SceneUpdate);
        refreshViewInformation();
        _scene->update();
        dispatch(_sceneUpdatedEvent);
    }
    if (_contentManager) {
        base::time::FrameProfile::enter(base::time::FrameStage::ContentDelivery);
        auto const spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(base::time::steadyNow() - start).count();
        long long const period =
            last ? std::chrono::duration_cast<std::chrono::milliseconds>(start - *last).count() : 0;
        long long const budget = std::max(
            {kMinimumDeliveryTime, kFrameTime - spent, std::min(period, kFramePeriodCap) / kFrameShareDivisor});
        _contentManager->setExcutionTime(static_cast<unsigned>(budget));
        _contentManager->execute();
    }
    base::time::FrameProfile::enter(base::time::FrameStage::Other);
}

void RenderView::refreshViewInformation() {
    auto const state = _scene->viewState();
    if (!state) {
        return;
    }
    double const h = state->cameraHeight;
    double const tiltFactor = state->tiltWeight * 1.5 + 1.0;
    double const halfSide = _viewport.getRectangle().getMaxSideLength() * 0.5;
    _distancePerPixel = static_cast<float>(state->tanWeight * h / halfSide);
    _distancePerPixel = static_cast<float>(_distancePerPixel * tiltFactor);

    if (!state->hasTiles) {
        return;
    }
    auto const l = static_cast<float>(std::fmin(state->fractionalLevel, state->maxLevel));
    float const f = std::floor(l);
    _effectParameters[key(graphics::view::ViewEffectParameterType::ViewInfo)] = Vector4f(
        _distancePerPixel, getDisplayScale(), static_cast<float>(state->resolution * tiltFactor), 1.0f);
    _effectParameters[key(graphics::view::ViewEffectParameterType::ViewLevel)] =
        Vector4f(f, l, std::exp2(10.0f - f), 1.0f);
}

void RenderView::unproject(Ray* ray, Vector2 const& point) const {
    auto const& rect = _viewport.getRectangle();
    double const w = rect.width;
    double const h = rect.height;
    _scene->castRay(ray, Vector2((2.0 * point.x - w) / w, (2.0 * (h - point.y) - h) / h));
    ray->screenPoint = point;
    // One pick size for the process: the display scale does not change while
    // it runs, so the first view's answer serves every later call.
    static double const pickWidth = 6.0 * getDisplayScale();
    static double const pickHeight = 12.0 * getDisplayScale();
    ray->pickLower = Vector2(point.x - 0.5 * pickWidth, point.y - 0.9 * pickHeight);
    ray->pickUpper = Vector2(point.x + 0.5 * pickWidth, point.y + 0.1 * pickHeight);
}

void RenderView::release() {
    _releasing = true;
    _scene->disableLayers();
    if (_contentManager) {
        _contentManager->release();
        _contentManager->removeEventListener(kContentDelivered, _redrawListener);
        _contentManager.reset();
    }
    _scene->detach(_redrawListener);
    if (_renderTargetManager) {
        _renderTargetManager->release();
    }
    emptyCollectors();
    _scene->release();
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
    return _scene->terrainCoordinate(ray);
}

scene::traverser::IShapeCollector* RenderView::getShapeCollector(std::string const& name) const {
    auto const found = _collectors.find(name);
    return found != _collectors.end() ? found->second.get() : _defaultCollector.get();
}

graphics::renderable::IRenderableCollection const* RenderView::getRenderableCollection(
    std::string const& name) const {
    return _scene->renderablesOf(getShapeCollector(name));
}

std::optional<graphics::effect::CameraLens> RenderView::getCameraLens() const {
    return _scene->getCameraLens();
}

void RenderView::setEffectTechnique(std::shared_ptr<graphics::effect::IEffectTechnique> const& technique) {
    _technique = technique;
    if (_technique) {
        _technique->setRenderer(this);
    }
}

void RenderView::setSceneManager(std::shared_ptr<scene::ISceneManager> const& manager) {
    _scene->setSceneManager(manager, this);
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
    _viewportChangedEvent.actionType = static_cast<std::uint32_t>(_scene->levelAtCamera());
    _viewport.setRectangle(rectangle);
    _scene->fitViewport(rectangle);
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

void RenderView::setEffectParameter(graphics::view::ViewEffectParameterType kind, Vector4f const& value) {
    _effectParameters[key(kind)] = value;
}

RenderView::Vector4f const& RenderView::getEffectParameter(
    graphics::view::ViewEffectParameterType kind) const {
    return _effectParameters.at(key(kind));
}

float RenderView::getDisplayScale() const {
    return _device != nullptr ? _device->getInfo().densityRatio : 1.0f;
}

}  // namespace varmo::view
