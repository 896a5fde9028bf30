#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "varmo/app/event/AppEventDispatchers.h"
#include "varmo/app/event/MapObjectAppEvent.h"
#include "varmo/physics/chunk/IChunk.h"
#include "varmo/physics/pick/Collision.h"
#include "varmo/physics/pick/ICollisions.h"

namespace varmo::app::event {

// The translation shared by the terrain and map object dispatchers: a pick
// result becomes click records of impact position, chunk id and name and the
// picked layer's name. The record is reused for every dispatch.
template <class Record>
class MapPickEventDispatcherBase : public AppEventDispatcher {
public:
    MapPickEventDispatcherBase(IAppEngine* engine, view::IRenderView* view)
        : AppEventDispatcher(engine, view) {
        _record.sender = this;
        _record.type = 0;
        _pickListener = base::functional::MakeDelegate<void(base::event::Event const&,
                                                            std::shared_ptr<base::object::IObject> const&)>(
            [this](base::event::Event const& event, std::shared_ptr<base::object::IObject> const& object) {
                onPicked(event, object);
            });
    }
    MapPickEventDispatcherBase(MapPickEventDispatcherBase const&) = delete;
    MapPickEventDispatcherBase& operator=(MapPickEventDispatcherBase const&) = delete;

    // Dispatches one record (type 0, the pick's event code) per collision of
    // a pick result, each filled from its own collision alone; anything
    // else, or a result without a collision, is ignored.
    void onPicked(base::event::Event const& event, std::shared_ptr<base::object::IObject> const& object) {
        auto const result = std::dynamic_pointer_cast<physics::pick::ICollisions>(object);
        if (!result) {
            return;
        }
        auto const count = result->getCollisionCount();
        for (std::uint32_t i = 0; i < count; ++i) {
            _record.clear();
            auto const& collision = *result->getCollision(i);
            _record.addImpactPosition(collision.position);
            _record.addId(collision.chunk ? collision.chunk->getId() : std::string());
            _record.addName(collision.chunk ? collision.chunk->getName() : std::string());
            _record.setLayerName(result->getLayer());
            _record.actionType = event.actionType;
            _record.setScreenPoint(result->getScreenPoint());
            dispatch(_record);
        }
    }

protected:
    Record _record;
    base::event::EventObjectListenerPtr _pickListener;
};

}  // namespace varmo::app::event
