#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "varmo/api/protocol/EngineInterfaceProtocol.h"
#include "varmo/api/view/EventParams.h"
#include "varmo/api/view/ViewTypes.h"
#include "varmo/platform/Geometry.h"

namespace varmo::sdk {

class MapPoint;

/// Told when the bridge has applied a resize.
class OnViewResized {
public:
    virtual ~OnViewResized() = default;
    virtual void onViewResized() = 0;
};

/// What every view object holds to talk to the bridge: its name (the key of
/// the view in the engine and every bridge manager), its rectangle in points,
/// its kind, the engine interface and the queue of camera completions still
/// waiting for their report. Views are made by the controller, never by the
/// host; the concrete views finish their wiring inside their create().
class ViewBase : public std::enable_shared_from_this<ViewBase> {
public:
    virtual ~ViewBase();
    ViewBase(ViewBase const&) = delete;
    ViewBase& operator=(ViewBase const&) = delete;

    virtual std::string const& viewName() const { return viewName_; }
    virtual platform::Rect viewRect() const { return viewRect_; }
    /// Stores the rectangle with a width or height below 1 raised to 1 and
    /// hands it to setViewport; a rectangle equal to the stored one does
    /// nothing (the comparison is with the stored, raised rectangle).
    virtual void setViewRect(platform::Rect rect);
    virtual MapType mapType() const { return mapType_; }
    /// Switches a gesture through the view kind's bridge manager, fetched
    /// anew on every call; the gesture type travels unchanged.
    virtual void setGestureEnable(GestureType type, bool enable);
    /// Called by the controller when it drops the view; changes nothing.
    virtual void clear() {}
    virtual void setViewport(platform::Rect rect) = 0;
    /// Tells the resize listener, while it lives, that a resize was applied.
    virtual void resizeCallback();

    std::shared_ptr<EngineInterfaceProtocol> const& engineInterface() const { return engineInterface_; }

    /// Queues a completion for the next camera move that reports its end.
    /// The view's own camera calls use it, and so do POIs shown with a
    /// camera move: reports are matched to completions by order alone, so a
    /// completion is queued only together with the request it belongs to.
    void appendCameraCallback(std::function<void()> completion);

    /// Entry points of the bridge's native connector, overridden by the views
    /// that handle them; the defaults do nothing.
    virtual void onViewClicked(std::int64_t clickType, platform::Point point);
    virtual void onTerrainClicked(std::int64_t clickType, std::shared_ptr<MapPoint> const& position);
    virtual void onLabelItem(std::string const& labelId, std::string const& layerId, std::int64_t clickType,
                             std::shared_ptr<MapPoint> const& position);
    virtual void onGuiClicked(std::string const& guiName, std::optional<std::string> const& componentName);
    virtual void onGui(std::string const& guiName, std::optional<std::string> const& componentName,
                       AnimationState animation);
    virtual void onGuiMoveEvent(std::string const& guiName, std::shared_ptr<MapPoint> const& position);
    virtual void onMoveStarted(MoveBy by);
    virtual void onMoveEnded(MoveBy by);
    virtual void onCameraCallback(bool finished);
    virtual void onFocusChanged(bool focus, std::shared_ptr<MapPoint> const& point);
    virtual void onZoneCreated(std::string const& viewName, std::string const& zoneType,
                               std::string const& zoneId, std::string const& zoneDetailId,
                               std::vector<std::string> const& zoneDetails,
                               ZoneLinkInfoMap const& zoneLinkInfos);
    virtual void onZoneRemoved(std::string const& viewName, std::string const& zoneType,
                               std::string const& zoneId, std::string const& zoneDetailId,
                               std::vector<std::string> const& zoneDetails);
    virtual void onMarginUpdated();
    /// Every tile the view asked for is drawn and nothing animates; again
    /// after each change that drew more.
    virtual void onDrawnAndIdle();
    virtual void onViewInfoChanged();
    virtual void onViewInfoChangeFailure();
    virtual void onWayscopeRequestResultReceived(std::string const& panoId,
                                                 std::shared_ptr<MapPoint> const& position,
                                                 std::vector<std::string> const& prevItems,
                                                 std::vector<std::string> const& addresses);
    virtual void onPanoramaUpdated(std::string const& panoId);
    virtual void onNoResult();
    virtual void onRequestFailed();
    virtual void onInvalidRequest();

protected:
    /// Stores the values as given (the rectangle is not raised here).
    ViewBase(MapType mapType, std::string viewName, platform::Rect viewRect,
             std::shared_ptr<EngineInterfaceProtocol> engineInterface);

    void setOnViewResizedDelegate(std::weak_ptr<OnViewResized> listener) {
        onViewResizedDelegate_ = std::move(listener);
    }

    /// The camera completion queue: a camera call with a completion appends
    /// it before calling the bridge; each report runs the oldest one, taken
    /// off the queue first so that it may queue another.
    void runOldestCameraCallback();
    std::size_t pendingCameraCallbacks() const { return cameraCallbacks_.size(); }
    /// Forgets the queued completions without calling them.
    void dropCameraCallbacks() { cameraCallbacks_.clear(); }
    /// Takes the rectangle a viewport was set to as the view's own, as given.
    void keepViewRect(platform::Rect rect) { viewRect_ = rect; }

private:
    platform::Rect viewRect_;
    std::string viewName_;
    MapType mapType_;
    std::shared_ptr<EngineInterfaceProtocol> engineInterface_;
    std::weak_ptr<OnViewResized> onViewResizedDelegate_;
    std::deque<std::function<void()>> cameraCallbacks_;
};

}  // namespace varmo::sdk
