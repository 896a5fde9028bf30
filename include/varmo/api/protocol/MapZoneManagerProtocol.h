#pragma once

#include <cstdint>
#include <string>

#include "varmo/api/protocol/ManagerProtocol.h"
#include "varmo/api/view/VectorTypes.h"

namespace varmo::sdk {

/// A map view's zone detection and zone details, posted in call order; zone
/// entries and exits come back through the view's zone events. Main thread
/// only; every operation throws QMInitializeException while the engine is
/// not prepared. A zone type the view's document does not define changes
/// nothing.
class MapZoneManagerProtocol : public ManagerProtocol {
public:
    /// The name the engine interface answers this protocol under.
    static constexpr char kName[] = "MapZoneManagerProtocol";

    /// The check rectangle of the zone type at the level: the viewport scaled
    /// about its centre by scale.x and scale.y.
    virtual void setZone(std::string const& zoneType, Vector2 scale, std::int64_t level,
                         std::string const& viewName) = 0;
    /// Shows the detail `detailId` of the zone `zoneId` as the zone type's
    /// one detail shown, in place of any shown before.
    virtual void showDetailZone(std::string const& zoneType, std::string const& zoneId,
                                std::string const& detailId, std::string const& viewName) = 0;
    /// Hides the zone type's shown detail.
    virtual void hideDetailZone(std::string const& zoneType, std::string const& viewName) = 0;
};

}  // namespace varmo::sdk
