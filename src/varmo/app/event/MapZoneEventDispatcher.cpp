#include "varmo/app/event/MapZoneEventDispatcher.h"

#include "varmo/scene/ISceneManager.h"
#include "varmo/scene/layer/ILayer.h"
#include "varmo/scene/layer/event/ZoneLayerEvent.h"
#include "varmo/view/IRenderView.h"

namespace varmo::app::event {

namespace {

constexpr unsigned int kZoneCreated = 0;
constexpr unsigned int kZoneRemoved = 1;

}  // namespace

MapZoneEventDispatcher::MapZoneEventDispatcher(IAppEngine* engine, view::IRenderView* view)
    : AppEventDispatcher(engine, view) {
    _createdRecord.sender = this;
    _createdRecord.type = kZoneCreated;
    _removedRecord.sender = this;
    _removedRecord.type = kZoneRemoved;
    _creatingListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const& event) { onCreatingZone(event); });
    _removingListener = base::functional::MakeDelegate<void(base::event::Event const&)>(
        [this](base::event::Event const& event) { onRemovingZone(event); });
}

MapZoneEventDispatcher::~MapZoneEventDispatcher() {
    _detachAll();
}

void MapZoneEventDispatcher::_detachAll() {
    auto const& scene = _renderView != nullptr ? _renderView->getSceneManager() : nullptr;
    if (!scene) {
        return;
    }
    for (auto const& name : _zoneLayerSet) {
        if (auto const& layer = scene->getLayer(name)) {
            layer->removeEventListener(kZoneCreated, _creatingListener);
            layer->removeEventListener(kZoneRemoved, _removingListener);
        }
    }
}

void MapZoneEventDispatcher::setZoneLayerSet(ZoneLayerSet const& names) {
    _detachAll();
    _zoneLayerSet = names;
    auto const& scene = _renderView != nullptr ? _renderView->getSceneManager() : nullptr;
    if (!scene) {
        return;
    }
    for (auto const& name : _zoneLayerSet) {
        if (auto const& layer = scene->getLayer(name)) {
            layer->addEventListener(kZoneCreated, _creatingListener);
            layer->addEventListener(kZoneRemoved, _removingListener);
        }
    }
}

void MapZoneEventDispatcher::onCreatingZone(base::event::Event const& event) {
    auto const* zone = dynamic_cast<scene::layer::event::ZoneLayerEvent const*>(&event);
    if (zone == nullptr) {
        return;
    }
    _createdRecord.zoneType = zone->zoneType;
    _createdRecord.zoneId = zone->zoneId;
    _createdRecord.zoneDetailId = zone->zoneDetailId;
    _createdRecord.zoneDetails = zone->zoneDetails;
    _createdRecord.zoneLinkInfos = zone->zoneLinkInfos;
    dispatch(_createdRecord);
}

void MapZoneEventDispatcher::onRemovingZone(base::event::Event const& event) {
    auto const* zone = dynamic_cast<scene::layer::event::ZoneLayerEvent const*>(&event);
    if (zone == nullptr) {
        return;
    }
    // A removal names the zone only; its links stay empty.
    _removedRecord.zoneType = zone->zoneType;
    _removedRecord.zoneId = zone->zoneId;
    _removedRecord.zoneDetailId = zone->zoneDetailId;
    _removedRecord.zoneDetails = zone->zoneDetails;
    dispatch(_removedRecord);
}

}  // namespace varmo::app::event
