#pragma once

#include <map>
#include <memory>
#include <string>

#include "varmo/app/api/ApiManagerBase.h"
#include "varmo/app/api/IApiManager.h"
#include "varmo/app/config/ZoneGroup.h"
#include "varmo/math/algebra/Vector2T.h"

namespace varmo::app::api {

// The zone groups of a map view (a zone layer and its detail layer, by group
// name): the host shows one detail zone of a group at a time, hides it, and
// scales a group's zone bounds per level. Zone events reach the host from
// the zone layers themselves, never from here. Render thread.
class MapZoneManager : public ApiManagerBase<IApiManager> {
public:
    using ZoneGroups = std::map<std::string, config::ZoneGroup>;

    MapZoneManager(IAppEngine* engine, view::IRenderView* view);

    static std::string const& GetName();
    static std::shared_ptr<MapZoneManager> Get(IAppEngine* engine, view::IRenderView* view);

    // Replaces the groups wholesale (every view build brings new layers);
    // each detail layer starts hidden and joins its zone layer.
    void setZoneGroup(ZoneGroups const& groups);
    // Only one detail zone of a group shows: the current one is hidden first.
    // An unknown group is ignored.
    void showDetailZone(std::string const& groupName, std::string const& zoneId, std::string const& detailId);
    void hideDetailZone(std::string const& groupName);
    // No redraw: the zone layer applies the scale when it next places zones.
    void setZoneBoundScale(std::string const& groupName, int level,
                           math::algebra::Vector2T<double, double> const& scale);

    ZoneGroups const& getZoneGroups() const { return _groups; }

protected:
    void _doInitialize() override {}
    void _doRelease() override {}
    void _doEnable() override {}
    void _doDisable() override {}

private:
    config::ZoneGroup const* _find(std::string const& groupName) const;

    ZoneGroups _groups;
};

}  // namespace varmo::app::api
