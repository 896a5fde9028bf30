/*
 * Keeps two sets of named GUIs for a view, plain sprites and information windows, each on a layer
 * that its manager makes on initialisation. Adding builds a GUI on that layer and files it hidden
 * under its name; later calls find it by that name and do nothing when it is unknown. The shown
 * flag in each record holds what the caller asked for, and enabling reads it to bring back the
 * right GUIs after a disable. Clicks from both kinds go through one helper to the view's GUI
 * events. Information windows also listen for the view's pre-draw event while enabled.
 */
#include "varmo/app/api/CustomSpriteManager.h"

#include <functional>
#include <utility>

#include "varmo/app/api/ViewEventDispatcher.h"
#include "varmo/app/api/gui/CustomSprite.h"
#include "varmo/app/api/gui/SpriteLayer.h"
#include "varmo/app/event/IAppEventManager.h"
#include "varmo/app/event/MapAppEventManager.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/node/shape/IShape.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::api {

namespace {

// Wraps a callable as a listener handle. The managers store the handle in a member, because the
// one given to addEventListener must be given again to removeEventListener.
base::event::EventListenerPtr makeListener(std::function<void(base::event::Event const&)> fn) {
    return base::functional::MakeDelegate<void(base::event::Event const&)>(std::move(fn));
}

}  // namespace

// A view for which no GUI dispatcher is found drops the click silently.
void DispatchGuiClick(IAppEngine* engine, view::IRenderView* view, base::event::Event const& event) {
    if (auto const dispatcher = ViewEventDispatcher(engine, view, event::AppEventCategoryGui)) {
        dispatcher->dispatch(event);
    }
}

CustomSpriteManager::CustomSpriteManager(IAppEngine* engine, view::IRenderView* view)
    : ApiManagerBase<IApiManager>(engine, view, GetName()) {}

std::string const& CustomSpriteManager::GetName() {
    // The string is allocated once and never freed, so the returned reference stays valid even
    // while other statics are destroyed at exit.
    static std::string const& name = *new std::string("custom_sprite_manager");
    return name;
}

std::shared_ptr<CustomSpriteManager> CustomSpriteManager::Get(IAppEngine* engine, view::IRenderView* view) {
    return GetApiManager<CustomSpriteManager>(engine, view);
}

void CustomSpriteManager::_doInitialize() {
    _layer = MakeSpriteLayer(_engine, _renderView, _name + "_layer", InteractionOptions{false, true, true, true, false});
    _layer->setZOrder(500);
    // The delegate captures this without owning it, and every sprite added later is given this
    // same one. It must therefore exist before the first addSprite.
    _clickDelegate = makeListener([this](base::event::Event const& event) { onClick(event); });
}

void CustomSpriteManager::addSprite(std::string const& name, SpriteData const& data) {
    // A second add under the same name changes nothing, not even the z-order or the data. To
    // replace a sprite, call removeSprite first.
    if (_sprites.count(name) != 0) {
        return;
    }
    auto sprite = std::make_shared<gui::CustomSprite>(_engine, _renderView, name);
    sprite->setData({data.componentData, _clickDelegate});
    sprite->setLayer(_layer.get());
    sprite->setZOrder(data.zOrder);
    sprite->setClickable(true);
    sprite->setViewTransform(data.viewTransform);
    // Initialisation comes last, once data, layer, z-order and transform are set.
    sprite->initialize();
    _sprites[name] = SpriteInfo{name, data.viewTransform, data.zOrder, data.componentData, sprite, false};
}

void CustomSpriteManager::removeSprite(std::string const& name) {
    auto const found = _sprites.find(name);
    if (found == _sprites.end()) {
        return;
    }
    // Released explicitly rather than left to the erase, since a caller of getSprite may still
    // share ownership and keep the object alive.
    found->second.sprite->release();
    _sprites.erase(found);
}

void CustomSpriteManager::show(std::string const& name) {
    auto const found = _sprites.find(name);
    if (found == _sprites.end()) {
        return;
    }
    found->second.sprite->show();
    // Only show and hide by name change this flag; _doEnable reads it to decide what to bring
    // back.
    found->second.shown = true;
}

void CustomSpriteManager::hide(std::string const& name) {
    auto const found = _sprites.find(name);
    if (found == _sprites.end()) {
        return;
    }
    found->second.sprite->hide();
    found->second.shown = false;
}

// Null for an unknown name. The result shares ownership, so after removeSprite a caller may be
// left holding a sprite that is already released.
std::shared_ptr<gui::SpriteGuiBase> CustomSpriteManager::getSprite(std::string const& name) const {
    auto const found = _sprites.find(name);
    return found == _sprites.end() ? nullptr : found->second.sprite;
}

void CustomSpriteManager::_doEnable() {
    EnableSpriteLayer(_renderView, _layer.get());
    for (auto const& [name, info] : _sprites) {
        if (info.shown) {
            info.sprite->show();
        }
    }
}

void CustomSpriteManager::_doDisable() {
    DisableSpriteLayer(_renderView, _layer.get());
    for (auto const& [name, info] : _sprites) {
        // Calls the sprite's own hide, not hide(name), which would clear the flag that the next
        // enable needs.
        info.sprite->hide();
    }
}

void CustomSpriteManager::_doRelease() {
    for (auto const& [name, info] : _sprites) {
        info.sprite->release();
    }
    _sprites.clear();
}

