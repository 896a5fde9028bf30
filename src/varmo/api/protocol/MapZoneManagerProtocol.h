#pragma once

#include <cstdint>
#include <string>

#include "varmo/api/protocol/ManagerProtocol.h"
#include "varmo/api/view/VectorTypes.h"

namespace varmo::sdk {

/// A map view's zone detection and zone details, posted in call order; zone
/// entries and exits come back through the view's zone events.
class MapZoneManagerProtocol : public ManagerProtocol {
public:
    static constexpr char kName[] = "MapZoneManagerProtocol";

    /// The check rectangle of the zone type at the level: the viewport scaled
    /// about its centre by scale.x and scale.y.
    virtual void setZone(std::string const& zoneType, Vector2 scale, std::int64_t level,
                         std::string const& viewName) = 0;
    virtual void showDetailZone(std::string const& zoneType, std::string const& zoneId,
                                std::string const& detailId, std::string const& viewName) = 0;
    virtual void hideDetailZone(std::string const& zoneType, std::string const& viewName) = 0;
};

}  // namespace varmo::sdk
