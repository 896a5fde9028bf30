#pragma once

#include <cstdint>
#include <string>

#include "varmo/api/protocol/ManagerProtocol.h"
#include "varmo/bridge/APIManager.h"
#include "varmo/platform/Geometry.h"

namespace varmo::bridge {

// A map view's zone requests, posted to the view's engine zone manager in
// call order; zone entries and exits come back through the event chain.
class MapZoneManager : public sdk::ManagerProtocol, public APIManager {
public:
    static constexpr char kName[] = "MapZoneManagerProtocol";

    using APIManager::APIManager;

    // The low 32 bits of the level travel.
    void setZone(std::string const& zoneType, platform::Point scale, std::int64_t level,
                 std::string const& viewName);
    void showDetailZone(std::string const& zoneType, std::string const& zoneId, std::string const& detailId,
                        std::string const& viewName);
    void hideDetailZone(std::string const& zoneType, std::string const& viewName);
};

}  // namespace varmo::bridge
