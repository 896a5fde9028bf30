#include "varmo/app/api/gui/ScaleBar.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <utility>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/gui/SystemGuiImage.h"
#include "varmo/app/api/gui/component/Bitmap.h"
#include "varmo/app/config/IViewManager.h"
#include "varmo/app/event/IAppEventManager.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/base/time/Clock.h"
#include "varmo/geometry/font/TextField.h"
#include "varmo/graphics/effect/EffectParameterType.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/image/Color.h"
#include "varmo/image/ImageData.h"
#include "varmo/math/coords/GeoCoords2.h"
#include "varmo/math/intersection/IntersectionT.h"
#include "varmo/math/primitive/PlaneT.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/scene/terrain/ITileSystem.h"
#include "varmo/scene/terrain/TerrainOption.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api::gui {

namespace {

using graphics::effect::EffectParameterType;
using Vector2d = math::algebra::Vector2T<double, double>;
using Interpolator = base::toolkit::TimeInterpolatorT<float>;

constexpr LayoutInfo kBottomRight{LayoutInfo::Vertical::Bottom, LayoutInfo::Horizontal::Right};
constexpr double kForgottenHeight = -10000.0;
constexpr int kForgottenLevel = -10;
constexpr unsigned int kEnginePostUpdate = 1;
constexpr unsigned int kViewportResized = 6;
constexpr unsigned int kCameraCategory = 1;
constexpr unsigned int kBeginMove = 0;
constexpr unsigned int kCameraTiltChanged = 1;
// Between the bar's top and the label's bottom, points.
constexpr float kLabelGap = 4.0f;

std::shared_ptr<scene::terrain::ITerrain> terrainOf(view::IRenderView const* view) {
    auto const& scene = view != nullptr ? view->getSceneManager() : nullptr;
    return scene ? scene->getTerrain() : nullptr;
}

std::shared_ptr<scene::node::camera::ICamera> cameraOf(view::IRenderView const* view) {
    auto const& scene = view != nullptr ? view->getSceneManager() : nullptr;
    return scene ? scene->getCamera() : nullptr;
}

std::shared_ptr<image::ImageData> clearImage(unsigned int width, unsigned int height) {
    auto image = std::make_shared<image::ImageData>(std::max(width, 1u), std::max(height, 1u),
                                                    image::PixelFormat::RGBA8888);
    image->fillColor(image::Color(0xFFFFFF00u));
    return image;
}

// The table of lengths is chosen again once the ground scale has moved this
// far (as a share) from the one it was chosen at; the bar itself is always
// drawn at the exact scale, so only the choice of round length lags.
constexpr double kGroundScaleDrift = 0.01;

float widthOf(std::shared_ptr<component::Bitmap> const& bitmap) {
    return bitmap ? bitmap->getViewSize().x : 0.0f;
}

float imageWidth(std::shared_ptr<component::Bitmap> const& bitmap) {
    return bitmap && bitmap->getImage() ? static_cast<float>(bitmap->getImage()->getWidth()) : 0.0f;
}

float imageHeight(std::shared_ptr<component::Bitmap> const& bitmap) {
    return bitmap && bitmap->getImage() ? static_cast<float>(bitmap->getImage()->getHeight()) : 0.0f;
}

}  // namespace

// ---------------------------------------------------------------- drawable

ScaleBarGui::ScaleBarGui(IAppEngine* engine, view::IRenderView* view, std::string name)
    : SpriteGuiBase(engine, view, std::move(name)) {}

int ScaleBarGui::RoundLength(int value) {
    int const step = value > 499  ? 500
                     : value > 250 ? 250
                     : value > 100 ? 100
                     : value > 50  ? 50
                     : value > 30  ? 30
                     : value > 10  ? 10
                     : value >= 6  ? 5
                                   : 500;
    int const length = value - value % step;
    return length < 2 ? 1 : length;
}

std::string ScaleBarGui::LengthLabel(int metres) {
    if (metres < 1000) {
        return std::to_string(metres) + "m";
    }
    if (metres % 1000 == 0) {
        return std::to_string(metres / 1000) + "km";
    }
    // The steps above a kilometre are 500 m: one decimal is exact.
    int const tenths = metres / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "km";
}

