/*
 * Turns a street name into one text label that is built as a component tree and placed by the
 * billboard transform. setOption only prepares a record; _doInitialize builds components from it,
 * so the text must be set before initialization to appear in that build. _doRelease drops the tree
 * but keeps the text and the record, so a later initialization builds the same label again.
 */
#include "varmo/app/api/gui/WayscopeRoadNameGui.h"

#include "varmo/app/api/gui/component/GuiComponentBase.h"

namespace varmo::app::api::gui {

WayscopeRoadNameGui::WayscopeRoadNameGui(IAppEngine* engine, view::IRenderView* view, std::string const& name)
    : BillboardSpriteGuiBase(engine, view, name) {}

void WayscopeRoadNameGui::setOption(std::string const& text) {
    _text = text;
    auto label = std::make_shared<builder::TextLabelData>();
    label->text = text;
    label->padding.marginLeft = 10;
    label->padding.marginTop = 10;
    label->padding.marginBottom = 10;
    label->alignment = {LayoutInfo::Vertical::Center, LayoutInfo::Horizontal::Center};
    label->format.size = kFontSize;
    label->format.color = image::Color(kTextColour);
    label->format.stroke = kStrokeWidth;
    label->format.strokeColor = image::Color(kStrokeColour);
    label->format.backgroundColor = image::Color(kBackgroundColour);
    _componentData = label;
}

void WayscopeRoadNameGui::_doInitialize() {
    // Building appends to this list, so entries left from an earlier tree would stay in front of
    // the new ones.
    _builtComponents.clear();
    auto const& data = _componentData ? _componentData : builder::GuiComponentData::GetNullData();
    _rootComponent = data->build(this, &_builtComponents);
    addRootComponent(_rootComponent);
}

void WayscopeRoadNameGui::_doRelease() {
    // The base has released the roots already.
    _rootComponent.reset();
    // The list holds raw pointers into the tree let go above, so it must be emptied with it.
    _builtComponents.clear();
}

// Placed by its billboard transform, not by a view position.
void WayscopeRoadNameGui::updateViewTransform() { _placeRenderables(Vector2{0.0f, 0.0f}, _rootStep); }

}  // namespace varmo::app::api::gui
