#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/app/api/ApiObjectBase.h"
#include "varmo/app/api/gui/IInfoWindow.h"
#include "varmo/app/api/gui/IInternalLayer.h"
#include "varmo/app/api/gui/animation/InfoWindowMoveAt.h"
#include "varmo/app/api/gui/builder/GuiComponentData.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/math/algebra/Vector3T.h"

namespace varmo::scene::node::shape {
class IShape;
}

namespace varmo::app::api::gui {

class CustomInfoWindow;

// An information window as the host side describes it.
struct InfoWindowData {
    std::string id;
    std::int32_t zOrder = 0;
    builder::GuiComponentDataPtr body;
    // None: an invisible one-pixel tail at the body's anchor.
    std::shared_ptr<builder::BitmapData> tail;
    math::algebra::Vector2T<float, float> bodyOffset{0.0f, 0.0f};
    math::algebra::Vector2T<float, float> positionOffset{0.0f, 0.0f};
    // Map metres.
    math::algebra::Vector3T<double, double> position{0.0, 0.0, 0.0};
    // Travels with the data; nothing here reads it.
    std::int32_t reserved = 0;
    // Offsets and components in points times the display scale.
    bool displayScale = true;
};

// An information window: a billboard GUI standing at a map position, slid by
// its own mover.
class InfoWindow : public ApiObjectBase<IInfoWindow> {
public:
    InfoWindow(IAppEngine* engine, view::IRenderView* view, IInternalLayer* layer, InfoWindowData data);
    ~InfoWindow() override;

    void show() override;
    void hide() override;
    bool isShow() const override { return _shown; }
    std::string const& getId() const override { return getName(); }
    void setZOrder(int zOrder) override;
    int getZOrder() const override { return _data.zOrder; }
    base::toolkit::SizeT<unsigned int> getViewSize() const override;
    std::shared_ptr<component::IGuiComponent> findComponent(std::string const& id) const override;
    // Stops a running move, then places the window.
    void setPosition(Vector3 const& position) override;
    Vector3 getPosition() const override { return _data.position; }
    void moveAt(Vector3 const& target, std::uint32_t durationMs) override;

    // What the mover places the window with, every step.
    void setPositionFromAnimator(Vector3 const& position);
    animation::InfoWindowMoveAt* getMoveAt() { return &_moveAt; }
    std::shared_ptr<scene::node::shape::IShape> getShape() const;
    std::shared_ptr<CustomInfoWindow> const& getDrawable() const { return _drawable; }
    InfoWindowData const& getData() const { return _data; }
    // Follows the camera; the info-window layer calls it before every
    // drawn frame. A hidden window is left as it is.
    void updateSpriteTransform();

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override;
    void _doDisable() override;

private:
    bool _hasSceneLayer() const { return _layer != nullptr && _layer->getInternalLayer() != nullptr; }

    IInternalLayer* _layer;
    InfoWindowData _data;
    std::shared_ptr<CustomInfoWindow> _drawable;
    animation::InfoWindowMoveAt _moveAt;
    bool _shown = false;
};

}  // namespace varmo::app::api::gui
