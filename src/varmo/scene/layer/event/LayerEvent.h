#pragma once

#include <cstdint>

#include "varmo/base/event/Event.h"
#include "varmo/math/algebra/Vector2T.h"
#include "varmo/scene/terrain/TileKey.h"

namespace varmo::scene::layer {

// The events a layer dispatches.
enum LayerEventType : std::uint32_t {
    // A content address function was set.
    LayerContentUriFuncSet = 1,
    // Enabled or disabled while a terrain is registered.
    LayerEnabled = 2,
    LayerDisabled = 3,
    // Content for the event's tile key was added or removed.
    LayerContentAdded = 4,
    LayerContentRemoved = 5,
};

// The record of the tile-content events; drags carry their vector in it.
// Listeners read the tile key directly.
class LayerEvent : public base::event::Event {
public:
    using Vector2 = math::algebra::Vector2T<double, double>;

    LayerEvent() = default;
    LayerEvent(base::object::IObject* sender_, std::uint32_t type_) : Event(sender_, type_) {}

    Vector2 const& getDragVec() const { return _dragVec; }
    void setDragVec(Vector2 const& dragVec) { _dragVec = dragVec; }

    terrain::TileKey key{0, 0, 0};

private:
    Vector2 _dragVec{0.0, 0.0};
};

}  // namespace varmo::scene::layer
