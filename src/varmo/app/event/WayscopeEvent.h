#pragma once

#include <memory>
#include <vector>

#include "varmo/app/event/PanoramaEvent.h"

namespace varmo::panorama::data {
class WayscopeResult;
class WayscopeSpot;
}  // namespace varmo::panorama::data

namespace varmo::app::event {

// A panorama event about a street-level panorama of the panorama service.
class WayscopeEvent : public PanoramaEvent {
public:
    using SpotList = std::vector<std::shared_ptr<panorama::data::WayscopeSpot>>;

    WayscopeEvent() { setSpotType(panorama::PanoramaTypeWayscope); }
    WayscopeEvent(base::object::IObject* sender, std::uint32_t type, std::uint32_t code = 0)
        : PanoramaEvent(sender, type, code) {
        setSpotType(panorama::PanoramaTypeWayscope);
    }

    // Fills the event from a request result: the menus are the result's shot
    // date followed by its past shots' dates (newest first); the address
    // list has the result's address once per menu entry, as past shots have
    // none of their own; id, position and spots are the result's. Entry k of
    // either list belongs to the k-th shot. A null result changes nothing.
    void setData(std::shared_ptr<panorama::data::WayscopeResult> const& result);

    SpotList const& getSpots() const { return _spots; }

private:
    SpotList _spots;
};

}  // namespace varmo::app::event
