#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "varmo/app/event/AppEventManagerBase.h"

namespace varmo::app::event {

class MapZoneEventDispatcher;

// The map view's categories.
enum AppEventCategory : std::uint32_t {
    AppEventCategoryGui = 0,
    AppEventCategoryCamera = 1,
    AppEventCategoryShape = 2,
    // Added by the view manager; has no dispatcher.
    AppEventCategoryReserved = 3,
    // The render view itself.
    AppEventCategoryRenderView = 4,
    AppEventCategoryLabel = 100,
    AppEventCategoryTerrain = 102,
    AppEventCategoryMapObject = 103,
    AppEventCategoryZone = 104,
    // The scene camera itself.
    AppEventCategorySceneCamera = 1000,
};

// The event manager of a map view. It keeps the names of the view's zone
// layers, gathered over every build, for the zone dispatcher.
class MapAppEventManager : public AppEventManagerBase {
public:
    using ZoneLayerSet = std::set<std::string>;

    MapAppEventManager(IAppEngine* engine, view::IRenderView* view);

    // Creates the category's dispatcher unless it has one; adding the zone
    // category again only hands the zone layer set to its dispatcher. Other
    // numbers, and the render view's category when the engine does not list
    // the view, enter nothing.
    void addEventCategory(std::uint32_t category) override;
    void removeEventCategory(std::uint32_t category) override;
    void release() override;

    void addZoneLayer(std::string const& name) { _zoneLayerSet.insert(name); }
    ZoneLayerSet& getZoneLayerSet() { return _zoneLayerSet; }
    std::shared_ptr<MapZoneEventDispatcher> const& getZoneDispatcher() const { return _zoneDispatcher; }

private:
    ZoneLayerSet _zoneLayerSet;
    std::shared_ptr<MapZoneEventDispatcher> _zoneDispatcher;
};

}  // namespace varmo::app::event
