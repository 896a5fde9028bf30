#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "varmo/api/gui/GuiTypes.h"
#include "varmo/api/view/EventParams.h"
#include "varmo/api/view/QMEvent.h"
#include "varmo/api/view/VectorTypes.h"
#include "varmo/api/view/ViewBase.h"
#include "varmo/api/view/WayscopeValues.h"
#include "varmo/platform/Geometry.h"

namespace varmo::sdk {

class MapPoint;
class PanoramaManagerProtocol;
class PanoramaViewInfoManagerProtocol;
class WayscopeEventDelegate;

/// The host's handle on one street-level panorama view, made by the
/// controller once the engine has built the view. Every operation is one
/// call on the panorama bridges with the view's name; the object keeps no
/// panorama state of its own: changes are posted and run in a later frame,
/// the getters answer from the engine at once. Main thread only. Once the
/// engine has stopped, every operation that reaches a bridge throws
/// QMInitializeException.
class Wayscope : public ViewBase, public OnViewResized {
public:
    /// Throws QMUnavailableException when the engine interface lacks one of
    /// the two panorama bridges.
    static std::shared_ptr<Wayscope> create(std::string viewName, platform::Rect viewRect,
                                            std::shared_ptr<EngineInterfaceProtocol> engineInterface);
    /// Releases every event handler without calling it.
    ~Wayscope() override;

    // --- Requests ----------------------------------------------------------
    // The panorama nearest to the position. The outcome comes back through
    // the delegate; a request the engine ignores (the view is still moving
    // to a panorama) gives none.
    /// Asks for the panorama nearest to `position` (WGS84; an empty point
    /// counts as longitude 0, latitude 0), showing `markers` in it and
    /// turning the camera to `lookAt` (none: as the panorama sets it), also
    /// when the panorama found is the one shown (one result, the camera
    /// turned). A
    /// position not finite or off the globe is refused with one warning and
    /// no request; the delegate's invalidWayscopeRequest hears of it before
    /// the call returns. The other values are read when the command runs:
    /// the engine drops a marker or a look-at that is not finite with a
    /// warning.
    /// A request while another is still loading is dropped and has no
    /// outcome.
    void requestWayscope(std::shared_ptr<MapPoint> position,
                         std::vector<std::shared_ptr<PanoramaMarker>> markers = {},
                         std::shared_ptr<WayscopeLookAt> lookAt = nullptr);
    /// The panorama with that id; without one the nearest to the position.
    /// An empty id or "0" also searches near the position. Otherwise as
    /// requestWayscope.
    void requestWayscopeWithPosition(std::shared_ptr<MapPoint> position, std::optional<std::string> panoID,
                                     std::vector<std::shared_ptr<PanoramaMarker>> markers = {},
                                     std::shared_ptr<WayscopeLookAt> lookAt = nullptr);

    // --- Minimap, logo, camera, visibility ----------------------------------
    /// Makes the map view of that name follow this panorama view as its
    /// minimap; a name that names no view links nothing, without a warning.
    void linkMapView(std::string const& mapViewName);
    /// Sent also when nothing is linked.
    void unlinkMapView();
    /// Has every enabled layer of the view drop what it has loaded and load
    /// it again.
    void refresh();
    /// Offset in points from the origin alignment.
    void setLogoPosition(GuiAlignment origin, platform::Point position);
    /// The camera's angles in radians at the centre of the view, read from
    /// the engine at every call. Pan turns clockwise from north, in
    /// [0, 2π); WayscopeLookAt::create(pan(), tilt()) looks where the view
    /// looks now.
    double pan() const;
    /// As pan; tilt is positive below the horizon.
    double tilt() const;
    /// Whether the view is shown and has an area; the engine's state now, so
    /// a setEnabled of this frame is not seen yet.
    bool isEnabled() const;
    /// Shows or hides the view in a later frame.
    void setEnabled(bool enabled);
    /// Keeps the rectangle as the view's (pan and tilt read at its centre)
    /// and posts the viewport in points through the view-information bridge;
    /// resizeCallback follows in the frame that applied it. A rectangle not
    /// finite or with a side not above 0 is refused with one warning and
    /// nothing kept; the bridge truncates the rest to whole pixels and makes
    /// a side of 0 pixels 1.
    void setViewport(platform::Rect rect) override;

