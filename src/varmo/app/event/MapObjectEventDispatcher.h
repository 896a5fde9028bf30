#pragma once

#include <memory>
#include <vector>

#include "varmo/app/event/MapPickEventDispatcherBase.h"

namespace varmo::app::event {

// Category 103: the map object click translation, attached to nothing, so a
// map view never dispatches through it.
class MapObjectEventDispatcher : public MapPickEventDispatcherBase<MapObjectAppEvent> {
public:
    using MapPickEventDispatcherBase<MapObjectAppEvent>::MapPickEventDispatcherBase;

    void onBuilded(std::shared_ptr<std::vector<int>> const& /*ids*/) {}
};

}  // namespace varmo::app::event
