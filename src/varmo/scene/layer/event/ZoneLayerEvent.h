#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "varmo/base/event/Event.h"
#include "varmo/scene/layer/LinkingInfo.h"

namespace varmo::scene::layer::event {

// What a zone layer tells about the zone the user is looking at: type 0 when
// it is entered, type 1 when it is left. The zone type is the id of the
// dispatching zone layer.
class ZoneLayerEvent : public base::event::Event {
public:
    using LinkInfos = std::map<std::string, std::vector<LinkingInfo>>;

    ZoneLayerEvent() = default;
    ZoneLayerEvent(base::object::IObject* sender_, std::uint32_t type_) : Event(sender_, type_) {}

    // The first entry of a zone's detail list is its own detail id: it is
    // dropped when more entries follow.
    void setDetails(std::vector<std::string> const& details) {
        if (details.size() >= 2) {
            zoneDetails.assign(details.begin() + 1, details.end());
        } else {
            zoneDetails = details;
        }
    }

    std::string zoneType;
    std::string zoneId;
    std::string zoneDetailId;
    std::vector<std::string> zoneDetails;
    LinkInfos zoneLinkInfos;
};

}  // namespace varmo::scene::layer::event
