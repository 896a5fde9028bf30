#pragma once

#include <set>
#include <string>

#include "varmo/app/event/AppEventDispatchers.h"
#include "varmo/app/event/MapZoneAppEvent.h"

namespace varmo::app::event {

// Category 104: relays the zone layers' zone changes as zone records,
// created (type 0) and removed (type 1). Listens to the layers of its latest
// zone layer set; clear() only empties its own listener tables.
class MapZoneEventDispatcher : public AppEventDispatcher {
public:
    using ZoneLayerSet = std::set<std::string>;

    MapZoneEventDispatcher(IAppEngine* engine, view::IRenderView* view);
    ~MapZoneEventDispatcher() override;
    MapZoneEventDispatcher(MapZoneEventDispatcher const&) = delete;
    MapZoneEventDispatcher& operator=(MapZoneEventDispatcher const&) = delete;

    // Stops listening to the layers of the current set and listens to those
    // of the new one. A named layer that does not exist yet is skipped and
    // not looked for again until the next call.
    void setZoneLayerSet(ZoneLayerSet const& names);
    ZoneLayerSet const& getZoneLayerSet() const { return _zoneLayerSet; }

    // Zone layer events only; others are ignored.
    void onCreatingZone(base::event::Event const& event);
    void onRemovingZone(base::event::Event const& event);

private:
    void _detachAll();

    MapZoneAppEvent _createdRecord;
    MapZoneAppEvent _removedRecord;
    ZoneLayerSet _zoneLayerSet;
    base::event::EventListenerPtr _creatingListener;
    base::event::EventListenerPtr _removingListener;
};

}  // namespace varmo::app::event
