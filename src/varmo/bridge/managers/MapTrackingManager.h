#pragma once

#include <string>

#include "varmo/api/protocol/MapTrackingManagerProtocol.h"
#include "varmo/bridge/APIManager.h"

namespace varmo::bridge {

// A map view's POI tracking, posted to the view's engine tracking manager.
// Which POI is followed, and whether the map turns with it, is the engine
// manager's state.
class MapTrackingManager : public sdk::MapTrackingManagerProtocol, public APIManager {
public:
    using APIManager::APIManager;

    // Follows the POI from the frame after the task on, replacing one
    // followed before; the roll flag stays. A layer ID or POI ID that names
    // nothing starts nothing (with a warning): the engine would otherwise
    // follow a stand-in label that has no meaningful position.
    void startTrackingPoi(std::string const& poiID, std::string const& layerID,
                          std::string const& viewName) override;
    // Neither starts nor stops; applies to the following of the next frame.
    void setTrackingRoll(bool roll, std::string const& viewName) override;
    void stopTracking(std::string const& viewName) override;
};

}  // namespace varmo::bridge
