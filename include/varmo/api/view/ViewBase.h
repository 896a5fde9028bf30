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
    /// Called on the main thread, in the frame in which the engine took the
    /// new viewport.
    virtual void onViewResized() = 0;
};

/// What every view object holds to talk to the bridge: its name (the key of
/// the view in the engine and every bridge manager), its rectangle in points,
/// its kind, the engine interface and the queue of camera completions still
/// waiting for their report. Views are made by the controller, never by the
/// host; the concrete views finish their wiring inside their create().
///
/// The on… members are the entry points of the bridge's native connector,
/// overridden by the views that handle them; the defaults do nothing. The
/// connector calls them on the main thread, from within the frame that saw
/// the engine's event; a host does not call them. Click types: 0 a tap, 1 a
/// double tap, 2 a long press, 3 anything else.
class ViewBase : public std::enable_shared_from_this<ViewBase> {
public:
    virtual ~ViewBase();
    ViewBase(ViewBase const&) = delete;
    ViewBase& operator=(ViewBase const&) = delete;

    /// The name the host gave the view in its ViewInfo; fixed for the
    /// object's life.
    virtual std::string const& viewName() const { return viewName_; }
    /// The view's rectangle in points within the container, as last stored
    /// (setViewRect, or a viewport a view kind accepted); at first the render
    /// view's viewport when the controller made the object.
    virtual platform::Rect viewRect() const { return viewRect_; }
    /// Stores the rectangle with a width or height below 1 raised to 1 and
    /// hands it to setViewport; a rectangle equal to the stored one does
    /// nothing (the comparison is with the stored, raised rectangle). One
    /// that is not finite (NaN or infinite, after the raising) is refused
    /// with one warning before anything is stored.
    virtual void setViewRect(platform::Rect rect);
    /// Map for a VarmoMap, Panorama for a Wayscope; fixed.
    virtual MapType mapType() const { return mapType_; }
    /// Switches a gesture through the view kind's bridge manager, fetched
    /// anew on every call; the gesture type travels unchanged.
    virtual void setGestureEnable(GestureType type, bool enable);
    /// Called by the controller when it drops the view; changes nothing.
    virtual void clear() {}
    /// Posts the view's viewport (points, in the container) to the engine;
    /// each view kind says what it checks and keeps.
    virtual void setViewport(platform::Rect rect) = 0;
    /// Tells the resize listener, while it lives, that a resize was applied.
    virtual void resizeCallback();

    /// The engine interface the view's bridges are fetched from, shared with
    /// the controller; never empty for a view the controller made.
    std::shared_ptr<EngineInterfaceProtocol> const& engineInterface() const { return engineInterface_; }

    /// Queues a completion for the next camera move that reports its end.
    /// The view's own camera calls use it, and so do POIs shown with a
    /// camera move: reports are matched to completions by order alone, so a
    /// completion is queued only together with the request it belongs to.
    void appendCameraCallback(std::function<void()> completion);

    /// A click on the view; the point in points, relative to the view.
    virtual void onViewClicked(std::int64_t clickType, platform::Point point);
    /// A click on the ground, at a WGS84 position.
    virtual void onTerrainClicked(std::int64_t clickType, std::shared_ptr<MapPoint> const& position);
    /// A click on a label: its engine ID, its layer ID and the label's WGS84
    /// position.
    virtual void onLabelItem(std::string const& labelId, std::string const& layerId, std::int64_t clickType,
                             std::shared_ptr<MapPoint> const& position);
    /// A click on a GUI the engine draws, and on which of its components.
    virtual void onGuiClicked(std::string const& guiName, std::optional<std::string> const& componentName);
    /// An animated GUI component started, stopped, paused or resumed.
    virtual void onGui(std::string const& guiName, std::optional<std::string> const& componentName,
                       AnimationState animation);
    /// A GUI placed on the map ended a move, at a WGS84 position. The
    /// engine's event routing stops GUI moves today, so nothing calls it.
    virtual void onGuiMoveEvent(std::string const& guiName, std::shared_ptr<MapPoint> const& position);
    /// The camera starts moving; `by` is the engine's action type.
    virtual void onMoveStarted(MoveBy by);
    /// The camera stopped; `by` is the engine's action type.
    virtual void onMoveEnded(MoveBy by);
    /// The end of a camera move that asked for a report; the engine always
    /// reports `finished` true.
    virtual void onCameraCallback(bool finished);
    /// A touch went down on the view (`focus` true, the first finger) or the
    /// last finger of the touches lifted (false); the touch's WGS84 ground
    /// position.
    virtual void onFocusChanged(bool focus, std::shared_ptr<MapPoint> const& point);
    /// The view entered a zone; see ZoneEnterEventParam.
    virtual void onZoneCreated(std::string const& viewName, std::string const& zoneType,
                               std::string const& zoneId, std::string const& zoneDetailId,
                               std::vector<std::string> const& zoneDetails,
                               ZoneLinkInfoMap const& zoneLinkInfos);
    /// The view left the zone it had entered; see ZoneLeaveEventParam.
    virtual void onZoneRemoved(std::string const& viewName, std::string const& zoneType,
                               std::string const& zoneId, std::string const& zoneDetailId,
                               std::vector<std::string> const& zoneDetails);
    /// The engine took these POIs out of a label layer by itself (an
    /// animator that removes its POIs at its stop): the layer's table lets
    /// them go.
    virtual void onPoisRemoved(std::string const& layerID, std::vector<std::string> const& poiIDs);
    /// The engine applied the margins a map view asked for.
    virtual void onMarginUpdated();
    /// Every tile the view asked for is drawn and nothing animates; again
    /// after each change that drew more.
    virtual void onDrawnAndIdle();
    /// A map view's new view-information document is applied.
    virtual void onViewInfoChanged();
    /// A map view's new view-information document could not be applied; the
    /// view keeps the one it had.
    virtual void onViewInfoChangeFailure();
    /// A panorama request found a panorama: its ID, its WGS84 position, the
    /// dates of the place's shots (the shown one first) and the place's
    /// addresses.
    virtual void onWayscopeRequestResultReceived(std::string const& panoId,
                                                 std::shared_ptr<MapPoint> const& position,
                                                 std::vector<std::string> const& prevItems,
                                                 std::vector<std::string> const& addresses);
    /// The panorama view now shows the panorama of that ID.
    virtual void onPanoramaUpdated(std::string const& panoId);
    /// A panorama request, or a request for an earlier shot, found nothing.
    virtual void onNoResult();
    /// A panorama request's answer was empty or no document.
    virtual void onRequestFailed();
    /// A panorama request refused for its position before it was sent.
    virtual void onInvalidRequest();

protected:
    /// Stores the values as given (the rectangle is not raised here).
    ViewBase(MapType mapType, std::string viewName, platform::Rect viewRect,
             std::shared_ptr<EngineInterfaceProtocol> engineInterface);

    /// The listener resizeCallback tells, held weakly; the concrete views
    /// set themselves.
    void setOnViewResizedDelegate(std::weak_ptr<OnViewResized> listener) {
        onViewResizedDelegate_ = std::move(listener);
    }

    /// The camera completion queue: a camera call with a completion appends
    /// it before calling the bridge; each report runs the oldest one, taken
    /// off the queue first so that it may queue another.
    void runOldestCameraCallback();
    /// How many completions wait for their report.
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
