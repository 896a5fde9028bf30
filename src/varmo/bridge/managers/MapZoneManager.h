#pragma once

#include <cstdint>
#include <string>

#include "varmo/api/protocol/MapZoneManagerProtocol.h"
#include "varmo/bridge/APIManager.h"

namespace varmo::bridge {

// A map view's zone requests, posted to the view's engine zone manager in
// call order; zone entries and exits come back through the event chain.
class MapZoneManager : public sdk::MapZoneManagerProtocol, public APIManager {
public:
    using APIManager::APIManager;

    // The low 32 bits of the level travel.
    void setZone(std::string const& zoneType, sdk::Vector2 scale, std::int64_t level,
                 std::string const& viewName) override;
    void showDetailZone(std::string const& zoneType, std::string const& zoneId, std::string const& detailId,
                        std::string const& viewName) override;
    void hideDetailZone(std::string const& zoneType, std::string const& viewName) override;
};

}  // namespace varmo::bridge
