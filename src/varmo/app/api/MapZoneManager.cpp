/*
 * Keeps the zone groups of a view by name and passes host requests on to their layers.
 * setZoneGroup fills the table and ties each detail layer to its zone layer; the other calls find
 * their group through _find and do nothing when the group, or the layer they need, is absent.
 * Before the first setZoneGroup the table is empty, so such calls have no effect.
 */
#include "varmo/app/api/MapZoneManager.h"

#include "varmo/scene/layer/IZoneDetail.h"
#include "varmo/scene/layer/IZoneLayer.h"

namespace varmo::app::api {

MapZoneManager::MapZoneManager(IAppEngine* engine, view::IRenderView* view)
    : ApiManagerBase<IApiManager>(engine, view, GetName()) {}

std::string const& MapZoneManager::GetName() {
    static std::string const& name = *new std::string("map_zone_manager");
    return name;
}

std::shared_ptr<MapZoneManager> MapZoneManager::Get(IAppEngine* engine, view::IRenderView* view) {
    return GetApiManager<MapZoneManager>(engine, view);
}

void MapZoneManager::setZoneGroup(ZoneGroups const& groups) {
    _groups = groups;
    for (auto const& [name, group] : _groups) {
        // A configured group always has both layers; a hand-made one may not.
        if (group.zoneDetail) {
            group.zoneDetail->hide();
        }
        if (group.zoneLayer && group.zoneDetail) {
            group.zoneLayer->addZoneDetailLayer(group.zoneDetail);
        }
    }
}

// The pointer leads into _groups and dies when setZoneGroup replaces the table, so callers use it
// at once and do not keep it.
config::ZoneGroup const* MapZoneManager::_find(std::string const& groupName) const {
    auto const found = _groups.find(groupName);
    return found == _groups.end() ? nullptr : &found->second;
}

void MapZoneManager::showDetailZone(std::string const& groupName, std::string const& zoneId,
                                    std::string const& detailId) {
    auto const* group = _find(groupName);
    if (group == nullptr || !group->zoneDetail) {
        return;
    }
    // The ids change while the layer is hidden, so the order of hide, set and show matters.
    group->zoneDetail->hide();
    group->zoneDetail->setDetailZoneId(zoneId, detailId);
    group->zoneDetail->show();
    if (_engine != nullptr) {
        _engine->needDrawing();
    }
}

void MapZoneManager::hideDetailZone(std::string const& groupName) {
    auto const* group = _find(groupName);
    if (group == nullptr || !group->zoneDetail) {
        return;
    }
    group->zoneDetail->hide();
    if (_engine != nullptr) {
        _engine->needDrawing();
    }
}

// Needs only the zone layer, so it also works for a group without a detail layer.
void MapZoneManager::setZoneBoundScale(std::string const& groupName, int level,
                                       math::algebra::Vector2T<double, double> const& scale) {
    auto const* group = _find(groupName);
    if (group == nullptr || !group->zoneLayer) {
        return;
    }
    group->zoneLayer->setZoneScale(level, scale);
}

}  // namespace varmo::app::api
