/*
 * Puts a host-described GUI on screen by building one drawable from the stored record and
 * forwarding state changes to it. The base class's setters store each value first and call these
 * hooks only while the object is enabled. Every hook tolerates a null drawable, which is the state
 * before initialization and after release.
 */
#include "varmo/app/api/gui/Sprite.h"

#include <utility>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/gui/CustomSprite.h"
#include "varmo/app/api/gui/component/GuiComponentBase.h"
#include "varmo/scene/node/shape/IShape.h"

namespace varmo::app::api::gui {

// The base reads data.id before the move into _data, because bases are constructed before members.
Sprite::Sprite(IAppEngine* engine, view::IRenderView* view, IInternalLayer* layer, SpriteData data)
    : SpriteBase<ISprite>(engine, view, data.id, layer), _data(std::move(data)) {
    _zOrder = _data.zOrder;
}

Sprite::~Sprite() = default;

void Sprite::_doInitialize() {
    auto drawable = std::make_shared<CustomSprite>(_engine, _renderView, _name);
    drawable->setData({_data.rootComponent, _layer != nullptr ? _layer->getGlobalClickListener() : nullptr});
    drawable->setLayer(_layer != nullptr ? _layer->getInternalLayer() : nullptr);
    drawable->setZOrder(_data.zOrder);
    drawable->setClickable(true);
    drawable->setViewTransform(_data.viewTransform);
    drawable->initialize();
    // Stored only once fully configured and initialized, so the hooks never reach a half-built
    // drawable.
    _drawable = std::move(drawable);
}

void Sprite::_doRelease() {
    if (_drawable) {
        _drawable->release();
    }
    _drawable.reset();
    _data.rootComponent.reset();
}

// A show() made while disabled only sets _shown; enabling carries it out here.
void Sprite::_doEnable() {
    if (_shown) {
        _doShow();
    }
}

void Sprite::_doDisable() {
    if (_shown) {
        _doHide();
    }
}

void Sprite::_doShow() {
    if (_drawable) {
        _drawable->show();
    }
}

void Sprite::_doHide() {
    if (_drawable) {
        _drawable->hide();
    }
}

void Sprite::_doChangeZOrder() {
    if (_drawable) {
        _drawable->setZOrder(_zOrder);
    }
}

// Passes on the position alone: _viewTransform starts at defaults, so sending all of it would
// overwrite the origin and orientation taken from _data.
void Sprite::_updatePosition() {
    if (_drawable) {
        _drawable->setViewPosition(_viewTransform.position);
        _drawable->updateViewTransform();
    }
}

void Sprite::_updateOrigin() {
    if (_drawable) {
        _drawable->setViewPositionOrigin(_viewTransform.origin);
        _drawable->updateViewTransform();
    }
}

void Sprite::_updateRoll() {
    if (_drawable) {
        _drawable->setViewOrientation(_viewTransform.orientation);
        _drawable->updateViewTransform();
    }
}

std::shared_ptr<component::IGuiComponent> Sprite::findComponent(std::string const& id) const {
    return _drawable ? _drawable->findComponent(id) : nullptr;
}

std::shared_ptr<scene::node::shape::IShape> Sprite::getShape() const {
    return _drawable ? _drawable->getPanelShape() : nullptr;
}

}  // namespace varmo::app::api::gui
