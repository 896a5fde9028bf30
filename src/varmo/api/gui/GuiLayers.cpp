/*
 * Keeps a table of GUIs by name for one kind of screen GUI and carries changes to the engine
 * through the GUI bridge. The table logic is written once as a template, and LayerMessages picks
 * the bridge calls that fit the GUI type. Public operations ask for the main thread first, then
 * lock the weak view; without a view or a bridge the table still changes but no message goes out.
 * A new GUI is created in the engine, attached and then stored. Emptying the table is a step of
 * its own, so that it can also run without any message.
 */
#include "varmo/api/gui/GuiLayers.h"

#include <utility>

#include "varmo/api/protocol/MapGuiManagerProtocol.h"
#include "varmo/api/view/ViewBase.h"
#include "varmo/platform/MainThread.h"

namespace varmo::sdk {

namespace detail {

namespace {

// The bridge operations of each kind of GUI layer.
template <class Gui>
struct LayerMessages;

// The primary template is only declared, so a GuiLayer of another GUI type does not compile until
// it gets a specialization like this one.
template <>
struct LayerMessages<SpriteGui> {
    static constexpr char kLayer[] = "SpriteGuiLayer";
    static void create(MapGuiManagerProtocol& bridge, std::shared_ptr<SpriteGui> const& gui, std::string const& view) {
        bridge.createSpriteGui(gui, view);
    }
    static void remove(MapGuiManagerProtocol& bridge, std::string const& name, std::string const& view) {
        bridge.removeSpriteGui(name, view);
    }
    static void clear(MapGuiManagerProtocol& bridge, std::string const& view) { bridge.clearAllSprites(view); }
    static void setVisible(MapGuiManagerProtocol& bridge, bool visible, std::string const& view) {
        bridge.setSpriteGuiLayerVisible(visible, view);
    }
    static bool visible(MapGuiManagerProtocol& bridge, std::string const& view) {
        return bridge.getSpriteGuiLayerVisible(view);
    }
};

// Member names and parameter order match the sprite specialization, because GuiLayer calls both
// through the same expressions. A signature changed in one has to change in the other.
template <>
struct LayerMessages<InfoWindow> {
    static constexpr char kLayer[] = "InfoWindowLayer";
    static void create(MapGuiManagerProtocol& bridge, std::shared_ptr<InfoWindow> const& gui, std::string const& view) {
        bridge.createInfoWindow(gui, view);
    }
    static void remove(MapGuiManagerProtocol& bridge, std::string const& name, std::string const& view) {
        bridge.removeInfoWindow(name, view);
    }
    static void clear(MapGuiManagerProtocol& bridge, std::string const& view) { bridge.clearAllInfoWindows(view); }
    static void setVisible(MapGuiManagerProtocol& bridge, bool visible, std::string const& view) {
        bridge.setInfoWindowLayerVisible(visible, view);
    }
    static bool visible(MapGuiManagerProtocol& bridge, std::string const& view) {
        return bridge.getInfoWindowLayerVisible(view);
    }
};

}  // namespace

template <class Gui>
void GuiLayer<Gui>::addGui(std::shared_ptr<Gui> const& gui) {
    if (!platform::MainThread::admits(LayerMessages<Gui>::kLayer, "addGui")) {
        return;
    }
    // The name is the key, and the first GUI under it wins: adding a second GUI named "menu"
    // changes nothing and sends nothing, and gui("menu") still answers the first.
    if (!gui || guiItems_.contains(gui->name())) {
        return;
    }
    // Locked once and held, so the view stays alive through both the create message and the
    // attach, and both use the same view.
    auto const view = view_.lock();
    if (view && manager_) {
        // Created before it is attached: the GUI sends nothing before it
        // exists in the engine.
        LayerMessages<Gui>::create(*manager_, gui, view->viewName());
        gui->attach(view_, view->viewName(), manager_);
    }
    // Reached without a view or bridge too. Such a GUI can be found by name but is not attached,
    // and nothing in this layer creates it in the engine later.
    guiItems_.emplace(gui->name(), gui);
}

template <class Gui>
void GuiLayer<Gui>::removeGui(std::string const& name) {
    if (!platform::MainThread::admits(LayerMessages<Gui>::kLayer, "removeGui")) {
        return;
    }
    auto const found = guiItems_.find(name);
    if (found == guiItems_.end()) {
        return;
    }
    // The message and the detach come before the erase, because found->first and found->second
    // belong to the entry that the erase destroys.
    if (auto const view = view_.lock(); view && manager_) {
        LayerMessages<Gui>::remove(*manager_, found->first, view->viewName());
    }
    // Runs whether or not a message was sent, since a host may still hold the GUI after the layer
    // has let it go.
    found->second->detach();
    guiItems_.erase(found);
}

template <class Gui>
std::shared_ptr<Gui> GuiLayer<Gui>::gui(std::string const& name) const {
    if (!platform::MainThread::admits(LayerMessages<Gui>::kLayer, "gui")) {
        return nullptr;
    }
    auto const found = guiItems_.find(name);
    return found == guiItems_.end() ? nullptr : found->second;
}

template <class Gui>
std::vector<std::shared_ptr<Gui>> GuiLayer<Gui>::all() const {
    if (!platform::MainThread::admits(LayerMessages<Gui>::kLayer, "all")) {
        return {};
    }
    // The answer is a copy of the pointers, so a caller can remove GUIs from the layer while
    // walking through it.
    std::vector<std::shared_ptr<Gui>> guis;
    guis.reserve(guiItems_.size());
    for (auto const& [name, gui] : guiItems_) {
        guis.push_back(gui);
    }
    return guis;
}

template <class Gui>
bool GuiLayer<Gui>::holds(std::string const& name) const {
    if (!platform::MainThread::admits(LayerMessages<Gui>::kLayer, "holds")) {
        return false;
    }
    return guiItems_.contains(name);
}

// Neither asks for the main thread nor sends a message; clear does both around it.
// GuiManager::dispose calls it directly, which is how a disposal stays silent.
template <class Gui>
void GuiLayer<Gui>::removeAllItems() {
    for (auto const& [name, gui] : guiItems_) {
        gui->detach();
    }
    guiItems_.clear();
}

template <class Gui>
bool GuiLayer<Gui>::visible() const {
    if (!platform::MainThread::admits(LayerMessages<Gui>::kLayer, "visible")) {
        return false;
    }
    auto const view = view_.lock();
    // The layer keeps no flag of its own and asks the engine. False can therefore also mean that
    // the view or the bridge is gone.
    return view && manager_ && LayerMessages<Gui>::visible(*manager_, view->viewName());
}

template <class Gui>
void GuiLayer<Gui>::setVisible(bool visible) {
    if (!platform::MainThread::admits(LayerMessages<Gui>::kLayer, "setVisible")) {
        return;
    }
    // Without a view or bridge the value is dropped, not remembered for later.
    if (auto const view = view_.lock(); view && manager_) {
        LayerMessages<Gui>::setVisible(*manager_, visible, view->viewName());
    }
}

template <class Gui>
void GuiLayer<Gui>::clear() {
    if (!platform::MainThread::admits(LayerMessages<Gui>::kLayer, "clear")) {
        return;
    }
    // One message covers the whole layer instead of one removal per GUI, and it is sent even when
    // the table was already empty.
    removeAllItems();
    if (auto const view = view_.lock(); view && manager_) {
        LayerMessages<Gui>::clear(*manager_, view->viewName());
    }
}

// The member templates are defined in this source file, so these instantiations provide the code
// that other translation units link against.
template class GuiLayer<SpriteGui>;
template class GuiLayer<InfoWindow>;

}  // namespace detail

std::shared_ptr<SpriteGuiLayer> SpriteGuiLayer::create(std::shared_ptr<MapGuiManagerProtocol> manager,
                                                       std::weak_ptr<ViewBase> view) {
    return detail::Creation<SpriteGuiLayer>::make(std::move(manager), std::move(view));
}

std::shared_ptr<InfoWindowLayer> InfoWindowLayer::create(std::shared_ptr<MapGuiManagerProtocol> manager,
                                                         std::weak_ptr<ViewBase> view) {
    return detail::Creation<InfoWindowLayer>::make(std::move(manager), std::move(view));
}

}  // namespace varmo::sdk
