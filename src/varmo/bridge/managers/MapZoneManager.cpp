#include "varmo/bridge/managers/MapZoneManager.h"

#include "varmo/app/api/MapZoneManager.h"

namespace varmo::bridge {

using Zones = app::api::MapZoneManager;

void MapZoneManager::setZone(std::string const& zoneType, sdk::Vector2 scale, std::int64_t level,
                             std::string const& viewName) {
    auto const narrowed = static_cast<std::int32_t>(level);
    post<Zones>("setZone", viewName, [zoneType, scale, narrowed](Zones& zones) {
        zones.setZoneBoundScale(zoneType, narrowed, {scale.x, scale.y});
    });
}

void MapZoneManager::showDetailZone(std::string const& zoneType, std::string const& zoneId,
                                    std::string const& detailId, std::string const& viewName) {
    post<Zones>("showDetailZone", viewName,
                [zoneType, zoneId, detailId](Zones& zones) { zones.showDetailZone(zoneType, zoneId, detailId); });
}

void MapZoneManager::hideDetailZone(std::string const& zoneType, std::string const& viewName) {
    post<Zones>("hideDetailZone", viewName, [zoneType](Zones& zones) { zones.hideDetailZone(zoneType); });
}

}  // namespace varmo::bridge
