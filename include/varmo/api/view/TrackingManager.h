#pragma once

#include <memory>

#include "varmo/api/protocol/EngineInterfaceProtocol.h"
#include "varmo/api/view/SharedCreation.h"

namespace varmo::sdk {

class MapTrackingManagerProtocol;
class Poi;
class ViewBase;

/// Makes a map view's camera follow a POI, optionally turning the map with
/// it. Whether a POI is tracked is known here only: a second start is
/// ignored until stopTracking, and removing the tracked POI does not end it.
/// Made by the map view; once the view is gone (or after dispose) its calls
/// send nothing.
class TrackingManager {
public:
    /// Keeps the view weakly; neither tracking nor turning. Throws
    /// QMUnavailableException when the engine interface has no tracking
    /// bridge.
    static std::shared_ptr<TrackingManager> create(std::weak_ptr<ViewBase> view,
                                                   EngineInterfaceProtocol& engineInterface);

    TrackingManager(TrackingManager const&) = delete;
    TrackingManager& operator=(TrackingManager const&) = delete;

    /// Only while nothing is tracked, and only for a POI: sends the POI's
    /// item and layer IDs, then counts as tracking. A bridge that throws
    /// leaves it not tracking.
    void startTrackingPoi(std::shared_ptr<Poi> const& poi);
    /// Only while tracking.
    void stopTracking();
    /// Whether a start was sent and no stop since; false at first. Not the
    /// engine's state: a POI its layer does not hold tracks nothing, and
    /// this still answers true.
    bool isTracking() const { return isTracking_; }

    /// Whether the map turns with the tracked POI, as last set here; false
    /// at first.
    bool isTrackingRoll() const { return isTrackingRoll_; }
    /// Stores the flag, then sends it, also when it is unchanged.
    void setTrackingRoll(bool roll);

    /// Forgets the view; the map view calls it when it goes.
    void dispose() { view_.reset(); }

private:
    friend class detail::Creation<TrackingManager>;
    TrackingManager(std::weak_ptr<ViewBase> view, std::shared_ptr<MapTrackingManagerProtocol> manager);

    std::weak_ptr<ViewBase> view_;
    std::shared_ptr<MapTrackingManagerProtocol> manager_;
    bool isTrackingRoll_ = false;
    bool isTracking_ = false;
};

}  // namespace varmo::sdk
