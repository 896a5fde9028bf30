#include "varmo/app/api/gui/Logo.h"

#include <algorithm>
#include <utility>

#include "varmo/app/api/gui/SystemGuiImage.h"
#include "varmo/app/api/gui/component/Bitmap.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/graphics/view/IViewport.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api::gui {

namespace {

constexpr unsigned int kLogoViewportResized = 6;

}  // namespace

LogoGui::LogoGui(IAppEngine* engine, view::IRenderView* view, std::string name)
    : SpriteGuiBase(engine, view, std::move(name)) {}

void LogoGui::_doInitialize() {
    _bitmap = std::make_shared<component::Bitmap>(this, component::GuiComponentBase::GenerateAutoId());
    _bitmap->setImage(LoadSystemGuiImage(getRenderView(), kImage));
    _bitmap->setOrigin({LayoutInfo::Vertical::Center, LayoutInfo::Horizontal::Center});
    addRootComponent(_bitmap);
}

void LogoGui::_doShow() { updateLogo(); }

void LogoGui::updateLogo() {
    updateViewTransform();
    updateSpriteTransform();
    needDrawing();
}

IGui::Vector2 LogoGui::_getViewPositionFromOrigin(Vector2 const& position, LayoutInfo componentOrigin,
                                                  Vector2 const& componentSize) const {
    Vector2 p = GuiBase::_getViewPositionFromOrigin(position, componentOrigin, componentSize);
    if (auto const* view = getRenderView()) {
        auto const& r = view->getViewport().getRectangle();
        p.x = std::max(0.0f, std::min(p.x, static_cast<float>(r.x + r.width)));
        p.y = std::max(0.0f, std::min(p.y, static_cast<float>(r.y + r.height)));
    }
    return p;
}

Logo::Logo(IAppEngine* engine, view::IRenderView* view, IInternalLayer* layer)
    : SystemSpriteBase(engine, view, kId, layer, {LayoutInfo::Vertical::Bottom, LayoutInfo::Horizontal::Right}) {}

Logo::~Logo() = default;

void Logo::_doInitialize() {
    auto drawable = std::make_shared<LogoGui>(_engine, _renderView, _name);
    drawable->setLayer(_sceneLayer());
    drawable->initialize();
    _adoptDrawable(std::move(drawable));
    _resizeListener = std::make_shared<base::event::EventListener>(
        [this](base::event::Event const& e) { onResizeViewport(e); });
}

void Logo::_doShow() {
    if (!_drawable) {
        return;
    }
    _drawable->show();
    _renderView->addEventListener(kLogoViewportResized, _resizeListener);
}

void Logo::_doHide() {
    if (!_drawable) {
        return;
    }
    _renderView->removeEventListener(kLogoViewportResized, _resizeListener);
    _drawable->hide();
}

void Logo::onResizeViewport(base::event::Event const&) {
    if (_shown && _drawable) {
        _drawable->updateLogo();
    }
}

}  // namespace varmo::app::api::gui