void ScaleBarGui::_makePerLevelInfo() {
    auto const terrain = terrainOf(getRenderView());
    auto const tiles = terrain ? terrain->getTileSystem() : nullptr;
    if (!tiles) {
        return;
    }
    auto const& option = terrain->getOption();
    int const maxLevel = option.maxLevel;
    int const resolution = static_cast<int>(option.visibleTileResolution);
    if (maxLevel == _cachedMaxLevel && resolution == _cachedResolution) {
        return;
    }
    _lengths.clear();
    _labelImages.clear();
    _cachedMaxLevel = maxLevel;
    _cachedResolution = resolution;
    // The label of the old table may name another length.
    _lastLevel = kForgottenLevel;
    _lengths.resize(static_cast<std::size_t>(maxLevel) + 1);
    _labelImages.resize(_lengths.size());
    _chooseLengths(_groundScale);
}

void ScaleBarGui::_chooseLengths(double groundScale) {
    auto const terrain = terrainOf(getRenderView());
    auto const tiles = terrain ? terrain->getTileSystem() : nullptr;
    if (!tiles) {
        return;
    }
    _groundScale = groundScale;
    float const d = getDisplayScale();
    for (std::size_t level = 0; level < _lengths.size(); ++level) {
        // The level's projected metres per pixel, as ground metres where the
        // camera is.
        double const metresPerPixel = tiles->getTileInfoPerLevel(static_cast<int>(level)).resolution * groundScale;
        auto const value = static_cast<int>(std::lround(_barWidth * metresPerPixel * d));
        double const length = RoundLength(value);
        if (_lengths[level].x != length) {
            _lengths[level] = Vector3d(length, 0.0, 0.0);
            // Drawn when the level is shown.
            _labelImages[level] = nullptr;
        }
    }
    // The label drawn may name a length the level no longer has.
    _lastLevel = kForgottenLevel;
}

std::shared_ptr<image::ImageData> const& ScaleBarGui::_labelImageOf(std::size_t level) {
    auto& image = _labelImages[level];
    if (image) {
        return image;
    }
    auto const fonts = getEngine() != nullptr ? getEngine()->getFontManager() : nullptr;
    if (!fonts) {
        image = clearImage(1, 1);
        return image;
    }
    geometry::font::TextField field(fonts);
    field.setFont("default");
    field.setSize(20);
    field.setColor(image::Color(0x121212FFu));
    field.setStroke(1);
    field.setStrokeColor(image::Color(0xFFFFFFFFu));
    field.setText(LengthLabel(static_cast<int>(_lengths[level].x)));
    auto const size = field.getPixelSize(-1);
    image = clearImage(size.width, size.height);
    field.drawBitmap(image.get(), {0, 0}, -1);
    return image;
}

void ScaleBarGui::_doInitialize() {
    _makePerLevelInfo();
    auto* view = getRenderView();
    auto bitmap = [this](std::shared_ptr<image::ImageData> const& image) {
        auto made = std::make_shared<component::Bitmap>(this, component::GuiComponentBase::GenerateAutoId());
        made->setOrigin(kBottomRight);
        made->setImage(image);
        return made;
    };
    _body = bitmap(LoadSystemGuiImage(view, kBodyImage));
    _leftCap = bitmap(LoadSystemGuiImage(view, kLeftImage));
    _rightCap = bitmap(LoadSystemGuiImage(view, kRightImage));
    _label = bitmap(_labelImages.empty() ? clearImage(1, 1) : _labelImageOf(0));
    addRootComponent(_rightCap);
    addRootComponent(_body);
    addRootComponent(_leftCap);
    addRootComponent(_label);
}

void ScaleBarGui::_forgetLastState() {
    _lastHeight = kForgottenHeight;
    _lastGroundScale = 0.0;
    _lastLevel = kForgottenLevel;
}

void ScaleBarGui::_doShow() {
    _makePerLevelInfo();
    _forgetLastState();
    updateScaleBar();
}

void ScaleBarGui::_doOnResize() { _forgetLastState(); }

int ScaleBarGui::getDrawnLevel(double height) const {
    auto const terrain = terrainOf(getRenderView());
    auto const tiles = terrain ? terrain->getTileSystem() : nullptr;
    if (!tiles || _lengths.empty()) {
        return -1;
    }
    // The tile system may answer a level past the table (its own levels run
    // beyond the terrain's maximum): the nearest level with a length stands in.
    return std::clamp(tiles->getLevelAtHeight(height), 0, static_cast<int>(_lengths.size()) - 1);
}

