#pragma once

#include <string>

namespace varmo::scene::layer {

// A zone another zone links to, and which detailed map of it.
struct LinkingInfo {
    std::string zoneId;
    std::string detailId;
};

}  // namespace varmo::scene::layer
