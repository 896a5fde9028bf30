#pragma once

#include <string>

#include "varmo/content/data/PanoramaResultBase.h"

namespace varmo::content::data {

// A neighbouring panorama of a panorama: where a direction arrow leads.
class WayscopeSpot : public PanoramaResultBase {
public:
    // "id", "st_name", "wtmx", "wtmy" (EPSG:5181 metres) and "pan" (the
    // bearing of the spot in degrees, clockwise from north).
    void updateWithJsonValue(Json::Value const& value) override;

    std::string const& getPanoId() const { return _panoId; }
    std::string const& getStreetName() const { return _streetName; }
    double getPhotoX() const { return _photoX; }
    double getPhotoY() const { return _photoY; }
    // EPSG:3857, z 0.
    Vector3 getPosition() const { return _position; }
    double getAngle() const { return _angle; }

private:
    std::string _panoId;
    std::string _streetName;
    double _photoX = 0.0;
    double _photoY = 0.0;
    double _angle = 0.0;
    Vector3 _position = Vector3::Zero();
};

}  // namespace varmo::content::data
