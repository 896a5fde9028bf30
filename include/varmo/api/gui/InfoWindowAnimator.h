#pragma once

#include <memory>
#include <string>
#include <vector>

#include "varmo/api/protocol/MapGuiManagerProtocol.h"
#include "varmo/api/view/SharedCreation.h"
#include "varmo/api/view/ViewAnimator.h"

namespace varmo::sdk {

class InfoWindow;
class ViewBase;

namespace detail {

/// The GUI bridge of a view's engine interface, none when the view has no
/// engine interface or its engine answers no GUI bridge.
std::shared_ptr<MapGuiManagerProtocol> guiBridgeOf(ViewBase const& view);

}  // namespace detail

/// A host's handle to a drop animation over information windows, made by the
/// view's GuiManager (which sent the effect's values then). It names its
/// windows, starts and stops the engine's animation and reports its stop;
/// the engine keeps the windows and the playing state. Each operation is one
/// message to the view's GUI bridge; once the view is gone (or the manager
/// removed the animator) the messages go nowhere and isStart reads false.
class InfoWindowAnimator final
    : public detail::ViewAnimator<InfoWindowAnimator, MapGuiManagerProtocol, &detail::guiBridgeOf> {
public:
    /// Made by GuiManager::addInfoWindowAnimator, which also creates the
    /// engine's animator; one made otherwise names an animator the engine
    /// may not have, and its messages then change nothing.
    static std::shared_ptr<InfoWindowAnimator> create(std::weak_ptr<ViewBase> view, std::string animatorID);

    /// Adds windows to the engine animator's list. Windows are named by their
    /// names, whether in a layer or not. The engine empties the animator's
    /// list at each stop. Empty entries are left out; an empty list is sent
    /// as it is (a single empty window sends nothing).
    ///@{
    void addInfoWindow(std::shared_ptr<InfoWindow> const& window);
    void addInfoWindows(std::vector<std::shared_ptr<InfoWindow>> const& windows);
    ///@}
    /// Empties the engine animator's list of windows.
    void clearAllInfoWindows();

private:
    friend class detail::Creation<InfoWindowAnimator>;
    using ViewAnimator::ViewAnimator;
};

}  // namespace varmo::sdk