bool ScaleBarGui::_getViewPosition(Vector2d const& point, Vector3d& ground) const {
    auto const camera = cameraOf(getRenderView());
    if (!camera) {
        return false;
    }
    math::intersection::RayT<double, double> ray;
    ray.origin = camera->getAbsolutePosition();
    ray.direction = Vector3d(0.0, 0.0, -1.0);
    getRenderView()->unproject(&ray, point);
    double distance = 0.0;
    using Intersection = math::intersection::IntersectionT<double, double>;
    if (!Intersection::Intersect(&distance, ray, math::primitive::PlaneT<double, double>::ZUpPlane()) ||
        distance < 0.0) {
        return false;
    }
    ground = ray.origin + ray.direction * distance;
    return true;
}

void ScaleBarGui::updateScaleBar() {
    auto* view = getRenderView();
    auto const terrain = terrainOf(view);
    auto const camera = cameraOf(view);
    if (!terrain || !camera || !_body || !_leftCap || !_rightCap || !_label) {
        return;
    }
    if (static_cast<int>(_lengths.size()) - 1 != terrain->getOption().maxLevel) {
        _makePerLevelInfo();
    }
    Vector3d const& eye = camera->getAbsolutePosition();
    double const height = std::trunc(eye.z);
    double const groundScale = math::coords::GroundScaleAt3857(eye.y);
    int const level = getDrawnLevel(height);
    if (level < 0 || (height == _lastHeight && groundScale == _lastGroundScale)) {
        return;
    }
    if (std::abs(groundScale / _groundScale - 1.0) > kGroundScaleDrift) {
        _chooseLengths(groundScale);
    }

    // The bar's right end on the screen and on the ground; its left end is
    // the level's length away along the camera's x axis.
    float const d = getDisplayScale();
    Vector2 const size(_barWidth * d, _label->getViewSize().y + _body->getViewSize().y);
    Vector2 const end = _getViewPositionFromOrigin(getViewPosition(), _rightCap->getOrigin(), size);
    Vector3d ground;
    if (!_getViewPosition({end.x, end.y}, ground)) {
        return;
    }
    // The level's length on the ground spans more projected metres the
    // further the camera is from the equator.
    Vector3d start = ground - camera->getAbsoluteOrientation() * (_lengths[static_cast<std::size_t>(level)] / groundScale);
    start.z = 0.0;
    double const pixels = static_cast<double>(end.x) - view->project(start).x;
    float const bodyWidth = widthOf(_body);
    float const stretch =
        bodyWidth > 0.0f ? static_cast<float>(pixels - widthOf(_leftCap) - widthOf(_rightCap)) / bodyWidth : 0.0f;
    setViewScale({std::max(stretch, 0.0f), getViewScale().y});

    _lastHeight = height;
    _lastGroundScale = groundScale;
    if (level != _lastLevel) {
        _lastLevel = level;
        _label->setImage(_labelImageOf(static_cast<std::size_t>(level)));
        invalidate();
    }
    updateViewTransform();
    updateSpriteTransform();
    needDrawing();
}

void ScaleBarGui::updateViewTransform() {
    auto* right = getRenderable(0);
    auto* body = getRenderable(1);
    auto* left = getRenderable(2);
    auto* label = getRenderable(3);
    if (right == nullptr || body == nullptr || left == nullptr || label == nullptr) {
        return;
    }
    float const d = getDisplayScale();
    Vector2 const size(_barWidth * d, _label->getViewSize().y + _body->getViewSize().y);
    Vector2 const p = _getViewPositionFromOrigin(getViewPosition(), _rightCap->getOrigin(), size);
    float const stretch = getViewScale().x;
    float const x1 = p.x - imageWidth(_leftCap) * d;
    right->setParameter(EffectParameterType::PixelTranslationScale, {p.x, p.y, 1.0f, 1.0f});
    body->setParameter(EffectParameterType::PixelTranslationScale, {x1, p.y, stretch, 1.0f});
    left->setParameter(EffectParameterType::PixelTranslationScale,
                       {x1 - imageWidth(_body) * d * stretch, p.y, 1.0f, 1.0f});
    label->setParameter(EffectParameterType::PixelTranslationScale,
                        {p.x, p.y - (imageHeight(_body) + kLabelGap) * d, 1.0f, 1.0f});
}

