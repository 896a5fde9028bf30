#pragma once

#include <string>

#include "varmo/api/protocol/ManagerProtocol.h"

namespace varmo::sdk {

/// The camera of a map view following a POI. All three are posted and run
/// in a later frame.
class MapTrackingManagerProtocol : public ManagerProtocol {
public:
    static constexpr char kName[] = "MapTrackingManagerProtocol";

    /// The POI `poiID` of the label layer `layerID`; one the layer does not
    /// hold starts nothing.
    virtual void startTrackingPoi(std::string const& poiID, std::string const& layerID,
                                  std::string const& viewName) = 0;
    /// Whether the map turns with the POI; kept across starts and stops.
    virtual void setTrackingRoll(bool roll, std::string const& viewName) = 0;
    virtual void stopTracking(std::string const& viewName) = 0;
};

}  // namespace varmo::sdk
