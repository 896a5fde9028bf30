#pragma once

#include <memory>
#include <string>
#include <vector>

#include "varmo/panorama/data/WayscopePast.h"
#include "varmo/panorama/data/WayscopePlace.h"
#include "varmo/panorama/data/WayscopeSpot.h"

namespace varmo::panorama::data {

// One panorama of the panorama service, with its neighbouring spots and its
// earlier shots. Its angle is the panorama's heading in degrees, the north
// angle of its sphere.
class WayscopeResult : public WayscopePlace {
public:
    using SpotList = std::vector<std::shared_ptr<WayscopeSpot>>;
    using PastList = std::vector<std::shared_ptr<WayscopePast>>;

    // Reads the members of a panorama object; a missing member keeps its
    // default. The past shots come out newest first (ordered by the dates as
    // written, year first) and every date in its display form.
    void updateWithJsonValue(Json::Value const& value) override;
    void changeDataStringFormat() override { _date = FormatShotDate(_date); }

    std::string const& getAddress() const { return _address; }
    std::string const& getDate() const { return _date; }
    std::string const& getImagePath() const { return _imagePath; }
    std::string const& getStreetName() const { return _streetName; }
    std::string const& getShotTool() const { return _shotTool; }
    // One character: code 1 when "area_type" read as true, code 0 otherwise;
    // empty when the document has none.
    std::string const& getAreaType() const { return _areaType; }
    SpotList const& getSpots() const { return _spots; }
    PastList const& getPastStreets() const { return _pastStreets; }

private:
    std::string _address;
    std::string _date;
    std::string _imagePath;
    std::string _shotTool;
    std::string _streetName;
    std::string _areaType;
    SpotList _spots;
    PastList _pastStreets;
};

}  // namespace varmo::panorama::data
