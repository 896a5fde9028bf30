#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "varmo/app/AppInfo.h"
#include "varmo/app/api/ViewInfoManagerBase.h"
#include "varmo/base/event/IEventDispatcher.h"
#include "varmo/base/toolkit/MarginT.h"
#include "varmo/content/ContentManagerOption.h"

namespace varmo::base::command {
class ICommand;
}

namespace varmo::app::api {

// What the host bridge asks of a view-information change.
struct MapViewData {
    std::string viewInfoName = "map";
    std::string appName = "varmomap";
    // 1 unless the host asked for the development service.
    std::int32_t serviceStage = 1;
    // Carried into the view information unchanged.
    std::string extra = "default";
};

// What a host makes a map view from.
struct ViewData {
    std::string name;
    base::toolkit::RectangleT<int> rectangle;
    // EPSG:3857 x, y and the camera height.
    double x = 14140652.017;
    double y = 4508743.802;
    double height = 1500.0;
    // The level the camera starts at over x, y once the document is built,
    // before the view's first update; below 0 keeps `height`.
    std::int32_t level = -1;
    // Listeners of the view's built (3), failed (4) and updated (5) events;
    // null when not wanted.
    base::event::EventListenerPtr onBuilt;
    base::event::EventListenerPtr onFailed;
    base::event::EventListenerPtr onUpdated;
    std::string viewInfoName = "map";
    std::string appName = "varmomap";
    std::int32_t serviceStage = 1;
    std::string extra = "default";
};

// How the host changes what a map view shows and how it is framed: the
// view-information document, the map style, overlay maps, the viewport and
// the virtual viewport (the viewport less the host's margins), pass z-orders.
// Document and style changes run in a later frame, and a newer request of
// one kind cancels an older one still waiting. Render thread, except the
// getters, which the bridge calls from its own thread.
class MapViewInfoManager : public ViewInfoManagerBase {
public:
    using Margin = base::toolkit::MarginT<float>;

    // The time-out of view-information requests, in milliseconds; the host
    // bridge stores its add-view time-out here before making a view.
    static inline std::int32_t _Timeout = 5000;

    MapViewInfoManager(IAppEngine* engine, view::IRenderView* view);
    ~MapViewInfoManager() override;

    static std::string const& GetName();
    static std::shared_ptr<MapViewInfoManager> Get(IAppEngine* engine, view::IRenderView* view);

    // The content manager's sizes by the device's system and performance
    // level.
    static content::ContentManagerOption GetPerformanceOption(AppInfo const& info);
    // Makes the view and starts loading its document; the host hears of the
    // build through the data's delegates.
    static std::shared_ptr<view::IRenderView> CreateMapView(IAppEngine* engine, ViewData const& data);

    // Nothing when the name is the current one.
    void changeViewInfo(MapViewData const& data);
    void changeMapStyle(std::string const& styleId);
    // The visibility is remembered even for an overlay that does not exist
    // (yet): a later build that has it shows it at the next enable.
    void showOverlayMap(std::string const& id);
    void hideOverlayMap(std::string const& id);
    void setEffectZOrder(std::string const& passName, std::int32_t zOrder);
    // Positive margins inset the virtual viewport, negative ones enlarge it;
    // they are kept across viewport changes.
    void setVirtualViewport(Margin const& margins);
    int getCameraMinLevel() const;

    std::string const& getViewInfoName() const { return _viewInfoName; }
    base::toolkit::MarginT<int> const& getVirtualViewportMargin() const { return _intMargins; }
    // The changes still waiting for their frame; empty when none waits.
    std::shared_ptr<base::command::ICommand> const& getPendingViewInfoChange() const { return _pendingViewInfo; }
    std::shared_ptr<base::command::ICommand> const& getPendingStyleChange() const { return _pendingStyle; }

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override;

private:
    void _applyVirtualViewport();
    void _setOverlay(std::string const& id, bool visible);

    std::shared_ptr<base::command::ICommand> _pendingViewInfo;
    std::shared_ptr<base::command::ICommand> _pendingStyle;
    Margin _margins = Margin::Zero();
    base::toolkit::MarginT<int> _intMargins = base::toolkit::MarginT<int>::Zero();
    std::string _viewInfoName;
};

}  // namespace varmo::app::api
