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

// What a host makes a panorama view from.
struct ViewCreateData {
    std::string name;
    base::toolkit::RectangleT<int> rectangle;
    // Listeners of the view's built (3), failed (4) and updated (5) events;
    // null when not wanted.
    base::event::EventListenerPtr onSuccess;
    base::event::EventListenerPtr onFailure;
    base::event::EventListenerPtr onUpdate;
    // 0 a panorama view; anything else a view without view information.
    std::int32_t kind = 0;
    std::string viewInfoName = "varmo_wayscope";
    std::string appName = "varmomap";
    // Not 0 selects the service address of the view-information service.
    std::int32_t flag = 1;
    std::string styleId = "default";
};

// What the host bridge asks of a panorama view-information change.
struct PanoramaViewData {
    std::int32_t kind = 0;
    std::string viewInfoName = "varmo_wayscope";
    std::string appName = "varmomap";
    std::int32_t flag = 1;
    std::string styleId = "default";
};

// How the host makes a panorama view and then frames and switches it: the
// view-information document, overlays, the viewport and the virtual viewport
// (the viewport less margins kept as shares of its size, so they scale with
// a resize). A document change runs in a later frame; a newer one cancels
// one still waiting. Render thread, except the getters, which the bridge
// calls from its own thread.
class PanoramaViewInfoManager : public ViewInfoManagerBase {
public:
    using Margin = base::toolkit::MarginT<float>;

    // The time-out of view-information requests, in milliseconds; the host
    // bridge stores its add-view time-out here before making a view.
    static inline std::int32_t _Timeout = 5000;

    PanoramaViewInfoManager(IAppEngine* engine, view::IRenderView* view);
    ~PanoramaViewInfoManager() override;

    static std::string const& GetName();
    static std::shared_ptr<PanoramaViewInfoManager> Get(IAppEngine* engine, view::IRenderView* view);

    // The content manager's sizes by the device's system and performance
    // level.
    static content::ContentManagerOption GetPerformanceOption(AppInfo const& info);
    // Makes the view and starts loading its document; the host hears of the
    // build through the data's delegates. Null when the engine makes no view.
    static std::shared_ptr<view::IRenderView> CreatePanoramaView(IAppEngine* engine, ViewCreateData const& data);

    void changeViewInfo(PanoramaViewData const& data);
    // Names without an overlay configuration change nothing.
    void showOverlayMap(std::string const& name);
    void hideOverlayMap(std::string const& name);
    // Insets in pixels of the current viewport; kept as shares of its size.
    void setVirtualViewport(Margin const& marginPixels);

    Margin const& getVirtualViewportRatio() const { return _marginRatios; }
    base::toolkit::MarginT<int> const& getVirtualViewportMargin() const { return _marginPixels; }
    // The change still waiting for its frame; empty when none waits.
    std::shared_ptr<base::command::ICommand> const& getPendingViewInfoChange() const { return _pendingChange; }

protected:
    void _doInitialize() override;
    void _doRelease() override;
    void _doEnable() override;

private:
    void _updateVirtualViewport();
    void _setOverlay(std::string const& name, bool visible);

    std::shared_ptr<base::command::ICommand> _pendingChange;
    base::toolkit::MarginT<int> _marginPixels = base::toolkit::MarginT<int>::Zero();
    Margin _marginRatios = Margin::Zero();
};

}  // namespace varmo::app::api
