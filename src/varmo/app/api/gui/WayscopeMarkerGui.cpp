#include "varmo/app/api/gui/WayscopeMarkerGui.h"

#include <utility>

#include "varmo/app/api/gui/component/GuiComponentBase.h"
#include "varmo/graphics/renderable/IRenderable.h"
#include "varmo/scene/mesh/IMesh.h"

namespace varmo::app::api::gui {

using graphics::effect::EffectParameterType;

WayscopeMarkerGui::WayscopeMarkerGui(IAppEngine* engine, view::IRenderView* view, std::string name)
    : BillboardSpriteGuiBase(engine, view, std::move(name)) {}

void WayscopeMarkerGui::setOption(std::shared_ptr<image::ImageData> const& image,
                                  base::event::EventListenerPtr const& onClick) {
    auto data = std::make_shared<builder::BitmapData>();
    data->alignment = {LayoutInfo::Vertical::Center, LayoutInfo::Horizontal::Center};
    data->image = image;
    _bitmapData = std::move(data);
    _onClick = onClick;
}

void WayscopeMarkerGui::updateViewTransform() {
    auto* mesh = _mesh();
    if (mesh == nullptr) {
        return;
    }
    float const s = getDisplayScale();
    auto const& transform = getViewTransform();
    Vector2 const anchor = transform.anchor * s;
    auto const& q = transform.orientation;
    Vector2 t{0.0f, 0.0f};
    for (auto const& renderable : mesh->getRenderables()) {
        renderable->setParameter(EffectParameterType::PixelTranslationScale,
                                 {t.x, t.y, transform.scale.x, transform.scale.y});
        renderable->setParameter(EffectParameterType::PixelAnchor, {anchor.x, anchor.y, 1.0f, 1.0f});
        renderable->setParameter(EffectParameterType::PixelRotation, {q.x, q.y, q.z, q.w});
        t = t + _offset * s;
    }
}

void WayscopeMarkerGui::_doInitialize() {
    _clickables.clear();
    builder::GuiComponentDataPtr const data =
        _bitmapData ? builder::GuiComponentDataPtr(_bitmapData) : builder::GuiComponentData::GetNullData();
    _root = data->build(this, &_clickables);
    addRootComponent(_root);
}

void WayscopeMarkerGui::_doRelease() {
    // The base has released the root already.
    _root.reset();
    _clickables.clear();
}

void WayscopeMarkerGui::_doClickable() {
    if (_onClick) {
        for (auto* component : _clickables) {
            component->addEventListener(0, _onClick);
        }
    }
}

void WayscopeMarkerGui::_doUnclickable() {
    if (_onClick) {
        for (auto* component : _clickables) {
            component->removeEventListener(0, _onClick);
        }
    }
}

}  // namespace varmo::app::api::gui
