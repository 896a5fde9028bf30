#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "varmo/app/api/ApiManagerBase.h"
#include "varmo/app/api/IApiManager.h"
#include "varmo/base/command/ICommand.h"
#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/base/toolkit/RectangleT.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::scene::terrain {
struct TerrainOption;
}

namespace varmo::app::config {
class IViewManager;
}

namespace varmo::app::api {

// What the view-information managers of map and panorama views share: the
// view's framing, visibility and focus, its layers and the registry of its
// API managers, each read from or forwarded to the view and its view
// manager. Render thread, except the getters, which the bridge calls from
// its own thread.
class ViewInfoManagerBase : public ApiManagerBase<IApiManager> {
public:
    using Rectangle = base::toolkit::RectangleT<int>;

    void resetAllLayers();
    void setViewport(Rectangle const& rectangle);
    Rectangle getViewport() const;
    Rectangle getVirtualViewport() const;
    math::algebra::Vector2T<double, double> getVirtualViewportCenter() const;
    int getMinLevel() const;
    int getMaxLevel() const;
    void setVisible(bool visible);
    // A positive area and the view shown.
    bool isVisible() const;
    bool isFocused() const;
    void addApiManager(std::shared_ptr<IApiManager> const& manager);
    std::shared_ptr<IApiManager> getApiManager(std::string const& name) const;
    void removeApiManager(std::string const& name);

    std::map<std::string, bool> const& getOverlayVisibility() const { return _overlayVisibility; }
    std::vector<std::string> const& getOverlayIds() const { return _overlayIds; }
    std::vector<std::string> const& getAvailableStyleIds() const { return _availableStyleIds; }

protected:
    using ApiManagerBase<IApiManager>::ApiManagerBase;

    // The option of the view's terrain; null before the view has one.
    scene::terrain::TerrainOption const* _terrainOption() const;
    // Cancels a change still waiting for its frame and forgets it.
    static void _cancel(std::shared_ptr<base::command::ICommand>& pending);
    // What enabling takes from the (re)built view: its overlay and style
    // ids, and the overlays shown before shown again.
    void _takeViewState(config::IViewManager& viewManager);
    // Calls `onChange` after every change of the view's viewport, until
    // _stopFollowingViewport.
    void _followViewport(std::function<void()> onChange);
    void _stopFollowingViewport();
    void _doDisable() override { _overlayIds.clear(); }

    std::vector<std::string> _overlayIds;
    std::map<std::string, bool> _overlayVisibility;
    std::vector<std::string> _availableStyleIds;

private:
    base::event::EventListenerPtr _viewportListener;
};

}  // namespace varmo::app::api
