#pragma once

#include <memory>
#include <string>

#include "varmo/app/api/gui/SpriteGuiBase.h"
#include "varmo/app/api/gui/builder/GuiComponentData.h"
#include "varmo/base/event/IEventDispatcher.h"

namespace varmo::image {
class ImageData;
}

namespace varmo::app::api::gui {

// One pin in a panorama view's 3-D scene: a single centred bitmap hung on
// the panel shape's position. The billboard transform places it, so no
// screen position enters its pixel translation.
class WayscopeMarkerGui : public BillboardSpriteGuiBase {
public:
    WayscopeMarkerGui(IAppEngine* engine, view::IRenderView* view, std::string name);

    // Before initialize: the pin image (a null image builds an empty bitmap)
    // and the listener of clicks on clickable components.
    void setOption(std::shared_ptr<image::ImageData> const& image, base::event::EventListenerPtr const& onClick);

    void updateViewTransform() override;

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doShow() override {}
    void _doHide() override {}
    void _doClickable() override;
    void _doUnclickable() override;

private:
    std::shared_ptr<builder::BitmapData> _bitmapData;
    // Advances the translation from one renderable to the next (points).
    Vector2 _offset{0.0f, 0.0f};
    base::event::EventListenerPtr _onClick;
    ComponentPtr _root;
    builder::GuiComponentData::ButtonList _clickables;
};

}  // namespace varmo::app::api::gui
