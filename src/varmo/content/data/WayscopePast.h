#pragma once

#include <string>

#include "varmo/content/data/PanoramaResultBase.h"

namespace varmo::content::data {

// An earlier shot of the place of a panorama.
class WayscopePast : public PanoramaResultBase {
public:
    // "id", "wtmx", "wtmy", "angle", "img_path", "shot_date" and
    // "shot_tool". The date stays as the document wrote it: the owning
    // result orders its past shots by it before formatting them.
    void updateWithJsonValue(Json::Value const& value) override;
    void changeDataStringFormat() override { _date = FormatShotDate(_date); }

    std::string const& getPanoId() const { return _panoId; }
    std::string const& getDate() const { return _date; }
    std::string const& getImagePath() const { return _imagePath; }
    std::string const& getShotTool() const { return _shotTool; }
    double getPhotoX() const { return _photoX; }
    double getPhotoY() const { return _photoY; }
    // EPSG:3857, z 0.
    Vector3 getPosition() const { return _position; }
    double getAngle() const { return _angle; }

private:
    std::string _panoId;
    std::string _date;
    std::string _imagePath;
    std::string _shotTool;
    double _photoX = 0.0;
    double _photoY = 0.0;
    double _angle = 0.0;
    Vector3 _position = Vector3::Zero();
};

}  // namespace varmo::content::data