void CustomSpriteManager::onClick(base::event::Event const& event) { DispatchGuiClick(_engine, _renderView, event); }

CustomInfoWindowManager::CustomInfoWindowManager(IAppEngine* engine, view::IRenderView* view)
    : ApiManagerBase<IApiManager>(engine, view, GetName()) {}

std::string const& CustomInfoWindowManager::GetName() {
    static std::string const& name = *new std::string("custom_info_window_manager");
    return name;
}

std::shared_ptr<CustomInfoWindowManager> CustomInfoWindowManager::Get(IAppEngine* engine, view::IRenderView* view) {
    return GetApiManager<CustomInfoWindowManager>(engine, view);
}

void CustomInfoWindowManager::_doInitialize() {
    _layer = MakeBillboardSpriteLayer(_engine, _renderView, _name + "_layer");
    _layer->setZOrder(400);
    _clickDelegate = makeListener([this](base::event::Event const& event) { onClick(event); });
    // Made once here and kept, so that _doEnable and _doDisable add and remove the same listener.
    _preDrawDelegate = makeListener([this](base::event::Event const& event) { onPreDraw(event); });
}

void CustomInfoWindowManager::addSprite(std::string const& name, InfoWindowData const& data) {
    if (_windows.count(name) != 0) {
        return;
    }
    auto window = std::make_shared<gui::CustomInfoWindow>(_engine, _renderView, name);
    gui::CustomInfoWindow::Data drawn;
    drawn.bodyData = data.bodyData;
    // Without a tail the window gets an invisible one, while the record stored below keeps the
    // caller's null.
    drawn.tailData = data.tailData ? data.tailData
                                   : gui::builder::GuiComponentDataPtr(gui::CustomInfoWindow::MakeInvisibleTailData());
    drawn.bodyOffset = data.bodyOffset;
    drawn.positionOffset = data.positionOffset;
    drawn.clickDelegate = _clickDelegate;
    drawn.scaleWithDisplay = data.scaleWithDisplay;
    window->setData(drawn);
    window->setLayer(_layer.get());
    window->setZOrder(data.zOrder);
    window->setClickable(true);
    window->initialize();
    // The panel shape is asked for only after initialize and may be null, in which case the
    // position is dropped: the record has no field for it.
    if (auto const& shape = window->getPanelShape()) {
        shape->setPosition(data.position);
        shape->updateTransform();
    }
    _windows[name] = InfoWindowInfo{name, data.zOrder, data.bodyData, data.tailData, window, false};
}

void CustomInfoWindowManager::removeSprite(std::string const& name) {
    auto const found = _windows.find(name);
    if (found == _windows.end()) {
        return;
    }
    found->second.window->release();
    _windows.erase(found);
}

void CustomInfoWindowManager::show(std::string const& name) {
    auto const found = _windows.find(name);
    if (found == _windows.end()) {
        return;
    }
    found->second.window->show();
    // Besides steering the next enable, this flag makes onPreDraw update the window.
    found->second.shown = true;
}

void CustomInfoWindowManager::hide(std::string const& name) {
    auto const found = _windows.find(name);
    if (found == _windows.end()) {
        return;
    }
    found->second.window->hide();
    found->second.shown = false;
}

// Moves the panel shape directly and applies the transform at once. The new position lives on the
// shape alone, so an unknown name or a window without a panel shape leaves nothing behind.
void CustomInfoWindowManager::setPosition(std::string const& name,
                                          math::algebra::Vector3T<double, double> const& position) {
    auto const found = _windows.find(name);
    if (found == _windows.end()) {
        return;
    }
    if (auto const& shape = found->second.window->getPanelShape()) {
        shape->setPosition(position);
        shape->updateTransform();
    }
}

std::shared_ptr<gui::BillboardSpriteGuiBase> CustomInfoWindowManager::getWindow(std::string const& name) const {
    auto const found = _windows.find(name);
    return found == _windows.end() ? nullptr : found->second.window;
}

void CustomInfoWindowManager::_doEnable() {
    EnableBillboardSpriteLayer(_renderView, _layer.get());
    for (auto const& [name, info] : _windows) {
        if (info.shown) {
            info.window->show();
        }
    }
    _renderView->addEventListener(view::RenderViewPreDraw, _preDrawDelegate);
}

void CustomInfoWindowManager::_doDisable() {
    // The listener goes first, undoing _doEnable in reverse. The shown flags survive a disable, so
    // a listener left in place would go on updating windows that are hidden.
    _renderView->removeEventListener(view::RenderViewPreDraw, _preDrawDelegate);
    DisableBillboardSpriteLayer(_renderView, _layer.get());
    for (auto const& [name, info] : _windows) {
        info.window->hide();
    }
}

void CustomInfoWindowManager::_doRelease() {
    for (auto const& [name, info] : _windows) {
        info.window->release();
    }
    _windows.clear();
}

// Hidden windows are skipped: with three windows of which two are flagged shown, a frame costs two
// transform updates.
void CustomInfoWindowManager::onPreDraw(base::event::Event const&) {
    for (auto const& [name, info] : _windows) {
        if (info.shown) {
            info.window->updateSpriteTransform();
        }
    }
}

void CustomInfoWindowManager::onClick(base::event::Event const& event) {
    DispatchGuiClick(_engine, _renderView, event);
}

}  // namespace varmo::app::api