// -------------------------------------------------------------- API object

ScaleBar::ScaleBar(IAppEngine* engine, view::IRenderView* view, IInternalLayer* layer)
    : SystemSpriteBase(engine, view, kId, layer, kBottomRight) {}

ScaleBar::~ScaleBar() = default;

void ScaleBar::_doInitialize() {
    auto drawable = std::make_shared<ScaleBarGui>(_engine, _renderView, kId);
    drawable->setLayer(_sceneLayer());
    drawable->initialize();
    // No click listener on its components: a tap reports nothing.
    drawable->setClickable(true);
    _adoptDrawable(std::move(drawable));

    using Listener = base::event::EventListener;
    _cameraUpdatedListener = std::make_shared<Listener>([this](base::event::Event const& e) { onCameraUpdated(e); });
    _beginMoveListener = std::make_shared<Listener>([this](base::event::Event const& e) { onBeginMove(e); });
    _tiltListener = std::make_shared<Listener>([this](base::event::Event const& e) { onChangedCameraTilting(e); });
    _resizeListener = std::make_shared<Listener>([this](base::event::Event const& e) { onResizeViewport(e); });
    _resetState();
    setFadeInOutOption(_option);
    using G = GestureType;
    for (G gesture : {G::OneFingerDoubleTap, G::TwoFingerSingleTap, G::Zoom, G::TapAndPan}) {
        addLinkageGesture(gesture);
    }
}

void ScaleBar::_listenToUpdates(bool on) {
    if (_engine == nullptr) {
        return;
    }
    // Removed first: the dispatcher keeps a listener added twice twice.
    _engine->removeEventListener(kEnginePostUpdate, _cameraUpdatedListener);
    if (on) {
        _engine->addEventListener(kEnginePostUpdate, _cameraUpdatedListener);
    }
}

void ScaleBar::_listen(bool on) {
    _listenToUpdates(on);
    if (_renderView == nullptr) {
        return;
    }
    if (on) {
        _renderView->addEventListener(kViewportResized, _resizeListener);
    } else {
        _renderView->removeEventListener(kViewportResized, _resizeListener);
    }
    if (_engine != nullptr) {
        if (auto const& views = _engine->getViewManager(_renderView)) {
            // On the category's dispatcher itself: the manager's own table
            // holds one listener per event type, the host's.
            auto const& events = views->getAppEventManager();
            if (auto const camera = events ? events->getEventDispatcher(kCameraCategory) : nullptr) {
                if (on) {
                    camera->addEventListener(kBeginMove, _beginMoveListener);
                } else {
                    camera->removeEventListener(kBeginMove, _beginMoveListener);
                }
            }
        }
    }
    if (auto const camera = cameraOf(_renderView)) {
        if (on) {
            camera->addEventListener(kCameraTiltChanged, _tiltListener);
        } else {
            camera->removeEventListener(kCameraTiltChanged, _tiltListener);
        }
    }
}

void ScaleBar::_doShow() {
    if (!_drawable) {
        return;
    }
    _listen(true);
    _resetState();
    _drawable->show();
    _readyFadeInOut(false);
}

void ScaleBar::_doHide() {
    if (!_drawable) {
        return;
    }
    _listen(false);
    _resetState();
    _drawable->hide();
}

void ScaleBar::setAutoDisappear(bool on) {
    if (on == _autoDisappear) {
        return;
    }
    _autoDisappear = on;
    _readyFadeInOut(false);
}

void ScaleBar::setFadeInOutOption(FadeInOutOption const& option) {
    _option = option;
    using Method = Interpolator::InterpolationMethod;
    _fadeIn.setOption({option.fadeInTime, 0.0f, 1.0f, Method::CubicOut});
    _fadeOut.setOption({option.fadeOutTime, 1.0f, 0.0f, Method::CubicIn});
}

void ScaleBar::addLinkageGesture(GestureType const& gesture) { _linkage.insert(static_cast<std::int32_t>(gesture)); }

void ScaleBar::removeLinkageGesture(GestureType const& gesture) {
    _linkage.erase(static_cast<std::int32_t>(gesture));
}

