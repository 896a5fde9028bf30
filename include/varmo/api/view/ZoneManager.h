#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/api/protocol/EngineInterfaceProtocol.h"
#include "varmo/api/view/SharedCreation.h"
#include "varmo/api/view/VectorTypes.h"

namespace varmo::sdk {

class MapZoneManagerProtocol;
class ViewBase;

/// A map view's zone detection: the screen rectangle within which the engine
/// checks the zones of a zone type at a level, and the zone details shown.
/// Made by the map view; once the view is gone its calls send nothing.
class ZoneManager {
public:
    /// Keeps the view weakly. Throws QMUnavailableException when the engine
    /// interface has no zone bridge.
    static std::shared_ptr<ZoneManager> create(std::weak_ptr<ViewBase> view,
                                               EngineInterfaceProtocol& engineInterface);

    ZoneManager(ZoneManager const&) = delete;
    ZoneManager& operator=(ZoneManager const&) = delete;

    /// Each factor is held to [0.1, 1.0] (a NaN factor counts as 1.0, the
    /// whole viewport); the level travels unchanged.
    void setZoneCheckRectScale(std::string const& zoneType, std::int64_t level, Vector2 scale);
    /// Shows detail `detailId` of zone `zoneId` in the zone group
    /// `zoneType`, hiding the group's detail shown before: one detail of a
    /// group shows at a time. A group the view's document lacks is ignored
    /// without a warning.
    void showZoneDetail(std::string const& zoneType, std::string const& zoneId, std::string const& detailId);
    /// Hides the detail the group shows; a group the document lacks is
    /// ignored.
    void hideZoneDetail(std::string const& zoneType);

    /// The scale factor setZoneCheckRectScale sends for `factor`.
    static double clampedScale(double factor);

private:
    friend class detail::Creation<ZoneManager>;
    ZoneManager(std::weak_ptr<ViewBase> view, std::shared_ptr<MapZoneManagerProtocol> manager);

    std::weak_ptr<ViewBase> view_;
    std::shared_ptr<MapZoneManagerProtocol> manager_;
};

}  // namespace varmo::sdk
