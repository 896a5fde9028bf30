#pragma once

#include <map>
#include <string>
#include <vector>

#include "varmo/base/event/Event.h"
#include "varmo/scene/layer/LinkingInfo.h"

namespace varmo::app::event {

// A zone created (type 0) or removed (type 1). Its fields are read and
// written directly.
class MapZoneAppEvent : public base::event::Event {
public:
    using LinkInfos = std::map<std::string, std::vector<scene::layer::LinkingInfo>>;

    // Empties the strings and the details; the link infos stay.
    void clear() {
        zoneType.clear();
        zoneId.clear();
        zoneDetailId.clear();
        zoneDetails.clear();
    }

    std::string zoneType;
    std::string zoneId;
    std::string zoneDetailId;
    std::vector<std::string> zoneDetails;
    LinkInfos zoneLinkInfos;
};

}  // namespace varmo::app::event
