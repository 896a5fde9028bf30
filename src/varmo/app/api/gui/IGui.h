#pragma once

#include <memory>
#include <string>

#include "varmo/app/api/gui/LayoutInfo.h"
#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/base/toolkit/SizeT.h"
#include "varmo/math/algebra/QuaternionT.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::scene::layer {
class ILayer;
}
namespace varmo::scene::node::shape {
class IShape;
}

namespace varmo::app::api::gui {

// A GUI of a view (sprite GUI, information window, compass, scale bar, logo,
// panorama marker): a tree of components packed into one texture and drawn
// as one panel shape, placed by a view transform. Render thread only.
class IGui : public base::event::IEventDispatcher {
public:
    using Vector2 = math::algebra::Vector2T<float, float>;
    using Quaternion = math::algebra::QuaternionT<float, float>;

    // Where the panel sits. Positions and anchors are points, measured
    // inwards from the edge or centre of the view that `origin` names.
    struct ViewTransform {
        LayoutInfo origin;
        Vector2 position{0.0f, 0.0f};
        Vector2 anchor{0.0f, 0.0f};
        Quaternion orientation;
        // Kept and reported; the base placement does not read it.
        Quaternion positionRotation;
        Vector2 scale{1.0f, 1.0f};
    };

    virtual void initialize() = 0;
    virtual void release() = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool isShow() const = 0;
    // The setters of the view transform only store: updateViewTransform and
    // updateSpriteTransform (or invalidate) apply them.
    virtual void setViewPositionOrigin(LayoutInfo const& origin) = 0;
    virtual void setViewPosition(Vector2 const& position) = 0;
    virtual Vector2 const& getViewPosition() const = 0;
    virtual void setViewAnchor(Vector2 const& anchor) = 0;
    virtual Vector2 const& getViewAnchor() const = 0;
    virtual void setViewScale(Vector2 const& scale) = 0;
    virtual Vector2 const& getViewScale() const = 0;
    virtual void setViewOrientation(Quaternion const& orientation) = 0;
    virtual Quaternion const& getViewOrientation() const = 0;
    virtual void setViewPositionRotation(Quaternion const& rotation) = 0;
    virtual Quaternion const& getViewPositionRotation() const = 0;
    virtual void setViewTransform(ViewTransform const& transform) = 0;
    virtual ViewTransform const& getViewTransform() const = 0;
    virtual void updateViewTransform() = 0;
    virtual void updateSpriteTransform() = 0;
    virtual void setZOrder(int zOrder) = 0;
    virtual int getZOrder() const = 0;
    virtual void setAlpha(float alpha) = 0;
    // The GUI id the host sees; what the GUI events report.
    virtual std::string const& getName() const = 0;
    virtual std::shared_ptr<scene::node::shape::IShape> const& getPanelShape() const = 0;
    virtual scene::layer::ILayer* getLayer() const = 0;
    virtual void setLayer(scene::layer::ILayer* layer) = 0;
    virtual void setClickable(bool clickable) = 0;
    // The extent on the screen, pixels.
    virtual base::toolkit::SizeT<unsigned int> const& getViewSize() const = 0;
    // Rebuilds the texture, quads and pick boxes from the component tree and
    // places the panel again.
    virtual void invalidate() = 0;
};

}  // namespace varmo::app::api::gui