void ScaleBar::_setAlpha(float alpha) {
    _alpha = alpha;
    if (_drawable) {
        _drawable->setAlpha(alpha);
    }
}

void ScaleBar::_resetState() {
    _state = Hidden;
    _setAlpha(0.0f);
    _fadeIn.stop();
    _fadeOut.stop();
}

void ScaleBar::_readyFadeInOut(bool byTilt) {
    if (!_shown) {
        return;
    }
    auto const camera = cameraOf(_renderView);
    _tilted = camera && camera->isTilt();
    if (_tilted) {
        _setStateToHide();
    } else if (!byTilt || !_autoDisappear) {
        _setStateToShow();
    }
}

void ScaleBar::_setStateToShow() {
    _listenToUpdates(true);
    if (_alpha != 1.0f) {
        _state = FadingIn;
        _fadeIn.setElapsedTime(static_cast<std::uint32_t>(_alpha * static_cast<float>(_option.fadeInTime)));
        _fadeIn.start();
    } else {
        _state = Waiting;
        _retention.start();
    }
}

void ScaleBar::_setStateToHide() {
    if (_alpha > 0.0f) {
        _state = FadingOut;
        _fadeOut.setElapsedTime(static_cast<std::uint32_t>(static_cast<float>(_option.fadeOutTime) * (1.0f - _alpha)));
        _fadeOut.start();
    } else {
        _listenToUpdates(false);
        _resetState();
    }
}

void ScaleBar::_fadeInStep() {
    auto const result = _fadeIn.getValue();
    _setAlpha(result.value);
    if (result.state == Interpolator::StateFinished) {
        _state = Waiting;
        _retention.start();
    }
    if (_engine != nullptr) {
        _engine->needDrawing();
    }
}

void ScaleBar::onCameraUpdated(base::event::Event const&) {
    auto const camera = cameraOf(_renderView);
    if (!camera || !_drawable) {
        return;
    }
    double const height = camera->getAbsolutePosition().z;
    if (_autoDisappear || _tilted) {
        if (height != _lastCameraHeight) {
            _lastCameraHeight = height;
            _state = FadingIn;
            _fadeInStep();
        } else {
            switch (_state) {
                case FadingOut: {
                    auto const result = _fadeOut.getValue();
                    _setAlpha(result.value);
                    if (result.state == Interpolator::StateFinished) {
                        _state = Hidden;
                        _listenToUpdates(false);
                    }
                    if (_engine != nullptr) {
                        _engine->needDrawing();
                    }
                    break;
                }
                case Waiting: {
                    auto const stayed = _retention.getElapsedTime();
                    auto const stay = static_cast<std::int64_t>(_option.retentionTime);
                    if (stayed > stay) {
                        _state = FadingOut;
                        // From full alpha: a fade-out cut short earlier
                        // leaves its offset behind.
                        _fadeOut.setElapsedTime(0);
                        _fadeOut.start();
                        if (_engine != nullptr) {
                            _engine->needDrawing();
                        }
                    } else if (_engine != nullptr) {
                        // Nothing changes on screen while the bar stays: a
                        // still map rests until the fade-out is due.
                        _engine->wakeAt(base::time::steadyNow() + std::chrono::milliseconds(stay - stayed + 1));
                    }
                    break;
                }
                case FadingIn:
                    _fadeInStep();
                    break;
                default:
                    break;
            }
        }
        _drawable->updateScaleBar();
        return;
    }
    if (_alpha != 1.0f && _engine != nullptr) {
        _engine->needDrawing();
    }
    _setAlpha(1.0f);
    _state = Waiting;
    if (height != _lastCameraHeight) {
        _lastCameraHeight = height;
        _drawable->updateScaleBar();
    }
}

void ScaleBar::onBeginMove(base::event::Event const& event) {
    if (_shown && _linkage.count(static_cast<std::int32_t>(event.actionType)) != 0) {
        _readyFadeInOut(false);
        if (_engine != nullptr) {
            _engine->needDrawing();
        }
    }
}

void ScaleBar::onChangedCameraTilting(base::event::Event const&) { _readyFadeInOut(true); }

void ScaleBar::onResizeViewport(base::event::Event const&) {
    if (_shown && _drawable) {
        _drawable->updateScaleBar();
    }
}

}  // namespace varmo::app::api::gui
