#pragma once

#include <memory>
#include <string>
#include <utility>

#include "varmo/app/api/gui/SpriteBase.h"

namespace varmo::app::api::gui {

// What the compass, scale bar and logo share over SpriteBase: z-order 1000
// kept by the object, position (25, 25) points from the corner their origin
// names, one drawable Gui that follows the stored position and origin while
// enabled, and shown state carried through enable and disable. Setting the
// orientation is stored only.
template <class I, class Gui>
class SystemSpriteBase : public SpriteBase<I> {
public:
    SystemSpriteBase(IAppEngine* engine, view::IRenderView* view, std::string const& id, IInternalLayer* layer,
                     LayoutInfo origin)
        : SpriteBase<I>(engine, view, id, layer) {
        this->_zOrder = 1000;
        this->_viewTransform.position = {25.0f, 25.0f};
        this->_viewTransform.origin = origin;
    }

    std::shared_ptr<Gui> const& getDrawable() const { return _drawable; }

protected:
    // The drawable of the initialised object, given the stored origin and
    // position; the z-order stays with the object until a setZOrder while
    // shown.
    void _adoptDrawable(std::shared_ptr<Gui> drawable) {
        drawable->setViewPositionOrigin(this->_viewTransform.origin);
        drawable->setViewPosition(this->_viewTransform.position);
        _drawable = std::move(drawable);
    }
    scene::layer::ILayer* _sceneLayer() const {
        return this->_layer != nullptr ? this->_layer->getInternalLayer() : nullptr;
    }

    void _doRelease() override {
        if (_drawable) {
            _drawable->release();
        }
        _drawable.reset();
    }
    void _doEnable() override {
        if (this->_shown) {
            this->_doShow();
        }
    }
    void _doDisable() override {
        if (this->_shown) {
            this->_doHide();
        }
    }
    void _doChangeZOrder() override {
        if (_drawable) {
            _drawable->setZOrder(this->_zOrder);
        }
    }
    void _updatePosition() override {
        if (_drawable) {
            _drawable->setViewPosition(this->_viewTransform.position);
            _drawable->updateViewTransform();
        }
    }
    void _updateOrigin() override {
        if (_drawable) {
            _drawable->setViewPositionOrigin(this->_viewTransform.origin);
            _drawable->updateViewTransform();
        }
    }
    void _updateRoll() override {}

    std::shared_ptr<Gui> _drawable;
};

}  // namespace varmo::app::api::gui
