/*
 * Shows a one-button compass whose image turns against the camera heading, and turns the map north
 * on a tap. Compass makes two listeners: the click one goes to the drawable through its option,
 * the camera one sits on the scene's camera between show and hide. A camera update reads the
 * heading and ends in updateDirection, which writes the rotation, while updateViewTransform writes
 * position and scale alone. A tap goes from the button to onClick and on to the layer's listener.
 */
#include "varmo/app/api/gui/Compass.h"

#include <utility>

#include "varmo/app/api/MapCameraManager.h"
#include "varmo/app/api/gui/SystemGuiImage.h"
#include "varmo/app/api/gui/component/Button.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/graphics/effect/EffectParameterType.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/math/algebra/EulerAngleT.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/node/camera/ICamera.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api::gui {

namespace {

using graphics::effect::EffectParameterType;
// Both numbers can be 0 because they are event types of different senders, the camera and the
// button.
constexpr unsigned int kCompassCameraUpdated = 0;
constexpr unsigned int kCompassClick = 0;
constexpr int kCompassImageType = 0;

}  // namespace

CompassGui::CompassGui(IAppEngine* engine, view::IRenderView* view, std::string name)
    : SpriteGuiBase(engine, view, std::move(name)) {}

void CompassGui::_doInitialize() {
    _button = std::make_shared<component::Button>(this, component::GuiComponentBase::GenerateAutoId(), kCompassImageType);
    _button->setImage(_option.image);
    // A sprite turns about its component's origin, so a centred origin makes the needle spin in
    // place.
    _button->setOrigin({LayoutInfo::Vertical::Center, LayoutInfo::Horizontal::Center});
    addRootComponent(_button);
}

void CompassGui::_doClickable() {
    if (_button && _option.clickListener) {
        _button->addEventListener(kCompassClick, _option.clickListener);
    }
}

void CompassGui::_doUnclickable() {
    if (_button && _option.clickListener) {
        _button->removeEventListener(kCompassClick, _option.clickListener);
    }
}

// The heading is remembered only after it has been written, so a call made before the renderable
// exists does not block a later one. Starting at 0 fits the renderable, whose rotation starts as
// identity. A heading of 0.5 is written as the rotation for -0.5.
void CompassGui::updateDirection(float heading) {
    if (heading == _lastHeading) {
        return;
    }
    auto* renderable = getRenderable(0);
    if (renderable == nullptr) {
        return;
    }
    // The needle turns against the camera: north stays where it is on the
    // ground.
    auto const q = math::algebra::EulerAngleT<float, float>(0.0f, 0.0f, heading).toQuaternion().inverseCopy();
    renderable->setParameter(EffectParameterType::PixelRotation, {q.x, q.y, q.z, q.w});
    _lastHeading = heading;
    needDrawing();
}

// GuiBase's version also writes the view orientation to PixelRotation, which would undo the
// needle's turn on each resize.
void CompassGui::updateViewTransform() {
    auto* renderable = getRenderable(0);
    if (renderable == nullptr || !_button) {
        return;
    }
    Vector2 const p = _getViewPositionFromOrigin(getViewPosition(), _button->getOrigin(), _button->getViewSize());
    auto const& scale = getViewScale();
    renderable->setParameter(EffectParameterType::PixelTranslationScale, {p.x, p.y, scale.x, scale.y});
    needDrawing();
}

Compass::Compass(IAppEngine* engine, view::IRenderView* view, IInternalLayer* layer)
    : SystemSpriteBase(engine, view, kId, layer, {LayoutInfo::Vertical::Top, LayoutInfo::Horizontal::Right}) {}

Compass::~Compass() = default;

void Compass::_doInitialize() {
    using Listener = base::event::EventListener;
    _cameraListener = std::make_shared<Listener>([this](base::event::Event const& e) { onCameraUpdated(e); });
    _clickListener = std::make_shared<Listener>([this](base::event::Event const& e) { onClick(e); });
    auto drawable = std::make_shared<CompassGui>(_engine, _renderView, kId);
    // The option has to be set before initialize(), which reads the image from it. On a GUI not
    // yet shown setClickable just stores the flag; the button gets its listener at show.
    drawable->setOption({LoadSystemGuiImage(_renderView, kImage), _clickListener});
    drawable->setLayer(_sceneLayer());
    drawable->initialize();
    drawable->setClickable(true);
    _adoptDrawable(std::move(drawable));
}

float Compass::_heading() const {
    auto const& scene = _renderView != nullptr ? _renderView->getSceneManager() : nullptr;
    auto const camera = scene ? scene->getCamera() : nullptr;
    return camera ? static_cast<float>(camera->getEulerOrientation().third) : 0.0f;
}

void Compass::_doShow() {
    if (!_drawable) {
        return;
    }
    // The camera may have turned while the listener was off, so the needle catches up before it
    // appears.
    _drawable->updateDirection(_heading());
    _drawable->show();
    if (auto const& scene = _renderView->getSceneManager()) {
        if (auto const& camera = scene->getCamera()) {
            camera->addEventListener(kCompassCameraUpdated, _cameraListener);
        }
    }
}

void Compass::_doHide() {
    if (!_drawable) {
        return;
    }
    if (auto const& scene = _renderView->getSceneManager()) {
        if (auto const& camera = scene->getCamera()) {
            camera->removeEventListener(kCompassCameraUpdated, _cameraListener);
        }
    }
    _drawable->hide();
}

void Compass::onCameraUpdated(base::event::Event const&) {
    if (_drawable) {
        _drawable->updateDirection(_heading());
    }
}

void Compass::onClick(base::event::Event const& event) {
    if (_backToNorth) {
        if (auto const cameras = MapCameraManager::Get(_engine, _renderView)) {
            cameras->getBackNorth(false);
        }
    }
    // The tap is reported whatever _backToNorth says, after the turn has been asked for.
    if (_layer != nullptr) {
        if (auto const& listener = _layer->getGlobalClickListener()) {
            (*listener)(event);
        }
    }
}

}  // namespace varmo::app::api::gui
