#pragma once

#include <string>

#include "varmo/api/protocol/ManagerProtocol.h"

namespace varmo::sdk {

/// The camera of a map view following a POI. All three are posted and run
/// in a later frame. Main thread only; each throws QMInitializeException
/// while the engine is not prepared.
class MapTrackingManagerProtocol : public ManagerProtocol {
public:
    /// The name the engine interface answers this protocol under.
    static constexpr char kName[] = "MapTrackingManagerProtocol";

    /// The POI `poiID` of the label layer `layerID`; an unknown layer or POI
    /// starts nothing, with a warning.
    virtual void startTrackingPoi(std::string const& poiID, std::string const& layerID,
                                  std::string const& viewName) = 0;
    /// Whether the map turns with the POI; kept across starts and stops.
    virtual void setTrackingRoll(bool roll, std::string const& viewName) = 0;
    /// The camera stays where the tracking left it.
    virtual void stopTracking(std::string const& viewName) = 0;
};

}  // namespace varmo::sdk
