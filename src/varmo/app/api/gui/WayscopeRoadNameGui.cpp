#include "varmo/app/api/gui/WayscopeRoadNameGui.h"

#include "varmo/app/api/gui/component/GuiComponentBase.h"
#include "varmo/graphics/effect/EffectParameterType.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/scene/mesh/IMesh.h"

namespace varmo::app::api::gui {

namespace {
using graphics::effect::EffectParameterType;
}  // namespace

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
    _builtComponents.clear();
    auto const& data = _componentData ? _componentData : builder::GuiComponentData::GetNullData();
    _rootComponent = data->build(this, &_builtComponents);
    addRootComponent(_rootComponent);
}

void WayscopeRoadNameGui::_doRelease() {
    // The base has released the roots already.
    _rootComponent.reset();
    _builtComponents.clear();
}

void WayscopeRoadNameGui::updateViewTransform() {
    auto* const mesh = _mesh();
    if (mesh == nullptr) {
        return;
    }
    float const s = getDisplayScale();
    auto const& transform = getViewTransform();
    Vector2 t(0.0f, 0.0f);
    Vector2 const a = transform.anchor * s;
    auto const& q = transform.orientation;
    for (auto const& renderable : mesh->getRenderables()) {
        renderable->setParameter(EffectParameterType::PixelTranslationScale,
                                 {t.x, t.y, transform.scale.x, transform.scale.y});
        renderable->setParameter(EffectParameterType::PixelAnchor, {a.x, a.y, 1.0f, 1.0f});
        renderable->setParameter(EffectParameterType::PixelRotation, {q.x, q.y, q.z, q.w});
        t = t + _rootStep * s;
    }
}

}  // namespace varmo::app::api::gui