    // --- Delegate and closure events ------------------------------------------
    /// The delegate while the host keeps it; empty at first.
    std::shared_ptr<WayscopeEventDelegate> eventDelegate() const { return delegate_.lock(); }
    /// Held weakly: the host keeps its delegate alive. It is called after the
    /// closure handlers of each event.
    void setEventDelegate(std::weak_ptr<WayscopeEventDelegate> delegate);
    /// Each add returns the handle that removes the handler again; the
    /// target is held weakly. A touch went down on the view (true) or the
    /// last finger lifted (false).
    ///@{
    VARMO_QM_EVENT_ADDER(addFocusChangedEventHandler, focusChangeEvent_, bool)
    ///@}
    /// The engine applied a viewport setViewport posted.
    ///@{
    VARMO_QM_EVENT_ADDER(addViewResizedEventHandler, viewResizedEvent_, std::shared_ptr<Wayscope>)
    ///@}
    /// A tap on the view (not a double tap or a long press), with the point
    /// in points relative to the view.
    ///@{
    VARMO_QM_EVENT_ADDER(addWayscopeTappedEventHandler, viewTappedEvent_, ViewInteractionEventParam)
    ///@}

    // --- Entry points of the native connector -----------------------------
    // The delegate gets the first shot date (empty when the list is) and the
    // position; the addresses are not used and no closure event runs.
    /// Tells the delegate's wayscopeResultDidReceivedWithWayscope.
    void onWayscopeRequestResultReceived(std::string const& panoId, std::shared_ptr<MapPoint> const& position,
                                         std::vector<std::string> const& prevItems,
                                         std::vector<std::string> const& addresses) override;
    /// Tells the delegate's panoramaUpdated; no closure event.
    void onPanoramaUpdated(std::string const& panoId) override;
    /// Tells the delegate's noWayscopeResult; no closure event.
    void onNoResult() override;
    /// Tells the delegate's wayscopeRequestDidFailed; no closure event.
    void onRequestFailed() override;
    /// Tells the delegate's invalidWayscopeRequest; no closure event. Called
    /// for a request refused at the door.
    void onInvalidRequest() override;
    /// Closure handlers first, then the delegate; the point is not passed on.
    void onFocusChanged(bool focus, std::shared_ptr<MapPoint> const& point) override;
    /// Raises the view-resized event, then tells the delegate.
    void onViewResized() override;
    /// Only a tap (click type 0) reaches the handlers and the delegate.
    void onViewClicked(std::int64_t clickType, platform::Point point) override;

protected:
    /// Fetches the two panorama bridges; create() finishes the wiring.
    Wayscope(std::string viewName, platform::Rect viewRect,
             std::shared_ptr<EngineInterfaceProtocol> engineInterface);

private:
    std::shared_ptr<Wayscope> self();
    EulerAngle orientationAtCentre() const;
    /// Whether a request at `position` is refused; warns and tells the
    /// delegate when it is.
    bool refusedRequest(char const* operation, MapPoint const* position);

    std::weak_ptr<WayscopeEventDelegate> delegate_;
    std::shared_ptr<PanoramaManagerProtocol> manager_;
    std::shared_ptr<PanoramaViewInfoManagerProtocol> viewInfoManager_;
    QMEvent<bool> focusChangeEvent_;
    QMEvent<std::shared_ptr<Wayscope>> viewResizedEvent_;
    QMEvent<ViewInteractionEventParam> viewTappedEvent_;
};

}  // namespace varmo::sdk
