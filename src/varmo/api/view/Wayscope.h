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
/// the getters answer from the engine at once. Main thread only.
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
    void requestWayscope(std::shared_ptr<MapPoint> position,
                         std::vector<std::shared_ptr<PanoramaMarker>> markers = {},
                         std::shared_ptr<WayscopeLookAt> lookAt = nullptr);
    /// The panorama with that id; without one the nearest to the position.
    void requestWayscopeWithPosition(std::shared_ptr<MapPoint> position, std::optional<std::string> panoID,
                                     std::vector<std::shared_ptr<PanoramaMarker>> markers = {},
                                     std::shared_ptr<WayscopeLookAt> lookAt = nullptr);

    // --- Minimap, logo, camera, visibility ----------------------------------
    void linkMapView(std::string const& mapViewName);
    /// Sent also when nothing is linked.
    void unlinkMapView();
    void refresh();
    /// Offset in points from the origin alignment.
    void setLogoPosition(GuiAlignment origin, platform::Point position);
    /// The camera's angles in radians at the centre of the view, read from
    /// the engine at every call.
    double pan() const;
    double tilt() const;
    bool isEnabled() const;
    void setEnabled(bool enabled);
    /// Keeps the rectangle as the view's (pan and tilt read at its centre)
    /// and posts the viewport in points through the view-information bridge;
    /// resizeCallback follows in the frame that applied it.
    void setViewport(platform::Rect rect) override;

    // --- Delegate and closure events ------------------------------------------
    std::shared_ptr<WayscopeEventDelegate> eventDelegate() const { return delegate_.lock(); }
    void setEventDelegate(std::weak_ptr<WayscopeEventDelegate> delegate) { delegate_ = std::move(delegate); }
    /// Each add returns the handle that removes the handler again; the
    /// target is held weakly.
    VARMO_QM_EVENT_ADDER(addFocusChangedEventHandler, focusChangeEvent_, bool)
    VARMO_QM_EVENT_ADDER(addViewResizedEventHandler, viewResizedEvent_, std::shared_ptr<Wayscope>)
    VARMO_QM_EVENT_ADDER(addWayscopeTappedEventHandler, viewTappedEvent_, ViewInteractionEventParam)

    // --- Entry points of the native connector -----------------------------
    // The delegate gets the first shot date (empty when the list is) and the
    // position; the addresses are not used and no closure event runs.
    void onWayscopeRequestResultReceived(std::string const& panoId, std::shared_ptr<MapPoint> const& position,
                                         std::vector<std::string> const& prevItems,
                                         std::vector<std::string> const& addresses) override;
    void onPanoramaUpdated(std::string const& panoId) override;
    void onNoResult() override;
    void onRequestFailed() override;
    void onInvalidRequest() override;
    /// Closure handlers first, then the delegate; the point is not passed on.
    void onFocusChanged(bool focus, std::shared_ptr<MapPoint> const& point) override;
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

    std::weak_ptr<WayscopeEventDelegate> delegate_;
    std::shared_ptr<PanoramaManagerProtocol> manager_;
    std::shared_ptr<PanoramaViewInfoManagerProtocol> viewInfoManager_;
    QMEvent<bool> focusChangeEvent_;
    QMEvent<std::shared_ptr<Wayscope>> viewResizedEvent_;
    QMEvent<ViewInteractionEventParam> viewTappedEvent_;
};

}  // namespace varmo::sdk
