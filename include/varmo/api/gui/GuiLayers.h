#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "varmo/api/gui/InfoWindow.h"
#include "varmo/api/gui/SpriteGui.h"
#include "varmo/api/view/Layer.h"
#include "varmo/api/view/SharedCreation.h"

namespace varmo::sdk {

class MapGuiManagerProtocol;
class ViewBase;

namespace detail {

/// A registry of one kind of GUI by name, at most one per name. Adding a GUI
/// creates it in the engine (which shows it) and then attaches it, so nothing
/// of it reaches the engine before it exists there; removing it detaches it.
/// Without the bridge or once the view is gone only the table changes: a GUI
/// added then stays detached. Visibility is the engine's, asked each time.
template <class Gui>
class GuiLayer : public Layer {
public:
    /// Every GUI detached, the table emptied; no message.
    void removeAllItems() override;
    /// False without the bridge or the view.
    bool visible() const override;
    void setVisible(bool visible) override;
    /// Empties the table as removeAllItems, then has the engine drop every
    /// GUI of the layer, also when the table was empty.
    void clear();

protected:
    GuiLayer(std::shared_ptr<MapGuiManagerProtocol> manager, std::weak_ptr<ViewBase> view)
        : manager_(std::move(manager)), view_(std::move(view)) {}

    /// A name in use keeps the GUI under it; the new one stays detached and
    /// nothing is sent.
    void addGui(std::shared_ptr<Gui> const& gui);
    /// The GUI in the table under the name goes, whatever object named it.
    void removeGui(std::string const& name);
    std::shared_ptr<Gui> gui(std::string const& name) const;
    bool holds(std::string const& name) const;
    /// In name order.
    std::vector<std::shared_ptr<Gui>> all() const;

private:
    std::shared_ptr<MapGuiManagerProtocol> manager_;
    std::weak_ptr<ViewBase> view_;
    std::map<std::string, std::shared_ptr<Gui>> guiItems_;
};

extern template class GuiLayer<SpriteGui>;
extern template class GuiLayer<InfoWindow>;

}  // namespace detail

/// The sprite GUIs of a map view, made by its GuiManager.
class SpriteGuiLayer final : public detail::GuiLayer<SpriteGui> {
public:
    /// Made by the GuiManager with its bridge (none leaves the layer
    /// local) and its view, held weakly.
    static std::shared_ptr<SpriteGuiLayer> create(std::shared_ptr<MapGuiManagerProtocol> manager,
                                                  std::weak_ptr<ViewBase> view);

    /// Attaches the GUI and has the engine create it, shown, from what the
    /// GUI holds when the engine takes the command (the next frame). None,
    /// or a name in use, is ignored.
    void addSpriteGui(std::shared_ptr<SpriteGui> const& gui) { addGui(gui); }
    /// Removes the GUI the layer holds under that name (also when it is
    /// another object of the same name) from the engine and detaches it;
    /// an unknown name or none changes nothing.
    ///@{
    void removeSpriteGui(std::shared_ptr<SpriteGui> const& gui) {
        if (gui) {
            removeGui(gui->name());
        }
    }
    void removeSpriteGuiWithGuiName(std::string const& name) { removeGui(name); }
    ///@}
    /// The GUI under the name; none for an unknown name.
    std::shared_ptr<SpriteGui> getSpriteGui(std::string const& name) const { return gui(name); }
    /// Whether the layer holds a GUI under the name.
    bool isSpriteGuiExist(std::string const& name) const { return holds(name); }
    /// Every GUI of the layer, in name order; a copy.
    std::vector<std::shared_ptr<SpriteGui>> getAllSpriteGuis() const { return all(); }

private:
    friend class detail::Creation<SpriteGuiLayer>;
    using GuiLayer::GuiLayer;
};

/// The information windows of a map view, made by its GuiManager.
class InfoWindowLayer final : public detail::GuiLayer<InfoWindow> {
public:
    /// As SpriteGuiLayer::create.
    static std::shared_ptr<InfoWindowLayer> create(std::shared_ptr<MapGuiManagerProtocol> manager,
                                                   std::weak_ptr<ViewBase> view);

    /// Creates the window in the engine, shown at its stored position (the
    /// map's (0, 0) without one), and attaches it. None, or a name in use,
    /// is ignored. A window without a body is attached and listed but the
    /// engine builds nothing (a warning says so).
    void addInfoWindow(std::shared_ptr<InfoWindow> const& window) { addGui(window); }
    /// As SpriteGuiLayer::removeSpriteGui, for windows.
    ///@{
    void removeInfoWindow(std::shared_ptr<InfoWindow> const& window) {
        if (window) {
            removeGui(window->name());
        }
    }
    void removeInfoWindowWithGuiName(std::string const& name) { removeGui(name); }
    ///@}
    /// The window under the name; none for an unknown name.
    std::shared_ptr<InfoWindow> getInfoWindow(std::string const& name) const { return gui(name); }
    /// Whether the layer holds a window under the name.
    bool isInfoWindowExist(std::string const& name) const { return holds(name); }
    /// Every window of the layer, in name order; a copy.
    std::vector<std::shared_ptr<InfoWindow>> getAllInfoWindows() const { return all(); }

private:
    friend class detail::Creation<InfoWindowLayer>;
    using GuiLayer::GuiLayer;
};

}  // namespace varmo::sdk
