/*
 * Puts a logo into a sprite layer of its own and keeps the logo's placement up to date when the
 * viewport changes. Initialising builds the layer, the logo and one resize delegate; enabling
 * attaches the layer and the delegate to the render view, and disabling detaches both. Release
 * takes the pieces apart in the reverse order of their creation, logo before layer.
 */
#include "varmo/app/api/WayscopeSystemGuiManager.h"

#include "varmo/app/api/TouchInteractionManager.h"
#include "varmo/app/api/gui/Logo.h"
#include "varmo/app/api/gui/SpriteLayer.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api {

WayscopeSystemGuiManager::WayscopeSystemGuiManager(IAppEngine* engine, view::IRenderView* view)
    : ApiManagerBase<IApiManager>(engine, view, GetName()) {}

WayscopeSystemGuiManager::~WayscopeSystemGuiManager() = default;

// The string is allocated once and never destroyed, so the returned reference stays valid even
// while static objects are being torn down at exit.
std::string const& WayscopeSystemGuiManager::GetName() {
    static std::string const& name = *new std::string("wayscope_system_gui_manager");
    return name;
}

std::shared_ptr<WayscopeSystemGuiManager> WayscopeSystemGuiManager::Get(IAppEngine* engine,
                                                                        view::IRenderView* view) {
    return GetApiManager<WayscopeSystemGuiManager>(engine, view);
}

void WayscopeSystemGuiManager::_doInitialize() {
    _layer = MakeBillboardSpriteLayer(_engine, _renderView, _name + "_layer");
    _layer->setZOrder(kLayerZOrder);

    _logo = std::make_shared<gui::LogoGui>(_engine, _renderView, kLogoName);
    // The logo gets a raw pointer, so _layer has to outlive it; _doRelease keeps to that order.
    _logo->setLayer(_layer.get());
    _logo->initialize();
    // Stored only: the logo is placed when it is shown.
    _logo->setViewPositionOrigin({gui::LayoutInfo::Vertical::Bottom, gui::LayoutInfo::Horizontal::Right});
    _logo->setViewPosition({kLogoInset, kLogoInset});

    // One delegate is kept for the manager's lifetime because _doDisable must pass the same object
    // that _doEnable added.
    _resizeListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const& event) { onResizeViewport(event); });
}

void WayscopeSystemGuiManager::onResizeViewport(base::event::Event const&) {
    // The logo is empty before initialisation and after release, and a resize then does nothing.
    if (_logo) {
        _logo->updateLogo();
    }
}

void WayscopeSystemGuiManager::_doEnable() {
    EnableBillboardSpriteLayer(_renderView, _layer.get());
    _renderView->addEventListener(view::RenderViewViewportChanged, _resizeListener);
}

void WayscopeSystemGuiManager::_doDisable() {
    DisableBillboardSpriteLayer(_renderView, _layer.get());
    _renderView->removeEventListener(view::RenderViewViewportChanged, _resizeListener);
}

void WayscopeSystemGuiManager::_doRelease() {
    // Both guards let release run before initialisation or a second time.
    if (_logo) {
        _logo->release();
        _logo.reset();
    }
    if (_layer) {
        // A view that lives on (the manager removed by name) keeps no
        // released layer in its scene or its touch targets.
        if (auto const touch = TouchInteractionManager::Get(_engine, _renderView)) {
            touch->removeInteractionLayer(_layer->getId());
        }
        if (auto const& scene = _renderView->getSceneManager()) {
            scene->removeLayer(_layer);
        }
        _layer->release();
        _layer.reset();
    }
    _resizeListener.reset();
}

}  // namespace varmo::app::api
