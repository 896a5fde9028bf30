#pragma once

#include <memory>
#include <string>

#include "varmo/app/api/gui/SpriteGuiBase.h"
#include "varmo/app/api/gui/builder/GuiComponentData.h"

namespace varmo::app::api::gui {

// One street name of a panorama view: a text label hung on a point of the
// scene in the direction of a neighbouring spot, drawn facing the screen.
// Never clickable.
class WayscopeRoadNameGui : public BillboardSpriteGuiBase {
public:
    static constexpr std::uint32_t kFontSize = 30;
    static constexpr std::uint32_t kTextColour = 0x222222FFu;
    static constexpr std::uint32_t kStrokeWidth = 2;
    static constexpr std::uint32_t kStrokeColour = 0xDEDEDEFFu;
    static constexpr std::uint32_t kBackgroundColour = 0xFFFFFF00u;

    WayscopeRoadNameGui(IAppEngine* engine, view::IRenderView* view, std::string const& name);

    // Keeps the text and makes the label's record: 30 px dark grey text with
    // a 2 px light outline on a transparent ground, centred, padded 10
    // points left, top and bottom.
    void setOption(std::string const& text);
    std::string const& getText() const { return _text; }
    builder::GuiComponentDataPtr const& getComponentData() const { return _componentData; }
    ComponentPtr const& getRootComponent() const { return _rootComponent; }

    // The label sits where the billboard transform puts the panel shape's
    // position: only the anchor, scale and rotation come from the view
    // transform, with no view position.
    void updateViewTransform() override;

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doShow() override {}
    void _doHide() override {}
    void _doClickable() override {}
    void _doUnclickable() override {}

private:
    std::string _text;
    builder::GuiComponentDataPtr _componentData;
    Vector2 _rootStep{0.0f, 0.0f};
    ComponentPtr _rootComponent;
    builder::GuiComponentData::ButtonList _builtComponents;
};

}  // namespace varmo::app::api::gui
