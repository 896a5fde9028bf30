#pragma once

#include <string>

#include "varmo/panorama/data/WayscopePlace.h"

namespace varmo::panorama::data {

// A neighbouring panorama of a panorama: where a direction arrow leads. Its
// angle is the bearing of the spot, clockwise from north.
class WayscopeSpot : public WayscopePlace {
public:
    // "id", "st_name", "wtmx", "wtmy" (EPSG:5181 metres) and "pan".
    void updateWithJsonValue(Json::Value const& value) override;

    std::string const& getStreetName() const { return _streetName; }

private:
    std::string _streetName;
};

}  // namespace varmo::panorama::data
