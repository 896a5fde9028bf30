#include "varmo/app/api/gui/InfoWindow.h"

#include <utility>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/gui/CustomSprite.h"
#include "varmo/app/api/gui/component/GuiComponentBase.h"
#include "varmo/scene/node/shape/IShape.h"

namespace varmo::app::api::gui {

InfoWindow::InfoWindow(IAppEngine* engine, view::IRenderView* view, IInternalLayer* layer, InfoWindowData data)
    : ApiObjectBase<IInfoWindow>(engine, view, data.id), _layer(layer), _data(std::move(data)),
      _moveAt(engine, view, this) {}

InfoWindow::~InfoWindow() = default;

void InfoWindow::_doInitialize() {
    auto drawable = std::make_shared<CustomInfoWindow>(_engine, _renderView, _name);
    CustomInfoWindow::Data data;
    data.bodyData = _data.body;
    data.tailData = _data.tail ? builder::GuiComponentDataPtr(_data.tail)
                               : builder::GuiComponentDataPtr(CustomInfoWindow::MakeInvisibleTailData());
    data.bodyOffset = _data.bodyOffset;
    data.positionOffset = _data.positionOffset;
    data.clickDelegate = _layer != nullptr ? _layer->getGlobalClickListener() : nullptr;
    data.scaleWithDisplay = _data.displayScale;
    drawable->setData(data);
    drawable->setLayer(_layer != nullptr ? _layer->getInternalLayer() : nullptr);
    drawable->setZOrder(_data.zOrder);
    drawable->setClickable(true);
    drawable->initialize();
    if (auto const& shape = drawable->getPanelShape()) {
        shape->setPosition(_data.position);
        shape->updateTransform();
    }
    _drawable = std::move(drawable);
    // Logs its own failure; it stays off until the window is enabled.
    _moveAt.initialize();
}

void InfoWindow::_doRelease() {
    _moveAt.release();
    if (_drawable) {
        _drawable->release();
    }
    _drawable.reset();
    _data.body.reset();
    _data.tail.reset();
}

void InfoWindow::_doEnable() {
    _moveAt.enable();
    if (_shown && _drawable) {
        _drawable->show();
    }
}

void InfoWindow::_doDisable() {
    if (_shown && _drawable) {
        _drawable->hide();
    }
    if (_moveAt.isEnable()) {
        _moveAt.disable();
    }
}

void InfoWindow::show() {
    if (_shown || !_hasSceneLayer()) {
        return;
    }
    _shown = true;
    if (isEnable() && _drawable) {
        _drawable->show();
    }
}

void InfoWindow::hide() {
    if (!_shown || !_hasSceneLayer()) {
        return;
    }
    _shown = false;
    if (isEnable() && _drawable) {
        _drawable->hide();
    }
}

void InfoWindow::setZOrder(int zOrder) {
    _data.zOrder = zOrder;
    if (isEnable() && _shown && _drawable) {
        _drawable->setZOrder(zOrder);
    }
}

base::toolkit::SizeT<unsigned int> InfoWindow::getViewSize() const {
    if (!isEnable() || !_drawable) {
        return {0u, 0u};
    }
    return _drawable->getViewSize();
}

std::shared_ptr<component::IGuiComponent> InfoWindow::findComponent(std::string const& id) const {
    return _drawable ? _drawable->findComponent(id) : nullptr;
}

// Stopping, not disabling, the mover: a disabled mover would take a later
// moveAt without ever listening for the frames that carry it out.
void InfoWindow::setPosition(Vector3 const& position) {
    _moveAt.stop();
    setPositionFromAnimator(position);
}

void InfoWindow::setPositionFromAnimator(Vector3 const& position) {
    _data.position = position;
    if (!isEnable() || !_drawable) {
        return;
    }
    if (auto const& shape = _drawable->getPanelShape()) {
        shape->setPosition(position);
        shape->updateTransform();
    }
    if (_engine != nullptr) {
        _engine->needDrawing();
    }
}

void InfoWindow::moveAt(Vector3 const& target, std::uint32_t durationMs) { _moveAt.moveAt(target, durationMs); }

std::shared_ptr<scene::node::shape::IShape> InfoWindow::getShape() const {
    return _drawable ? _drawable->getPanelShape() : nullptr;
}

void InfoWindow::updateSpriteTransform() {
    if (_shown && _drawable) {
        _drawable->updateSpriteTransform();
    }
}

}  // namespace varmo::app::api::gui
