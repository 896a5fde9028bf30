#pragma once

#include <string>

#include "varmo/app/IAppEngine.h"
#include "varmo/app/api/ApiObjectBase.h"
#include "varmo/app/api/gui/IGui.h"
#include "varmo/app/api/gui/IInternalLayer.h"
#include "varmo/app/api/gui/IScreenGui.h"
#include "varmo/app/api/gui/LayoutInfo.h"
#include "varmo/math/algebra/EulerAngleT.h"

namespace varmo::app::api::gui {

// The API object of a GUI at a screen position (host sprite, compass, scale
// bar, logo); I is IScreenGui or an interface derived from it. The setters
// store; only an enabled object passes a change on to its drawable through
// the hooks, and show and hide act only while the owning layer has a scene
// layer.
template <class I>
class SpriteBase : public ApiObjectBase<I> {
public:
    using Vector2 = IGui::Vector2;

    SpriteBase(IAppEngine* engine, view::IRenderView* view, std::string const& id, IInternalLayer* layer)
        : ApiObjectBase<I>(engine, view, id), _layer(layer) {}

    void show() override {
        if (_shown || !_hasSceneLayer()) {
            return;
        }
        _shown = true;
        if (this->isEnable()) {
            _doShow();
        }
    }

    void hide() override {
        if (!_shown || !_hasSceneLayer()) {
            return;
        }
        _shown = false;
        if (this->isEnable()) {
            _doHide();
        }
    }

    bool isShow() const override { return _shown; }

    void setViewOrigin(LayoutInfo const& origin) override {
        _viewTransform.origin = origin;
        if (this->isEnable()) {
            _updateOrigin();
            _placed();
        }
    }

    void setViewPosition(Vector2 const& position) override {
        _viewTransform.position = position;
        if (this->isEnable()) {
            _updatePosition();
            _placed();
        }
    }

    void setViewOrientation(float angle) override {
        _viewTransform.orientation = math::algebra::EulerAngleT<float, float>(0.0f, 0.0f, angle).toQuaternion();
        if (this->isEnable()) {
            _updateRoll();
            _placed();
        }
    }

    // The values last given to the setters; the defaults before, whatever
    // the drawable was made with.
    IGui::ViewTransform const& getViewTransform() const { return _viewTransform; }
    std::string const& getId() const override { return this->getName(); }

    void setZOrder(int zOrder) override {
        _zOrder = zOrder;
        if (this->isEnable() && _shown) {
            _doChangeZOrder();
        }
    }
    int getZOrder() const override { return _zOrder; }

protected:
    // Moving a shown GUI changes only its vertices: a still map has no other
    // reason to draw the frame that shows it moved.
    void _placed() const {
        if (_shown && this->getEngine() != nullptr) {
            this->getEngine()->needDrawing();
        }
    }

    virtual void _doShow() = 0;
    virtual void _doHide() = 0;
    virtual void _doChangeZOrder() = 0;
    virtual void _updatePosition() = 0;
    virtual void _updateOrigin() = 0;
    virtual void _updateRoll() = 0;

    bool _hasSceneLayer() const { return _layer != nullptr && _layer->getInternalLayer() != nullptr; }

    IInternalLayer* _layer;
    int _zOrder = 0;
    IGui::ViewTransform _viewTransform;
    bool _shown = false;
};

}  // namespace varmo::app::api::gui
