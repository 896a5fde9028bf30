#pragma once

#include <memory>

#include "varmo/app/event/MapPickEventDispatcherBase.h"

namespace varmo::scene::layer {
class ILayer;
}

namespace varmo::app::event {

// Category 102: turns the picks of the view's terrain layer into terrain
// click records. Attached to the terrain layer from construction until
// clear() or destruction.
class MapTerrainEventDispatcher : public MapPickEventDispatcherBase<MapTerrainAppEvent> {
public:
    MapTerrainEventDispatcher(IAppEngine* engine, view::IRenderView* view);
    ~MapTerrainEventDispatcher() override;

    // Empties the listener tables and stops listening to the terrain layer.
    void clear() override;

private:
    std::shared_ptr<scene::layer::ILayer> _findTerrainLayer() const;
    void _detach();
};

}  // namespace varmo::app::event
