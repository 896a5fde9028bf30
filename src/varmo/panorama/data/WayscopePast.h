#pragma once

#include <string>

#include "varmo/panorama/data/WayscopePlace.h"

namespace varmo::panorama::data {

// An earlier shot of the place of a panorama.
class WayscopePast : public WayscopePlace {
public:
    // "id", "wtmx", "wtmy", "angle", "img_path", "shot_date" and
    // "shot_tool". The date stays as the document wrote it: the owning
    // result orders its past shots by it before formatting them.
    void updateWithJsonValue(Json::Value const& value) override;
    void changeDataStringFormat() override { _date = FormatShotDate(_date); }

    std::string const& getDate() const { return _date; }
    std::string const& getImagePath() const { return _imagePath; }
    std::string const& getShotTool() const { return _shotTool; }

private:
    std::string _date;
    std::string _imagePath;
    std::string _shotTool;
};

}  // namespace varmo::panorama::data
