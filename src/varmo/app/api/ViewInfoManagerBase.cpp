/*
 * Answers questions about a view and passes commands on to it, asking the view, its scene manager,
 * its terrain or its view manager at call time. When a link in that chain is missing, the public
 * getters return a default such as zero, false, null or an empty rectangle, and the commands do
 * nothing. Overlay and style ids are different: _takeViewState copies them, so they are as old as
 * the last call. The viewport listener lives from _followViewport to _stopFollowingViewport.
 */
#include "varmo/app/api/ViewInfoManagerBase.h"

#include "varmo/app/config/IConfig.h"
#include "varmo/app/config/IViewManager.h"
#include "varmo/base/functional/Delegate.h"
#include "varmo/graphics/view/IViewport.h"
#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/terrain/ITerrain.h"
#include "varmo/view/IRenderViewTouchManager.h"

namespace varmo::app::api {

void ViewInfoManagerBase::resetAllLayers() {
    if (_renderView != nullptr && _renderView->getSceneManager()) {
        _renderView->getSceneManager()->resetAllLayer();
    }
}

void ViewInfoManagerBase::setViewport(Rectangle const& rectangle) {
    if (_renderView != nullptr) {
        _renderView->setViewport(rectangle);
    }
}

ViewInfoManagerBase::Rectangle ViewInfoManagerBase::getViewport() const {
    return _renderView != nullptr ? _renderView->getViewport().getRectangle() : Rectangle{};
}

ViewInfoManagerBase::Rectangle ViewInfoManagerBase::getVirtualViewport() const {
    return _renderView != nullptr ? _renderView->getVirtualViewport().getRectangle() : Rectangle{};
}

math::algebra::Vector2T<double, double> ViewInfoManagerBase::getVirtualViewportCenter() const {
    auto const centre = getVirtualViewport().getCenterPoint();
    return {static_cast<double>(centre.x), static_cast<double>(centre.y)};
}

// The result points at the option the terrain holds, so read it at once and do not keep it across
// a change of terrain.
scene::terrain::TerrainOption const* ViewInfoManagerBase::_terrainOption() const {
    if (_renderView == nullptr || !_renderView->getSceneManager() || !_renderView->getSceneManager()->getTerrain()) {
        return nullptr;
    }
    return &_renderView->getSceneManager()->getTerrain()->getOption();
}

int ViewInfoManagerBase::getMinLevel() const {
    auto const* option = _terrainOption();
    // A view without terrain reports 0, which a caller cannot tell from a real level 0.
    return option != nullptr ? option->minLevel : 0;
}

int ViewInfoManagerBase::getMaxLevel() const {
    auto const* option = _terrainOption();
    return option != nullptr ? option->maxLevel : 0;
}

void ViewInfoManagerBase::setVisible(bool visible) {
    if (_renderView != nullptr) {
        _renderView->setVisible(visible);
    }
}

bool ViewInfoManagerBase::isVisible() const { return _renderView != nullptr && _renderView->isValid(); }

bool ViewInfoManagerBase::isFocused() const {
    auto const touches = _renderView != nullptr ? _renderView->getRenderViewTouchManager() : nullptr;
    return touches && touches->isFocused();
}

void ViewInfoManagerBase::addApiManager(std::shared_ptr<IApiManager> const& manager) {
    if (_engine == nullptr) {
        return;
    }
    if (auto const& viewManager = _engine->getViewManager(_renderView)) {
        viewManager->addApiManager(manager);
    }
}

std::shared_ptr<IApiManager> ViewInfoManagerBase::getApiManager(std::string const& name) const {
    if (_engine == nullptr) {
        return nullptr;
    }
    auto const& viewManager = _engine->getViewManager(_renderView);
    return viewManager ? viewManager->getApiManager(name) : nullptr;
}

void ViewInfoManagerBase::removeApiManager(std::string const& name) {
    if (_engine == nullptr) {
        return;
    }
    if (auto const& viewManager = _engine->getViewManager(_renderView)) {
        viewManager->removeApiManager(name);
    }
}

// Takes the caller's pointer by reference so that it ends up null, which makes a second call do
// nothing. The command is cancelled before the pointer goes, because another holder could
// otherwise still run it.
void ViewInfoManagerBase::_cancel(std::shared_ptr<base::command::ICommand>& pending) {
    if (pending) {
        pending->cancel();
        pending.reset();
    }
}

void ViewInfoManagerBase::_takeViewState(config::IViewManager& viewManager) {
    _overlayIds = viewManager.getOverlayIds();
    // Only overlays marked true are enabled. With {a: true, b: false}, a is enabled and b is left
    // as the view has it; an id with no config in this view is skipped and keeps its entry for a
    // later call.
    for (auto const& [id, visible] : _overlayVisibility) {
        if (!visible) {
            continue;
        }
        if (auto const overlay = viewManager.getOverlayConfig(id)) {
            overlay->enable();
        }
    }
    _availableStyleIds = viewManager.getAvailableStyleIds();
}

void ViewInfoManagerBase::_followViewport(std::function<void()> onChange) {
    // The delegate is kept in a member because removal needs the same one that was added. There is
    // one slot, so stop following before following again; a view must be present here.
    _viewportListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [onChange = std::move(onChange)](base::event::Event const&) { onChange(); });
    _renderView->addEventListener(view::RenderViewViewportChanged, _viewportListener);
}

void ViewInfoManagerBase::_stopFollowingViewport() {
    if (_renderView != nullptr && _viewportListener) {
        _renderView->removeEventListener(view::RenderViewViewportChanged, _viewportListener);
    }
    // Dropped even when the view is gone, so calling this twice, or without having followed, does
    // nothing.
    _viewportListener.reset();
}

}  // namespace varmo::app::api
