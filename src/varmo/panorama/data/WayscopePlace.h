#pragma once

#include <string>

#include "varmo/panorama/data/PanoramaResultBase.h"

namespace varmo::panorama::data {

// What every record of the panorama service names: a panorama by its id,
// where its photo was taken and a direction in degrees.
class WayscopePlace : public PanoramaResultBase {
public:
    std::string const& getPanoId() const { return _panoId; }
    // EPSG:5181 metres as the document gives them.
    double getPhotoX() const { return _photoX; }
    double getPhotoY() const { return _photoY; }
    // EPSG:3857, z 0.
    Vector3 getPosition() const { return _position; }
    double getAngle() const { return _angle; }

protected:
    // "id", "wtmx", "wtmy" and the direction under `angleKey`; the position
    // is made from the photo coordinates whether or not they were given.
    void _readPlace(Json::Value const& value, const char* angleKey);

private:
    std::string _panoId;
    double _photoX = 0.0;
    double _photoY = 0.0;
    double _angle = 0.0;
    Vector3 _position = Vector3::Zero();
};

}  // namespace varmo::panorama::data
